// GetCsv against the test document server on loopback: the decisions, the
// download, the merge, the stamps, and the local table after every failure.
#include "csvdownload/csvget/csv_get.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <thread>

#include "csvdownload/csvget/db_mode_dlg.h"
#include "host/net/proxy_credentials.h"
#include "host/net/server_session.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/file_faults.h"
#include "testing/killed_writer.h"
#include "testing/qrx_test.h"

using namespace qrx;
using qrx::testing::DocServer;

namespace {

std::string TodaysLog(const std::string& folder);
std::vector<std::string> TableFolderFiles();

constexpr const char* kPrg = "C:\\JOV\\";
constexpr const char* kLocal = "C:\\JOV\\CDATA\\w.csv";
constexpr const char* kInfo = "C:\\JOV\\CDATA\\CSVINFO.DAT";

class CsvGetTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\TEMP");
        // A line logged before a download names its folder goes where the
        // download's lines go, not beside the test program.
        SetDebugLogFolder("C:\\JOV");
        boxes = std::make_unique<qrx::testing::MessageBoxRecorder>();
        ASSERT_TRUE(server.Start());
        modes.clear();
        SetCsvModeChooserForTest([this](bool merge) {
            mergeOffered.push_back(merge);
            if (modes.empty()) return -1;
            const int m = modes.front();
            modes.erase(modes.begin());
            return m;
        });
    }
    void TearDown() override {
        SetCsvModeChooserForTest(nullptr);
        SetCsvPostFormForTest(nullptr);
        SetFixedTimeoutForTest(0);
        SetDebugLogFolder("");
        server.Stop();
        boxes.reset();
        QrxTest::TearDown();
    }
    int Run(int force = 0, const char* base = "w.csv") {
        return GetCsvRun(7, force, base, kPrg, server.ReceiveUrl().c_str(), "S0001");
    }
    size_t Calls(const char* fn) {
        size_t n = 0;
        for (const auto& rq : server.ReceivedCommands("CALCCALL")) n += rq.FormValue("CSVFNC") == fn;
        return n;
    }
    // The local copy as a download of that stamp leaves it.
    void Downloaded(const std::string& bytes, const std::string& stamp) {
        WriteFile(kLocal, bytes);
        ASSERT_TRUE(SetFileStamp(kLocal, stamp));
        ASSERT_TRUE(SetTimeToCsvInfo(kInfo, "w.csv", stamp));
    }
    // The box after the first `shown` says the time-out, its cause first,
    // then the address it was asked of; the local table and its line (or
    // none) are as StartWith left them, and no download is left behind.
    void ExpectTimedOutAndKept(size_t shown, bool local) {
        ASSERT_GT(boxes->Calls().size(), shown);
        EXPECT_EQ(boxes->Calls()[shown].caption, "CInternetException");
        const std::string& text = boxes->Calls()[shown].text;
        const std::string said = SJ("サーバーからの応答がタイムアウトしました\nアドレス: http://127.0.0.1:");
        EXPECT_EQ(text.substr(0, said.size()), said);
        if (local) {
            EXPECT_EQ(ReadFile(kLocal), "L\r\n");
            EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        } else {
            EXPECT_FALSE(FileExists(kLocal));
        }
        EXPECT_TRUE(FindFiles("C:\\TEMP\\*w.csv*").empty());
    }
    // A table that names the time it was sent for.
    static std::string TableOfTime(const std::string& at) { return "ID,AT\r\n1," + at + "\r\n"; }
    // The server as a stand-in: its information gives `serverTime` as it
    // stands at each call (the caller's, kept until the test ends), and
    // the table it sends names that time.
    void ServeTablesOfTime(const std::string& serverTime) {
        SetCsvPostFormForTest([&serverTime](const std::string&, const std::string& form, std::string& reply,
                                            const char* file) {
            if (form.find("CSVFNC=GETINFO") != std::string::npos) {
                reply = "ECODE=0\nCA_TYPE=0\nCA_TIME=" + serverTime + "\nMRGKEY=\n";
                return;
            }
            reply = "ECODE=0\n";
            FILE* f = file ? qrx::StreamOpen(file, "wb") : nullptr;
            if (!f) return;
            const std::string table = TableOfTime(serverTime);
            std::fwrite(table.data(), 1, table.size(), f);
            std::fclose(f);
        });
    }
    // A case's start: no local table, or one a download left.
    void StartWith(bool local) {
        DeleteFileAt(kLocal);
        DeleteFileAt(kInfo);
        if (local) {
            ASSERT_NO_FATAL_FAILURE(Downloaded("L\r\n", "20240501093000"));
        }
    }
    DocServer::CsvTable Table(std::string bytes, std::string time = "20240501093000", std::string key = "") {
        DocServer::CsvTable t;
        t.bytes = std::move(bytes);
        t.caTime = std::move(time);
        t.mergeKey = std::move(key);
        return t;
    }

    DocServer server;
    std::unique_ptr<qrx::testing::MessageBoxRecorder> boxes;
    std::vector<int> modes;
    std::vector<bool> mergeOffered;
};

TEST_F(CsvGetTest, AFirstDownloadStampsTheFileAndTheInfo) {
    server.SetCsvTable("w.csv", Table("ID,NAME\r\n1,a\r\n", "20240501093017"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(kLocal), "ID,NAME\r\n1,a\r\n");
    EXPECT_EQ(LocalFileStamp(kLocal), "20240501093000");
    EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093017\r\n");
    EXPECT_TRUE(mergeOffered.empty());
    // The forms as the server's program expects them.
    const auto got = server.ReceivedCommands("CALCCALL");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Form(), "SID=S0001&CMD=CALCCALL&DATA=PLANDEX.DLL&CSVFNC=GETINFO&CSVFNAME=w.csv");
    EXPECT_EQ(got[1].FormValue("CSVFNC"), "GETCSV");
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].headers.at("user-agent"), "PEKTA");
    // The file keeps the server's seconds: a stamp off the whole minute
    // finds the copy unchanged and current, with no question and no download.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(mergeOffered.empty());
    EXPECT_EQ(Calls("GETCSV"), 1u);
    // A newer table on the server is downloaded without a question, and
    // the copy is current again afterwards.
    server.SetCsvTable("w.csv", Table("ID,NAME\r\n1,b\r\n", "20240501100000"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Calls("GETCSV"), 2u);
    EXPECT_EQ(ReadFile(kLocal), "ID,NAME\r\n1,b\r\n");
    EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501100000\r\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Calls("GETCSV"), 2u);
    EXPECT_TRUE(mergeOffered.empty());
    // Edited here within that minute, the copy is changed: the user is asked.
    WriteFile(kLocal, "ID,NAME\r\n1,c\r\n");
    ASSERT_TRUE(SetFileStamp(kLocal, "20240501100030"));
    modes = {0};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mergeOffered.size(), 1u);
    EXPECT_EQ(ReadFile(kLocal), "ID,NAME\r\n1,c\r\n");
}

TEST_F(CsvGetTest, DecisionsByTable) {
    struct Case {
        const char* what;
        bool local;          // a local copy exists
        bool stampedLocal;   // and CSVINFO.DAT says it is as downloaded
        const char* caType;  // "" leaves it out
        const char* caTime;
        std::vector<int> modes;
        int result;
        size_t downloads;
        const char* after;  // the local table afterwards ("" none)
    } cases[] = {
        {"no local: downloaded", false, false, "0", "20240601120000", {}, 0, 1, "S\r\n"},
        {"unchanged and current: kept", true, true, "0", "20240501093000", {}, 0, 0, "L\r\n"},
        // A table changed within the minute of the last download is newer.
        {"unchanged, server newer in the same minute: downloaded",
         true,
         true,
         "0",
         "20240501093059",
         {},
         0,
         1,
         "S\r\n"},
        {"unchanged, server newer: downloaded", true, true, "0", "20240601120000", {}, 0, 1, "S\r\n"},
        {"no CA_TYPE counts as 0", true, true, "", "20240501093000", {}, 0, 0, "L\r\n"},
        {"changed: keep", true, false, "0", "20240601120000", {0}, 0, 0, "L\r\n"},
        {"changed: replace", true, false, "0", "20240601120000", {1}, 0, 1, "S\r\n"},
        {"changed: cancel", true, false, "0", "20240601120000", {-1}, -1, 0, "L\r\n"},
        {"changed: a mode out of range", true, false, "0", "20240601120000", {7}, -1, 0, "L\r\n"},
        {"CA_TYPE not 0: always downloaded", true, true, "1", "", {}, 0, 1, "S\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileAt(kLocal);
        DeleteFileAt(kInfo);
        if (c.local) {
            if (c.stampedLocal)
                ASSERT_NO_FATAL_FAILURE(Downloaded("L\r\n", "20240501093000"));
            else
                WriteFile(kLocal, "L\r\n");
        }
        DocServer::CsvTable t = Table("S\r\n", c.caTime);
        t.caType = c.caType;
        server.SetCsvTable("w.csv", t);
        const size_t before = Calls("GETCSV");
        modes = c.modes;
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(Calls("GETCSV") - before, c.downloads);
        EXPECT_EQ(ReadFile(kLocal), c.after);
    }
}

TEST_F(CsvGetTest, OfflineAndFailedInformation) {
    server.SetCsvTable("w.csv", Table("S\r\n"));
    // The host's settings dialog writes the switch here, and here it is read.
    ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "0", "C:\\JOV\\QRXWEB.INI"));
    EXPECT_EQ(Run(), 1);
    WriteFile(kLocal, "L\r\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(server.Received().empty());
    // Asked to go online all the same: the request is made (and the
    // request routine refuses it, being off-line).
    EXPECT_EQ(Run(1), 0);
    ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "1", "C:\\JOV\\QRXWEB.INI"));

    DocServer::CsvTable bad = Table("S\r\n");
    bad.getInfoEcode = "5";
    server.SetCsvTable("w.csv", bad);
    EXPECT_EQ(Run(), 0);
    DeleteFileAt(kLocal);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Calls("GETCSV"), 0u);
}

