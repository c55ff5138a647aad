// The drawing bar's tool buttons on the screen, as a person uses them:
// whichever way the tool changes, the bar shows the one tool in use
// pressed, and only that one.
#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <string>

#include "testing/display/on_screen.h"

namespace {

// The drawing bar's tools: select, zoom, line, rectangle, circle, text.
constexpr int kToolButtons[] = {32789, 32792, 32790, 32791, 32802, 32793};

class DrawingBar : public OnScreen {
protected:
    // The tools the bar shows pressed, by their commands.
    std::string Pressed() {
        return display::OnGui([&] {
            std::string shown;
            QWidget* window = frame_ ? qrx::WidgetOf(frame_->Handle()) : nullptr;
            for (QToolBar* bar : window ? window->findChildren<QToolBar*>() : QList<QToolBar*>())
                for (QAction* a : bar->actions())
                    for (int tool : kToolButtons)
                        if (a->data().toInt() == tool && a->isVisible() && a->isChecked())
                            shown += " " + std::to_string(tool);
            return shown;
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
        EXPECT_TRUE(display::WaitUntil([&] { return Pressed() == " 32793"; }, 5000)) << "shown pressed:" << Pressed();
        const QPoint from = OnPage(150, 150), to = OnPage(300, 200);
        X().MoveTo(from.x(), from.y());
        X().Press();
        X().MoveTo(from.x() + 40, from.y() + 20);
        X().MoveTo(to.x(), to.y());
        X().Release();
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                return display::OnGui([] {
                    QWidget* focus = QApplication::focusWidget();
                    return focus && focus->inherits("QPlainTextEdit");
                });
            },
            5000))
            << "the text figure took no typing";
        X().Type("abc");
        X().Key("Return");
        ASSERT_TRUE(display::WaitUntil([&] { return display::OnGui([] { return DocumentHasUnsavedEdits(); }); }, 5000))
            << "no text figure was made";
        ClickButton("選択");
        EXPECT_TRUE(display::WaitUntil([&] { return Pressed() == " 32789"; }, 5000)) << "shown pressed:" << Pressed();
    });
}

}  // namespace
