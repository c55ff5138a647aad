// The multi-file upload against the test document server: the size texts,
// path splitting, the limits of one upload, depth skipping, the transfer
// with its requests, and what a failed or aborted transfer leaves.
#include "host/upload/multi_upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/browser.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

TEST(FormatByteSizeTest, EachThresholdPicksItsUnit) {
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 byte"},
        {1023, "1023 byte"},
        {1024, "1.00 KB"},
        {102399, "100.00 KB"},
        {102400, "100 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.00 MB"},
        {1073741824.0, "1024.00 MB"},
        {2147483647.0, "2048.00 MB"},
        {2147483648.0, "2.00 GB"},
        {3221225472.0, "3.00 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

// The separator itself belongs to neither part. A path ending in a backslash is a success with an
// empty name; a path without a separator gives -1.
TEST(SplitFolderAndNameTest, SplitsAtTheLastSingleByteBackslash) {
    struct Case {
        std::string path;
        int result;
        std::string folder, name;
    } cases[] = {
        {"C:\\a\\b.txt", 0, "C:\\a", "b.txt"},
        {"C:\\a\\", 0, "C:\\a", ""},
        {"noslash", -1, "", ""},
        {"", -1, "", ""},
        // "ソ" is 0x83 0x5C: its trail byte is no separator.
        {"C:\\" + SJ("ソ"), 0, "C:", SJ("ソ")},
        {SJ("ソ"), -1, "", ""},
    };
    for (const Case& c : cases) {
        // Both start out filled, so the failing cases show that folder and name are emptied and
        // not left as they were.
        std::string folder = "x", name = "y";
        EXPECT_EQ(SplitFolderAndName(c.path, folder, name), c.result) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(SplitPathListTest, EndsAtTheEmptyPath) {
    // The paths follow each other, each closed by a zero byte, and an empty path closes the list.
    // The array keeps the bytes after that point, so a reader that ran on would find "C:\never".
    const char list[] = "C:\\a\0C:\\b\0\0C:\\never";
    EXPECT_EQ(SplitPathList(list), (std::vector<std::string>{"C:\\a", "C:\\b"}));
    EXPECT_TRUE(SplitPathList(nullptr).empty());
}

// Runs a document server for each test and catches the addresses that would go to the browser in
// opened_. The dialogs get their connection data from info_; what arrived is read back from
// server_.
class UploadTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ASSERT_TRUE(server_.Start());
        // The server has to be running before its address is asked for. The other values are those
        // sent as SID, GID and UID with each command.
        info_ = {server_.ReceiveUrl(), "S1", "G1", "U1"};
        // The opener keeps a pointer to this fixture, so TearDown must take it out again before
        // the fixture is destroyed. Returning true reports the page as opened.
        SetBrowserOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        SetBrowserOpener(nullptr);
        server_.Stop();
        QrxTest::TearDown();
    }
    // A file of that size without writing its bytes.
    void Sparse(const std::string& winPath, off_t size) {
        WriteFile(winPath, "");
        // Growing the empty file this way leaves a hole that reads as zeros, so a file of 1 GiB
        // takes next to no disk space. Callers wrap Sparse in ASSERT_NO_FATAL_FAILURE, as the
        // assertion ends just this function.
        ASSERT_EQ(::truncate(qrx::ToLinuxPath(winPath).c_str(), size), 0);
    }
    // The added backslash makes the last name a folder to create as well.
    void Folder(const std::string& winPath) { qrx::testing::MakeFolders(winPath + "\\"); }

    qrx::testing::DocServer server_;
    UploadServerInfo info_;
    std::vector<std::string> opened_;
};

// Three files count, with 4 + 2 + 1 = 7 bytes, and two folders, tree and sub. The hidden file and
// the symbolic link are passed over; following the link would pull in the contents of /etc.
// "nosplit" has no backslash, so it adds nothing, and it does not make the measuring fail.
TEST_F(UploadTest, MeasuringCountsFilesFoldersAndBytes) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nLVLMAX=7\nDRLVL=1\n");
    WriteFile("C:\\UP\\tree\\a.txt", "aaaa");
    WriteFile("C:\\UP\\tree\\sub\\b.txt", "bb");
    WriteFile("C:\\UP\\tree\\.hidden", "hidden");
    WriteFile("C:\\UP\\one.txt", "1");
    ASSERT_EQ(::symlink("/etc", (Root() + "/drive_c/UP/tree/link").c_str()), 0);
    CFileUploadDlg dlg(0, info_, "5", {"C:\\UP\\tree", "C:\\UP\\one.txt", "nosplit"});
    ASSERT_TRUE(dlg.Measure());
    EXPECT_EQ(dlg.Level(), 1);
    EXPECT_EQ(dlg.Scan().files, 3);
    EXPECT_EQ(dlg.Scan().folders, 2);
    EXPECT_EQ(dlg.Scan().bytes, 7);
    EXPECT_EQ(dlg.StatusText(), SJ("3 個 (7 byte) のファイルを転送します (フォルダ:2 個)"));
    // The progress bar runs in bytes, so its end is the measured total.
    EXPECT_EQ(dlg.ProgressMax(), 7);

    // Measuring sends exactly one request, which asks about the target folder, here "5" in LVLID.
    // The whole form is compared, so the order of the fields counts too.
    auto rq = server_.ReceivedCommands("CALCCALL");
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].Form(), "SID=S1&GID=G1&UID=U1&CMD=CALCCALL&DATA=PLANDEX.DLL&CSVFNC=GETDRLVL&LVLID=5");
}

