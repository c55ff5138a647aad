// The import window and the macro command with the real download library
// against the test document server: the window opens the server's copy,
// and IEXEC fetches a table and hands it to the desktop's viewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/common/env/desktop_open.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/document/package/package.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_get_dlg.h"
#include "engine/extdata/dbget/db_grid.h"
#include "engine/extdata/macro/macro_targets.h"
#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/dynlib.h"
#include "platform/file_lock.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "testing/docserver/doc_server.h"
#include "testing/killed_writer.h"

using namespace qrx;
using qrx::testing::DocServer;

namespace {

class DbGetServerTest : public extdata_test::ExtDataTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExtDataTest::SetUp());
        CreateUiFonts();
        qrx::testing::MakeFolders("C:\\JOV");  // the program's folder
        ASSERT_TRUE(server.Start());
        Package().ServerInfoText = "WQD_RCV=" + server.ReceiveUrl() + "\nSID=S0001\n";
        DocServer::CsvTable t;
        t.bytes = SJ("ID,氏名\r\n1,山田\r\n2,佐藤\r\n");
        t.caTime = "20240501093000";
        server.SetCsvTable("w.csv", t);
    }
    void TearDown() override {
        CloseDBGetDlg();
        PumpMessages();
        Package().ServerInfoText.clear();
        SetDesktopOpenerForTest(nullptr);
        server.Stop();
        ExtDataTest::TearDown();
    }
    DocServer server;
};

TEST_F(DbGetServerTest, TheWindowOpensTheServersCopy) {
    DB_LIB db;
    Nstrs items = {{SJ("氏名"), -1}};
    std::string link = "D+w.csv";
    ASSERT_TRUE(OpenDBGetDlg(0, 0, &db, &items, &link, false, false, false));
    PumpMessages();
    DBGetDlg* w = CurrentDBGetDlg();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->HasGetCsv());  // the library was found and bound
    EXPECT_EQ(w->Path(), "C:\\JOV\\cdata\\w.csv");
    EXPECT_EQ(db.rowCount, 2);
    EXPECT_EQ(items[0].number, 1);
    EXPECT_EQ(ReadFile("C:\\JOV\\CDATA\\CSVINFO.DAT"), "w.csv,20240501093000\r\n");
    // The server's copy again: asked online, current, nothing downloaded.
    w->CmServerCsv();
    size_t tables = 0;
    for (const auto& rq : server.ReceivedCommands("CALCCALL")) tables += rq.FormValue("CSVFNC") == "GETCSV";
    EXPECT_EQ(tables, 1u);
    EXPECT_EQ(db.rowCount, 2);
}

TEST_F(DbGetServerTest, IexecFetchesTheTableAndShowsIt) {
    std::vector<std::string> opened;
    SetDesktopOpenerForTest([&](const std::string& p) {
        opened.push_back(p);
        return true;
    });
    DownloadAndOpen(0, "w.csv");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ToLinuxPath("C:\\JOV\\cdata\\w.csv"));
    EXPECT_EQ(ReadFile("C:\\JOV\\CDATA\\w.csv"), SJ("ID,氏名\r\n1,山田\r\n2,佐藤\r\n"));
    EXPECT_EQ(CallGetCsv(0, "w.csv"), 0);
}

// A writer of the tables' bookkeeping killed in the middle of its rewrite
// leaves its work file beside it; the download library takes it as it is
// loaded, with no document ever opened, and the file holds what it held.
TEST_F(DbGetServerTest, TheLibrarysLoadTakesTheWorkFileOfAKilledWriter) {
    const std::string info = "C:\\JOV\\CDATA\\CSVINFO.DAT";
    qrx::testing::MakeFolders("C:\\JOV\\CDATA");
    WriteFile(info, "w.csv,20240501093000\r\n");
    const std::string left =
        qrx::testing::KillAWriterInItsWorkFile([&] { qrx::RewriteSharedFile(info, "w.csv,20240601120000\r\n"); });
    ASSERT_FALSE(left.empty()) << "the writer never wrote into its work file";
    ASSERT_TRUE(std::filesystem::exists(left));
    qrx::LibraryHandle lib = qrx::LoadLibraryByName("QrxCsv.dll");
    ASSERT_NE(lib, nullptr);
    EXPECT_FALSE(std::filesystem::exists(left)) << left;
    qrx::FreeLibraryHandle(lib);
    EXPECT_EQ(ReadFile(info), "w.csv,20240501093000\r\n");
}

// A document opened from a file names no server: the window opens the
// local table at once, without the exchange's address boxes, and asks no
// server.
TEST_F(DbGetServerTest, WithoutAServerAddressTheLocalTableOpensQuietly) {
    Package().ServerInfoText = "SID=S0001\n";
    qrx::testing::MakeFolders("C:\\T");
    WriteFile("C:\\T\\w.csv", SJ("ID,氏名\r\n1,山田\r\n"));
    const struct {
        const char* what;
        bool localCopy;
        const char* path;
        int rows;
    } cases[] = {
        {"the link's own file", false, "C:\\T\\w.csv", 1},
        {"the local copy", true, "C:\\JOV\\cdata\\w.csv", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.localCopy) {
            qrx::testing::MakeFolders("C:\\JOV\\CDATA");
            WriteFile("C:\\JOV\\CDATA\\w.csv", SJ("ID,氏名\r\n1,山田\r\n2,佐藤\r\n"));
        }
        DB_LIB db;
        Nstrs items = {{SJ("氏名"), -1}};
        std::string link = "D+C:\\T\\w.csv";
        ASSERT_TRUE(OpenDBGetDlg(0, 0, &db, &items, &link, false, false, false));
        PumpMessages();
        DBGetDlg* w = CurrentDBGetDlg();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->HasGetCsv());
        EXPECT_EQ(w->Path(), c.path);
        EXPECT_EQ(db.rowCount, c.rows);
        std::vector<std::string> shown;
        for (const auto& b : Boxes().Calls()) shown.push_back(b.caption + ": " + b.text);
        EXPECT_EQ(shown, std::vector<std::string>{});
        EXPECT_TRUE(server.ReceivedCommands("CALCCALL").empty());
        CloseDBGetDlg();
        PumpMessages();
    }
}

}  // namespace
