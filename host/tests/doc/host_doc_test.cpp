// The host's road end to end against the test document server: a package
// fetched by address opens in the program's window with the engine, the
// update posts the package and sends the browser on, the end without
// saving tells the server, and server faults leave the document open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/document/package/package.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "host/doc/save_copy.h"
#include "host/doc/save_to_server.h"
#include "host/doc/zerivo_doc.h"
#include "host/doc/zerivo_view.h"
#include "host/net/param_list.h"
#include "host/store/mem_box.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/common_dialogs.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/docserver/doc_server.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;
using qrx::testing::Fault;

TEST(NextPageAddressTest, QueryJoinsTheTargetAsItNeeds) {
    struct Case {
        const char* target;
        std::string name;
        const char* query;
        const char* expected;
    } cases[] = {
        {"http://h/next", "f1.wqd", "", "http://h/next?WQDFNAME=f1.wqd"},
        {"http://h/next?a=1", "f1.wqd", "", "http://h/next?a=1&WQDFNAME=f1.wqd"},
        {"http://h/next", "f1.wqd", "UID=u&K=v", "http://h/next?WQDFNAME=f1.wqd&UID=u&K=v"},
        {"http://h/next", "", "", "http://h/next?WQDFNAME="},
        // The stored name is the server's text: it cannot add pairs of its own.
        {"http://h/next", "a&CMD=x", "", "http://h/next?WQDFNAME=a%26CMD%3Dx"},
    };
    for (const auto& c : cases) EXPECT_EQ(NextPageAddress(c.target, c.name, c.query), c.expected) << c.target;
}

TEST(DocumentTitlesTest, TitlesAndAttachmentButton) {
    const char none[4] = {0, 0, 0, 0};
    const char one[] = "A\0";
    const char three[] = "A\0B\0C\0";
    const char unended[3] = {'A', 0, 'B'};  // no closing empty title
    EXPECT_TRUE(DocumentTitles(none, sizeof none).empty());
    EXPECT_EQ(DocumentTitles(one, sizeof one), std::vector<std::string>{"A"});
    EXPECT_EQ(DocumentTitles(three, sizeof three), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(DocumentTitles(unended, sizeof unended), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(AttachmentButtonText(1), SJ(" 添付なし"));
    EXPECT_EQ(AttachmentButtonText(3), SJ(" 添付-2"));
}

class HostRoadTest : public HostRoadFixture {
protected:
    HostCallbackSet Callbacks() const override {
        HostCallbackSet cbs;
        cbs.cprog = CallbackCProg;
        cbs.callSprog = CallbackCallSProg;
        cbs.getFile = CallbackGetFile;
        cbs.dateDlg = CallbackDateDlg;
        cbs.prtrun = CallbackPrtRun;
        cbs.callInet = CallbackCallInet;
        cbs.retOnly = CallbackRetOnly;
        return cbs;
    }
    void BeforeLoad() override { server_->SetSessionId("S1&x"); }
    void Open() {
        ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample1.wqd"), frame_));
        ASSERT_NE(EngineWindow, 0u);
        ASSERT_FALSE(DocTempPath.empty());
    }
    // The engine's own notes at the open are answered like any box.
    qrx::testing::MessageBoxRecorder openBoxes_;
};

TEST_F(HostRoadTest, UpdatePostsThePackageAndOpensTheNextPage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(frame_->OnInetup(), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    auto sent = server_->ReceivedCommands("SENDWQD");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].FormValue("SID"), "S1&x");
    std::string package = sent[0].Payload();
    ASSERT_GT(package.size(), 2u);
    EXPECT_EQ(package[0], 'U');
    EXPECT_EQ(package[1], '\x0B');
    EXPECT_EQ(package, server_->LastSavedPackage());
    // What arrived is a package the engine's reader takes, naming the sample's document.
    auto documentOf = [&](const std::string& bytes, std::string& name, std::string& title) {
        WriteFile("C:\\JOV\\read.wqd", bytes);
        ResetPackageState();
        int h = FioOpenRead("C:\\JOV\\read.wqd");
        ASSERT_GE(h, 0);
        ASSERT_GT(ReadDocumentPackage(0, h), 0);
        EXPECT_GE(SeekAttachment(h, -1), 0);
        FioClose(h);
        GetCurrentDocumentName(name, title);
    };
    std::string name, title, sampleName, sampleTitle;
    ASSERT_NO_FATAL_FAILURE(documentOf(package, name, title));
    ASSERT_NO_FATAL_FAILURE(documentOf(server_->PackageFor("sample1.wqd"), sampleName, sampleTitle));
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(title, sampleTitle);
    EXPECT_EQ(name, sampleName);
    ResetPackageState();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].rfind(server_->NextPageUrl() + "?WQDFNAME=", 0), 0u) << opened_[0];
    EXPECT_TRUE(LeavingPage);
    EXPECT_TRUE(UploadBusy);
    // The working file does not stay.
    EXPECT_TRUE(qrx::FindFiles("C:\\TEMP\\qrxwrk*").empty());
}

