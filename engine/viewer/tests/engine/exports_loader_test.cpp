// The engine as the host sees it: loaded by name, its 31 entry points bound
// by name, and driven through them in the host's order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/viewer/exports/qrxwin_api.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "engine/viewer/tests/engine/host_window.h"
#include "platform/dynlib.h"
#include "platform/ui/message_loop.h"

namespace {

using engine_test::EngineTest;
using engine_test::HostWindows;
using Lines = std::vector<std::string>;

// Fixture that adds a loaded QRXWIN.DLL to the base engine fixture, so that the tests reach the
// engine through looked-up addresses and not through linked calls.
class LoadedEngine : public EngineTest {
protected:
    // If the base setup fails fatally, ASSERT_NO_FATAL_FAILURE returns here, so the library is not
    // loaded and lib stays null.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        lib = qrx::LoadLibraryByName("QRXWIN.DLL");
        ASSERT_NE(lib, nullptr);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, hence the null check. The library
    // is released before the base fixture is torn down, the reverse of the setup order.
    void TearDown() override {
        if (lib) qrx::FreeLibraryHandle(lib);
        EngineTest::TearDown();
    }
    // Fn is not checked against the export, so the caller must pair each name with its own
    // function type. A missing name is recorded as a non-fatal failure and null is returned,
    // because ASSERT macros cannot be used in a function that returns a value.
    template <class Fn>
    Fn Get(const char* name) {
        auto fn = reinterpret_cast<Fn>(qrx::GetProcAddressByName(lib, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    // Keeps the log lines that begin with "Qelto", in log order; rfind with position 0 can match
    // at the start only.
    Lines EntryLines() {
        Lines out;
        for (const std::string& l : TakeLog())
            if (l.rfind("Qelto", 0) == 0) out.push_back(l);
        return out;
    }
    qrx::LibraryHandle lib = nullptr;
};

TEST_F(LoadedEngine, ExportsExactlyTheEntryPoints) {
    int found = 0;
    for (const char* name : kQeltoExportNames) {
        SCOPED_TRACE(name);
        EXPECT_NE(qrx::GetProcAddressByName(lib, name), nullptr);
        ++found;
    }
    // The loop alone would still pass if a name were dropped from the table; the count catches
    // that.
    EXPECT_EQ(found, 31);
    // Ours beside them, which a host binds when it is there.
    EXPECT_NE(qrx::GetProcAddressByName(lib, kQeltoDigestMemName), nullptr);
    // The work behind them stays inside.
    for (const char* hidden : {"_Z13EngineOpenDocmPKcPci", "_Z12EngineCreatemm", "_Z12BlockOpeLocki",
                               "_Z14LockBlockCountv", "EngineStart", "BlockOpeLock"})
        EXPECT_EQ(qrx::GetProcAddressByName(lib, hidden), nullptr) << hidden;
}

// No window is created here. The failure value differs by entry point: 1 for the button calls, 0
// for lock, idle and command, -1 for the two memory calls.
TEST_F(LoadedEngine, WithoutWindowTheLoadedEntryPointsAnswerTheirFailureValues) {
    EXPECT_EQ(Get<QeltoChkBtnFn>("QeltoChkBtn")(3), 1);
    EXPECT_EQ(Get<QeltoRunBtnFn>("QeltoRunBtn")(3), 1);
    EXPECT_EQ(Get<QeltoOpeLockFn>("QeltoOpeLock")(0), 0);
    EXPECT_EQ(Get<QeltoIdleActionFn>("QeltoIdleAction")(0), 0);
    EXPECT_EQ(Get<QeltoSaveMemFn>("QeltoSaveMem")(nullptr), -1);
    unsigned char digest[32];
    EXPECT_EQ(Get<QeltoDigestMemFn>(kQeltoDigestMemName)(digest), -1);
    EXPECT_EQ(Get<QeltoCommandCallFn>("QeltoCommandCall")("set_directprintmode"), 0);
    // Starting from 5 shows that the call writes to both: left untouched, the sum would be 10.
    int w = 5, h = 5;
    Get<QeltoGetPGSizeFn>("QeltoGetPGSize")(&w, &h);
    EXPECT_EQ(w + h, 0);
}

extern "C" int RetOnlyAnswer() { return 0; }

// The host's order (start, register, window, open, size, commands, delete,
// end) and the browser's (the open before the window).
TEST_F(LoadedEngine, CallOrderThroughTheLoadedEngineInBothOrders) {
    WriteFile("C:\\IN\\sample1.wqd", engine_test::SampleBytes("sample1.wqd"));
    WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
    WriteFile("C:\\TALVEX\\RENDAK.EXE", engine_test::UnitProgram());
    // Logging has to be on before start(), whose own lines are the first ones expected below.
    ASSERT_NO_FATAL_FAILURE(LogOn());
    auto start = Get<QeltoStartFn>("QeltoStart");
    auto end = Get<QeltoEndFn>("QeltoEnd");
    auto setRetOnly = Get<QeltoSetAdrRetOnlyFn>("QeltoSetAdrRetOnly");
    auto create = Get<QeltoCreateFn>("QeltoCreate");
    auto open = Get<QeltoOpenDocFn>("QeltoOpenDoc");
    auto resize = Get<QeltoReSizeFn>("QeltoReSize");
    auto chkBtn = Get<QeltoChkBtnFn>("QeltoChkBtn");
    auto chgDoc = Get<QeltoChgDocFn>("QeltoChgDoc");
    auto del = Get<QeltoDeleteFn>("QeltoDelete");
    // Get only records a missing export, so this stops the test before a null pointer is called.
    ASSERT_TRUE(start && end && setRetOnly && create && open && resize && chkBtn && chgDoc && del);

    // Both rounds use the same loaded library, so the second also checks that start() works again
    // after end().
    for (bool openFirst : {false, true}) {
        SCOPED_TRACE(openFirst ? "open first" : "window first");
        HostWindows host;
        std::vector<char> dbuf(10000, '\0');
        start();
        setRetOnly(RetOnlyAnswer);
        int rc = 0;
        if (openFirst) rc = open(0, "C:\\IN\\sample1.wqd", dbuf.data(), 0);
        qrx::Hwnd frame = create(host.view->Handle(), 0);
        ASSERT_NE(frame, 0u);
        if (!openFirst) rc = open(0, "C:\\IN\\sample1.wqd", dbuf.data(), 0);
        EXPECT_NE(rc, -1);
        // Without a window the open must return exactly 0; with one, anything but -1 passes.
        if (openFirst) {
            EXPECT_EQ(rc, 0);
        }
        resize(320, 240);
        qrx::PumpMessages();
        EXPECT_EQ(qrx::WindowFromHandle(frame)->GetWindowRect().Width(), 320);
        EXPECT_EQ(chgDoc(-1), 0);
        EXPECT_NE(chkBtn(3), -1);
        del();
        EXPECT_FALSE(qrx::IsWindow(frame));
        // With the window gone, the answer is again the 1 given when none was ever created.
        EXPECT_EQ(chkBtn(3), 1);
        end();

        // The expected log is built in call order: four start lines, the open and create pairs in
        // this round's order, then seven tail lines, 15 in all. The chkBtn calls have no entry, so
        // a "QeltoChkBtn" line in the log would fail the comparison.
        Lines expect = {"QeltoStart() Start", "QeltoStart() End", "QeltoSetAdrRetOnly Start", "QeltoSetAdrRetOnly End"};
        Lines openLines = {"QeltoOpenDoc() Start", "QeltoOpenDoc() End"};
        Lines createLines = {"QeltoCreate Start", "QeltoCreate End"};
        const Lines& first = openFirst ? openLines : createLines;
        const Lines& second = openFirst ? createLines : openLines;
        expect.insert(expect.end(), first.begin(), first.end());
        expect.insert(expect.end(), second.begin(), second.end());
        // QeltoChgDoc is expected to log a Start line but no End line for the -1 call.
        Lines tail = {"QeltoReSize Start", "QeltoReSize End",  "QeltoChgDoc Start", "QeltoDelete Start",
                      "QeltoDelete End",   "QeltoEnd() Start", "QeltoEnd() End"};
        expect.insert(expect.end(), tail.begin(), tail.end());
        Lines got = EntryLines();
        // Button commands run by the open (entry fields emphasised for a
        // re-editable package) come between its own lines.
        Lines filtered;
        // Drops QeltoRunBtn lines wherever they occur, so their number and position are not
        // checked.
        for (const std::string& l : got)
            if (l.rfind("QeltoRunBtn", 0) != 0) filtered.push_back(l);
        EXPECT_EQ(filtered, expect);
    }
}

}  // namespace
