// The stand-alone frame's menu bar as a person uses it, with the real
// engine: items chosen with the mouse and with Alt and the underlined key
// run their commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "host/app/host_state.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/modal_hand.h"

namespace {

using qrx::SJ;

// Drives a document window's menus with simulated mouse and key events and judges each command by
// its effect: the dialog template that opened, the file that appeared on disk, or the window being
// gone. Every test calls OpenFile first, because it sets window_ and the other helpers use that
// pointer unchecked. Whatever answers a modal dialog is set up before the item is chosen, since
// the dialog may run its own loop inside the command. A test that picks the exit item does so
// last, as no window is left afterwards.
class MenuBarTest : public HostRoadFixture {
protected:
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
    // otherwise the test would go on with a null window_.
    void OpenFile() {
        const std::string path = qrx::ToWindowsPath(Root() + "/samples/sample1.wqd");
        ASSERT_TRUE(OpenHostDocument(path, frame_));
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        window_ = qobject_cast<QMainWindow*>(qrx::WidgetOf(frame_->Handle()));
        ASSERT_NE(window_, nullptr);
    }
    // Compares the whole text including the & marker, so "ﾌｧｲﾙ(&F)" matches and "ﾌｧｲﾙ(F)" does
    // not. With no match it records a failure and returns null, which the caller has to check.
    QMenu* BarMenu(const char* title) {
        for (QAction* a : window_->menuBar()->actions())
            if (a->menu() && a->text() == QString::fromUtf8(title)) return a->menu();
        ADD_FAILURE() << "no menu " << title;
        return nullptr;
    }
    static QAction* Item(QMenu* menu, const char* text) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    // Opens a menu of the bar with a click and clicks one of its items.
    void ClickItem(const char* menuTitle, const char* itemText) {
        QMenu* menu = BarMenu(menuTitle);
        ASSERT_NE(menu, nullptr);
        QMenuBar* bar = window_->menuBar();
        // Menu titles are not widgets of their own, so the click goes to the bar at the centre of
        // the title's rectangle, in the bar's coordinates.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        QAction* item = Item(menu, itemText);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // Alt and the menu's key, then the item's key.
    void KeyItem(Qt::Key menuKey, Qt::Key itemKey, const char* menuTitle) {
        // The window manager gives the window back its focus after a dialog.
        window_->activateWindow();
        // Alt shortcuts go by the active window; a key sent before activation could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QTest::keyClick(window_, menuKey, Qt::AltModifier);
        QMenu* menu = BarMenu(menuTitle);
        ASSERT_NE(menu, nullptr);
        // The title only says which menu to wait for. The key alone has to open it, so a wrong
        // underlined letter fails here.
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        // Sent to the open menu without Alt: there the underlined letter alone picks the item.
        QTest::keyClick(menu, itemKey);
    }

    QMainWindow* window_ = nullptr;
};

// Each of the four items, chosen the other way than in the tests above.
TEST_F(MenuBarTest, EveryItemRunsByMouseAndByKeys) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    // The save step below types a bare file name, so the dialog has to start in the test's root
    // for the copy to land there.
    qrx::WriteProfileString("folder", "wqdsave", qrx::ToWindowsPath(Root() + "/").c_str(), UserIniPath);
    {
        qrx::testing::DialogDriver driver;
        driver.When(100).Press(qrx::IDOK);
        ASSERT_NO_FATAL_FAILURE(KeyItem(Qt::Key_H, Qt::Key_A, "ﾍﾙﾌﾟ(&H)"));
        Settle();
        // Each driver lives in its own block, so one record means this step opened exactly one
        // dialog. The assert also guards the index below.
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].templateId, 100);
    }
    {
        qrx::testing::DialogDriver driver;
        driver.When(4005).Press(qrx::IDCANCEL);
        ASSERT_NO_FATAL_FAILURE(KeyItem(Qt::Key_F, Qt::Key_P, "ﾌｧｲﾙ(&F)"));
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].templateId, 4005);
    }
    {
        qrx::testing::ModalHand hand([&](QWidget& modal) {
            ASSERT_TRUE(qrx::testing::TypeFileName(modal, "copy-by-mouse"));
            ASSERT_TRUE(qrx::testing::PressFileDialogOk(modal));
        });
        ASSERT_NO_FATAL_FAILURE(ClickItem("ﾌｧｲﾙ(&F)", "名前を付けて保存(&A)..."));
        Settle();
        EXPECT_TRUE(hand.Acted());
        // The typed name had no extension; "copy-by-mouse" has to arrive as copy-by-mouse.wqd.
        EXPECT_TRUE(std::filesystem::exists(Root() + "/copy-by-mouse.wqd"));
    }
    // Kept before the exit, so the handle can still be tested once the window is gone.
    const qrx::Hwnd h = frame_->Handle();
    // ClickItem, unlike KeyItem, does not activate the window itself.
    window_->activateWindow();
    ASSERT_NO_FATAL_FAILURE(ClickItem("ﾌｧｲﾙ(&F)", "終了(&X)"));
    Settle();
    EXPECT_FALSE(qrx::IsWindow(h));
}

TEST_F(MenuBarTest, AboutAndPrintOpenTheirDialogsByMouse) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    {
        qrx::testing::DialogDriver driver;
        driver.When(100).Press(qrx::IDOK);
        ASSERT_NO_FATAL_FAILURE(ClickItem("ﾍﾙﾌﾟ(&H)", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."));
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].templateId, 100);
    }
    {
        qrx::testing::DialogDriver driver;
        driver.When(4005).Press(qrx::IDCANCEL);
        ASSERT_NO_FATAL_FAILURE(ClickItem("ﾌｧｲﾙ(&F)", "印刷(&P)..."));
        Settle();
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].templateId, 4005);
    }
}

TEST_F(MenuBarTest, SaveAsAndExitByAltKeys) {
    ASSERT_NO_FATAL_FAILURE(OpenFile());
    const std::string copy = Root() + "/copy-by-menu.wqd";
    // The dialog starts in the folder the last copy went to.
    qrx::WriteProfileString("folder", "wqdsave", qrx::ToWindowsPath(Root() + "/").c_str(), UserIniPath);
    qrx::testing::ModalHand hand([&](QWidget& modal) {
        ASSERT_TRUE(qrx::testing::TypeFileName(modal, "copy-by-menu"));
        ASSERT_TRUE(qrx::testing::PressFileDialogOk(modal));
    });
    ASSERT_NO_FATAL_FAILURE(KeyItem(Qt::Key_F, Qt::Key_A, "ﾌｧｲﾙ(&F)"));
    Settle();
    EXPECT_FALSE(hand.TimedOut());
    // An ASSERT failing inside the lambda leaves only the lambda, so the outcome is checked again
    // here and by the file's existence.
    EXPECT_TRUE(hand.Acted());
    EXPECT_TRUE(std::filesystem::exists(copy));

    const qrx::Hwnd h = frame_->Handle();
    ASSERT_NO_FATAL_FAILURE(KeyItem(Qt::Key_F, Qt::Key_X, "ﾌｧｲﾙ(&F)"));
    Settle();
    EXPECT_FALSE(qrx::IsWindow(h));
}

}  // namespace
