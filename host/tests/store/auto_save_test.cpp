// Auto-save and the temporary-save commands against a fake engine: what a
// tick stores, when it does nothing, the marks, the settings it reads and
// writes, and the messages of the commands.
#include "host/store/auto_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/frames/frame_bars.h"
#include "host/store/mem_box.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "testing/as_user.h"
#include "testing/at_once.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// State behind the fake engine functions. Those are plain function pointers without a context
// argument, so they reach this struct through g_engine. A test sets the answers before a tick and
// reads the counters after it.
struct FakeEngine {
    std::string site, document;
    // A non-zero value is handed back by FakeSaveMem before it writes a file, but the call still
    // counts in saves.
    int saveMemResult = 0;
    // Zero makes FakeOpeLock refuse. A refusal is not counted in locks, so locks and unlocks stay
    // equal unless the code releases a lock it never got.
    int opeLockAnswer = 1;
    int locks = 0, unlocks = 0, saves = 0;
    std::string loaded;
    // The file FakeSaveMem writes and reports to its caller. Tests check that it is gone once the
    // state is in the store.
    std::string statePath = "C:\\TEMP\\ZU_DOC.WQD";
    // What happens while the engine writes its state (it pumps messages,
    // and other commands come).
    std::function<void()> duringSave;
};
// Set in SetUp and cleared in TearDown. The fakes use it without a null check, so they may run
// only between the two.
FakeEngine* g_engine = nullptr;

// Both buffers must hold at least 256 bytes; snprintf cuts a longer name and still ends it with a
// zero.
int FakeGetGDInfo(char* site, char* doc) {
    std::snprintf(site, 256, "%s", g_engine->site.c_str());
    std::snprintf(doc, 256, "%s", g_engine->document.c_str());
    return 0;
}
// The order matters: the call is counted first, then duringSave runs in the middle of the tick,
// and only then is a failure returned. A failing engine therefore shows saves == 1, not 0.
int FakeSaveMem(char* out) {
    ++g_engine->saves;
    if (g_engine->duringSave) g_engine->duringSave();
    // Returns before the open, so a failure leaves no state file and does not touch out.
    if (g_engine->saveMemResult != 0) return g_engine->saveMemResult;
    // Truncating makes the file exactly the five bytes "state", also when an earlier call left one
    // at this path.
    int fd = qrx::FileOpen(g_engine->statePath, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    if (fd < 0) return -1;
    qrx::FileWrite(fd, "state", 5);
    qrx::FileClose(fd);
    std::snprintf(out, 256, "%s", g_engine->statePath.c_str());
    return 0;
}
int FakeLoadMem(const char* file) {
    g_engine->loaded = file;
    return 0;
}
// A non-zero argument releases the lock and always succeeds; zero asks for it and gets
// opeLockAnswer.
int FakeOpeLock(int unlock) {
    if (unlock) {
        ++g_engine->unlocks;
        return 1;
    }
    if (g_engine->opeLockAnswer) ++g_engine->locks;
    return g_engine->opeLockAnswer;
}

class AutoSaveTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function. The macro stops this
        // one too, so nothing is built on a half-made test root.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        qrx::testing::MakeFolders("C:\\JOV\\");
        qrx::testing::MakeFolders("C:\\TEMP\\");
        // Only the parent C:\BOX is made below. The WqdBox folder is left for the code under test
        // to create at its first save.
        SetStoreFolderForTest("C:\\BOX\\WqdBox");
        qrx::testing::MakeFolders("C:\\BOX\\");
        // The marks belong to the process, not to a CAutoSave object, so a suspension or a "told
        // once" left by one test would change the next.
        ResetAutoSaveMarksForTest();
        g_engine = &engine_;
        // Copied before the four entries are replaced, because Qelto() gives access to the one
        // shared table that the assignments below change.
        saved_ = Qelto();
        Qelto().GetGDInfo = FakeGetGDInfo;
        Qelto().SaveMem = FakeSaveMem;
        Qelto().LoadMem = FakeLoadMem;
        Qelto().OpeLock = FakeOpeLock;
        engine_.site = SJ("現場");
        engine_.document = SJ("日報");
    }
    // The real table goes back before g_engine is cleared, so the table never leads to a fake
    // whose pointer is null.
    void TearDown() override {
        Qelto() = saved_;
        g_engine = nullptr;
        ResetAutoSaveMarksForTest();
        SetStoreFolderForTest("");
        QrxTest::TearDown();
    }
    // Reads the index through a new store object, so it counts what reached the disk and not what
    // some object holds in memory. It takes no lock, which lets a test call it while another
    // object has the store locked.
    std::size_t Entries() {
        CMemBox box;
        EXPECT_EQ(box.Load(), 0);
        return box.GetCount();
    }
    // Held by value, with g_engine pointing at it. Assigning a new FakeEngine to it resets answers
    // and counters while the pointer stays good.
    FakeEngine engine_;
    QeltoApi saved_;
};