// WRTATTR=0 forbids folders alone: the same reply refuses the list with a folder and accepts the
// single file. A reply without STATUS counts as a communication error, and an empty list of paths
// has a text of its own.
TEST_F(UploadTest, TheStatusTellsWhatCannotGo) {
    struct Case {
        const char* what;
        std::string reply;
        bool withFolder, withFile;
        const char* status;
    } cases[] = {
        {"no reply word", "ERROR=1\n", true, true, "サーバとの通信に異常が発生しました"},
        {"folders not allowed", "STATUS=0\nWRTATTR=0\nDRLVL=1\n", true, true, "フォルダの転送は禁止されています"},
        {"files alone need no right", "STATUS=0\nWRTATTR=0\nDRLVL=1\n", false, true,
         "1 個 (1 byte) のファイルを転送します"},
        {"nothing to send", "STATUS=0\nWRTATTR=1\nDRLVL=1\n", false, false, "ファイルの転送はできません"},
    };
    WriteFile("C:\\UP\\dir\\x", "");
    WriteFile("C:\\UP\\f.txt", "1");
    for (const Case& c : cases) {
        // Sets the reply for this case; each case needs its own before Measure asks the server.
        server_.EnableFileStore(c.reply);
        std::vector<std::string> paths;
        if (c.withFolder) paths.push_back("C:\\UP\\dir");
        if (c.withFile) paths.push_back("C:\\UP\\f.txt");
        CFileUploadDlg dlg(0, info_, "5", paths);
        bool ok = dlg.Measure();
        EXPECT_EQ(dlg.StatusText(), SJ(c.status)) << c.what;
        // The result of Measure and ErrorShown must contradict each other: either the transfer may
        // start or the status line holds an error.
        EXPECT_EQ(ok, !dlg.ErrorShown()) << c.what;
    }
}

