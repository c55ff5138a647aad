// A document that cannot be opened is said on screen, in Japanese, naming
// the file or the address and what went wrong; the program then ends
// instead of showing an empty page.
#include "host/doc/open_failures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/tests/program_run.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/winpath.h"
#include "testing/as_user.h"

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
        EXPECT_EQ(boxes.Calls()[0].text, SJ("指定ファイルは形式が異常です\n\n") + Root() + "/bad.wqd" +
                                             SJ("（内容が壊れています：書類パッケージの形式ではありません）"));
    }
}

TEST_F(OpenFailuresTest, TheMessagesNameTheFileAsTheUserGaveItNeverTheCopy) {
    std::ofstream(Root() + "/samples/bad.wqd") << "not a package at all";
    std::ofstream(Root() + "/samples/notes.wqd") << "a line of text\nand another\n";
    const char* notAPackage = "（内容が壊れています：書類パッケージの形式ではありません）";
    struct Case {
        const char* what;
        std::string given;  // as the user or the desktop handed it over
        const char* says;   // the start of the one box
        const char* cause;  // after the file
    } cases[] = {
        {"a damaged package by its Linux path", Root() + "/samples/bad.wqd", "指定ファイルは形式が異常です",
         notAPackage},
        {"a text file named .wqd", Root() + "/samples/notes.wqd", "指定ファイルは形式が異常です", notAPackage},
        {"a missing file by its Linux path", Root() + "/samples/none.wqd", "書類ファイルを開けません。",
         "（ファイルがありません）"},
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
        const std::string tail = "\n\n" + c.given + SJ(c.cause);
        EXPECT_EQ(text.size() >= tail.size() ? text.substr(text.size() - tail.size()) : text, tail)
            << qrx::Cp932ToUtf8(text);
        EXPECT_EQ(text.find("Z:\\"), std::string::npos) << qrx::Cp932ToUtf8(text);
        EXPECT_EQ(text.find("\\TEMP\\"), std::string::npos) << qrx::Cp932ToUtf8(text);
    }
}

// The program as a terminal starts it, with no screen for a box: what it
// says names the file the way it was typed.
TEST_F(OpenFailuresTest, TheProgramNamesTheFileAsItWasTyped) {
    std::ofstream(Root() + "/bad.wqd") << "not a package at all";
    // What is wrong, the file as typed, and its true cause.
    struct Case {
        const char* typed;
        const char* says;
        const char* cause;
    } cases[] = {
        {"bad.wqd", "指定ファイルは形式が異常です", "（内容が壊れています：書類パッケージの形式ではありません）"},
        {"./none.wqd", "書類ファイルを開けません。", "（ファイルがありません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", Root(), c.typed, 60, Root());
        const std::string& out = run.out;
        EXPECT_EQ(run.rc, 1) << out;
        // One message names the file as typed under what is wrong with it,
        // not its Windows form or the copy.
        EXPECT_NE(out.find(std::string(c.says) + "\n\n" + c.typed + c.cause + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Z:\\"), std::string::npos) << out;
        EXPECT_EQ(out.find("TEMP\\"), std::string::npos) << out;
    }
}

// The program run by a user whom the file's mode, or a folder on its way,
// refuses (tests run as root, whom no mode refuses): said by that cause,
// never as damaged or missing.
TEST_F(OpenFailuresTest, TheProgramSaysWhyTheUserMayNotReadTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    namespace fs = std::filesystem;
    const std::string other = Root() + "/other";
    fs::create_directories(other + "/shut");
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", other + "/locked.wqd");
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", other + "/shut/s.wqd");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(other))
        ASSERT_EQ(::chown(e.path().c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
    ASSERT_EQ(::chown(other.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod((other + "/locked.wqd").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((other + "/shut").c_str(), 0000), 0);
    struct Case {
        const char* typed;
        std::string cause;
    } cases[] = {
        {"locked.wqd", "（読み取りが許可されていません）"},
        {"shut/s.wqd", "（フォルダの読み取りが許可されていません：" + other + "/shut）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string out;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [&] {
                ::setenv("HOME", other.c_str(), 1);
                const hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", other, c.typed, 60, other);
                return run.out + "\nrc " + std::to_string(run.rc);
            },
            out))
            << out;
        EXPECT_NE(out.find("\nrc 1"), std::string::npos) << out;
        EXPECT_NE(out.find("書類ファイルを開けません。\n\n" + std::string(c.typed) + c.cause + "\n"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("形式が異常"), std::string::npos) << out;
    }
}

}  // namespace
