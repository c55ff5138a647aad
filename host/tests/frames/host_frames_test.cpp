// The frames against a stand-in engine: the command table (button codes,
// log lines, enablers) checked as data and through the frames' own
// dispatch, the upload buttons, the pop-up's auto-save mark, the stamp
// picture, the document names, and the end-edit command letting auto-save go
// on after a failed send.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/frames/command_table.h"
#include "host/frames/frame_bars.h"
#include "host/frames/host_frames.h"
#include "host/frames/store_link.h"
#include "host/settings/env_set_dlg.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/process.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// ---- the stand-in engine

struct FakeEngine {
    // Keyed by button code, not by command id. A test writes the bits here before it asks a frame
    // for a command's state.
    std::map<int, int> bits;  // QeltoChkBtn answers (0 when absent)
    std::vector<int> runs;    // QeltoRunBtn calls
    std::string serverInfo;
    int docListAnswer = 0;
    std::string docListAfter;  // the names QeltoGetDocList leaves
    int current = 0;           // QeltoChgDoc(-1)
    int changeAnswer = 0;
    // Only real switches land here; the query with -1 is answered from current and leaves no
    // trace.
    std::vector<int> changes;
};
// The fakes are free functions with no object of their own, so they reach the running test's
// engine through this pointer. It is set in SetUp and null again after TearDown, so no fake may be
// called outside that span.
FakeEngine* engine = nullptr;

// A code with no entry answers 0, which the enablers take as "enabled, no check state". A test
// therefore sets only the codes it wants greyed or marked.
int FakeChkBtn(int code) { return engine->bits.count(code) ? engine->bits[code] : 0; }
int FakeRunBtn(int code) {
    engine->runs.push_back(code);
    return 0;
}
int FakeGetSvrInfo(char* out) {
    // At most 2047 characters and the closing zero go out, so the caller's buffer must hold 2048
    // bytes; strncpy fills the unused rest with zeros.
    std::strncpy(out, engine->serverInfo.c_str(), 2047);
    out[2047] = '\0';
    return 0;
}
int FakeGetDocList(char* buf, int) {
    // The list has zeros inside it, so it is copied by length and not as a C string. With an
    // answer of 0 the buffer stays as the caller left it. The size argument is ignored, so a
    // test's list must fit the frame's buffer.
    if (engine->docListAnswer) std::memcpy(buf, engine->docListAfter.data(), engine->docListAfter.size());
    return engine->docListAnswer;
}
int FakeChgDoc(int index) {
    if (index < 0) return engine->current;
    // Recorded before the answer is given, so a test sees the index that was asked for even when
    // changeAnswer refuses the switch.
    engine->changes.push_back(index);
    return engine->changeAnswer;
}

// The store's side as the frames call it.
struct StoreCalls {
    int suspends = 0, resumes = 0, saves = 0, loads = 0, prunes = 0;
    // One entry for each temporary save or load, in the order they came: true when the in-place
    // frame asked, false when the main frame did.
    std::vector<bool> inPlace;
};