// While the document is open a member exchanges drive_c for a tree of
// theirs whose TEMP holds, at the attached memo's name, a link to a private
// file of the user's. The update reads the memo and the package it posts
// from the temporary folder as it was held, never the tree at the name:
// the server gets the memo the document holds and nothing of the private
// file, and the tree is left as it was.
TEST_F(HostRoadTest, AFolderExchangedAboveTheWorkingCopiesSendsNothingElse) {
    // The fill-in sample, which takes edits: its attached memo is posted as
    // its working copy holds it.
    ServeFillInSample();
    ASSERT_TRUE(OpenHostDocument(FillInSample(true), frame_));
    ASSERT_NE(EngineWindow, 0u);
    const std::vector<qrx::FindEntry> memos = qrx::FindFiles("C:\\TEMP\\memo*.txt");
    ASSERT_EQ(memos.size(), 1u);
    // The user has written more into the memo in its program: the update
    // reads the working copy.
    const std::string memo = ReadFile("C:\\TEMP\\" + memos[0].name) + "MEMO-WRITTEN-SINCE-THE-OPEN";
    WriteFile("C:\\TEMP\\" + memos[0].name, memo);
    const std::string secret = Root() + "/private.txt", tree = Root() + "/theirs";
    qrx::testing::WriteLinuxFile(secret, "PRIVATE-NOTES-OF-THE-USER");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::filesystem::create_directories(tree + "/TEMP");
    const std::string planted = tree + "/TEMP/" + qrx::Cp932ToUtf8(memos[0].name);
    std::filesystem::create_symlink(secret, planted);
    const std::string drive = Root() + "/drive_c";
    ASSERT_EQ(::renameat2(AT_FDCWD, drive.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE), 0);
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(frame_->OnInetup(), 0);
    // Put back before anything is asserted, for the fixture's end.
    ASSERT_EQ(::renameat2(AT_FDCWD, drive.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE), 0);
    const auto sent = server_->ReceivedCommands("SENDWQD");
    ASSERT_EQ(sent.size(), 1u);
    const std::string package = sent[0].Payload();
    EXPECT_EQ(package.find("PRIVATE-NOTES"), std::string::npos);
    EXPECT_NE(package.find(memo), std::string::npos);
    EXPECT_EQ(std::filesystem::read_symlink(planted), secret);
    EXPECT_EQ(qrx::testing::ReadLinuxFile(secret), "PRIVATE-NOTES-OF-THE-USER");
    std::vector<std::string> inTree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree)) inTree.push_back(e.path().string());
    EXPECT_EQ(inTree, (std::vector<std::string>{tree + "/TEMP", planted}));
}

