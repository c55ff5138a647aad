// The import window with a test owner: set-up by the download's answer and
// the files present, the results it posts, the buttons and keys, the
// outside editor and the table-in-use test.
#include "engine/extdata/dbget/db_get_dlg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/common/env/applog.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/document/package/package.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_dialogs.h"
#include "engine/extdata/dbget/db_grid.h"
#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/dialog_driver.h"

using namespace qrx;
using qrx::testing::DialogDriver;

namespace {

// How far the middles of a window and the window it opens over may lie
// apart: their frames differ a little.
constexpr int kFrameSlack = 4;

// The entry screen's side: hands over the objects, hears 8103 and 8104,
// and on 8104 closes the window as the entry screen does.
class TestOwner : public Window {
public:
    TestOwner() : Window(static_cast<Window*>(nullptr), "owner") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 300;
        Attr().h = 200;
    }
    std::vector<int> heard;
    std::vector<bool> enabledAt;
    // What the owner found at 8103.
    std::vector<uint8_t> marks;
    int current = -1;
    bool overwrite = false;
    std::string link;
    DB_LIB db;
    Nstrs items;
    std::string linkText;

protected:
    bool OnCommand(int id, unsigned, Hwnd) override {
        if (id != kCmdDbGetReady && id != kCmdDbGetClosed) return false;
        heard.push_back(id);
        enabledAt.push_back(IsEnabled());
        if (id == kCmdDbGetReady) {
            marks = db.recordMarks;
            current = db.currentRecord;
            overwrite = db.overwrite;
            link = linkText;
        } else {
            CloseDBGetDlg();
        }
        return true;
    }
};

