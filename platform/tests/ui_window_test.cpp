// Windows and messages: send and post order, timers, idle and
// pre-translation hooks, input translation, owners and destruction.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>

#include <functional>
#include <memory>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/fonts.h"
#include "platform/ui/frame.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/paint_hook.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "platform/window_query.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

// Records every message it gets (before handling it).
class Recorder : public Window {
public:
    using Window::Window;
    // In order of arrival. The list belongs to the object and not to the window, so a test can
    // still read it after Destroy().
    std::vector<Msg> msgs;
    // Optional hook. It runs after the message is recorded and before the base class handles it,
    // so state read inside it is the state at delivery.
    std::function<void(Msg&)> onMsg;
    // Filters by a range with both ends included, keeping arrival order. The tests pass WM_USER to
    // WM_USER + 100 to leave out what the window system sends by itself.
    std::vector<unsigned> Numbers(unsigned lo, unsigned hi) const {
        std::vector<unsigned> v;
        for (const Msg& m : msgs)
            if (m.message >= lo && m.message <= hi) v.push_back(m.message);
        return v;
    }
    // The outer loop runs over the messages, so the result follows arrival order whatever the
    // order of nums. A number named twice in nums would return its messages twice.
    std::vector<Msg> Only(std::initializer_list<unsigned> nums) const {
        std::vector<Msg> v;
        for (const Msg& m : msgs)
            for (unsigned n : nums)
                if (m.message == n) v.push_back(m);
        return v;
    }

protected:
    // The message is copied first, so changes made by onMsg or by the base handling don't show in
    // the record. A message sent from inside onMsg comes back through here before the outer call
    // ends and is recorded right after the one that caused it.
    LResult WindowProc(Msg& m) override {
        msgs.push_back(m);
        if (onMsg) onMsg(m);
        return Window::WindowProc(m);
    }
};

class UiWindowTest : public testing::QrxTest {
protected:
    // The macro leaves SetUp when the base set-up fails fatally. Key state is read through
    // GetKeyState without naming a window, so it is reset here to keep a key held in one test from
    // showing in the next.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetKeyStateForTest();
    }
    // Makes a visible top-level window with an outer size of 300 x 200 and hands its ownership to
    // the caller. The pump delivers what creation left in the queue, so a test starts with its own
    // messages; those of creation remain in msgs. EXPECT is used because ASSERT can't stand in a
    // function that returns a value.
    std::unique_ptr<Recorder> MakeTop(std::string_view title = "top") {
        auto w = std::make_unique<Recorder>(nullptr, title);
        w->Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        w->Attr().w = 300;
        w->Attr().h = 200;
        EXPECT_TRUE(w->Create());
        PumpMessages();
        return w;
    }
};

TEST_F(UiWindowTest, SendRunsAtOnceAndPostedMessagesFollowInOrder) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    w->onMsg = [&](Msg& m) {
        // A handler that posts and sends: the sent one runs inside it, the
        // posted one after everything queued before it.
        if (m.message == WM_USER + 1) {
            PostMessage(h, WM_USER + 5);
            SendMessage(h, WM_USER + 6);
        }
    };
    ASSERT_TRUE(PostMessage(h, WM_USER + 1, 11, 22));
    SendMessage(h, WM_USER + 2);
    ASSERT_TRUE(PostMessage(h, WM_USER + 3));
    // WM_COMMAND lies below WM_USER, so Numbers() leaves it out of the order lists and it is
    // checked by itself at the end.
    ASSERT_TRUE(PostCommand(h, 8010));
    // Nothing has been pumped yet, so the three posted messages still wait and just the sent one
    // has run.
    EXPECT_EQ(w->Numbers(WM_USER, WM_USER + 100), (std::vector<unsigned>{WM_USER + 2}));
    PumpMessages();
    // The queue held 1, 3 and the command. Handling 1 puts 5 at the end and runs 6 on the spot,
    // which gives 2, 1, 6, 3, 5 counted from WM_USER.
    EXPECT_EQ(w->Numbers(WM_USER, WM_USER + 100),
              (std::vector<unsigned>{WM_USER + 2, WM_USER + 1, WM_USER + 6, WM_USER + 3, WM_USER + 5}));
    auto posted = w->Only({WM_USER + 1});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 11u);
    EXPECT_EQ(posted[0].lParam, 22);
    auto cmds = w->Only({WM_COMMAND});
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(LoWord(cmds[0].wParam), 8010u);
}

TEST_F(UiWindowTest, MessagesForADestroyedWindowAreDropped) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    // Queued while the window is alive and pumped after its end, so the drop has to happen at
    // delivery or at destruction, not when posting.
    ASSERT_TRUE(PostMessage(h, WM_USER + 1));
    w->Destroy();
    EXPECT_FALSE(IsWindow(h));
    PumpMessages();
    EXPECT_TRUE(w->Numbers(WM_USER, WM_USER + 100).empty());
    // With the window gone, posting reports failure and sending answers 0 without reaching the
    // recorder.
    EXPECT_FALSE(PostMessage(h, WM_USER + 2));
    EXPECT_EQ(SendMessage(h, WM_USER + 3), 0);
    // A new window never gets an old handle.
    auto w2 = MakeTop();
    EXPECT_NE(w2->Handle(), h);
}

