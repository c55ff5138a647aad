// The long-text editor: its caption and place, the owner disabled while
// it is open and told by 8101 and 8102, accepting with and without a
// change, the word-wrap rebuild, read-only mode, the input format, and the
// cut of an over-long value at 3999 bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/common/ui/ui_fonts.h"
#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

using namespace qrx;

namespace {

// How far the middles of a window and the window it opens over may lie
// apart: their frames differ a little.
constexpr int kFrameSlack = 4;

// Each row gives a text, a byte limit and the length the cut must keep. The kanji takes two bytes
// in CP932, so after 3998 letters it fills bytes 3999 and 4000; a limit of 3999 would leave its
// lead byte alone, and the cut steps back to 3998. With 3997 letters it ends exactly on the limit
// and stays. CR LF is held together in the same way.
TEST(LongTextCutTest, NeverHalfACharacterOrHalfALineBreak) {
    const std::string kanji = SJ("工");
    struct Case {
        std::string text;
        size_t limit, kept;
    } cases[] = {
        {"", 3999, 0},
        {std::string(3999, 'a'), 3999, 3999},
        {std::string(5000, 'a'), 3999, 3999},
        {std::string(3998, 'a') + kanji + "b", 3999, 3998},  // the character straddles byte 3999
        {std::string(3997, 'a') + kanji + "b", 3999, 3999},
        {std::string(3998, 'a') + "\r\n", 3999, 3998},  // CR LF straddles
        {std::string(3997, 'a') + "\r\nb", 3999, 3999},
        {"ab" + kanji, 3, 2},
        {kanji + kanji, 3, 2},
    };
    // The text's size is printed on failure, since the row itself is not named.
    for (const Case& c : cases) EXPECT_EQ(LongTextCutLength(c.text, c.limit), c.kept) << c.text.size();
}

TEST(LongTextCutTest, TitleAndCleanupHook) {
    EXPECT_EQ(std::string(GetItemEntryTitle()), SJ("Norvel 項目記入画面"));
    LongEditCleanupHook();  // nothing to clean up; must be callable at any time
}

// The window that opens the editor: keeps the commands it hears and
// whether it was enabled then.
class Owner : public Window {
public:
    // Without a parent the owner is a top-level window. Style and size go into Attr() here because
    // the fixture calls Create() right after construction.
    Owner() : Window(static_cast<Window*>(nullptr), "owner") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 300;
        Attr().h = 200;
    }
    // Filled in step with enabledAt: entry i of both belongs to the same command, so a test can
    // tell in what state the owner was when each one arrived.
    std::vector<int> commands;
    std::vector<bool> enabledAt;
    // Copied inside the handler, so it proves the new text was already in place when 8101 was
    // heard, not merely by the end of the test.
    std::string valueAt8101;
    // Borrowed from the fixture; when null, 8101 is recorded without a copy of the text.
    std::string* value = nullptr;

protected:
    // Ids other than the editor's two are reported as not handled and leave the lists untouched,
    // so the tests can compare the lists exactly.
    bool OnCommand(int id, unsigned, Hwnd) override {
        if (id != kCmdLongTextStored && id != kCmdLongTextClosed) return false;
        commands.push_back(id);
        enabledAt.push_back(IsEnabled());
        if (id == kCmdLongTextStored && value) valueAt8101 = *value;
        return true;
    }
};

// Holds the owner window and the string being edited. The editor gets the address of value, so an
// editor must be gone before the fixture is. Tests look an editor up again through EditorOpen()
// after closing it and do not touch the old pointer.
class LongEditTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper makes
        // this one stop as well. The menu switch is set afresh for each test, since one of them
        // turns it off.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        GetSysSettings()->rightClickMenu = 1;
        owner = std::make_unique<Owner>();
        owner->value = &value;
        ASSERT_TRUE(owner->Create());
        PumpMessages();
    }
    void TearDown() override {
        // A test stopped by an ASSERT can leave its editor open. Editors go first and the queue is
        // pumped while the owner still exists, because a closing editor enables its owner and
        // sends it a command.
        for (Hwnd top : TopLevelWindows())
            if (dynamic_cast<TLongEdit*>(WindowFromHandle(top))) DestroyWindow(top);
        PumpMessages();
        owner.reset();
        PumpMessages();
        QrxTest::TearDown();
    }
    // Opens the editor and answers it.
    TLongEdit* Open(const char* name, bool readOnly = false, const char* format = nullptr) {
        OpenLongTextEditor(owner->Handle(), &value, name, readOnly, format);
        PumpMessages();
        // The editor is found by its type among the top-level windows, and the first match is
        // returned. A test that opens several must therefore close each one before the next call.
        // Null means none came up, which callers check before going on.
        for (Hwnd top : TopLevelWindows())
            if (auto* le = dynamic_cast<TLongEdit*>(WindowFromHandle(top))) return le;
        return nullptr;
    }
    bool EditorOpen() {
        for (Hwnd top : TopLevelWindows())
            if (dynamic_cast<TLongEdit*>(WindowFromHandle(top))) return true;
        return false;
    }
    Hwnd EditOf(TLongEdit* le) { return le->Edit()->Handle(); }

    std::unique_ptr<Owner> owner;
    std::string value;
};