class DbGetDlgTest : public extdata_test::ExtDataTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExtDataTest::SetUp());
        CreateUiFonts();
        // No download library unless a test puts a stand-in in its place;
        // the document names a server to ask.
        SetDbGetCsvLibraryForTest("QrxCsvNone.dll");
        Package().ServerInfoText = "WQD_RCV=http://server.example/wqd_rcv\n";
        owner = std::make_unique<TestOwner>();
        ASSERT_TRUE(owner->Create());
        // No desktop program unless a test sets one.
        xdg_ = Root() + "/xdg";
        ::setenv("XDG_DATA_HOME", (xdg_ + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (xdg_ + "/none").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (xdg_ + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (xdg_ + "/none").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
    }
    void TearDown() override {
        CloseDBGetDlg();
        SetDbGetCsvForTest(nullptr);
        SetDbGetCsvLibraryForTest(nullptr);
        Package().ServerInfoText.clear();
        owner.reset();
        PumpMessages();
        ExtDataTest::TearDown();
    }
    bool Open(const std::string& link, bool single = false, bool design = false) {
        owner->linkText = link;
        const bool made =
            OpenDBGetDlg(owner->Handle(), 0, &owner->db, &owner->items, &owner->linkText, single, design, false);
        Pump();
        return made;
    }
    // Messages posted while others are handled are delivered too.
    static void Pump() {
        for (int i = 0; i < 4; ++i) PumpMessages();
    }
    std::vector<int> Chosen() {
        std::vector<int> v;
        for (uint8_t m : owner->db.recordMarks) v.push_back(m & DB_MARK);
        return v;
    }
    DBGetDlg* W() { return CurrentDBGetDlg(); }
    std::vector<int> Heard() { return owner->heard; }
    void Table(const std::string& winPath, int rows = 3) {
        std::string text = "ID,NAME,FIRM\r\n";
        for (int i = 0; i < rows; ++i) text += std::to_string(i) + ",n" + std::to_string(i) + ",f\r\n";
        WriteFile(winPath, text);
    }
    // The desktop's program for CSV files: a script that writes its
    // arguments into a file.
    std::string DesktopCsvProgram() {
        const std::string bin = xdg_ + "/bin", rec = xdg_ + "/opened.txt";
        ::mkdir(xdg_.c_str(), 0700);
        ::mkdir(bin.c_str(), 0700);
        ::mkdir((xdg_ + "/data").c_str(), 0700);
        ::mkdir((xdg_ + "/data/applications").c_str(), 0700);
        ::mkdir((xdg_ + "/config").c_str(), 0700);
        std::ofstream(bin + "/csvedit") << "#!/bin/sh\nprintf '%s|' \"$@\" > " << rec << ".part && mv " << rec
                                        << ".part " << rec << " 2>/dev/null\n";
        ::chmod((bin + "/csvedit").c_str(), 0700);
        std::ofstream(xdg_ + "/data/applications/qrxtest-csv.desktop")
            << "[Desktop Entry]\nType=Application\nName=CSV\nExec=" << bin << "/csvedit %f\nMimeType=text/csv;\n";
        std::ofstream(xdg_ + "/config/mimeapps.list") << "[Default Applications]\ntext/csv=qrxtest-csv.desktop\n";
        return rec;
    }

    std::unique_ptr<TestOwner> owner;
    std::string xdg_;
};

TEST_F(DbGetDlgTest, OpensAtOnceMatchesAndExecutes) {
    Table("C:\\SYS\\w.csv");
    owner->items = {{"NAME", -1}, {SJ("会社"), -1}, {"X", -1}};
    // Off the screen's middle, so a window put there stands elsewhere.
    const Size screen = ScreenSize();
    owner->Move(screen.cx / 2 - 100, screen.cy / 2 - 50, 300, 200);
    PumpMessages();
    ASSERT_TRUE(Open("D+w.csv,=OVR,FIRM=" + SJ("会社")));
    ASSERT_NE(W(), nullptr);
    EXPECT_TRUE(IsWindowVisible(W()->Handle()));
    EXPECT_FALSE(owner->IsEnabled());
    EXPECT_EQ(W()->GetText(), std::string(GetAppName()) + SJ(" : 外部ＤＢ取込") + " (C:\\SYS\\w.csv)");
    EXPECT_EQ(owner->items[0].number, 1);
    EXPECT_EQ(owner->items[1].number, 2);
    EXPECT_EQ(owner->items[2].number, -1);
    EXPECT_EQ(owner->db.columnMarks, (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_TRUE(W()->Overwrite());
    EXPECT_TRUE(W()->Grid()->SingleSelect());  // overwrite takes one record
    // Over the window it belongs to, at eight tenths of the screen.
    const Rect r = W()->GetWindowRect(), o = owner->GetWindowRect();
    EXPECT_NEAR(r.left + r.Width() / 2, o.left + o.Width() / 2, kFrameSlack);
    EXPECT_NEAR(r.top + r.Height() / 2, o.top + o.Height() / 2, kFrameSlack);
    EXPECT_EQ(r.Width(), screen.cx * 4 / 5);

    // Enter reaches the frame's keys before the grid: execute.
    sim::Click(W()->Grid()->Main()->Handle(), Point{10, W()->Grid()->Main()->RowHeight() * 2 + 3});
    sim::Key(W()->Grid()->Main()->Handle(), VK_RETURN);
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetReady, kCmdDbGetClosed}));
    EXPECT_EQ(owner->current, 2);
    EXPECT_EQ(owner->marks, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_TRUE(owner->overwrite);
    EXPECT_TRUE(owner->enabledAt[1]);
    EXPECT_EQ(W(), nullptr);
}

TEST_F(DbGetDlgTest, InsertModeChoosesSeveralAndEscCancels) {
    Table("C:\\SYS\\w.csv", 4);
    owner->items = {{"ID", -1}};
    ASSERT_TRUE(Open("D+w.csv"));
    ToolBar* bar = W()->FindToolBar(0xE800);
    ASSERT_NE(bar, nullptr);
    W()->UpdateCommandStates();
    EXPECT_TRUE(bar->IsButtonChecked(kCmdDbInsert));
    EXPECT_FALSE(bar->IsButtonChecked(kCmdDbOverwrite));
    ASSERT_TRUE(bar->Press(kCmdDbOverwrite));
    W()->UpdateCommandStates();
    EXPECT_TRUE(W()->Overwrite());
    EXPECT_TRUE(bar->IsButtonChecked(kCmdDbOverwrite));
    EXPECT_FALSE(bar->IsButtonChecked(kCmdDbInsert));
    ASSERT_TRUE(bar->Press(kCmdDbInsert));
    EXPECT_FALSE(W()->Grid()->SingleSelect());
    const Hwnd cells = W()->Grid()->Main()->Handle();
    const int h = W()->Grid()->Main()->RowHeight();
    // Row 0 stays chosen from the overwrite mode; clicks add rows.
    sim::Click(cells, Point{10, h + h / 2});
    sim::Click(cells, Point{10, h * 3 + h / 2});
    EXPECT_EQ(Chosen(), (std::vector<int>{1, 1, 0, 1}));
    sim::Key(cells, VK_ESCAPE);  // the frame's key: cancel, the choice stays unused
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
}

TEST_F(DbGetDlgTest, ToolBarOrderAndSingleRecordMode) {
    Table("C:\\SYS\\w.csv");
    owner->items = {{"ID", -1}};
    ASSERT_TRUE(Open("D+w.csv", true));
    ToolBar* bar = W()->FindToolBar(0xE800);
    ASSERT_NE(bar, nullptr);
    for (int cmd : {kCmdDbExecute, kCmdDbCancel, kCmdDbChangeFile, kCmdDbQuery, kCmdDbSearch, kCmdDbDelete,
                    kCmdDbExternalEdit, kCmdDbReload, kCmdDbServerCsv})
        EXPECT_TRUE(bar->HasButton(cmd)) << cmd;
    EXPECT_FALSE(bar->HasButton(kCmdDbInsert));
    EXPECT_FALSE(bar->HasButton(kCmdDbOverwrite));
    EXPECT_EQ(bar->ButtonCount(), 18);  // nine buttons, each followed by a gap
    EXPECT_EQ(W()->StatusHintOf(kCmdDbReload), SJ("CSVファイルの再読込"));
    EXPECT_EQ(W()->ToolTipOf(kCmdDbServerCsv), SJ("サーバCSV取込"));
    ASSERT_NE(W()->GetStatusBar(), nullptr);
    EXPECT_EQ(W()->GetStatusBar()->PaneWidthChars(3), 80);
    W()->UpdateCommandStates();
    EXPECT_FALSE(bar->IsButtonEnabled(kCmdDbServerCsv));     // no download library here
    EXPECT_FALSE(bar->IsButtonEnabled(kCmdDbExternalEdit));  // no desktop program
}

TEST_F(DbGetDlgTest, SetUpByTheDownloadsAnswer) {
    struct Case {
        const char* what;
        int answer;
        bool local, linked;
        const char* path;  // "" when the window closes
        bool fileDialog;
    } cases[] = {
        {"0 takes the local copy", 0, true, true, "C:\\JOV\\cdata\\w.csv", false},
        {"-1 closes at once", -1, true, true, "", false},
        {"1 with a local copy", 1, true, true, "C:\\JOV\\cdata\\w.csv", false},
        {"1 without: the link's own file", 1, false, true, "C:\\T\\w.csv", false},
        {"1 with neither: the file dialog", 1, false, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileAt("C:\\JOV\\cdata\\w.csv");
        DeleteFileAt("C:\\T\\w.csv");
        if (c.local) Table("C:\\JOV\\cdata\\w.csv");
        if (c.linked) Table("C:\\T\\w.csv");
        std::vector<std::string> calls;
        SetDbGetCsvForTest([&](int, int force, const char* base, const char* prg, const char*, const char*) {
            calls.push_back(std::string(base) + "|" + prg + "|" + std::to_string(force));
            return c.answer;
        });
        owner->heard.clear();
        owner->items = {{"ID", -1}};
        DialogDriver driver;
        Open("D+C:\\T\\w.csv");
        EXPECT_EQ(calls, (std::vector<std::string>{"w.csv|C:\\JOV\\|0"}));
        EXPECT_EQ(driver.CommonCalls().size(), c.fileDialog ? 1u : 0u);
        if (*c.path) {
            ASSERT_NE(W(), nullptr);
            EXPECT_EQ(W()->Path(), c.path);
            EXPECT_TRUE(Heard().empty());
            CloseDBGetDlg();
        } else {
            EXPECT_EQ(W(), nullptr);
            EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
        }
    }
}

// A table whose folder cannot be entered (closed to the user, or a file
// where the folder belongs) may well be there: it is said with the folder
// and why, whether or not a download was tried, and no file is asked for
// in its place (nor the local copy's missing one taken instead).
TEST_F(DbGetDlgTest, ATableBehindAFolderThatCannotBeEnteredIsSaidNotChosenAnew) {
    struct Case {
        const char* what;
        bool serverNamed;
        bool closedFolder;  // else a file where the folder belongs
    } cases[] = {
        {"no server to ask, a file on the way", false, false},
        {"the download failed, a file on the way", true, false},
        {"no server to ask, a folder closed to the user", false, true},
        {"the download failed, a folder closed to the user", true, true},
    };
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
        ASSERT_EQ(::chmod((Root() + "/drive_c").c_str(), 0711), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.closedFolder && ::geteuid() != 0) continue;
        std::filesystem::remove_all(ToLinuxPath("C:\\T"));
        if (c.closedFolder) {
            Table("C:\\T\\w.csv");
            ASSERT_EQ(::chmod(ToLinuxPath("C:\\T").c_str(), 0), 0);
        } else {
            WriteFile("C:\\T", "a file where the folder belongs");
        }
        Package().ServerInfoText = c.serverNamed ? "WQD_RCV=http://server.example/wqd_rcv\n" : "";
        int asked = 0;
        SetDbGetCsvForTest([&](int, int, const char*, const char*, const char*, const char*) { return ++asked, 1; });
        owner->items = {{"ID", -1}};
        const size_t before = Boxes().Calls().size();
        const auto step = [&] {
            owner->heard.clear();
            DialogDriver driver;
            Open("D+C:\\T\\w.csv");
            std::string out = W() ? "open|" : "closed|";
            out += std::to_string(driver.CommonCalls().size()) + "|" + std::to_string(asked) + "|";
            for (int h : Heard()) out += std::to_string(h) + "|";
            for (size_t i = before; i < Boxes().Calls().size(); ++i) out += Cp932ToUtf8(Boxes().Calls()[i].text) + "|";
            CloseDBGetDlg();
            return out;
        };
        std::string said;
        if (c.closedFolder)
            ASSERT_TRUE(qrx::testing::RunAsUser(qrx::testing::kNobody, qrx::testing::kNobody, step, said)) << said;
        else
            said = step();
        const std::string cause = c.closedFolder
                                      ? "（フォルダの読み取りが許可されていません：" + ToLinuxPath("C:\\T") + "）"
                                      : "（フォルダではありません：" + ToLinuxPath("C:\\T") + "）";
        EXPECT_EQ(said, std::string("closed|0|") + (c.serverNamed ? "1" : "0") +
                            "|8104|次のﾌｧｲﾙが開けません\n\n[C:\\T\\w.csv]" + cause + "|");
        if (c.closedFolder) ::chmod(ToLinuxPath("C:\\T").c_str(), 0755);
        std::filesystem::remove_all(ToLinuxPath("C:\\T"));
    }
}

TEST_F(DbGetDlgTest, ANameThatIsNoPlainFileNeverReachesTheDownload) {
    Table("C:\\T\\w.csv");
    Table("C:\\T\\..\\x.csv");
    int calls = 0;
    SetDbGetCsvForTest([&](int, int, const char* base, const char* prg, const char*, const char*) {
        Table(std::string(prg) + "cdata\\" + base);  // as a download leaves it
        return ++calls, 0;
    });
    DialogDriver driver;
    owner->items = {{"ID", -1}};
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    EXPECT_EQ(calls, 1);
    CloseDBGetDlg();
    Table("C:\\T\\a b.csv");
    ASSERT_TRUE(Open("D+C:\\T\\a b.csv"));
    EXPECT_EQ(calls, 1);
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(W()->Path(), "C:\\T\\a b.csv");
    W()->CmServerCsv();
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(Boxes().Calls().empty());
    EXPECT_NE(Boxes().Calls().back().text.find(SJ("サーバから取り込めません")), std::string::npos);
}

TEST_F(DbGetDlgTest, EmptyLinkOrMissingFileAsksForTheFileFirst) {
    owner->items = {{"ID", -1}};
    {
        DialogDriver driver;
        Open("");
        ASSERT_EQ(driver.CommonCalls().size(), 1u);
        EXPECT_EQ(driver.CommonCalls()[0].title, std::string(GetAppName()) + SJ(" : 外部ＤＢ取込 ファイル指定"));
        EXPECT_EQ(W(), nullptr);
        EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
    }
    // "D+" with a missing file: the same; a chosen file with a same-named
    // column opens without the query dialog.
    Table("C:\\SYS\\other.csv");
    owner->heard.clear();
    DialogDriver driver;
    driver.AnswerFile("C:\\SYS\\other.csv");
    ASSERT_TRUE(Open("D+missing.csv"));
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(W()->Path(), "C:\\SYS\\other.csv");
    EXPECT_EQ(W()->OpenMode(), 0);
    EXPECT_EQ(owner->items[0].number, 0);
}

TEST_F(DbGetDlgTest, QueryFirstAndItsCancel) {
    Table("C:\\T\\w.csv");
    owner->items = {{"Q", -1}};
    {
        DialogDriver driver;
        driver.When(kDbEditDlgId).Press(2);
        Open("D-C:\\T\\w.csv");
        EXPECT_EQ(W(), nullptr);
        EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
    }
    owner->heard.clear();
    DialogDriver driver;
    driver.When(kDbEditDlgId).Pick(401, 0).Pick(402, 3).Press(1);
    ASSERT_TRUE(Open("D-C:\\T\\w.csv"));
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(owner->items[0].number, 2);
    EXPECT_EQ(W()->OpenMode(), 0);
}

TEST_F(DbGetDlgTest, TableInUseElsewhereIsRefusedAReadOnlyOneOpensForImport) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    {
        FileReadLock other;
        ASSERT_TRUE(other.Take("C:\\T\\w.csv"));
        Open("D+C:\\T\\w.csv");
        EXPECT_EQ(W(), nullptr);
        ASSERT_FALSE(Boxes().Calls().empty());
        EXPECT_EQ(Boxes().Calls().back().text, SJ("次のﾌｧｲﾙが開けません\n\n[") + "C:\\T\\w.csv" +
                                                   SJ("]\n\n他のｱﾌﾟﾘｹｰｼｮﾝで使用中の可能性があります。"));
    }
    // While the window has it open, another window would see it in use.
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    EXPECT_TRUE(IsFileLockedByOther("C:\\T\\w.csv"));
    CloseDBGetDlg();
    EXPECT_FALSE(IsFileLockedByOther("C:\\T\\w.csv"));

    ASSERT_TRUE(SetFileReadOnly("C:\\T\\w.csv", true));
    DesktopCsvProgram();
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    ASSERT_NE(W(), nullptr);
    EXPECT_TRUE(W()->ReadOnlyTable());
    W()->UpdateCommandStates();
    ToolBar* bar = W()->FindToolBar(0xE800);
    EXPECT_FALSE(bar->IsButtonEnabled(kCmdDbDelete));
    EXPECT_FALSE(bar->IsButtonEnabled(kCmdDbExternalEdit));
    const size_t boxes = Boxes().Calls().size();
    sim::Key(W()->Grid()->Main()->Handle(), VK_DELETE);
    EXPECT_EQ(Boxes().Calls().size(), boxes);
    SetFileReadOnly("C:\\T\\w.csv", false);
}