TEST_F(UiWindowTest, TimerTicksUntilKilled) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    // The timer's own id comes back on success, and the same id arrives as the wParam of its
    // WM_TIMER messages.
    EXPECT_EQ(SetTimer(h, 7, 10), 7u);
    ASSERT_TRUE(RunLoopUntil([&] { return w->Only({WM_TIMER}).size() >= 3; }, 5000));
    for (const Msg& m : w->Only({WM_TIMER})) EXPECT_EQ(m.wParam, 7u);
    EXPECT_TRUE(KillTimer(h, 7));
    // The second call finds no timer with this id any more, so the result tells whether something
    // was really stopped.
    EXPECT_FALSE(KillTimer(h, 7));
    size_t n = w->Only({WM_TIMER}).size();
    // A condition that never holds makes the loop run its full time. That is several intervals of
    // the timer, so one still alive would add to the count.
    RunLoopUntil([] { return false; }, 60);
    EXPECT_EQ(w->Only({WM_TIMER}).size(), n);
}

TEST_F(UiWindowTest, TimersEndWithTheirWindow) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    SetTimer(h, 1, 10);
    w->Destroy();
    // Destruction has already removed the timer, so there is nothing to kill, and a dead handle
    // can't get a new one: SetTimer answers 0.
    EXPECT_FALSE(KillTimer(h, 1));
    EXPECT_EQ(SetTimer(h, 1, 10), 0u);
}

TEST_F(UiWindowTest, IdleHooksRunOnceTheQueueIsEmpty) {
    auto w = MakeTop();
    std::vector<std::string> order;
    std::vector<long> counts;
    // Notes just the posted message, so other traffic of the window can't get between the two
    // entries that are compared below.
    w->onMsg = [&](Msg& m) {
        if (m.message == WM_USER + 1) order.push_back("posted");
    };
    // The return value asks for another idle call with the next count: 0 and 1 return true, 2
    // returns false, which gives the three counts checked below. The hook refers to locals of this
    // test, so it must be removed before they go.
    int id = AddIdleHook([&](long count) {
        order.push_back("idle");
        counts.push_back(count);
        return count < 2;  // asks for more twice
    });
    PostMessage(w->Handle(), WM_USER + 1);
    ASSERT_TRUE(RunLoopUntil([&] { return counts.size() >= 3; }, 5000));
    RemoveIdleHook(id);
    // A minimum and not an exact size, because a further idle round may add entries before the
    // loop stops. Just the first ones are compared.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "posted");
    EXPECT_EQ(order[1], "idle");
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 2);
}

TEST_F(UiWindowTest, PreTranslateHooksSeeMessagesFirstAndCanConsumeThem) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    std::vector<unsigned> seen;
    // Returning true consumes the message. The hook isn't tied to a window, so the handle is
    // compared to keep messages of others out of the list.
    int id = AddPreTranslateHook([&](Msg& m) {
        if (m.hwnd == h) seen.push_back(m.message);
        return m.message == WM_USER + 9;
    });
    PostMessage(h, WM_USER + 9);
    PostMessage(h, WM_USER + 8);
    PumpMessages();
    sim::Key(h, VK_F1);
    RemovePreTranslateHook(id);
    // The hook consumed WM_USER + 9, so the window never got it, although the hook's own list
    // below has it in first place.
    EXPECT_EQ(w->Numbers(WM_USER, WM_USER + 100), (std::vector<unsigned>{WM_USER + 8}));
    // Key input passes the hooks as well. F1 makes no character, so there is no WM_CHAR between
    // its down and up.
    EXPECT_EQ(seen, (std::vector<unsigned>{WM_USER + 9, WM_USER + 8, WM_KEYDOWN, WM_KEYUP}));
    // Sent messages do not pass the hooks.
    seen.clear();
    SendMessage(h, WM_USER + 9);
    EXPECT_TRUE(seen.empty());
}

TEST_F(UiWindowTest, KeysBecomeVirtualKeysAndCharactersCp932Bytes) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    sim::TypeText(h, "a");
    sim::TypeText(h, SJ("あ"));
    sim::Key(h, VK_F12);
    sim::Key(h, VK_LEFT);
    sim::Key(h, VK_RETURN);
    auto keys = w->Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
    struct Want {
        unsigned msg;
        WParam w;
    };
    // A key message names the key, 'A' even for a small a, and WM_CHAR carries the character. The
    // kana has no key messages and comes as two WM_CHAR, its CP932 bytes 0x82 and 0xA0. F12 (123)
    // and the arrow make no character, while Return gives 13 between its down and up.
    std::vector<Want> want = {
        {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},      {WM_KEYUP, 'A'},      {WM_CHAR, 0x82},      {WM_CHAR, 0xA0},
        {WM_KEYDOWN, 123}, {WM_KEYUP, 123},     {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}, {WM_KEYDOWN, VK_RETURN},
        {WM_CHAR, 13},     {WM_KEYUP, VK_RETURN},
    };
    // Must be fatal, since the loop and the checks after it index keys by the positions in want.
    ASSERT_EQ(keys.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(keys[i].message, want[i].msg) << i;
        EXPECT_EQ(keys[i].wParam, want[i].w) << i;
    }
    // Typed characters carry key data; the input method's have a zero high word.
    EXPECT_NE(HiWord(keys[1].lParam), 0u);
    EXPECT_EQ(HiWord(keys[3].lParam), 0u);
    // Key-up data has the previous-state and transition bits.
    EXPECT_EQ(keys[2].lParam & 0xC0000000L, 0xC0000000L);
}

