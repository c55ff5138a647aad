// The document description windows: caption and place, the caller's top
// window disabled while open and told by 8105 and 8106, accept with and
// without a change, every way of closing, the read-only window and the
// message when no description is found.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/doc_description.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/common/ui/ui_fonts.h"
#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/user_input.h"
#include "testing/qrx_test.h"

using namespace qrx;

namespace {

// How far the middles of a window and the window it opens over may lie
// apart: their frames differ a little.
constexpr int kFrameSlack = 4;

// The application's main window: keeps the commands it hears and whether
// it was enabled then.
class MainWindow : public Window {
public:
    // The null parent makes this a top-level window, the one the description windows have to
    // disable and open over.
    MainWindow() : Window(static_cast<Window*>(nullptr), "main") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 300;
        Attr().h = 200;
    }
    // Filled together with enabledAt, so the entries at one index belong to the same command.
    std::vector<int> commands;
    std::vector<bool> enabledAt;
    // Borrowed pointer to the string the description window writes to; SetUp points it at the
    // fixture's text.
    std::string* text = nullptr;
    // Copy taken at the moment 8105 arrives. It proves that the new text was in place before the
    // command was heard, which a look at the string afterwards could not.
    std::string textAt8105;

protected:
    bool OnCommand(int id, unsigned, Hwnd) override {
        // Other commands are reported as not handled and are not recorded, so the lists hold just
        // 8105 and 8106.
        if (id != kCmdDescriptionStored && id != kCmdDescriptionClosed) return false;
        commands.push_back(id);
        enabledAt.push_back(IsEnabled());
        if (id == kCmdDescriptionStored && text) textAt8105 = *text;
        return true;
    }
};

class DescriptionTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp would return only from that function; the wrapper
        // stops this one too.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        main = std::make_unique<MainWindow>();
        main->text = &text;
        ASSERT_TRUE(main->Create());
        // The window that asks: a child of the main window (an entry view).
        caller = new Window(main.get(), "caller");
        caller->Attr().style = WS_CHILD | WS_VISIBLE;
        caller->Attr().w = 100;
        caller->Attr().h = 50;
        ASSERT_TRUE(caller->Create());
        PumpMessages();
    }
    // A failed assert can leave description windows open. They are owned by the main window, so
    // they go first, and the messages they leave are pumped while it still exists. The main window
    // is not a FrameWindow and is passed over by the loop.
    void TearDown() override {
        for (Hwnd top : TopLevelWindows())
            if (Find<FrameWindow>(top)) DestroyWindow(top);
        PumpMessages();
        main.reset();
        PumpMessages();
        QrxTest::TearDown();
    }
    // Gives null both for a window of another class and for a handle without a window object.
    template <class T>
    static T* Find(Hwnd h) {
        return dynamic_cast<T*>(WindowFromHandle(h));
    }
    // Returns the first top-level window of the class, or null when there is none, which the tests
    // use to see that a window has closed. With two windows of one class open it could not tell
    // them apart.
    template <class T>
    static T* Open() {
        for (Hwnd top : TopLevelWindows())
            if (auto* w = Find<T>(top)) return w;
        return nullptr;
    }
    // Asks from the child window, as an entry view would, and hands over the address of text, so
    // an accept writes into the fixture's string. The pump lets the window finish opening before
    // it is looked up.
    TextHelpWin* Show(const char* name, bool editable) {
        EXPECT_EQ(ShowDocumentHelp(caller->Handle(), name, &text, editable), 0);
        PumpMessages();
        return Open<TextHelpWin>();
    }

    std::unique_ptr<MainWindow> main;
    Window* caller = nullptr;
    // Shared by the tests, the main window and the open description window. Tests also change it
    // while a window is open to see whether that window writes back.
    std::string text;
};

