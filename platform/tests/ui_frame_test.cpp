// Decorated frames: command routing, enablers of tool bars and menus,
// hints, bars shown and hidden by their ids, pop-up menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

// A client that handles some commands and enables others.
class Client : public Window {
public:
    Client() : Window(static_cast<Window*>(nullptr)) {}
    std::vector<int> commands;
    bool canCut = false;
    int stampState = BST_UNCHECKED;

protected:
    bool OnCommand(int id, unsigned, Hwnd) override {
        if (id == 57635 || id == 1013) {
            commands.push_back(id);
            return true;
        }
        return false;
    }
    void OnCommandEnable(CommandEnabler& ce) override {
        if (ce.Id() == 57635) ce.Enable(canCut);
        if (ce.Id() == 1013) ce.SetCheck(stampState);
    }
};

// A child of the client that takes the focus and wants copy for itself.
class Editor : public Window {
public:
    explicit Editor(Window* parent) : Window(parent) {}
    std::vector<int> commands;

protected:
    bool OnCommand(int id, unsigned, Hwnd) override {
        if (id == 57634) {
            commands.push_back(id);
            return true;
        }
        return false;
    }
    void OnCommandEnable(CommandEnabler& ce) override {
        if (ce.Id() == 57634) ce.Enable(true);
    }
};

class Frame : public FrameWindow {
public:
    explicit Frame(Window* client) : FrameWindow(static_cast<Window*>(nullptr), "Talvex", client) {
        Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE;
        Attr().w = 640;
        Attr().h = 480;
        SetHintModule("ui_example");
    }
    ~Frame() override {
        if (deleted) *deleted = true;
    }
    std::vector<int> commands;
    std::vector<int> menuSelects;
    int closeOn = 0;  // a command that closes the frame
    bool* deleted = nullptr;

protected:
    bool OnCommand(int id, unsigned, Hwnd) override {
        if (id == closeOn) {
            SendMessage(WM_CLOSE);
            return true;
        }
        if (id == 8101 || id == 57634) {
            commands.push_back(id);
            return true;
        }
        return false;
    }
    void OnMenuSelect(int id, unsigned flags, Menu* m) override {
        DefaultProcessing();
        menuSelects.push_back(id);
    }
};

class FrameTest : public testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetKeyStateForTest();
        client = new Client;
        frame = std::make_unique<Frame>(client);
        ASSERT_TRUE(frame->Create());
        PumpMessages();
    }
    void TearDown() override {
        frame.reset();
        delete client;
        QrxTest::TearDown();
    }
    Client* client = nullptr;
    std::unique_ptr<Frame> frame;
};

TEST_F(FrameTest, ClientFillsTheFrameAndIsItsChild) {
    ASSERT_TRUE(client->IsCreated());
    EXPECT_EQ(GetParent(client->Handle()), frame->Handle());
    Rect fr = frame->GetClientRect();
    EXPECT_EQ(client->GetClientRect().Width(), fr.Width());
    EXPECT_EQ(client->GetClientRect().Height(), fr.Height());
}

TEST_F(FrameTest, CommandsGoToTheFocusWindowThenTheFrameThenTheClient) {
    auto* editor = new Editor(client);
    ASSERT_TRUE(editor->Create());
    client->canCut = true;
    // Without the focus in the editor: the frame takes copy, the client cut.
    SendCommand(frame->Handle(), 57634);
    SendCommand(frame->Handle(), 57635);
    SendCommand(frame->Handle(), 8101);
    EXPECT_EQ(frame->commands, (std::vector<int>{57634, 8101}));
    EXPECT_EQ(client->commands, (std::vector<int>{57635}));
    // With the focus there, the editor sees copy first.
    editor->SetFocus();
    PumpMessages();
    if (GetFocus() != editor->Handle()) GTEST_SKIP() << "no keyboard focus on this platform";
    SendCommand(frame->Handle(), 57634);
    EXPECT_EQ(editor->commands, (std::vector<int>{57634}));
    EXPECT_EQ(frame->commands.size(), 2u);
}

