// Edit controls and their input: what marks an edit modified, and which
// menu a right click or the menu key brings up.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

// A parent that keeps its controls' notifications and the context menus
// handed up to it.
class Host : public Window {
public:
    Host() : Window(static_cast<Window*>(nullptr), "host") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 400;
        Attr().h = 300;
    }
    std::vector<std::pair<int, unsigned>> notes;
    std::vector<Msg> contextMenus;
    size_t Count(int id, unsigned code) const {
        size_t n = 0;
        for (const auto& x : notes) n += x.first == id && x.second == code;
        return n;
    }

protected:
    LResult WindowProc(Msg& m) override {
        if (m.message == WM_CONTEXTMENU) contextMenus.push_back(m);
        return Window::WindowProc(m);
    }
    bool OnCommand(int id, unsigned code, Hwnd) override {
        notes.emplace_back(id, code);
        return true;
    }
};

// An edit whose owner filters what is typed, and which may take right
// clicks or context menus for itself.
class OwnedEdit : public EditControl {
public:
    OwnedEdit(Window* parent, int id, bool multiLine) : EditControl(parent, id, "", 10, 10, 200, 80, 0, multiLine) {}
    bool refuseChars = false;
    bool ownRightClick = false;
    bool ownContextMenu = false;
    std::vector<Msg> contextMenus;
    int ownMenuChoice = 0;

protected:
    LResult WindowProc(Msg& m) override {
        if (m.message == WM_CONTEXTMENU) {
            contextMenus.push_back(m);
            if (ownContextMenu) return 0;
        }
        return EditControl::WindowProc(m);
    }
    void OnChar(unsigned ch, unsigned repeat, unsigned flags) override {
        if (!refuseChars) EditControl::OnChar(ch, repeat, flags);
    }
    void OnRButtonDown(unsigned keys, Point p) override {
        if (!ownRightClick) {
            EditControl::OnRButtonDown(keys, p);
            return;
        }
        Menu menu;
        menu.AppendItem(24322, SJ("切り取り"));
        Point s = ClientToScreen(p);
        ownMenuChoice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, s.x, s.y, Handle());
    }
};

class EditInputTest : public testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetKeyStateForTest();
        host = std::make_unique<Host>();
        ASSERT_TRUE(host->Create());
        PumpMessages();
    }
    void TearDown() override {
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        host.reset();
        QrxTest::TearDown();
    }
    // Where the toolkit delivers a mouse event of the window.
    static QWidget* MouseWidget(Hwnd h) {
        QWidget* w = WidgetOf(h);
        auto* sa = qobject_cast<QAbstractScrollArea*>(w);
        return sa ? sa->viewport() : w;
    }
    static void SendComposition(Hwnd h, const char* utf8) {
        QInputMethodEvent ev(QString::fromUtf8(utf8), {});
        QApplication::sendEvent(WidgetOf(h), &ev);
    }
    std::unique_ptr<Host> host;
};

