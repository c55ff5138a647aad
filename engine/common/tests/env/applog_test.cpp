#include "engine/common/env/applog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <thread>
#include <utility>

#include "engine/common/env/sysenv.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;
using qrx::testing::MessageBoxRecorder;
using qrx::testing::QrxTest;

class AppLog : public QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        struct tm tm {};
        tm.tm_year = 2013 - 1900;
        tm.tm_mon = 4;
        tm.tm_mday = 7;
        tm.tm_hour = 9;
        tm.tm_min = 8;
        tm.tm_sec = 7;
        tm.tm_isdst = -1;
        qrx::SetFixedTimeForTest(std::mktime(&tm));
        qrx::SetProcessIdForTest(42);
        SetEditingAllowedQuery(nullptr);
    }
};

TEST_F(AppLog, MessageBoxCaption) {
    MessageBoxRecorder rec;
    AppMessageBox(0, "x", "", qrx::MB_OK);
    AppMessageBox(0, "y", nullptr, qrx::MB_OK);
    rec.Answer(qrx::IDNO);
    EXPECT_EQ(AppMessageBox(0, "z", SJ("押印").c_str(), qrx::MB_YESNO), qrx::IDNO);
    ASSERT_EQ(rec.Calls().size(), 3u);
    EXPECT_EQ(rec.Calls()[0].caption, "NORVEL");
    EXPECT_EQ(rec.Calls()[1].caption, "NORVEL");
    EXPECT_EQ(rec.Calls()[2].caption, "NORVEL : " + SJ("押印"));
    EXPECT_EQ(rec.Calls()[2].style, unsigned(qrx::MB_YESNO));
    EXPECT_STREQ(GetAppName(), "QrxView");
}

// A name, a path or a reply may hold a line break or another control
// byte: in either log it is shown, never written as it is, so each call
// stays one line and what follows a break starts no line of its own.
TEST_F(AppLog, ControlBytesOfATextNeverBreakTheLine) {
    const std::string table = SJ("表");  // its trail byte is '\\'
    struct Case {
        std::string text, body;
    } cases[] = {
        {"report\nssh-ed25519 AAAA member.wqd", "report<0A>ssh-ed25519 AAAA member.wqd"},
        {"a\r\nb\rc", "a<0D><0A>b<0D>c"},
        {"\x1B[31mred\t\x7F", "<1B>[31mred<09><7F>"},
        {std::string("nul\0end", 7), "nul"},  // a C string ends at its NUL
        {table + "\n" + SJ("工事"), table + "<0A>" + SJ("工事")},
        // A lead byte with a control byte after it is no character: the
        // mark stays apart from it.
        {"\x81\n", "\x81<0A>"},
        {SJ("ｱｲｳ") + "~", SJ("ｱｲｳ") + "~"},
    };
    qrx::testing::MakeFolders("C:\\LOG\\");
    WriteFile("C:\\JOV\\QRXWEB.INI",
              "[OPTION]\r\nDBG_LogFile=C:\\LOG\\dbg.txt\r\nOpeLog_Flag=1\r\nOpeLog_Path=C:\\LOG\\OPE\r\n");
    ReadDbgLogSetting();
    ASSERT_TRUE(IsDbgLogOn());
    InitOpeLog();
    ASSERT_TRUE(IsOpeLogOn());
    std::string debug, operation;
    for (const Case& c : cases) {
        WriteDbgLog(c.text.c_str());
        WriteOpeLog(c.text.c_str());
        debug += "2013/05/07 09:08:07\t00042\t\t" + c.body + "\r\n";
        operation += "09:08:07\t00042\t\t" + c.body + "\r\n";
    }
    EXPECT_EQ(ReadFile("C:\\LOG\\dbg.txt"), debug);
    EXPECT_EQ(ReadFile(OpeLogFileName()), operation);
}

TEST_F(AppLog, DebugLogLineFormat) {
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=C:\\LOG\\dbg.txt\r\n");
    qrx::testing::MakeFolders("C:\\LOG\\");
    ReadDbgLogSetting();
    ASSERT_TRUE(IsDbgLogOn());
    WriteDbgLog("a b");
    WriteDbgLogInts(1, -2, 3);
    EXPECT_EQ(ReadFile("C:\\LOG\\dbg.txt"),
              "2013/05/07 09:08:07\t00042\t\ta b\r\n"
              "2013/05/07 09:08:07\t00042\t\t1,-2,3\r\n");
}