// The editor opens over its owner wherever the owner stands, at a size
// of the screen's.
TEST_F(LongEditTest, CaptionAndPlaceForAnItemAndForTheSiteMemo) {
    // The expected sizes multiply before dividing, and a test value must do the same to match: a
    // screen 1024 wide gives 8 * 1024 / 10 = 819, while dividing first would give 816.
    Size screen = ScreenSize();
    // Off the screen's middle, so a window put there stands elsewhere.
    owner->Move(screen.cx / 2 - 100, screen.cy / 2 - 50, 300, 200);
    PumpMessages();
    // Read after the pump, so the move has taken effect, and before an editor opens over it.
    const Rect o = owner->GetWindowRect();
    struct Case {
        const char* name;
        std::string caption;
        int w, h;
    } cases[] = {
        {"Item1", SJ("Norvel 項目記入画面 : 複数行の文章編集 (Item1)"), 8 * screen.cx / 10, 8 * screen.cy / 10},
        {"", SJ("Norvel 項目記入画面 : 現場メモ"), 6 * screen.cx / 10, 6 * screen.cy / 10},
        {nullptr, SJ("Norvel 項目記入画面 : 現場メモ"), 6 * screen.cx / 10, 6 * screen.cy / 10},
    };
    for (const Case& c : cases) {
        TLongEdit* le = Open(c.name);
        ASSERT_NE(le, nullptr);
        EXPECT_EQ(le->GetText(), c.caption);
        // A null name and an empty one both mean the site memo.
        EXPECT_EQ(le->IsSiteMemo(), c.name == nullptr || !*c.name);
        Rect r = le->GetWindowRect();
        EXPECT_NEAR(r.left + r.Width() / 2, o.left + o.Width() / 2, kFrameSlack) << "not over the owner";
        EXPECT_NEAR(r.top + r.Height() / 2, o.top + o.Height() / 2, kFrameSlack) << "not over the owner";
        // The size asked for; the desktop may add its frame afterwards.
        EXPECT_EQ(le->Attr().w, c.w);
        EXPECT_EQ(le->Attr().h, c.h);
        EXPECT_GE(r.Width(), c.w);
        EXPECT_FALSE(owner->IsEnabled());
        le->SendMessage(WM_CLOSE);
        PumpMessages();
        EXPECT_TRUE(owner->IsEnabled());
        EXPECT_FALSE(EditorOpen());
    }
    // One 8102 for each of the three editors; 8101 is absent because none was accepted.
    EXPECT_EQ(owner->commands, (std::vector<int>{8102, 8102, 8102}));
}

TEST_F(LongEditTest, AcceptWithoutAChangeOnlyCloses) {
    value = "abc\r\ndef";
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(le->Edit()->GetText(), "abc\r\ndef");
    // The key goes to the edit control, not to the frame, so this also covers the way from the
    // control to the editor's accept command.
    sim::Key(EditOf(le), VK_F3);
    PumpMessages();
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(owner->commands, std::vector<int>{8102});
    // The owner is enabled before 8102 is sent, so its handler can already work with its own
    // window.
    EXPECT_EQ(owner->enabledAt, std::vector<bool>{true});
    EXPECT_EQ(value, "abc\r\ndef");
}