TEST_F(UploadTest, TheLimitsPassAtTheirValueAndFailAboveIt) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nLVLMAX=7\nDRLVL=0\n");
    // 1000 folders (the top one and 999 below it) pass; one more fails.
    // (Made directly: a look-up through the drive map per name would be slow.)
    for (int i = 0; i < 999; ++i) std::filesystem::create_directories(Root() + "/drive_c/F/top/d" + std::to_string(i));
    {
        // The selected folder counts as well: top and d0 to d998 make 1000. There is no file in
        // them, yet the status announces a transfer, of 0 files and 1000 folders.
        CFileUploadDlg dlg(0, info_, "5", {"C:\\F\\top"});
        dlg.Measure();
        EXPECT_EQ(dlg.Scan().folders, 1000);
        EXPECT_EQ(dlg.StatusText(), SJ("0 個 (0 KB) のファイルを転送します (フォルダ:1000 個)"));
    }
    Folder("C:\\F\\top\\d999");
    {
        CFileUploadDlg dlg(0, info_, "5", {"C:\\F\\top"});
        EXPECT_FALSE(dlg.Measure());
        EXPECT_EQ(dlg.StatusText(), SJ("指定フォルダ数が最大(1000 個)を越えました"));
    }
    // 10000 files pass; one more fails.
    Folder("C:\\N\\many");
    // Each temporary stream creates an empty file and closes it at once.
    for (int i = 0; i < 10000; ++i) std::ofstream(Root() + "/drive_c/N/many/f" + std::to_string(i));
    {
        CFileUploadDlg dlg(0, info_, "5", {"C:\\N\\many"});
        EXPECT_TRUE(dlg.Measure()) << qrx::Cp932ToUtf8(dlg.StatusText());
        EXPECT_EQ(dlg.Scan().files, 10000);
    }
    WriteFile("C:\\N\\extra", "");
    {
        // The limit holds for the whole list and not for each path: 10000 files from the first and
        // one from the second make 10001.
        CFileUploadDlg dlg(0, info_, "5", {"C:\\N\\many", "C:\\N\\extra"});
        EXPECT_FALSE(dlg.Measure());
        EXPECT_EQ(dlg.StatusText(), SJ("指定ファイル数が最大(10000 個)を越えました"));
    }
    // Exactly 1 GiB passes; one byte more fails.
    ASSERT_NO_FATAL_FAILURE(Sparse("C:\\B\\big", 1073741824));
    WriteFile("C:\\B\\one", "1");
    {
        CFileUploadDlg dlg(0, info_, "5", {"C:\\B\\big"});
        EXPECT_TRUE(dlg.Measure());
        EXPECT_EQ(dlg.StatusText(), SJ("1 個 (1024.00 MB) のファイルを転送します"));
    }
    {
        // Here too the sizes of all paths are added up: 1073741824 + 1 is over the limit, though
        // each file alone would pass.
        CFileUploadDlg dlg(0, info_, "5", {"C:\\B\\big", "C:\\B\\one"});
        EXPECT_FALSE(dlg.Measure());
        EXPECT_EQ(dlg.StatusText(), SJ("指定ファイルサイズが最大(1024.00 MB)を越えました"));
    }
}

// Calls the scan directly, with the deepest level set by hand and no server asked. A folder that
// reaches lvlMax is left out together with its contents, and depthExceeded records that. So l3 and
// f3 are missing from the sums: f1 and f2 make 2 files and 1 + 2 = 3 bytes, and l1 and l2 make 2
// folders.
TEST_F(UploadTest, ScanningStopsAtTheDeepestLevel) {
    WriteFile("C:\\D\\l1\\f1", "1");
    WriteFile("C:\\D\\l1\\l2\\f2", "22");
    WriteFile("C:\\D\\l1\\l2\\l3\\f3", "333");
    UploadScan scan;
    scan.lvlMax = 3;
    // The target lies at level 1: l1 is at 1, l2 at 2, l3 at 3 (too deep).
    EXPECT_EQ(ScanUploadTree("C:\\D", "l1", 0, scan, 1), 2);
    EXPECT_TRUE(scan.depthExceeded);
    EXPECT_EQ(scan.files, 2);
    EXPECT_EQ(scan.folders, 2);
    EXPECT_EQ(scan.bytes, 3);
}

