#pragma once
// The real program and the fill-in sample served by the test document
// server: the sample in the test's own folder, the program in a data root
// of its own beside it, and what both hold listed to compare.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/display/program_process.h"
#include "testing/display/x_session.h"
#include "testing/docserver/doc_server.h"
#include "testing/file_listing.h"
#include "testing/qrx_test.h"

class ServedSample : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        docs_ = Root() + "/samples";
        std::filesystem::create_directories(docs_);
        std::filesystem::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", docs_ + "/sample3.wqd");
        server_ = std::make_unique<qrx::testing::DocServer>(docs_);
        ASSERT_TRUE(server_->Start());
        server_->SetNextPage(server_->NextPageUrl());
    }
    void TearDown() override {
        program_.reset();
        server_.reset();
        QrxTest::TearDown();
    }
    std::string ProgramRoot() const { return Root() + "/program"; }
    // The program's root and the document's folder; of the root, not the
    // program's own output nor its temporary folder, whose working files go.
    qrx::testing::FolderListing Listing() const {
        qrx::testing::FolderListing all = qrx::testing::ListFolder(ProgramRoot(), {"output.txt", "drive_c/TEMP"});
        for (auto& [path, entry] : qrx::testing::ListFolder(docs_)) all["(document's folder)/" + path] = entry;
        return all;
    }
    // What the program has written by now, once nothing moved for a while:
    // the opening and an edit may still be writing their settings.
    qrx::testing::FolderListing SettledListing() {
        qrx::testing::FolderListing last = Listing();
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            qrx::testing::FolderListing now = Listing();
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }

    // Starts qrxweb on the sample and waits until its window is shown and
    // active: main is that window.
    void StartOnSample(display::XWin& main) {
        ASSERT_TRUE(program_->Start("qrxweb", ProgramRoot(), {docs_ + "/sample3.wqd"}));
        main = program_->WindowNamed("QRXVIEW", 20000, false);
        ASSERT_NE(main, 0u) << "the window did not show: " << program_->Output();
        ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == main; }, 10000)) << program_->Shown();
    }

    // The program ends by itself, with success, leaving nothing in its
    // temporary folder.
    void ExpectEndsLeavingNothing() {
        int status = -1;
        display::WaitUntil([&] { return (status = program_->Ended(0)) != -1; }, 10000);
        EXPECT_EQ(status, 0) << program_->Output();
        EXPECT_EQ(program_->LeftInTemp(), std::vector<std::string>());
    }

    display::XSession x_;
    std::unique_ptr<display::ProgramProcess> program_ = std::make_unique<display::ProgramProcess>(x_);
    std::unique_ptr<qrx::testing::DocServer> server_;
    std::string docs_;
};