TEST_F(CsvGetTest, AFailedDownloadKeepsTheLocalTable) {
    struct Case {
        const char* what;
        std::function<void(DocServer::CsvTable&)> arrange;
        const char* why;  // the cause the message gives
    } cases[] = {
        {"ECODE not 0", [](DocServer::CsvTable& t) { t.getCsvEcode = "3"; }, "（サーバのエラーコード：3）"},
        {"no file part", [](DocServer::CsvTable& t) { t.filePart = false; },
         "（サーバの応答にCSVファイルがありません）"},
        // An error page that looks like a table is none.
        {"a 500 answer with a table", [](DocServer::CsvTable& t) { t.getCsvStatus = 500; },
         "（サーバの応答：500　サーバの内部エラー）"},
        {"a 404 answer with a table", [](DocServer::CsvTable& t) { t.getCsvStatus = 404; }, "（サーバの応答：404）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Downloaded("L\r\n", "20240501093000"));
        DocServer::CsvTable t = Table("S\r\n", "20240601120000");
        c.arrange(t);
        server.SetCsvTable("w.csv", t);
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(ReadFile(kLocal), "L\r\n");
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        ASSERT_FALSE(boxes->Calls().empty());
        EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text),
                  std::string("サーバからCSVファイルを取得出来ませんでした。\n[w.csv]\n") + c.why);
        DeleteFileAt(kLocal);
        EXPECT_EQ(Run(), -1);
        EXPECT_FALSE(FileExists(kLocal));
    }
    // Faults of the exchange on the table's request.
    struct Fault {
        const char* what;
        qrx::testing::Fault fault;
        int status;
    } faults[] = {
        {"dropped connection", qrx::testing::Fault::kTruncated, 0},
        {"401", qrx::testing::Fault::kStatus, 401},
        {"redirect", qrx::testing::Fault::kStatus, 302},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        ASSERT_NO_FATAL_FAILURE(Downloaded("L\r\n", "20240501093000"));
        server.SetCsvTable("w.csv", Table("S\r\n", "20240601120000"));
        // The information request gets through; the table's request fails.
        int n = 0;
        SetCsvPostFormForTest([&](const std::string& url, const std::string& form, std::string& rep, const char* file) {
            if (++n == 2) server.SetFault(f.fault, 1, f.status);
            PostFormForDownload(url, form, rep, file);
        });
        EXPECT_EQ(Run(), -1);
        SetCsvPostFormForTest(nullptr);
        EXPECT_EQ(ReadFile(kLocal), "L\r\n");
    }
}

// A table folder that does not take the table (here its work files cannot
// be made): the table came, the local copy is as it was, and the message
// says the local write failed, for a replacement and for a merge.
TEST_F(CsvGetTest, ALocalWriteThatFailsIsToldAndKeepsTheLocalTable) {
    struct Case {
        const char* what;
        bool changed;  // the local copy differs from the one downloaded
        std::vector<int> modes;
    } cases[] = {
        {"replaced as the server is newer", false, {}},
        {"replaced by the user's choice", true, {1}},
        {"merged", true, {2}},
    };
    // The work file the folder refuses: this process's own beside the
    // table, every name it could take in the way.
    qrx::SetWorkNamePartsForTest({"blockedpart0"});
    const std::string work = qrx::WorkNameFor(kLocal, ".~wr", "blockedpart0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileAt(kInfo);
        if (c.changed)
            WriteFile(kLocal, "ID,NAME\r\n1,a\r\n");
        else
            ASSERT_NO_FATAL_FAILURE(Downloaded("ID,NAME\r\n1,a\r\n", "20240501093000"));
        qrx::testing::MakeFolders(work);
        server.SetCsvTable("w.csv", Table("ID,NAME\r\n2,b\r\n", "20240601120000", "ID"));
        const size_t before = Calls("GETCSV");
        modes = c.modes;
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(Calls("GETCSV") - before, 1u);
        EXPECT_EQ(ReadFile(kLocal), "ID,NAME\r\n1,a\r\n");
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(boxes->Calls().back().text, SJ("ローカルのCSVファイルに書き込み出来ませんでした。\n[") + kLocal +
                                                  "]\n" + SJ("（エラー番号：17）"));
        ASSERT_TRUE(RemoveFolder(work));
        // Nothing of the download is left in the temporary folder.
        EXPECT_TRUE(FindFiles("C:\\TEMP\\*w.csv").empty());
    }
}

// Another program keeps the lock of the tables' bookkeeping file, or of the
// table itself, through a whole update: the update waits for it once, says
// which file it could not write and leaves the table and its line as they
// were; once the other program lets go, the next update finds the copy as
// it was downloaded (it asks nothing) and replaces it.
TEST_F(CsvGetTest, AFileKeptElsewhereFailsTheUpdateAfterOneWait) {
    qrx::SetRewriteLockWaitForTest(300);
    struct Case {
        const char* what;
        const char* kept;
    } cases[] = {
        {"the bookkeeping file kept", kInfo},
        {"the table kept", kLocal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        ASSERT_NO_FATAL_FAILURE(Downloaded("ID,NAME\r\n1,a\r\n", "20240501093000"));
        server.SetCsvTable("w.csv", Table("ID,NAME\r\n2,b\r\n", "20240601120000"));
        const size_t shown = boxes->Calls().size();
        {
            qrx::testing::LockKeptElsewhere kept(c.kept);
            ASSERT_TRUE(kept.Kept());
            const int waits = qrx::RewriteLockWaitsRunOut();
            EXPECT_EQ(Run(), -1);
            EXPECT_EQ(qrx::RewriteLockWaitsRunOut() - waits, 1);
        }
        EXPECT_EQ(ReadFile(kLocal), "ID,NAME\r\n1,a\r\n");
        EXPECT_EQ(LocalFileStampToTheSecond(kLocal), "20240501093000");
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(boxes->Calls().back().text, SJ("ローカルのCSVファイルに書き込み出来ませんでした。\n[") + c.kept +
                                                  "]\n" + SJ("（他のプログラムが使用中です）"));
        EXPECT_TRUE(mergeOffered.empty());
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(mergeOffered.empty());
        EXPECT_EQ(ReadFile(kLocal), "ID,NAME\r\n2,b\r\n");
        EXPECT_EQ(LocalFileStampToTheSecond(kLocal), "20240601120000");
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240601120000\r\n");
        EXPECT_EQ(boxes->Calls().size(), shown + 1);
    }
}

TEST_F(CsvGetTest, ABaseNameIsOnePlainFileName) {
    for (const char* base : {"..\\x.csv", "a\\b.csv", "C:x.csv", "", "..", "a/b.csv",
                             // bytes that are no text of the code page
                             "\x81/x.csv",
                             "a\x85\x5C"
                             "b.csv",
                             "w.csv\x81",
                             // the folder's bookkeeping files
                             "CSVINFO.DAT", "csvinfo.upd"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(Run(0, base), -1);
    }
    EXPECT_TRUE(server.Received().empty());
    server.SetCsvTable(SJ("作業員.csv"), Table("ID\r\n"));
    EXPECT_EQ(Run(0, SJ("作業員.csv").c_str()), 0);
    EXPECT_EQ(ReadFile("C:\\JOV\\CDATA\\" + SJ("作業員.csv")), "ID\r\n");
}

TEST_F(CsvGetTest, MergeByTable) {
    struct Case {
        const char* what;
        std::string local, server;
        std::string merged;
    } cases[] = {
        {"a server value overwrites, an empty one keeps", "K,A,B\r\n1,a,b\r\n2,c,d\r\n", "K,A,B\r\n2,x,\r\n",
         "K,A,B\r\n1,a,b\r\n2,x,d\r\n"},
        {"a missing column is appended; rows padded", "K,A\r\n1,a\r\n", "K,Z\r\n1,z\r\n", "K,A,Z\r\n1,a,z\r\n"},
        {"unmatched rows go after all client rows", "K,A\r\n1,a\r\n2,b\r\n", "K,A\r\n9,n\r\n1,m\r\n",
         "K,A\r\n1,m\r\n2,b\r\n9,n\r\n"},
        {"a record shorter than its key is dropped", "K,A\r\n1,a\r\n", "A,K\r\nq\r\n", "K,A\r\n1,a\r\n"},
        {"the first client row of a key takes it", "K,A\r\n1,a\r\n1,b\r\n", "K,A\r\n1,z\r\n", "K,A\r\n1,z\r\n1,b\r\n"},
        {"quoted commas and line breaks survive", "K,A\r\n1,\"x,y\"\r\n", "K,A\r\n2,\"p\nq\"\r\n",
         "K,A\r\n1,\"x,y\"\r\n2,\"p\r\nq\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\TEMP\\l.csv", c.local);
        WriteFile("C:\\TEMP\\s.csv", c.server);
        EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\s.csv", "K"), 0);
        EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), c.merged);
    }
    // A key missing on either side: told, nothing changed.
    WriteFile("C:\\TEMP\\l.csv", "X,A\r\n1,a\r\n");
    EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\s.csv", "K"), 0);
    EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), "X,A\r\n1,a\r\n");
    EXPECT_EQ(boxes->Calls().back().text, SJ("クライアントCSVにマージキーがありません。"));
    WriteFile("C:\\TEMP\\l.csv", "K,A\r\n1,a\r\n");
    WriteFile("C:\\TEMP\\s.csv", "X,A\r\n1,b\r\n");
    EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\s.csv", "K"), 0);
    EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), "K,A\r\n1,a\r\n");
    EXPECT_EQ(boxes->Calls().back().text, SJ("サーバ側CSVにマージキーがありません。"));
    // A server file that is not there: -1, the table kept.
    EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\none.csv", "K"), -1);
    EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), "K,A\r\n1,a\r\n");
}

TEST_F(CsvGetTest, MergeThroughGetCsvLeavesTheStampAlone) {
    WriteFile(kLocal, "ID,NAME\r\n1,a\r\n");  // changed: no info line
    server.SetCsvTable("w.csv", Table("ID,NAME,TEL\r\n1,,03\r\n2,b,04\r\n", "20240601120000", "ID"));
    modes = {2};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mergeOffered, (std::vector<bool>{true}));
    EXPECT_EQ(ReadFile(kLocal), "ID,NAME,TEL\r\n1,a,03\r\n2,b,04\r\n");
    EXPECT_FALSE(FileExists(kInfo));
    // Still changed: asked again; without a key merging is not offered.
    server.SetCsvTable("w.csv", Table("ID\r\n", "20240601120000"));
    modes = {0};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mergeOffered, (std::vector<bool>{true, false}));
}