TEST_F(AppLog, DebugLogOffWhenTheFileCannotBeOpened) {
    struct Case {
        const char* ini;
    } cases[] = {
        {""},
        {"[OPTION]\r\nDBG_LogFile=\r\n"},
        {"[OPTION]\r\nDBG_LogFile=C:\\NOFOLDER\\dbg.txt\r\n"},
    };
    for (const auto& c : cases) {
        WriteFile("C:\\JOV\\QRXWEB.INI", c.ini);
        ReadDbgLogSetting();
        EXPECT_FALSE(IsDbgLogOn()) << c.ini;
        WriteDbgLog("dropped");
        EXPECT_FALSE(qrx::FileExists("C:\\NOFOLDER\\dbg.txt"));
    }
}

TEST_F(AppLog, OperationLogFileAndLine) {
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\nOpeLog_Path=D:\\LOG\\\r\n");
    qrx::testing::MakeFolders("D:\\");
    InitOpeLog();
    ASSERT_TRUE(IsOpeLogOn());
    EXPECT_EQ(OpeLogFileName(), "D:\\LOG\\OpeLog_20130507.txt");
    EXPECT_TRUE(qrx::DirectoryExists("D:\\LOG"));
    WriteOpeLog(SJ("図形 削除").c_str());
    EXPECT_EQ(ReadFile("D:\\LOG\\OpeLog_20130507.txt"), "09:08:07\t00042\t\t" + SJ("図形 削除") + "\r\n");
}

// A log folder a group shares: a file another member made beforehand under
// the log's name is no log of the user's, and is left as it was.
TEST_F(AppLog, AFileAnotherMadeAtTheLogsNameIsLeftAsItWas) {
    qrx::testing::MakeFolders("D:\\LOG");
    ASSERT_EQ(::chmod(qrx::ToLinuxPath("D:\\LOG").c_str(), 02775), 0);
    for (const char* name : {"D:\\LOG\\dbg.txt", "D:\\LOG\\OpeLog_20130507.txt"}) {
        WriteFile(name, "another's lines\r\n");
        const std::string linux = qrx::ToLinuxPath(name);
        ASSERT_EQ(::chown(linux.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(linux.c_str(), 0666), 0);
    }
    WriteFile("C:\\JOV\\QRXWEB.INI",
              "[OPTION]\r\nDBG_LogFile=D:\\LOG\\dbg.txt\r\nOpeLog_Flag=1\r\nOpeLog_Path=D:\\LOG\r\n");
    ReadDbgLogSetting();
    EXPECT_FALSE(IsDbgLogOn());
    WriteDbgLog("the user's line");
    InitOpeLog();
    ASSERT_TRUE(IsOpeLogOn());
    WriteOpeLog("the user's line");
    for (const char* name : {"D:\\LOG\\dbg.txt", "D:\\LOG\\OpeLog_20130507.txt"})
        EXPECT_EQ(ReadFile(name), "another's lines\r\n") << name;
}

// The operation log's folder the open took is the one every line goes
// into: another member who exchanges it for an open folder of theirs
// afterwards receives no line.
TEST_F(AppLog, TheOperationLogsFolderTheOpenTookIsTheOneWrittenInto) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\n");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV"), theirs = jov + "/THEIRS";
    ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    InitOpeLog();
    ASSERT_TRUE(IsOpeLogOn());
    ASSERT_EQ(OpeLogFileName(), "C:\\JOV\\OPELOG\\OpeLog_20130507.txt");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, (jov + "/OPELOG").c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    WriteOpeLog("the user's line");
    EXPECT_TRUE(std::filesystem::is_empty(jov + "/OPELOG"));
    EXPECT_EQ(qrx::testing::ReadLinuxFile(theirs + "/OpeLog_20130507.txt"), "09:08:07\t00042\t\tthe user's line\r\n");
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