// Runs the frames without the real engine: SetUp swaps the engine's function table and the store's
// hooks for fakes that count, a test then makes one or both frames and sends them commands, and
// TearDown undoes the swap. Engine answers and global marks that a frame reads while it is made
// must be set before MakeMain or MakeInPlace.
class FramesTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        qrx::testing::MakeFolders("C:\\JOV");
        engine = &engine_;
        // The whole table is kept and later put back, because it is shared by the process. It is
        // reset before the fakes go in, so no entry of the former table mixes with them.
        saved_ = Qelto();
        Qelto() = QeltoApi{};
        Qelto().ChkBtn = FakeChkBtn;
        Qelto().RunBtn = FakeRunBtn;
        Qelto().GetSvrInfo = FakeGetSvrInfo;
        Qelto().GetDocList = FakeGetDocList;
        Qelto().ChgDoc = FakeChgDoc;
        // These marks are globals that outlive a test; a value left by an earlier one would change
        // which buttons the next frame shows or greys.
        UploadBusy = ViewOnlyDocument = false;
        SiblingButtonsShown = true;
        std::memset(OptionBuffer, 0, sizeof OptionBuffer);
        // The filing product is there unless a test says otherwise.
        qrx::testing::MakeFolders("C:\\FENRA");
        // The content does not matter here, a one-byte file satisfies the check. The profile entry
        // that follows leads to its folder.
        WriteFile("C:\\FENRA\\FENRAIN.DLL", "x");
        qrx::WriteProfileString("Install", "PATH", "C:\\FENRA", TrayIniPath);
        StoreLinkTable& t = FrameStoreLink();
        // Emptied first, so a hook set by an earlier test does not stay beside the ones set below.
        t = StoreLinkTable{};
        // The hooks capture this fixture, so they must be out of the table before it is gone;
        // ResetFrameStoreLink in TearDown sees to that.
        t.suspendAutoSave = [this] { ++store_.suspends; };
        t.resumeAutoSave = [this] { ++store_.resumes; };
        t.tempSave = [this](qrx::Hwnd, bool ip) {
            ++store_.saves;
            store_.inPlace.push_back(ip);
        };
        t.loadTempSave = [this](qrx::Hwnd, bool ip) {
            ++store_.loads;
            store_.inPlace.push_back(ip);
        };
        t.pruneAutoSaves = [this](int) { ++store_.prunes; };
        // startMinutes_ is read when the link is made and not here, so a test can still change it
        // as long as it does so before it makes the main frame.
        t.makeAutoSave = [this](qrx::Hwnd) -> std::unique_ptr<AutoSaveLink> {
            return std::make_unique<DetachedAutoSave>(startMinutes_);
        };
    }
    void TearDown() override {
        // The frames close first, while the fake engine and the store hooks are still in place for
        // whatever closing calls. A frame may be missing or already destroyed by the test itself,
        // hence both checks.
        for (auto* f : {static_cast<CHostFrame*>(inPlace_.get()), static_cast<CHostFrame*>(main_.get())})
            if (f && f->IsCreated()) f->Destroy();
        inPlace_.reset();
        main_.reset();
        ResetFrameStoreLink();
        ResetOpeLog();
        // Only now, with no frame left to call it, does the former engine table return and the
        // fake's pointer go null.
        Qelto() = saved_;
        engine = nullptr;
        UploadBusy = false;
        SiblingButtonsShown = true;
        QrxTest::TearDown();
    }
    // Tests that need the main frame only beside an in-place one pass false. The frame belongs to
    // main_, so a test that wants a second one destroys and resets the first, as StandAloneBars
    // does.
    CMainFrame& MakeMain(bool withView = true) {
        main_ = std::make_unique<CMainFrame>(withView);
        EXPECT_TRUE(main_->Create());
        return *main_;
    }
    // The control bars are made by a call of their own, after the window exists. Server info, code
    // 33 and ViewOnlyDocument must be set before this helper runs, since the upload buttons are
    // settled by the time it returns.
    CInPlaceFrame& MakeInPlace() {
        inPlace_ = std::make_unique<CInPlaceFrame>();
        EXPECT_TRUE(inPlace_->Create());
        EXPECT_TRUE(inPlace_->OnCreateControlBars());
        return *inPlace_;
    }
    // Command state as the frame's enablers give it.
    qrx::CommandEnabler Enabler(CHostFrame& f, int id) {
        // A fresh enabler each time, so no earlier answer shows through. Routing is not only a
        // question: for the stamp command it also updates the dialog bar's button.
        qrx::CommandEnabler ce(id);
        f.RouteCommandEnable(ce);
        return ce;
    }
    // The flag, the path and the folder must be there before StartOpeLog. Callers wrap this in
    // ASSERT_NO_FATAL_FAILURE, because a failed ASSERT in here leaves only this helper and not the
    // test.
    void SwitchLogOn() {
        qrx::WriteProfileString("OPTION", "OpeLog_Flag", "1", UserIniPath);
        qrx::WriteProfileString("OPTION", "OpeLog_Path", "C:\\LOGS", UserIniPath);
        qrx::testing::MakeFolders("C:\\LOGS");
        StartOpeLog();
        ASSERT_TRUE(OpeLogOn());
    }
    std::string LogText() { return ReadFile(OpeLogFilePath()); }

    FakeEngine engine_;
    StoreCalls store_;
    // The interval in minutes that the main frame's auto-save link starts with.
    int startMinutes_ = 10;
    QeltoApi saved_;
    // Declared after engine_ and store_, so the frames are destroyed before them even if TearDown
    // did not get to reset them.
    std::unique_ptr<CInPlaceFrame> inPlace_;
    std::unique_ptr<CMainFrame> main_;
};

// ---- the table as data

struct Expected {
    int id;
    int code;             // button code run, 0 for none
    const char* log;      // in-place log line
    EnablerKind enabler;
    // The code whose state is asked, which need not be the code run: 1014 runs 29 but has 0 here,
    // as its enabler looks at the filing product and not at a button code.
    int enablerCode;
};