TEST_F(LongEditTest, AcceptAfterAChangeStoresThenTellsTheOwnerTwice) {
    value = "ab";
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    Hwnd e = EditOf(le);
    // The caret goes behind "ab", so the typing appends: "c", then Return as CR LF, then "d" and
    // the kanji.
    le->Edit()->SetSelection(2, 2);
    sim::TypeText(e, "c");
    sim::Key(e, VK_RETURN);
    sim::TypeText(e, "d" + SJ("工"));
    // The queue is deliberately not pumped until the first check is done: 8101 arrives during the
    // command itself, 8102 only once messages run.
    ASSERT_TRUE(le->RouteCommand(kCmdLongEditAccept));
    // 8101 comes while the window is still open (the owner still disabled).
    EXPECT_EQ(owner->commands, std::vector<int>{8101});
    EXPECT_EQ(owner->valueAt8101, "abc\r\nd" + SJ("工"));
    PumpMessages();
    EXPECT_EQ(owner->commands, (std::vector<int>{8101, 8102}));
    EXPECT_EQ(owner->enabledAt, (std::vector<bool>{false, true}));
    EXPECT_FALSE(EditorOpen());
}

// The last way skips the close request and destroys the window outright, so enabling the owner and
// sending 8102 must not depend on a close message. Text is typed first each time, to show that a
// pending change is dropped.
TEST_F(LongEditTest, EveryWayOfClosingEnablesTheOwnerAndSends8102) {
    struct Way {
        const char* what;
        std::function<void(TLongEdit*)> close;
    } ways[] = {
        {"Esc", [](TLongEdit* le) { sim::Key(le->Edit()->Handle(), VK_ESCAPE); }},
        {"F4", [](TLongEdit* le) { sim::Key(le->Edit()->Handle(), VK_F4); }},
        {"close button", [](TLongEdit* le) { le->FindToolBar(0xE800)->Press(kCmdLongEditClose); }},
        {"title bar", [](TLongEdit* le) { sim::CloseWindow(le->Handle()); }},
        {"destroyed", [](TLongEdit* le) { le->Destroy(); }},
    };
    for (const Way& w : ways) {
        // The owner lives through the whole loop; without clearing, the commands of earlier rounds
        // would add up.
        owner->commands.clear();
        value = "v";
        TLongEdit* le = Open("x");
        ASSERT_NE(le, nullptr) << w.what;
        sim::TypeText(le->Edit()->Handle(), "changed");
        EXPECT_FALSE(owner->IsEnabled()) << w.what;
        w.close(le);
        PumpMessages();
        EXPECT_FALSE(EditorOpen()) << w.what;
        EXPECT_TRUE(owner->IsEnabled()) << w.what;
        EXPECT_EQ(owner->commands, std::vector<int>{8102}) << w.what;
        EXPECT_EQ(value, "v") << w.what;  // closing is not accepting
    }
}

TEST_F(LongEditTest, AChangeSurvivesTheWordWrapRebuild) {
    value = "abc";
    // The format "M10" sets a limit of 10, which gives the rebuilt control something to lose if
    // the format were not applied again.
    TLongEdit* le = Open("x", false, "M10");
    ASSERT_NE(le, nullptr);
    EXPECT_TRUE(le->WordWrap());
    EXPECT_EQ(le->Edit()->Limit(), 10);
    EXPECT_FALSE(le->Edit()->Style() & WS_HSCROLL);
    le->Edit()->SetSelection(3, 3);
    sim::TypeText(le->Edit()->Handle(), "d");
    ToolBar* bar = le->FindToolBar(0xE800);
    ASSERT_NE(bar, nullptr);
    // Switching the wrap replaces the edit control, visible here by the horizontal scroll style
    // that comes with unwrapped text. Pointers and handles of the old control are stale from here
    // on, hence the repeated le->Edit().
    ASSERT_TRUE(bar->Press(kCmdLongEditWrap));
    EXPECT_FALSE(le->WordWrap());
    EXPECT_TRUE(le->Edit()->Style() & WS_HSCROLL);
    EXPECT_EQ(le->Edit()->GetText(), "abcd");
    EXPECT_FALSE(le->Edit()->IsModified());  // a new control...
    EXPECT_EQ(le->Edit()->Limit(), 10);      // ...with the format again
    EXPECT_EQ(le->ClientWindow(), le->Edit());
    // The button's check mark is brought up to date by this call, so it has to come before the
    // question.
    le->UpdateCommandStates();
    EXPECT_FALSE(bar->IsButtonChecked(kCmdLongEditWrap));
    ASSERT_TRUE(bar->Press(kCmdLongEditWrap));
    le->UpdateCommandStates();
    EXPECT_TRUE(bar->IsButtonChecked(kCmdLongEditWrap));
    // IDOK accepts just as the editor's own command does. The control now reports no modification,
    // so the editor itself must remember the change made before the rebuild; otherwise this would
    // merely close and "d" would be lost.
    ASSERT_TRUE(le->RouteCommand(IDOK));
    PumpMessages();
    // ...yet the earlier change counts.
    EXPECT_EQ(owner->commands, (std::vector<int>{8101, 8102}));
    EXPECT_EQ(value, "abcd");
}