TEST_F(HostRoadTest, EndWithoutSavingTellsTheServerAndSendsNoPackage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    qrx::testing::MessageBoxRecorder boxes;
    // A file at the name an earlier program used is nobody's work file now.
    const std::string earlier = "C:\\TEMP\\qrxwrk" + std::to_string(::getpid()) + ".wqd";
    WriteFile(earlier, "left over");
    EXPECT_EQ(frame_->OnInetret(), 0);
    EXPECT_EQ(server_->ReceivedCommands("CANWQD").size(), 1u);
    EXPECT_TRUE(server_->ReceivedCommands("SENDWQD").empty());
    EXPECT_EQ(ReadFile(earlier), "left over");
    EXPECT_TRUE(qrx::FindFiles("C:\\TEMP\\qrxwrk.*").empty());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(HostRoadTest, ServerFaultsKeepTheDocumentOpen) {
    struct Case {
        const char* what;
        Fault fault;
        int status;
        bool update;
        const char* message;
    } cases[] = {
        {"error status", Fault::kStatus, 500, true, "WQDファイルの転送に失敗しました"},
        {"reply without SAVED", Fault::kNoStatusWord, 200, true, "WQDファイルの転送に失敗しました"},
        {"truncated reply", Fault::kTruncated, 200, true, "WQDファイルの転送に失敗しました"},
        {"end refused", Fault::kNoStatusWord, 200, false, "WQDファイルの中断に失敗しました"},
        {"server never answers", Fault::kNeverAnswer, 200, true, "WQDファイルの転送に失敗しました"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    // A silent server is given up after a second; the open before had the
    // usual limit, so a slow machine does not cut it.
    qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "1000", UserIniPath);
    for (const auto& c : cases) {
        qrx::testing::MessageBoxRecorder boxes;
        server_->SetFault(c.fault, 1, c.status);
        int holds = frame_->AutoSaveHolds();
        EXPECT_EQ(c.update ? frame_->OnInetup() : frame_->OnInetret(), -1) << c.what;
        EXPECT_FALSE(UploadBusy) << c.what;
        EXPECT_EQ(frame_->AutoSaveHolds(), holds) << c.what;
        EXPECT_TRUE(opened_.empty()) << c.what;
        EXPECT_TRUE(qrx::FindFiles("C:\\TEMP\\qrxwrk*").empty()) << c.what;
        bool said = false;
        for (const auto& call : boxes.Calls()) said = said || call.text == SJ(c.message);
        EXPECT_TRUE(said) << c.what;
    }
    // After the faults the update goes through.
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(frame_->OnInetup(), 0);
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(HostRoadTest, NextPageMustBeAWebAddress) {
    server_->SetNextPage("file:///etc/passwd");
    ASSERT_NO_FATAL_FAILURE(Open());
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(frame_->OnInetup(), -1);
    EXPECT_TRUE(opened_.empty());
    ASSERT_FALSE(boxes.Calls().empty());
    EXPECT_EQ(boxes.Calls().back().text, SJ("リダイレクトアドレスが異常です"));
}

TEST_F(HostRoadTest, ServerCallReplyMustFitTheEngineArea) {
    ASSERT_NO_FATAL_FAILURE(Open());
    server_->SetCallReply("STATUS=0\nVALUE=" + std::string(100, 'v'));
    std::vector<char> big(4096, '\0'), small(32, '\0');
    EXPECT_EQ(CallbackCallSProg("F1", "&A=1", big.data(), big.size(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(big.data()).rfind("STATUS=0", 0), 0u);
    small[0] = 'x';
    EXPECT_EQ(CallbackCallSProg("F1", "A=1", small.data(), small.size(), nullptr, nullptr), -1);
    auto calls = server_->ReceivedCommands("CALCCALL");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Form(), calls[1].Form());
    EXPECT_EQ(calls[0].FormValue("DATA"), "F1");
    EXPECT_EQ(calls[0].FormValue("A"), "1");
}

TEST_F(HostRoadTest, DownloadsStayInTheTemporaryFolder) {
    ASSERT_NO_FATAL_FAILURE(Open());
    server_->AddFile("a.pdf", "%PDF-1");
    const std::string url = server_->BaseUrl() + "/files/a.pdf";
    const std::string inside = qrx::TempFolder() + "a.pdf";
    EXPECT_EQ(CallbackGetFile(url.c_str(), inside.c_str()), 0);
    EXPECT_EQ(ReadFile(inside), "%PDF-1");
    EXPECT_EQ(CallbackGetFile(url.c_str(), "C:\\JOV\\a.pdf"), -1);
    EXPECT_FALSE(qrx::FileExists("C:\\JOV\\a.pdf"));
    const std::string escape = qrx::TempFolder() + "..\\b.pdf";
    EXPECT_EQ(CallbackGetFile(url.c_str(), escape.c_str()), -1);
    EXPECT_EQ(CallbackGetFile("file:///etc/passwd", inside.c_str()), -1);
}

TEST_F(HostRoadTest, NavigationOpensOnlyWebAddresses) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(CallbackCallInet("_top", "https://example.invalid/p"), 0);
    EXPECT_EQ(CallbackCallInet("", "javascript:alert(1)"), -1);
    EXPECT_EQ(CallbackCallInet("", "file:///etc/passwd"), -1);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/p"});
}

TEST_F(HostRoadTest, PrintAnswersWhetherThePrintStarted) {
    ASSERT_NO_FATAL_FAILURE(Open());
    WriteFile(qrx::TempFolder() + "p.txt", "x");
    const std::string file = qrx::TempFolder() + "p.txt";
    SetPrintCommand([](const std::string& path) { return std::vector<std::string>{"true", path}; });
    EXPECT_EQ(CallbackPrtRun(file.c_str()), 0);
    SetPrintCommand([](const std::string&) { return std::vector<std::string>{"/nonexistent/lp"}; });
    EXPECT_EQ(CallbackPrtRun(file.c_str()), -1);
    SetPrintCommand(nullptr);
}

}  // namespace

namespace {

TEST_F(HostRoadTest, ProgramsComeOnlyIntoTheDownloadFolderAndOnlyWhenAllowed) {
    ASSERT_NO_FATAL_FAILURE(Open());
    SetProgramDownloadFolderForTest("C:\\QRXPROG\\download\\");
    qrx::testing::MakeFolders("C:\\QRXPROG\\download");
    const std::string target = "C:\\QRXPROG\\download\\TOOL.EXE";
    server_->AddProgram("TOOL.EXE", "new bytes", "20240102030405");
    int asked = 0;
    bool allow = false;
    SetNewProgramConfirm([&](const std::string&) {
        ++asked;
        return allow;
    });
    // Refused by the user: the old program stays as it was.
    WriteFile(target, "old");
    EXPECT_EQ(CallbackCProg("TOOL.EXE", target.c_str(), 3, "20200101000000"), -1);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(asked, 1);
    // Allowed: put in place with the server's time.
    allow = true;
    EXPECT_EQ(CallbackCProg("TOOL.EXE", target.c_str(), 3, "20200101000000"), 0);
    EXPECT_EQ(ReadFile(target), "new bytes");
    EXPECT_EQ(asked, 2);
    // Up to date: nothing fetched, nothing asked.
    size_t fetches = server_->ReceivedCommands("GETCPROG").size();
    EXPECT_EQ(CallbackCProg("TOOL.EXE", target.c_str(), 9, "20240102030405"), 0);
    EXPECT_EQ(server_->ReceivedCommands("GETCPROG").size(), fetches);
    EXPECT_EQ(asked, 2);
    // The same size with another time is a new version.
    EXPECT_EQ(CallbackCProg("TOOL.EXE", target.c_str(), 9, "20240102030406"), 0);
    EXPECT_EQ(server_->ReceivedCommands("GETCPROG").size(), fetches + 1);
    // A fetch that answers with no file after its text: the old program
    // stays, nobody is asked, nothing is left beside it.
    server_->AddProgram("BARE.EXE", "never sent", "20240102030405", false);
    const std::string bare = "C:\\QRXPROG\\download\\BARE.EXE";
    WriteFile(bare, "old");
    EXPECT_EQ(CallbackCProg("BARE.EXE", bare.c_str(), 3, "20200101000000"), -1);
    EXPECT_EQ(ReadFile(bare), "old");
    EXPECT_EQ(asked, 3);
    std::vector<std::string> beside;
    for (const qrx::FindEntry& e : qrx::FindFiles("C:\\QRXPROG\\download\\*"))
        if (!e.isDirectory) beside.push_back(e.name);
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"BARE.EXE", "TOOL.EXE"}));
    // Anywhere else is refused before the server is asked.
    size_t checks = server_->ReceivedCommands("CHKCPROG").size();
    EXPECT_EQ(CallbackCProg("TOOL.EXE", "C:\\JOV\\TOOL.EXE", 3, "x"), -1);
    EXPECT_EQ(CallbackCProg("TOOL.EXE", "C:\\QRXPROG\\download\\..\\TOOL.EXE", 3, "x"), -1);
    EXPECT_EQ(server_->ReceivedCommands("CHKCPROG").size(), checks);
    EXPECT_FALSE(qrx::FileExists("C:\\JOV\\TOOL.EXE"));
    SetNewProgramConfirm(nullptr);
    SetProgramDownloadFolderForTest("");
}