TEST_F(CsvGetTest, InfoFileLookupAndRewrite) {
    WriteFile(kInfo, "a.csv,111  \r\nw.csv,222\r\nw.csv,333\r\n");
    std::string stamp;
    EXPECT_TRUE(GetTimeByCsvInfo(kInfo, "w.csv", stamp));
    EXPECT_EQ(stamp, "222");  // the first line
    EXPECT_TRUE(GetTimeByCsvInfo(kInfo, "a.csv", stamp));
    EXPECT_EQ(stamp, "111");
    EXPECT_FALSE(GetTimeByCsvInfo(kInfo, "x.csv", stamp));
    EXPECT_FALSE(GetTimeByCsvInfo("C:\\JOV\\none.DAT", "w.csv", stamp));
    ASSERT_TRUE(SetTimeToCsvInfo(kInfo, "w.csv", "999"));
    EXPECT_EQ(ReadFile(kInfo), "a.csv,111\r\nw.csv,999\r\nw.csv,999\r\n");
    ASSERT_TRUE(SetTimeToCsvInfo(kInfo, "n.csv", "1"));
    EXPECT_EQ(ReadFile(kInfo), "a.csv,111\r\nw.csv,999\r\nw.csv,999\r\nn.csv,1\r\n");
    EXPECT_TRUE(qrx::FindFiles(std::string(kInfo) + ".*.~wr").empty());
}

// CSVINFO.DAT's lines are read and written whole, whatever their length (a
// long table name makes a long line), and a name is compared whole; the
// first line of a name still wins, an update still replaces every line of
// that name, and lines that fit read and write as before.
TEST_F(CsvGetTest, InfoLinesAreReadAndWrittenWhole) {
    const std::string longName = std::string(150, 'n') + ".csv";
    // A name whose first 119 bytes a cut line would have made a name.
    const std::string cut = longName.substr(0, 119);
    const std::string longLine = longName + ",20240101000000\r\n";
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::pair<std::string, const char*>> lookups;  // name, stamp (null: none)
        std::string set, to;  // a table's new stamp
        std::string after;
    } cases[] = {
        {"a long line read whole, another's line updated",
         "a.csv,111\r\n" + longLine,
         {{longName, "20240101000000"}, {"a.csv", "111"}, {cut, nullptr}, {"20240101000000", nullptr}},
         "a.csv",
         "222",
         "a.csv,222\r\n" + longLine},
        {"the long name's first line wins; an update replaces each",
         longName + ",1\r\nb.csv,5\r\n" + longName + ",2\r\n",
         {{longName, "1"}, {"b.csv", "5"}},
         longName,
         "3",
         longName + ",3\r\nb.csv,5\r\n" + longName + ",3\r\n"},
        {"a long name added", "a.csv,111\r\n", {{longName, nullptr}}, longName, "9", "a.csv,111\r\n" + longName + ",9\r\n"},
        {"lines that fit, as before",
         "a.csv,111  \r\nw.csv,222,x\r\n\r\nlast,333",
         {{"a.csv", "111"}, {"w.csv", "222"}, {"last", "333"}, {"", ""}},
         "w.csv",
         "999",
         "a.csv,111\r\nw.csv,999\r\n,\r\nlast,333\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kInfo, c.before);
        for (const auto& [name, want] : c.lookups) {
            SCOPED_TRACE(name);
            std::string stamp;
            EXPECT_EQ(GetTimeByCsvInfo(kInfo, name, stamp), want != nullptr);
            if (want) {
                EXPECT_EQ(stamp, want);
            }
        }
        ASSERT_TRUE(SetTimeToCsvInfo(kInfo, c.set, c.to));
        EXPECT_EQ(ReadFile(kInfo), c.after);
    }
    // A table whose name makes its line long is found as downloaded: the
    // next call asks nothing and downloads nothing.
    DeleteFileAt(kInfo);
    server.SetCsvTable(longName, Table("ID\r\n1\r\n", "20240601120000"));
    EXPECT_EQ(Run(0, longName.c_str()), 0);
    EXPECT_EQ(ReadFile(kInfo), longName + ",20240601120000\r\n");
    EXPECT_EQ(Run(0, longName.c_str()), 0);
    EXPECT_EQ(Run(0, longName.c_str()), 0);
    EXPECT_TRUE(mergeOffered.empty());
    EXPECT_EQ(Calls("GETCSV"), 1u);
}

// A merge or an info rewrite whose file was not read whole, or whose work
// file cannot take its name, leaves the file byte for byte and fails; a
// merge says so in its box.
TEST_F(CsvGetTest, RewritesOfFilesNotReadWholeKeepThem) {
    std::string bigTable = "K,A\r\n";
    for (int i = 0; bigTable.size() < 40000; ++i)
        bigTable += std::to_string(i) + ",value " + std::to_string(i) + "\r\n";
    std::string bigInfo;
    for (int i = 0; bigInfo.size() < 40000; ++i) bigInfo += "t" + std::to_string(i) + ".csv,20240101000000\r\n";
    const std::string smallTable = "K,A\r\n1,a\r\n";
    const std::string serverTable = "K,A\r\n1,new\r\n2,b\r\n";
    enum Rewrite { kMergeLocal, kMergeServer, kInfoFile };
    struct Case {
        const char* name;
        Rewrite what;
        int after;  // 0: renames fail instead
        ReadFault kind;
    } cases[] = {
        {"merge: local error at the first read", kMergeLocal, 1, ReadFault::Error},
        {"merge: local error at a later read", kMergeLocal, 3, ReadFault::Error},
        {"merge: local early end at the first read", kMergeLocal, 1, ReadFault::EarlyEnd},
        {"merge: local early end at a later read", kMergeLocal, 3, ReadFault::EarlyEnd},
        // The small local table takes two reads (its bytes, then the end).
        {"merge: server error", kMergeServer, 3, ReadFault::Error},
        {"merge: server early end", kMergeServer, 3, ReadFault::EarlyEnd},
        {"merge: rename fails", kMergeLocal, 0, ReadFault::Error},
        {"info: error at the first read", kInfoFile, 1, ReadFault::Error},
        {"info: error at a later read", kInfoFile, 3, ReadFault::Error},
        {"info: early end at the first read", kInfoFile, 1, ReadFault::EarlyEnd},
        {"info: early end at a later read", kInfoFile, 3, ReadFault::EarlyEnd},
        {"info: rename fails", kInfoFile, 0, ReadFault::Error},
    };
    const char* local = "C:\\TEMP\\l.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.what == kInfoFile ? kInfo : local;
        const std::string before = c.what == kInfoFile ? bigInfo : c.what == kMergeServer ? smallTable : bigTable;
        WriteFile(target, before);
        WriteFile("C:\\TEMP\\s.csv", serverTable);
        const size_t boxesBefore = boxes->Calls().size();
        if (c.after == 0)
            FailRenameAfterForTest(1);
        else
            FailReadAfterForTest(c.after, c.kind);
        if (c.what == kInfoFile)
            EXPECT_FALSE(SetTimeToCsvInfo(kInfo, "w.csv", "999"));
        else
            EXPECT_EQ(MergeCsvTables(local, "C:\\TEMP\\s.csv", "K"), -1);
        FailReadAfterForTest(0);
        FailRenameAfterForTest(0);
        EXPECT_EQ(ReadFile(target), before);
        EXPECT_TRUE(qrx::FindFiles(target + ".*.~wr").empty());
        if (c.what != kInfoFile && c.after != 0) {
            ASSERT_EQ(boxes->Calls().size(), boxesBefore + 1);
            const std::string read = c.what == kMergeServer ? "C:\\TEMP\\s.csv" : local;
            EXPECT_EQ(boxes->Calls().back().text, SJ("CSVファイルを読み込めませんでした。\n[") + read + "]");
        }
    }
    // Read whole, both go through.
    WriteFile(local, smallTable);
    EXPECT_EQ(MergeCsvTables(local, "C:\\TEMP\\s.csv", "K"), 0);
    EXPECT_EQ(ReadFile(local), "K,A\r\n1,new\r\n2,b\r\n");
    EXPECT_TRUE(SetTimeToCsvInfo(kInfo, "w.csv", "999"));
    EXPECT_EQ(ReadFile(kInfo), bigInfo + "w.csv,999\r\n");
}