TEST_F(DescriptionTest, ReadOnlyWindowShowsTheTextAndClosesWithOnly8106) {
    text = "line 1\r\nline 2";
    TextHelpWin* w = Show(SJ("請求書").c_str(), false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetText(), SJ("Norvel 項目記入画面 : 書類説明 (請求書)"));
    // The call was given the child's handle, but the owner is the top window above it, and that is
    // the one disabled.
    EXPECT_EQ(w->Owner(), main->Handle());
    EXPECT_FALSE(main->IsEnabled());
    EXPECT_EQ(w->Edit()->GetText(), text);
    EXPECT_TRUE(w->Edit()->IsReadOnly());
    EXPECT_EQ(w->Edit()->Id(), 301);

    ToolBar* bar = w->FindToolBar(0xE800);
    ASSERT_NE(bar, nullptr);
    // A read-only window has a picture for the switched-off accept where the editable one has the
    // accept button, and of the edit commands it offers just copy.
    for (int cmd : std::initializer_list<int>{kCmdLongEditHelp, kPicLongEditAcceptOff, kCmdLongEditClose, kCmdEditCopy})
        EXPECT_TRUE(bar->HasButton(cmd)) << cmd;
    for (int cmd : std::initializer_list<int>{kCmdLongEditAccept, kCmdEditCut, kCmdEditPaste, kCmdEditUndo})
        EXPECT_FALSE(bar->HasButton(cmd)) << cmd;
    EXPECT_EQ(w->StatusHintOf(kCmdLongEditClose), SJ("取り消してｳｲﾝﾄﾞｳを閉じる"));

    // Accept is not a command of a read-only window.
    w->RouteCommand(kCmdLongEditAccept);
    PumpMessages();
    // Still the same window: neither accept nor help may close it.
    ASSERT_EQ(Open<TextHelpWin>(), w);
    w->RouteCommand(kCmdLongEditHelp);
    PumpMessages();
    ASSERT_EQ(Open<TextHelpWin>(), w);

    // Changed after opening, so a window that wrote its own text back on closing would be noticed.
    text = "changed by the caller";
    ASSERT_TRUE(bar->Press(kCmdLongEditClose));
    PumpMessages();
    EXPECT_EQ(Open<TextHelpWin>(), nullptr);
    EXPECT_TRUE(main->IsEnabled());
    // No 8105, because nothing was stored.
    EXPECT_EQ(main->commands, (std::vector<int>{kCmdDescriptionClosed}));
    // The main window has to be enabled before the command reaches it.
    EXPECT_EQ(main->enabledAt, (std::vector<bool>{true}));
    EXPECT_EQ(text, "changed by the caller");
}

TEST_F(DescriptionTest, TheTextShowsInTheUiFont) {
    // The fonts have to exist before the window is created for its edit field to take one of them.
    CreateUiFonts();
    TextHelpWin* w = Show("a", true);
    ASSERT_NE(w, nullptr);
    LogFont f;
    ASSERT_TRUE(GetWindowFont(w->Edit()->Handle(), f));
    EXPECT_EQ(f.faceName, GetUiFont().faceName);
    EXPECT_EQ(f.height, 16);
    EXPECT_EQ(f.weight, FW_NORMAL);
}

TEST_F(DescriptionTest, AcceptWritesTheTextBackThenPosts8105And8106) {
    text = "old";
    TextHelpWin* w = Show("doc", true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetText(), SJ("Norvel 項目記入画面 : 書類説明 編集(doc)"));
    EXPECT_FALSE(w->Edit()->IsReadOnly());
    ToolBar* bar = w->FindToolBar(0xE800);
    for (int cmd :
         std::initializer_list<int>{kCmdLongEditAccept, kCmdEditCopy, kCmdEditCut, kCmdEditPaste, kCmdEditUndo})
        EXPECT_TRUE(bar->HasButton(cmd)) << cmd;
    ASSERT_TRUE(sim::ReplaceText(w->Edit()->Handle(), SJ("新しい説明")));
    // Accept both stores the text and closes the window, so it is followed by the two commands in
    // this order: 8105 for the stored text, then 8106 for the closing.
    ASSERT_TRUE(w->RouteCommand(kCmdLongEditAccept));
    PumpMessages();
    EXPECT_EQ(Open<TextHelpWin>(), nullptr);
    EXPECT_EQ(text, SJ("新しい説明"));
    EXPECT_EQ(main->commands, (std::vector<int>{kCmdDescriptionStored, kCmdDescriptionClosed}));
    EXPECT_EQ(main->textAt8105, SJ("新しい説明"));
    // The main window is enabled again before the first of the two commands arrives, not just by
    // the second.
    EXPECT_EQ(main->enabledAt, (std::vector<bool>{true, true}));
}