TEST_F(HostRoadTest, WatchedFileGrowthAsksOnceAndCancelEndsWithoutSaving) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string watched = qrx::TempFolder() + "watched.xls";
    frame_->View()->StartFileWatch(watched);  // missing: its size counts as 0
    qrx::testing::MessageBoxRecorder boxes;
    frame_->View()->CheckWatchedFile();
    EXPECT_TRUE(boxes.Calls().empty());
    WriteFile(watched, "grown");
    boxes.Answer(qrx::IDCANCEL);
    frame_->View()->CheckWatchedFile();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("更新ファイルをサーバにアップします"));
    EXPECT_EQ(server_->ReceivedCommands("CANWQD").size(), 1u);
    EXPECT_FALSE(frame_->View()->Watching());
    WriteFile(watched, "grown more");
    frame_->View()->CheckWatchedFile();
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

class DocumentCopyTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ViewOnlyDocument = false;
    }
    void TearDown() override {
        ViewOnlyDocument = false;
        QrxTest::TearDown();
    }
};

// The folder the save dialog opens in: one outside the data root, named by
// settings the root's group may change, reads as none remembered (the
// user's documents folder); named by the user's own settings, or inside
// the root, it is taken as before.
TEST_F(DocumentCopyTest, TheCopiesFolderTheGroupsSettingsNameOutsideTheRoot) {
    InitHostPaths();
    const std::string outside = OutsideRoot();
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(Root() + "/home/Documents");
    ::setenv("HOME", (Root() + "/home").c_str(), 1);
    qrx::testing::MakeFolders("C:\\COPIES");
    qrx::testing::MakeFolders("C:\\JOV");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    const std::string out = qrx::ToWindowsPath(outside) + "\\";
    struct Case {
        const char* what;
        std::string remembered;
        mode_t jovMode;
        std::string start;
    } cases[] = {
        {"outside, the group's settings", out, 02775, qrx::ToWindowsPath(Root() + "/home/Documents")},
        {"inside, the group's settings", "C:\\COPIES\\", 02775, "C:\\COPIES\\"},
        {"outside, the user's own settings", out, 0755, out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qrx::WriteProfileString("folder", "wqdsave", c.remembered.c_str(), UserIniPath));
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        EXPECT_EQ(CopyAsStartFolder(), c.start);
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(DocumentCopyTest, CopyKeepsEveryByteAndMarksViewOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
        bool viewOnly;
    } cases[] = {
        {"package", std::string("U\x0B") + "rest", std::string("U\x0B") + "rest", false},
        {"view-only package", std::string("V\x0B") + "rest", std::string("U\x0B") + "rest", true},
        {"one block exactly", std::string(32000, 'a'), std::string(32000, 'a'), false},
        {"a block and a byte", std::string(32001, 'b'), std::string(32001, 'b'), false},
        {"three bytes", "abc", "abc", false},
    };
    for (const auto& c : cases) {
        ViewOnlyDocument = false;
        WriteFile("C:\\IN\\doc.wqd", c.bytes);
        std::string copy;
        {
            CZerivoDoc doc;
            ASSERT_TRUE(doc.LoadCopy("C:\\IN\\doc.wqd")) << c.what;
            copy = DocTempPath;
            EXPECT_EQ(ReadFile(copy), c.expected) << c.what;
            EXPECT_EQ(ViewOnlyDocument, c.viewOnly) << c.what;
        }
        // The copy goes with the document.
        EXPECT_FALSE(qrx::FileExists(copy)) << c.what;
    }
    // Two documents never share a copy.
    WriteFile("C:\\IN\\doc.wqd", "x");
    CZerivoDoc a;
    ASSERT_TRUE(a.LoadCopy("C:\\IN\\doc.wqd"));
    std::string first = DocTempPath;
    CZerivoDoc b;
    ASSERT_TRUE(b.LoadCopy("C:\\IN\\doc.wqd"));
    EXPECT_NE(first, DocTempPath);
}

// No working copy can be made in the temporary folder: the box says so in
// words, with the folder and the cause, and carries no code of the
// program's own.
TEST_F(DocumentCopyTest, ACopyThatCannotBeMadeIsSaidInWordsWithTheFolder) {
    const std::string temp = qrx::ToLinuxPath(qrx::TempFolder());
    const std::string folder = temp.substr(0, temp.size() - 1);
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string cause;
    } cases[] = {
        {"a folder others may write", [&] { ASSERT_EQ(::chmod(folder.c_str(), 02775), 0); },
         "一時フォルダに他のユーザも書き込めるため使えません。\n" + folder},
        {"a file in the folder's place",
         [&] {
             std::filesystem::remove_all(folder);
             std::ofstream(folder) << "x";
         },
         "一時フォルダがフォルダではないため使えません。\n" + folder},
    };
    WriteFile("C:\\IN\\doc.wqd", std::string("U\x0B") + "rest");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.spoil());
        qrx::testing::MessageBoxRecorder boxes;
        {
            CZerivoDoc doc;
            EXPECT_FALSE(doc.LoadCopy("C:\\IN\\doc.wqd"));
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
                  "書類を開けません。一時フォルダに書類の作業ファイルを作成できません。\n" + temp + "\n\n" + c.cause);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
}