TEST_F(CsvGetTest, StampsAndInvalidTimes) {
    WriteFile(kLocal, "x");
    EXPECT_TRUE(SetFileStamp(kLocal, "20231231235959"));
    EXPECT_EQ(LocalFileStamp(kLocal), "20231231235900");
    EXPECT_EQ(LocalFileStampToTheSecond(kLocal), "20231231235959");
    for (const char* bad : {"2023123123595", "20231331120000", "20230230120000", "2023123124000X", "20231231250000"})
        EXPECT_FALSE(SetFileStamp(kLocal, bad)) << bad;
    // A local time the clock skips as summer time begins is no time; one it
    // goes through twice as summer time ends is.
    {
        const char* tz = std::getenv("TZ");
        const std::string was = tz ? tz : "";
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        EXPECT_FALSE(IsValidStamp("20240331023000"));
        EXPECT_TRUE(IsValidStamp("20240331033000"));
        EXPECT_TRUE(IsValidStamp("20241027023000"));
        if (tz)
            ::setenv("TZ", was.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A stored stamp in the file's minute but not its text: the copy is not
    // the one downloaded, and the user is asked.
    ASSERT_TRUE(SetFileStamp(kLocal, "20240501093000"));
    ASSERT_TRUE(SetTimeToCsvInfo(kInfo, "w.csv", "20240501093030"));
    server.SetCsvTable("w.csv", Table("S\r\n", "20240501093000"));
    modes = {0};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mergeOffered.size(), 1u);
    EXPECT_EQ(ReadFile(kLocal), "x");
}

// The journal an update left at the rename of its table, copied aside
// (the state a kill after both renames leaves, once put back).
std::string g_journalPath, g_journalAtTableRename;
void KeepTheJournalAtTheTablesRename(const char* target) {
    const std::string t = target;
    if (t.size() < 6 || t.compare(t.size() - 6, 6, "/w.csv") != 0) return;
    g_journalAtTableRename = qrx::testing::ReadLinuxFile(g_journalPath);
}

// The server's time is given to the table as it is, ahead of this
// machine's clock or not: the copy agrees with its line, so the next call
// asks nothing and downloads nothing, and an update cut after both of its
// renames (its journal left) is finished by the next one, not taken back.
// A year past the file system's range is taken as a time that is no date:
// nothing is downloaded and the table and its line stay as they were.
TEST_F(CsvGetTest, AServerTimeAheadOfTheClockIsGivenAsItIs) {
    const auto stampOf = [](time_t t) {
        struct tm lt {};
        localtime_r(&t, &lt);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                      lt.tm_hour, lt.tm_min, lt.tm_sec);
        return std::string(buf);
    };
    // Whether the file system under the root keeps the year 9999 (ext4
    // keeps no time past 2446).
    const bool holds9999 = [&] {
        const std::string probe = Root() + "/probe";
        qrx::testing::WriteLinuxFile(probe, "x");
        struct tm lt {};
        lt.tm_year = 9999 - 1900;
        lt.tm_mon = 11;
        lt.tm_mday = 31;
        lt.tm_hour = 23;
        lt.tm_isdst = -1;
        const struct timespec ts[2] = {{std::mktime(&lt), 0}, {std::mktime(&lt), 0}};
        struct stat st {};
        const bool kept = ::utimensat(AT_FDCWD, probe.c_str(), ts, 0) == 0 && ::stat(probe.c_str(), &st) == 0 &&
                          st.st_mtime == ts[1].tv_sec;
        std::filesystem::remove(probe);
        return kept;
    }();
    struct Case {
        const char* what;
        std::string time;
        bool held;  // the file system holds it
    } cases[] = {
        {"a time past", "20240501093017", true},
        {"two minutes ahead of the clock", stampOf(std::time(nullptr) + 120), true},
        {"a day ahead", stampOf(std::time(nullptr) + 86400), true},
        {"past 2038", "20380119031408", true},
        {"the year 2100", "21000101000000", true},
        {"the year 9999", "99991231235900", holds9999},
    };
    g_journalPath = ToLinuxPath("C:\\JOV\\CDATA\\CSVINFO.UPD");
    for (const Case& c : cases) {
        for (const bool local : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (local ? ", a local table" : ", no local table"));
            ASSERT_NO_FATAL_FAILURE(StartWith(local));
            server.SetCsvTable("w.csv", Table("S\r\n", c.time));
            const size_t before = Calls("GETCSV");
            if (!c.held) {
                EXPECT_EQ(Run(), local ? 0 : 1);
                EXPECT_EQ(Calls("GETCSV"), before);
                EXPECT_EQ(ReadFile(kLocal), local ? "L\r\n" : "");
                EXPECT_EQ(ReadFile(kInfo), local ? "w.csv,20240501093000\r\n" : "");
                EXPECT_EQ(TableFolderFiles(), local ? (std::vector<std::string>{"CSVINFO.DAT", "w.csv"})
                                                    : std::vector<std::string>{});
                continue;
            }
            g_journalAtTableRename.clear();
            SetRenameHookForTest(KeepTheJournalAtTheTablesRename);
            EXPECT_EQ(Run(), 0);
            SetRenameHookForTest(nullptr);
            EXPECT_EQ(ReadFile(kLocal), "S\r\n");
            EXPECT_EQ(LocalFileStampToTheSecond(kLocal), c.time);
            EXPECT_EQ(ReadFile(kInfo), "w.csv," + c.time + "\r\n");
            EXPECT_EQ(Run(), 0);
            EXPECT_EQ(Calls("GETCSV") - before, 1u);
            EXPECT_TRUE(mergeOffered.empty());
            // Killed after both renames: the journal is still there. The
            // next update finishes it: the new table keeps its new line.
            ASSERT_FALSE(g_journalAtTableRename.empty());
            WriteFile("C:\\JOV\\CDATA\\CSVINFO.UPD", g_journalAtTableRename);
            ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "0", "C:\\JOV\\QRXWEB.INI"));
            EXPECT_EQ(Run(), 0);
            ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "1", "C:\\JOV\\QRXWEB.INI"));
            EXPECT_EQ(ReadFile(kLocal), "S\r\n");
            EXPECT_EQ(ReadFile(kInfo), "w.csv," + c.time + "\r\n");
            EXPECT_EQ(TableFolderFiles(), (std::vector<std::string>{"CSVINFO.DAT", "w.csv"}));
            EXPECT_EQ(Run(), 0);
            EXPECT_EQ(Calls("GETCSV") - before, 1u);
            EXPECT_TRUE(mergeOffered.empty());
        }
    }
}

// A CA_TIME of 14 characters or more that is no date and time could be
// given to no table: the answer counts as a failed information request
// (0 with a local table, 1 without), nothing is downloaded, the table and
// its line stay as they were and the debug log says why. A shorter one is
// no stamp: the table is downloaded and no line stored.
TEST_F(CsvGetTest, AServerTimeThatIsNoDateDownloadsNothing) {
    qrx::testing::MakeFolders("C:\\WINDOWS");
    ASSERT_TRUE(WriteProfileString("LOG", "CSV", "1", "QrxWeb.ini"));
    struct Case {
        const char* what;
        const char* caTime;
        bool local;
        int result;
        size_t downloads;
    } cases[] = {
        {"month 13, hour 25: a local table", "20261399256161", true, 0, 0},
        {"month 13, hour 25: no local table", "20261399256161", false, 1, 0},
        {"letters in it", "2024XX01120000", true, 0, 0},
        {"day 30 of February", "20240230120000", false, 1, 0},
        {"too short to be one: no stamp", "2024", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.local));
        server.SetCsvTable("w.csv", Table("S\r\n", c.caTime));
        const size_t before = Calls("GETCSV");
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(Calls("GETCSV") - before, c.downloads);
        EXPECT_EQ(boxes->Calls().size(), shown);
        EXPECT_TRUE(mergeOffered.empty());
        if (c.local) {
            EXPECT_EQ(ReadFile(kLocal), "L\r\n");
            EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        } else {
            EXPECT_EQ(FileExists(kLocal), c.downloads == 1);
            EXPECT_FALSE(FileExists(kInfo));
        }
    }
    const std::string log = ReadFile(TodaysLog("C:\\JOV\\"));
    EXPECT_NE(log.find(SJ("CA_TIME が日時ではないので中止")), std::string::npos) << log;
}