TEST_F(EditInputTest, OnlyAcceptedInputMarksAMultiLineEditModified) {
    auto* e = new OwnedEdit(host.get(), 310, true);
    ASSERT_TRUE(e->Create());
    Hwnd h = e->Handle();
    e->SetLimit(4);
    e->SetText("abcd");
    ASSERT_FALSE(e->IsModified());
    size_t changes = host->Count(310, EN_CHANGE);

    // A composition shown and withdrawn is no change.
    SendComposition(h, "こう");
    SendComposition(h, "");
    EXPECT_EQ(e->GetText(), "abcd");
    EXPECT_FALSE(e->IsModified());

    // The input method's text refused whole by the limit.
    sim::TypeText(h, SJ("工事"));
    EXPECT_EQ(e->GetText(), "abcd");
    EXPECT_FALSE(e->IsModified());
    EXPECT_EQ(host->Count(310, EN_CHANGE), changes);
    EXPECT_EQ(host->Count(310, EN_MAXTEXT), 2u);  // one for each character refused

    // The program's own text may be longer than the limit; a composition
    // over it cuts nothing.
    e->SetText("abcdef");
    SendComposition(h, "こう");
    SendComposition(h, "");
    EXPECT_EQ(e->GetText(), "abcdef");
    EXPECT_FALSE(e->IsModified());

    // Refused by the owner's filter of typed characters.
    e->SetLimit(0);
    e->refuseChars = true;
    sim::TypeText(h, SJ("工事") + "x");
    EXPECT_EQ(e->GetText(), "abcdef");
    EXPECT_FALSE(e->IsModified());

    // What fits is taken and marks the edit.
    e->refuseChars = false;
    e->SetLimit(4);
    e->SetText("ab");
    e->SetSelection(2, 2);
    sim::TypeText(h, SJ("工事名"));
    EXPECT_EQ(e->GetText(), "ab" + SJ("工"));
    EXPECT_TRUE(e->IsModified());
}

TEST_F(EditInputTest, TheToolkitsOwnEditMenuNeverShows) {
    testing::DialogDriver driver(testing::DialogDriver::Mode::Strict);  // answers any menu of ours
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        auto* e = new OwnedEdit(host.get(), multi ? 321 : 320, multi);
        e->ownContextMenu = true;
        ASSERT_TRUE(e->Create());
        e->SetText("abc");
        Hwnd h = e->Handle();
        // As the toolkit sends it after a right press on a real display.
        QWidget* target = MouseWidget(h);
        QContextMenuEvent byMouse(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &byMouse);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(5, 5), WidgetOf(h)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(WidgetOf(h), &byKey);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        // The menu key arrives as the message, without a point.
        ASSERT_EQ(e->contextMenus.size(), 1u);
        EXPECT_EQ(Hwnd(e->contextMenus[0].wParam), h);
        EXPECT_EQ(LoShort(std::uintptr_t(e->contextMenus[0].lParam)), -1);
        EXPECT_EQ(HiShort(std::uintptr_t(e->contextMenus[0].lParam)), -1);
        EXPECT_TRUE(driver.MenuCalls().empty());
    }
    // Nor on the edit part of a combo box.
    auto* combo = new ComboBoxControl(host.get(), 322, 10, 100, 150, 80, CBS_DROPDOWN);
    ASSERT_TRUE(combo->Create());
    auto* box = qobject_cast<QComboBox*>(WidgetOf(combo->Handle()));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    QContextMenuEvent onEdit(QContextMenuEvent::Mouse, QPoint(5, 5), box->lineEdit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box->lineEdit(), &onEdit);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(EditInputTest, ARightClickLeftToTheDefaultsShowsTheLayersEditMenu) {
    testing::DialogDriver driver(testing::DialogDriver::Mode::Strict);
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        auto* e = new OwnedEdit(host.get(), 330, multi);
        ASSERT_TRUE(e->Create());
        Hwnd h = e->Handle();
        e->SetText("abc");
        e->SetSelection(0, 1);
        ASSERT_TRUE(ClipboardSetText("Z"));
        size_t menusBefore = driver.MenuCalls().size();
        driver.ChooseFromMenu(WM_PASTE);
        sim::Click(h, Point{5, 5}, 2);
        ASSERT_EQ(e->contextMenus.size(), 1u);
        EXPECT_EQ(Hwnd(e->contextMenus[0].wParam), h);
        QPoint screen = MouseWidget(h)->mapToGlobal(QPoint(5, 5));
        EXPECT_EQ(LoShort(std::uintptr_t(e->contextMenus[0].lParam)), screen.x());
        EXPECT_EQ(HiShort(std::uintptr_t(e->contextMenus[0].lParam)), screen.y());
        ASSERT_EQ(driver.MenuCalls().size(), menusBefore + 1);
        const auto& call = driver.MenuCalls().back();
        EXPECT_EQ(call.ids, (std::vector<int>{EM_UNDO, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, EM_SETSEL}));
        // Nothing typed yet: undo is greyed; a selection allows cut and copy.
        EXPECT_EQ(call.states[0] & MF_GRAYED, unsigned(MF_GRAYED));
        EXPECT_EQ(call.states[1] & MF_GRAYED, 0u);
        EXPECT_EQ(call.states[2] & MF_GRAYED, 0u);
        EXPECT_EQ(call.states[3] & MF_GRAYED, 0u);
        EXPECT_EQ(e->GetText(), "Zbc");
        EXPECT_TRUE(e->IsModified());
        // A read-only edit offers copy and select-all only.
        e->SetReadOnly(true);
        e->SetSelection(0, 1);
        driver.ChooseFromMenu(EM_SETSEL);
        sim::Click(h, Point{5, 5}, 2);
        const auto& ro = driver.MenuCalls().back();
        EXPECT_EQ(ro.states[1] & MF_GRAYED, unsigned(MF_GRAYED));
        EXPECT_EQ(ro.states[2] & MF_GRAYED, 0u);
        EXPECT_EQ(ro.states[3] & MF_GRAYED, unsigned(MF_GRAYED));
        EXPECT_EQ(ro.states[4] & MF_GRAYED, unsigned(MF_GRAYED));
        int a = 0, b = 0;
        e->GetSelection(a, b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 3);
        e->Destroy();
        EXPECT_TRUE(host->contextMenus.empty());  // the edit answered it
    }
}