TEST_F(DescriptionTest, UnchangedTextIsStillWrittenBackOnAccept) {
    text = "a\r\nb";
    TextHelpWin* w = Show("doc", true);
    ASSERT_NE(w, nullptr);
    // The window keeps the text it was opened with. Accept writes that copy back without asking
    // whether it was edited, so "a\\r\\nb" replaces what the caller put there meanwhile and 8105
    // is sent as well.
    text = "the caller's object was changed meanwhile";
    ASSERT_TRUE(w->RouteCommand(kCmdLongEditAccept));
    PumpMessages();
    EXPECT_EQ(text, "a\r\nb");
    EXPECT_EQ(main->commands, (std::vector<int>{kCmdDescriptionStored, kCmdDescriptionClosed}));
}

// Closing without accept must give the same outcome by key, button, title bar or direct
// destruction, which means the clean-up cannot depend on the close command alone.
TEST_F(DescriptionTest, EveryWayOfClosingEnablesTheMainWindowAndPosts8106) {
    const struct {
        const char* name;
        std::function<void(TextHelpWin*)> close;
    } cases[] = {
        {"Esc", [](TextHelpWin* w) { sim::Key(w->Edit()->Handle(), VK_ESCAPE); }},
        {"F4", [](TextHelpWin* w) { sim::Key(w->Edit()->Handle(), VK_F4); }},
        {"close button", [](TextHelpWin* w) { w->FindToolBar(0xE800)->Press(kCmdLongEditClose); }},
        {"title bar", [](TextHelpWin* w) { sim::CloseWindow(w->Handle()); }},
        {"destroyed", [](TextHelpWin* w) { DestroyWindow(w->Handle()); }},
    };
    for (const auto& c : cases) {
        for (bool editable : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (editable ? " editable" : " read-only"));
            // The main window lives through all ten rounds, so what it heard in the round before
            // has to be removed.
            main->commands.clear();
            main->enabledAt.clear();
            text = "t";
            TextHelpWin* w = Show("doc", editable);
            ASSERT_NE(w, nullptr);
            ASSERT_FALSE(main->IsEnabled());
            // The typed text makes the later check for "t" meaningful: the edit must be thrown
            // away. A read-only window has nothing to discard.
            if (editable) {
                ASSERT_TRUE(sim::ReplaceText(w->Edit()->Handle(), "typed"));
            }
            c.close(w);
            PumpMessages();
            EXPECT_EQ(Open<TextHelpWin>(), nullptr);
            EXPECT_TRUE(main->IsEnabled());
            // Exactly one 8106, even where closing passes through both a close request and the
            // destruction of the window.
            EXPECT_EQ(main->commands, (std::vector<int>{kCmdDescriptionClosed}));
            EXPECT_EQ(text, "t");
        }
    }
}

// The two windows are of different classes and opened by different calls, yet they share the
// disabling of one main window. Enabling it when the first one closes would be too early.
TEST_F(DescriptionTest, TwoWindowsKeepTheMainWindowDisabledUntilBothClose) {
    TextHelpWin* first = Show("a", false);
    ASSERT_NE(first, nullptr);
    ShowDocumentDescription(caller->Handle(), "b");
    PumpMessages();
    TextHelpDlg* second = Open<TextHelpDlg>();
    ASSERT_NE(second, nullptr);
    sim::CloseWindow(first->Handle());
    PumpMessages();
    EXPECT_FALSE(main->IsEnabled());
    sim::CloseWindow(second->Handle());
    PumpMessages();
    EXPECT_TRUE(main->IsEnabled());
}