TEST_F(UploadTest, TotalsAboveTheLimitNeverReachTheMebibyteRange) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nDRLVL=1\n");
    ASSERT_NO_FATAL_FAILURE(Sparse("C:\\G\\a", 1073741824 - 1));
    ASSERT_NO_FATAL_FAILURE(Sparse("C:\\G\\b", 1073741824 - 1));
    // Above the byte limit the status says so; the range rule shows with a
    // total that passes, which a single file cannot: check it on 2 GiB - 2.
    CFileUploadDlg dlg(0, info_, "5", {"C:\\G\\a", "C:\\G\\b"});
    EXPECT_FALSE(dlg.Measure());
    EXPECT_EQ(dlg.StatusText(), SJ("指定ファイルサイズが最大(1024.00 MB)を越えました"));
    // One byte below the limit passes, and the progress range takes the size as it is, 1073741823,
    // without scaling it down.
    CFileUploadDlg one(0, info_, "5", {"C:\\G\\a"});
    EXPECT_TRUE(one.Measure());
    EXPECT_EQ(one.ProgressMax(), 1073741823);
}

// With the target at level 1 and LVLMAX=3, top is at level 1, sub at 2 and deep at 3, so deep is
// skipped. A tree that is too deep does not stop the upload: Measure still succeeds and the rest
// is sent. The bytes are 5 + 4 + 3 = 12, without those of c.txt.
TEST_F(UploadTest, TheTransferRebuildsTheTreeOnTheServer) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nLVLMAX=3\nDRLVL=1\n");
    WriteFile("C:\\T\\top\\a.txt", "alpha");
    WriteFile("C:\\T\\top\\sub\\b.txt", "beta");
    WriteFile("C:\\T\\top\\sub\\deep\\c.txt", "never");
    WriteFile("C:\\T\\" + SJ("書類.txt"), "doc");
    CFileUploadDlg dlg(0, info_, "5", {"C:\\T\\top", "C:\\T\\" + SJ("書類.txt")});
    ASSERT_TRUE(dlg.Measure());
    EXPECT_TRUE(dlg.Scan().depthExceeded);
    EXPECT_EQ(dlg.Transfer(), 0);
    EXPECT_EQ(dlg.CountText(), SJ("3 個 (12 byte) のファイルを転送中"));
    EXPECT_EQ(dlg.ProgressPos(), 12);

    auto store = server_.FileStore();
    // Two folders and three files; deep and its file must not appear.
    ASSERT_EQ(store.size(), 5u);
    std::map<std::string, std::string> files;
    int topId = 0, subId = 0;
    // The server gives each new folder an id, and what lies in the folder must be sent with that
    // id as its parent. The check of sub needs topId, so it relies on top coming earlier in the
    // store, just as a folder has to exist before anything can be put in it.
    for (const auto& item : store) {
        if (item.kind == "DIR" && item.name == "top") {
            EXPECT_EQ(item.parent, "5");
            topId = item.newId;
        }
        if (item.kind == "DIR" && item.name == "sub") {
            EXPECT_EQ(item.parent, std::to_string(topId));
            subId = item.newId;
        }
        if (item.kind == "FILE") files[item.name] = item.parent + ":" + item.bytes;
    }
    EXPECT_EQ(files["a.txt"], std::to_string(topId) + ":alpha");
    EXPECT_EQ(files["b.txt"], std::to_string(subId) + ":beta");
    EXPECT_EQ(files[SJ("書類.txt")], "5:doc");
    EXPECT_EQ(files.count("c.txt"), 0u);
}

// The last argument of EnableFileStore makes one file fail, here "one", the first to be sent. The
// error is shown once and the transfer goes on with the next path, but the result stays a failure,
// -2, although "two" arrived.
TEST_F(UploadTest, AFailedFileStopsItsBranchAndTheTransferFails) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nDRLVL=1\n", 1);
    WriteFile("C:\\T\\one", "1");
    WriteFile("C:\\T\\two", "2");
    qrx::testing::MessageBoxRecorder boxes;
    CFileUploadDlg dlg(0, info_, "5", {"C:\\T\\one", "C:\\T\\two"});
    ASSERT_TRUE(dlg.Measure());
    EXPECT_EQ(dlg.Transfer(), -2);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("インターネットエラー"));
    // The remaining path was still tried.
    ASSERT_EQ(server_.FileStore().size(), 1u);
    EXPECT_EQ(server_.FileStore()[0].name, "two");
}