TEST_F(DbGetDlgTest, ExternalEditStartsTheDesktopsCsvProgramThenExecuteReadsTheTableAgain) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    const std::string record = DesktopCsvProgram();
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    ASSERT_FALSE(W()->AssociatedProgram().empty());
    W()->UpdateCommandStates();
    ToolBar* bar = W()->FindToolBar(0xE800);
    ASSERT_TRUE(bar->IsButtonEnabled(kCmdDbExternalEdit));
    sim::Click(W()->Grid()->Main()->Handle(), Point{10, W()->Grid()->Main()->RowHeight() + 2});
    ASSERT_TRUE(bar->Press(kCmdDbExternalEdit));
    EXPECT_FALSE(owner->db.IsOpen());
    EXPECT_FALSE(IsFileLockedByOther("C:\\T\\w.csv"));
    ASSERT_TRUE(RunLoopUntil([&] { return std::ifstream(record).good(); }, 5000));
    std::string args;
    std::getline(std::ifstream(record), args);
    EXPECT_EQ(args, ToLinuxPath("C:\\T\\w.csv") + "|");

    // Execute with the table closed reads it again and keeps the choice.
    ASSERT_TRUE(bar->Press(kCmdDbExecute));
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetReady, kCmdDbGetClosed}));
    EXPECT_EQ(owner->current, 1);
    EXPECT_TRUE(owner->db.IsOpen());
}

