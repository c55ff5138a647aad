// 環境設定's グリッド表示 as a person sets it: opened from ポルナ's menu, a
// click on the box, OK. The page shows the grid, the settings file keeps the
// choice, and the dialog opened again shows it and, closed with Escape,
// writes nothing.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <fstream>
#include <iterator>

#include "host/app/host_state.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/display/on_screen.h"

namespace {

std::string SettingsText() {
    std::ifstream in(qrx::ToLinuxPath(UserIniPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsGrid : public OnScreen {
protected:
    // The page view as the screen shows it now.
    QImage PageShown() {
        return display::OnGui([] {
            const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
            QWidget* w = page ? qrx::ClientWidgetOf(page) : nullptr;
            if (!w) return QImage();
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
        });
    }
    // Opens 環境設定 as a person does on the address road (ポルナ's menu,
    // 自動ﾊﾞｯｸｱｯﾌﾟ間隔, 詳細設定) and waits until it has the keyboard; its
    // window, 0 when it did not open.
    display::XWin OpenSettings() {
        const QPoint button = ButtonTipped("ポルナ");
        X().MoveTo(button.x(), button.y());
        X().Click();
        ChooseFromMenu("自動ﾊﾞｯｸｱｯﾌﾟ間隔");
        if (HasFatalFailure()) return 0;
        // The sub-menu is the pop-up shown once it has opened.
        display::WaitUntil(
            [&] {
                for (const MenuEntry& e : MenuShown())
                    if (e.text == "詳細設定") return true;
                return false;
            },
            3000);
        ChooseFromMenu("詳細設定");
        if (HasFatalFailure()) return 0;
        display::XWin dialog = 0;
        display::WaitUntil(
            [&] {
                dialog = TopWindow();
                return Held() && dialog && dialog != FrameWindow() && X().Active() == dialog;
            },
            5000);
        return dialog != FrameWindow() ? dialog : 0;
    }
    // The centre on the screen and the state of the dialog's button that
    // reads `text`; x below 0 when there is none.
    std::pair<QPoint, bool> DialogButton(const char* text) {
        return display::OnGui([&] {
            QWidget* dialog = QApplication::activeWindow();
            if (dialog)
                for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->text().remove('&') == QString::fromUtf8(text))
                        return std::make_pair(b->mapToGlobal(b->rect().center()), b->isChecked());
            return std::make_pair(QPoint(-1, -1), false);
        });
    }
    void Press(const char* text) {
        const QPoint at = DialogButton(text).first;
        ASSERT_GE(at.x(), 0) << "the dialog has no button " << text << "; shown:" << display::OnGui([] {
            std::string seen;
            QWidget* dialog = QApplication::activeWindow();
            if (dialog)
                for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                    seen += " [" + b->text().toStdString() + (b->isVisible() ? "" : " hidden") + "]";
            return seen;
        });
        X().MoveTo(at.x(), at.y());
        X().Click();
    }
};

TEST_F(SettingsGrid, IsShownKeptAndOfferedAgain) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    Drive([&] {
        Rest(500);
        const QImage before = PageShown();
        ASSERT_FALSE(before.isNull());
        ASSERT_NE(OpenSettings(), 0u) << "環境設定 did not open: " << X().Name(TopWindow());
        ASSERT_FALSE(DialogButton("グリッド表示").second) << "the grid's box is on before any choice";
        ASSERT_NO_FATAL_FAILURE(Press("グリッド表示"));
        ASSERT_TRUE(display::WaitUntil([&] { return DialogButton("グリッド表示").second; }, 3000))
            << "the click did not tick the box";
        ASSERT_NO_FATAL_FAILURE(Press("OK"));
        ASSERT_TRUE(display::WaitUntil([&] { return !Held(); }, 5000)) << "OK left the dialog up";

        EXPECT_TRUE(display::WaitUntil([&] { return PageShown() != before; }, 5000)) << "the page shows no grid";
        const std::string kept = SettingsText();
        EXPECT_NE(kept.find("GRID_DSP=1"), std::string::npos) << kept;

        // Opened again: the box shows the choice; Escape writes nothing.
        struct stat was {};
        ASSERT_EQ(::stat(qrx::ToLinuxPath(UserIniPath).c_str(), &was), 0);
        ASSERT_NE(OpenSettings(), 0u) << "環境設定 did not open again";
        EXPECT_TRUE(DialogButton("グリッド表示").second) << "the box does not show the grid kept";
        X().Key("Escape");
        ASSERT_TRUE(display::WaitUntil([&] { return !Held(); }, 5000)) << "Escape left the dialog up";
        struct stat now {};
        ASSERT_EQ(::stat(qrx::ToLinuxPath(UserIniPath).c_str(), &now), 0);
        EXPECT_EQ(SettingsText(), kept);
        EXPECT_EQ(now.st_ino, was.st_ino) << "the settings file was written again";
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec) << "the settings file was written again";
    });
}

}  // namespace