TEST_F(DocumentCopyTest, CabinetGivesItsBaseDocument) {
    const std::string folder = Root() + "/cab";
    std::filesystem::create_directories(folder);
    const std::string package = std::string("U\x0B") + std::string(100, 'p');
    { std::ofstream(folder + "/BASE.wqd", std::ios::binary) << package; }
    const std::string cab = Root() + "/doc.cab";
    std::string command = "cd '" + folder + "' && gcab -c -z '" + cab + "' BASE.wqd";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(cab, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.compare(0, 4, "MSCF"), 0);
    WriteFile("C:\\IN\\doc.wqd", bytes);
    CZerivoDoc doc;
    ASSERT_TRUE(doc.LoadCopy("C:\\IN\\doc.wqd"));
    EXPECT_EQ(ReadFile(DocTempPath), package);
}

}  // namespace

namespace {

TEST_F(HostRoadTest, OpensTheLinuxPathTheDesktopHandsOver) {
    ASSERT_TRUE(OpenHostDocument(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", frame_));
    EXPECT_NE(EngineWindow, 0u);
    EXPECT_FALSE(DocTempPath.empty());
    int w = 0, h = 0;
    Qelto().GetPGSize(&w, &h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_FALSE(OpenHostDocument(std::string(QRX_SOURCE_ROOT) + "/samples/missing.wqd", frame_));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // Said in Japanese, with the file it could not open.
    EXPECT_EQ(boxes.Calls()[0].text.rfind(SJ("書類ファイルを開けません。"), 0), 0u) << boxes.Calls()[0].text;
    EXPECT_NE(boxes.Calls()[0].text.find("missing.wqd"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(HostRoadTest, ServerCommandsAreOfferedWhileNoSendRuns) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Offered only for a document the engine lets the user update.
    ASSERT_NE(frame_->GetMenu(), nullptr);
    auto enabled = [&](int id) {
        qrx::CommandEnabler ce(id);
        frame_->RouteCommandEnable(ce);
        EXPECT_TRUE(ce.Handled()) << id;
        return ce.Enabled();
    };
    EXPECT_TRUE(enabled(kCmdUpdate));
    UploadBusy = true;
    EXPECT_FALSE(enabled(kCmdUpdate));
    // A second update while one runs sends nothing.
    EXPECT_EQ(frame_->OnInetup(), -1);
    EXPECT_TRUE(server_->ReceivedCommands("SENDWQD").empty());
    UploadBusy = false;
}

}  // namespace

namespace {

TEST(SaveCopyNameTest, DropsWhatAFileNameCannotHoldButKeepsDoubleByteCharacters) {
    struct Case {
        const char* title;
        const char* file;  // the opened file
        const char* name;
    } cases[] = {
        {"report", "", "report.wqd"},
        {"a*b:c?d\\e", "", "abcde.wqd"},
        {"工事日報", "C:\\DOCS\\x.wqd", "工事日報.wqd"},
        // "表" ends in the byte '\': it stays whole.
        {"表*", "", "表.wqd"},
        {"a/b", "", "a/b.wqd"},
        // A title that leaves nothing: the file's name, else "無題"; never ".wqd" alone.
        {"", "C:\\TEMP\\日報.wqd", "日報.wqd"},
        {"*?", "Z:\\home\\u\\site-3.wqd", "site-3.wqd"},
        {"", "", "無題.wqd"},
        {"", "C:\\TEMP\\*.wqd", "無題.wqd"},
    };
    for (const Case& c : cases) EXPECT_EQ(CopyAsDefaultName(SJ(c.title), SJ(c.file)), SJ(c.name)) << c.title;
}

TEST_F(HostRoadTest, SaveCopyAsWritesThePackageWhereTheUserChoosesAndRemembersTheFolder) {
    ASSERT_NO_FATAL_FAILURE(Open());
    qrx::testing::MakeFolders("C:\\COPIES");
    std::vector<qrx::FileDialogRequest> asked;
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
        if (call.kind != qrx::CommonDialogCall::kSave) return false;
        asked.push_back(*call.file);
        call.file->fileName = "C:\\COPIES\\mine.wqd";
        return true;
    });
    EXPECT_EQ(frame_->OnSaveCopyAs(), 0);
    qrx::SetCommonDialogResponder(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, SJ("ｺﾋﾟｰを名前を付けて保存"));
    EXPECT_EQ(asked[0].fileName, SJ("見本書類（工事日報）.wqd"));
    const std::string copy = ReadFile("C:\\COPIES\\mine.wqd");
    ASSERT_GT(copy.size(), 4u);
    const int h = FioOpenRead("C:\\COPIES\\mine.wqd");
    ASSERT_GE(h, 0);
    EXPECT_GT(ReadDocumentPackage(0, h), 0);
    FioClose(h);
    EXPECT_EQ(qrx::GetProfileStr("folder", "wqdsave", "", UserIniPath), "C:\\COPIES\\");
    EXPECT_EQ(CopyAsStartFolder(), "C:\\COPIES\\");
    EXPECT_EQ(frame_->AutoSaveHolds(), 0);
}

// A copy saved into a folder others can write: links planted at the names
// the save's work file beside it would take (the one the process id alone
// made easy to guess, and the first random name this test gives) lead
// nowhere, for a document that takes no edits (copied as it is) and for one
// that does (written anew). The copy ends up a file of its own holding the
// package; nothing outside is written or made; what was planted stays.
TEST_F(HostRoadTest, LinksPlantedBesideASavedCopyLeadNowhere) {
    const std::string folder = Root() + "/shared", copy = folder + "/copy.wqd";
    const std::string victim = Root() + "/victim.txt", nowhere = Root() + "/made-through-a-link";
    std::filesystem::create_directories(folder);
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
        if (call.kind != qrx::CommonDialogCall::kSave) return false;
        call.file->fileName = qrx::ToWindowsPath(copy);
        return true;
    });
    struct Document {
        const char* what;
        std::function<void()> open;
        std::string guessed, first;  // the names its work file would take
    } documents[] = {
        {"a document that takes no edits",
         [&] {
             // Opened as a file, the first sample asks for re-editing: read only.
             qrx::testing::MessageBoxRecorder notice;
             ASSERT_TRUE(
                 OpenHostDocument(qrx::ToWindowsPath(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd"), frame_));
         },
         copy + "." + std::to_string(::getpid()) + ".~cp", qrx::WorkNameFor(copy, ".~cp", "plantedpart0")},
        {"a document open for entry", [&] { Open(); }, std::string(),
         qrx::WorkNameFor(folder + "/~WQ", ".TMP", "plantedpart0")},
    };
    for (const Document& d : documents) {
        ASSERT_NO_FATAL_FAILURE(d.open());
        for (const std::string& at : {d.guessed, d.first}) {
            if (at.empty()) continue;
            for (const std::string& to : {victim, nowhere}) {
                SCOPED_TRACE(std::string(d.what) + ": a link at " + at + " to " + to);
                std::ofstream(victim) << "the victim's bytes";
                std::filesystem::remove(copy);
                std::filesystem::create_symlink(to, at);
                qrx::SetWorkNamePartsForTest({"plantedpart0", "freshpart000"});
                qrx::testing::MessageBoxRecorder boxes;
                EXPECT_EQ(frame_->OnSaveCopyAs(), 0);
                qrx::SetWorkNamePartsForTest({});
                EXPECT_TRUE(boxes.Calls().empty());
                struct stat st;
                ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode)) << "the copy became a link";
                const int h = FioOpenRead(qrx::ToWindowsPath(copy).c_str());
                ASSERT_GE(h, 0);
                EXPECT_GT(ReadDocumentPackage(0, h), 0);
                FioClose(h);
                std::ifstream in(victim);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the victim's bytes");
                EXPECT_FALSE(std::filesystem::exists(nowhere));
                EXPECT_TRUE(std::filesystem::is_symlink(at)) << "what was planted went";
                std::filesystem::remove(at);
                std::string beside;
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    beside += e.path().filename().string() + " ";
                EXPECT_EQ(beside, "copy.wqd ");
            }
        }
        CloseHostDocument(frame_);
    }
    qrx::SetCommonDialogResponder(nullptr);
}

TEST_F(HostRoadTest, SaveCopyAsCancelledOrFailedWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(Open());
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall&) { return false; });
    EXPECT_EQ(frame_->OnSaveCopyAs(), 1);
    // A folder that does not exist: the engine's copy fails and says so, once.
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall& call) {
        call.file->fileName = "C:\\NOWHERE\\x.wqd";
        return true;
    });
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(frame_->OnSaveCopyAs(), -1);
    qrx::SetCommonDialogResponder(nullptr);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(qrx::Utf8ToCp932(qrx::ToLinuxPath("C:\\NOWHERE\\x.wqd"))), std::string::npos);
    EXPECT_EQ(qrx::GetProfileStr("folder", "wqdsave", "", UserIniPath), "");
    EXPECT_EQ(frame_->AutoSaveHolds(), 0);
}