// Serves both the table test and the run through the in-place frame. The latter looks for the log
// lines in this same order, so the log texts must be distinct enough not to be found in an earlier
// line's place.
const Expected kButtonCommands[] = {
    {1000, 1, "OnPrint 印刷", EnablerKind::Code, 1},
    {1003, 2, "OnPgup 前ページ", EnablerKind::Code, 2},
    {1004, 3, "OnPgdown 次ページ", EnablerKind::Code, 3},
    {1005, 4, "OnDspsame 書類等倍表示", EnablerKind::Code, 4},
    {1006, 5, "OnDspfull 書類全体表示", EnablerKind::Code, 5},
    {1007, 6, "OnZoomin 拡大表示", EnablerKind::Code, 6},
    {32777, 7, "OnZoomout 縮小表示", EnablerKind::Code, 7},
    {1010, 9, "OnJovput ポルナへの保存", EnablerKind::Code, 9},
    {1017, 32, "OnJovget ポルナからの流込み", EnablerKind::Code, 32},
    {1012, 10, "OnHelpindex ヘルプ-インデックス", EnablerKind::Code, 10},
    {1014, 29, "OnBoxIn Fenra への登録", EnablerKind::Sibling, 0},
    {1015, 30, "OnBoxProg Fenra の呼び出し", EnablerKind::Sibling, 0},
    {1016, 31, "OnAckProg 認 ボタン", EnablerKind::Code, 31},
    {32816, 34, "OnPgmov ページ移動ダイアログ", EnablerKind::Code, 34},
    {57634, 14, "OnEditCopy コピー", EnablerKind::Bit0, 14},
    {57635, 13, "OnEditCut 切り取り", EnablerKind::Bit0, 13},
    {57637, 12, "OnEditPaste 貼り付け", EnablerKind::Bit0, 12},
    {32789, 15, "OnAmode 選択モード", EnablerKind::Code, 15},
    {32792, 16, "OnWmode 拡大縮小モード？", EnablerKind::Code, 16},
    {32790, 17, "OnLmode 線入力モード", EnablerKind::Code, 17},
    {32791, 18, "OnFmode 矩形入力モード", EnablerKind::Code, 18},
    {32793, 19, "OnTmode テキスト入力モード", EnablerKind::Code, 19},
    {32796, 20, "OnSetlin 線設定", EnablerKind::Code, 20},
    {32797, 21, "OnSetfas 面設定", EnablerKind::Code, 21},
    {32798, 22, "OnSettxt 文字設定", EnablerKind::Code, 22},
    {32799, 23, "OnSetcmd 入力項目設定", EnablerKind::Code, 23},
    {32800, 24, "OnSetgcmd 図形入力項目設定", EnablerKind::Code, 24},
    {32802, 25, "OnOmode 円入力モード", EnablerKind::Code, 25},
    {32794, 26, "OnSoushin メール送信", EnablerKind::Code, 26},
    {32814, 28, "OnSetstmp 押印関連？", EnablerKind::Code, 28},
    {32819, 35, "OnDateinp 日付入力", EnablerKind::Code, 35},
    {32826, 39, "OnRvdisp 項目記入画面", EnablerKind::Bit0, 39},
    {32828, 40, "OnDBSelect DB選択画面", EnablerKind::Bit0, 40},
};