TEST_F(AutoSaveTest, ATickStoresAnAutoSaveAndCleansUp) {
    // A fixed clock gives the entry a time that can be compared exactly, and keeps both ticks on
    // one day.
    qrx::SetFixedTimeForTest(1780000000);
    CAutoSave saver(0);
    saver.AutoSave();
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    ASSERT_EQ(box.GetCount(), 1u);
    // The mark in front of the site is what tells an auto-save from a manual save of the same site
    // and document.
    EXPECT_EQ(box.GetAt(0).site, AutoSaveSiteMark() + SJ("現場"));
    EXPECT_EQ(box.GetAt(0).document, SJ("日報"));
    EXPECT_EQ(box.GetAt(0).time, 1780000000);
    // The engine's bytes are now in the store's own data file, while the file the engine wrote is
    // removed.
    EXPECT_EQ(ReadFile(box.GetDataPath(0)), "state");
    EXPECT_FALSE(qrx::FileExists(engine_.statePath));
    // One tick takes the engine's lock once and gives it back once.
    EXPECT_EQ(engine_.locks, 1);
    EXPECT_EQ(engine_.unlocks, 1);
    EXPECT_FALSE(AutoSaveRunning());
    // A second tick the same day replaces it.
    saver.AutoSave();
    // The count stays at one because site, document and day all match the first entry.
    EXPECT_EQ(Entries(), 1u);
}

// Rows that each stop a tick at some point. The saves column tells how far it got: zero means the
// engine was never asked to write, one means it was asked and failed.
TEST_F(AutoSaveTest, TicksThatStoreNothing) {
    struct Case {
        const char* what;
        std::string site, document;
        int opeLock, saveMem;
        bool storeBusy;
        int saves;
    } cases[] = {
        {"a blank form without a site", "", SJ("ＮＯＲＶＥＬ用台紙"), 1, 0, false, 0},
        {"no names at all", "", "", 1, 0, false, 0},
        {"the engine refuses its lock", "s", "d", 0, 0, false, 0},
        {"the store is in use", "s", "d", 1, 0, true, 0},
        {"the engine writes no state", "s", "d", 1, -1, false, 1},
    };
    for (const Case& c : cases) {
        // Clears the counters of the row before, so saves and locks speak of this row alone.
        engine_ = FakeEngine{};
        engine_.site = c.site;
        engine_.document = c.document;
        engine_.opeLockAnswer = c.opeLock;
        engine_.saveMemResult = c.saveMem;
        qrx::testing::MessageBoxRecorder boxes;
        // Declared outside the if so that it keeps the lock until the end of the row; inside, it
        // would let go before the tick ran.
        CMemBox other;
        if (c.storeBusy) {
            ASSERT_EQ(other.Lock(), 0);
        }
        CAutoSave saver(0);
        saver.AutoSave();
        EXPECT_EQ(engine_.saves, c.saves) << c.what;
        // Compared with each other rather than with a number, since a row may stop before the lock
        // (0 and 0) or after it (1 and 1). What must not happen is a lock left held.
        EXPECT_EQ(engine_.locks, engine_.unlocks) << c.what;
        EXPECT_FALSE(AutoSaveRunning()) << c.what;
        // These are ordinary reasons to skip a tick, so the user must not be interrupted by a
        // message.
        EXPECT_TRUE(boxes.Calls().empty()) << c.what;
        EXPECT_EQ(Entries(), 0u) << c.what;
    }
}

