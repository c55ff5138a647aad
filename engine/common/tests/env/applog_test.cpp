#include "engine/common/env/applog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "engine/common/env/sysenv.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/winpath.h"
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
    static std::string Breaks(int n) {
        std::string s = "a";
        for (int i = 0; i < n; ++i) s += "\nb";
        return s;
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

TEST_F(AppLog, TwelveBreakRule) {
    struct Case {
        int breaks;
        int indented;
        bool mark;
    } cases[] = {
        {0, 0, false}, {1, 1, false}, {11, 11, false}, {12, 12, true}, {14, 12, true},
    };
    for (const auto& c : cases) {
        std::string body = IndentLogBody(Breaks(c.breaks));
        size_t indented = 0;
        for (size_t p = body.find("\n\t\t\t"); p != std::string::npos; p = body.find("\n\t\t\t", p + 1)) ++indented;
        EXPECT_EQ(int(indented), c.indented) << c.breaks;
        EXPECT_EQ(body.size() >= 6 && body.compare(body.size() - 6, 6, "NG 10!") == 0, c.mark) << c.breaks;
    }
}

TEST_F(AppLog, DebugLogLineFormat) {
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=C:\\LOG\\dbg.txt\r\n");
    qrx::testing::MakeFolders("C:\\LOG\\");
    ReadDbgLogSetting();
    ASSERT_TRUE(IsDbgLogOn());
    WriteDbgLog("a\nb");
    WriteDbgLogInts(1, -2, 3);
    EXPECT_EQ(ReadFile("C:\\LOG\\dbg.txt"),
              "2013/05/07 09:08:07\t00042\t\ta\r\n\t\t\tb\r\n"
              "2013/05/07 09:08:07\t00042\t\t1,-2,3\r\n\t\t\t\r\n");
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

}  // namespace