// A copy that cannot be written whole is said, once, and the copy saved
// there before stays as it was: the user never takes a failed save for done.
TEST_F(HostRoadTest, ASaveCopyThatFailsIsToldAndKeepsTheEarlierCopy) {
    ASSERT_NO_FATAL_FAILURE(Open());
    qrx::testing::MakeFolders("C:\\COPIES");
    const std::string target = "C:\\COPIES\\mine.wqd";
    WriteFile(target, "the copy saved before");
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
        call.file->fileName = target;
        return true;
    });
    struct Case {
        const char* what;
        std::function<void(bool on)> fault;
        const char* says;
    } cases[] = {
        {"a full disk",
         [](bool on) {
             // Every file of the process stops growing at 512 bytes, as on a full disk.
             static std::optional<qrx::testing::FileSizeLimit> limit;
             if (on)
                 limit.emplace(512);
             else
                 limit.reset();
         },
         "ディスクスペースが足りません"},
        {"a refused rename", [](bool on) { qrx::FailRenameAfterForTest(on ? 1 : 0); }, "ファイルが書き込み禁止です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder boxes;
        c.fault(true);
        const int result = frame_->OnSaveCopyAs();
        c.fault(false);
        EXPECT_EQ(result, -1);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_NE(boxes.Calls()[0].text.find(target), std::string::npos);
        EXPECT_NE(boxes.Calls()[0].text.find(SJ(c.says)), std::string::npos);
        EXPECT_EQ(ReadFile(target), "the copy saved before");
        // No half-written work file is left beside it.
        EXPECT_EQ(qrx::FindFiles("C:\\COPIES\\*.*").size(), 3u);  // ".", ".." and the copy
        EXPECT_EQ(qrx::GetProfileStr("folder", "wqdsave", "", UserIniPath), "");
    }
    qrx::SetCommonDialogResponder(nullptr);
    EXPECT_EQ(frame_->AutoSaveHolds(), 0);
}