// An ending signal while the desktop is asked for its program for CSV
// files: the query ends at once and its helper with it, and the loop then
// ends the windows.
TEST_F(DbGetDlgTest, AnEndingSignalWhileTheCsvProgramIsAskedForEndsTheQueryAtOnce) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    const std::string bin = xdg_ + "/bin", pid = xdg_ + "/pid", late = xdg_ + "/late";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\necho $$ > '" << pid << "'\nkill -TERM $PPID\nsleep 30\ntouch '"
                                     << late << "'\necho qrxtest-csv.desktop\n";
    ::chmod((bin + "/xdg-mime").c_str(), 0700);
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    const MainLoopRun loop;
    Open("D+C:\\T\\w.csv");
    EXPECT_EQ(EndingSignal(), SIGTERM);
    int helper = 0;
    std::ifstream(pid) >> helper;
    ASSERT_GT(helper, 0);
    EXPECT_NE(::kill(helper, 0), 0) << "the helper asked is still there";
    EXPECT_FALSE(std::ifstream(late).good()) << "the helper was waited for to its end";
    EXPECT_TRUE(RunLoopUntil([&] { return !owner->IsCreated(); }, 10000));
}

TEST_F(DbGetDlgTest, ExecuteWithTheTableGoneSendsNoReady) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    DesktopCsvProgram();
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    W()->CmExternalEdit();
    ASSERT_TRUE(DeleteFileAt("C:\\T\\w.csv"));
    W()->CmExecute();
    Pump();
    EXPECT_TRUE(Heard().empty());
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(Cp932ToUtf8(Boxes().Calls().back().text),
              "次のﾌｧｲﾙが開けません\n\n[C:\\T\\w.csv]（ファイルがありません）");
}

