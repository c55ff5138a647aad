// Every entry point before the engine window exists: the failure values,
// nothing touched, and the debug-log lines written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/window.h"

namespace {

using engine_test::EngineTest;
using Lines = std::vector<std::string>;

// Calls the engine's entry points while no engine window exists and checks what they return
// together with the debug-log lines they write. NoWindow switches the log on after EngineTest has
// reset the engine. TakeLog returns the lines so far and empties the file, so each comparison sees
// only the calls made since the last one. Output arguments, message boxes and engine state are
// checked where a call could touch them.
class NoWindow : public EngineTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up ends only that function; the macro also stops this
        // one before the log is switched on.
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        LogOn();
    }
};

TEST_F(NoWindow, EveryEntryPointAnswersItsFailureValueAndLogsItsLines) {
    // Shared by several rows: EngineGetGDInfo gets its start and byte 256 as two separate outputs.
    char buf[300];
    char file[] = "C:\\OUT\\x.wqd";
    struct Case {
        const char* name;
        // Wrapped to return an int so that every entry point fits the table. PPMsg turns its
        // answer into 0 or 1, PrintDirect reads back uploadPrint, and ReSize and Delete return a
        // fixed 0, so only their log lines tell.
        std::function<int()> call;
        // There is no common failure value: the button calls give 1, the lock calls 0 and the file
        // calls -1.
        int failure;
        Lines log;
    } cases[] = {
        {"ChkBtn", [] { return EngineChkBtn(3); }, 1, {}},
        {"RunBtn",
         [] { return EngineRunBtn(3); },
         1,
         {"QeltoRunBtn Start", "btn_code:3", "QeltoRunBtn End (BCDX_DISABLE)"}},
        {"IdleAction", [] { return EngineIdleAction(0); }, 0, {}},
        {"OpeLock 0",
         [] { return EngineOpeLock(0); },
         0,
         {"QeltoOpeLock Start", "unlock:0", qrx::SJ("QeltoOpeLock End 1 (0) Qelto が作られていないのでNG")}},
        {"OpeLock 1",
         [] { return EngineOpeLock(1); },
         0,
         {"QeltoOpeLock Start", "unlock:1", qrx::SJ("QeltoOpeLock End 1 (0) Qelto が作られていないのでNG")}},
        {"MakeFile",
         [&] { return EngineMakeFile(file, 1); },
         -1,
         {"QeltoMakeFile Start", "file:C:\\OUT\\x.wqd", "mode:1", "QeltoMakeFile End ret:-1"}},
        {"SaveFile",
         [&] { return EngineSaveFile(file); },
         -1,
         {"QeltoSaveFile Start", "file:C:\\OUT\\x.wqd", "QeltoSaveFile End 1 (-1)"}},
        {"GetGDInfo",
         [&] { return EngineGetGDInfo(buf, buf + 256); },
         -1,
         {"QeltoGetGDInfo Start", "QeltoGetGDInfo End 1 (-1)"}},
        {"SaveMem", [&] { return EngineSaveMem(buf); }, -1, {"QeltoSaveMem Start", "QeltoSaveMem End 1 (-1)"}},
        {"LoadMem",
         [] { return EngineLoadMem("C:\\m.wqd"); },
         -1,
         {"QeltoLoadMem Start", "file:C:\\m.wqd", "QeltoLoadMem End 1 (-1)"}},
        {"ChgDoc 1", [] { return EngineChgDoc(1); }, -1, {"QeltoChgDoc Start", "index:1", "QeltoChgDoc End (-1)"}},
        {"PPMsg",
         [] {
             qrx::Msg m;
             return EnginePPMsg(&m) ? 1 : 0;
         },
         0,
         {}},
        {"PrintDirect",
         [] {
             EnginePrintDirect(nullptr, nullptr, nullptr, "U");
             return int(GetEngineState().uploadPrint);
         },
         0,
         {"QeltoPrintDirect Start", "printer:(null)", "driver:(null)", "port:(null)", "options:U",
          "QeltoPrintDirect End 1"}},
        {"ReSize",
         [] {
             EngineReSize(300, 200);
             return 0;
         },
         0,
         {"QeltoReSize Start", "width:300", "height:200", "QeltoReSize End"}},
        {"Delete",
         [] {
             EngineDelete();
             return 0;
         },
         0,
         {"QeltoDelete Start", "QeltoDelete End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.failure);
        EXPECT_EQ(TakeLog(), c.log);
        // A count left above 0 would make a later EngineOpeLock(0) refuse the host, so the early
        // way out must leave it at 0 too.
        EXPECT_EQ(LockBlockCount(), 0);
    }
}

TEST_F(NoWindow, PageSizeIsZeroAndDrawingSaysThereIsNoWindow) {
    // Starts at 7 so that the zeros can only come from the call.
    int w = 7, h = 7;
    EngineGetPGSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(TakeLog(), (Lines{"QeltoGetPGSize Start", "QeltoGetPGSize End 1"}));

    // Must exist before the call so that it records the message box.
    qrx::testing::MessageBoxRecorder boxes;
    qrx::RecordingDc dc;
    EngineDrawPage(&dc, 1440, 1440, 96, 96);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("ウィンドウがオープンしていません"));
    EXPECT_EQ(boxes.Calls()[0].caption, "dbg");
    EXPECT_EQ(boxes.Calls()[0].owner, qrx::Hwnd(0));
    EXPECT_TRUE(dc.Lines().empty());
    Lines log = TakeLog();
    ASSERT_EQ(log.size(), 7u);  // start, the device context, four extents, end
    EXPECT_EQ(log.front(), "QeltoDrawPage Start");
    EXPECT_EQ(log[2], "wx:1440");
    EXPECT_EQ(log.back(), "QeltoDrawPage End 1");
}

TEST_F(NoWindow, ShownDocumentIndexNeedsAWindowAndWritesNoEndLine) {
    // Asking with -1 writes no end line, unlike EngineChgDoc(1) in the table above, which logs
    // "End (-1)".
    EXPECT_EQ(EngineChgDoc(-1), -1);
    EXPECT_EQ(TakeLog(), (Lines{"QeltoChgDoc Start", "index:-1"}));
}

TEST_F(NoWindow, NamedCommandIsCaseSensitive) {
    // The rows share one engine and their order matters: the exact name sets the mode to 1, and
    // the unknown command after it must leave it there. The rows before it show that other case, a
    // trailing space and a null command set nothing.
    struct Case {
        const char* command;
        int result;
        int mode;
        const char* end;
    } cases[] = {
        {"set_directprintmode", 0, 0, "QeltoCommandCall End 2 (0)"},
        {"SET_DirectPrintMode ", 0, 0, "QeltoCommandCall End 2 (0)"},
        {nullptr, 0, 0, "QeltoCommandCall End 2 (0)"},
        {"SET_DirectPrintMode", 1, 1, "QeltoCommandCall End 1 (1)"},
        {"other", 0, 1, "QeltoCommandCall End 2 (0)"},  // the mode stays set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "(null)");
        EXPECT_EQ(EngineCommandCall(c.command), c.result);
        EXPECT_EQ(GetEngineState().directPrintMode, c.mode);
        Lines log = TakeLog();
        // Guards the index below: a command logs its start, one line between and its end.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[2], c.end);
    }
}

TEST_F(NoWindow, RegistrationLogsItsSlotName) {
    EngineSetAdrRetOnly(nullptr);
    // A null address is logged as eight zeros.
    EXPECT_EQ(TakeLog(), (Lines{"QeltoSetAdrRetOnly Start", "adr:00000000", "QeltoSetAdrRetOnly End"}));
}

TEST_F(NoWindow, DocumentListWithoutWindowIsWrittenButNotEdited) {
    char buf[16];
    // The fill makes a write to the first byte visible. The call answers 0 here, not -1, although
    // it leaves that byte alone.
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(EngineGetDocList(buf, 1), 0);
    EXPECT_EQ(TakeLog(), (Lines{"QeltoGetDocList() Start", "check:1", "QeltoGetDocList() End (0)"}));
    EXPECT_EQ(buf[0], 'X');
}

}  // namespace