TEST(CommandTableTest, ButtonCommandsRunTheirCodes) {
    for (const auto& e : kButtonCommands) {
        const HostCommand* c = FindHostCommand(e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(c->action, CommandAction::RunBtn) << e.id;
        EXPECT_EQ(c->code, e.code) << e.id;
        EXPECT_EQ(CommandLogText(*c), SJ(e.log)) << e.id;
        EXPECT_EQ(c->enabler, e.enabler) << e.id;
        EXPECT_EQ(c->enablerCode, e.enablerCode) << e.id;
    }
    // Each command once.
    for (const auto& c : HostCommandTable()) {
        // Each row is counted against the whole table and meets itself once, so 1 means the id is
        // unique. A lookup by id alone could not show a second row with the same id.
        int n = 0;
        for (const auto& d : HostCommandTable()) n += c.id == d.id;
        EXPECT_EQ(n, 1) << c.id;
    }
}

TEST(CommandTableTest, HostOwnCommands) {
    // minutes matters for the interval commands: 32823, 32824 and 32825 carry 10, 30 and 60, while
    // 32822 carries 0, which is the interval it sets. The other rows have 0 because they carry no
    // interval.
    struct Case {
        int id;
        CommandAction action;
        EnablerKind enabler;
        int enablerCode;
        unsigned frames;
        int minutes;
    } cases[] = {
        {1009, CommandAction::ColOn, EnablerKind::Code, 8, kBothFrames, 0},
        {1018, CommandAction::ProductPopup, EnablerKind::Code, 9, kBothFrames, 0},
        {1011, CommandAction::AttachDoc, EnablerKind::DocList, 0, kBothFrames, 0},
        {1001, CommandAction::ChangeDoc, EnablerKind::None, 0, kBothFrames, 0},
        {1013, CommandAction::Stamp, EnablerKind::Stamp, 27, kBothFrames, 0},
        {32815, CommandAction::PagePopup, EnablerKind::Always, 0, kBothFrames, 0},
        {32778, CommandAction::InetUp, EnablerKind::Upload, 33, kBothFrames, 0},
        {32827, CommandAction::InetRet, EnablerKind::Upload, 33, kInPlaceFrame, 0},
        {32804, CommandAction::TempSave, EnablerKind::Bit0, 11, kBothFrames, 0},
        {32806, CommandAction::TempLoad, EnablerKind::LocalLoad, 11, kBothFrames, 0},
        {32822, CommandAction::AutoSaveInterval, EnablerKind::Bit0, 11, kBothFrames, 0},
        {32823, CommandAction::AutoSaveInterval, EnablerKind::Bit0, 11, kBothFrames, 10},
        {32824, CommandAction::AutoSaveInterval, EnablerKind::Bit0, 11, kBothFrames, 30},
        {32825, CommandAction::AutoSaveInterval, EnablerKind::Bit0, 11, kBothFrames, 60},
        {32829, CommandAction::EnvSet, EnablerKind::Bit0, 11, kInPlaceFrame, 0},
        {2000, CommandAction::RelayUpdate, EnablerKind::Always, 0, kInPlaceFrame, 0},
        {2001, CommandAction::CheckVersion, EnablerKind::Always, 0, kInPlaceFrame, 0},
    };
    for (const auto& e : cases) {
        const HostCommand* c = FindHostCommand(e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(c->action, e.action) << e.id;
        EXPECT_EQ(c->enabler, e.enabler) << e.id;
        EXPECT_EQ(c->enablerCode, e.enablerCode) << e.id;
        EXPECT_EQ(c->frames, e.frames) << e.id;
        EXPECT_EQ(c->minutes, e.minutes) << e.id;
    }
    // An id without a row gives null, so callers must test the result before they use it.
    EXPECT_EQ(FindHostCommand(32832), nullptr);
}

// ---- through the frames

TEST_F(FramesTest, InPlaceCommandsLogThenRunTheirCode) {
    CInPlaceFrame& f = MakeInPlace();
    ASSERT_NO_FATAL_FAILURE(SwitchLogOn());
    for (const auto& e : kButtonCommands) {
        // Cleared for each command, so the comparison below demands exactly one engine call with
        // the right code and no extra one.
        engine_.runs.clear();
        EXPECT_TRUE(f.RunCommand(e.id)) << e.id;
        EXPECT_EQ(engine_.runs, std::vector<int>{e.code}) << e.id;
    }
    const std::string log = LogText();
    size_t at = 0;
    for (const auto& e : kButtonCommands) {
        // The search starts where the last line was found, so a line written too early is missed
        // and fails. On a miss the position stays, and the later lines are still checked.
        size_t next = log.find(SJ(e.log), at);
        EXPECT_NE(next, std::string::npos) << e.log;  // in the order the commands ran
        if (next != std::string::npos) at = next;
    }
}

TEST_F(FramesTest, StandAloneWritesNoLogAndLacksInPlaceCommands) {
    CMainFrame& f = MakeMain();
    ASSERT_NO_FATAL_FAILURE(SwitchLogOn());
    // Starting the log may already have written something, so the test compares with this text and
    // does not expect an empty file.
    const std::string before = LogText();
    engine_.runs.clear();
    EXPECT_TRUE(f.RunCommand(1000));
    EXPECT_EQ(engine_.runs, std::vector<int>{1});
    EXPECT_EQ(LogText(), before);
    // Commands that only the in-place frame handles; here RunCommand answers false and the engine
    // is not reached.
    for (int id : {32827, 32828, 32829, 2000, 2001}) {
        EXPECT_FALSE(f.RunCommand(id)) << id;
        // Without a handler the button shows disabled.
        EXPECT_FALSE(Enabler(f, id).Enabled()) << id;
    }
    EXPECT_FALSE(Enabler(f, kCmdNoHandler).Enabled());
}

TEST_F(FramesTest, EnablerBitsMapToStates) {
    CInPlaceFrame& f = MakeInPlace();
    struct Case {
        // Bit 0 greys the command, bit 1 marks it checked and bit 2 unchecked; with neither of
        // these two no check state is given. So 3 (1 + 2) is greyed and checked at once. The
        // commands that read bit 0 only ignore the rest: 6 leaves 32826 enabled with no check
        // state.
        int id;
        int bits;
        bool enabled;
        int check;  // -1: no check state given
    } cases[] = {
        {1000, 0, true, -1},
        {1000, 1, false, -1},
        {1000, 2, true, qrx::BST_CHECKED},
        {1000, 4, true, qrx::BST_UNCHECKED},
        {1000, 3, false, qrx::BST_CHECKED},
        // Edit commands and the entry screens read bit 0 only.
        {57634, 2, true, -1},
        {57634, 1, false, -1},
        {32826, 6, true, -1},
        {32828, 1, false, -1},
        // Auto-save commands follow code 11.
        {32823, 1, false, -1},
        {32823, 2, true, -1},
    };
    for (const auto& c : cases) {
        engine_.bits.clear();
        const HostCommand* cmd = FindHostCommand(c.id);
        // The bits go under the code the enabler asks, not under the command id: for 32823 that is
        // 11. The lookup is not tested for null, so each case must name a command of the table.
        engine_.bits[cmd->enablerCode] = c.bits;
        qrx::CommandEnabler ce = Enabler(f, c.id);
        EXPECT_TRUE(ce.Handled()) << c.id << "/" << c.bits;
        EXPECT_EQ(ce.Enabled(), c.enabled) << c.id << "/" << c.bits;
        EXPECT_EQ(ce.HasCheck() ? ce.Check() : -1, c.check) << c.id << "/" << c.bits;
    }
}

// The temporary save follows code 11 alone; the load from it writes values,
// so it also needs the state of the library fill (code 32).
TEST_F(FramesTest, TheLoadFromATemporarySaveAlsoNeedsTheValuesToTakeAFill) {
    CInPlaceFrame& f = MakeInPlace();
    // The last row sets bit 2 in both codes: only bit 0 counts for these two commands, so both
    // stay enabled and the load still gets no check state.
    struct Case {
        int localSaves, fill;
        bool saveOn, loadOn;
    } cases[] = {{0, 0, true, true}, {0, 1, true, false}, {1, 0, false, false}, {4, 4, true, true}};
    for (const auto& c : cases) {
        engine_.bits.clear();
        engine_.bits[11] = c.localSaves;
        engine_.bits[32] = c.fill;
        EXPECT_EQ(Enabler(f, kCmdTempSave).Enabled(), c.saveOn) << c.localSaves << "/" << c.fill;
        qrx::CommandEnabler load = Enabler(f, kCmdTempLoad);
        EXPECT_TRUE(load.Handled());
        EXPECT_EQ(load.Enabled(), c.loadOn) << c.localSaves << "/" << c.fill;
        EXPECT_FALSE(load.HasCheck());
    }
}

TEST_F(FramesTest, UploadEnablersFollowTheBusyMarkThenCode33) {
    CInPlaceFrame& f = MakeInPlace();
    for (int id : {kCmdInetUp, kCmdInetRet}) {
        engine_.bits[33] = 0;
        UploadBusy = false;
        EXPECT_TRUE(Enabler(f, id).Enabled()) << id;
        engine_.bits[33] = 1;
        EXPECT_FALSE(Enabler(f, id).Enabled()) << id;
        // Code 33 is cleared again before the busy mark is set, so the mark alone must grey the
        // button.
        engine_.bits[33] = 0;
        UploadBusy = true;
        EXPECT_FALSE(Enabler(f, id).Enabled()) << id;
    }
}

TEST(UploadButtonsPlanTest, Decisions) {
    // A separator of 95 makes room for one button and 185 for two. The end-edit button comes with
    // the values 1 and 3 but not with 0 or 2. A view-only document, or bit 0 of code 33, rules out
    // both buttons whatever the server says, and the width is then 0.
    struct Case {
        bool viewOnly;
        int code33;
        int gdtmd;
        bool add, endEdit;
        int width;
    } cases[] = {
        {false, 0, 0, true, false, 95},
        {false, 0, 1, true, true, 185},
        {false, 0, 3, true, true, 185},
        {false, 0, 2, true, false, 95},
        {false, 1, 1, false, false, 0},
        {false, 3, 0, false, false, 0},
        {true, 0, 1, false, false, 0},
    };
    for (const auto& c : cases) {
        UploadButtonsPlan p = PlanUploadButtons(c.viewOnly, c.code33, c.gdtmd);
        EXPECT_EQ(p.add, c.add);
        EXPECT_EQ(p.endEdit, c.endEdit);
        EXPECT_EQ(p.separatorWidth, c.width);
    }
}

TEST_F(FramesTest, InPlaceActivationPlacesTheUploadButtons) {
    struct Case {
        const char* info;
        int code33;
        bool viewOnly;
        bool update, endEdit;
    } cases[] = {
        {"WQD_GDTMD=1\n", 0, false, true, true},
        {"WQD_GDTMD=0\n", 0, false, true, false},
        {"", 0, false, true, false},
        {"WQD_GDTMD=1\n", 1, false, false, false},
        {"WQD_GDTMD=1\n", 0, true, false, false},
    };
    // The buttons are placed while the frame is being made, so each case sets its answers first
    // and then makes a new frame.
    for (const auto& c : cases) {
        engine_.serverInfo = c.info;
        engine_.bits[33] = c.code33;
        ViewOnlyDocument = c.viewOnly;
        CInPlaceFrame& f = MakeInPlace();
        EXPECT_EQ(f.UpdateButton() != nullptr, c.update) << c.info << c.code33 << c.viewOnly;
        EXPECT_EQ(f.EndEditButton() != nullptr, c.endEdit) << c.info << c.code33 << c.viewOnly;
        ASSERT_NE(f.FirstToolBar(), nullptr);
        // The bar's visibility depends on the view-only mark alone: with code 33 at 1 the placed
        // buttons are missing, yet the bar is shown.
        EXPECT_EQ(f.FirstToolBar()->IsVisible(), !c.viewOnly);
        EXPECT_TRUE(f.FirstToolBar()->HasButton(kCmdInetUp));  // the bar's own button stays
        EXPECT_FALSE(f.DialogBar().visible);
        EXPECT_EQ(f.DialogBar().id, 132);
        f.Destroy();
        inPlace_.reset();
    }
    // TearDown does not reset this mark, so the test clears it itself.
    ViewOnlyDocument = false;
}

TEST_F(FramesTest, UpdateButtonSendsTheUpdateCommand) {
    // The value 1 gives both buttons without a question. With 3 the end-edit command would ask
    // first, and the count of boxes below would no longer stand for the two refusals.
    engine_.serverInfo = "WQD_GDTMD=1\n";
    CInPlaceFrame& f = MakeInPlace();
    ASSERT_NE(f.EndEditButton(), nullptr);
    // No receiving address: both refuse with the send's message.
    qrx::testing::MessageBoxRecorder boxes;
    static_cast<qrx::ButtonControl*>(f.UpdateButton())->Click();
    static_cast<qrx::ButtonControl*>(f.EndEditButton())->Click();
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("WQDファイルの転送先が設定されていません"));
}

TEST_F(FramesTest, FailedSendsLetAutoSaveGoOn) {
    CInPlaceFrame& f = MakeInPlace();
    ASSERT_NO_FATAL_FAILURE(SwitchLogOn());
    qrx::testing::MessageBoxRecorder boxes;
    // No receiving address: the send fails.
    EXPECT_EQ(f.OnInetup(), -1);
    EXPECT_EQ(f.OnInetret(), -1);
    EXPECT_FALSE(UploadBusy);
    // Each failed send suspends auto-save once and resumes it once, two sends making 2 and 2, so
    // no hold is left on the frame.
    EXPECT_EQ(store_.suspends, 2);
    EXPECT_EQ(store_.resumes, 2);
    EXPECT_EQ(f.AutoSaveHolds(), 0);
    const std::string log = LogText();
    for (const char* line : {"OnInetup 更新 ボタン", "更新 中止", "OnInetret 更新中断 ボタン", "更新中断 中止"})
        EXPECT_NE(log.find(SJ(line)), std::string::npos) << line;
    // While a send runs neither starts another.
    UploadBusy = true;
    EXPECT_EQ(f.OnInetup(), -1);
    EXPECT_EQ(f.OnInetret(), -1);
    // Still 2: with a send under way both calls turn back before they touch auto-save.
    EXPECT_EQ(store_.suspends, 2);
}

TEST_F(FramesTest, EndEditAsksFirstWhenTheServerSaysSo) {
    engine_.serverInfo = "WQD_GDTMD=3\n";
    CInPlaceFrame& f = MakeInPlace();
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDNO);
    EXPECT_EQ(f.OnInetret(), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("保存しないで、編集中の書類を閉じます"));
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("更新中止"));
    // The answer No ends the command before auto-save is suspended, so there is nothing to resume
    // either.
    EXPECT_EQ(store_.suspends, 0);
}