// A table that is there but cannot be opened is said with why; the window
// does not open.
TEST_F(DbGetDlgTest, ATableThatCannotBeOpenedIsSaidWithWhy) {
    owner->items = {{"ID", -1}};
    std::filesystem::create_directories(ToLinuxPath("C:\\T\\folder.csv"));
    WriteFile("C:\\T\\empty.csv", "");
    // A file that ends at once holds no header, so no table either.
    WriteFile("C:\\T\\ctrlz.csv",
              "\x1A"
              "ID,NAME\r\n");
    struct Case {
        const char* table;
        const char* cause;
    } cases[] = {
        {"C:\\T\\folder.csv", "（フォルダです）"},
        {"C:\\T\\empty.csv", "（空のファイルです）"},
        {"C:\\T\\ctrlz.csv", "（内容が壊れています：項目名の行がありません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        owner->heard.clear();
        Open(std::string("D+") + c.table);
        EXPECT_EQ(W(), nullptr);
        ASSERT_FALSE(Boxes().Calls().empty());
        EXPECT_EQ(Cp932ToUtf8(Boxes().Calls().back().text),
                  std::string("次のﾌｧｲﾙが開けません\n\n[") + c.table + "]" + c.cause);
        EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
    }
}

TEST_F(DbGetDlgTest, DesignModeRebuildsTheLink) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}, {"X", -1}};
    {
        // "D-" shows the query first.
        DialogDriver driver;
        driver.When(kDbEditDlgId).Press(1);
        ASSERT_TRUE(Open("D-C:\\T\\w.csv,FIRM=X", false, true));
    }
    ASSERT_NE(W(), nullptr);
    EXPECT_NE(W()->GetText().find(SJ("外部ＤＢ取込編集")), std::string::npos);
    W()->SetOverwrite(true);
    W()->CmExecute();
    Pump();
    EXPECT_EQ(owner->link, "D+w.csv,=OVR,FIRM=X");
    owner->heard.clear();
    owner->items = {{"Q", -1}};
    DialogDriver driver;
    driver.When(kDbEditDlgId).Press(1);
    ASSERT_TRUE(Open("D+C:\\T\\w.csv", false, true));
    ASSERT_NE(W(), nullptr);
    W()->CmExecute();
    Pump();
    EXPECT_EQ(owner->link, "");
}

TEST_F(DbGetDlgTest, SearchConditionsChangedAreOfferedForSavingAtClose) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    DialogDriver driver;
    driver.When(kDbSearchDlgId).Pick(401, 1).Type(301, "n1").Press(1);
    W()->EditSearch();
    EXPECT_EQ(owner->db.rowCount, 1);
    EXPECT_TRUE(W()->ConditionsChanged());
    Boxes().Answer(IDYES);
    sim::CloseWindow(W()->Handle());
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
    EXPECT_EQ(ReadFile("C:\\T\\w.KSC"), "1\nn1,1\n");
    // The next window starts with the saved conditions.
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    EXPECT_EQ(owner->db.rowCount, 1);
    EXPECT_FALSE(W()->ConditionsChanged());
}

TEST_F(DbGetDlgTest, ChangingTheFileCreatesANewTableAfterAsking) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    DialogDriver driver;
    driver.AnswerFile("C:\\SYS\\new.csv");
    driver.When(kMakeNewCsvDlgId).Press(203).Press(1);
    driver.When(kCsvYosoDlgId).Type(301, "ID").Press(1);
    Boxes().Answer(IDOK);
    W()->ChangeCsvFile();
    EXPECT_EQ(ReadFile("C:\\SYS\\new.csv"), "ID\r\n");
    EXPECT_EQ(W()->Path(), "C:\\SYS\\new.csv");
    EXPECT_EQ(owner->items[0].number, 0);
    // Outside our folders the user is asked first; No leaves no file.
    driver.AnswerFile("C:\\T\\outside.csv");
    Boxes().Answer(IDOK);
    Boxes().Answer(IDNO);
    W()->ChangeCsvFile();  // then the dialog is cancelled: the table before comes back
    EXPECT_FALSE(Exists("C:\\T\\outside.csv"));
    EXPECT_EQ(W()->Path(), "C:\\SYS\\new.csv");
    EXPECT_TRUE(owner->db.IsOpen());
}