TEST_F(UiWindowTest, KeyStateFollowsShiftAndControl) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    bool shiftSeenDown = false;
    // Reads the state while 'B' is being handled, since a handler has to find Shift down at that
    // moment. A negative value means the key is down.
    w->onMsg = [&](Msg& m) {
        if (m.message == WM_KEYDOWN && m.wParam == 'B') shiftSeenDown = GetKeyState(VK_SHIFT) < 0;
    };
    sim::KeyDown(h, VK_SHIFT);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    sim::KeyDown(h, 'B', sim::kShift);
    sim::KeyUp(h, 'B', sim::kShift);
    // The release still names Shift among its modifiers, yet the key has to count as up
    // afterwards. The state must follow the key that is released and not just the modifier flags.
    sim::KeyUp(h, VK_SHIFT, sim::kShift);
    EXPECT_TRUE(shiftSeenDown);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    sim::KeyDown(h, VK_CONTROL);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    sim::KeyUp(h, VK_CONTROL, sim::kCtrl);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    auto downs = w->Only({WM_KEYDOWN});
    // Shift, 'B' and Control: modifier keys send WM_KEYDOWN like other keys.
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].wParam, unsigned(VK_SHIFT));
    EXPECT_EQ(downs[2].wParam, unsigned(VK_CONTROL));
}

TEST_F(UiWindowTest, MouseMessagesCarryKeyStateAndClientPoint) {
    auto w = MakeTop();
    Hwnd h = w->Handle();
    sim::MouseDown(h, Point{10, 20}, 1, sim::kShift | sim::kCtrl);
    sim::MouseMove(h, Point{15, 25}, MK_LBUTTON);
    sim::MouseUp(h, Point{15, 25}, 1);
    sim::Click(h, Point{3, 4}, 2);
    sim::DoubleClick(h, Point{5, 6});
    sim::Wheel(h, -120, sim::kCtrl);
    auto ms = w->Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE,
                       WM_MOUSEWHEEL});
    std::vector<unsigned> nums;
    for (const Msg& m : ms) nums.push_back(m.message);
    // Button 2 is the right one. A double click arrives as down, up, double click, up: the second
    // press is replaced by WM_LBUTTONDBLCLK, so a handler sees one plain press before it.
    EXPECT_EQ(nums, (std::vector<unsigned>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                           WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                           WM_MOUSEWHEEL}));
    // A press counts its own button among those held, together with Shift and Control. The release
    // further down no longer does, so its wParam is 0.
    EXPECT_EQ(ms[0].wParam, unsigned(MK_LBUTTON | MK_SHIFT | MK_CONTROL));
    // The point is packed with x in the low word and y in the high word, both read as signed.
    EXPECT_EQ(LoShort(ms[0].lParam), 10);
    EXPECT_EQ(HiShort(ms[0].lParam), 20);
    EXPECT_EQ(ms[1].wParam, unsigned(MK_LBUTTON));
    EXPECT_EQ(ms[2].wParam, 0u);
    EXPECT_EQ(ms[3].wParam, unsigned(MK_RBUTTON));
    // The wheel shares wParam between the turn, a signed value in the high word, and the keys held
    // in the low word.
    EXPECT_EQ(HiShort(ms[9].wParam), -120);
    EXPECT_EQ(LoWord(ms[9].wParam), unsigned(MK_CONTROL));
}

TEST_F(UiWindowTest, ChildWindowsLiveInsideTheirParent) {
    auto top = MakeTop();
    // Made with new and a parent object: the parent object deletes it, so the test must not.
    auto* child = new Recorder(top.get(), "");
    child->Attr().style = WS_CHILD | WS_VISIBLE;
    child->Attr().id = 12;
    // Up and to the left of the parent's client area. The lookups below go by parent and id, so
    // the position must not matter to them.
    child->Attr().x = -100;
    child->Attr().y = -100;
    // Children made with their parent's object are created with the parent
    // or, when it exists already, on their own Create().
    ASSERT_TRUE(child->Create());
    Hwnd ch = child->Handle();
    EXPECT_EQ(GetParent(ch), top->Handle());
    EXPECT_EQ(GetDlgItem(top->Handle(), 12), ch);
    EXPECT_EQ(GetDlgCtrlID(ch), 12);
    EXPECT_EQ(GetTopLevel(ch), top->Handle());
    std::vector<Hwnd> destroyed;
    top->onMsg = [&](Msg& m) {
        if (m.message == WM_DESTROY) destroyed.push_back(m.hwnd);
    };
    // Both windows run the same handler and write to one list, which makes the order between them
    // visible. The handle tells whose WM_DESTROY it was.
    child->onMsg = top->onMsg;
    Hwnd th = top->Handle();
    top->Destroy();
    // The parent hears of it first, then the child.
    EXPECT_EQ(destroyed, (std::vector<Hwnd>{th, ch}));
    EXPECT_FALSE(IsWindow(ch));
    // The child object still exists and goes with its parent object.
    EXPECT_EQ(top->Children().size(), 1u);
}

