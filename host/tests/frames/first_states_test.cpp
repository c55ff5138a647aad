// The tool bars show what the open document allows from the start: just
// after the open, before any idle pass, each button is enabled and checked
// as its command's enabler says; a greyed button does nothing when clicked;
// a menu opened before an idle pass finds the bars up to date; and after
// each change of tool, whatever made it, the drawing bar shows that tool
// pressed and no other.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/host_window.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/ui/frame.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"

namespace {

struct OpenCase {
    const char* what;
    const char* sample;  // "sample1.wqd" as it lies in the repository, or "sample3.wqd"
    bool address;        // by the server's address (in place), else as a file
    bool sealOn;         // 押印 (1013)
    bool updateOn;       // 更新 (32778)
    bool fillsOn;        // ポルナからの流込み (1017) and 一時保存からの流込み (32806)
};

class FirstStatesTest : public HostRoadFixture, public ::testing::WithParamInterface<OpenCase> {
protected:
    void BeforeLoad() override { ServeFillInSample(); }

    // The sample as the case names it: sample1 on the file road is the
    // repository's own (it asks for re-editing and opens read-only).
    std::string Document(const OpenCase& c) {
        if (std::string(c.sample) == "sample3.wqd") return FillInSample(c.address);
        if (c.address) return server_->DocumentUrl("sample1.wqd");
        const std::string file = Root() + "/samples/locked.wqd";
        std::filesystem::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", file);
        return qrx::ToWindowsPath(file);
    }
    // Every command button shown on the frame's tool bars is enabled and
    // checked as its enabler answers now.
    void ExpectBarsFollowEnablers() {
        QMainWindow* window = Window();
        ASSERT_NE(window, nullptr);
        int buttons = 0;
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            for (QAction* a : bar->actions()) {
                const int cmd = a->data().toInt();
                // A hidden button (the filing product's without it) is no button.
                if (cmd <= 0 || !a->isVisible()) continue;
                ++buttons;
                qrx::CommandEnabler ce(cmd);
                frame_->RouteCommandEnable(ce);
                EXPECT_EQ(a->isEnabled(), !ce.Handled() || ce.Enabled()) << "button " << cmd;
                if (ce.HasCheck()) {
                    EXPECT_EQ(a->isChecked(), ce.Check() == qrx::BST_CHECKED) << "button " << cmd;
                }
            }
        }
        EXPECT_GT(buttons, 20);
    }
    static QToolButton* ToolButton(QMainWindow* window, int cmd) {
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->data().toInt() == cmd)
                    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) return b;
        return nullptr;
    }
    QMainWindow* Window() const { return qobject_cast<QMainWindow*>(qrx::WidgetOf(frame_->Handle())); }
};

TEST_P(FirstStatesTest, ButtonsShowTheirStateRightAfterTheOpen) {
    const OpenCase& c = GetParam();
    qrx::testing::MessageBoxRecorder boxes;
    ASSERT_TRUE(OpenHostDocument(Document(c), frame_));
    ASSERT_EQ(frame_->InPlace(), c.address);
    qrx::ToolBar* bar = frame_->FirstToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->IsButtonEnabled(1013), c.sealOn);
    EXPECT_EQ(bar->IsButtonEnabled(kCmdUpdate), c.updateOn);
    // The fills of the ポルナ button's menu: only where the values take them.
    for (int cmd : {1017, int(kCmdTempLoad)}) {
        qrx::CommandEnabler ce(cmd);
        frame_->RouteCommandEnable(ce);
        EXPECT_TRUE(ce.Handled()) << cmd;
        EXPECT_EQ(ce.Enabled(), c.fillsOn) << cmd;
    }
    ExpectBarsFollowEnablers();
    // Shown, the window keeps them so for its first paint.
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    ExpectBarsFollowEnablers();
}

INSTANTIATE_TEST_SUITE_P(Samples, FirstStatesTest,
                         ::testing::Values(OpenCase{"ReadOnlyFile", "sample1.wqd", false, false, false, false},
                                           OpenCase{"ApprovedByAddress", "sample1.wqd", true, false, true, false},
                                           OpenCase{"FillInFile", "sample3.wqd", false, true, true, true},
                                           OpenCase{"FillInByAddress", "sample3.wqd", true, true, true, true}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.what); });

using FirstClickTest = FirstStatesTest;

