// Registering the host's call-backs and calling them through the wrappers.
#include "engine/common/env/host_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "platform/cp932.h"

namespace {

using engine_test::EngineTest;
using HostCallbacksTest = EngineTest;

// Drives the host's call-back slots from both ends: plain C functions are registered through the
// EngineSetAdr calls and reached again through the Host wrappers, and the tests compare what
// arrives and what comes back. Several fakes append their arguments to one shared string, so a
// single comparison checks both the arguments and the order of the calls. The date fakes keep the
// value they were handed instead. Both strings outlive a test, so a test clears or overwrites them
// before it reads them.
std::string g_calls;
std::string g_seen;

extern "C" {
int FakeCprog(const char* p, const char* path, int size, const char* time) {
    g_calls += std::string("cprog:") + p + "," + path + "," + std::to_string(size) + "," + time + ";";
    return 0;
}
int FakePrtrun(const char* path) {
    g_calls += std::string("prtrun:") + path + ";";
    // Not 0, so the test can tell that the wrapper hands on the call-back's own answer.
    return 3;
}
int OtherPrtrun(const char*) { return 9; }
int FakeMultiUp(const char* paths) {
    // Each path NUL-terminated, an empty one at the end.
    for (const char* p = paths; *p; p += std::strlen(p) + 1) g_calls += std::string("up:") + p + ";";
    return 0;
}
int FakeInet(const char* frame, const char* address) {
    g_calls += std::string("inet:") + frame + "," + address + ";";
    return 0;
}
int FakeRetOnly() { return 0; }
int FakeGetFile(const char* address, const char* file) {
    g_calls += std::string("get:") + address + "," + file + ";";
    // An empty slot answers -1 too, so only the entry in g_calls proves that this call was made.
    return -1;
}
int FakeSprog(const char* prog, const char* params, char* reply, std::size_t replySize, const char*, const char*) {
    g_calls += std::string("sprog:") + prog + "," + params + ";";
    // sizeof counts the terminating NUL, so the nine characters need a reply area of at least 10
    // bytes.
    if (replySize < sizeof "RESULT=OK") return -1;
    std::strcpy(reply, "RESULT=OK");
    return 0;
}
int DateOk(const char* title, char* value) {
    // Copied before the strcpy, because value is both the input and the place for the answer.
    g_seen = value;
    std::strcpy(value, "2026/12/14");
    return 0;
}
int DateCancel(const char*, char* value) {
    g_seen = value;
    return -1;
}
}

TEST_F(HostCallbacksTest, UnregisteredSlotsAnswerMinusOneAndRegisteredOnesAreCalled) {
    g_calls.clear();
    char reply[64] = "";
    char date[16] = "x";
    // The written NUL after b.txt ends the second path, and the literal's own terminator then
    // forms the empty path that stops the loop in FakeMultiUp.
    const char paths[] = "C:\\a.txt\0C:\\b.txt\0";
    EXPECT_EQ(HostCPROG("P", "C:\\P.EXE", 10, "t"), -1);
    EXPECT_EQ(HostCallSPROG("S", "a=1", reply, sizeof reply, nullptr, nullptr), -1);
    EXPECT_EQ(HostPRTRUN("C:\\f"), -1);
    EXPECT_EQ(HostMultiUp(paths), -1);
    EXPECT_EQ(HostCallInet("_blank", "http://h/"), -1);
    EXPECT_EQ(HostRetOnly(), -1);
    EXPECT_EQ(HostDateDlg("T", date, sizeof date), -1);
    EXPECT_EQ(HostGetFile("http://h/f", "C:\\f"), -1);
    EXPECT_EQ(g_calls, "");

    EngineSetAdrCPROG(FakeCprog);
    EngineSetAdrCallSPROG(FakeSprog);
    EngineSetAdrPRTRUN(FakePrtrun);
    EngineSetAdrMultiUp(FakeMultiUp);
    EngineSetAdrCallInet(FakeInet);
    EngineSetAdrRetOnly(FakeRetOnly);
    EngineSetAdrDateDlg(DateOk);
    EngineSetAdrGetFile(FakeGetFile);
    EXPECT_EQ(HostCPROG("P", "C:\\P.EXE", 10, "t"), 0);
    EXPECT_EQ(HostCallSPROG("S", "a=1", reply, sizeof reply, nullptr, nullptr), 0);
    EXPECT_STREQ(reply, "RESULT=OK");
    EXPECT_EQ(HostPRTRUN("C:\\f"), 3);
    EXPECT_EQ(HostMultiUp(paths), 0);
    EXPECT_EQ(HostCallInet("_blank", "http://h/"), 0);
    EXPECT_EQ(HostRetOnly(), 0);
    EXPECT_EQ(HostGetFile("http://h/f", "C:\\f"), -1);
    // One entry for each recorded call, in call order, except that the path list leaves two.
    // FakeRetOnly records nothing.
    EXPECT_EQ(g_calls,
              "cprog:P,C:\\P.EXE,10,t;sprog:S,a=1;prtrun:C:\\f;up:C:\\a.txt;up:C:\\b.txt;inet:_blank,http://h/;"
              "get:http://h/f,C:\\f;");

    // A later registration replaces, a null one unregisters.
    EngineSetAdrPRTRUN(OtherPrtrun);
    EXPECT_EQ(HostPRTRUN("C:\\f"), 9);
    EngineSetAdrPRTRUN(nullptr);
    EXPECT_EQ(HostPRTRUN("C:\\f"), -1);
}

TEST_F(HostCallbacksTest, DateDialogWritesTheValueBackWhateverTheAnswer) {
    char value[32] = "R6/1/1";
    EngineSetAdrDateDlg(DateOk);
    EXPECT_EQ(HostDateDlg("T", value, sizeof value), 0);
    EXPECT_EQ(g_seen, "R6/1/1");
    EXPECT_STREQ(value, "2026/12/14");

    EngineSetAdrDateDlg(DateCancel);
    EXPECT_EQ(HostDateDlg("T", value, sizeof value), -1);
    EXPECT_STREQ(value, "2026/12/14");  // the dialog left it unchanged
}

TEST_F(HostCallbacksTest, DateDialogValuesAreBoundedBothWays) {
    // An over-long value goes in cut to the dialog's area, at a whole character.
    std::string longValue = std::string(kDateDlgArea - 2, 'a') + qrx::SJ("日");
    // The text is kDateDlgArea - 2 letters and one double-byte character. Beside the NUL the area
    // has a single byte left after the letters, which would hold only half of that character, so
    // the whole character is dropped.
    std::vector<char> value(longValue.begin(), longValue.end());
    value.push_back('\0');
    EngineSetAdrDateDlg(DateCancel);
    EXPECT_EQ(HostDateDlg("T", value.data(), value.size()), -1);
    EXPECT_EQ(g_seen.size(), kDateDlgArea - 2);
    // The answer comes back cut to the caller's buffer.
    char small[5];
    std::memset(small, 'X', sizeof small);
    // Only the first byte is cleared, so the value going in is empty while the fifth byte stays
    // 'X' as a guard behind the 4 bytes announced to the wrapper.
    small[0] = '\0';
    EngineSetAdrDateDlg(DateOk);
    EXPECT_EQ(HostDateDlg("T", small, 4), 0);
    // Four bytes hold three characters and the NUL, so "2026/12/14" comes back as "202".
    EXPECT_STREQ(small, "202");
    EXPECT_EQ(small[4], 'X');
}

TEST_F(HostCallbacksTest, DateDialogWritesItsOperationLogLineFirst) {
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=1\r\nOpeLog_Path=C:\\OPE\r\n");
    Package().EditingAllowed = 1;  // the operation log is kept only for an editable package
    // The ini file and the permission are set before this call, and it is called again below once
    // the file has changed.
    InitOpeLog();
    ASSERT_TRUE(IsOpeLogOn());
    char value[8] = "";
    EXPECT_EQ(HostDateDlg("T", value, sizeof value), -1);  // written even when not registered
    std::string log = ReadFile(OpeLogFileName());
    EXPECT_NE(log.find(qrx::SJ("日付入力")), std::string::npos) << log;
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nOpeLog_Flag=0\r\n");
    InitOpeLog();
    EXPECT_FALSE(IsOpeLogOn());
}

}  // namespace