// Reports its own deletion through a flag of the caller, so a test can wait for it without
// touching an object that may be gone. The flag must outlive the window.
class Flagged : public Window {
public:
    Flagged(Window* parent, bool* deleted) : Window(parent, "tool"), deleted_(deleted) {}
    ~Flagged() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST_F(UiWindowTest, ModelessWindowReenablesItsOwnerAndDeletesItself) {
    auto owner = MakeTop("owner");
    Hwnd oh = owner->Handle();
    struct Case {
        const char* name;
        bool ownerDisabledBefore;
        bool closeByUser;
    };
    // The third case checks that closing puts back the state found earlier instead of simply
    // enabling: an owner that was disabled before stays disabled.
    for (const Case& c : {Case{"user closes", false, true}, Case{"program destroys", false, false},
                          Case{"owner was disabled already", true, true}}) {
        SCOPED_TRACE(c.name);
        EnableWindow(oh, !c.ownerDisabledBefore);
        bool deleted = false;
        auto* tool = new Flagged(owner.get(), &deleted);
        tool->Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
        ASSERT_TRUE(tool->Create());
        // From here on the window deletes itself once destroyed, so tool must not be used after
        // the close below.
        tool->SetDeleteOnDestroy(true);
        tool->DisableWhileAlive(oh);
        EXPECT_FALSE(IsWindowEnabled(oh));
        EXPECT_TRUE(IsWindowEnabled(tool->Handle()));
        if (c.closeByUser)
            sim::CloseWindow(tool->Handle());
        else
            tool->Destroy();
        // Checked before the loop runs again: the owner has its old state back as soon as the
        // close returns, without waiting for the object's deletion.
        EXPECT_EQ(IsWindowEnabled(oh), !c.ownerDisabledBefore);
        // The deletion may come later from the message loop. The flag is local to this pass, so
        // the wait also keeps the window from writing to it after its end.
        ASSERT_TRUE(RunLoopUntil([&] { return deleted; }, 2000));
    }
    // The last case leaves the owner disabled.
    EnableWindow(oh, true);
}

TEST_F(UiWindowTest, OwnerStaysDisabledUntilTheLastModelessWindowCloses) {
    auto owner = MakeTop("owner");
    Hwnd oh = owner->Handle();
    // Held by the test here and not left to the owner. Being declared after owner, both objects
    // are destroyed before it.
    auto a = std::make_unique<Window>(owner.get(), "a");
    auto b = std::make_unique<Window>(owner.get(), "b");
    for (Window* w : {a.get(), b.get()}) {
        w->Attr().style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        ASSERT_TRUE(w->Create());
        w->DisableWhileAlive(oh);
    }
    // When b came, the owner was already disabled by a. If each window just restored the state it
    // had found, a would enable the owner too early and b would leave it disabled for good. The
    // owner has to come back when the last of them goes, whatever the order.
    a->Destroy();
    EXPECT_FALSE(IsWindowEnabled(oh));
    b->Destroy();
    EXPECT_TRUE(IsWindowEnabled(oh));
}

TEST_F(UiWindowTest, DestroyingAnOwnerDestroysItsOwnedWindowsFirst) {
    auto owner = MakeTop("owner");
    auto* tool = new Recorder(owner.get(), "tool");
    tool->Attr().style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    ASSERT_TRUE(tool->Create());
    Hwnd th = tool->Handle();
    // The tool is a popup and not a WS_CHILD window, and GetParent answers with its owner.
    EXPECT_EQ(GetParent(th), owner->Handle());
    owner->Destroy();
    EXPECT_FALSE(IsWindow(th));
    // The tool's object outlives its window, so its record can be read. It must have heard
    // WM_DESTROY once, not again for its own part in the owner's end.
    EXPECT_EQ(tool->Only({WM_DESTROY}).size(), 1u);
}

TEST_F(UiWindowTest, AcceleratorTableLooksUpExactModifiers) {
    // Entries with FVIRTKEY match a virtual key together with its modifiers; the last one, without
    // it, matches a character. Lookup and LookupChar each serve one kind.
    AcceleratorTable t({{FVIRTKEY | FCONTROL, 'C', 57634},
                        {FVIRTKEY | FSHIFT, VK_INSERT, 57637},
                        {FVIRTKEY, VK_NEXT, 1004},
                        {FVIRTKEY | FSHIFT, VK_F1, 991},
                        {0, 'q', 77}});
    struct Case {
        unsigned vk;
        bool shift, ctrl, alt;
        int cmd;
    };
    // Modifiers must match exactly: Ctrl+C gives 57634, but with Shift or Alt added, or without
    // Ctrl, the answer is 0 for no command. A missing modifier fails like an extra one, as Insert
    // and F1 without Shift show.
    for (const Case& c : {Case{'C', false, true, false, 57634}, Case{'C', true, true, false, 0},
                          Case{'C', false, false, false, 0}, Case{VK_INSERT, true, false, false, 57637},
                          Case{VK_INSERT, false, false, false, 0}, Case{VK_NEXT, false, false, false, 1004},
                          Case{VK_F1, true, false, false, 991}, Case{VK_F1, false, false, false, 0},
                          Case{'C', false, true, true, 0}})
        EXPECT_EQ(t.Lookup(c.vk, c.shift, c.ctrl, c.alt), c.cmd) << c.vk << c.shift << c.ctrl << c.alt;
    // Character entries tell small letters from capitals.
    EXPECT_EQ(t.LookupChar('q', false), 77);
    EXPECT_EQ(t.LookupChar('Q', false), 0);
}

TEST_F(UiWindowTest, AcceleratorKeysBecomeCommandsOfTheWindowHoldingTheTable) {
    auto frame = MakeTop("frame");
    frame->SetAcceleratorTable(std::make_shared<AcceleratorTable>(
        std::vector<AccelEntry>{{FVIRTKEY | FCONTROL, 'C', 57634}, {FVIRTKEY, VK_F2, 2420}}));
    auto* view = new Recorder(frame.get(), "");
    view->Attr().style = WS_CHILD | WS_VISIBLE;
    ASSERT_TRUE(view->Create());
    // The key goes to the view, which has no table of its own. The table is found on the frame
    // above it, and the frame gets the command.
    sim::Key(view->Handle(), VK_F2);
    sim::KeyDown(view->Handle(), 'C', sim::kCtrl);
    // Ctrl+D isn't in the table, so it goes on to the view as an ordinary key.
    sim::Key(view->Handle(), 'D', sim::kCtrl);
    auto cmds = frame->Only({WM_COMMAND});
    ASSERT_EQ(cmds.size(), 2u);
    // The low word is the command and the high word is 1, which marks a command that came from an
    // accelerator.
    EXPECT_EQ(cmds[0].wParam, MakeWParam(2420, 1));
    EXPECT_EQ(cmds[1].wParam, MakeWParam(57634, 1));
    // The translated keys never reach the view; the others do, with their characters.
    auto keys = view->Only({WM_KEYDOWN, WM_CHAR});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].wParam, unsigned('D'));
    EXPECT_EQ(keys[1].message, unsigned(WM_CHAR));
    // Control with a letter gives the letter's place in the alphabet as its character, so D gives
    // 4.
    EXPECT_EQ(keys[1].wParam, 4u);
    // A disabled frame translates nothing.
    EnableWindow(frame->Handle(), false);
    sim::Key(view->Handle(), VK_F2);
    // Still the two commands from before, so F2 added none.
    EXPECT_EQ(frame->Only({WM_COMMAND}).size(), 2u);
}