TEST(AutoSaveMarkTest, RadioMarkByInterval) {
    // marked is the id of the menu command that gets the mark, 0 for none. An interval without an
    // item of its own, such as 15, marks 32829 in place, but nothing stand-alone, where that item
    // is missing. Without a main frame there is no interval to show, so 10 marks nothing.
    struct Case {
        bool inPlace, haveMain;
        int minutes;
        int marked;
    } cases[] = {
        {true, true, 0, 32822},  {true, true, 10, 32823}, {true, true, 30, 32824}, {true, true, 60, 32825},
        {true, true, 15, 32829}, {true, false, 10, 0},    {false, true, 15, 0},    {false, true, 30, 32824},
        {false, true, 0, 32822},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoSaveMarkedCommand(c.inPlace, c.haveMain, c.minutes), c.marked)
            << c.inPlace << c.haveMain << c.minutes;
}

TEST_F(FramesTest, ProductPopupMarksTheMainFrameInterval) {
    // Must come before MakeMain, where the frame takes its starting interval. 15 is none of the
    // fixed choices, so the mark falls on 32829.
    startMinutes_ = 15;
    MakeMain(false);
    CInPlaceFrame& f = MakeInPlace();
    qrx::testing::DialogDriver driver;
    driver.ChooseFromMenu(kCmdAutoSave30);
    ASSERT_TRUE(f.RunCommand(kCmdProductPopup));
    ASSERT_EQ(driver.MenuCalls().size(), 1u);
    const auto& call = driver.MenuCalls()[0];
    const std::vector<int> ids = {1010, 1017, 32804, 32806, 32822, 32823, 32824, 32825, 32829};
    EXPECT_EQ(call.ids, ids);
    for (size_t i = 0; i < call.ids.size(); ++i)
        EXPECT_EQ((call.states[i] & qrx::MF_CHECKED) != 0, call.ids[i] == 32829) << call.ids[i];
    // The chosen command is posted to the frame: the interval changes there.
    qrx::PumpMessages();
    EXPECT_EQ(main_->AutoSaveInterval(), 30);

    // The stand-alone pop-up has no 詳細設定 and marks nothing for 15 minutes.
    main_->SetAutoSaveInterval(15);
    ASSERT_TRUE(main_->RunCommand(kCmdProductPopup));
    ASSERT_EQ(driver.MenuCalls().size(), 2u);
    const auto& alone = driver.MenuCalls()[1];
    // The same commands in the same order, less the last one, 32829.
    EXPECT_EQ(alone.ids, std::vector<int>(ids.begin(), ids.end() - 1));
    for (int s : alone.states) EXPECT_EQ(s & qrx::MF_CHECKED, 0);
}