// Today's debug log in the folder (with its trailing backslash).
std::string TodaysLog(const std::string& folder) {
    const time_t now = std::time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    char name[64];
    std::snprintf(name, sizeof name, "DBGLOG_%04d-%02d-%02d.txt", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    return folder + name;
}

TEST_F(CsvGetTest, TheDebugLogKeepsNoSessionIdAndOnlyTheUserReadsIt) {
    qrx::testing::MakeFolders("C:\\WINDOWS");
    ASSERT_TRUE(WriteProfileString("LOG", "CSV", "1", "QrxWeb.ini"));
    server.SetCsvTable("w.csv", Table("S\r\n"));
    EXPECT_EQ(GetCsvRun(7, 0, "w.csv", kPrg, server.ReceiveUrl().c_str(), "SECRETSID42"), 0);
    const std::string name = TodaysLog("C:\\JOV\\");
    const std::string log = ReadFile(name);
    EXPECT_NE(log.find("GetCsv"), std::string::npos);
    EXPECT_NE(log.find(SJ("Download 完了")), std::string::npos);
    EXPECT_EQ(log.find("SECRETSID42"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(ToLinuxPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A name from a document and the server's answer may hold line breaks and
// other control bytes: every line of the log begins with its time, each
// such byte shown, never written as it is.
TEST_F(CsvGetTest, EveryLineOfTheDebugLogIsTheProgramsOwn) {
    qrx::testing::MakeFolders("C:\\WINDOWS");
    ASSERT_TRUE(WriteProfileString("LOG", "CSV", "1", "QrxWeb.ini"));
    server.SetCsvTable("w.csv", Table("S\r\n"));
    // Refused as a file name, after the log has named it.
    EXPECT_EQ(Run(0, "w\nssh-ed25519 AAAA member\r.csv"), -1);
    EXPECT_EQ(Run(), 0);
    const std::string log = ReadFile(TodaysLog("C:\\JOV\\"));
    EXPECT_NE(log.find("BaseName:w<0A>ssh-ed25519 AAAA member<0D>.csv\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ECODE=0<0A>"), std::string::npos) << log;
    size_t lines = 0;
    for (size_t at = 0; at < log.size(); ++lines) {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its ending";
        const std::string line = log.substr(at, end - at);
        EXPECT_TRUE(line.size() >= 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ') << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        at = end + 2;
    }
    EXPECT_GT(lines, 10u);
}

// The log's folder shared by a group: a file another member made
// beforehand under the day's name is no log of the user's, and is left as
// it was.
TEST_F(CsvGetTest, TheDebugLogLeavesAFileAnotherMadeAtItsName) {
    qrx::testing::MakeFolders("C:\\WINDOWS");
    ASSERT_TRUE(WriteProfileString("LOG", "CSV", "1", "QrxWeb.ini"));
    ASSERT_EQ(::chmod(ToLinuxPath("C:\\JOV").c_str(), 02775), 0);
    const time_t now = std::time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    char name[64];
    std::snprintf(name, sizeof name, "C:\\JOV\\DBGLOG_%04d-%02d-%02d.txt", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday);
    WriteFile(name, "another's lines\r\n");
    ASSERT_EQ(::chown(ToLinuxPath(name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(ToLinuxPath(name).c_str(), 0666), 0);
    server.SetCsvTable("w.csv", Table("S\r\n"));
    EXPECT_EQ(GetCsvRun(7, 0, "w.csv", kPrg, server.ReceiveUrl().c_str(), "SID"), 0);
    EXPECT_EQ(ReadFile(name), "another's lines\r\n");
}

// A program folder that is not there takes no table folder: the call
// fails at once, asks the server nothing and says why, in a box and in the
// log, which goes beside the settings file then.
TEST_F(CsvGetTest, AProgramFolderThatIsNotThereIsSaid) {
    qrx::testing::MakeFolders("C:\\WINDOWS");
    ASSERT_TRUE(WriteProfileString("LOG", "CSV", "1", "QrxWeb.ini"));
    WriteFile("C:\\JOV\\AFILE", "not a folder");
    for (const char* prg : {"C:\\NOWHERE\\", "C:\\JOV\\AFILE\\"}) {
        SCOPED_TRACE(prg);
        const std::string folder = std::string(prg) + "CDATA";
        DeleteFileAt(TodaysLog("C:\\JOV\\"));
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(GetCsvRun(7, 1, "w.csv", prg, server.ReceiveUrl().c_str(), "S0001"), -1);
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(boxes->Calls().back().text, SJ("CSVファイルの格納フォルダを作成出来ませんでした。\n[") + folder +
                                                  "]\n" + SJ("プログラムフォルダがありません。"));
        EXPECT_EQ(boxes->Calls().back().caption, "QrxCsv");
        const std::string log = ReadFile(TodaysLog("C:\\JOV\\"));
        EXPECT_NE(log.find(SJ("csv格納フォルダ：") + folder), std::string::npos) << log;
        EXPECT_NE(log.find(SJ("フォルダ作成エラー\r\n")), std::string::npos) << log;
        EXPECT_NE(log.find(SJ("プログラムフォルダがありません。")), std::string::npos) << log;
        EXPECT_FALSE(DirectoryExists(prg));
    }
    EXPECT_TRUE(server.Received().empty());
}

// The program folder, or its table folder, is a link another member put in
// a folder the group shares: nothing is made where it leads, the server is
// asked nothing, and the box names the link, not a missing program folder or
// a want of rights; once, with nothing said again at the call's end.
TEST_F(CsvGetTest, ATableFolderBehindAnotherMembersLinkIsSaidWithTheLink) {
    const std::string shared = ToLinuxPath("C:\\SHARED"), mine = ToLinuxPath("C:\\MINE");
    std::filesystem::create_directories(shared + "/PRG2");
    std::filesystem::create_directories(mine + "/CDATA");
    for (const std::string& f : {shared, shared + "/PRG2"}) ASSERT_EQ(::chmod(f.c_str(), 02775), 0);
    struct Case {
        const char* prg;
        std::string link, said;
    } cases[] = {
        {"C:\\SHARED\\PRG\\", shared + "/PRG", "（他のユーザが置いたリンクです：" + shared + "/PRG）"},
        {"C:\\SHARED\\PRG2\\", shared + "/PRG2/CDATA", "（他のユーザが置いたリンクです）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prg);
        std::filesystem::create_symlink(c.link.ends_with("CDATA") ? mine + "/CDATA" : mine, c.link);
        ASSERT_EQ(::lchown(c.link.c_str(), 65534, 65534), 0);
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(GetCsvRun(7, 1, "w.csv", c.prg, server.ReceiveUrl().c_str(), "S0001"), -1);
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text),
                  "CSVファイルの格納フォルダを作成出来ませんでした。\n[" + std::string(c.prg) + "CDATA]\n" + c.said);
        EXPECT_TRUE(std::filesystem::is_empty(mine + "/CDATA")) << "written where the link leads";
    }
    EXPECT_TRUE(server.Received().empty());
}

TEST_F(CsvGetTest, ModeDialogOffersMergeOnlyWithAKey) {
    SetCsvModeChooserForTest(nullptr);
    qrx::testing::DialogDriver driver;
    driver.When(CDbModeDlg::IDD).Press(1);
    driver.When(CDbModeDlg::IDD).Check(CDbModeDlg::IDC_MERGE, BST_CHECKED).Press(1);
    driver.When(CDbModeDlg::IDD).Check(CDbModeDlg::IDC_REPLACE, BST_CHECKED).Press(2);
    EXPECT_EQ(CDbModeDlg::Choose(false), 0);
    EXPECT_EQ(CDbModeDlg::Choose(true), 2);
    EXPECT_EQ(CDbModeDlg::Choose(true), -1);
    ASSERT_GE(driver.Records().size(), 3u);
    EXPECT_EQ(driver.Records()[0].caption, SJ("ＤＢモード選択"));
    EXPECT_FALSE(driver.Records()[0].enabled.at(CDbModeDlg::IDC_MERGE));
    EXPECT_EQ(driver.Records()[0].checks.at(CDbModeDlg::IDC_KEEP), BST_CHECKED);
    EXPECT_TRUE(driver.Records()[1].enabled.at(CDbModeDlg::IDC_MERGE));
}

// Programs updating tables of one folder at once, the server newer at each
// update: each waits its turn on its table's lock and on CSVINFO.DAT's, so
// no update is told it failed, every table keeps its line, and a table and
// its line always agree (the next update is never asked keep, replace or
// merge for a copy no user touched).
TEST_F(CsvGetTest, UpdatesAtOnceAllSucceedAndKeepEveryLine) {
    struct Case {
        const char* what;
        int processes;
        bool oneTable;  // every process updates "w.csv"; else process p updates "t<p>.csv"
    } cases[] = {
        {"two updates of one table", 2, true},
        {"six tables at once", 6, false},
    };
    // A time of its own for each update: day p + 1, minute i.
    auto stamp = [](int p, int i) {
        const auto two = [](int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); };
        return "202405" + two(1 + p) + "10" + two(i % 60) + "00";
    };
    auto base = [](const Case& c, int p) {
        return c.oneTable ? std::string("w.csv") : "t" + std::to_string(p) + ".csv";
    };
    const auto bytes = TableOfTime;
    // The server's answers: the table's time, and a table that names it.
    std::string serverTime;
    ServeTablesOfTime(serverTime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const FindEntry& fe : FindFiles("C:\\JOV\\CDATA\\*"))
            if (!fe.isDirectory) DeleteFileAt("C:\\JOV\\CDATA\\" + fe.name);
        qrx::testing::AtOnce run;
        run.processes = c.processes;
        run.each = 12;
        run.write = [&](int p, int i) {
            serverTime = stamp(p, i);
            return GetCsvRun(7, 0, base(c, p).c_str(), kPrg, "http://127.0.0.1:9/", "S0001") == 0;
        };
        const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
        EXPECT_EQ(got.refused, std::vector<int>(size_t(run.processes), 0));
        std::vector<std::string> names = {"CSVINFO.DAT"};
        for (int p = 0; p < (c.oneTable ? 1 : c.processes); ++p) {
            const std::string table = "C:\\JOV\\CDATA\\" + base(c, p);
            names.push_back(base(c, p));
            std::string line;
            ASSERT_TRUE(GetTimeByCsvInfo(kInfo, base(c, p), line)) << base(c, p);
            // Each table as its last update left it: its bytes, its time and its line agree.
            if (!c.oneTable) {
                EXPECT_EQ(line, stamp(p, run.each - 1));
            }
            EXPECT_EQ(ReadFile(table), bytes(line));
            EXPECT_EQ(LocalFileStampToTheSecond(table), line);
        }
        // Nothing else is left in the folder: no work file of any process.
        std::vector<std::string> left;
        for (const FindEntry& fe : FindFiles("C:\\JOV\\CDATA\\*"))
            if (!fe.isDirectory) left.push_back(fe.name);
        std::sort(left.begin(), left.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(left, names);
    }
    SetCsvPostFormForTest(nullptr);
}

// Another member of a data root the group shares exchanges the table
// folder with a folder of theirs, over and over, while updates run. Each
// update reads and writes the table, its line in CSVINFO.DAT and the
// journal in the one folder it found at its start: in both folders a table
// always agrees with its line, no update fails or takes the copy for the
// user's edit, the other table's line is kept, and nothing of an update is
// left in either folder.
TEST_F(CsvGetTest, UpdatesKeepEachTableWithItsLineWhileTheFolderIsExchanged) {
    const std::string jov = ToLinuxPath("C:\\JOV");
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    qrx::testing::MakeFolders("C:\\JOV\\CDATA");
    qrx::testing::MakeFolders("C:\\JOV\\THEIRS");
    WriteFile("C:\\JOV\\THEIRS\\CSVINFO.DAT", "x.csv,20200101000000\r\n");
    auto stamp = [](int i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "202406%02d%02d%02d00", 1 + i / 1440, i / 60 % 24, i % 60);
        return std::string(buf);
    };
    const auto bytes = TableOfTime;
    std::string serverTime;
    ServeTablesOfTime(serverTime);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread member([&] {
        const int dir = ::open(jov.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load(std::memory_order_relaxed))
            if (::renameat2(dir, "CDATA", dir, "THEIRS", RENAME_EXCHANGE) == 0) swaps.fetch_add(1);
        ::close(dir);
    });
    int failed = 0;
    for (int i = 0; i < 200; ++i) {
        serverTime = stamp(i);
        failed += GetCsvRun(7, 0, "w.csv", kPrg, "http://127.0.0.1:9/", "S0001") != 0;
    }
    stop = true;
    member.join();
    SetCsvPostFormForTest(nullptr);
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(mergeOffered.empty()) << mergeOffered.size() << " updates took the copy for an edit";
    int others = 0;
    for (const char* folder : {"C:\\JOV\\CDATA", "C:\\JOV\\THEIRS"}) {
        SCOPED_TRACE(folder);
        const std::string info = std::string(folder) + "\\CSVINFO.DAT", table = std::string(folder) + "\\w.csv";
        std::vector<std::string> names;
        for (const FindEntry& fe : FindFiles(std::string(folder) + "\\*"))
            if (!fe.isDirectory) names.push_back(fe.name);
        // CSVINFO.DAT is there when an update ran in the folder, or it was theirs.
        names.erase(std::remove(names.begin(), names.end(), "CSVINFO.DAT"), names.end());
        std::string line, x;
        const bool lined = GetTimeByCsvInfo(info, "w.csv", line);
        others += GetTimeByCsvInfo(info, "x.csv", x) && x == "20200101000000";
        if (FileExists(table)) {
            EXPECT_TRUE(lined);
            EXPECT_EQ(ReadFile(table), bytes(line));
            EXPECT_EQ(LocalFileStampToTheSecond(table), line);
            EXPECT_EQ(names, (std::vector<std::string>{"w.csv"}));
        } else {
            EXPECT_FALSE(lined);
            EXPECT_EQ(names, std::vector<std::string>{});
        }
    }
    EXPECT_EQ(others, 1);
}

// The server's answers without a network (for updates run in a forked
// copy of the test program): the table's time, and the table after the
// reply's NUL.
void ServeFromMemory(const std::string& time, const std::string& table, const std::string& key = "") {
    SetCsvPostFormForTest([=](const std::string&, const std::string& form, std::string& reply, const char* file) {
        if (form.find("CSVFNC=GETINFO") != std::string::npos) {
            reply = "ECODE=0\nCA_TYPE=0\nCA_TIME=" + time + "\nMRGKEY=" + key + "\n";
            return;
        }
        reply = "ECODE=0\n";
        FILE* f = file ? qrx::StreamOpen(file, "wb") : nullptr;
        if (!f) return;
        std::fwrite(table.data(), 1, table.size(), f);
        std::fclose(f);
    });
}

// The files of the table folder, by name.
std::vector<std::string> TableFolderFiles() {
    std::vector<std::string> names;
    for (const FindEntry& fe : FindFiles("C:\\JOV\\CDATA\\*"))
        if (!fe.isDirectory) names.push_back(fe.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The library's exchange has time-outs of its own: 30 seconds to connect,
// and 30 seconds for an answer to bring a byte a second (one silent that
// long among those it ends), whatever the host's settings say (it reads
// none of them).
TEST_F(CsvGetTest, TheExchangeHasFixedTimeOutsOfItsOwn) {
    qrx::testing::MakeFolders("C:\\WINDOWS");
    ASSERT_TRUE(WriteProfileString("PEKTA", "ReceiveTimeout", "5000", NetUserIniPath()));
    ASSERT_TRUE(WriteProfileString("PEKTA", "ReceiveTimeout", "7000", kMachineIniName));
    EXPECT_EQ(CServerSession(CsvLibraryExchangeBuild()).TimeoutMs(), 30000);
    EXPECT_EQ(CServerSession(HostExchangeBuild()).TimeoutMs(), 5000);
}

// A server that takes a request and never answers, or stops halfway
// through its answer, holds the download no longer than the time-out: the
// exchange says so in its box, the information request fails (0 with a
// local table, 1 without), the table's request fails (-1), and the local
// table and its line are as they were.
TEST_F(CsvGetTest, AServerThatFallsSilentIsWaitedForOnlyUntilTheTimeOut) {
    SetFixedTimeoutForTest(400);
    struct Case {
        const char* what;
        qrx::testing::Fault fault;
        int request;  // 1 the information request, 2 the table's
        bool local;
        int result;
    } cases[] = {
        {"information never answered, no local table", qrx::testing::Fault::kNeverAnswer, 1, false, 1},
        {"information never answered, a local table", qrx::testing::Fault::kNeverAnswer, 1, true, 0},
        {"information stops halfway", qrx::testing::Fault::kStallMidway, 1, true, 0},
        {"table never answered", qrx::testing::Fault::kNeverAnswer, 2, true, -1},
        {"table stops halfway", qrx::testing::Fault::kStallMidway, 2, true, -1},
    };
    const std::string table = "ID,NAME\r\n" + std::string(4000, 'x') + ",y\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.local));
        server.SetCsvTable("w.csv", Table(table, "20240601120000"));
        int n = 0;
        SetCsvPostFormForTest([&](const std::string& url, const std::string& form, std::string& rep, const char* file) {
            if (++n == c.request) server.SetFault(c.fault, 1);
            PostFormForDownload(url, form, rep, file);
        });
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(Run(), c.result);
        SetCsvPostFormForTest(nullptr);
        ExpectTimedOutAndKept(shown, c.local);
    }
}

// A reply that comes less than a byte a second, on average over the
// time-out, ends as a silent one does, though it never stops for the whole
// time-out: the exchange says so in its box, the information request fails
// (0 with a local table, 1 without), the table's request fails (-1), and
// the local table and its line are as they were. One that comes slowly but
// steadily, for longer than the time-out, is waited for to its end.
TEST_F(CsvGetTest, AReplyThatDripsEndsAsASilentOneDoes) {
    // A time-out of 3 s: a byte every 1.6 s never leaves it silent so long,
    // but brings fewer than three over it.
    SetFixedTimeoutForTest(3000);
    struct Case {
        const char* what;
        int request;  // 1 the information request, 2 the table's
        int dripMs;
        bool local;
        int result;
    } cases[] = {
        {"information drips, no local table", 1, 1600, false, 1},
        {"information drips, a local table", 1, 1600, true, 0},
        {"the table drips", 2, 1600, true, -1},
        {"the table comes slowly but steadily", 2, 100, true, 0},
    };
    const std::string table = "ID,NAME\r\n1,slowly but steadily\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.local));
        server.SetCsvTable("w.csv", Table(table, "20240601120000"));
        server.SetDripInterval(c.dripMs);
        int n = 0;
        SetCsvPostFormForTest([&](const std::string& url, const std::string& form, std::string& rep, const char* file) {
            if (++n == c.request) server.SetFault(qrx::testing::Fault::kDrip, 1);
            PostFormForDownload(url, form, rep, file);
        });
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(Run(), c.result);
        SetCsvPostFormForTest(nullptr);
        if (c.result == 0 && c.request == 2) {
            EXPECT_EQ(boxes->Calls().size(), shown);
            EXPECT_EQ(ReadFile(kLocal), table);
            EXPECT_EQ(ReadFile(kInfo), "w.csv,20240601120000\r\n");
            continue;
        }
        ExpectTimedOutAndKept(shown, c.local);
    }
}

// An ending signal while the download waits for the server ends the wait
// at once (the time-out is far away): nothing more is asked, said or
// written, the information request fails as above and the table's with
// -1, the local table is as it was; back in the loop, the signal ends the
// program's windows.
TEST_F(CsvGetTest, AnEndingSignalEndsTheWaitAtOnce) {
    SetFixedTimeoutForTest(600000);
    struct Case {
        const char* what;
        int request;
        bool local;
        int result;
    } cases[] = {
        {"the information request", 1, false, 1},
        {"the table's request", 2, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.local));
        server.SetCsvTable("w.csv", Table("S\r\n", "20240601120000"));
        qrx::Window window(nullptr, "shown");
        window.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        ASSERT_TRUE(window.Create());
        const size_t before = server.Received().size();
        const size_t shown = boxes->Calls().size();
        // The signal comes once the request waits at the server, which
        // never answers it.
        int n = 0;
        SetCsvPostFormForTest([&](const std::string& url, const std::string& form, std::string& rep, const char* file) {
            if (++n == c.request) server.SetFault(qrx::testing::Fault::kNeverAnswer, 1);
            PostFormForDownload(url, form, rep, file);
        });
        std::thread outside([&] {
            if (server.WaitForRequests(before + size_t(c.request), 20000)) ::kill(::getpid(), SIGTERM);
        });
        int result = 0;
        {
            const qrx::MainLoopRun loop;
            result = Run();
        }
        outside.join();
        SetCsvPostFormForTest(nullptr);
        EXPECT_EQ(qrx::EndingSignal(), SIGTERM);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(server.Received().size(), before + size_t(c.request));
        EXPECT_EQ(boxes->Calls().size(), shown);
        if (c.local) {
            EXPECT_EQ(ReadFile(kLocal), "L\r\n");
        } else {
            EXPECT_FALSE(FileExists(kLocal));
        }
        EXPECT_TRUE(qrx::RunLoopUntil([&] { return !window.IsCreated(); }, 10000));
        qrx::TakeEndingSignalForTest(0);
    }
}

// An update killed outright at any of its steps (a write into a work file,
// a rename), or sent an ending signal there: once the next run has looked
// (it finishes or takes back what the end cut), the table and its line
// are both the old ones or both the new ones, the copy is not taken for
// the user's edit, the other tables' lines are kept and nothing of the
// update is left in the table folder.
TEST_F(CsvGetTest, ATableAndItsLineChangeTogetherWhereverTheUpdateEnds) {
    const std::string oldTable = "ID,AT\r\n1,old\r\n", newTable = "ID,AT\r\n1,new\r\n2,more\r\n";
    const std::string oldStamp = "20240501093000", newStamp = "20240601120000";
    ServeFromMemory(newStamp, newTable);
    struct Case {
        const char* what;
        int sig;
        bool before;  // a downloaded table and its line are there before
    } cases[] = {
        {"killed, replacing a table", SIGKILL, true},
        {"killed, a first download", SIGKILL, false},
        {"an ending signal, replacing a table", SIGTERM, true},
        {"an ending signal, a first download", SIGTERM, false},
    };
    const std::string other = "a.csv,20230101000000\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            for (const std::string& name : TableFolderFiles()) DeleteFileAt("C:\\JOV\\CDATA\\" + name);
            WriteFile(kInfo, other);
            if (c.before) {
                ASSERT_NO_FATAL_FAILURE(Downloaded(oldTable, oldStamp));
            }
            const std::string info0 = ReadFile(kInfo);
            const std::string ended = qrx::testing::EndAWriterAtStep(
                step, c.sig, [] { GetCsvRun(7, 1, "w.csv", kPrg, "http://127.0.0.1:9/", "S"); });
            // The next run: the library's load sweeps what the end left,
            // and an update off-line looks at the folder only.
            qrx::SweepDeadWorkFiles();
            ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "0", "C:\\JOV\\QRXWEB.INI"));
            const bool there = FileExists(kLocal);
            EXPECT_EQ(Run(), there ? 0 : 1);
            ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "1", "C:\\JOV\\QRXWEB.INI"));
            std::string line;
            const bool lined = GetTimeByCsvInfo(kInfo, "w.csv", line);
            if (!there) {
                EXPECT_FALSE(c.before) << ended;
                EXPECT_FALSE(lined) << ended;
                EXPECT_EQ(ReadFile(kInfo), info0) << ended;
            } else if (ReadFile(kLocal) == newTable) {
                EXPECT_EQ(line, newStamp) << ended;
                EXPECT_EQ(LocalFileStampToTheSecond(kLocal), newStamp) << ended;
            } else {
                EXPECT_TRUE(c.before) << ended;
                EXPECT_EQ(ReadFile(kLocal), oldTable) << ended;
                EXPECT_EQ(ReadFile(kInfo), info0) << ended;
            }
            EXPECT_EQ(ReadFile(kInfo).substr(0, other.size()), other) << ended;
            std::vector<std::string> names = {"CSVINFO.DAT"};
            if (there) names.push_back("w.csv");
            EXPECT_EQ(TableFolderFiles(), names) << ended;
            EXPECT_TRUE(mergeOffered.empty()) << ended;
            if (ended.empty()) break;  // the update ran to its end
        }
        // Each of the copy, the line, the journal and the renames was a step.
        EXPECT_GE(step, 5);
    }
}