// The original sample: a re-editable package ("/E"), with the unit
// program that re-editing needs (version 5.2 or later) installed.
class ReeditRoadTest : public HostRoadTest {
protected:
    static std::string ReeditableSample() {
        std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void InstallUnitProgram() {
        auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
        auto u32 = [&](unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); };
        std::string unit = "MZ";
        unit.resize(64, '\0');
        std::string key;
        for (const char* k = "VS_VERSION_INFO"; *k; ++k) key += std::string{*k, '\0'};
        key.append(2, '\0');
        unit += u16(0x200) + u16(52) + u16(0) + key + std::string(2, '\0');
        unit += u32(0xFEEF04BDu) + u32(0x10000) + u32(0x00010002) + u32(0x00030004) + u32(5u << 16 | 2) + u32(0);
        unit.append(28, '\0');
        WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\TALVEX\\RENDAK.EXE", unit);
    }
};

TEST_F(ReeditRoadTest, ADocumentHandedOverByAddressOpensWithoutItsOptions) {
    InstallUnitProgram();
    // The server hands the document out for re-editing.
    server_->SetExtraServerInfo("WQDOPTION=/E\n");
    ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample1.wqd"), frame_));
    EXPECT_TRUE(frame_->InPlace());
    ASSERT_NE(EngineWindow, 0u);
    // Opened before the engine's window existed: its re-edit option, like
    // every other document option, does not apply; the document is shown.
    EXPECT_EQ(CurrentHostDocument()->OpenResult(), 0);
    EXPECT_FALSE(ReeditableDocument);
    EXPECT_FALSE(frame_->DialogBar().names.empty());
    EXPECT_GT(CurrentHostDocument()->PageWidth(), 0);
    char site[256] = {}, title[256] = {};
    EXPECT_EQ(Qelto().GetGDInfo(site, title), 0);
    EXPECT_STRNE(title, "");

    // The program's own file road opens the same package with its options.
    CloseHostDocument(frame_);
    WriteFile("C:\\DOCS\\r.wqd", ReeditableSample());
    ASSERT_TRUE(OpenHostDocument(qrx::ToLinuxPath("C:\\DOCS\\r.wqd"), frame_, false));
    EXPECT_EQ(CurrentHostDocument()->OpenResult(), 1000);
    EXPECT_TRUE(ReeditableDocument);
}

