// The drawing bar's tool buttons on the screen, as a person uses them:
// whichever way the tool changes, the bar shows the one tool in use
// pressed, and only that one.
#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "testing/display/on_screen.h"

namespace {

constexpr int kSelectTool = 32789;
constexpr int kTextTool = 32793;

// Whether the bar button of the command shows pressed; -1 without one.
int ShownPressed(QWidget* window, int command) {
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->data().toInt() == command && a->isVisible()) return a->isChecked() ? 1 : 0;
    return -1;
}

class DrawingBar : public OnScreen {
protected:
    // The select and text tools as the bar shows them: 1 pressed, 0 not.
    std::pair<int, int> Shown() {
        return display::OnGui([&] {
            QWidget* window = frame_ ? qrx::WidgetOf(frame_->Handle()) : nullptr;
            if (!window) return std::make_pair(-1, -1);
            return std::make_pair(ShownPressed(window, kSelectTool), ShownPressed(window, kTextTool));
        });
    }
    void ClickButton(const char* tip) {
        const QPoint at = ButtonTipped(tip);
        X().MoveTo(at.x(), at.y());
        Rest(100);
        X().Click();
    }
};

TEST_F(DrawingBar, AfterATextFigureTheSelectToolIsTheOnlyOnePressed) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        ClickButton("テキスト");
        EXPECT_TRUE(display::WaitUntil([&] { return Shown() == std::make_pair(0, 1); }, 5000))
            << "the text tool was not shown taken: " << Shown().first << "," << Shown().second;
        const QPoint from = OnPage(150, 150), to = OnPage(300, 200);
        X().MoveTo(from.x(), from.y());
        X().Press();
        X().MoveTo(from.x() + 40, from.y() + 20);
        X().MoveTo(to.x(), to.y());
        X().Release();
        Rest(300);
        X().Type("abc");
        X().Key("Return");
        ASSERT_TRUE(display::WaitUntil([&] { return display::OnGui([] { return DocumentHasUnsavedEdits(); }); }, 5000))
            << "no text figure was made";
        ClickButton("選択");
        const bool agreed = display::WaitUntil([&] { return Shown() == std::make_pair(1, 0); }, 5000);
        EXPECT_TRUE(agreed) << "shown pressed: select " << Shown().first << ", text " << Shown().second;
    });
}

}  // namespace