TEST_F(UiWindowTest, WindowQueriesAnswerFromTheTable) {
    auto top = MakeTop();
    // Set after creation here and before it for the view; the query has to answer with the name in
    // both cases.
    top->SetClassName("TFrameX");
    auto* view = new Window(top.get());
    view->SetClassName("TWindowX");
    ASSERT_TRUE(view->Create());
    EXPECT_EQ(ParentWindowOf(view->Handle()), top->Handle());
    EXPECT_EQ(ParentWindowOf(top->Handle()), 0u);
    EXPECT_EQ(WindowClassNameOf(top->Handle()), "TFrameX");
    EXPECT_EQ(WindowClassNameOf(view->Handle()), "TWindowX");
    // A number that belongs to no window gives an empty name and no failure.
    EXPECT_EQ(WindowClassNameOf(0x7FFFFFF0), "");
    // Enabling answers whether the window was disabled before.
    EXPECT_FALSE(EnableWindowOf(top->Handle(), false));
    EXPECT_TRUE(EnableWindowOf(top->Handle(), true));
    EXPECT_TRUE(IsWindowEnabled(top->Handle()));
}

TEST_F(UiWindowTest, TextOfAWindowIsCp932) {
    auto top = MakeTop();
    top->SetText(SJ("項目記入"));
    EXPECT_EQ(top->GetText(), SJ("項目記入"));
    char buf[5];
    // A short buffer never cuts a double-byte character.
    LResult n = SendMessage(top->Handle(), WM_GETTEXT, sizeof buf, LParam(buf));
    // The text is eight bytes long. Five bytes have room for two double-byte characters and the
    // terminator, and the returned length of 4 leaves the terminator out.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf), SJ("項目"));
}

TEST_F(UiWindowTest, PaintGoesThroughTheRegisteredDeviceContextRunner) {
    // Static because a local class can't use the automatic variables of the function around it.
    // The list keeps its content between runs in one process, so it is cleared before use.
    static std::vector<Rect> painted;
    static QWidget* paintedWidget = nullptr;
    class Painter : public Window {
    public:
        using Window::Window;

    protected:
        void OnPaint(Dc&, bool, const Rect& r) override { painted.push_back(r); }
    };
    painted.clear();
    // The window layer hands over the painter, the widget and a callback. The window's OnPaint is
    // reached through that callback, so a factory that didn't call it would leave the window
    // unpainted.
    SetPaintDcFactory([](QPainter&, QWidget& w, const std::function<void(Dc&)>& paint) {
        paintedWidget = &w;
        alignas(8) char stand[16] = {};
        paint(*reinterpret_cast<Dc*>(stand));
    });
    Painter p(nullptr, "paint");
    p.Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    p.Attr().w = 120;
    p.Attr().h = 80;
    ASSERT_TRUE(p.Create());
    PumpMessages();
    p.UpdateWindow();
    // Unset before the checks, so that a fatal failure below can't leave this test's function
    // registered for later tests.
    SetPaintDcFactory(nullptr);
    ASSERT_FALSE(painted.empty());
    // Painting takes place on the client widget, so OnPaint works in client coordinates.
    EXPECT_EQ(paintedWidget, ClientWidgetOf(p.Handle()));
    EXPECT_GT(painted.back().Width(), 0);
}

TEST_F(UiWindowTest, ScrollBarsReportAndKeepTheWindowsPosition) {
    auto w = std::make_unique<Recorder>(nullptr, "scroll");
    w->Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL;
    w->Attr().w = 200;
    w->Attr().h = 150;
    ASSERT_TRUE(w->Create());
    w->SetScrollRange(SB_VERT, 0, 99);
    w->SetScrollPage(SB_VERT, 10);
    // Returns the position before the call, 0, and limits the new one: with a range of 0 to 99 and
    // a page of 10 the highest is 99 - 10 + 1 = 90.
    EXPECT_EQ(w->SetScrollPos(SB_VERT, 500), 0);
    EXPECT_EQ(w->GetScrollPos(SB_VERT), 90);  // the last page starts at max - page + 1
    // Reaches into the window's private data for the Qt scroll bar, because a user's action starts
    // at the bar and not at the window's own methods.
    auto* bar = WindowAccess::D(w.get()).bars[SB_VERT].data();
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    PumpMessages();
    auto sc = w->Only({WM_VSCROLL});
    // One step up makes two messages, the step itself and then the end of scrolling.
    ASSERT_EQ(sc.size(), 2u);
    EXPECT_EQ(LoWord(sc[0].wParam), unsigned(SB_LINEUP));
    EXPECT_EQ(LoWord(sc[1].wParam), unsigned(SB_ENDSCROLL));
    // The window did not move it, so the bar shows the old position.
    EXPECT_EQ(bar->value(), 90);
    EXPECT_EQ(w->GetScrollPos(SB_VERT), 90);
}

