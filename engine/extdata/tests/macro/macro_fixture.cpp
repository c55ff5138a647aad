/*
 * Gives a macro test a clean start by replacing process-wide hooks with fakes that record. Host
 * callbacks write text lines into the one static HostLog, while the opener and CSV fetch append to
 * the fixture's own vectors, and tests compare those records. SetUp resets the log because it
 * outlives a single test, and TearDown uninstalls the hooks before the base class cleans up.
 */
#include "engine/extdata/tests/macro/macro_fixture.h"

namespace macro_test {

HostLog& Host() {
    static HostLog log;
    return log;
}

namespace {
int FakeCprog(const char* program, const char* localPath, int size, const char*) {
    Host().calls.push_back(std::string("CPROG ") + program + " " + localPath + " " + std::to_string(size));
    return Host().cprogAnswer;
}
int FakeCallInet(const char* frame, const char* address) {
    Host().calls.push_back(std::string("INET ") + frame + " " + address);
    return 0;
}
int FakeRetOnly() {
    Host().calls.push_back("RETONLY");
    return 0;
}
}  // namespace

void MacroTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
    ResetSysEnvForTest();
    SysEnvInit(0, "C:\\PROG\\QRXWEB.EXE", 0);
    Host() = HostLog{};
    HostCallbacks& h = GetHostCallbacks();
    h.cprog = &FakeCprog;
    h.callInet = &FakeCallInet;
    h.retOnly = &FakeRetOnly;
    SetDesktopOpenerForTest([this](const std::string& p) {
        opened.push_back(p);
        return true;
    });
    SetGetCsvForTest([this](int, int, const char* base, const char*, const char*, const char*) {
        getCsv.push_back(base);
        return 0;
    });
    GetMacroViewerOps() = MacroViewerOps{};
    Package().ServerInfoText.clear();
    CalcReturnWord().clear();
    SetCalcPollIntervalForTest(5);
    CreateSessionTempFolder();
}

void MacroTest::TearDown() {
    RemoveSessionTempFolder();
    // The installed lambdas hold this fixture's pointer, so they must go before the object is
    // destroyed.
    SetDesktopOpenerForTest(nullptr);
    SetGetCsvForTest(nullptr);
    GetMacroViewerOps() = MacroViewerOps{};
    GetHostCallbacks() = HostCallbacks{};
    Package().ServerInfoText.clear();
    ResetSysEnvForTest();
    QrxTest::TearDown();
}

std::vector<std::string> MacroTest::Boxes() const {
    std::vector<std::string> out;
    // The consent asked before a program's first start is not counted here.
    for (const auto& c : boxes.Calls())
        if ((c.style & 0xF) != qrx::MB_YESNO) out.push_back(qrx::Cp932ToUtf8(c.text));
    return out;
}

}  // namespace macro_test