// An update through the server's exchange killed outright at any of its
// steps (a write into a work file, a rename, the download's own among
// them): whatever it left in the temporary folder or beside the table is
// on its work-file list, so the next start's sweep takes it all; the
// table and its line are the old ones or the new ones, together.
TEST_F(CsvGetTest, AnUpdateKilledAtAnyStepLeavesNothingForGood) {
    const std::string oldTable = "ID,AT\r\n1,old\r\n";
    const std::string newTable = "ID,AT\r\n1,new\r\n2,more\r\n";
    const std::string oldStamp = "20240501093000", newStamp = "20240601120000";
    const std::string other = "a.csv,20230101000000\r\n";
    server.SetCsvTable("w.csv", Table(newTable, newStamp, "ID"));
    struct Case {
        const char* what;
        bool before;  // a downloaded table and its line are there before
        bool edited;  // the user changed it: the update merges into it
    } cases[] = {
        {"a first download", false, false},
        {"a replacement", true, false},
        {"a merge", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            for (const std::string& name : TableFolderFiles()) DeleteFileAt("C:\\JOV\\CDATA\\" + name);
            WriteFile(kInfo, other);
            if (c.before) {
                ASSERT_NO_FATAL_FAILURE(Downloaded(oldTable, oldStamp));
            }
            if (c.edited) {
                WriteFile(kLocal, "ID,AT\r\n1,mine\r\n");
            }
            const std::string table0 = ReadFile(kLocal), info0 = ReadFile(kInfo);
            const std::string url = server.ReceiveUrl();
            const std::string ended = qrx::testing::EndAWriterAtStep(step, SIGKILL, [&] {
                SetCsvModeChooserForTest([](bool) { return 2; });
                GetCsvRun(7, 1, "w.csv", kPrg, url.c_str(), "S");
            });
            // The next start sweeps what the kill left in the temporary
            // folder: nothing of the download stays.
            qrx::SweepDeadWorkFiles();
            EXPECT_TRUE(FindFiles("C:\\TEMP\\*w.csv*").empty()) << ended;
            // An update off-line looks at the table folder only: it finishes
            // or takes back what the kill cut, and nothing else is left there.
            ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "0", "C:\\JOV\\QRXWEB.INI"));
            Run();
            ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "1", "C:\\JOV\\QRXWEB.INI"));
            std::vector<std::string> names = {"CSVINFO.DAT"};
            if (FileExists(kLocal)) names.push_back("w.csv");
            EXPECT_EQ(TableFolderFiles(), names) << ended;
            std::string line;
            const bool lined = GetTimeByCsvInfo(kInfo, "w.csv", line);
            if (ReadFile(kLocal) == table0) {
                EXPECT_EQ(ReadFile(kInfo), info0) << ended;
            } else {
                EXPECT_EQ(ReadFile(kLocal), newTable) << ended;
                if (c.edited) {
                    EXPECT_EQ(ReadFile(kInfo), info0) << ended;
                } else {
                    EXPECT_TRUE(lined && line == newStamp) << ended;
                }
            }
            if (ended.empty()) break;  // the update ran to its end
        }
        // The download's writes and renames were steps too.
        EXPECT_GE(step, 4);
    }
}