TEST_F(FramesTest, InPlaceAutoSaveCommandsNeedAMainFrame) {
    // No main frame is made on purpose: the interval lives there, so the pop-up opens with no mark
    // and a chosen interval has nowhere to go.
    CInPlaceFrame& f = MakeInPlace();
    qrx::testing::DialogDriver driver;
    ASSERT_TRUE(f.RunCommand(kCmdProductPopup));
    ASSERT_EQ(driver.MenuCalls().size(), 1u);
    for (int s : driver.MenuCalls()[0].states) EXPECT_EQ(s & qrx::MF_CHECKED, 0);
    EXPECT_TRUE(f.RunCommand(kCmdAutoSave60));  // nothing to set: no crash, no change
    EXPECT_EQ(TheMainFrame(), nullptr);
}

TEST_F(FramesTest, TempSaveAndLoadGoToTheStoreWithTheFrameKind) {
    // Both frames exist at once, so the flag must come from the frame that got the command and not
    // from which frames there are.
    CMainFrame& m = MakeMain(false);
    CInPlaceFrame& f = MakeInPlace();
    EXPECT_TRUE(f.RunCommand(kCmdTempSave));
    EXPECT_TRUE(f.RunCommand(kCmdTempLoad));
    EXPECT_TRUE(m.RunCommand(kCmdTempSave));
    EXPECT_EQ(store_.saves, 2);
    EXPECT_EQ(store_.loads, 1);
    EXPECT_EQ(store_.inPlace, (std::vector<bool>{true, true, false}));
}

