// The navigation-aware edit: which keys go to the parent, line breaks in
// display form, the clipboard in edit form, the commit on focus loss.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/edit_jov.h"
#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "testing/qrx_test.h"

using namespace qrx;

namespace {

// Two bytes in code page 932, so the caret moves by two offsets across a break.
const std::string kBreak = "\x84\xAD";  // ┓

TEST(EditJovKeyRouteTest, KeyDownTable) {
    using A = EdKeyAction;
    // Besides the key, these four fields are what the tests vary. There is no preview or
    // choice-only state as in the cell editor, so Delete and letters go to the edit.
    EditJovKeyState plain, breaks, arrows, atStart, atEnd;
    breaks.enterBreaks = true;
    arrows.arrowsToParent = true;
    atStart.caretAtStart = true;
    atEnd.caretAtEnd = true;
    // The actions are the enum shared with the cell editor, so ToOwner means the parent window
    // here.
    struct Row {
        unsigned key;
        EditJovKeyState s;
        A action;
        const char* what;
    } rows[] = {
        {VK_TAB, plain, A::ToOwner, "tab"},
        {VK_ESCAPE, plain, A::ToOwner, "esc"},
        {VK_PRIOR, plain, A::ToOwner, "page up"},
        {VK_NEXT, plain, A::ToOwner, "page down"},
        {VK_UP, plain, A::ToOwner, "up"},
        {VK_DOWN, plain, A::ToOwner, "down"},
        {VK_RETURN, plain, A::ToOwner, "enter"},
        {VK_RETURN, breaks, A::LineBreak, "enter with the break option"},
        {VK_SHIFT, plain, A::OwnerAndEdit, "shift"},
        {VK_CONTROL, plain, A::OwnerAndEdit, "ctrl"},
        {VK_LEFT, plain, A::ToEdit, "left inside"},
        {VK_LEFT, atStart, A::ToOwner, "left at the start"},
        {VK_LEFT, atEnd, A::ToEdit, "left at the end"},
        {VK_LEFT, arrows, A::ToOwner, "left with the arrow option"},
        {VK_RIGHT, plain, A::ToEdit, "right inside"},
        {VK_RIGHT, atEnd, A::ToOwner, "right at the end"},
        {VK_RIGHT, arrows, A::ToOwner, "right with the arrow option"},
        {VK_HOME, plain, A::ToEdit, "home"},
        {VK_DELETE, plain, A::ToEdit, "delete"},
        {'A', plain, A::ToEdit, "a letter"},
    };
    for (const Row& r : rows) EXPECT_EQ(RouteEditJovKeyDown(r.key, r.s), r.action) << r.what;
}

// Home and End part ways on release: Home goes to the parent alone, End to both. The release of
// Enter is dropped, whatever was done with the press.
TEST(EditJovKeyRouteTest, KeyUpListsAreNotTheKeyDownOnes) {
    using A = EdKeyAction;
    struct Row {
        unsigned key;
        A action;
    } rows[] = {
        {VK_TAB, A::ToOwner}, {VK_ESCAPE, A::ToOwner},     {VK_PRIOR, A::ToOwner},     {VK_HOME, A::ToOwner},
        {VK_UP, A::ToOwner},  {VK_DOWN, A::ToOwner},       {VK_NEXT, A::OwnerAndEdit}, {VK_END, A::OwnerAndEdit},
        {VK_RETURN, A::Drop}, {VK_SHIFT, A::OwnerAndEdit}, {'A', A::OwnerAndEdit},
    };
    for (const Row& r : rows) EXPECT_EQ(RouteEditJovKeyUp(r.key), r.action) << r.key;
}

// Stands in for the window around the edit and notes the keys and the commit command it gets. It
// has no way to clear its lists, so the counts in a test add up from its beginning.
class Parent : public Window {
public:
    Parent() : Window(static_cast<Window*>(nullptr), "grid") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 300;
        Attr().h = 120;
    }
    std::vector<std::pair<unsigned, unsigned>> keys;  // message, key
    std::vector<int> commands;
    size_t Count(unsigned msg, unsigned key) const {
        size_t n = 0;
        for (auto& k : keys) n += k.first == msg && k.second == key;
        return n;
    }

protected:
    LResult WindowProc(Msg& m) override {
        // The message is noted and then still handled by the base class. System keys are kept as
        // well, since Alt combinations arrive that way.
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP)
            keys.emplace_back(m.message, unsigned(m.wParam));
        if (m.message == WM_COMMAND && LoWord(m.wParam) == 8010) commands.push_back(8010);
        return Window::WindowProc(m);
    }
};