TEST_F(UploadTest, AbortStopsAfterTheCurrentFile) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nDRLVL=1\n");
    WriteFile("C:\\T\\one", "1");
    WriteFile("C:\\T\\two", "2");
    CFileUploadDlg dlg(0, info_, "5", {"C:\\T\\one", "C:\\T\\two"});
    ASSERT_TRUE(dlg.Measure());
    // Runs inside Transfer when a file is done. The abort must be noticed before the next file
    // starts, so one file is on the server, and the result is -1, unlike the -2 of a failed file.
    dlg.afterFileForTest = [](CFileUploadDlg& d) { d.Abort(); };
    EXPECT_EQ(dlg.Transfer(), -1);
    EXPECT_EQ(server_.FileStore().size(), 1u);
}

TEST_F(UploadTest, TheStopButtonAbortsTheTransfer) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nDRLVL=1\n");
    WriteFile("C:\\T\\one", "1");
    WriteFile("C:\\T\\two", "2");
    CFileUploadDlg dlg(0, info_, "5", {"C:\\T\\one", "C:\\T\\two"});
    qrx::Hwnd window = 0;
    std::string stopText;
    // A press of the button arrives while the first file is on its way.
    dlg.afterFileForTest = [&](CFileUploadDlg&) {
        stopText = qrx::GetWindowText(qrx::GetDlgItem(window, 2));
        // The message is queued and not handled on the spot, so the transfer has to process
        // waiting messages between files, or the button would have no effect until everything was
        // sent.
        qrx::PostMessage(window, qrx::WM_COMMAND, 2, 0);
    };
    qrx::testing::DialogDriver driver;
    // The window handle is taken before button 1 starts the transfer, because the hook above needs
    // it as soon as the first file is done.
    driver.When(1003).Do([&](qrx::Dialog& d) { window = d.Handle(); }).Press(1);
    EXPECT_FALSE(dlg.Execute());
    // Button 2 carries this text while the transfer is running; the hook read it at that time.
    EXPECT_EQ(stopText, SJ("中断"));
    EXPECT_EQ(server_.FileStore().size(), 1u);
}

// The engine's side: server information and the dialog's answer.
std::string g_serverInfo;
// Being a plain function, it has no fixture to read from, so the tests pass the text in through
// g_serverInfo. The buffer at out must hold 2048 bytes; a longer text is cut to 2047 and still
// closed with a zero.
int FakeGetSvrInfo(char* out) {
    std::snprintf(out, 2048, "%s", g_serverInfo.c_str());
    return 0;
}

// Adds the engine's side to the upload fixture: CallbackMultiUp asks the engine for the server
// information, and the tests decide what it hears. The tests set g_serverInfo themselves before
// each call.
class MultiUpCallbackTest : public UploadTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UploadTest::SetUp());
        // The table is shared by the whole program, so it is copied before one entry is replaced
        // and put back in TearDown.
        saved_ = Qelto();
        Qelto().GetSvrInfo = FakeGetSvrInfo;
        // These variables outlive a test as well. Starting from known values keeps a successful
        // upload, which leaves UploadBusy set, from affecting the next test.
        HostFrameWindow = 0;
        UploadBusy = false;
        LeavingPage = false;
    }
    void TearDown() override {
        Qelto() = saved_;
        UploadBusy = false;
        LeavingPage = false;
        UploadTest::TearDown();
    }
    // Builds the information as lines of KEY=value. The key named in skip is left out altogether,
    // not given an empty value; without an argument the text is complete.
    std::string Info(const std::string& skip = {}) {
        std::string s;
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"WQD_RCV", server_.ReceiveUrl()}, {"SID", "S1"}, {"GID", "G1"}, {"UID", "U1"}, {"TGTDIR", "7"}})
            if (k != skip) s += k + "=" + v + "\n";
        return s;
    }
    QeltoApi saved_;
};