// CSVINFO.DAT that cannot be replaced (a file nobody may change; a rename
// that fails at any of the update's renames): the update fails and says
// which file it could not write, and the table and its line are both as
// they were, for the next run too, which asks nothing.
TEST_F(CsvGetTest, ALineThatCannotBeWrittenKeepsTheTableAsItWas) {
    const std::string oldTable = "ID,AT\r\n1,old\r\n";
    ServeFromMemory("20240601120000", "ID,AT\r\n1,new\r\n");
    struct Case {
        const char* what;
        int failingRename;  // 0: CSVINFO.DAT made unchangeable instead
        const char* said;   // the file the message names
        const char* why;
        bool takenBackLater;  // the line's taking back fails too: the next run takes it back
    } cases[] = {
        {"the journal's rename fails", 1, kInfo, "（装置の読み書きエラーです）", false},
        {"the line's rename fails", 2, kInfo, "（装置の読み書きエラーです）", false},
        {"the table's rename fails, and the line's taking back", 3, kLocal, "（装置の読み書きエラーです）", true},
        {"the table's rename fails, the line taken back", 0, kLocal, "（装置の読み書きエラーです）", false},
        {"CSVINFO.DAT unchangeable", 0, kInfo, "（書き込みが許可されていません）", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : TableFolderFiles()) DeleteFileAt("C:\\JOV\\CDATA\\" + name);
        ASSERT_NO_FATAL_FAILURE(Downloaded(oldTable, "20240501093000"));
        int fd = -1;
        int flags = 0;
        static int renames;
        renames = 0;
        if (c.failingRename == 0 && std::string(c.said) == kLocal) {
            // Only the table's own rename fails: the third; the journal's
            // and the line's before it and the line's taking back after it
            // go through.
            SetRenameHookForTest(+[](const char*) {
                ++renames;
                FailRenameAfterForTest(renames == 3 ? 1 : 0);
            });
        } else if (c.failingRename == 0) {
            fd = ::open(ToLinuxPath(kInfo).c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
            const int on = flags | FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &on) != 0) {
                ::close(fd);
                GTEST_LOG_(INFO) << "no unchangeable files on this file system";
                continue;
            }
        } else {
            FailRenameAfterForTest(c.failingRename);
        }
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(Run(), -1);
        FailRenameAfterForTest(0);
        SetRenameHookForTest(nullptr);
        if (fd >= 0) {
            EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
            ::close(fd);
        }
        EXPECT_EQ(ReadFile(kLocal), oldTable);
        if (!c.takenBackLater) {
            EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        }
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text),
                  "ローカルのCSVファイルに書き込み出来ませんでした。\n[" + std::string(c.said) + "]\n" + c.why);
        // The next run finds the copy as it was downloaded: nothing asked,
        // nothing of the failed update left.
        ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "0", "C:\\JOV\\QRXWEB.INI"));
        EXPECT_EQ(Run(), 0);
        ASSERT_TRUE(WriteProfileString("DB_LOAD", "ONLINE", "1", "C:\\JOV\\QRXWEB.INI"));
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        EXPECT_EQ(TableFolderFiles(), (std::vector<std::string>{"CSVINFO.DAT", "w.csv"}));
        EXPECT_TRUE(mergeOffered.empty());
    }
}

// Runs fn in a forked copy of the test program whose data root is mounted
// read-only (a mount of its own); the texts of the boxes it showed, one a
// line. "skip" where the system gives the test no mount of its own.
std::string BoxesWithTheRootReadOnly(const std::string& root, const std::function<void()>& fn,
                                     qrx::testing::MessageBoxRecorder& boxes) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        auto say = [&](const std::string& text) {
            (void)!::write(report[1], text.data(), text.size());
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(root.c_str(), root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
            ::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            say("skip");
        // The folders held for the run were opened before the mount: let
        // go, they are walked anew through it.
        std::string temp = ToLinuxPath(qrx::TempFolder());
        while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
        qrx::LetGoFolderForWalks(temp);
        qrx::LetGoFolderForWalks(root);
        const size_t shown = boxes.Calls().size();
        fn();
        std::string texts;
        for (size_t i = shown; i < boxes.Calls().size(); ++i)
            texts += boxes.Calls()[i].caption + ": " + Cp932ToUtf8(boxes.Calls()[i].text) + "\n";
        say(texts);
    }
    ::close(report[1]);
    std::string out;
    char c;
    while (::read(report[0], &c, 1) == 1) out += c;
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return out;
}

// A file-size limit stands in for a full disk: writes past it fail with
// the error a full disk gives the same message for.
using qrx::testing::FileSizeLimit;

// The server answered with the table, but the data root did not take it
// (its disk full, or mounted read-only): the message names the folder or
// file that did not take it and why, not an error of the exchange, and
// the local table and its line are as they were.
TEST_F(CsvGetTest, AFolderThatDoesNotTakeTheTableIsSaidWithItsCause) {
    const std::string table = "ID,NAME\r\n" + std::string(20000, 'x') + "\r\n";
    {
        SCOPED_TRACE("the disk full as the download arrives");
        ASSERT_NO_FATAL_FAILURE(Downloaded("L\r\n", "20240501093000"));
        server.SetCsvTable("w.csv", Table(table, "20240601120000"));
        const size_t shown = boxes->Calls().size();
        {
            const FileSizeLimit full(4096);
            EXPECT_EQ(Run(), -1);
        }
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(boxes->Calls().back().caption, "QrxCsv");
        EXPECT_EQ(
            Cp932ToUtf8(boxes->Calls().back().text),
            "サーバから受け取ったCSVファイルを保存出来ませんでした。\n[C:\\TEMP]\n（ディスクの空きが足りません）");
        EXPECT_EQ(ReadFile(kLocal), "L\r\n");
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
        EXPECT_TRUE(FindFiles("C:\\TEMP\\*w.csv*").empty());
    }
    {
        SCOPED_TRACE("the disk full as the table is copied beside the old one");
        // The temporary folder takes the table whole; then the disk is
        // full for its copy beside the old one.
        std::unique_ptr<FileSizeLimit> full;
        ServeFromMemory("20240601120000", table);
        SetCsvPostFormForTest([&](const std::string&, const std::string& form, std::string& reply, const char* file) {
            if (!file) {
                reply = "ECODE=0\nCA_TYPE=0\nCA_TIME=20240601120000\nMRGKEY=\n";
                return;
            }
            reply = "ECODE=0\n";
            FILE* f = qrx::StreamOpen(file, "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(table.data(), 1, table.size(), f);
            ASSERT_EQ(std::fclose(f), 0);
            full = std::make_unique<FileSizeLimit>(4096);
        });
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(Run(), -1);
        full.reset();
        SetCsvPostFormForTest(nullptr);
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text), "ローカルのCSVファイルに書き込み出来ませんでした。\n[" +
                                                               std::string(kLocal) +
                                                               "]\n（ディスクの空きが足りません）");
        EXPECT_EQ(ReadFile(kLocal), "L\r\n");
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
    }
    {
        SCOPED_TRACE("the data root mounted read-only");
        ServeFromMemory("20240601120000", table);
        const std::string said = BoxesWithTheRootReadOnly(
            std::getenv("QRX_ROOT"), [] { GetCsvRun(7, 1, "w.csv", kPrg, "http://127.0.0.1:9/", "S"); }, *boxes);
        SetCsvPostFormForTest(nullptr);
        if (said == "skip") {
            GTEST_LOG_(INFO) << "no mount of its own for the test";
        } else {
            EXPECT_EQ(said,
                      "QrxCsv: サーバから受け取ったCSVファイルを保存出来ませんでした。\n[C:\\TEMP]\n"
                      "（変更できない場所です）\n");
        }
        EXPECT_EQ(ReadFile(kLocal), "L\r\n");
        EXPECT_EQ(ReadFile(kInfo), "w.csv,20240501093000\r\n");
    }
}

