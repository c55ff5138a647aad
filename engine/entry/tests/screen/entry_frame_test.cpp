// The entry frame and its client on a live page view: texts, decorations,
// modes, enablers, and the lock block and host window on every way in and
// out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <filesystem>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/long_edit.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/entry/rules/db_import.h"
#include "engine/entry/tests/screen/entry_fixture.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/engine/engine_entry.h"
#include "platform/cp932.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"

using namespace entry_test;

namespace {

TLongEdit* OpenLongEditor() {
    for (qrx::Hwnd top : qrx::TopLevelWindows())
        if (auto* le = dynamic_cast<TLongEdit*>(qrx::WindowFromHandle(top))) return le;
    return nullptr;
}

TEST_F(EntryScreen, CaptionStatusPaneMenuAndBars) {
    ASSERT_NE(Show({Plain("工事名", "a"), Elements("寸法")}, "工事名"), nullptr);
    TZuFrame* f = OpenScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetText(), SJ("項目記入画面"));  // no site chosen
    TLWinStat* pane = Client()->StatusPane();
    EXPECT_EQ(pane->Label(), SJ(" 書類作成 "));
    EXPECT_EQ(pane->TextCount(), 3);
    EXPECT_EQ(pane->ShownText(), SJ(" 書類名：title "));
    // Clicks on the value box cycle the three texts; on the label nothing.
    const int y = pane->GetClientRect().Height() / 2;
    qrx::sim::Click(pane->Handle(), {pane->LabelWidth() - 1, y});
    EXPECT_EQ(pane->CurrentText(), 0);
    const char* expected[] = {" （未更新） ", " 現場メモ： ", " 書類名：title "};
    for (const char* e : expected) {
        qrx::sim::Click(pane->Handle(), {pane->LabelWidth() + 20, y});
        EXPECT_EQ(pane->ShownText(), SJ(e));
    }
    EXPECT_EQ(f->GetStatusBar()->PaneCount(), 5);

    // The close item names the key of the mode each time a menu opens.
    auto closeText = [&] {
        f->SendMessage(qrx::WM_MENUSELECT, qrx::MakeWParam(0, qrx::MF_POPUP), 0);
        return f->GetMenu()->ItemText(CM_ENTRY_CLOSE);
    };
    EXPECT_EQ(closeText(), SJ("閉じる(&Q)") + "\bAlt+F4");
    List()->MoveToRow(1);
    qrx::sim::Key(qrx::GetFocus(), qrx::VK_RETURN);
    ASSERT_EQ(Client()->Mode(), 2);
    EXPECT_EQ(closeText(), SJ("閉じる(&Q)") + "\bEsc");
    EXPECT_EQ(f->StatusHintOf(CM_ENTRY_CLOSE), SJ("項目記入画面の終了"));
    // An element's own database import stays on this screen: the host
    // window stays disabled under it.
    f->RouteCommand(CM_ENTRY_DB_IMPORT_ELEMENT);
    EXPECT_FALSE(qrx::IsWindowEnabled(HostTop()));
    EXPECT_EQ(OpenEntryFrameWindow(), f);
    // Shift+F1: no help file here, and the user is told so.
    const size_t boxesBefore = boxes->Calls().size();
    EXPECT_TRUE(f->RouteCommand(CM_ENTRY_HELP_CONTENTS));
    ASSERT_EQ(boxes->Calls().size(), boxesBefore + 1);
    EXPECT_EQ(boxes->Calls().back().text, SJ("ヘルプファイルを開けませんでした"));
    EXPECT_EQ(f->ToolTipOf(CM_ENTRY_CLOSE), SJ("閉じる"));

    // Bar 0 turns vertical and back; there is no bar 1.
    qrx::ToolBar* bar = f->FindToolBar(1);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsVertical());
    EXPECT_TRUE(f->RouteCommand(CM_ENTRY_BAR0_DIRECTION));
    EXPECT_TRUE(bar->IsVertical());
    f->RouteCommand(CM_ENTRY_BAR0_DIRECTION);
    EXPECT_FALSE(bar->IsVertical());
    f->RouteCommand(CM_ENTRY_BAR1_DIRECTION);
    EXPECT_EQ(f->FindToolBar(2), nullptr);
    EXPECT_TRUE(bar->HasButton(CM_ENTRY_DATE));
}

