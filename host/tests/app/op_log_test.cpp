// The host's operation log and the date dialog's starting date.
#include "host/app/op_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "host/app/host_dialogs.h"
#include "host/app/host_state.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

class OpeLogTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        ResetOpeLog();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::SetFixedTimeForTest(1700000000);  // 2023-11-14, local time of the machine
        qrx::SetProcessIdForTest(4321);
    }
    void TearDown() override {
        ResetOpeLog();
        qrx::SetFixedTimeForTest(0);
        qrx::SetProcessIdForTest(0);
        QrxTest::TearDown();
    }
    void SwitchOn(const char* path) {
        qrx::WriteProfileString("OPTION", "OpeLog_Flag", "1", UserIniPath);
        qrx::WriteProfileString("OPTION", "OpeLog_Path", path, UserIniPath);
    }
};

TEST_F(OpeLogTest, OffUntilSwitchedOn) {
    StartOpeLog();
    EXPECT_FALSE(OpeLogOn());
    AppendOpeLog("x");
    EXPECT_FALSE(qrx::DirectoryExists("C:\\JOV\\OPELOG"));
}

TEST_F(OpeLogTest, LinesAndFolderWithOrWithoutBackslash) {
    for (const char* path : {"C:\\LOGS", "C:\\LOGS\\"}) {
        SCOPED_TRACE(path);
        ResetOpeLog();
        SwitchOn(path);
        StartOpeLog();
        ASSERT_TRUE(OpeLogOn());
        EXPECT_EQ(OpeLogFolder(), "C:\\LOGS\\");
    }
    qrx::LocalTime t = qrx::GetLocalTime();
    char name[64];
    std::snprintf(name, sizeof name, "C:\\LOGS\\OpeLog_%04d%02d%02d.txt", t.year, t.month, t.day);
    EXPECT_EQ(OpeLogFilePath(), name);
    AppendOpeLog(SJ("▼▼▼プログラム開始▼▼▼"));
    char head[32];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d\t04321\t", t.hour, t.minute, t.second);
    EXPECT_EQ(ReadFile(name), head + SJ("▼▼▼プログラム開始▼▼▼") + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(qrx::ToLinuxPath("C:\\LOGS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A log folder a group shares: a file another member made beforehand under
// the day's name is no log of the user's, and is left as it was.
TEST_F(OpeLogTest, ADaysFileAnotherMadeIsLeftAsItWas) {
    qrx::testing::MakeFolders("C:\\LOGS");
    ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\LOGS").c_str(), 02775), 0);
    SwitchOn("C:\\LOGS");
    StartOpeLog();
    ASSERT_TRUE(OpeLogOn());
    WriteFile(OpeLogFilePath(), "another's lines\n");
    const std::string linux = qrx::ToLinuxPath(OpeLogFilePath());
    ASSERT_EQ(::chown(linux.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(linux.c_str(), 0666), 0);
    AppendOpeLog("the user's line");
    EXPECT_EQ(ReadFile(OpeLogFilePath()), "another's lines\n");
}

// A log folder another member made where the user's is looked for (the
// default OPELOG, or one the shared settings name), open to the group, with
// a second name of a document of the user's at the day's log name: the
// document is left as it was, and the log goes into a folder of the user's
// own beside it. When that name is taken by another's too, nothing is
// logged, and the next operation says why.
TEST_F(OpeLogTest, AFolderAnotherMadeIsNotUsed) {
    struct Case {
        const char* setting;  // OpeLog_Path; "" for the default
        const char* folder;
        bool besideTaken;
    } cases[] = {
        {"", "C:\\JOV\\OPELOG", false},
        {"C:\\TEAM\\LOGS", "C:\\TEAM\\LOGS", false},
        {"", "C:\\JOV\\OPELOG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.besideTaken ? " beside taken" : ""));
        ResetOpeLog();
        qrx::StartRunForTest();
        qrx::testing::MakeFolders(c.folder);
        const std::string folder = qrx::ToLinuxPath(c.folder);
        ASSERT_EQ(::chmod(folder.c_str(), 02777), 0);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        const std::string beside = std::string(c.folder) + "." + std::to_string(::geteuid());
        if (c.besideTaken) {
            qrx::testing::MakeFolders(beside);
            ASSERT_EQ(::chown(qrx::ToLinuxPath(beside).c_str(), 65534, 65534), 0);
        }
        qrx::testing::MakeFolders("C:\\DOCS");
        WriteFile("C:\\DOCS\\report.wqd", "the user's document");
        const std::string document = qrx::ToLinuxPath("C:\\DOCS\\report.wqd");
        ASSERT_EQ(::chmod(document.c_str(), 0664), 0);
        const qrx::LocalTime t = qrx::GetLocalTime();
        char name[64];
        std::snprintf(name, sizeof name, "/OpeLog_%04d%02d%02d.txt", t.year, t.month, t.day);
        ASSERT_EQ(::link(document.c_str(), (folder + name).c_str()), 0);
        SwitchOn(c.setting);
        qrx::testing::MessageBoxRecorder boxes;
        {
            qrx::WriteOperation op(0, "test");
            StartOpeLog();
            AppendOpeLog("the user's line");
        }
        EXPECT_EQ(ReadFile("C:\\DOCS\\report.wqd"), "the user's document");
        struct stat st {};
        ASSERT_EQ(::stat(document.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0664u);
        if (!c.besideTaken) {
            ASSERT_TRUE(OpeLogOn());
            EXPECT_EQ(OpeLogFolder(), beside + "\\");
            EXPECT_NE(ReadFile(OpeLogFilePath()).find("the user's line"), std::string::npos);
            ASSERT_EQ(::stat(qrx::ToLinuxPath(beside).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            EXPECT_FALSE(OpeLogOn());
            ASSERT_EQ(boxes.Calls().size(), 1u);
            const std::string said = qrx::Cp932ToUtf8(boxes.Calls()[0].text);
            EXPECT_NE(said.find("操作ログを書き込めません。"), std::string::npos) << said;
            // Both folders tried, each with its cause.
            EXPECT_NE(said.find("ログフォルダが他のユーザのフォルダのため使えません。\n" + folder), std::string::npos)
                << said;
            EXPECT_NE(said.find("ログフォルダが他のユーザのフォルダのため使えません。\n" + qrx::ToLinuxPath(beside)),
                      std::string::npos)
                << said;
        }
        std::filesystem::remove_all(qrx::ToLinuxPath("C:\\JOV\\OPELOG"));
        std::filesystem::remove_all(qrx::ToLinuxPath("C:\\TEAM"));
        std::filesystem::remove_all(qrx::ToLinuxPath(beside));
    }
}

// A name or a reply with a line break or another control byte: each line
// of the log stays one line, the byte shown, never written as it is.
TEST_F(OpeLogTest, ControlBytesOfANameStartNoLine) {
    SwitchOn("");
    StartOpeLog();
    ASSERT_TRUE(OpeLogOn());
    const qrx::LocalTime t = qrx::GetLocalTime();
    char head[32];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d\t04321\t", t.hour, t.minute, t.second);
    AppendOpeLog(SJ("名前を付けて保存 ") + "C:\\report\nssh-ed25519 AAAA member.wqd");
    AppendOpeLog("a\r\x1B[2Jb\x7F" + SJ("表") + "\t");
    AppendOpeLogServerInfo("WQD_RCV=http://h/r\rforged\nDOC=x\x0By\r\n");
    EXPECT_EQ(ReadFile(OpeLogFilePath()), head + SJ("名前を付けて保存 ") +
                                              "C:\\report<0A>ssh-ed25519 AAAA member.wqd\n" + head +
                                              "a<0D><1B>[2Jb<7F>" + SJ("表") + "<09>\n" + head +
                                              "WQD_RCV=http://h/r<0D>forged\n" + head + "DOC=x<0B>y\n");
}

// The folder the group's settings name outside the data root: the log and
// the copies of the user's documents never go there; the default folder
// stands in, and the next operation says which entry was passed over. The
// user's own settings name any folder as before.
TEST_F(OpeLogTest, TheGroupsSettingsNameNoFolderOutsideTheRoot) {
    const std::string outside = OutsideRoot();
    const std::string named = qrx::ToWindowsPath(outside + "/logs");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    WriteFile("C:\\TEMP\\doc.wqd", "the user's document");
    for (const mode_t jovMode : {mode_t(02775), mode_t(0755)}) {
        SCOPED_TRACE(jovMode);
        ResetOpeLog();
        qrx::StartRunForTest();
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside + "/logs");
        ASSERT_EQ(::chmod((outside + "/logs").c_str(), 0700), 0);
        SwitchOn(named.c_str());
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), jovMode), 0);
        qrx::testing::MessageBoxRecorder boxes;
        {
            qrx::WriteOperation op(0, "test");
            StartOpeLog();
            AppendOpeLog("the user's line");
            CopyOpeLogBefore("C:\\TEMP\\doc.wqd");
        }
        ASSERT_TRUE(OpeLogOn());
        if (jovMode == 0755) {
            EXPECT_EQ(OpeLogFolder(), named + "\\");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside + "/logs"), {}), 2);
            EXPECT_TRUE(boxes.Calls().empty());
            continue;
        }
        EXPECT_EQ(OpeLogFolder(), "C:\\JOV\\OPELOG\\");
        EXPECT_NE(ReadFile(OpeLogFilePath()).find("the user's line"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_empty(outside + "/logs"));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        const std::string said = qrx::Cp932ToUtf8(boxes.Calls()[0].text);
        EXPECT_NE(said.find("C:\\JOV\\QRXWEB.INI の [OPTION] OpeLog_Path に指定された次の場所は使いません。C:\\JOV "
                            "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\n" +
                            qrx::Cp932ToUtf8(named) + "（データフォルダの外にあります：" + Root() + "）"),
                  std::string::npos)
            << said;
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(OpeLogTest, MissingParentDropsLines) {
    SwitchOn("C:\\NOPARENT\\LOGS");
    StartOpeLog();
    AppendOpeLog("x");
    EXPECT_FALSE(qrx::DirectoryExists("C:\\NOPARENT"));
}

TEST_F(OpeLogTest, ServerInformationHidesIdentifiers) {
    SwitchOn("");
    StartOpeLog();
    AppendOpeLogServerInfo("WQD_RCV=http://h/r\nSID=secret1\r\nUID=u2\nEMPTY=\nGID=g3");
    std::string log = ReadFile(OpeLogFilePath());
    EXPECT_NE(log.find("\tWQD_RCV=http://h/r\n"), std::string::npos);
    EXPECT_NE(log.find("\tSID=***\n"), std::string::npos);
    EXPECT_NE(log.find("\tEMPTY=\n"), std::string::npos);
    for (const char* secret : {"secret1", "u2", "g3"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(OpeLogTest, PackageCopiesAndTheirFailure) {
    SwitchOn("");
    StartOpeLog();
    WriteFile("C:\\TEMP\\doc.wqd", "package");
    CopyOpeLogBefore("C:\\TEMP\\doc.wqd");
    CopyOpeLogAfter("C:\\TEMP\\missing.wqd");
    std::string log = ReadFile(OpeLogFilePath());
    EXPECT_NE(log.find(SJ("編集前WQDファイル：OpeLog_")), std::string::npos);
    EXPECT_NE(log.find(SJ("編集後ファイルコピーエラー")), std::string::npos);
    EXPECT_NE(log.find(SJ("コピー元ファイル：") + "C:\\TEMP\\missing.wqd"), std::string::npos);
    EXPECT_NE(log.find(SJ("コピー先ファイル：") + OpeLogFolder() + "OpeLog_"), std::string::npos);
    auto copies = qrx::FindFiles(OpeLogFolder() + "*.wqd");
    ASSERT_EQ(copies.size(), 1u);
}

// The uploaded copy this process wrote is its own to replace at the next
// upload; one it could not replace (its file kept by another program) is
// said as a log file, not as a settings file, and stays as it was.
TEST_F(OpeLogTest, AnOwnCopyNotReplacedIsSaidAsALog) {
    SwitchOn("");
    StartOpeLog();
    ASSERT_TRUE(OpeLogOn());
    WriteFile("C:\\TEMP\\doc.wqd", "the first upload");
    CopyOpeLogAfter("C:\\TEMP\\doc.wqd");
    const qrx::LocalTime t = qrx::GetLocalTime();
    char name[64];
    std::snprintf(name, sizeof name, "OpeLog_%04d%02d%02d_%02d%02d%02d_UP.wqd", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    const std::string copy = OpeLogFolder() + name;
    ASSERT_EQ(ReadFile(copy), "the first upload");
    WriteFile("C:\\TEMP\\doc.wqd", "the second upload");
    CopyOpeLogAfter("C:\\TEMP\\doc.wqd");
    EXPECT_EQ(ReadFile(copy), "the second upload");
    EXPECT_EQ(qrx::FindFiles(OpeLogFolder() + "*.wqd").size(), 1u);

    qrx::SetRewriteLockWaitForTest(300);
    qrx::testing::LockKeptElsewhere kept(copy);
    ASSERT_TRUE(kept.Kept());
    qrx::testing::MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        WriteFile("C:\\TEMP\\doc.wqd", "the third upload");
        CopyOpeLogAfter("C:\\TEMP\\doc.wqd");
    }
    qrx::SetRewriteLockWaitForTest(0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text.find(SJ("ログファイルに書き込めませんでした。") + "\n" + copy), 0u)
        << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
    EXPECT_EQ(boxes.Calls()[0].text.find(SJ("設定ファイル")), std::string::npos);
    EXPECT_EQ(ReadFile(copy), "the second upload");
}

// Two runs started in the same second: each keeps its own copies. The
// later one takes the same name with a number before the extension, never
// the earlier one's file, and each log line names the file it wrote; each
// run replaces only its own uploaded copy.
TEST_F(OpeLogTest, TwoRunsInOneSecondEachKeepTheirOwnCopies) {
    SwitchOn("");
    const qrx::LocalTime t = qrx::GetLocalTime();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "OpeLog_%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    struct Run {
        int pid;
        std::string before, after;  // the names its copies take
    } runs[] = {
        {4321, std::string(stamp) + ".wqd", std::string(stamp) + "_UP.wqd"},
        {4322, std::string(stamp) + "_2.wqd", std::string(stamp) + "_UP_2.wqd"},
        {4323, std::string(stamp) + "_3.wqd", std::string(stamp) + "_UP_3.wqd"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.pid);
        ResetOpeLog();
        qrx::SetProcessIdForTest(r.pid);
        StartOpeLog();
        ASSERT_TRUE(OpeLogOn());
        const std::string who = std::to_string(r.pid);
        WriteFile("C:\\TEMP\\doc.wqd", "opened by " + who);
        CopyOpeLogBefore("C:\\TEMP\\doc.wqd");
        for (const char* upload : {"first", "second"}) {
            WriteFile("C:\\TEMP\\doc.wqd", std::string(upload) + " upload by " + who);
            CopyOpeLogAfter("C:\\TEMP\\doc.wqd");
        }
    }
    EXPECT_EQ(qrx::FindFiles(OpeLogFolder() + "*.wqd").size(), 6u);
    const std::string log = ReadFile(OpeLogFilePath());
    for (const Run& r : runs) {
        SCOPED_TRACE(r.pid);
        const std::string who = std::to_string(r.pid);
        EXPECT_EQ(ReadFile(OpeLogFolder() + r.before), "opened by " + who);
        EXPECT_EQ(ReadFile(OpeLogFolder() + r.after), "second upload by " + who);
        char head[32];
        std::snprintf(head, sizeof head, "%02d:%02d:%02d\t%05d\t", t.hour, t.minute, t.second, r.pid);
        EXPECT_NE(log.find(head + SJ("編集前WQDファイル：") + r.before + "\n"), std::string::npos) << log;
        const std::string after = head + SJ("編集後WQDファイル：") + r.after + "\n";
        const size_t first = log.find(after);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_NE(log.find(after, first + 1), std::string::npos) << log;
    }
}

// The log's folder the start took is the one every line and copy goes
// into: another member who exchanges it for an open folder of theirs
// afterwards receives nothing, and the user's folder, wherever it has gone,
// has the log and the copies.
TEST_F(OpeLogTest, TheFolderTheStartTookIsTheOneWrittenInto) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    SwitchOn("");
    StartOpeLog();
    ASSERT_TRUE(OpeLogOn());
    ASSERT_EQ(OpeLogFolder(), "C:\\JOV\\OPELOG\\");
    // The member's open folder takes the log folder's name.
    const std::string theirs = jov + "/THEIRS";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, (jov + "/OPELOG").c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE), 0);
    WriteFile("C:\\TEMP\\doc.wqd", "the user's document");
    AppendOpeLog("the user's line");
    CopyOpeLogBefore("C:\\TEMP\\doc.wqd");
    CopyOpeLogAfter("C:\\TEMP\\doc.wqd");
    EXPECT_TRUE(std::filesystem::is_empty(jov + "/OPELOG"));
    // The user's folder, now under the member's name, has them all.
    const std::string log = qrx::testing::ReadLinuxFile(
        theirs + "/" + std::filesystem::path(qrx::ToLinuxPath(OpeLogFilePath())).filename().string());
    EXPECT_NE(log.find("the user's line"), std::string::npos);
    size_t copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(theirs))
        if (e.path().extension() == ".wqd") {
            ++copies;
            EXPECT_EQ(qrx::testing::ReadLinuxFile(e.path().string()), "the user's document");
        }
    EXPECT_EQ(copies, 2u);
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(OpeLogTest, DateDialogStartsFromAClampedDate) {
    qrx::LocalTime now = qrx::GetLocalTime();
    struct Case {
        const char* text;
        int y, m, d;  // 0: today's
    } cases[] = {
        {"", 0, 0, 0},
        {"2005/13/40", 2005, 0, 0},
        {"1899/05/06", 0, 5, 6},
        {"2005/02/30", 2005, 2, -1},
        {"2004/02/29", 2004, 2, 29},
        {"abc", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DialogDate d = InitialDialogDate(c.text);
        EXPECT_EQ(d.year, c.y ? c.y : now.year);
        EXPECT_EQ(d.month, c.m ? c.m : now.month);
        if (c.d > 0) {
            EXPECT_EQ(d.day, c.d);
        }
        if (c.d == 0) {
            EXPECT_EQ(d.day, now.day);
        }
        if (c.d < 0) {
            EXPECT_LE(d.day, 28);
        }
    }
    std::string out;
    EXPECT_TRUE(FormatDialogDate("2005/1/2", out));
    EXPECT_EQ(out, "2005/01/02");
    EXPECT_FALSE(FormatDialogDate("2005/02/30", out));
}

}  // namespace