TEST_F(MultiUpCallbackTest, MissingServerInformationIsNamed) {
    for (const char* key : {"WQD_RCV", "SID", "GID", "UID"}) {
        g_serverInfo = Info(key);
        qrx::testing::MessageBoxRecorder boxes;
        // The written zero and the one the compiler adds to each literal together form the empty
        // path that ends the list.
        EXPECT_EQ(CallbackMultiUp("C:\\x\0"), -1);
        ASSERT_EQ(boxes.Calls().size(), 1u) << key;
        EXPECT_EQ(boxes.Calls()[0].text, SJ("システムパラメタ異常のため実行できません(ERROR:") + key + ")");
        EXPECT_EQ(boxes.Calls()[0].caption, SJ("ファイルアップロード"));
    }
    // Without TGTDIR the call fails as well, but silently. The last check covers the whole test:
    // none of the five calls may have sent anything to the server.
    g_serverInfo = Info("TGTDIR");
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(CallbackMultiUp("C:\\x\0"), -1);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(server_.Received().empty());
}

// After button 1 the dialog closes by itself once all files are sent; the script has no further
// step. The call then returns 0, ends the edit with a single CANWQD command and opens one page in
// the browser.
TEST_F(MultiUpCallbackTest, ACompleteUploadEndsTheEditOnTheServer) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nDRLVL=1\n");
    g_serverInfo = Info();
    WriteFile("C:\\T\\one", "1");
    qrx::testing::DialogDriver driver;
    driver.When(1003).Press(1);
    EXPECT_EQ(CallbackMultiUp("C:\\T\\one\0"), 0);
    // The script takes no snapshot, so this one record comes from the dialog's appearing and shows
    // the status before the start.
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].texts.at(1001), SJ("1 個 (1 byte) のファイルを転送します"));
    EXPECT_EQ(server_.FileStore().size(), 1u);
    EXPECT_EQ(server_.ReceivedCommands("CANWQD").size(), 1u);
    // Stays set after the call has returned when the upload succeeded; a failed one leaves it
    // false.
    EXPECT_TRUE(UploadBusy);
    EXPECT_EQ(opened_.size(), 1u);
}

// The single file fails, so the edit must stay open on the server: no CANWQD is sent, the result
// is -1 and UploadBusy is false. The recorder takes the error message, which would otherwise wait
// for an answer.
TEST_F(MultiUpCallbackTest, AFailedUploadKeepsTheEdit) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=1\nDRLVL=1\n", 1);
    g_serverInfo = Info();
    WriteFile("C:\\T\\one", "1");
    qrx::testing::MessageBoxRecorder boxes;
    qrx::testing::DialogDriver driver;
    driver.When(1003).Press(1);
    EXPECT_EQ(CallbackMultiUp("C:\\T\\one\0"), -1);
    EXPECT_TRUE(server_.ReceivedCommands("CANWQD").empty());
    EXPECT_FALSE(UploadBusy);
}

TEST_F(MultiUpCallbackTest, AnErrorStatusHidesTheStartButton) {
    server_.EnableFileStore("STATUS=0\nWRTATTR=0\nDRLVL=1\n");
    g_serverInfo = Info();
    Folder("C:\\T\\dir");
    qrx::testing::DialogDriver driver;
    // The error is found by measuring, before anything is sent. As the start button is hidden,
    // Cancel is the way out, and leaving that way gives -1 and keeps the edit.
    driver.When(1003).Snapshot().Press(2);
    EXPECT_EQ(CallbackMultiUp("C:\\T\\dir\0"), -1);
    ASSERT_FALSE(driver.Records().empty());
    EXPECT_FALSE(driver.Records()[0].visible.at(1));
    EXPECT_EQ(driver.Records()[0].texts.at(1001), SJ("フォルダの転送は禁止されています"));
    EXPECT_TRUE(server_.ReceivedCommands("CANWQD").empty());
}

}  // namespace