// In a data root a group shares, another member names in the group's
// settings a debug log in a folder of the group's, and exchanges that
// folder over and over with a folder of the user's alone holding a file of
// the user's alone (the operation log's copy of a document) while the user
// prints: whichever folder a run's judgement meets, no line reaches the
// user's file, and the member's folder gets no log either.
TEST_F(AppLog, AFolderExchangedAtTheDebugLogsPathNeverTakesItsLines) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const gid_t group = 4242;
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=C:\\JOV\\X\\copy.wqd\r\n");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    // The root reachable by the group, as a shared one is.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), group), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    // The member's folder, and the user's with the user's copy.
    ASSERT_EQ(::mkdir((jov + "/X").c_str(), 0775), 0);
    ASSERT_EQ(::chown((jov + "/X").c_str(), 65534, group), 0);
    ASSERT_EQ(::chmod((jov + "/X").c_str(), 02775), 0);
    ASSERT_EQ(::mkdir((jov + "/OPELOG").c_str(), 0700), 0);
    qrx::testing::WriteLinuxFile(jov + "/OPELOG/copy.wqd", "the user's document");
    ASSERT_EQ(::chmod((jov + "/OPELOG/copy.wqd").c_str(), 0600), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread member([&] {
        const int dir = ::open(jov.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        while (!stop.load(std::memory_order_relaxed))
            if (::renameat2(dir, "X", dir, "OPELOG", RENAME_EXCHANGE) == 0) swaps.fetch_add(1);
        ::close(dir);
    });
    // The member is at it before the first print.
    while (swaps.load() == 0) std::this_thread::yield();
    int on = 0;
    for (int run = 0; run < 100; ++run) {
        qrx::StartRunForTest();
        ReadDbgLogSetting();
        on += IsDbgLogOn();
        for (int line = 0; line < 10; ++line) WriteDbgLog("a line of the print");
    }
    stop = true;
    member.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(on, 0) << "the log went on in a folder its setting may not name";
    // The user's copy, wherever the exchanges left it; nothing beside it.
    for (const char* name : {"/X", "/OPELOG"}) {
        struct stat st;
        ASSERT_EQ(::stat((jov + name).c_str(), &st), 0);
        const bool users = st.st_uid == ::geteuid();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(jov + name), {}), users ? 1 : 0) << name;
        if (users) {
            EXPECT_EQ(qrx::testing::ReadLinuxFile(jov + name + "/copy.wqd"), "the user's document");
        }
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

// The team's debug log, named by the group's settings in a folder of the
// user's the group may not add names to, is judged once; a member who then
// exchanges that folder with another holding a file of the same name, one
// the group may write too, receives no line there: every line goes into the
// file judged, in the folder held since, whatever name it has now.
TEST_F(AppLog, TheDebugLogsLinesGoIntoTheFolderItWasJudgedIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another group";
    const gid_t group = 4242;
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=C:\\LOG\\team.txt\r\n");
    const std::string drive = Root() + "/drive_c", jov = drive + "/JOV";
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), group), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    ASSERT_EQ(::chown(drive.c_str(), ::geteuid(), group), 0);
    ASSERT_EQ(::chmod(drive.c_str(), 02775), 0);
    for (const char* folder : {"/LOG", "/OTHER"}) {
        ASSERT_EQ(::mkdir((drive + folder).c_str(), 0755), 0);
        const std::string team = drive + folder + "/team.txt";
        qrx::testing::WriteLinuxFile(team, std::string(folder + 1) + "'s lines\n");
        ASSERT_EQ(::chown(team.c_str(), ::geteuid(), group), 0);
        ASSERT_EQ(::chmod(team.c_str(), 0664), 0);
    }
    ReadDbgLogSetting();
    ASSERT_TRUE(IsDbgLogOn());
    WriteDbgLog("judged");
    ASSERT_EQ(::renameat2(AT_FDCWD, (drive + "/LOG").c_str(), AT_FDCWD, (drive + "/OTHER").c_str(), RENAME_EXCHANGE),
              0);
    WriteDbgLog("after the exchange");
    const std::string line = "2013/05/07 09:08:07\t00042\t\t";
    EXPECT_EQ(ReadFile("C:\\OTHER\\team.txt"), "LOG's lines\n" + line + "judged\r\n" + line + "after the exchange\r\n");
    EXPECT_EQ(ReadFile("C:\\LOG\\team.txt"), "OTHER's lines\n");
    ASSERT_EQ(::chmod(drive.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(AppLog, OperationLogDefaultsAndSwitch) {
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\n");
    InitOpeLog();
    EXPECT_EQ(OpeLogFileName(), "C:\\JOV\\OPELOG\\OpeLog_20130507.txt");
    // Not allowed to edit: nothing changes.
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=0\r\n");
    SetEditingAllowedQuery([] { return false; });
    InitOpeLog();
    EXPECT_TRUE(IsOpeLogOn());
    SetEditingAllowedQuery(nullptr);
    InitOpeLog();
    EXPECT_FALSE(IsOpeLogOn());
    WriteOpeLog("dropped");
    // Without the key the current switch stays.
    WriteFile("C:\\JOV\\QRXWEB.INI", "");
    InitOpeLog();
    EXPECT_FALSE(IsOpeLogOn());
}

// A folder outside the data root, of the user's alone, gone with the test.
class OutsideTheRoot {
public:
    OutsideTheRoot() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/qrxoutside-XXXXXX";
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~OutsideTheRoot() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string Windows(const std::string& rel) const { return qrx::ToWindowsPath(path_ + "/" + rel); }

private:
    std::string path_;
};

// The settings file may be changed by another member of the root's group
// (in a folder the group may write, or itself group-writable): the debug
// log and the operation log it names are written only inside the data
// root, and only where the group could write them itself. A file or folder
// of the user's alone, outside the root or in it (the user's notes, the
// operation log's copy of a document), is left as it was, the defaults
// stand in, and the next operation names each entry passed over with its
// cause. A file and a folder the group may write are written; a settings
// file of the user's alone names any place as before.
TEST_F(AppLog, TheGroupsSettingsNameOnlyPlacesTheGroupCouldWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another group";
    const OutsideTheRoot outside;
    ASSERT_FALSE(outside.Path().empty());
    // The root reachable by the group, as a shared one is.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    const std::string notes = outside.Path() + "/notes.txt", logs = outside.Path() + "/logs";
    qrx::testing::MakeFolders("C:\\JOV");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV"), ini = jov + "/QRXWEB.INI";
    const std::string group = " にグループの他のユーザも書き込めるため";
    const std::string copy = "C:\\JOV\\OPELOG\\OpeLog_20130507_090807.wqd";
    const std::string outsideRoot = "（データフォルダの外にあります：" + Root() + "）";
    const std::string notTheirs = "（この設定を変更できる他のユーザには書き込めない場所です）";
    const auto notIn = [](const char* folder) {
        return "（この設定を変更できる他のユーザには書き込めない場所です：" + qrx::ToLinuxPath(folder) + "）";
    };
    struct Entry {
        std::string place;  // Windows path
        std::string cause;  // "" when it is written
    };
    struct Case {
        const char* what;
        mode_t jovMode, iniMode;
        Entry dbg, ope;
        std::string why;  // who else may change the settings
    } cases[] = {
        {"outside, the settings' folder open to the group",
         02775,
         0644,
         {outside.Windows("notes.txt"), outsideRoot},
         {outside.Windows("logs"), outsideRoot},
         "C:\\JOV" + group},
        {"outside, the settings file open to the group",
         0755,
         0664,
         {outside.Windows("notes.txt"), outsideRoot},
         {outside.Windows("logs"), outsideRoot},
         "C:\\JOV\\QRXWEB.INI" + group},
        {"the user's own file and folder in the root",
         02775,
         0644,
         {"C:\\LOG\\mine.txt", notTheirs},
         {"C:\\LOG\\OPE", notIn("C:\\LOG")},
         "C:\\JOV" + group},
        {"the operation log's copy of a document",
         02775,
         0644,
         {copy, notIn("C:\\JOV\\OPELOG")},
         {"C:\\JOV\\OPELOG", ""},
         "C:\\JOV" + group},
        {"a file and a folder the group may write",
         02775,
         0644,
         {"C:\\LOG\\team.txt", ""},
         {"C:\\TEAM\\OPE", ""},
         "C:\\JOV" + group},
        {"outside, the settings of the user's alone",
         0755,
         0644,
         {outside.Windows("notes.txt"), ""},
         {outside.Windows("logs"), ""},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        qrx::testing::WriteLinuxFile(notes, "the user's own notes\n");
        ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
        std::filesystem::remove_all(logs);
        ASSERT_EQ(::mkdir(logs.c_str(), 0700), 0);
        for (const char* f : {"C:\\LOG", "C:\\TEAM", "C:\\JOV\\OPELOG"})
            std::filesystem::remove_all(qrx::ToLinuxPath(f));
        qrx::testing::MakeFolders("C:\\LOG");
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\LOG").c_str(), 0755), 0);
        WriteFile("C:\\LOG\\mine.txt", "the user's own notes\n");
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\LOG\\mine.txt").c_str(), 0600), 0);
        WriteFile("C:\\LOG\\team.txt", "the team's lines\n");
        ASSERT_EQ(::chown(qrx::ToLinuxPath("C:\\LOG\\team.txt").c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\LOG\\team.txt").c_str(), 0664), 0);
        qrx::testing::MakeFolders("C:\\TEAM");
        ASSERT_EQ(::chown(qrx::ToLinuxPath("C:\\TEAM").c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\TEAM").c_str(), 02775), 0);
        qrx::testing::MakeFolders("C:\\JOV\\OPELOG");
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\JOV\\OPELOG").c_str(), 0700), 0);
        WriteFile(copy, "the user's document");
        ASSERT_EQ(::chmod(qrx::ToLinuxPath(copy).c_str(), 0600), 0);
        WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=" + c.dbg.place +
                                             "\r\nOpeLog_Flag=1\r\nOpeLog_Path=" + c.ope.place + "\r\n");
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(ini.c_str(), c.iniMode), 0);

        MessageBoxRecorder boxes;
        ReadDbgLogSetting();
        InitOpeLog();
        WriteDbgLog("the run's line");
        WriteOpeLog("the run's line");
        { qrx::WriteOperation op(0, "QrxView"); }

        // What was there before stays as it was, the user's files above all.
        EXPECT_EQ(ReadFile("C:\\LOG\\mine.txt"), "the user's own notes\n");
        EXPECT_EQ(ReadFile(copy), "the user's document");
        EXPECT_EQ(IsDbgLogOn(), c.dbg.cause.empty());
        if (c.dbg.cause.empty()) {
            const std::string before =
                c.dbg.place == "C:\\LOG\\team.txt" ? "the team's lines\n" : "the user's own notes\n";
            EXPECT_EQ(ReadFile(c.dbg.place), before + "2013/05/07 09:08:07\t00042\t\tthe run's line\r\n");
        } else {
            EXPECT_EQ(qrx::testing::ReadLinuxFile(notes), "the user's own notes\n");
            EXPECT_EQ(ReadFile("C:\\LOG\\team.txt"), "the team's lines\n");
        }
        ASSERT_TRUE(IsOpeLogOn());
        const std::string opeFolder = c.ope.cause.empty() ? c.ope.place : std::string("C:\\JOV\\OPELOG");
        EXPECT_EQ(OpeLogFileName(), opeFolder + "\\OpeLog_20130507.txt");
        EXPECT_EQ(ReadFile(opeFolder + "\\OpeLog_20130507.txt"), "09:08:07\t00042\t\tthe run's line\r\n");
        if (!c.ope.cause.empty()) {
            EXPECT_TRUE(std::filesystem::is_empty(logs));
            EXPECT_FALSE(qrx::DirectoryExists("C:\\LOG\\OPE"));
        }
        std::string want;
        for (const auto& [key, e] : {std::pair{"DBG_LogFile", c.dbg}, std::pair{"OpeLog_Path", c.ope}}) {
            if (e.cause.empty()) continue;
            if (!want.empty()) want += "\n\n";
            want += "C:\\JOV\\QRXWEB.INI の [OPTION] " + std::string(key) + " に指定された次の場所は使いません。" +
                    c.why + "、この設定はないものとして扱います。\n\n" + qrx::Cp932ToUtf8(e.place) + e.cause;
        }
        if (want.empty()) {
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), want);
        }
        ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
    }
}

}  // namespace