TEST_F(AutoSaveTest, ATickWhileSuspendedComesDueAndRunsAtTheResume) {
    CAutoSave saver(0);
    SuspendAutoSave();
    EXPECT_FALSE(AutoSaveAllowed());
    // With the auto-save suspended the tick only leaves a due mark; the store stays empty.
    saver.AutoSave();
    EXPECT_TRUE(AutoSaveDue());
    EXPECT_EQ(Entries(), 0u);
    // The missed tick runs inside this call: the entry is there right afterwards, with no timer or
    // message loop in between.
    ResumeAutoSave();
    EXPECT_TRUE(AutoSaveAllowed());
    EXPECT_FALSE(AutoSaveDue());
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AutoSaveTest, ASuspensionResumesOnEveryWayOut) {
    CAutoSave saver(0);
    try {
        AutoSaveSuspension s;
        saver.AutoSave();
        // Unwinding destroys the suspension before the handler is entered, so the resume, and the
        // tick that came due, happen in its destructor.
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(AutoSaveAllowed());
    EXPECT_EQ(Entries(), 1u);
}

// A command that holds the auto-save while a tick runs under it waits for
// the tick as a modal run does: the window taken away meanwhile, from
// outside or by an ending signal, ends the wait, is still there when the
// command goes on, and goes once the tick is over.
TEST_F(AutoSaveTest, AWaitForARunningTickHoldsTheWindows) {
    // Both ways of losing the window must give the same result, so they share one set of checks.
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "an ending signal" : "taken away from outside");
        qrx::Window frame(static_cast<qrx::Window*>(nullptr), "frame");
        frame.Create();
        ASSERT_TRUE(frame.IsCreated());
        frame.Show(qrx::SW_SHOW);
        const qrx::Hwnd h = frame.Handle();
        bool aliveAfterWait = false;
        // Runs from FakeSaveMem, so everything in it happens while AutoSave is still on the stack
        // below. This is how a command gets to run under a tick.
        engine_.duringSave = [&] {
            if (signal)
                qrx::TakeEndingSignalForTest(SIGTERM);
            else
                qrx::NoteWindowLost(h);
            // The constructor does the waiting. The tick cannot end while this lambda runs inside
            // it, so the constructor has to come back for another reason, the loss of the window.
            AutoSaveSuspension held;
            aliveAfterWait = qrx::IsWindow(h);
        };
        CAutoSave(h).AutoSave();
        // The lambda refers to locals of this loop pass, so it must not stay in engine_ after they
        // are gone.
        engine_.duringSave = nullptr;
        EXPECT_TRUE(aliveAfterWait);
        // With the tick over nothing holds the window any longer, and running the message loop
        // lets it go.
        EXPECT_TRUE(qrx::RunLoopUntil([&] { return !qrx::IsWindow(h); }, 10000));
        qrx::TakeEndingSignalForTest(0);
    }
}