TEST_F(EditInputTest, AWindowThatTakesItsRightClicksGetsNoOtherMenu) {
    testing::DialogDriver driver(testing::DialogDriver::Mode::Strict);
    struct Case {
        bool ownRightClick, ownContextMenu;
        size_t contextMessages, menus;
    };
    const Case cases[] = {
        {true, false, 0, 1},   // its own menu on the press, nothing after
        {false, true, 1, 0},   // it hears of the context menu and shows none
        {false, false, 1, 1},  // the layer's menu
    };
    int id = 340;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        auto* e = new OwnedEdit(host.get(), id++, true);
        e->ownRightClick = c.ownRightClick;
        e->ownContextMenu = c.ownContextMenu;
        ASSERT_TRUE(e->Create());
        e->SetText("abc");
        size_t before = driver.MenuCalls().size();
        // A choice only where a menu shows: an unused one would answer the
        // next case's menu.
        if (c.menus) driver.ChooseFromMenu(0);
        sim::Click(e->Handle(), Point{5, 5}, 2);
        // The toolkit's own event after the click changes nothing.
        QWidget* target = MouseWidget(e->Handle());
        QContextMenuEvent late(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &late);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        EXPECT_EQ(e->contextMenus.size(), c.contextMessages);
        EXPECT_EQ(driver.MenuCalls().size() - before, c.menus);
        e->Destroy();
    }
}

TEST_F(EditInputTest, APlainChildHandsTheContextMenuToItsParent) {
    auto* child = new Window(host.get());
    child->Attr().style = WS_CHILD | WS_VISIBLE;
    child->Attr().w = 100;
    child->Attr().h = 100;
    ASSERT_TRUE(child->Create());
    sim::Click(child->Handle(), Point{7, 8}, 2);
    ASSERT_EQ(host->contextMenus.size(), 1u);
    // The first parameter names the window clicked, as the system's does.
    EXPECT_EQ(Hwnd(host->contextMenus[0].wParam), child->Handle());
    Point screen = child->ClientToScreen(Point{7, 8});
    EXPECT_EQ(LoShort(std::uintptr_t(host->contextMenus[0].lParam)), screen.x);
    // A left click brings no menu.
    sim::Click(child->Handle(), Point{7, 8}, 1);
    EXPECT_EQ(host->contextMenus.size(), 1u);
}

}  // namespace
}  // namespace qrx