// The seal button of the read-only document, clicked at once: no login, no
// message, no sealing mode.
TEST_F(FirstClickTest, TheGreyedSealButtonDoesNothingRightAfterTheOpen) {
    qrx::testing::MessageBoxRecorder boxes;
    ASSERT_TRUE(OpenHostDocument(Document(OpenCase{"", "sample1.wqd", false, false, false, false}), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    const size_t boxesAtOpen = boxes.Calls().size();
    ASSERT_NE(Window(), nullptr);
    QToolButton* seal = ToolButton(Window(), 1013);
    ASSERT_NE(seal, nullptr);
    EXPECT_FALSE(seal->isEnabled());
    qrx::testing::DialogDriver driver;
    QTest::mouseClick(seal, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(driver.Records().empty()) << "dialog " << driver.Records().front().templateId;
    EXPECT_EQ(boxes.Calls().size(), boxesAtOpen);
    EXPECT_EQ(Qelto().ChkBtn(27) & 2, 0);
}

// A tool chosen on the bar changes what the bars show; the menu opened
// before any idle pass finds them, and its own items, as the enablers say.
TEST_F(FirstClickTest, AMenuOpenedBeforeAnIdlePassFindsTheBarsUpToDate) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(true), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    QMainWindow* window = Window();
    ASSERT_NE(window, nullptr);
    QToolButton* line = ToolButton(window, 32790);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isEnabled());
    QTest::mouseClick(line, Qt::LeftButton);
    Settle();
    ASSERT_EQ(Qelto().ChkBtn(17) & 2, 2) << "the line tool was not taken";

    QMenuBar* menuBar = window->menuBar();
    ASSERT_FALSE(menuBar->actions().isEmpty());
    QMenu* menu = menuBar->actions().front()->menu();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
    EXPECT_TRUE(frame_->SecondToolBar()->IsButtonChecked(32790));
    ExpectBarsFollowEnablers();
    int items = 0;
    for (QAction* a : menu->actions()) {
        const int cmd = a->data().toInt();
        if (a->isSeparator() || cmd <= 0) continue;
        ++items;
        qrx::CommandEnabler ce(cmd);
        frame_->RouteCommandEnable(ce);
        EXPECT_EQ(a->isEnabled(), !ce.Handled() || ce.Enabled()) << "menu item " << cmd;
    }
    EXPECT_GT(items, 0);
    menu->close();
    Settle();
}

// The drawing bar's tools: select, zoom, line, rectangle, circle, text.
constexpr int kToolButtons[] = {32789, 32792, 32790, 32791, 32802, 32793};

// Each change of tool, in turn on one open document, made the way a
// person makes it, and the tool the bar then shows pressed. The program's
// loop runs between the steps, as it does between a person's clicks.
TEST_F(FirstClickTest, TheDrawingBarShowsTheToolInUseWhateverChangedIt) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    QMainWindow* window = Window();
    ASSERT_NE(window, nullptr);
    const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
    QWidget* pageWidget = page ? qrx::ClientWidgetOf(page) : nullptr;
    ASSERT_NE(pageWidget, nullptr);
    auto click = [&](int tool) {
        QToolButton* b = ToolButton(window, tool);
        ASSERT_NE(b, nullptr) << tool;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
        int shown;  // the one tool shown pressed after it
    } steps[] = {
        {"the text tool clicked", [&] { click(32793); }, 32793},
        {"the pressed text tool clicked again", [&] { click(32793); }, 32793},
        {"a text figure drawn and Enter pressed, then the select tool clicked",
         [&] {
             QTest::mousePress(pageWidget, Qt::LeftButton, {}, QPoint(150, 150));
             QTest::mouseMove(pageWidget, QPoint(200, 170));
             QTest::mouseMove(pageWidget, QPoint(300, 200));
             QTest::mouseRelease(pageWidget, Qt::LeftButton, {}, QPoint(300, 200));
             ASSERT_TRUE(QTest::qWaitFor([] {
                 QWidget* focus = QApplication::focusWidget();
                 return focus && focus->inherits("QPlainTextEdit");
             })) << "the text figure took no typing";
             QTest::keyClicks(QApplication::focusWidget(), "abc");
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             ASSERT_TRUE(QTest::qWaitFor([] { return DocumentHasUnsavedEdits(); })) << "no text figure was made";
             qrx::RunLoopUntil([] { return false; }, 200);
             click(32789);
         },
         32789},
        {"the line tool clicked", [&] { click(32790); }, 32790},
        {"Escape on the page", [&] { QTest::keyClick(pageWidget, Qt::Key_Escape); }, 32789},
        {"the rectangle tool clicked", [&] { click(32791); }, 32791},
        {"a right click on the page", [&] { QTest::mouseClick(pageWidget, Qt::RightButton, {}, QPoint(60, 60)); },
         32789},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // A person's pause before the step: the loop runs, and its idle
        // pass with it, so nothing done before is left for the step to wake.
        qrx::RunLoopUntil([] { return false; }, 200);
        ASSERT_NO_FATAL_FAILURE(s.act());
        auto pressed = [&] {
            std::string shown;
            for (int tool : kToolButtons)
                if (frame_->SecondToolBar()->IsButtonChecked(tool)) shown += " " + std::to_string(tool);
            return shown;
        };
        const std::string expected = " " + std::to_string(s.shown);
        qrx::RunLoopUntil([&] { return pressed() == expected; }, 5000);
        EXPECT_EQ(pressed(), expected);
        ExpectBarsFollowEnablers();
    }
}

}  // namespace