// A table behind a link another member put in a folder the group shares
// (2775) is neither missing nor in use: linked or chosen, it is said as not
// read, with the link; no file is asked for in its place and none is made.
TEST_F(DbGetDlgTest, ATableBehindAnotherMembersLinkIsSaidAsNotRead) {
    Table("C:\\SYS\\w.csv");
    const std::string shared = ToLinuxPath("C:\\T"), mine = Root() + "/mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    std::filesystem::copy_file(ToLinuxPath("C:\\SYS\\w.csv"), mine + "/w.csv");
    std::filesystem::create_symlink(mine + "/w.csv", shared + "/w.csv");
    ASSERT_EQ(::lchown((shared + "/w.csv").c_str(), 65534, 65534), 0);
    const std::string said = SJ("次のファイルは読み込めませんでした。\n") + "C:\\T\\w.csv" +
                             SJ("（他のユーザが置いたリンクです：") + Utf8ToCp932(shared) + "/w.csv" + SJ("）");
    owner->items = {{"ID", -1}};
    {
        DialogDriver driver;
        Open("D+C:\\T\\w.csv");
        EXPECT_EQ(W(), nullptr);
        EXPECT_TRUE(driver.CommonCalls().empty()) << "asked for a file in its place";
        ASSERT_FALSE(Boxes().Calls().empty());
        EXPECT_EQ(Boxes().Calls().back().text, said);
    }
    ASSERT_TRUE(Open("D+C:\\SYS\\w.csv"));
    DialogDriver driver;
    driver.AnswerFile("C:\\T\\w.csv");
    const size_t before = Boxes().Calls().size();
    W()->ChangeCsvFile();
    ASSERT_EQ(Boxes().Calls().size(), before + 1) << "asked to make it anew";
    EXPECT_EQ(Boxes().Calls().back().text, said);
    EXPECT_EQ(W()->Path(), "C:\\SYS\\w.csv");
    EXPECT_EQ(ReadFile("C:\\SYS\\w.csv"), qrx::testing::ReadLinuxFile(mine + "/w.csv"));
}

// The system folder the group's unit file names behind another member's
// link (the unit file's folder open to the root's group): the folder is
// passed over, and a table looked for there is said with that, once,
// naming the entry and the link; no file is asked for in its place.
TEST_F(DbGetDlgTest, ATableOfASystemFolderPassedOverIsSaidSoAndNotAskedFor) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    const std::string jov = ToLinuxPath("C:\\JOV"), shared = ToLinuxPath("C:\\SHARED"), mine = Root() + "/mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    qrx::testing::WriteLinuxFile(mine + "/ENTRYDB.CSV", "ID,NAME\r\n1,a\r\n");
    std::filesystem::create_directory_symlink(mine, shared + "/L");
    ASSERT_EQ(::lchown((shared + "/L").c_str(), 65534, 65534), 0);
    WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nMenuPath=C:\\SHARED\\L\\\r\n");
    ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    ResetSysEnvForTest();
    SysEnvInit(0, "C:\\JOV\\qrxweb.exe", 0);
    EXPECT_STREQ(GetSystemDir(), "C:\\JOV\\");
    owner->items = {{"ID", -1}};
    DialogDriver driver;
    Open("D+ENTRYDB.CSV");
    EXPECT_EQ(W(), nullptr);
    EXPECT_TRUE(driver.CommonCalls().empty()) << "asked for a file in its place";
    ASSERT_EQ(Boxes().Calls().size(), 1u);
    EXPECT_EQ(Cp932ToUtf8(Boxes().Calls()[0].text),
              "C:\\JOV\\RENDAK.INI の [Install] MenuPath に指定された次の場所は使いません。C:\\JOV "
              "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\nC:\\SHARED\\L\\（"
              "他のユーザが置いたリンクです：" +
                  shared + "/L）");
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(DbGetDlgTest, TablePasteModeNamesItselfAndKeepsTheFileAndTheSearchState) {
    Table("C:\\T\\w.csv");
    owner->items = {{"ID", -1}};
    owner->linkText = "D+C:\\T\\w.csv";
    ASSERT_TRUE(OpenDBGetDlg(owner->Handle(), 0, &owner->db, &owner->items, &owner->linkText, false, false, true));
    Pump();
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(W()->GetText(), std::string(GetAppName()) + SJ(" : 表データ貼付") + " (C:\\T\\w.csv)");
    W()->UpdateCommandStates();
    EXPECT_FALSE(W()->FindToolBar(0xE800)->IsButtonEnabled(kCmdDbChangeFile));
    DialogDriver driver;
    driver.When(kDbSearchDlgId).Type(301, "1").Press(1);
    W()->EditSearch();
    EXPECT_FALSE(driver.Records()[0].enabled.at(202));
    // Changed conditions are not offered for saving.
    sim::CloseWindow(W()->Handle());
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetClosed}));
    EXPECT_TRUE(Boxes().Calls().empty());
    EXPECT_FALSE(Exists("C:\\T\\w.KSC"));
}