// The user's file comes first, then the fallback file, then 10. A stored "0" is a real answer
// meaning off and is not replaced by the default.
TEST_F(AutoSaveTest, TheIntervalComesFromTheSettingsAndIsWrittenBack) {
    std::string fallback = qrx::WindowsFolder() + "\\xxxQRXWEB.INI";
    qrx::testing::MakeFolders(qrx::WindowsFolder() + "\\");
    struct Case {
        const char* what;
        const char* user;
        const char* machine;
        int minutes;
    } cases[] = {
        {"missing in both", nullptr, nullptr, 10},
        {"from the user's file", "30", "60", 30},
        {"from the fallback file", nullptr, "60", 60},
        {"off", "0", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Each row writes its interval back to the user's file. Without this, the fallback row
        // would read the 30 left by the row before instead of 60.
        qrx::DeleteFileAt(UserIniPath);
        qrx::DeleteFileAt(fallback);
        if (c.user) qrx::WriteProfileString("Option", "AutoSave", c.user, UserIniPath);
        if (c.machine) qrx::WriteProfileString("Option", "AutoSave", c.machine, fallback);
        EXPECT_EQ(ReadAutoSaveInterval(), c.minutes) << c.what;
        CAutoSave saver(0);
        saver.SetAutoSaveInterval(ReadAutoSaveInterval());
        // The value is written to the user's file wherever it came from: with nothing stored
        // anywhere the file ends up holding "10".
        EXPECT_EQ(qrx::GetProfileStr("Option", "AutoSave", "", UserIniPath), std::to_string(c.minutes)) << c.what;
        EXPECT_EQ(saver.Interval(), c.minutes);
    }
    // No row has written this key, so this is the default. The lines after it show that a stored
    // value takes its place.
    EXPECT_EQ(ReadAutoSaveKeepDays(), 10);
    qrx::WriteProfileString("Option", "AutoSaveKeepDays", "3", UserIniPath);
    EXPECT_EQ(ReadAutoSaveKeepDays(), 3);
}

// An interval chosen while another program keeps the settings file: it is
// not stored, so the auto-save keeps (and the menu marks) the interval the
// file holds, and the user is told once that the file was not written.
TEST_F(AutoSaveTest, AnIntervalThatCannotBeStoredIsNotTaken) {
    // Shortens the wait for the file's lock, since the write below has to run out of that wait
    // before it fails.
    qrx::SetRewriteLockWaitForTest(300);
    qrx::WriteProfileString("Option", "AutoSave", "30", UserIniPath);
    CAutoSave saver(0);
    // This write has to succeed before the lock is taken below; it sets the 30 that must survive
    // the refused change.
    saver.SetAutoSaveInterval(ReadAutoSaveInterval());
    ASSERT_EQ(saver.Interval(), 30);
    // Keeps the lock until the end of the test, so the settings file is still held when it is read
    // back below; reading is not stopped by it.
    qrx::testing::LockKeptElsewhere kept(UserIniPath);
    ASSERT_TRUE(kept.Kept());
    qrx::testing::MessageBoxRecorder boxes;
    saver.SetAutoSaveInterval(60);
    EXPECT_EQ(saver.Interval(), 30);
    // The menu mark follows Interval(), so 30 minutes still gives this command although 60 was
    // asked for.
    EXPECT_EQ(AutoSaveMarkedCommand(false, true, saver.Interval()), 32824);
    EXPECT_EQ(qrx::GetProfileStr("Option", "AutoSave", "", UserIniPath), "30");
    // Fatal on purpose: the next check indexes the first call.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text,
              SJ("設定ファイルに書き込めませんでした。\n") + UserIniPath + SJ("（他のプログラムが使用中です）"));
}

TEST_F(AutoSaveTest, TheTimerRunsOnlyForAPositiveInterval) {
    qrx::Window frame(static_cast<qrx::Window*>(nullptr), "frame");
    frame.Create();
    ASSERT_TRUE(frame.IsCreated());
    // A timer needs a real window, unlike the tests that pass 0. The saver is declared after the
    // frame and so is destroyed before it.
    CAutoSave saver(frame.Handle());
    saver.SetAutoSaveInterval(10);
    EXPECT_GE(saver.TimerId(), 10u);
    EXPECT_LE(saver.TimerId(), 63u);
    // An id that is not the saver's own is reported as not handled, and the single entry counted
    // below shows that it stored nothing.
    EXPECT_FALSE(saver.OnTimer(saver.TimerId() + 1));
    EXPECT_TRUE(saver.OnTimer(saver.TimerId()));
    EXPECT_EQ(Entries(), 1u);
    saver.SetAutoSaveInterval(0);
    EXPECT_EQ(saver.TimerId(), 0u);
    // After the timer is stopped its id is 0, so a late message with an earlier id is no longer
    // taken for a tick.
    EXPECT_FALSE(saver.OnTimer(10));
}

TEST_F(AutoSaveTest, StartUpPrunesOldAutoSaves) {
    const time_t now = 1780000000;
    qrx::WriteProfileString("Option", "AutoSaveKeepDays", "2", UserIniPath);
    // One second past the limit of two days: 172801 seconds old when StartUp runs, so this save
    // must go.
    qrx::SetFixedTimeForTest(now - 2 * 86400 - 1);
    CAutoSave(0).AutoSave();
    // Another document name keeps the second save from replacing the first, should both fall on
    // one day.
    engine_.document = SJ("別");
    // Exactly 172800 seconds old at the start-up. The limit itself still counts as kept.
    qrx::SetFixedTimeForTest(now - 2 * 86400);
    CAutoSave(0).AutoSave();
    ASSERT_EQ(Entries(), 2u);
    qrx::SetFixedTimeForTest(now);
    CAutoSave saver(0);
    saver.StartUp();
    EXPECT_EQ(saver.KeepDays(), 2);
    // No interval was stored, so StartUp takes the default, while the days to keep come from the
    // file.
    EXPECT_EQ(saver.Interval(), 10);
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    ASSERT_EQ(box.GetCount(), 1u);
    EXPECT_EQ(box.GetAt(0).document, SJ("別"));
}