TEST_F(FramesTest, ColOnTogglesAndMovesTheSecondBar) {
    CInPlaceFrame& f = MakeInPlace();
    qrx::ToolBar* second = f.SecondToolBar();
    ASSERT_NE(second, nullptr);
    // The fake's bits do not change when a button runs. Where the bar moves, shownAfter is
    // therefore the opposite of bit 1 of code 8: 0 shows the bar and 2 hides it. Bit 0 of code 11
    // keeps the bar from moving but not the engine from toggling.
    struct Case {
        int code8, code11;
        bool runs;
        bool shownBefore, shownAfter;
    } cases[] = {
        {0, 0, true, false, true},   // highlight comes on: the bar shows
        {2, 0, true, true, false},   // it was on: the bar goes
        {0, 1, true, false, false},  // the engine toggles, the bar stays as it was
        {1, 0, false, true, true},   // the command is off: nothing at all
    };
    for (const auto& c : cases) {
        second->Show(c.shownBefore);
        engine_.bits[8] = c.code8;
        engine_.bits[11] = c.code11;
        engine_.runs.clear();
        f.OnColOn();
        EXPECT_EQ(engine_.runs == std::vector<int>{8}, c.runs) << c.code8 << "/" << c.code11;
        EXPECT_EQ(second->IsVisible(), c.shownAfter) << c.code8 << "/" << c.code11;
    }
}

TEST_F(FramesTest, StampPictureAndDialogBarButton) {
    CInPlaceFrame& f = MakeInPlace();
    // Bit 1 of code 27 stands for the pressed state and gives picture 142; the value 4 gives 141.
    engine_.bits[27] = 2;
    f.OnStamp();
    EXPECT_EQ(engine_.runs.back(), 27);
    EXPECT_EQ(f.StampPicture(), 142);
    engine_.bits[27] = 4;
    f.OnStamp();
    EXPECT_EQ(f.StampPicture(), 141);

    engine_.bits[27] = 2;
    qrx::CommandEnabler ce = Enabler(f, kCmdStamp);
    EXPECT_EQ(ce.Check(), qrx::BST_CHECKED);
    EXPECT_EQ(f.DialogBar().At(1013).check, qrx::BST_CHECKED);
    EXPECT_EQ(f.DialogBar().At(1013).picture, 142);
    engine_.bits[27] = 4;
    // Called for its effect alone: routing the enabler writes the mark and the picture to the
    // dialog bar. There the value 4 shows as indeterminate.
    Enabler(f, kCmdStamp);
    EXPECT_EQ(f.DialogBar().At(1013).check, qrx::BST_INDETERMINATE);
    EXPECT_EQ(f.DialogBar().At(1013).picture, 141);
}