TEST_F(UiWindowTest, DroppedFilesArriveAsWindowsPaths) {
    WriteFile("C:\\DROP\\A.TXT", "a");
    std::vector<std::string> got;
    class Target : public Window {
    public:
        // Takes the address of the result, since a local class can't name the test's own
        // variables.
        Target(std::vector<std::string>* out) : Window(nullptr, "drop"), out_(out) {}

    protected:
        void OnDropFiles(const DroppedFiles& f) override { *out_ = f.paths; }

    private:
        std::vector<std::string>* out_;
    };
    Target t(&got);
    t.Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    ASSERT_TRUE(t.Create());
    sim::DropFiles(t.Handle(), {"C:\\DROP\\A.TXT"}, Point{5, 5});
    EXPECT_TRUE(got.empty());  // not accepting files yet
    t.DragAcceptFiles(true);
    sim::DropFiles(t.Handle(), {"C:\\DROP\\A.TXT"}, Point{5, 5});
    ASSERT_EQ(got.size(), 1u);
    // Compared as paths and not as strings, so the test doesn't insist on one spelling of the same
    // file.
    EXPECT_TRUE(SamePath(got[0], "C:\\DROP\\A.TXT")) << got[0];
}

TEST_F(UiWindowTest, CaptureIsHeldUntilReleasedAndTheHolderHearsOfItsLoss) {
    auto a = MakeTop("a");
    auto b = MakeTop("b");
    EXPECT_EQ(GetCapture(), 0u);
    // SetCapture answers with the previous holder: 0 at first, and a's handle when b takes over
    // below.
    EXPECT_EQ(SetCapture(a->Handle()), 0u);
    EXPECT_EQ(GetCapture(), a->Handle());
    // Another window taking the capture tells the first.
    EXPECT_EQ(SetCapture(b->Handle()), a->Handle());
    auto lost = a->Only({WM_CAPTURECHANGED});
    ASSERT_EQ(lost.size(), 1u);
    // lParam names the window that takes the capture, so the loser knows who has it now.
    EXPECT_EQ(Hwnd(lost[0].lParam), b->Handle());
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), 0u);
    // Giving the capture up by ReleaseCapture is told to the holder too, not just losing it to
    // another window.
    EXPECT_EQ(b->Only({WM_CAPTURECHANGED}).size(), 1u);
    // A destroyed holder holds nothing.
    SetCapture(a->Handle());
    a->Destroy();
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(UiWindowTest, DisablingTheHolderOrItsParentTakesTheCaptureAway) {
    auto top = MakeTop("top");
    auto* child = new Recorder(top.get(), "");
    child->Attr().style = WS_CHILD | WS_VISIBLE;
    ASSERT_TRUE(child->Create());
    auto other = MakeTop("other");
    // Disabling another window leaves the capture alone.
    SetCapture(child->Handle());
    EnableWindow(other->Handle(), false);
    EXPECT_EQ(GetCapture(), child->Handle());
    // A modal dialog disables the top-level window above the holder.
    EnableWindow(top->Handle(), false);
    EXPECT_EQ(GetCapture(), 0u);
    // The child was never disabled itself. It loses the capture through its parent and hears of it
    // once.
    EXPECT_EQ(child->Only({WM_CAPTURECHANGED}).size(), 1u);
    EnableWindow(top->Handle(), true);
    SetCapture(child->Handle());
    EnableWindow(child->Handle(), false);
    EXPECT_EQ(GetCapture(), 0u);
}

// Gives each kind of input to the window and to its child, first enabled and then with the
// top-level window disabled. The enabled half matters: without it, input that never arrives at all
// would pass the second half.
TEST_F(UiWindowTest, ADisabledWindowAndItsChildrenTakeNoMouseOrKeys) {
    auto top = MakeTop("top");
    auto* child = new Recorder(top.get(), "");
    child->Attr().style = WS_CHILD | WS_VISIBLE;
    child->Attr().w = 100;
    child->Attr().h = 80;
    ASSERT_TRUE(child->Create());
    struct Case {
        const char* what;
        // Takes the handle, so the same input can go to either window. The points used lie inside
        // the child's 100 x 80 area.
        std::function<void(Hwnd)> give;
        unsigned msg;
    } cases[] = {
        {"click",
         [](Hwnd h) {
             sim::Click(h, Point{5, 5});
         },
         WM_LBUTTONDOWN},
        {"double click",
         [](Hwnd h) {
             sim::DoubleClick(h, Point{5, 5});
         },
         WM_LBUTTONDBLCLK},
        {"right click",
         [](Hwnd h) {
             sim::Click(h, Point{5, 5}, 2);
         },
         WM_RBUTTONDOWN},
        {"move",
         [](Hwnd h) {
             sim::MouseMove(h, Point{6, 6});
         },
         WM_MOUSEMOVE},
        {"wheel", [](Hwnd h) { sim::Wheel(h, -120); }, WM_MOUSEWHEEL},
        {"key", [](Hwnd h) { sim::Key(h, VK_F2); }, WM_KEYDOWN},
        {"character", [](Hwnd h) { sim::TypeText(h, "a"); }, WM_CHAR},
    };
    for (const Case& c : cases) {
        for (Recorder* w : {top.get(), child}) {
            const size_t before = w->Only({c.msg}).size();
            c.give(w->Handle());
            EXPECT_GT(w->Only({c.msg}).size(), before) << c.what << ": not even taken while enabled";
        }
        // The top-level window disabled, as under a dialog or an editor it opened.
        EnableWindow(top->Handle(), false);
        for (Recorder* w : {top.get(), child}) {
            // Counts the whole family of mouse and key messages and not just c.msg, so a stray
            // button-up or WM_CHAR that slips through is caught as well.
            auto input = [&] {
                return w
                    ->Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE,
                            WM_MOUSEWHEEL, WM_KEYDOWN, WM_KEYUP, WM_CHAR})
                    .size();
            };
            const size_t before = input();
            c.give(w->Handle());
            EXPECT_EQ(input(), before) << c.what << (w == child ? " reached the child" : " reached the window");
        }
        // The next kind begins with its enabled half.
        EnableWindow(top->Handle(), true);
    }
}