TEST_F(FrameTest, ToolBarButtonsFollowTheirEnablersAtIdle) {
    ToolBar* tb = frame->AddToolBar(1);
    ASSERT_NE(tb, nullptr);
    tb->AddButton(57635);
    tb->AddSeparator();
    tb->AddButton(1013, -1, ToolBar::Kind::Toggle);
    tb->AddButton(32832);  // nobody handles it: it stays enabled
    frame->Show(SW_SHOW);
    ASSERT_TRUE(RunLoopUntil([&] { return !tb->IsButtonEnabled(57635); }, 2000));
    EXPECT_TRUE(tb->IsButtonEnabled(32832));
    client->canCut = true;
    client->stampState = BST_CHECKED;
    PostMessage(frame->Handle(), WM_NULL);  // wakes the loop; idle follows
    ASSERT_TRUE(RunLoopUntil([&] { return tb->IsButtonEnabled(57635) && tb->IsButtonChecked(1013); }, 2000));
    // A press sends the command through the frame.
    EXPECT_TRUE(tb->Press(57635));
    EXPECT_EQ(client->commands, (std::vector<int>{57635}));
    client->canCut = false;
    frame->UpdateCommandStates();
    EXPECT_FALSE(tb->Press(57635));
    EXPECT_EQ(client->commands.size(), 1u);
}

// A command runs only while its enabler, asked as the command arrives,
// lets it: from the menu bar, a pop-up menu, a shortcut, a bar button and
// a message of the program alike, though the menus and the bar still show
// it enabled. A command no enabler answers for runs from each.
TEST_F(FrameTest, ACommandRunsOnlyWhileItsEnablerLetsItWhateverSendsIt) {
    frame->SetAcceleratorTable(std::make_shared<AcceleratorTable>(std::vector<AccelEntry>{
        {FVIRTKEY | FCONTROL, 'X', 57635}, {FVIRTKEY | FCONTROL, 'Y', 8101}}));
    ToolBar* tb = frame->AddToolBar(1);
    ASSERT_NE(tb, nullptr);
    tb->AddButton(57635);
    tb->AddButton(8101);
    auto bar = std::make_unique<Menu>();
    Menu* edit = bar->AppendPopup(SJ("編集"));
    edit->AppendItem(57635, SJ("切り取り"));
    edit->AppendItem(8101, SJ("閉じる"));
    frame->SetMenu(std::move(bar));
    auto* window = qobject_cast<QMainWindow*>(WidgetOf(frame->Handle()));
    ASSERT_NE(window, nullptr);
    QMenu* editMenu = window->menuBar()->actions().front()->menu();
    ASSERT_NE(editMenu, nullptr);
    testing::DialogDriver driver;
    Menu popup;
    popup.AppendItem(57635, SJ("切り取り"));
    popup.AppendItem(8101, SJ("閉じる"));

    for (const int cmd : {57635, 8101}) {
        SCOPED_TRACE(cmd);
        // Everything shows the command enabled; the pop-up's choice is on its way.
        client->canCut = true;
        frame->UpdateCommandStates();
        ASSERT_TRUE(tb->IsButtonEnabled(cmd));
        driver.ChooseFromMenu(cmd);
        ASSERT_EQ(TrackPopupMenu(popup, 0, 10, 10, frame->Handle()), cmd);
        // Then cut becomes disabled, nothing painted since.
        client->canCut = false;
        EXPECT_TRUE(tb->Press(cmd));
        for (QAction* a : editMenu->actions())
            if (a->data().toInt() == cmd) a->trigger();
        sim::KeyDown(client->Handle(), cmd == 57635 ? 'X' : 'Y', sim::kCtrl);
        SendCommand(frame->Handle(), cmd);
        PostCommand(client->Handle(), cmd);
        PumpMessages();
    }
    EXPECT_TRUE(client->commands.empty()) << client->commands.size() << " cut(s) ran";
    EXPECT_EQ(frame->commands, std::vector<int>(5, 8101));
}