TEST_F(FramesTest, DocumentNamesAttachAndSwitch) {
    CInPlaceFrame& f = MakeInPlace();
    // The list answer is still 0, so the frame gets no names and shows the state without
    // attachments.
    f.FillDocumentNames();
    EXPECT_TRUE(f.DialogBar().names.empty());
    EXPECT_FALSE(f.DialogBar().comboEnabled);
    EXPECT_EQ(f.DialogBar().At(1011).text, SJ(" 添付なし"));
    EXPECT_FALSE(f.DialogBar().At(1011).enabled);
    EXPECT_FALSE(Enabler(f, kCmdAttachDoc).Enabled());

    // The attachment dialog answers 0: nothing changes.
    engine_.docListAfter = std::string("A\0B\0C\0\0", 7);
    f.RunCommand(kCmdAttachDoc);
    EXPECT_TRUE(f.DialogBar().names.empty());
    engine_.docListAnswer = 1;
    f.RunCommand(kCmdAttachDoc);
    EXPECT_EQ(f.DialogBar().names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(f.DialogBar().selection, 0);
    // The first name is the document itself and is not counted: three names, A, B and C, make two
    // attachments.
    EXPECT_EQ(f.DialogBar().At(1011).text, SJ(" 添付-2"));
    EXPECT_TRUE(f.DialogBar().At(1011).enabled);
    EXPECT_TRUE(Enabler(f, kCmdAttachDoc).Enabled());

    // A refused switch puts the combo back on the current document.
    engine_.current = 0;
    engine_.changeAnswer = 1;
    // Stands for the user's pick in the combo; the command reads the selection from there and
    // passes it to the engine.
    f.DialogBar().selection = 2;
    EXPECT_TRUE(f.RunCommand(kCmdDocCombo));
    EXPECT_EQ(engine_.changes, std::vector<int>{2});
    EXPECT_EQ(f.DialogBar().selection, 0);
    engine_.changeAnswer = 0;
    f.DialogBar().selection = 1;
    f.OnChgDoc();
    // After an accepted switch the pick stays, although the fake still reports 0 as the current
    // document; only a refusal brings the selection back to that.
    EXPECT_EQ(f.DialogBar().selection, 1);
}

TEST_F(FramesTest, WithoutTheFilingProductItsButtonsGo) {
    // A null value takes the entry out. This must happen before the frame is made, because making
    // it looks for the product and sets SiblingButtonsShown.
    qrx::WriteProfileString("Install", "PATH", nullptr, TrayIniPath);
    CInPlaceFrame& f = MakeInPlace();
    EXPECT_FALSE(SiblingButtonsShown);
    EXPECT_FALSE(Enabler(f, 1014).Enabled());
    EXPECT_FALSE(Enabler(f, 1015).Enabled());
    CMainFrame& m = MakeMain();
    // Stand-alone: hidden, not disabled.
    EXPECT_FALSE(m.DialogBar().At(1014).visible);
    EXPECT_FALSE(m.DialogBar().At(1015).visible);
    // The in-place frame answers for these commands and greys them; the main frame leaves them
    // unanswered, since their buttons are hidden.
    EXPECT_FALSE(Enabler(m, 1014).Handled());
}

TEST_F(FramesTest, StandAloneBars) {
    CMainFrame& m = MakeMain();
    EXPECT_TRUE(m.CreatedBars());
    EXPECT_EQ(HostFrameWindow, m.Handle());
    ASSERT_NE(m.GetStatusBar(), nullptr);
    EXPECT_EQ(m.GetStatusBar()->PaneCount(), 4);
    EXPECT_TRUE(m.FirstToolBar()->IsVisible());
    EXPECT_FALSE(m.SecondToolBar()->IsVisible());
    EXPECT_FALSE(m.FirstToolBar()->HasButton(kCmdEnvSet));
    EXPECT_EQ(m.DialogBar().id, 131);
    EXPECT_FALSE(m.DialogBar().At(1013).visible);
    EXPECT_EQ(m.DialogBar().At(1016).picture, 145);
    m.ShowReeditBar();
    EXPECT_TRUE(m.SecondToolBar()->IsVisible());
    m.Destroy();
    main_.reset();

    // Set before the frame is made, as the bars take their visibility during creation. The first
    // frame is already destroyed, so main_ is free for this one.
    ViewOnlyDocument = true;
    CMainFrame& v = MakeMain();
    EXPECT_FALSE(v.FirstToolBar()->IsVisible());
    EXPECT_FALSE(v.GetStatusBar()->IsVisible());
    ViewOnlyDocument = false;
}

TEST(DialogBarDockHintTest, ScreenWidthAndFrameKind) {
    const qrx::Rect frame{100, 50, 900, 700};
    // The screen must be wider than 800: at exactly 800 there is no hint, at 801 there is one. The
    // left edge is 30 to the right of the frame's, 100 + 30 = 130, for both kinds of frame; the
    // right edge differs.
    EXPECT_FALSE(DialogBarDockHint(frame, 800, true).has_value());
    auto ip = DialogBarDockHint(frame, 801, true);
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(ip->left, 130);
    EXPECT_EQ(ip->right, 1130);
    auto sa = DialogBarDockHint(frame, 1280, false);
    ASSERT_TRUE(sa.has_value());
    EXPECT_EQ(sa->left, 130);
    EXPECT_EQ(sa->right, 1900);
}

TEST_F(FramesTest, CheckFenraInstalledReadsTheTrayFileThenTheFallback) {
    // 0 means that the product was found; other values mean that it was not.
    EXPECT_EQ(CheckFenraInstalled(), 0);
    EXPECT_TRUE(SiblingButtonsShown);
    qrx::WriteProfileString("Install", "PATH", nullptr, TrayIniPath);
    // The second settings file is named without a path and so belongs in the Windows folder, which
    // must exist before the entry can be written.
    qrx::testing::MakeFolders(qrx::WindowsFolder());
    qrx::WriteProfileString("Install", "PATH", "C:\\FENRA", "xxxSOLVAT.INI");
    EXPECT_EQ(CheckFenraInstalled(), 0);
    // No such folder was made, so the entry alone is not enough: the check fails and turns the
    // product's buttons off.
    qrx::WriteProfileString("Install", "PATH", "C:\\ELSEWHERE", "xxxSOLVAT.INI");
    EXPECT_NE(CheckFenraInstalled(), 0);
    EXPECT_FALSE(SiblingButtonsShown);
}

}  // namespace