TEST_F(AutoSaveTest, TheTemporarySaveCommandAsksStoresAndSays) {
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    OnTempSave(0, false);
    // The question and the report that it was saved. The single answer given above is enough for
    // both.
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("使用中のパソコンに一時保存します。"));
    EXPECT_EQ(boxes.Calls()[1].text, SJ("保存しました。"));
    EXPECT_EQ(Entries(), 1u);
    EXPECT_FALSE(qrx::FileExists(engine_.statePath));

    // This recorder takes over from the first one, so its list starts empty and holds just the
    // second command's question.
    qrx::testing::MessageBoxRecorder cancelled;
    cancelled.Answer(qrx::IDCANCEL);
    OnTempSave(0, true);
    ASSERT_EQ(cancelled.Calls().size(), 1u);
    EXPECT_EQ(cancelled.Calls()[0].text, SJ("使用中のパソコンに一時保存します"));
    // A manual save does not replace another, so a save made despite the cancel would show here as
    // a second entry.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AutoSaveTest, CommandsSayWhenTheStoreIsInUse) {
    CMemBox other;
    ASSERT_EQ(other.Lock(), 0);
    qrx::testing::MessageBoxRecorder boxes;
    OnTempSave(0, false);
    OnLoadTempSave(0, true);
    // One message for each command: the save command finds the store locked before it asks its
    // question, and before it asks the engine for anything.
    ASSERT_EQ(boxes.Calls().size(), 2u);
    for (const auto& call : boxes.Calls()) EXPECT_EQ(call.text, SJ("別のｳｲﾝﾄﾞｳで使用中です。"));
    EXPECT_EQ(engine_.saves, 0);
}

TEST_F(AutoSaveTest, LoadingHandsTheChosenSaveToTheEngineAndCatchesUpATick) {
    {
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDOK);
        OnTempSave(0, true);
    }
    std::string path;
    {
        CMemBox box;
        ASSERT_EQ(box.Load(), 0);
        ASSERT_EQ(box.GetCount(), 1u);
        // Taken from the index before the command runs, to compare with the path the engine is
        // later given. The store object is gone at the closing brace.
        path = box.GetDataPath(0);
    }
    CAutoSave saver(0);
    qrx::testing::DialogDriver driver;
    // A timer tick while the list is open comes due and is stored after it.
    driver.When(139).Do([&](qrx::Dialog&) { saver.AutoSave(); }).Press(1);
    // Opens list 139, where the driver first runs a tick and then presses the button. The command
    // holds the auto-save meanwhile, so the tick waits until the list is done.
    OnLoadTempSave(0, true);
    EXPECT_EQ(engine_.loaded, path);
    EXPECT_TRUE(AutoSaveAllowed());
    EXPECT_FALSE(AutoSaveDue());
    // The manual save and the caught-up auto-save. The site mark keeps them apart, so the tick
    // does not replace the manual save.
    EXPECT_EQ(Entries(), 2u);
}

// Without an index nothing is kept: said so, with the index that is not
// there; an index that lists nothing is said as it stands.
TEST_F(AutoSaveTest, LoadingAnEmptyStoreSaysSo) {
    const std::string index = "C:\\BOX\\WqdBox\\WQDBOX";
    {
        qrx::testing::MessageBoxRecorder boxes;
        OnLoadTempSave(0, true);
        OnLoadTempSave(0, false);
        // The flag only changes the wording here; both messages add the index path and the reason.
        ASSERT_EQ(boxes.Calls().size(), 2u);
        EXPECT_EQ(boxes.Calls()[0].text, SJ("一時保存がありません。\n\n") + index + SJ("（ファイルがありません）"));
        EXPECT_EQ(boxes.Calls()[1].text, SJ("記録がありません。\n\n") + index + SJ("（ファイルがありません）"));
    }
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        // Saving an unchanged empty store still writes an index, one with no entries. That turns
        // "no file" into "a file that lists nothing".
        ASSERT_EQ(box.Save(), 0);
    }
    ASSERT_TRUE(qrx::FileExists(index));
    qrx::testing::MessageBoxRecorder boxes;
    OnLoadTempSave(0, false);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The index exists and is whole, so neither path nor cause is added.
    EXPECT_EQ(boxes.Calls()[0].text, SJ("記録がありません。"));
    EXPECT_TRUE(engine_.loaded.empty());
}