TEST_F(FrameTest, HintsComeFromStringResources) {
    EXPECT_EQ(frame->StatusHintOf(2000), SJ("項目記入画面の終了"));
    EXPECT_EQ(frame->ToolTipOf(2000), SJ("閉じる"));
    EXPECT_EQ(frame->StatusHintOf(2070), SJ("表全体の列幅を自動調整"));
    EXPECT_EQ(frame->ToolTipOf(2070), "");
    EXPECT_EQ(frame->StatusHintOf(24321), "");
    StatusBar* sb = frame->CreateStatusBar();
    ASSERT_NE(sb, nullptr);
    for (int id = 1; id <= 5; ++id) sb->AddPane(id, id < 4 ? 1 : 2);
    EXPECT_EQ(sb->PaneCount(), 5);
    EXPECT_EQ(sb->PaneWidthChars(4), 2);
    EXPECT_EQ(sb->PaneWidthChars(1), 1);
    EXPECT_EQ(sb->PaneWidthChars(9), 0);
    // The item under the pointer puts its hint in the status bar.
    SendMessage(frame->Handle(), WM_MENUSELECT, MakeWParam(2000, 0), 0);
    EXPECT_EQ(sb->Text(), SJ("項目記入画面の終了"));
    EXPECT_EQ(frame->menuSelects, (std::vector<int>{2000}));
    SendMessage(frame->Handle(), WM_MENUSELECT, MakeWParam(0, 0xFFFF), 0);
    EXPECT_EQ(sb->Text(), "");
}

TEST_F(FrameTest, ABarsIdTogglesTheBar) {
    ToolBar* tb = frame->AddToolBar(3270);
    tb->AddButton(2000);
    frame->Show(SW_SHOW);
    EXPECT_TRUE(frame->IsBarVisible(3270));
    SendCommand(frame->Handle(), 3270);
    EXPECT_FALSE(frame->IsBarVisible(3270));
    CommandEnabler ce(3270);
    frame->RouteCommandEnable(ce);
    EXPECT_EQ(ce.Check(), BST_UNCHECKED);
    SendCommand(frame->Handle(), 3270);
    EXPECT_TRUE(frame->IsBarVisible(3270));
    frame->MoveToolBar(3270, BarEdge::Left);
    EXPECT_TRUE(tb->IsVertical());
    frame->MoveToolBar(3270, BarEdge::Top);
    EXPECT_FALSE(tb->IsVertical());
}

TEST_F(FrameTest, MenuBarItemsTakeTheirStatesFromTheEnablers) {
    frame->SetMenu(Menu::Load("ui_example", 1));
    Menu* m = frame->GetMenu();
    ASSERT_NE(m, nullptr);
    client->canCut = false;
    m->UpdateStates(frame->Handle());
    EXPECT_EQ(m->ItemState(57635) & MF_GRAYED, unsigned(MF_GRAYED));
    client->canCut = true;
    m->UpdateStates(frame->Handle());
    EXPECT_EQ(m->ItemState(57635) & MF_GRAYED, 0u);
    // An item nobody answers for keeps its own state.
    EXPECT_EQ(m->ItemState(1000), 0);
    // Changing an item's text, as a screen does when a pop-up opens.
    EXPECT_TRUE(m->SetItemText(2000, SJ("閉じる(&Q)") + "\bEsc"));
    EXPECT_EQ(m->ItemText(2000), SJ("閉じる(&Q)") + "\bEsc");
}