TEST_F(LongEditTest, TheTextShowsInTheUiFontAlsoAfterTheRebuild) {
    CreateUiFonts();
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    // Round 0 looks at the first control, round 1 at the one made by the wrap button. The handle
    // is fetched anew in each round because the rebuild changes it.
    for (int round = 0; round < 2; ++round) {
        LogFont f;
        ASSERT_TRUE(GetWindowFont(EditOf(le), f)) << round;
        EXPECT_EQ(f.faceName, SJ("ＭＳ ゴシック")) << round;
        EXPECT_EQ(f.height, 16) << round;
        ASSERT_TRUE(le->FindToolBar(0xE800)->Press(kCmdLongEditWrap));
    }
}

TEST_F(LongEditTest, SoftWrapsAreNotStoredAsLineBreaks) {
    value = "";
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    // Narrow enough that the 300 characters typed below cannot fit on one line.
    le->Move(10, 10, 200, 200);
    PumpMessages();
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word ";
    sim::TypeText(le->Edit()->Handle(), words);
    PumpMessages();
    ASSERT_GT(le->Edit()->GetLineCount(), 1);  // the line does wrap on the screen
    ASSERT_TRUE(le->RouteCommand(kCmdLongEditAccept));
    PumpMessages();
    // The stored text must equal what was typed, with no CR LF at the places where the screen
    // broke the line.
    EXPECT_EQ(value, words);
}

TEST_F(LongEditTest, OverLongValueIsCutOnlyWhenTheUserAgrees) {
    qrx::testing::MessageBoxRecorder boxes;
    value = std::string(3998, 'a') + SJ("工") + std::string(1000, 'b');  // 5000 bytes
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    // Over the limit nothing can be typed, but a character can go.
    le->Edit()->SetSelection(5000, 5000);
    sim::Key(le->Edit()->Handle(), VK_BACK);
    // The answer is set beforehand because the box comes up and is answered inside RouteCommand.
    // The backspace has taken one "b", so the box speaks of 4999 bytes, while value keeps its 5000
    // until an accept goes through.
    boxes.Answer(IDCANCEL);
    ASSERT_TRUE(le->RouteCommand(kCmdLongEditAccept));
    PumpMessages();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("複数行の文章編集"));
    EXPECT_NE(boxes.Calls()[0].text.find("4999"), std::string::npos);
    // The low four bits of a message box style choose its buttons; the mask leaves icon and other
    // flags out of the comparison.
    EXPECT_EQ(boxes.Calls()[0].style & 0xF, unsigned(MB_OKCANCEL));
    EXPECT_TRUE(EditorOpen());  // still editing, nothing stored
    EXPECT_TRUE(owner->commands.empty());
    EXPECT_EQ(value.size(), 5000u);

    boxes.Answer(IDOK);
    ASSERT_TRUE(le->RouteCommand(kCmdLongEditAccept));
    PumpMessages();
    // Calls add up over the test, so two means that the second accept asked again instead of
    // remembering the first answer.
    EXPECT_EQ(boxes.Calls().size(), 2u);
    // The double-byte character at bytes 3998-3999 is not split: it goes whole.
    EXPECT_EQ(value, std::string(3998, 'a'));
    EXPECT_EQ(owner->commands, (std::vector<int>{8101, 8102}));
}