// An index whose bytes are wrong is no empty store: it is said damaged,
// and where, and nothing is listed from it.
TEST_F(AutoSaveTest, ADamagedIndexIsSaidAndNotTakenForAnEmptyStore) {
    // Makes a real index with one entry for the rows to damage.
    CAutoSave(0).AutoSave();
    const std::string index = "C:\\BOX\\WqdBox\\WQDBOX";
    const std::string whole = ReadFile(index);
    ASSERT_GT(whole.size(), 8u);
    // Half of the index lies beyond its six header bytes, inside the only entry, so the message
    // names entry 1. A single byte ends inside the header and is reported as that.
    struct Case {
        const char* what;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"cut", whole.substr(0, whole.size() / 2), "（途中で切れています：1 番目の記録）"},
        {"garbage", "\x7F\x11 not this", "（内容が壊れています：一時保存の記録情報の形式ではありません）"},
        {"empty", "", "（空のファイルです）"},
        {"cut in its head", whole.substr(0, 1), "（途中で切れています：記録情報の見出し）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(index, c.bytes);
        qrx::testing::MessageBoxRecorder boxes;
        qrx::testing::DialogDriver driver;
        OnLoadTempSave(0, false);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        // Messages are CP932 while the literals here are UTF-8, so the text is converted before it
        // is compared.
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
                  "記録情報の読み込みにエラーが発生しました。\n\nC:\\BOX\\WqdBox\\WQDBOX" + std::string(c.cause));
        // No dialog was recorded, so the command stopped at the message and never opened the list.
        EXPECT_TRUE(driver.Records().empty()) << "listed";
        EXPECT_TRUE(engine_.loaded.empty());
    }
}

// Run as another user (root's reads no mode refuses): a lock file the
// user may not open, or a store folder closed to them, is said by that
// cause, not as one that cannot be made.
TEST_F(AutoSaveTest, ALockTheUserMayNotOpenIsSaidByItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a step as another user";
    namespace fs = std::filesystem;
    // Linux paths, because the modes and owners below are set with system calls; drive_c stands
    // for C:.
    const std::string c = Root() + "/drive_c", store = c + "/BOX/WqdBox";
    const std::string lock = store + "/QrxWeb_WQDBOX.lock";
    struct Case {
        const char* what;
        std::string shut;  // given mode 000
        std::string cause;
    } cases[] = {
        {"the lock file", lock, "（書き込みが許可されていません）"},
        {"the store folder", store, "（フォルダの読み取りが許可されていません：" + store + "）"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(store);
        fs::create_directories(store);
        std::ofstream(lock) << "";
        // Mode 0711 lets the other user pass through the folders above. The refusal can then come
        // only from the one path shut below.
        for (const std::string& f : {Root(), c, c + "/BOX"}) ASSERT_EQ(::chmod(f.c_str(), 0711), 0);
        for (const std::string& f : {store, lock})
            ASSERT_EQ(::chown(f.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
        // The user owns this path, but mode 000 refuses the owner too. Root would pass it, hence
        // the step run as another user.
        ASSERT_EQ(::chmod(k.shut.c_str(), 0000), 0);
        std::string said;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [] {
                CMemBox box;
                // Should the lock be granted after all, "locked" comes back and the comparison
                // below shows it.
                return box.Lock() == 0 ? std::string("locked") : qrx::Cp932ToUtf8(box.LockFault());
            },
            said))
            << said;
        EXPECT_EQ(said, "一時保存のﾛｯｸﾌｧｲﾙを使えません。\nC:\\BOX\\WqdBox\\QrxWeb_WQDBOX.lock" + k.cause);
        ASSERT_EQ(::chmod(k.shut.c_str(), 0755), 0);
    }
}

TEST_F(AutoSaveTest, AStoreThatCannotBeMadeIsToldOnceAndByTheCommand) {
    // A file of another case takes the store folder's place: names beside
    // the program are looked up without regard to case.
    WriteFile("C:\\BOX\\wqdbox", "x");
    qrx::testing::MessageBoxRecorder boxes;
    CAutoSave saver(0);
    saver.AutoSave();
    saver.AutoSave();  // the next tick says nothing more
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // Two ticks, one message: the fault is told by the first and remembered.
    EXPECT_EQ(boxes.Calls()[0].text,
              SJ("一時保存のﾌｫﾙﾀﾞを作成できません。\n") + "C:\\BOX\\WqdBox" + SJ("\n自動保存は行われません。"));
    EXPECT_EQ(engine_.saves, 0);
    boxes.Answer(qrx::IDOK);
    OnTempSave(0, false);
    // The list runs on from the ticks: the first message is theirs, and the command's failure
    // comes last.
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[2].text,
              SJ("一時保存のﾌｫﾙﾀﾞを作成できません。\n") + "C:\\BOX\\WqdBox" + SJ("\n一時保存できませんでした。"));
    EXPECT_FALSE(qrx::FileExists(engine_.statePath));
}