TEST_F(DbGetDlgTest, TablesInTheEnginesDialect) {
    // Shift-JIS names, quoted commas, line breaks and tabs inside fields,
    // more rows than the index holds.
    std::string text = SJ("番号,氏名,備考") + "\r\n";
    text += "1," + SJ("山田") + ",\"a,b\"\r\n";
    text += "2," + SJ("佐藤") + ",\"line1\nline2\ttab\"\r\n";
    for (int i = 3; i <= 10000; ++i) text += std::to_string(i) + ",x,y\r\n";
    WriteFile("C:\\T\\big.csv", text);
    owner->items = {{SJ("氏名"), -1}};
    ASSERT_TRUE(Open("D+C:\\T\\big.csv"));
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(owner->items[0].number, 1);
    EXPECT_EQ(W()->Grid()->Main()->RowCount(), DB_LIB::kMaxRows);
    CsvRecord r;
    ASSERT_EQ(owner->db.ReadRecord(0, r), 0);
    EXPECT_EQ(r[2], "a,b");
    ASSERT_EQ(owner->db.ReadRecord(1, r), 0);
    EXPECT_EQ(r[2], "line1\x1Fline2\x1Ctab");
    // Fitting measured the longest value of the column.
    EXPECT_GE(W()->Grid()->Main()->ColumnWidth(2), DbGridTextWidth(GetUiFont(), "line1\x1Fline2\x1Ctab"));
}

TEST_F(DbGetDlgTest, TheWindowsKeysReachTheirCommands) {
    Table("C:\\T\\w.csv", 4);
    owner->items = {{"ID", -1}};
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    const Hwnd cells = W()->Grid()->Main()->Handle();
    DialogDriver driver;
    driver.When(kDbEditDlgId).Press(2);    // F6
    driver.When(kDbSearchDlgId).Press(2);  // F7
    sim::Key(cells, VK_F6);
    sim::Key(cells, VK_F7);
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[0].templateId, kDbEditDlgId);
    EXPECT_EQ(driver.Records()[1].templateId, kDbSearchDlgId);
    // F5: the file dialog, cancelled: the table comes back.
    sim::Key(cells, VK_F5);
    EXPECT_EQ(driver.CommonCalls().size(), 1u);
    EXPECT_TRUE(owner->db.IsOpen());
    // F8: delete the record under the cursor after asking.
    sim::Click(cells, Point{10, W()->Grid()->Main()->RowHeight() + 3});
    sim::Click(cells, Point{10, W()->Grid()->Main()->RowHeight() + 3});  // chosen, then not
    // The table lies outside the engine's folders: the first change asks too.
    Boxes().Answer(IDOK);
    Boxes().Answer(IDYES);
    sim::Key(cells, VK_F8);
    ASSERT_GE(Boxes().Calls().size(), 2u);
    EXPECT_EQ(Boxes().Calls()[0].text, SJ("指定のＤＢ項目を削除します"));
    EXPECT_NE(Boxes().Calls()[1].text.find(SJ("このファイルを書き換えます。")), std::string::npos);
    EXPECT_EQ(owner->db.rowCount, 3);
    EXPECT_EQ(ReadFile("C:\\T\\w.csv"), "ID,NAME,FIRM\r\n0,n0,f\r\n2,n2,f\r\n3,n3,f\r\n");
    // A: fit the columns (after a drag made one narrow).
    W()->Grid()->Main()->SetColumnWidth(1, 60);
    sim::Key(cells, 'A');
    EXPECT_NE(W()->Grid()->Main()->ColumnWidth(1), 60);
}

TEST_F(DbGetDlgTest, OnlyACsvFileIsEditedOutside) {
    WriteFile("C:\\T\\w.txt", "ID,NAME\r\n1,a\r\n");
    owner->items = {{"ID", -1}};
    const std::string record = DesktopCsvProgram();
    ASSERT_TRUE(Open("D+C:\\T\\w.txt"));
    ASSERT_NE(W(), nullptr);
    EXPECT_TRUE(W()->AssociatedProgram().empty());
    W()->UpdateCommandStates();
    EXPECT_FALSE(W()->FindToolBar(0xE800)->IsButtonEnabled(kCmdDbExternalEdit));
    W()->CmExternalEdit();
    EXPECT_TRUE(owner->db.IsOpen());  // nothing was started, the table stays open
    PumpMessages();
    EXPECT_FALSE(std::ifstream(record).good());
}