TEST_F(EntryScreen, TheBarsButtonsShowTheirHintsAsToolTips) {
    ASSERT_NE(Show({Plain("工事名", "a"), Elements("寸法")}, "工事名"), nullptr);
    TZuFrame* f = OpenScreen();
    ASSERT_NE(f, nullptr);
    QWidget* window = qrx::WidgetOf(f->Handle());
    ASSERT_NE(window, nullptr);
    auto buttonOf = [&](int cmd) -> QToolButton* {
        for (QToolButton* b : window->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->data().toInt() == cmd) return b;
        return nullptr;
    };
    struct Case {
        int cmd;
        const char* tip;
    } cases[] = {
        {CM_ENTRY_CLOSE, "閉じる"},            // a string with its own tool-tip part
        {2100, "ｶｰｿﾙ位置に１行項目行を追加"},  // hint only: the hint is the tip
        {2080, "ｶｰｿﾙ位置の行を削除"},         {5060, "ｶｰｿﾙ位置の行を１つ上に移動"},
        {5050, "ｶｰｿﾙ位置の行を１つ下に移動"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        QToolButton* b = buttonOf(c.cmd);
        ASSERT_NE(b, nullptr);
        // What a person resting the pointer on the button is shown.
        const QPoint at = b->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, b->mapToGlobal(at));
        QApplication::sendEvent(b, &help);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.tip));
        QToolTip::hideText();
    }
}

