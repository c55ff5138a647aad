// The windows of their own that the program opens over another one (the
// long-text editor over the main window, the external database window over
// the item entry screen) open over it, wholly on the screen, as near its
// middle as the screen lets them be, wherever it stands.
#include <QImage>
#include <QPixmap>
#include <ostream>

#include "platform/profile.h"
#include "platform/ui/window.h"
#include "platform/window_query.h"
#include "testing/display/on_screen.h"

namespace {

display::XWin XWindowOf(qrx::Hwnd h) {
    return display::OnGui([&]() -> display::XWin {
        QWidget* w = qrx::WidgetOf(h);
        return w ? display::XWin(w->winId()) : 0;
    });
}

class OwnedWindows : public OnScreen {
protected:
    void BeforeLoad() override {
        OnScreen::BeforeLoad();
        // The item entry screen opens where it was left: left of the
        // screen's middle, tall enough to show 資材.
        qrx::WriteProfileString("RvWin", "WindowRect", "150,60,640,900", "C:\\JOV\\QRXWEB.INI");
    }
    // Moves the main window so that its middle is off the screen's middle.
    void MoveMainWindow(int x, int y) {
        const display::XWin frame = FrameWindow();
        display::OnGui([&] {
            if (QWidget* w = qrx::WidgetOf(frame_->Handle())) w->move(x, y);
        });
        display::XSession::Framed f;
        ASSERT_TRUE(display::WaitUntil(
            [&] { return X().FrameOf(frame, f) && f.x == x && f.y == y; }, 5000))
            << "the window did not move: " << f;
    }
};

TEST_F(OwnedWindows, TheLongTextEditorOpensOverTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        ASSERT_NO_FATAL_FAILURE(MoveMainWindow(250, 150));
        const display::XWin editor = OpenLongTextEditor();
        ASSERT_NE(editor, 0u) << "the editor did not open";
        ExpectOpenedOver(X(), editor, frame);
        X().Key("Escape");
        EXPECT_TRUE(display::WaitUntil([&] { return FrameEnabled(); }, 3000)) << "the editor stays open";
    });
}

TEST_F(OwnedWindows, TheExternalDatabaseWindowOpensOverTheItemEntryScreen) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        const QPoint entryButton = ButtonTipped("項目記入");
        X().MoveTo(entryButton.x(), entryButton.y());
        X().Click();
        std::pair<qrx::Hwnd, qrx::Hwnd> list;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                list = display::OnGui([] { return TopHolding("TSWinMain"); });
                return list.second != 0 && XWindowOf(list.first) == TopWindow();
            },
            5000))
            << "the item entry screen did not open";
        const display::XWin entry = XWindowOf(list.first);
        // 資材's "D" marker: the green box of its row.
        const QPoint marker = DatabaseMarker(list.second);
        ASSERT_GE(marker.x(), 0) << "no D marker shows";
        X().MoveTo(marker.x(), marker.y());
        X().Click();
        display::XWin database = 0;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                database = TopWindow();
                return database != entry && database != frame &&
                       X().Name(database).find("外部ＤＢ") != std::string::npos;
            },
            5000))
            << "the database window did not open: " << X().Name(TopWindow());
        ExpectOpenedOver(X(), database, entry);
        X().AskClose(database);
        EXPECT_TRUE(display::WaitUntil([&] { return TopWindow() == entry; }, 3000)) << "the database window stays";
        X().AskClose(entry);
        EXPECT_TRUE(display::WaitUntil([&] { return FrameEnabled(); }, 3000)) << "the entry screen stays";
    });
}

}  // namespace
