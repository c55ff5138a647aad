// A document that cannot be opened is said on screen, in Japanese, naming
// the file or the address and what went wrong; the program then ends
// instead of showing an empty page.
#include "host/doc/open_failures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/tests/program_run.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

namespace {

using qrx::SJ;

class OpenFailuresTest : public HostRoadFixture {
protected:
    // The box of ours among those shown.
    static const qrx::MessageBoxCall* Ours(const qrx::testing::MessageBoxRecorder& boxes, const std::string& start) {
        for (const auto& c : boxes.Calls())
            if (c.text.rfind(start, 0) == 0) return &c;
        return nullptr;
    }
};

TEST_F(OpenFailuresTest, AnAddressThatDoesNotHandTheDocumentOverIsNamedWithWhatItAnswered) {
    struct Case {
        const char* what;
        std::string address;
        int status;  // a fault of the server's, 0 none
        const char* says;
    } cases[] = {
        {"no such document", server_->DocumentUrl("none.wqd"), 0, "404"},
        {"server error", server_->DocumentUrl("sample1.wqd"), 500, "500"},
        {"no server there", "http://127.0.0.1:1/doc/x.wqd", 0, "サーバーに接続できないか"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status) server_->SetFault(qrx::testing::Fault::kStatus, 1, c.status);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(c.address, frame_));
        CloseHostDocument(frame_);
        const qrx::MessageBoxCall* box = Ours(boxes, SJ("書類を受け取れませんでした。"));
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->text.find(c.address), std::string::npos) << box->text;
        EXPECT_NE(box->text.find(SJ(c.says)), std::string::npos) << qrx::Cp932ToUtf8(box->text);
        EXPECT_EQ(box->caption, AppTitle());
    }
}

TEST_F(OpenFailuresTest, AFileThatCannotBeReadOrIsRefusedIsSaidAndNoEmptyPageOpens) {
    // A folder where a file is expected: it opens, but cannot be read.
    std::filesystem::create_directories(Root() + "/folder.wqd");
    {
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(Root() + "/folder.wqd", frame_));
        CloseHostDocument(frame_);
        ASSERT_NE(Ours(boxes, SJ("書類ファイルを開けません。")), nullptr);
    }
    // A file the package reader refuses: the engine says so, and the open fails.
    std::ofstream(Root() + "/bad.wqd") << "not a package at all";
    {
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(Root() + "/bad.wqd", frame_));
        CloseHostDocument(frame_);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, SJ("指定ファイルは形式が異常です\n\n") + Root() + "/bad.wqd");
    }
}

TEST_F(OpenFailuresTest, TheMessagesNameTheFileAsTheUserGaveItNeverTheCopy) {
    std::ofstream(Root() + "/samples/bad.wqd") << "not a package at all";
    std::ofstream(Root() + "/samples/notes.wqd") << "a line of text\nand another\n";
    struct Case {
        const char* what;
        std::string given;  // as the user or the desktop handed it over
        const char* says;   // the start of the one box
    } cases[] = {
        {"a damaged package by its Linux path", Root() + "/samples/bad.wqd", "指定ファイルは形式が異常です"},
        {"a text file named .wqd", Root() + "/samples/notes.wqd", "指定ファイルは形式が異常です"},
        {"a missing file by its Linux path", Root() + "/samples/none.wqd", "書類ファイルを開けません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(c.given, frame_));
        CloseHostDocument(frame_);
        // One message: what is wrong, then the file under it.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        const std::string& text = boxes.Calls()[0].text;
        EXPECT_EQ(text.rfind(SJ(c.says), 0), 0u) << qrx::Cp932ToUtf8(text);
        EXPECT_EQ(text.size() >= c.given.size() + 2 ? text.substr(text.size() - c.given.size() - 2) : text,
                  "\n\n" + c.given)
            << qrx::Cp932ToUtf8(text);
        EXPECT_EQ(text.find("Z:\\"), std::string::npos) << qrx::Cp932ToUtf8(text);
        EXPECT_EQ(text.find("\\TEMP\\"), std::string::npos) << qrx::Cp932ToUtf8(text);
    }
}

// The program as a terminal starts it, with no screen for a box: what it
// says names the file the way it was typed.
TEST_F(OpenFailuresTest, TheProgramNamesTheFileAsItWasTyped) {
    std::ofstream(Root() + "/bad.wqd") << "not a package at all";
    struct Case {
        const char* typed;
        const char* says;
    } cases[] = {
        {"bad.wqd", "指定ファイルは形式が異常です"},
        {"./none.wqd", "書類ファイルを開けません。\nファイルがないか、読み取りできません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", Root(), c.typed, 60, Root());
        const std::string& out = run.out;
        EXPECT_EQ(run.rc, 1) << out;
        // One message names the file as typed under what is wrong with it,
        // not its Windows form or the copy.
        EXPECT_NE(out.find(std::string(c.says) + "\n\n" + c.typed + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Z:\\"), std::string::npos) << out;
        EXPECT_EQ(out.find("TEMP\\"), std::string::npos) << out;
    }
}

}  // namespace