// The grid lists the first 9,999 rows: the status line says how many more
// the table has, and which rows a NUL cuts (shown up to it). Such a row is
// not taken cut: Execute says which and leaves the window open; the rows
// read whole are taken.
TEST_F(DbGetDlgTest, TheStatusLineSaysWhatTheGridLeavesOut) {
    std::string big = "ID,NAME\r\n";
    for (int i = 1; i <= 100000; ++i) big += std::to_string(i) + ",n\r\n";
    const std::string nul = SJ("生") + '\0' + SJ("コン") + ",21" + '\0' + "-8,15000\r\n";
    struct Case {
        const char* what;
        std::string table;
        const char* status;
    } cases[] = {
        {"100,000 rows", big, "9999行まで表示 ほか90001行は未表示"},
        {"a row with NULs", SJ("名称,規格,単価\r\n") + nul + "2,b,3\r\n", "NUL文字の行：1（取込不可）"},
        {"a value over 3,999 bytes", "ID,NAME\r\n1,a\r\n2," + std::string(4503, 'v') + "\r\n",
         "3999バイトを超える値の行：2（取込不可）"},
        // The rest of the line is no row of its own.
        {"a line over 31,999 bytes", "ID,NAME\r\n1," + std::string(32000, 'w') + ",ghost\r\n2,b\r\n",
         "取込不可の行：1（長すぎる値・長すぎる行）"},
        {"rows after a Ctrl-Z",
         "ID,NAME\r\n1,a\r\n\x1A"
         "2,b\r\n3,c\r\n",
         "3行目以降は終端の印（0x1A）の後で未読"},
        {"a lone end mark", "ID,NAME\r\n1,a\r\n\x1A", ""},
        {"a table read whole", "ID,NAME\r\n1,a\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\T\\w.csv", c.table);
        owner->items = {{"NAME", -1}, {SJ("単価"), -1}};
        owner->heard.clear();
        ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
        ASSERT_NE(W(), nullptr);
        ASSERT_NE(W()->GetStatusBar(), nullptr);
        EXPECT_EQ(Cp932ToUtf8(W()->GetStatusBar()->PaneText(3)), c.status);
        CloseDBGetDlg();
        Pump();
    }
    // The cut row chosen: said, nothing taken, the window stays; the row
    // read whole goes through.
    owner->items = {{SJ("単価"), -1}};
    owner->heard.clear();
    WriteFile("C:\\T\\w.csv", SJ("名称,規格,単価\r\n") + nul + "2,b,3\r\n");
    ASSERT_TRUE(Open("D+C:\\T\\w.csv"));
    ASSERT_NE(W(), nullptr);
    CsvRecord r;
    ASSERT_EQ(owner->db.ReadRecord(0, r), 0);
    EXPECT_EQ(r, (CsvRecord{SJ("生")}));
    const size_t shown = Boxes().Calls().size();
    W()->CmExecute();
    Pump();
    EXPECT_TRUE(Heard().empty());
    ASSERT_NE(W(), nullptr);
    ASSERT_EQ(Boxes().Calls().size(), shown + 1);
    EXPECT_EQ(Cp932ToUtf8(Boxes().Calls().back().text),
              "次の行はNUL文字（0x00）を含み、その後の値が読めないため取り込めません。\n\n行：1\n[C:\\T\\w.csv]");
    owner->db.recordMarks = {0, DB_MARK};
    W()->CmExecute();
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetReady, kCmdDbGetClosed}));
}

// A row not read whole is never taken, through the window as a person
// uses it: a click on it and Enter say why and keep the window; a whole
// row goes through. A deletion in a table with such a row is refused with
// why, the table as it was.
TEST_F(DbGetDlgTest, ARowNotReadWholeIsNeitherTakenNorDeleted) {
    const std::string table = SJ("ID,資材\r\n1,") + std::string(4503, 'v') + "\r\n2,b\r\n";
    WriteFile("C:\\T\\w.csv", table);
    owner->items = {{SJ("資材"), -1}};
    ASSERT_TRUE(Open("D+C:\\T\\w.csv", true));
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(Cp932ToUtf8(W()->GetStatusBar()->PaneText(3)), "3999バイトを超える値の行：1（取込不可）");
    const Hwnd cells = W()->Grid()->Main()->Handle();
    const int h = W()->Grid()->Main()->RowHeight();
    const size_t shown = Boxes().Calls().size();
    sim::Click(cells, Point{10, h / 2});
    sim::Key(cells, VK_RETURN);
    Pump();
    EXPECT_TRUE(Heard().empty());
    ASSERT_NE(W(), nullptr);
    ASSERT_EQ(Boxes().Calls().size(), shown + 1);
    EXPECT_EQ(Cp932ToUtf8(Boxes().Calls().back().text),
              "次の行は3999バイトを超える値を含み、その値を最後まで読めないため取り込めません。\n\n行：1\n"
              "[C:\\T\\w.csv]");

    // Delete asks, then refuses: nothing of the table changes.
    Boxes().Answer(IDOK);
    sim::Key(cells, VK_DELETE);
    Pump();
    ASSERT_EQ(Boxes().Calls().size(), shown + 3);
    EXPECT_EQ(Cp932ToUtf8(Boxes().Calls()[shown + 1].text), "指定のＤＢ項目を削除します");
    EXPECT_EQ(Cp932ToUtf8(Boxes().Calls().back().text),
              "外部ＤＢの行を削除出来ません。\n表の一部を読めないため、書き換えません。\n\nC:\\T\\w.csv"
              "（読み取れる上限を超えています：2行目の値、3999バイトまで）");
    EXPECT_EQ(ReadFile("C:\\T\\w.csv"), table);
    EXPECT_EQ(owner->db.rowCount, 2);

    sim::Click(cells, Point{10, h + h / 2});
    sim::Key(cells, VK_RETURN);
    Pump();
    EXPECT_EQ(Heard(), (std::vector<int>{kCmdDbGetReady, kCmdDbGetClosed}));
    EXPECT_EQ(owner->current, 1);
}

}  // namespace