TEST_F(UiWindowTest, ResizingAChildTellsItsNewClientSize) {
    auto top = MakeTop();
    auto* child = new Recorder(top.get(), "");
    child->Attr().style = WS_CHILD | WS_VISIBLE | WS_VSCROLL;
    ASSERT_TRUE(child->Create());
    // Gives the bar something to scroll, so that it is visible and takes up room.
    child->SetScrollRange(SB_VERT, 0, 100);
    child->Move(5, 6, 120, 80);
    PumpMessages();
    auto sizes = child->Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    // Creation and the bar's appearance may send sizes of their own; the last one has to agree
    // with the client area as it is now.
    const Msg& last = sizes.back();
    Rect cr = child->GetClientRect();
    EXPECT_EQ(int(LoWord(last.lParam)), cr.Width());
    EXPECT_EQ(int(HiWord(last.lParam)), cr.Height());
    // The visible vertical bar takes its width from the client area.
    EXPECT_LT(cr.Width(), 120);
    EXPECT_EQ(cr.Height(), 80);
}

TEST_F(UiWindowTest, CursorsShowOverTheirWindow) {
    auto top = MakeTop();
    top->SetCursor(IDC_WAIT);
    EXPECT_EQ(ClientWidgetOf(top->Handle())->cursor().shape(), Qt::WaitCursor);
    // Brings the pointer over the window, because the free SetCursor below names no window and
    // acts on the one under the pointer.
    sim::MouseMove(top->Handle(), Point{3, 3});
    // Answers with the cursor it replaces. That is IDC_ARROW here, although the window itself was
    // given IDC_WAIT.
    EXPECT_EQ(SetCursor(IDC_CROSS), IDC_ARROW);
    EXPECT_EQ(ClientWidgetOf(top->Handle())->cursor().shape(), Qt::CrossCursor);
    {
        // Puts a wait cursor over the whole application for as long as the object lives. Leaving
        // the block must take it away again, after which Qt reports no override cursor.
        WaitCursor busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A file that can't be loaded gives 0.
    EXPECT_EQ(LoadCursorFromFile("/nonexistent.png", 0, 0), 0);
}

TEST_F(UiWindowTest, AltF4ClosesTheTopLevelWindow) {
    auto top = MakeTop();
    auto* view = new Recorder(top.get(), "");
    ASSERT_TRUE(view->Create());
    Hwnd th = top->Handle();
    // The key goes to the child, which gets it as WM_SYSKEYDOWN because Alt is held. Its default
    // handling is what leads to the close of the top-level window.
    sim::Key(view->Handle(), VK_F4, sim::kAlt);
    auto sys = view->Only({WM_SYSKEYDOWN});
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].wParam, unsigned(VK_F4));
    PumpMessages();
    EXPECT_EQ(top->Only({WM_CLOSE}).size(), 1u);
    // Nothing here handles WM_CLOSE, so the default handling destroys the window. The recorder
    // object stays and can still be asked.
    EXPECT_FALSE(IsWindow(th));
}

TEST_F(UiWindowTest, PointsMapBetweenWindows) {
    auto top = MakeTop();
    auto* child = new Window(top.get());
    child->Attr().x = 30;
    child->Attr().y = 20;
    child->Attr().w = 50;
    child->Attr().h = 40;
    ASSERT_TRUE(child->Create());
    // The child's client area starts at (30, 20) in its parent, so (1, 2) becomes (31, 22); the
    // way back subtracts the same offset.
    EXPECT_EQ(MapWindowPoint(child->Handle(), top->Handle(), Point{1, 2}), (Point{31, 22}));
    EXPECT_EQ(MapWindowPoint(top->Handle(), child->Handle(), Point{31, 22}), (Point{1, 2}));
    // Handle 0 stands for the screen.
    Point s = MapWindowPoint(child->Handle(), 0, Point{0, 0});
    EXPECT_EQ(s, child->ClientToScreen(Point{0, 0}));
}

TEST_F(UiWindowTest, AWindowDeletedByItsOwnDestroyHandlerLeavesNoTrace) {
    static bool deleted = false;
    deleted = false;
    class SelfDeleting : public Window {
    public:
        using Window::Window;
        ~SelfDeleting() override { deleted = true; }

    protected:
        // The object is gone when this returns, so the code that called it must not touch any
        // member of the window afterwards.
        void OnDestroy() override { delete this; }
    };
    auto top = MakeTop();
    auto* w = new SelfDeleting(top.get());
    ASSERT_TRUE(w->Create());
    auto* child = new Window(w);
    ASSERT_TRUE(child->Create());
    // Kept now, because neither object can be asked for its handle once DestroyWindow has run.
    Hwnd h = w->Handle(), ch = child->Handle();
    // Left running on purpose: the window's end has to stop it even though the object disappears
    // in the middle of its destruction.
    SetTimer(h, 3, 10);
    DestroyWindow(h);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(ch));
    EXPECT_FALSE(KillTimer(h, 3));
    EXPECT_TRUE(top->Children().empty());
    // A message or timer still bound to the deleted object would be delivered here.
    PumpMessages();
}