TEST_F(FrameTest, PopupMenuAnswersTheChosenCommand) {
    testing::DialogDriver driver(testing::DialogDriver::Mode::Strict);
    Menu popup;
    popup.AppendItem(1010, SJ("ポルナへの保存"));
    popup.AppendItem(57635, SJ("切り取り"));
    Menu* sub = popup.AppendPopup(SJ("自動ﾊﾞｯｸｱｯﾌﾟ間隔"));
    sub->AppendItem(32822, SJ("オフ"));
    sub->AppendItem(32823, SJ("10分間隔"));
    sub->CheckRadioItem(32822, 32823, 32823);
    client->canCut = false;

    driver.ChooseFromMenu(57635);  // greyed: nothing is chosen
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, client->Handle()), 0);
    driver.ChooseFromMenu(32822);
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, client->Handle()), 32822);
    EXPECT_TRUE(client->commands.empty());
    // Without TPM_RETURNCMD the command is posted to the owner.
    client->canCut = true;
    driver.ChooseFromMenu(57635);
    EXPECT_EQ(TrackPopupMenu(popup, 0, 10, 10, client->Handle()), 57635);
    EXPECT_TRUE(client->commands.empty());
    PumpMessages();
    EXPECT_EQ(client->commands, (std::vector<int>{57635}));

    ASSERT_EQ(driver.MenuCalls().size(), 3u);
    const auto& first = driver.MenuCalls()[0];
    EXPECT_EQ(first.ids, (std::vector<int>{1010, 57635, 32822, 32823}));
    EXPECT_EQ(first.states[1] & MF_GRAYED, unsigned(MF_GRAYED));
    EXPECT_EQ(first.states[3] & MF_CHECKED, unsigned(MF_CHECKED));
    EXPECT_EQ(first.states[2] & MF_CHECKED, 0u);
}

TEST_F(FrameTest, AFrameWhoseClientIsDestroyedClosesItself) {
    Hwnd fh = frame->Handle();
    client->Destroy();
    EXPECT_TRUE(IsWindow(fh));
    PumpMessages();
    EXPECT_FALSE(IsWindow(fh));
}

TEST_F(FrameTest, AcceleratorsOfTheFrameReachTheClientsCommands) {
    frame->SetAcceleratorTable(ModuleResources("ui_example").Accelerators(1000));
    auto* editor = new Editor(client);
    ASSERT_TRUE(editor->Create());
    // Ctrl+C typed in the editor: the frame's table makes it command 57634.
    sim::KeyDown(editor->Handle(), 'C', sim::kCtrl);
    std::vector<int> all = frame->commands;
    all.insert(all.end(), editor->commands.begin(), editor->commands.end());
    EXPECT_EQ(all, (std::vector<int>{57634}));
}

TEST_F(FrameTest, BarsGoWithTheFrameWhenItIsDestroyed) {
    ToolBar* tb = frame->AddToolBar(1);
    ASSERT_NE(tb, nullptr);
    tb->AddButton(57635);
    ASSERT_NE(frame->CreateStatusBar(), nullptr);
    frame->Show(SW_SHOW);
    frame->Destroy();
    // The widgets go at the next turn of the loop; the bars go now, so no
    // bar is left over a widget that is gone.
    EXPECT_EQ(frame->FindToolBar(1), nullptr);
    EXPECT_EQ(frame->GetStatusBar(), nullptr);
    EXPECT_FALSE(frame->IsBarVisible(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PumpMessages();
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->ShowBar(1, true));
    // Made again, the frame takes new bars.
    ASSERT_TRUE(frame->Create());
    ToolBar* again = frame->AddToolBar(1);
    ASSERT_NE(again, nullptr);
    again->AddButton(57635);
    EXPECT_EQ(again->ButtonCount(), 1);
}

TEST_F(FrameTest, ASelfDeletingFrameClosedFromItsOwnToolBarLeavesNoBarBehind) {
    // Each way the widgets and the object may go: the widgets first, the
    // object first, and the frame closed from a button of its own bar.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        auto ownClient = std::make_unique<Client>();
        bool deleted = false;
        auto* f = new Frame(ownClient.get());
        f->deleted = &deleted;
        f->closeOn = 3000;
        f->SetDeleteOnDestroy(true);
        ASSERT_TRUE(f->Create());
        ToolBar* tb = f->AddToolBar(1);
        tb->AddButton(3000);
        tb->AddButton(57635);
        f->CreateStatusBar()->SetText("x");
        f->Show(SW_SHOW);
        PumpMessages();
        Hwnd h = f->Handle();
        if (order == 2) {
            ASSERT_TRUE(tb->Press(3000));
        } else {
            f->Destroy();
        }
        EXPECT_FALSE(IsWindow(h));
        if (order == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(RunLoopUntil([&] { return deleted; }, 2000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PumpMessages();
    }
}

}  // namespace
}  // namespace qrx