// The edit is made once in SetUp with the same arguments for all tests; they change its behavior
// through SetOptions. It is a child of the parent window and is not deleted here.
class EditJovTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        parent = std::make_unique<Parent>();
        ASSERT_TRUE(parent->Create());
        ed = new TEditJov(parent.get(), 301, 5, 5, 200, 24, 100);
        ASSERT_TRUE(ed->Create());
        h = ed->Handle();
        PumpMessages();
    }
    void TearDown() override {
        // The pump comes after the window is gone and before the base fixture ends, so that no
        // message from closing it is left for the next test.
        parent.reset();
        PumpMessages();
        QrxTest::TearDown();
    }
    // Returns -1 when something is selected, so a comparison with an offset also checks that the
    // selection is empty.
    int Caret() {
        int a = 0, b = 0;
        ed->GetSelection(a, b);
        return a == b ? a : -1;
    }
    std::unique_ptr<Parent> parent;
    TEditJov* ed = nullptr;
    Hwnd h = 0;
};

TEST_F(EditJovTest, ArrowsLeaveTheEditOnlyAtItsEnds) {
    EXPECT_EQ(ed->ClassName(), "TEditJov");
    ed->SetText("abc");
    EXPECT_TRUE(ed->SetSelection(0, 0));
    sim::Key(h, VK_LEFT);
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_LEFT), 1u);
    ed->SetSelection(1, 1);
    sim::Key(h, VK_LEFT);
    // Still 1 from the first press: this Left moved the caret from 1 to 0 inside the edit and was
    // not passed on.
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_LEFT), 1u);
    EXPECT_EQ(Caret(), 0);
    // A selection at offset 0 is the edit's to collapse.
    ed->SetSelection(0, 2);
    sim::Key(h, VK_LEFT);
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_LEFT), 1u);
    ed->SetSelection(3, 3);
    sim::Key(h, VK_RIGHT);
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_RIGHT), 1u);
    ed->SetOptions(TEditJov::kArrowsToParent);
    ed->SetSelection(1, 1);
    sim::Key(h, VK_RIGHT);
    // One press came from the end of the text and one from offset 1 with the option set. The caret
    // must not move as well, or one key would act in both windows.
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_RIGHT), 2u);
    EXPECT_EQ(Caret(), 1);
    for (unsigned key : {unsigned(VK_TAB), unsigned(VK_ESCAPE), unsigned(VK_UP), unsigned(VK_NEXT)}) {
        sim::Key(h, key);
        EXPECT_EQ(parent->Count(WM_KEYDOWN, key), 1u) << key;
    }
    EXPECT_EQ(ed->GetText(), "abc");  // Tab and Esc type nothing
    // Key-ups: Home to the parent only, Page Down to both, Enter to nobody.
    sim::KeyUp(h, VK_HOME);
    sim::KeyUp(h, VK_NEXT);
    // These releases have no press just before them, so they test the key-up routes by themselves.
    sim::KeyUp(h, VK_RETURN);
    EXPECT_EQ(parent->Count(WM_KEYUP, VK_HOME), 1u);
    EXPECT_EQ(parent->Count(WM_KEYUP, VK_NEXT), 2u);  // also from the press above
    EXPECT_EQ(parent->Count(WM_KEYUP, VK_RETURN), 0u);
}