TEST_F(LongEditTest, ReadOnlyEditorHasNoEditButtonsAndItsAcceptDoesNothing) {
    value = "keep";
    TLongEdit* le = Open("x", true);
    ASSERT_NE(le, nullptr);
    ToolBar* bar = le->FindToolBar(0xE800);
    ASSERT_NE(bar, nullptr);
    for (int cmd : std::vector<int>{kCmdEditCopy, kCmdEditCut, kCmdEditPaste, kCmdEditUndo, kCmdLongEditAccept})
        EXPECT_FALSE(bar->HasButton(cmd)) << cmd;
    // A button with an id of its own stands where accept would be. Pressing it below succeeds, yet
    // the editor stays open and the owner hears nothing.
    EXPECT_TRUE(bar->HasButton(kPicLongEditAcceptOff));
    EXPECT_TRUE(bar->HasButton(kCmdLongEditClose));
    EXPECT_TRUE(bar->HasButton(kCmdLongEditWrap));
    EXPECT_TRUE(le->Edit()->IsReadOnly());
    sim::TypeText(le->Edit()->Handle(), "x");
    // The clipboard needs text here, or the unchanged "keep" would say nothing about pasting.
    ClipboardSetText("pasted");
    le->Edit()->CmEditPaste();
    EXPECT_EQ(le->Edit()->GetText(), "keep");
    EXPECT_TRUE(bar->Press(kPicLongEditAcceptOff));
    PumpMessages();
    EXPECT_TRUE(EditorOpen());
    EXPECT_TRUE(owner->commands.empty());
    // The rebuilt control is read-only too.
    ASSERT_TRUE(bar->Press(kCmdLongEditWrap));
    EXPECT_TRUE(le->Edit()->IsReadOnly());
    // Help and the hidden button do nothing.
    EXPECT_TRUE(le->RouteCommand(kCmdLongEditHelp));
    EXPECT_TRUE(le->RouteCommand(IDHELP));
    EXPECT_TRUE(EditorOpen());
}

TEST_F(LongEditTest, ToolBarOrderAndHints) {
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    ToolBar* bar = le->FindToolBar(0xE800);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->ButtonCount(), 10);  // 7 buttons, 3 separators
    for (int cmd : std::vector<int>{kCmdLongEditAccept, kCmdLongEditClose, kCmdEditCopy, kCmdEditCut, kCmdEditPaste,
                                    kCmdEditUndo, kCmdLongEditWrap})
        EXPECT_TRUE(bar->HasButton(cmd)) << cmd;
    EXPECT_EQ(le->StatusHintOf(kCmdLongEditClose), SJ("取り消してｳｲﾝﾄﾞｳを閉じる"));
    EXPECT_EQ(le->ToolTipOf(kCmdLongEditClose), SJ("取消"));
    EXPECT_EQ(le->StatusHintOf(kCmdLongEditWrap), SJ("右端で自動折り返し ＯＮ／ＯＦＦ"));
    // This id has a status hint but no tooltip; asking for the missing one gives an empty string.
    EXPECT_EQ(le->StatusHintOf(24326), SJ("すべての内容を削除"));
    EXPECT_EQ(le->ToolTipOf(24326), "");
    StatusBar* status = le->GetStatusBar();
    ASSERT_NE(status, nullptr);
    // Beside the hint area: one text pane, id 3, 80 characters wide.
    EXPECT_EQ(status->PaneCount(), 1);
    // The pane is addressed by its id 3, not by its position: there is just one pane.
    EXPECT_EQ(status->PaneWidthChars(3), 80);
    status->SetPaneText(3, "abc");
    EXPECT_EQ(status->PaneText(3), "abc");
}

TEST_F(LongEditTest, FormatOfTwoCharactersOrMoreFiltersTypingAndPasting) {
    struct Case {
        const char* format;
        int width, limit;
        std::string typed, shown, clip, pasted;
    } cases[] = {
        {"H", 0, 3999, "a" + SJ("工"), "a" + SJ("工"), SJ("ＡＢ"), SJ("ＡＢ")},  // one character: no format
        {"HZ", 1, 3999, "a" + SJ("工ｱ"), "a" + SJ("ｱ"), SJ("ＡＢ工") + "\r\nc", "AB\r\nc"},
        {"ZZ", 2, 3999, "a" + SJ("工ｱ"), SJ("工"), "ab\r\nc", SJ("ａｂ") + "\r\n" + SJ("ｃ")},
        {"M10", 0, 10, SJ("あいうえおか"), SJ("あいうえお"), "", ""},
    };
    // "HZ" drops the typed kanji and narrows pasted full-width letters, "ZZ" drops typed
    // half-width characters and widens pasted ones, and line breaks survive both. "M10" counts
    // bytes: of six two-byte characters five fit in 10. An empty clip skips the paste check.
    for (const Case& c : cases) {
        value = "";
        TLongEdit* le = Open("x", false, c.format);
        ASSERT_NE(le, nullptr) << c.format;
        TEditCtrl* e = le->Edit();
        EXPECT_EQ(e->WidthMode(), c.width) << c.format;
        EXPECT_EQ(e->Limit(), c.limit) << c.format;
        sim::TypeText(e->Handle(), c.typed);
        sim::Key(e->Handle(), VK_TAB);  // TAB types nothing
        EXPECT_EQ(e->GetText(), c.shown) << c.format;
        if (!c.clip.empty()) {
            // Empties the control so that the result shows the pasted text alone.
            e->SetText("");
            ClipboardSetText(c.clip);
            ASSERT_TRUE(le->RouteCommand(kCmdEditPaste));
            EXPECT_EQ(e->GetText(), c.pasted) << c.format;
            EXPECT_TRUE(e->IsModified());
        }
        // Open() returns the first editor it finds, so this one must be gone before the next row.
        le->SendMessage(WM_CLOSE);
        PumpMessages();
    }
}

