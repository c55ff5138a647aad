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
        ASSERT_FALSE(boxes.Calls().empty());
        EXPECT_EQ(boxes.Calls()[0].text, SJ("指定ファイルは形式が異常です"));
    }
}

TEST_F(OpenFailuresTest, TheMessagesNameTheFileAsTheUserGaveItNeverTheCopy) {
    std::ofstream(Root() + "/samples/bad.wqd") << "not a package at all";
    struct Case {
        const char* what;
        std::string given;  // as the user or the desktop handed it over
        const char* first;  // the first box's text (its start)
        bool twoBoxes;      // the message, then the file on its own
    } cases[] = {
        {"a damaged package by its Linux path", Root() + "/samples/bad.wqd", "指定ファイルは形式が異常です", true},
        {"a missing file by its Linux path", Root() + "/samples/none.wqd", "書類ファイルを開けません。", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(c.given, frame_));
        CloseHostDocument(frame_);
        ASSERT_EQ(boxes.Calls().size(), c.twoBoxes ? 2u : 1u);
        EXPECT_EQ(boxes.Calls()[0].text.rfind(SJ(c.first), 0), 0u) << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
        const std::string& named = boxes.Calls().back().text;
        if (c.twoBoxes) {
            EXPECT_EQ(named, c.given);
        }
        EXPECT_NE(named.find(c.given), std::string::npos) << qrx::Cp932ToUtf8(named);
        for (const auto& box : boxes.Calls()) {
            EXPECT_EQ(box.text.find("Z:\\"), std::string::npos) << qrx::Cp932ToUtf8(box.text);
            EXPECT_EQ(box.text.find("\\TEMP\\"), std::string::npos) << qrx::Cp932ToUtf8(box.text);
        }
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
        {"./none.wqd", "書類ファイルを開けません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", Root(), c.typed, 60, Root());
        const std::string& out = run.out;
        EXPECT_EQ(run.rc, 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // A line of its own names the file as typed, not its Windows form or the copy.
        const std::string typed = c.typed;
        EXPECT_TRUE(out.find("\n" + typed + "\n") != std::string::npos ||
                    out.find("] " + typed + "\n") != std::string::npos)
            << out;
        EXPECT_EQ(out.find("Z:\\"), std::string::npos) << out;
        EXPECT_EQ(out.find("TEMP\\"), std::string::npos) << out;
    }
}

}  // namespace