TEST_F(EditJovTest, KeyFlagsFollowTheirOwnKeys) {
    sim::KeyDown(h, VK_SHIFT);
    sim::KeyDown(h, VK_CONTROL, sim::kShift);
    EXPECT_EQ(ed->KeyFlags(), unsigned(TEditJov::kShiftHeld | TEditJov::kCtrlHeld));
    sim::KeyUp(h, VK_SHIFT, sim::kCtrl);
    EXPECT_EQ(ed->KeyFlags(), unsigned(TEditJov::kCtrlHeld));
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_SHIFT), 1u);
    EXPECT_EQ(parent->Count(WM_KEYUP, VK_SHIFT), 1u);
    // Ctrl is still held at this point. Losing the focus has to clear its flag, because its
    // release will go to another window.
    SendMessage(h, WM_KILLFOCUS, 0);
    EXPECT_EQ(ed->KeyFlags(), 0u);
    PumpMessages();
    // The commit is checked after the pump, when a posted command has been delivered too.
    EXPECT_EQ(parent->commands, std::vector<int>{8010});
}

TEST_F(EditJovTest, EnterTypesABreakOnlyWhenAskedAltEnterAlways) {
    ed->SetText("");
    sim::Key(h, VK_RETURN);
    PumpMessages();
    EXPECT_EQ(ed->GetText(), "");
    // This Enter stays the only one the parent sees. The count is checked again after kEnterBreaks
    // is set, where an Enter that was also passed on would make it 2.
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_RETURN), 1u);
    // Works without the option, which governs the plain Enter alone.
    sim::Key(h, VK_RETURN, sim::kAlt);
    PumpMessages();
    EXPECT_EQ(ed->GetText(), kBreak);
    ed->SetOptions(TEditJov::kEnterBreaks);
    sim::TypeText(h, "a");
    sim::Key(h, VK_RETURN);
    PumpMessages();
    EXPECT_EQ(ed->GetText(), kBreak + "a" + kBreak);
    EXPECT_EQ(parent->Count(WM_KEYDOWN, VK_RETURN), 1u);
    // Other system keys are the parent's.
    sim::Key(h, 'F', sim::kAlt);
    EXPECT_EQ(parent->Count(WM_SYSKEYDOWN, 'F'), 1u);
    EXPECT_EQ(parent->Count(WM_SYSKEYUP, 'F'), 1u);
}

TEST_F(EditJovTest, ClipboardInEditFormTextInDisplayForm) {
    ed->SetText("a" + kBreak + "b");
    // One byte for the letter and two for the break make offset 3. As nothing is selected, the
    // copy takes the whole text.
    ed->SetSelection(3, 3);  // after the break
    SendCommand(h, kCmdEditCopy);
    std::string clip;
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "a\r\nb");
    EXPECT_EQ(ed->GetText(), "a" + kBreak + "b");
    EXPECT_EQ(Caret(), 3);  // copying everything leaves the caret

    ClipboardSetText("x\r\ny");
    ed->SetText("");
    EXPECT_FALSE(ed->IsModified());
    SendCommand(h, kCmdEditPaste);
    // CR LF from the clipboard becomes the single break character, so the text holds no control
    // characters.
    EXPECT_EQ(ed->GetText(), "x" + kBreak + "y");
    EXPECT_TRUE(ed->IsModified());

    // An empty selection again, so the cut takes everything and not nothing.
    ed->SetSelection(0, 0);
    SendCommand(h, kCmdEditCut);
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "x\r\ny");
    EXPECT_EQ(ed->GetText(), "");

    // Cut and copy ask only for some text; paste for text on the clipboard.
    CommandEnabler cut(kCmdEditCut), copy(kCmdEditCopy), paste(kCmdEditPaste);
    // The cut has just emptied the text, so there is nothing to cut or copy, but what it took is
    // still on the clipboard and can be pasted.
    ed->RouteCommandEnable(cut);
    ed->RouteCommandEnable(copy);
    ed->RouteCommandEnable(paste);
    EXPECT_FALSE(cut.Enabled());
    EXPECT_FALSE(copy.Enabled());
    EXPECT_TRUE(paste.Enabled());
    ed->SetText("q");
    // A new enabler is used because the first one already holds the answer for the empty text.
    CommandEnabler copy2(kCmdEditCopy);
    ed->RouteCommandEnable(copy2);
    EXPECT_TRUE(copy2.Enabled());
}

}  // namespace