TEST_F(ReeditRoadTest, SaveAsOfAReeditableDocumentProposesItsOwnPath) {
    // The sample as it is: a re-editable package ("/E"), opened from a file.
    WriteFile("C:\\DOCS\\site.wqd", ReeditableSample());
    InstallUnitProgram();
    ASSERT_TRUE(OpenHostDocument(qrx::ToLinuxPath("C:\\DOCS\\site.wqd"), frame_, false));
    ASSERT_TRUE(ReeditableDocument);
    std::vector<qrx::FileDialogRequest> asked;
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
        if (call.kind != qrx::CommonDialogCall::kSave) return false;
        asked.push_back(*call.file);
        return true;  // accepted as proposed
    });
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(frame_->OnSaveCopyAs(), 0);
    qrx::SetCommonDialogResponder(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, SJ("名前を付けて保存"));
    EXPECT_TRUE(qrx::EqualsNoCase(asked[0].fileName, "C:\\DOCS\\site.wqd")) << asked[0].fileName;
    EXPECT_TRUE(boxes.Calls().empty());
    // The package was written there and still reads.
    const int h = FioOpenRead("C:\\DOCS\\site.wqd");
    ASSERT_GE(h, 0);
    EXPECT_GT(ReadDocumentPackage(0, h), 0);
    FioClose(h);
}

TEST(SaveCopyAs, FileNameOfAnAddress) {
    struct Case {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://h/docs/a.wqd", "a.wqd"},
        {"https://h:8080/a/b.wqd?x=1/y#z", "b.wqd"},
        {"http://h/", ""},
        {"http://h", ""},
        {"http://h/docs/..", ""},
        {"http://h/x\\..\\y.wqd", ""},
        {"C:\\a.wqd", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameOfAddress(c.address), c.name) << c.address;
}

}  // namespace

namespace {

// A second document in the same process, the engine freed and loaded again
// between the two: the second opens as the first did, on either road.
class SecondDocumentTest : public HostRoadFixture {
protected:
    void BeforeLoad() override { ServeFillInSample(); }
};

TEST_F(SecondDocumentTest, OpensAfterTheFirstIsClosedAsTheFirstDid) {
    for (bool address : {false, true, false}) {
        SCOPED_TRACE(address ? "by address" : "by file");
        qrx::testing::MessageBoxRecorder boxes;
        ASSERT_TRUE(OpenHostDocument(FillInSample(address), frame_));
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().front().text);
        int w = 0, h = 0;
        Qelto().GetPGSize(&w, &h);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        // The window's close, as the program ends its document.
        CloseHostDocument(frame_);
        UnloadEngine();
        ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    }
}

}  // namespace