// The store's lock cannot be had for what stands at its name or on its
// way, in a folder the group shares (2775): the start says so once, with
// the cause; the store is not used unguarded (no tick stores, and 一時保存
// and its fill say the same cause), and nothing is made where a link leads.
TEST_F(AutoSaveTest, AStoreWhoseLockCannotBeHadSaysWhyAndIsNotUsed) {
    namespace fs = std::filesystem;
    constexpr int kSaveListDlg = 139;
    const std::string box = Root() + "/drive_c/BOX", store = box + "/WqdBox", lock = store + "/QrxWeb_WQDBOX.lock";
    // Where the planted links lead. It has to be empty at the end of each row, which shows that
    // nothing was created through a link.
    const std::string mine = Root() + "/mine";
    const std::string lockFault = SJ("一時保存のﾛｯｸﾌｧｲﾙを使えません。\n") + "C:\\BOX\\WqdBox\\QrxWeb_WQDBOX.lock";
    const std::string folderFault = SJ("一時保存のﾌｫﾙﾀﾞを使えません。\n") + "C:\\BOX\\WqdBox";
    // lchown changes the owner of the link itself; chown would follow it and change the target
    // instead.
    auto othersLink = [](const std::string& at, const std::string& to) {
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), 65534, 65534), 0);
    };
    struct Case {
        const char* what;
        // A function and not a prepared state, because each row rebuilds the folders first and the
        // obstacle has to be placed after that.
        std::function<void()> plant;
        std::string fault;
    } cases[] = {
        {"a pipe at the lock", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
         lockFault + SJ("（通常のファイルではありません）")},
        {"a folder at the lock", [&] { fs::create_directory(lock); }, lockFault + SJ("（フォルダです）")},
        {"another user's link at the lock",
         [&] {
             std::ofstream(Root() + "/lock.txt") << "a file of the user's own";
             othersLink(lock, Root() + "/lock.txt");
         },
         lockFault + SJ("（他のユーザが置いたリンクです）")},
        {"a link at the lock that leads nowhere", [&] { fs::create_symlink(mine + "/none", lock); },
         lockFault + SJ("（リンク先のないリンクです）")},
        {"another user's link at the store folder",
         [&] {
             fs::remove_all(store);
             othersLink(store, mine);
         },
         folderFault + SJ("（他のユーザが置いたリンクです）")},
        {"another user's link at the folder above",
         [&] {
             fs::remove_all(box);
             othersLink(box, mine);
         },
         folderFault + SJ("（他のユーザが置いたリンクです：") + qrx::Utf8ToCp932(box) + SJ("）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link without following it, so the link's target has to be cleared
        // by a call of its own.
        fs::remove_all(box);
        fs::remove_all(mine);
        fs::create_directories(store);
        fs::create_directories(mine);
        // Set with chmod because the mode of a newly created folder is cut by the process's umask.
        for (const std::string& f : {Root() + "/drive_c", box, store}) ASSERT_EQ(::chmod(f.c_str(), 02775), 0);
        ASSERT_NO_FATAL_FAILURE(c.plant());
        // Without this the start of the second row would keep silent, the fault having been told
        // in the first.
        ResetAutoSaveMarksForTest();
        engine_.saves = 0;
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDOK);
        qrx::testing::DialogDriver driver;
        // Closes the list if it opens after all, so that a failure shows in the check of the
        // records and does not leave the test waiting in a dialog.
        driver.When(kSaveListDlg).Press(qrx::IDCANCEL);
        CAutoSave saver(0);
        saver.StartUp();
        saver.AutoSave();  // said once: the tick says nothing more
        OnTempSave(0, false);
        OnLoadTempSave(0, true);
        std::vector<std::string> said;
        for (const auto& call : boxes.Calls()) said.push_back(call.text);
        // Comparing the whole list checks order and number too: four calls give three messages, as
        // the tick after StartUp adds none.
        EXPECT_EQ(said, (std::vector<std::string>{c.fault + SJ("\n自動保存は行われません。"),
                                                  c.fault + SJ("\n一時保存できませんでした。"),
                                                  c.fault + SJ("\n一時保存の読み込みにエラーが発生しました。")}));
        EXPECT_TRUE(driver.Records().empty()) << "the store was listed";
        EXPECT_EQ(engine_.saves, 0);
        EXPECT_TRUE(engine_.loaded.empty());
        EXPECT_TRUE(fs::is_empty(mine)) << "made where a link leads";
    }
}