// Beyond the reader's limits (a field over 4,999 bytes, a physical line
// over the line buffer, a NUL in a record) a merge would keep a value cut,
// or merge its pieces as rows of their own: it is refused, the record and
// why said, and the local table kept byte for byte (result 0).
TEST_F(CsvGetTest, AMergeBeyondTheReadersLimitsIsRefused) {
    const std::string wideRow = [] {
        std::string r = "9";
        for (int i = 0; i < 9; ++i) r += "," + std::string(4000, char('a' + i));
        return r;
    }();
    const std::string nul("1,21\0-8,17000,x\r\n", 17);
    struct Case {
        const char* what;
        std::string local, server;
        const char* said;  // "" merged
    } cases[] = {
        {"a server field of 6,000 bytes", "K,A,B\r\n1,a,b\r\n", "K,A,B\r\n1,x," + std::string(6000, 'Z') + "\r\n",
         "サーバのCSVファイル[w.csv]の2行目：1つの項目が4999バイトを超えています。"},
        {"a server field of 3,000,000 bytes", "K,A,B\r\n1,a,b\r\n",
         "K,A,B\r\n2,q\r\n1,x," + std::string(3000000, 'Z') + "\r\n",
         "サーバのCSVファイル[w.csv]の3行目：1つの項目が4999バイトを超えています。"},
        {"a server line over the line buffer", "K,A,B\r\n1,a,b\r\n", "K,A,B\r\n" + wideRow + "\r\n",
         "サーバのCSVファイル[w.csv]の2行目：1行が31999バイトを超えています。"},
        {"a NUL in a server row", "K,A,B,C\r\n1,a,b\r\n", "K,A,B,C\r\n" + nul,
         "サーバのCSVファイル[w.csv]の2行目：NUL文字（0x00）が含まれています。"},
        {"a NUL after a record of two lines", "K,A\r\n1,a\r\n", "K,A\r\n1,\"p\nq\"\r\n" + nul,
         "サーバのCSVファイル[w.csv]の4行目：NUL文字（0x00）が含まれています。"},
        {"a NUL in the local table", "K,A\r\n1,a\r\n" + nul, "K,A\r\n1,b\r\n",
         "ローカルのCSVファイル[C:\\TEMP\\l.csv]の3行目：NUL文字（0x00）が含まれています。"},
        {"a long local field", "K,A\r\n1," + std::string(5000, 'L') + "\r\n", "K,A\r\n1,b\r\n",
         "ローカルのCSVファイル[C:\\TEMP\\l.csv]の2行目：1つの項目が4999バイトを超えています。"},
        {"a field of 4,999 bytes merges", "K,A\r\n1,a\r\n", "K,A\r\n1," + std::string(4999, 'F') + "\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\TEMP\\l.csv", c.local);
        WriteFile("C:\\TEMP\\s.csv", c.server);
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\s.csv", "K", "w.csv"), 0);
        if (*c.said) {
            EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), c.local);
            ASSERT_EQ(boxes->Calls().size(), shown + 1);
            EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text), "CSVファイルをマージ出来ませんでした。\n" +
                                                                   std::string(c.said) +
                                                                   "\nローカルのCSVファイルは変更していません。");
        } else {
            EXPECT_EQ(boxes->Calls().size(), shown);
            EXPECT_NE(ReadFile("C:\\TEMP\\l.csv"), c.local);
        }
    }
    EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), "K,A\r\n1," + std::string(4999, 'F') + "\r\n");
    // Values each read whole that, merged, make a line the reader could
    // not take back whole.
    std::string localText = "K", serverText = "K";
    for (char c : {'a', 'b', 'c', 'd'}) localText += std::string(",") + c;
    for (char c : {'e', 'f', 'g', 'h'}) serverText += std::string(",") + c;
    localText += "\r\n0,x\r\n1";
    serverText += "\r\n1";
    for (int i = 0; i < 4; ++i) localText += "," + std::string(4000, 'L');
    for (int i = 0; i < 4; ++i) serverText += "," + std::string(4000, 'S');
    WriteFile("C:\\TEMP\\l.csv", localText + "\r\n");
    WriteFile("C:\\TEMP\\s.csv", serverText + "\r\n");
    EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\s.csv", "K", "w.csv"), 0);
    EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), localText + "\r\n");
    EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text),
              "CSVファイルをマージ出来ませんでした。\nマージした表の3行目：1行が31999バイトを超えます。\n"
              "ローカルのCSVファイルは変更していません。");
    // Through the update: the user's merge of the 3 MB value is refused
    // with the local table whole.
    WriteFile(kLocal, "K,A,B\r\n1,a,b\r\n");
    server.SetCsvTable("w.csv", Table("K,A,B\r\n1,x," + std::string(3000000, 'Z') + "\r\n", "20240601120000", "K"));
    modes = {2};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(kLocal), "K,A,B\r\n1,a,b\r\n");
    EXPECT_NE(boxes->Calls().back().text.find(SJ("サーバのCSVファイル[w.csv]の2行目")), std::string::npos);
    EXPECT_TRUE(FindFiles("C:\\TEMP\\*w.csv*").empty());
}

// A merge rewrites the local table from what the reader took: where the
// reader would take the user's rows otherwise than the file holds them
// (rows after a Ctrl-Z, or one cut by it; a CR that ends no line; a quote
// never closed) the merge is refused whole, where and why said, and the
// local table kept byte for byte (result 0). A Ctrl-Z at the very end is
// an end mark; a quoted value over lines that closes merges as it is read;
// the server's table ends at its Ctrl-Z.
TEST_F(CsvGetTest, AMergeNeverDropsOrRemakesTheUsersRows) {
    const std::string localAt = "ローカルのCSVファイル[C:\\TEMP\\l.csv]", serverAt = "サーバのCSVファイル[w.csv]";
    struct Case {
        const char* what;
        std::string local, server;
        std::string said;    // "" merged
        std::string merged;  // the local table after a merge
    } cases[] = {
        {"rows after a Ctrl-Z in the local table", "K,A\r\n1,a\r\n2,b\r\n\x1A\r\n5,e\r\n9,i\r\n12,l\r\n",
         "K,A\r\n1,z\r\n", localAt + "の4行目：ファイルの終わりを示すCtrl-Z（0x1A）の後にもデータがあります", ""},
        {"a Ctrl-Z inside a local row", "K,A\r\n1,a\r\n2,b\x1A", "K,A\r\n1,z\r\n",
         localAt + "の3行目：行の途中にファイルの終わりを示すCtrl-Z（0x1A）があります", ""},
        {"a Ctrl-Z that ends the local table", "K,A\r\n1,a\r\n\x1A", "K,A\r\n1,z\r\n2,y\r\n", "",
         "K,A\r\n1,z\r\n2,y\r\n"},
        {"local lone-CR line ends", "K,A\r1,a\r2,b\r", "K,A\r\n1,z\r\n",
         localAt + "の1行目：LFが続かないCR（0x0D）が含まれています", ""},
        {"a CR inside a local value", "K,A\r\n1,a\r\n2,b\rc\r\n", "K,A\r\n1,z\r\n",
         localAt + "の3行目：LFが続かないCR（0x0D）が含まれています", ""},
        {"server lone-CR line ends", "K,A\r\n1,a\r\n", "K,Z\r1,z\r",
         serverAt + "の1行目：LFが続かないCR（0x0D）が含まれています", ""},
        {"a CR inside a server value", "K,A\r\n1,a\r\n", "K,A\r\n1,b\rc\r\n",
         serverAt + "の2行目：LFが続かないCR（0x0D）が含まれています", ""},
        {"a quote left open in the local table", "K,A\r\n1,\"a\r\n2,b\r\n", "K,A\r\n2,z\r\n",
         localAt + "の2行目：引用符（\"）で始まる項目が閉じられていません", ""},
        {"a doubled quote at the local table's end", "K,A\r\n1,\"a\"\"", "K,A\r\n1,z\r\n",
         localAt + "の2行目：引用符（\"）で始まる項目が閉じられていません", ""},
        {"a quote left open in the server table", "K,A\r\n1,a\r\n", "K,A\r\n1,\"z\r\n2,y\r\n",
         serverAt + "の2行目：引用符（\"）で始まる項目が閉じられていません", ""},
        {"a quote open at the server's Ctrl-Z", "K,A\r\n1,a\r\n", "K,A\r\n1,\"z\x1A\"\r\n",
         serverAt + "の2行目：引用符（\"）で始まる項目が閉じられていません", ""},
        {"quoted values over lines that close merge", "K,A\r\n1,\"a\r\nb\"\r\n", "K,A\r\n2,\"y\r\nx\"\r\n", "",
         "K,A\r\n1,\"a\r\nb\"\r\n2,\"y\r\nx\"\r\n"},
        {"the server's table ends at its Ctrl-Z", "K,A\r\n1,a\r\n", "K,A\r\n1,z\r\n\x1A\r\n2,y\r\n", "",
         "K,A\r\n1,z\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\TEMP\\l.csv", c.local);
        WriteFile("C:\\TEMP\\s.csv", c.server);
        const size_t shown = boxes->Calls().size();
        EXPECT_EQ(MergeCsvTables("C:\\TEMP\\l.csv", "C:\\TEMP\\s.csv", "K", "w.csv"), 0);
        if (c.said.empty()) {
            EXPECT_EQ(boxes->Calls().size(), shown);
            EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), c.merged);
        } else {
            EXPECT_EQ(ReadFile("C:\\TEMP\\l.csv"), c.local);
            ASSERT_EQ(boxes->Calls().size(), shown + 1);
            EXPECT_EQ(Cp932ToUtf8(boxes->Calls().back().text),
                      "CSVファイルをマージ出来ませんでした。\n" + c.said + "。\nローカルのCSVファイルは変更していません。");
        }
    }
    // Through the update: the user's merge is refused with the local table
    // and CSVINFO.DAT as they were, and nothing of the download left.
    WriteFile(kLocal, "K,A\r1,a\r2,b\r");
    ASSERT_TRUE(SetTimeToCsvInfo(kInfo, "w.csv", "20240101000000"));
    server.SetCsvTable("w.csv", Table("K,A\r\n1,z\r\n", "20240601120000", "K"));
    modes = {2};
    const size_t shown = boxes->Calls().size();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mergeOffered, (std::vector<bool>{true}));
    EXPECT_EQ(ReadFile(kLocal), "K,A\r1,a\r2,b\r");
    EXPECT_EQ(ReadFile(kInfo), "w.csv,20240101000000\r\n");
    ASSERT_EQ(boxes->Calls().size(), shown + 1);
    EXPECT_NE(Cp932ToUtf8(boxes->Calls().back().text).find("LFが続かないCR"), std::string::npos);
    EXPECT_TRUE(FindFiles("C:\\TEMP\\*w.csv*").empty());
    EXPECT_EQ(TableFolderFiles(), (std::vector<std::string>{"CSVINFO.DAT", "w.csv"}));
}

}  // namespace