// Both windows open over the main window wherever it stands, at eight
// tenths of the screen.
TEST_F(DescriptionTest, BothWindowsOpenOverTheMainWindow) {
    const Size screen = ScreenSize();
    // Off the screen's middle, so a window put there stands elsewhere.
    main->Move(screen.cx / 2 - 100, screen.cy / 2 - 50, 300, 200);
    PumpMessages();
    // The middle of the main window is now 50 units right of and below the screen's middle: its
    // left edge is at half the width minus 100 and it is 300 wide. That is well beyond the slack,
    // so a window centred on the screen fails the compare.
    const Rect m = main->GetWindowRect();
    Show("a", false);
    ShowDocumentDescription(caller->Handle(), "b");
    PumpMessages();
    for (FrameWindow* w : std::initializer_list<FrameWindow*>{Open<TextHelpWin>(), Open<TextHelpDlg>()}) {
        ASSERT_NE(w, nullptr);
        const Rect r = w->GetWindowRect();
        EXPECT_NEAR(r.left + r.Width() / 2, m.left + m.Width() / 2, kFrameSlack) << w->GetText();
        EXPECT_NEAR(r.top + r.Height() / 2, m.top + m.Height() / 2, kFrameSlack) << w->GetText();
        // Multiplying before dividing matters in whole numbers: a width of 1366 gives 1092, while
        // dividing first would give 1088.
        EXPECT_EQ(w->Attr().w, 8 * screen.cx / 10);
        EXPECT_EQ(w->Attr().h, 8 * screen.cy / 10);
    }
}

TEST_F(DescriptionTest, EditCommandsOfTheToolBar) {
    text = "abc";
    TextHelpWin* w = Show("doc", true);
    ASSERT_NE(w, nullptr);
    EditControl* e = w->Edit();
    e->SetFocus();
    // 0 to -1 selects the whole text, so copy and cut work on all of it.
    e->SetSelection(0, -1);
    ASSERT_TRUE(w->RouteCommand(kCmdEditCopy));
    std::string clip;
    ASSERT_TRUE(ClipboardGetText(clip));
    EXPECT_EQ(clip, "abc");
    ASSERT_TRUE(w->RouteCommand(kCmdEditCut));
    EXPECT_EQ(e->GetText(), "");
    // The field is empty after the cut, so the "abc" that follows must come from the clipboard.
    e->SetSelection(0, -1);
    ASSERT_TRUE(w->RouteCommand(kCmdEditPaste));
    EXPECT_EQ(e->GetText(), "abc");
    // The first window has to be gone before the next Show, which looks windows up by class.
    // Destroying it also stores nothing, so text is still "abc" for the read-only window.
    DestroyWindow(w->Handle());
    PumpMessages();

    // A read-only text can be copied, not cut or pasted over.
    TextHelpWin* ro = Show("doc", false);
    ASSERT_NE(ro, nullptr);
    ro->Edit()->SetFocus();
    ro->Edit()->SetSelection(0, -1);
    // Each object carries one command through the window, which decides whether that command is
    // on. Text is selected at this point, so cut is off because of the read-only field and not for
    // lack of a selection.
    CommandEnabler cut(kCmdEditCut), copy(kCmdEditCopy), paste(kCmdEditPaste);
    ro->RouteCommandEnable(cut);
    ro->RouteCommandEnable(copy);
    ro->RouteCommandEnable(paste);
    EXPECT_FALSE(cut.Enabled());
    EXPECT_TRUE(copy.Enabled());
    EXPECT_FALSE(paste.Enabled());
    ro->RouteCommand(kCmdEditCut);
    ro->RouteCommand(kCmdEditPaste);
    EXPECT_EQ(ro->Edit()->GetText(), "abc");
}