TEST_F(AutoSaveTest, AnIndexThatCannotBeReadIsToldAndKept) {
    CAutoSave saver(0);
    saver.AutoSave();
    const std::string index = "C:\\BOX\\WqdBox\\WQDBOX";
    const std::string before = ReadFile(index);
    ASSERT_FALSE(before.empty());
    // A changed name would make a new entry, so a tick that went on after the failed read would be
    // seen in the index.
    engine_.document = SJ("別");
    qrx::testing::MessageBoxRecorder boxes;
    for (qrx::ReadFault kind : {qrx::ReadFault::Error, qrx::ReadFault::EarlyEnd}) {
        // The first read fails, once with an error and once by ending too soon. Both have to count
        // as unreadable, not as an empty store.
        qrx::FailReadAfterForTest(1, kind);
        saver.AutoSave();
        // Switched off at once, or the checks that read the index below would fail as well.
        qrx::FailReadAfterForTest(0);
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);  // once, not at every tick
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "一時保存の読み込みにエラーが発生しました。\n\nC:\\BOX\\WqdBox\\WQDBOX（装置の読み書きエラーです）");
    // Compared inside EXPECT_TRUE, so a mismatch does not print the raw index bytes.
    EXPECT_TRUE(ReadFile(index) == before);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(AutoSaveTest, WhatAKilledAutoSaveLeftGoesAtTheNextStart) {
    const time_t now = 1780000000;
    qrx::SetFixedTimeForTest(now);
    // Gives the store an index and one data file that must survive the sweep.
    CAutoSave(0).AutoSave();
    WriteFile("C:\\BOX\\WqdBox\\KBXBEEF.TMP", "copied in, the index never written");
    WriteFile("C:\\BOX\\WqdBox\\KBXCAFE.TMP.DEL", "replaced, never deleted");
    CAutoSave saver(0);
    saver.StartUp();
    EXPECT_FALSE(qrx::FileExists("C:\\BOX\\WqdBox\\KBXBEEF.TMP"));
    EXPECT_FALSE(qrx::FileExists("C:\\BOX\\WqdBox\\KBXCAFE.TMP.DEL"));
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    ASSERT_EQ(box.GetCount(), 1u);
    // The sweep goes by the index: this file has the same kind of name as the one deleted, but an
    // entry names it.
    EXPECT_EQ(ReadFile(box.GetDataPath(0)), "state");
}

TEST_F(AutoSaveTest, AReplacingTickLeavesOneDataFileOnceItsDeletesAreDone) {
    qrx::SetFixedTimeForTest(1780000000);
    CAutoSave saver(0);
    saver.AutoSave();
    saver.AutoSave();
    // The replaced file is deleted after the tick has returned. Counting without this wait could
    // still find it, since the pattern below also matches a name ending in .TMP.DEL.
    WaitForStoreDeletesForTest();
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(qrx::FindFiles("C:\\BOX\\WqdBox\\KBX*").size(), 1u);
}

TEST_F(AutoSaveTest, NothingBesideTheProgramTakesTheStoreFoldersName) {
    // A plain file whose name differs from the store folder's at most in case would keep the
    // folder from being created. A folder of that name is fine.
    for (const qrx::FindEntry& f : qrx::FindFiles(ProgramFolder() + "*.*"))
        EXPECT_FALSE(!f.isDirectory && qrx::EqualsNoCase(f.name, "WqdBox")) << f.name;
}

}  // namespace