TEST_F(EntryScreen, TheRowsClipboardFormatIsRegisteredOnceAndThePlacementKept) {
    qrx::testing::MakeFolders("C:\\JOV");
    ASSERT_NE(Show({Plain("工事名", "a")}, "工事名"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    const unsigned format = EntryRowsClipboardFormat();
    EXPECT_NE(format, 0u);
    OpenEntryFrameWindow()->Move(40, 30, 500, 400);
    qrx::PumpMessages();
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    int x = -1, y = -1, w = 0, h = 0;
    ReadWindowRect(kEntryWindowKind, x, y, w, h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 400);
    ASSERT_NE(OpenScreen(), nullptr);
    EXPECT_EQ(EntryRowsClipboardFormat(), format);
    EXPECT_EQ(OpenEntryFrameWindow()->GetWindowRect().Width(), 500);
}

// Every way in and out leaves the lock block and the host window as they were.
TEST_F(EntryScreen, LockBlockAndHostWindowOnEveryPath) {
    struct Way {
        const char* what;
        std::function<void(EntryScreen&)> close;
    };
    const Way ways[] = {
        {"close box", [](EntryScreen&) { qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle()); }},
        {"command 2000", [](EntryScreen&) { OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_CLOSE); }},
        {"message 21000", [](EntryScreen&) { OpenEntryFrameWindow()->SendMessage(WM_ENTRY_FORCE_CLOSE); }},
        {"all frames", [](EntryScreen&) { CloseAllEntryFrames(); }},
        {"accepted long edit, then closed",
         [](EntryScreen& t) {
             const int before = LockBlockCount();
             qrx::sim::Key(qrx::GetFocus(), 'E', qrx::sim::kCtrl);
             qrx::PumpMessages();
             TLongEdit* le = OpenLongEditor();
             ASSERT_NE(le, nullptr);
             EXPECT_EQ(LockBlockCount(), before + 1);
             le->Edit()->SetSelection(0, 0);
             qrx::sim::TypeText(le->Edit()->Handle(), "z");
             qrx::sim::Key(le->Edit()->Handle(), qrx::VK_RETURN);
             qrx::sim::TypeText(le->Edit()->Handle(), "y");
             ASSERT_TRUE(le->RouteCommand(kCmdLongEditAccept));
             qrx::PumpMessages();
             EXPECT_EQ(OpenLongEditor(), nullptr);
             EXPECT_EQ(LockBlockCount(), before);  // once down for 8101 and 8102 together
             EXPECT_EQ(DocumentItems()->items[0].content, "z\x1fya");
             qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
         }},
        {"long edit left open, frame closed",
         [](EntryScreen& t) {
             qrx::sim::Key(qrx::GetFocus(), 'E', qrx::sim::kCtrl);
             qrx::PumpMessages();
             ASSERT_NE(OpenLongEditor(), nullptr);
             OpenEntryFrameWindow()->SendMessage(WM_ENTRY_FORCE_CLOSE);
         }},
        {"view deleted", [](EntryScreen&) { EngineDelete(); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        ASSERT_NE(Show({Plain("工事名", "a")}, "工事名"), nullptr);
        const int before = LockBlockCount();
        ASSERT_NE(OpenScreen(), nullptr);
        EXPECT_EQ(LockBlockCount(), before + 1);
        EXPECT_FALSE(qrx::IsWindowEnabled(HostTop()));
        ASSERT_NO_FATAL_FAILURE(w.close(*this));
        qrx::PumpMessages();
        qrx::PumpMessages();
        EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
        EXPECT_EQ(OpenLongEditor(), nullptr);
        EXPECT_EQ(LockBlockCount(), before);
        EXPECT_TRUE(qrx::IsWindowEnabled(HostTop()));
        EngineDelete();
        qrx::PumpMessages();
    }
}

TEST_F(EntryScreen, AnImportWithoutItsWindowClosesTheHiddenFrameAtOnce) {
    // An import the window refuses (or with no window at all) ends at once.
    SetDbImportWindow({});
    struct Restore {
        ~Restore() { SetDbImportWindow(DefaultDbImportWindow()); }
    } restore;
    ASSERT_NE(Show({Plain("工事名", "a", "D")}, "工事名"), nullptr);
    SelectInput();
    const int before = LockBlockCount();
    view->OpenEntryFrame(view->EntryTargetOfSelection(), 1);
    // Never shown; gone with the next messages.
    if (OpenEntryFrameWindow()) {
        EXPECT_FALSE(OpenEntryFrameWindow()->IsVisible());
    }
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
    EXPECT_EQ(LockBlockCount(), before);
    EXPECT_TRUE(qrx::IsWindowEnabled(HostTop()));
    // Without the window the button is greyed.
    EXPECT_EQ(view->GetButtonState(40), BCDX_DISABLE);
}

TEST_F(EntryScreen, AReadOnlyDocumentGreysEveryEdit) {
    ASSERT_NE(Show({Plain("工事名", "a", "s00x,y"), Plain("日付", "")}, "工事名", false), nullptr);
    DocumentItems()->items[0].flags |= ITEM_CHOICES;
    SelectInput();
    view->OpenEntryFrame(view->EntryTargetOfSelection(), 0);  // button 39 is greyed; the frame opens all the same
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    EXPECT_EQ(OpenEntryFrameWindow()->GetText(), SJ("項目記入画面"));
    EXPECT_EQ(Client()->StatusPane()->ShownText(), SJ(" title "));
    for (int id : {CM_ENTRY_SELECT, CM_ENTRY_DATE, CM_ENTRY_LONG_EDIT, CM_ENTRY_SEL_ALL, CM_ENTRY_REVERT,
                   CM_ENTRY_CLEAR, CM_ENTRY_DB_IMPORT, CM_ENTRY_CSV_INPUT})
        EXPECT_FALSE(Enabled(id)) << id;
    // Typing goes nowhere: the editor is parked read-only.
    qrx::sim::TypeText(List()->Editor->Handle(), "q");
    List()->MoveToRow(1);
    EXPECT_EQ(Item(0).content, "a");
}

TEST_F(EntryScreen, EnablersFollowTheCurrentItem) {
    Tkdat choice = Plain("区分", "", "s00x,y");
    choice.flags |= ITEM_CHOICES;
    Tkdat fixed = Plain("固定", "f");
    fixed.flags |= ITEM_PROTECTED;
    Tkdat only = Plain("選択のみ", "", "IS");
    ASSERT_NE(Show({choice, fixed, only, Elements("寸法")}, "区分"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    struct Case {
        int row;
        bool select, date, longEdit, import;
    } cases[] = {{0, true, true, true, true},
                 {1, false, false, true, false},
                 {2, false, true, false, true},
                 {3, false, false, false, false}};
    for (const Case& c : cases) {
        List()->MoveToRow(c.row);
        EXPECT_EQ(Enabled(CM_ENTRY_SELECT), c.select) << c.row;
        EXPECT_EQ(Enabled(CM_ENTRY_DATE), c.date) << c.row;
        EXPECT_EQ(Enabled(CM_ENTRY_LONG_EDIT), c.longEdit) << c.row;
        EXPECT_EQ(Enabled(CM_ENTRY_DB_IMPORT), c.import) << c.row;
        EXPECT_FALSE(Enabled(CM_ENTRY_DB_IMPORT_TOOL)) << c.row;  // no item links a table
        EXPECT_TRUE(Enabled(CM_ENTRY_REVERT));
        EXPECT_FALSE(Enabled(2100));  // the table grid's rows
    }
}

TEST_F(EntryScreen, MarksByKeys) {
    ASSERT_NE(Show({Plain("A", "a"), Group("G"), Plain("B", "b"), Plain("C", "c")}, "A"), nullptr);
    DocumentItems()->items[2].flags &= ~ITEM_AS_LOADED;
    ASSERT_NE(OpenScreen(), nullptr);
    auto marked = [&] {
        std::string m;
        for (const Tkdat& k : DocumentItems()->items) m += (k.flags & ITEM_MARKED) ? '1' : '0';
        return m;
    };
    Keys({'A'}, qrx::sim::kCtrl);
    EXPECT_EQ(marked(), "1011");  // group rows are never marked
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(marked(), "0000");
    Keys({'U'}, qrx::sim::kCtrl);
    EXPECT_EQ(marked(), "1001");  // the untouched items
    Keys({qrx::VK_ESCAPE});
    qrx::sim::KeyDown(qrx::GetFocus(), qrx::VK_SHIFT);
    Keys({qrx::VK_DOWN}, qrx::sim::kShift);
    qrx::sim::KeyUp(qrx::GetFocus(), qrx::VK_SHIFT);
    EXPECT_EQ(marked(), "1000");
    EXPECT_EQ(List()->CurrentRow, 2);
}

int FakeDate(const char*, char* value) {
    std::strcpy(value, "2026/05/06");
    return 0;
}

TEST_F(EntryScreen, ChoiceDateAndValueButton) {
    Tkdat choice = Plain("区分", "", "s00x\x02y");
    choice.flags |= ITEM_CHOICES;
    Tkdat toggle = Plain("有無", SJ("無").c_str(), SJ("RT有,無").c_str());
    ASSERT_NE(Show({choice, Plain("日付", ""), toggle}, "区分"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    {
        qrx::testing::DialogDriver driver;
        driver.When(2014).Pick(401, 1).Press(201).Press(1);
        Keys({qrx::VK_F2});
        qrx::PumpMessages();
        ASSERT_EQ(driver.Records().size(), 1u);
    }
    EXPECT_EQ(Item(0).content, "y");
    EXPECT_EQ(Item(0).flags & (ITEM_CHANGED | ITEM_AS_LOADED), ITEM_CHANGED);

    // Offscreen no window manager hands the focus back after the dialog.
    // Offscreen no window manager gives the frame back its focus after the
    // dialog: the key goes to the row's editor itself.
    GetHostCallbacks().dateDlg = FakeDate;
    qrx::sim::Key(List()->Editor->Handle(), qrx::VK_DOWN);
    qrx::PumpMessages();
    EXPECT_TRUE(OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_DATE));
    EXPECT_EQ(Item(1).content, "2026/05/06");
    GetHostCallbacks().dateDlg = nullptr;

    // The value button of the R entry, clicked where the value column starts.
    const int y = 2 * List()->LineHeight + List()->LineHeight / 2;
    qrx::sim::Click(List()->Handle(), {List()->ValueX() + 3, y});
    EXPECT_EQ(Item(2).content, SJ("有"));
    qrx::sim::Click(List()->Handle(), {List()->ValueX() + 3, y});
    EXPECT_EQ(Item(2).content, SJ("無"));
    // The editor of an R row sits right of the button; the column keeps its edge.
    EXPECT_GE(List()->Editor->GetWindowRect().left - List()->GetWindowRect().left,
              List()->ValueX() + List()->LineHeight - 4);
}

TEST_F(EntryScreen, ModeByRowCountAndElementKeys) {
    Tkdat grid = TableItem(SJ("表"), {"a"}, {{"1"}, {"2"}});
    Tkdat open = TableItem(SJ("無制限"), {"a"}, {{"1"}});
    open.table.rowCount = -5;
    Tkdat el = Elements("寸法");
    el.table.columns[1].flags |= COL_RESETS;  // fixed in every row
    ASSERT_NE(Show({grid, open, el}, "寸法"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    // Several rows open the grid; a negative row setting gives 9999 rows.
    Client()->OpenItemEditor(DocumentItems()->items[0]);
    EXPECT_EQ(Client()->Mode(), 1);
    EXPECT_EQ(Client()->TableGrid()->RowCount, 2);
    Client()->ShowItemList();
    Client()->OpenItemEditor(DocumentItems()->items[1]);
    EXPECT_EQ(Client()->Mode(), 1);
    EXPECT_EQ(Client()->TableGrid()->RowCount, 9999);
    EXPECT_EQ(Client()->TableGrid()->Marks.size(), 9999u);
    Client()->ShowItemList();
    EXPECT_EQ(Client()->Mode(), 0);
    List()->MoveToRow(2);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    TBWinMain* e = Client()->ElementEditor();
    Keys({qrx::VK_TAB});
    EXPECT_EQ(e->CurrentRow, 0);  // one row only
    Keys({qrx::VK_DOWN});
    EXPECT_EQ(e->CurrentElement, 1);
    EXPECT_TRUE(e->FixedCell(1, 0));
    qrx::sim::TypeText(qrx::GetFocus(), "9");
    Keys({qrx::VK_UP});
    EXPECT_EQ(Item(2).table.GetCell(1, 0, true), "");
    // Esc with marks clears them first, then returns to the list.
    Keys({'A'}, qrx::sim::kCtrl);
    EXPECT_EQ(e->MarkEnd, 2);
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(e->MarkEnd, 0);
    EXPECT_EQ(Client()->Mode(), 2);
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(Client()->Mode(), 0);
    // Command 2000 leaves an editor first, then closes the frame.
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_CLOSE);
    EXPECT_EQ(Client()->Mode(), 0);
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_CLOSE);
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
}

TEST_F(EntryScreen, AJumpToAnElementReachesItsCell) {
    ASSERT_NE(Show({Plain("A", "a"), Elements("寸法")}, "A"), nullptr);
    SelectInput();
    TGWinMain::EntryTarget t;
    t.dataName = SJ("寸法");
    t.elementName = SJ("高さ");
    t.elementGiven = true;
    view->OpenEntryFrame(t, 0);
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    ASSERT_EQ(Client()->Mode(), 2);
    EXPECT_EQ(Client()->ElementEditor()->CurrentElement, 1);
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    // A name that is no element of the table opens the list without moving.
    t.elementName = "nothing";
    view->OpenEntryFrame(t, 0);
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    EXPECT_EQ(Client()->Mode(), 0);
    EXPECT_EQ(List()->CurrentRow, 0);
}

}  // namespace

namespace {

TEST_F(EntryScreen, AddToTheExternalDatabaseAsksAndWritesOnlyThroughTheTable) {
    qrx::testing::MakeFolders("C:\\DB");
    const std::string before = SJ("工事名,金額") + "\r\nA,1\r\n";
    WriteFile("C:\\DB\\T.CSV", before);
    Tkdat linked = Plain("工事名", "A", "DC:\\DB\\T.CSV");
    linked.flags |= ITEM_DBLINK;
    ASSERT_NE(Show({linked, Plain("金額", "5")}, "工事名"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    ASSERT_TRUE(Enabled(CM_ENTRY_DB_ADD));
    const size_t start = boxes->Calls().size();

    // Cancel at the question leaves the table as it was.
    boxes->Answer(qrx::IDCANCEL);
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_DB_ADD);
    EXPECT_EQ(ReadFile("C:\\DB\\T.CSV"), before);
    ASSERT_EQ(boxes->Calls().size(), start + 1);
    EXPECT_NE(boxes->Calls()[start].text.find(SJ("最終行に追加します")), std::string::npos);

    // No merges into the record with the same key; the table lies outside
    // the engine's folders, so the user is asked once more, with its path.
    boxes->Answer(qrx::IDNO);
    boxes->Answer(qrx::IDYES);
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_DB_ADD);
    ASSERT_EQ(boxes->Calls().size(), start + 3);
    EXPECT_NE(boxes->Calls()[start + 2].text.find("C:\\DB\\T.CSV"), std::string::npos);
    EXPECT_EQ(ReadFile("C:\\DB\\T.CSV"), SJ("工事名,金額") + "\r\nA,5\r\n");

    // Yes appends (the table was agreed to for this add only: asked again).
    boxes->Answer(qrx::IDYES);
    boxes->Answer(qrx::IDYES);
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_DB_ADD);
    EXPECT_EQ(ReadFile("C:\\DB\\T.CSV"), SJ("工事名,金額") + "\r\nA,5\r\nA,5\r\n");

    // Refusing the rewrite leaves the table too.
    boxes->Answer(qrx::IDYES);
    boxes->Answer(qrx::IDNO);
    const std::string kept = ReadFile("C:\\DB\\T.CSV");
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_DB_ADD);
    EXPECT_EQ(ReadFile("C:\\DB\\T.CSV"), kept);

    // An item without a link greys the command.
    List()->MoveToRow(1);
    EXPECT_FALSE(Enabled(CM_ENTRY_DB_ADD));
}

// The linked table behind a link another member put in a folder the group
// shares (2775): said as not read, with the link, not as a table that
// cannot be opened; nothing is asked or written.
TEST_F(EntryScreen, AddToATableBehindAnotherMembersLinkSaysItWasNotRead) {
    const std::string shared = qrx::ToLinuxPath("C:\\DB"), mine = Root() + "/mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    const std::string table = SJ("工事名,金額") + "\r\nA,1\r\n";
    qrx::testing::WriteLinuxFile(mine + "/T.CSV", table);
    std::filesystem::create_symlink(mine + "/T.CSV", shared + "/T.CSV");
    ASSERT_EQ(::lchown((shared + "/T.CSV").c_str(), 65534, 65534), 0);
    Tkdat linked = Plain("工事名", "A", "DC:\\DB\\T.CSV");
    linked.flags |= ITEM_DBLINK;
    ASSERT_NE(Show({linked, Plain("金額", "5")}, "工事名"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    const size_t start = boxes->Calls().size();
    OpenEntryFrameWindow()->RouteCommand(CM_ENTRY_DB_ADD);
    ASSERT_EQ(boxes->Calls().size(), start + 1);
    EXPECT_EQ(
        qrx::Cp932ToUtf8(boxes->Calls()[start].text),
        "次のファイルは読み込めませんでした。\nC:\\DB\\T.CSV（他のユーザが置いたリンクです：" + shared + "/T.CSV）");
    EXPECT_EQ(qrx::testing::ReadLinuxFile(mine + "/T.CSV"), table);
}

}  // namespace

namespace {

TEST_F(EntryScreen, MarksByDraggingOverTheNames) {
    ASSERT_NE(Show({Plain("A", "a"), Plain("B", "b"), Group("G"), Plain("C", "c"), Plain("D", "d")}, "A"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    auto marked = [&] {
        std::string m;
        for (const Tkdat& k : DocumentItems()->items) m += (k.flags & ITEM_MARKED) ? '1' : '0';
        return m;
    };
    TSWinMain* l = List();
    const int x = 2 * l->MarkerWidth + 5, L = l->LineHeight;
    const qrx::Hwnd h = l->Handle();
    qrx::sim::MouseDown(h, {x, L / 2});
    EXPECT_EQ(marked(), "10000");
    qrx::sim::MouseMove(h, {x, 3 * L + L / 2}, 1);
    EXPECT_EQ(marked(), "11010");  // the group row is passed over
    qrx::sim::MouseMove(h, {x, L + L / 2}, 1);
    EXPECT_EQ(marked(), "11000");  // the rows left again get their mark back
    qrx::sim::MouseUp(h, {x, L + L / 2});
    // A drag from a marked row unmarks what it passes.
    qrx::sim::MouseDown(h, {x, L / 2});
    qrx::sim::MouseMove(h, {x, 4 * L + L / 2}, 1);
    qrx::sim::MouseUp(h, {x, 4 * L + L / 2});
    EXPECT_EQ(marked(), "00000");
    // A double click on the name of a marked row marks all but groups.
    Keys({'A'}, qrx::sim::kCtrl);
    Keys({qrx::VK_ESCAPE});
    qrx::sim::DoubleClick(h, {x, L / 2});
    EXPECT_EQ(marked(), "11011");
}

}  // namespace

namespace {

TEST_F(EntryScreen, ChoicesShownInTheRowEditor) {
    Tkdat k = Plain("天候", "",
                    "S01"
                    "晴\x02"
                    "曇\x02"
                    "雨");
    k.attr = "S01" + SJ("晴") + "\x02" + SJ("曇") + "\x02" + SJ("雨");
    k.flags |= ITEM_CHOICES;
    ASSERT_NE(Show({k, Plain("B", "")}, "天候"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_F2});
    ASSERT_TRUE(List()->Editor->InChoice());
    Keys({qrx::VK_RIGHT});
    Keys({qrx::VK_RETURN});  // takes the choice
    EXPECT_FALSE(List()->Editor->InChoice());
    Keys({qrx::VK_RETURN});  // and Enter goes on, committing it
    EXPECT_EQ(Item(0).content, SJ("曇"));
    EXPECT_EQ(List()->CurrentRow, 1);
}

TEST_F(EntryScreen, ElementRevertInitialAndClear) {
    Tkdat el = Elements("寸法");
    el.table.columns[0].cells = {"10"};
    el.table.columns[1].cells = {"20"};
    el.table.columns[0].initials = {"1"};
    el.table.columns[1].initials = {"2"};
    ASSERT_NE(Show({el}, "寸法"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    auto cells = [&] { return Item(0).table.GetCell(0, 0, true) + "/" + Item(0).table.GetCell(1, 0, true); };
    // One cell: Ctrl+N the initial value, Shift+Del empties it.
    Keys({'N'}, qrx::sim::kCtrl);
    EXPECT_EQ(cells(), "1/20");
    Keys({qrx::VK_DELETE}, qrx::sim::kShift);
    EXPECT_EQ(cells(), "/20");
    // Marked elements: all of them; Ctrl+O takes the initial values back
    // when the note's record file has no record of the item.
    Keys({'A'}, qrx::sim::kCtrl);
    Keys({'O'}, qrx::sim::kCtrl);
    EXPECT_EQ(cells(), "1/2");
    EXPECT_TRUE(Item(0).flags & ITEM_CHANGED);
}

}  // namespace

namespace {

TEST_F(EntryScreen, PagingKeysAndTheEndsOfTheList) {
    std::vector<Tkdat> items;
    for (int i = 0; i < 30; ++i) items.push_back(Plain(("i" + std::to_string(i)).c_str(), ""));
    ASSERT_NE(Show(items, "i0"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    struct Case {
        int from;
        unsigned key;
        int to;
    } cases[] = {{7, qrx::VK_PRIOR, 0},  {25, qrx::VK_PRIOR, 15}, {0, qrx::VK_NEXT, 10}, {28, qrx::VK_NEXT, 29},
                 {22, qrx::VK_NEXT, 29}, {29, qrx::VK_DOWN, 29},  {0, qrx::VK_UP, 0},    {29, qrx::VK_RETURN, 29}};
    for (const Case& c : cases) {
        List()->MoveToRow(c.from);
        Keys({c.key});
        EXPECT_EQ(List()->CurrentRow, c.to) << c.from << " key " << c.key;
    }
    // Enter on the last row commits what was typed and stays.
    TypeHere("z");
    Keys({qrx::VK_RETURN});
    EXPECT_EQ(Item(29).content, "z");
    // The current row is always in sight.
    const int first = List()->FirstVisibleRow();
    const int shown = List()->GetClientRect().Height() / List()->LineHeight;
    EXPECT_LE(first, 29);
    EXPECT_GT(first + shown, 29);
    // A wheel turn towards the user scrolls one row down.
    List()->MoveToRow(0);
    EXPECT_EQ(List()->FirstVisibleRow(), 0);
    qrx::sim::Wheel(List()->Handle(), -120);
    EXPECT_EQ(List()->FirstVisibleRow(), 1);
}

TEST_F(EntryScreen, AListOfGroupRowsHasNoCurrentRowAndTheNamesSetTheColumn) {
    ASSERT_NE(Show({Group("G1"), Group("G2")}, "G1"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    EXPECT_EQ(List()->CurrentRow, -1);
    EXPECT_TRUE(List()->EditorRect().Width() == 0);
    qrx::sim::Key(List()->Editor->Handle(), qrx::VK_RETURN);
    qrx::sim::Key(List()->Editor->Handle(), qrx::VK_DOWN);
    EXPECT_EQ(List()->CurrentRow, -1);
    EXPECT_FALSE(Enabled(CM_ENTRY_LONG_EDIT));
    const int minimum = List()->NameWidth;
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    EngineDelete();
    // A long name widens the name column; "項目名" is the narrowest it gets.
    ASSERT_NE(Show({Plain("a", ""), Plain("とても長い項目の名前", "")}, "a"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    EXPECT_GT(List()->NameWidth, minimum);
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    EngineDelete();
    ASSERT_NE(Show({Plain("a", "")}, "a"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    EXPECT_EQ(List()->NameWidth, minimum);
}

TEST_F(EntryScreen, NoPhotoDriverLeavesThePhotoListAsItIs) {
    ASSERT_NE(Show({Plain("a", "x")}, "a"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    EXPECT_EQ(Client()->RefillPhotoList(), -1);
    EXPECT_EQ(Item(0).content, "x");
}

TEST_F(EntryScreen, StatusTextsOfTheEngineGoToTheFrame) {
    ASSERT_NE(Show({Plain("a", "")}, "a"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    SetStatusBarText("hint");
    EXPECT_EQ(OpenEntryFrameWindow()->GetStatusBar()->Text(), "hint");
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    SetStatusBarText("nobody");  // no frame: nothing happens
}

}  // namespace

namespace {

TEST_F(EntryScreen, ElementMarksByDraggingAndClicks) {
    Tkdat el = TableItem(SJ("寸法"), {"a", "b", "c", "d"}, {{"", "", "", ""}});
    el.table.rowCount = 1;
    ASSERT_NE(Show({el}, "寸法"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    TBWinMain* e = Client()->ElementEditor();
    auto marks = [&] {
        std::string m;
        for (unsigned char b : e->Marks) m += (b & 1) ? '1' : '0';
        return m;
    };
    const int x = 2 * e->MarkerWidth + 5, L = e->LineHeight;
    const qrx::Hwnd h = e->Handle();
    qrx::sim::MouseDown(h, {x, L / 2});
    qrx::sim::MouseMove(h, {x, 2 * L + L / 2}, 1);
    EXPECT_EQ(marks(), "1110");
    qrx::sim::MouseMove(h, {x, L + L / 2}, 1);
    EXPECT_EQ(marks(), "1100");
    qrx::sim::MouseUp(h, {x, L + L / 2});
    EXPECT_EQ(e->MarkEnd, 2);
    // The right button clears the marks, then commits.
    qrx::sim::Click(h, {x, L / 2}, 2);
    EXPECT_EQ(marks(), "0000");
    EXPECT_EQ(Client()->Mode(), 2);
}

}  // namespace

namespace {

TEST_F(EntryScreen, TheChoiceMarkerOfAnElementOpensItsChoices) {
    Tkdat el = Elements("寸法");
    el.table.columns[1].attr =
        "S00a\x02"
        "b";
    el.table.columns[1].flags = 0x1;
    ASSERT_NE(Show({el}, "寸法"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    TBWinMain* e = Client()->ElementEditor();
    const int y = e->LineHeight + e->LineHeight / 2;
    qrx::sim::Click(e->Handle(), {5, y});  // the S marker of the second element
    qrx::PumpMessages();
    EXPECT_EQ(e->CurrentElement, 1);
    EXPECT_TRUE(e->Editor->InChoice());
    qrx::sim::Click(e->Handle(), {5, e->LineHeight / 2});  // the first has no choices
    qrx::PumpMessages();
    EXPECT_EQ(e->CurrentElement, 0);
    EXPECT_FALSE(e->Editor->InChoice());
}

}  // namespace

namespace {

TEST_F(EntryScreen, StatusTextsComeFromTheLibraryNote) {
    ASSERT_NE(Show({Plain("a", "")}, "a"), nullptr);
    MNote& n = CurrentLibraryNote();
    n.SetName(SJ("日報"));
    n.updateYear = 2026;
    n.updateMonth = 3;
    n.updateDay = 9;
    n.recordIndex = 0;
    n.memo = SJ("搬入あり") + "\x1f" + SJ("二行目");
    n.state = MNOTE_WRITE_PROTECTED;
    ASSERT_NE(OpenScreen(), nullptr);
    TLWinStat* pane = Client()->StatusPane();
    EXPECT_EQ(pane->ShownText(), SJ(" 書類名：日報 "));
    const int y = pane->GetClientRect().Height() / 2;
    qrx::sim::Click(pane->Handle(), {pane->LabelWidth() + 20, y});
    EXPECT_EQ(pane->ShownText(), " 2026/03/09 ");
    qrx::sim::Click(pane->Handle(), {pane->LabelWidth() + 20, y});
    EXPECT_EQ(pane->ShownText(), SJ(" 現場メモ：搬入あり "));
    // A stored record shows in white on teal.
    EXPECT_EQ(pane->TextBkColor(), qrx::Rgb(0, 128, 128));
    // A write-protected note: reading and marking only.
    EXPECT_FALSE(Enabled(CM_ENTRY_DATE));
    EXPECT_TRUE(Enabled(CM_ENTRY_SEL_ALL));
}

}  // namespace

namespace {

TEST_F(EntryScreen, LongTextOfAnElementAndItsLockBlock) {
    Tkdat el = Elements("寸法");
    el.table.columns[1].attr = "IS";  // choices only: no long text
    ASSERT_NE(Show({el}, "寸法"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    const int before = LockBlockCount();
    Keys({'E'}, qrx::sim::kCtrl);
    TLongEdit* le = OpenLongEditor();
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(LockBlockCount(), before + 1);
    qrx::sim::TypeText(le->Edit()->Handle(), "a");
    qrx::sim::Key(le->Edit()->Handle(), qrx::VK_RETURN);
    qrx::sim::TypeText(le->Edit()->Handle(), "b");
    qrx::sim::Key(le->Edit()->Handle(), qrx::VK_F3);
    qrx::PumpMessages();
    EXPECT_EQ(OpenLongEditor(), nullptr);
    EXPECT_EQ(LockBlockCount(), before);
    EXPECT_EQ(Item(0).table.GetCell(0, 0, true),
              "a\x1f"
              "b");
    // Closed without accepting: nothing stored, the block down again.
    Keys({'E'}, qrx::sim::kCtrl);
    ASSERT_NE((le = OpenLongEditor()), nullptr);
    qrx::sim::CloseWindow(le->Handle());
    qrx::PumpMessages();
    EXPECT_EQ(LockBlockCount(), before);
    EXPECT_EQ(Item(0).table.GetCell(0, 0, true),
              "a\x1f"
              "b");
    // A choice-only element has none.
    Keys({qrx::VK_DOWN});
    EXPECT_FALSE(Enabled(CM_ENTRY_LONG_EDIT));
    Keys({'E'}, qrx::sim::kCtrl);
    EXPECT_EQ(OpenLongEditor(), nullptr);
}

}  // namespace

namespace {

TEST_F(EntryScreen, ARadioPairFollowsTheClickedItem) {
    const std::string radio = SJ("RR判定,0,1");
    ASSERT_NE(
        Show({Plain("合格", "1", radio.c_str()), Plain("不合格", "0", radio.c_str()), Plain("他", "0", "RRG,0,1")},
             "合格"),
        nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    const int x = List()->ValueX() + 3, L = List()->LineHeight;
    qrx::sim::Click(List()->Handle(), {x, L + L / 2});  // the value button of 不合格
    EXPECT_EQ(Item(0).content, "0");
    EXPECT_EQ(Item(1).content, "1");
    EXPECT_EQ(Item(2).content, "0");  // another group stays
    qrx::sim::Click(List()->Handle(), {x, L / 2});
    EXPECT_EQ(Item(0).content, "1");
    EXPECT_EQ(Item(1).content, "0");
}

}  // namespace