TEST_F(UiWindowTest, ATopLevelWindowsSizeIsItsOuterSizeAndStaysSo) {
    auto shownAtOnce = MakeTop();  // 300 x 200
    auto shownLater = std::make_unique<Recorder>(nullptr, "later");
    shownLater->Attr().style = WS_OVERLAPPEDWINDOW;
    shownLater->Attr().w = 320;
    shownLater->Attr().h = 240;
    ASSERT_TRUE(shownLater->Create());
    EXPECT_EQ(shownLater->GetWindowRect().Width(), 320);
    shownLater->Show(SW_SHOW);
    FrameWindow frame(static_cast<Window*>(nullptr), "frame");
    frame.Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr().w = 400;
    frame.Attr().h = 300;
    ASSERT_TRUE(frame.Create());
    PumpMessages();
    struct Case {
        Window* w;
        int width, height;
    };
    // Three ways to the screen: shown by its creation, shown later by Show(), and a FrameWindow.
    // In each the size asked for is the outer one, frame included.
    for (const Case& c : {Case{shownAtOnce.get(), 300, 200}, Case{shownLater.get(), 320, 240}, Case{&frame, 400, 300}}) {
        SCOPED_TRACE(c.width);
        Rect r = c.w->GetWindowRect();
        EXPECT_EQ(r.Width(), c.width);
        EXPECT_EQ(r.Height(), c.height);
        // The client area is what the frame leaves.
        Rect cr = c.w->GetClientRect();
        // Not strictly smaller, since a platform may draw no frame around the window.
        EXPECT_LE(cr.Width(), c.width);
        EXPECT_LE(cr.Height(), c.height);
    }
    // Moved and sized once shown, hidden and shown again: the same.
    shownAtOnce->Move(20, 30, 350, 260);
    PumpMessages();
    shownAtOnce->Show(SW_HIDE);
    shownAtOnce->Show(SW_SHOW);
    PumpMessages();
    // Hiding and showing must not add the frame to the size a second time or shift the window by
    // it.
    Rect r = shownAtOnce->GetWindowRect();
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.Width(), 350);
    EXPECT_EQ(r.Height(), 260);
    shownAtOnce->SetSize(360, 270);
    PumpMessages();
    EXPECT_EQ(shownAtOnce->GetWindowRect().Width(), 360);
    EXPECT_EQ(shownAtOnce->GetWindowRect().Height(), 270);
}

TEST_F(UiWindowTest, AWindowTakesTheFontItIsGiven) {
    auto top = MakeTop();
    auto* view = new Recorder(top.get(), "");
    auto* sibling = new Window(top.get());
    auto* edit = new EditControl(top.get(), 5, "x", 0, 0, 100, 30);
    ASSERT_TRUE(view->Create());
    ASSERT_TRUE(sibling->Create());
    ASSERT_TRUE(edit->Create());
    // The font of a child that was given none. It serves twice: to show that the sibling isn't
    // affected, and later as what the view must return to.
    QFont before = ClientWidgetOf(sibling->Handle())->font();

    LogFont lf;
    // A negative height is the height of the characters in pixels, so the shown font must measure
    // 20.
    lf.height = -20;
    lf.weight = FW_BOLD;
    lf.faceName = SJ("ＭＳ ゴシック");
    EXPECT_TRUE(SetWindowFont(view->Handle(), lf));
    // The window hears of it as WM_SETFONT, asked to redraw.
    auto sets = view->Only({WM_SETFONT});
    ASSERT_EQ(sets.size(), 1u);
    // wParam carries the font's handle and lParam the redraw flag.
    EXPECT_NE(sets[0].wParam, 0u);
    EXPECT_EQ(sets[0].lParam, 1);
    // QFontInfo tells which font is really used and not which was asked for, so the check covers
    // the replacement of the Japanese face by the installed one.
    QFontInfo shown(ClientWidgetOf(view->Handle())->font());
    EXPECT_EQ(shown.family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(shown.pixelSize(), 20);
    EXPECT_TRUE(shown.bold());
    LogFont got;
    ASSERT_TRUE(GetWindowFont(view->Handle(), got));
    // The window keeps the description as it was given, with the original face name and the
    // negative height, and not the replacement that is drawn.
    EXPECT_EQ(got, lf);
    // Other windows keep theirs.
    EXPECT_FALSE(GetWindowFont(sibling->Handle(), got));
    EXPECT_EQ(ClientWidgetOf(sibling->Handle())->font(), before);

    // An edit shows its text in it; a height of 0 is the default size.
    EXPECT_TRUE(SetWindowFont(edit->Handle(), SJ("ＭＳ 明朝"), 24));
    // The edit is checked on its own widget and not on a client widget, since that is where its
    // text appears.
    QFontInfo editFont(WidgetOf(edit->Handle())->font());
    EXPECT_EQ(editFont.family(), QStringLiteral("IPAMincho"));
    EXPECT_EQ(editFont.pixelSize(), 24);
    EXPECT_FALSE(editFont.bold());
    EXPECT_TRUE(SetWindowFont(edit->Handle(), SJ("ＭＳ 明朝"), 0));
    EXPECT_EQ(QFontInfo(WidgetOf(edit->Handle())->font()).pixelSize(), PointsToPixels(12));

    // No font: the window shows its parent's again.
    SendMessage(view->Handle(), WM_SETFONT, 0, 0);
    EXPECT_FALSE(GetWindowFont(view->Handle(), got));
    EXPECT_EQ(ClientWidgetOf(view->Handle())->font(), before);
    // No window has handle 0, so the call reports failure.
    EXPECT_FALSE(SetWindowFont(0, lf));
}

}  // namespace
}  // namespace qrx