TEST_F(DescriptionTest, DescriptionOfADocumentIsShownReadOnly) {
    std::string found = "x";
    // The lookup succeeds for any name used here and clears the string, so a description counts as
    // found but empty. That is why a window with no text opens below, and no message box.
    EXPECT_TRUE(FindDocumentDescription("any", found));
    EXPECT_EQ(found, "");

    qrx::testing::MessageBoxRecorder boxes;
    ShowDocumentDescription(caller->Handle(), SJ("見積書").c_str());
    PumpMessages();
    TextHelpDlg* d = Open<TextHelpDlg>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(d->GetText(), SJ("Norvel 項目記入画面 : 書類説明 (見積書)"));
    EXPECT_TRUE(d->Edit()->IsReadOnly());
    EXPECT_EQ(d->Edit()->GetText(), "");
    EXPECT_FALSE(main->IsEnabled());
    ToolBar* bar = d->FindToolBar(0xE800);
    EXPECT_TRUE(bar->HasButton(kCmdLongEditHelp));
    EXPECT_TRUE(bar->HasButton(kPicLongEditAcceptOff));
    EXPECT_TRUE(bar->HasButton(kCmdLongEditClose));
    EXPECT_FALSE(bar->HasButton(kCmdLongEditAccept));
    sim::Key(d->Edit()->Handle(), VK_ESCAPE);
    PumpMessages();
    EXPECT_EQ(Open<TextHelpDlg>(), nullptr);
    EXPECT_TRUE(main->IsEnabled());
    // Unlike TextHelpWin, this window sends neither 8105 nor 8106; the main window is just enabled
    // again.
    EXPECT_TRUE(main->commands.empty());

    // Takes the outcome of the lookup as arguments, so a description with text can be shown
    // although the lookup itself yields an empty one.
    ShowFoundDescription(caller->Handle(), "x", true, "found text");
    PumpMessages();
    d = Open<TextHelpDlg>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Edit()->GetText(), "found text");
}

TEST(DescriptionPicturesTest, EveryToolBarPictureIsAPictureFile) {
    for (int id : {3000, 3010, 3020, 3070, 3110, 3160, 3170, 3180, 3190}) {
        SCOPED_TRACE(id);
        // Checks the whole way from the id in the engine's resources to a readable file, without
        // opening a window.
        const ImageResource* img = ModuleResources(kEngineResModule).Bitmap(id);
        ASSERT_NE(img, nullptr);
        std::ifstream in(img->file, std::ios::binary);
        std::string head(8, '\0');
        // Fails as well when the file is missing or shorter than 8 bytes.
        ASSERT_TRUE(in.read(head.data(), 8));
        // The fixed first 8 bytes of a PNG file. They contain CR LF, so the file must be opened in
        // binary mode, or the bytes could be changed on reading.
        EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
    }
}

TEST_F(DescriptionTest, MissingDescriptionIsReportedInABoxWithoutOwner) {
    qrx::testing::MessageBoxRecorder boxes;
    // The false says that nothing was found, and this leads to the message box instead of the
    // window. The empty text alone would not do so, since an empty description that was found is
    // shown.
    ShowFoundDescription(caller->Handle(), SJ("見積書").c_str(), false, "");
    PumpMessages();
    EXPECT_EQ(Open<TextHelpDlg>(), nullptr);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The box has no owner, even though the caller's handle was passed in.
    EXPECT_EQ(boxes.Calls()[0].owner, Hwnd(0));
    EXPECT_EQ(boxes.Calls()[0].text, SJ("書類：見積書\n説明が見つかりませんでした。"));
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("書類説明"));
    EXPECT_EQ(boxes.Calls()[0].style, unsigned(MB_OK));
    // The main window is disabled for a description window only, so here it must have stayed
    // enabled.
    EXPECT_TRUE(main->IsEnabled());
}

}  // namespace