TEST_F(LongEditTest, EditCommandsAndTheirEnablers) {
    value = "hello";
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    TEditCtrl* e = le->Edit();
    // Puts the question to the edit control itself. A command that nobody handles counts as
    // disabled, so a missing enabler cannot pass for an enabled one.
    auto enabled = [&](int id) {
        CommandEnabler ce(id);
        e->RouteCommandEnable(ce);
        return ce.Handled() && ce.Enabled();
    };
    e->SetSelection(0, 0);
    EXPECT_FALSE(enabled(kCmdEditCut));
    EXPECT_FALSE(enabled(kCmdEditCopy));
    EXPECT_FALSE(enabled(kCmdEditDelete));
    EXPECT_TRUE(enabled(kCmdEditClear));
    EXPECT_FALSE(enabled(kCmdEditUndo));
    // Selects "he": cut, copy and delete follow the selection, while clear above needed just some
    // text and undo waits for a first change. Deleting leaves "llo", and undo brings "hello" back.
    e->SetSelection(0, 2);
    EXPECT_TRUE(enabled(kCmdEditCut));
    EXPECT_TRUE(enabled(kCmdEditCopy));
    ASSERT_TRUE(le->RouteCommand(kCmdEditCopy));
    std::string clip;
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "he");
    ASSERT_TRUE(le->RouteCommand(kCmdEditDelete));
    EXPECT_EQ(e->GetText(), "llo");
    EXPECT_TRUE(enabled(kCmdEditUndo));
    ASSERT_TRUE(le->RouteCommand(kCmdEditUndo));
    EXPECT_EQ(e->GetText(), "hello");
    ASSERT_TRUE(le->RouteCommand(kCmdEditClear));
    EXPECT_EQ(e->GetText(), "");
    EXPECT_FALSE(enabled(kCmdEditClear));
    // Paste is offered in an empty editor too; the copy above left "he" on the clipboard.
    EXPECT_TRUE(enabled(kCmdEditPaste));
}

TEST_F(LongEditTest, RightClickMenuFollowsTheSwitch) {
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    value = "abc";
    TLongEdit* le = Open("x");
    ASSERT_NE(le, nullptr);
    Hwnd e = EditOf(le);
    driver.ChooseFromMenu(0);
    sim::MouseDown(e, Point{10, 10}, 2);
    ASSERT_EQ(driver.MenuCalls().size(), 1u);
    EXPECT_EQ(driver.MenuCalls()[0].ids, (std::vector<int>{kCmdEditCut, kCmdEditCopy, kCmdEditPaste}));
    // Switched off while the editor is open: the setting counts at the moment of the click, so the
    // number of menus stays at one.
    GetSysSettings()->rightClickMenu = 0;
    sim::MouseDown(e, Point{10, 10}, 2);
    EXPECT_EQ(driver.MenuCalls().size(), 1u);
}

TEST_F(LongEditTest, AnEditorThatCannotBeMadeStillAnswersItsOwner) {
    // Without an owner window the editor is made all the same; with a
    // dead owner handle nothing is sent anywhere.
    OpenLongTextEditor(0xDEAD0, &value, "x", false, nullptr);
    PumpMessages();
    // The living owner was not named in the call, so it must hear nothing.
    EXPECT_TRUE(owner->commands.empty());
    for (Hwnd top : TopLevelWindows())
        if (auto* le = dynamic_cast<TLongEdit*>(WindowFromHandle(top))) le->Destroy();
    PumpMessages();
}

}  // namespace
