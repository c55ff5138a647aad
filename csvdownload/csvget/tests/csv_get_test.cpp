// GetCsv against the test document server on loopback: the decisions, the
// download, the merge, the stamps, and the local table after every failure.
#include "csvdownload/csvget/csv_get.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "csvdownload/csvget/db_mode_dlg.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

using namespace qrx;
using qrx::testing::DocServer;

namespace {

constexpr const char* kPrg = "C:\\JOV\\";
constexpr const char* kLocal = "C:\\JOV\\CDATA\\w.csv";
constexpr const char* kInfo = "C:\\JOV\\CDATA\\CSVINFO.DAT";

class CsvGetTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\TEMP");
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
        std::function<void(DocServer&)> arrange;
    } cases[] = {
        {"ECODE not 0",
         [](DocServer& s) {
             DocServer::CsvTable t;
             t.bytes = "S\r\n";
             t.caTime = "20240601120000";
             t.getCsvEcode = "3";
             s.SetCsvTable("w.csv", t);
         }},
        {"no file part",
         [](DocServer& s) {
             DocServer::CsvTable t;
             t.bytes = "S\r\n";
             t.caTime = "20240601120000";
             t.filePart = false;
             s.SetCsvTable("w.csv", t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Downloaded("L\r\n", "20240501093000"));
        c.arrange(server);
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(ReadFile(kLocal), "L\r\n");
        ASSERT_FALSE(boxes->Calls().empty());
        EXPECT_EQ(boxes->Calls().back().text, SJ("サーバからCSVファイルを取得出来ませんでした。\n[w.csv]"));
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
        EXPECT_EQ(boxes->Calls().back().text,
                  SJ("ローカルのCSVファイルに書き込み出来ませんでした。\n[") + kLocal + "]");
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
        EXPECT_EQ(boxes->Calls().back().text,
                  SJ("ローカルのCSVファイルに書き込み出来ませんでした。\n[") + c.kept + "]");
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
                             "w.csv\x81"}) {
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
    // A stored stamp in the file's minute but not its text: the copy is not
    // the one downloaded, and the user is asked.
    ASSERT_TRUE(SetFileStamp(kLocal, "20240501093000"));
    ASSERT_TRUE(SetTimeToCsvInfo(kInfo, "w.csv", "20240501093030"));
    server.SetCsvTable("w.csv", Table("S\r\n", "20240501093000"));
    modes = {0};
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(mergeOffered.size(), 1u);
    EXPECT_EQ(ReadFile(kLocal), "x");
    DeleteFileAt(kInfo);
    // A CA_TIME that is no time: downloaded, but no stamp stored.
    DeleteFileAt(kLocal);
    server.SetCsvTable("w.csv", Table("S\r\n", "2024XX01120000"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(kLocal), "S\r\n");
    EXPECT_FALSE(FileExists(kInfo));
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
    auto bytes = [](const std::string& at) { return "ID,AT\r\n1," + at + "\r\n"; };
    // The server's answers: the table's time, and a table that names it.
    std::string serverTime;
    SetCsvPostFormForTest([&](const std::string&, const std::string& form, std::string& reply, const char* file) {
        if (form.find("CSVFNC=GETINFO") != std::string::npos) {
            reply = "ECODE=0\nCA_TYPE=0\nCA_TIME=" + serverTime + "\nMRGKEY=\n";
            return;
        }
        reply = "ECODE=0\n";
        FILE* f = file ? qrx::StreamOpen(file, "wb") : nullptr;
        if (!f) return;
        const std::string table = bytes(serverTime);
        std::fwrite(table.data(), 1, table.size(), f);
        std::fclose(f);
    });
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

}  // namespace
