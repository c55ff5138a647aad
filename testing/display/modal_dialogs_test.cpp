// Every modal dialog opens over the window under it, wholly on the screen,
// and holds that window, as on the window system the program was made for:
// a click on the page changes nothing and brings the dialog forward, the
// window manager keeps the dialog above the main window (its
// WM_TRANSIENT_FOR), the main window's close is refused while the dialog is
// up, and Escape answers the dialog, after which the main window takes
// input again. Where the window stands partly off the screen, a dialog
// still opens wholly on it, as near the window's middle as the screen lets
// it be.
#include <cstdlib>
#include <ostream>

#include "platform/ui/message_loop.h"
#include "testing/display/on_screen.h"

namespace {

struct DialogCase {
    const char* id;  // the test's name
    const char* name;
    bool address;
    // How a person opens it: a button by its tip (after clicking an item
    // first, when it needs one), else the command the menu item sends.
    const char* item;
    const char* button;
    int command;
    // The close question: an edit, then the title bar's close.
    bool closeQuestion;
    // A window of its own rather than a dialog: its title bar's close
    // answers it, not Escape.
    bool closedByTitleBar = false;
};

const DialogCase kDialogs[] = {
    {"Print", "印刷", false, nullptr, "印刷", 0, false},
    {"PageJump", "ページ移動", false, nullptr, nullptr, 32816, false},
    {"Date", "日付入力", false, "日付", "日付入力", 0, false},
    {"RestoreList", "一時保存からの流込み", false, nullptr, nullptr, 32806, false},
    {"LibrarySave", "ポルナへの保存", false, nullptr, nullptr, 1010, false},
    {"LibraryFill", "ポルナからの流込み", false, nullptr, nullptr, 1017, false},
    {"SaveAs", "名前を付けて保存", false, nullptr, "名前を付けて保存", 0, false},
    {"EntryScreen", "項目記入", false, nullptr, "項目記入", 0, false, true},
    {"LineSetup", "線設定", false, nullptr, nullptr, 32796, false},
    {"TextSetup", "文字設定", false, nullptr, nullptr, 32798, false},
    {"CloseQuestion", "閉じるときの問い", false, "工事名", nullptr, 0, true},
    {"Settings", "詳細設定", true, nullptr, nullptr, 32829, false},
    {"SealChoice", "押印の選択", true, nullptr, "押印", 0, false},
    {"CloseQuestionAddress", "閉じるときの問い（更新）", true, "工事名", nullptr, 0, true},
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

using Framed = display::XSession::Framed;

// How far a framed window may lie from a screen's edge it is put against.
constexpr int kEdgeSlack = 16;

class ModalDialogs : public OnScreen, public ::testing::WithParamInterface<DialogCase> {
protected:
    // A dialog holds the window: a modal run, or a window that keeps it
    // disabled while it lives (the item entry screen).
    bool DialogUp() { return Held() || !FrameEnabled(); }
};

TEST_P(ModalDialogs, HoldTheWindowUnderThem) {
    const DialogCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.address));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        ASSERT_NE(frame, 0u);
        if (c.item) {
            ClickItem(c.item);
            if (c.closeQuestion) {
                X().Type("abc");
                X().Key("Return");
                ASSERT_TRUE(ValueComes("工事名", "abc")) << "the edit was not taken";
            }
        }
        const std::map<std::string, std::string> before = Values();

        if (c.button) {
            const QPoint b = ButtonTipped(c.button);
            X().MoveTo(b.x(), b.y());
            X().Click();
        } else if (c.command) {
            Post(c.command);
        } else if (c.closeQuestion) {
            X().AskClose(frame);
        }
        ASSERT_TRUE(display::WaitUntil([&] { return DialogUp(); }, 5000)) << "no dialog opened";
        // Its window shows on the server a moment after its run begins.
        display::XWin dialog = 0;
        display::WaitUntil(
            [&] {
                dialog = TopWindow();
                return dialog && dialog != frame;
            },
            5000);
        ASSERT_NE(dialog, frame) << "the dialog is not above the window";
        EXPECT_EQ(X().TransientFor(dialog), frame) << "the window manager does not keep it above the window";
        if (!c.closedByTitleBar) ExpectOpenedOver(X(), dialog, frame);

        // A click on the page: nothing changes, the dialog comes forward.
        ClickItem("安全確認", true);
        Rest(300);
        EXPECT_TRUE(DialogUp());
        EXPECT_EQ(TopWindow(), dialog);
        EXPECT_TRUE(display::WaitUntil([&] { return X().Active() == dialog; }, 2000))
            << "the dialog did not come forward";

        // The title bar's close of the window under it is refused, once the
        // window manager has passed it on (it may lag behind the input).
        const int asked = CloseRequestsTaken(frame);
        X().AskClose(frame);
        EXPECT_TRUE(display::WaitUntil([&] { return CloseRequestsTaken(frame) > asked; }, 10000))
            << "the close did not reach the program";
        Rest(300);
        EXPECT_TRUE(FrameAlive());
        EXPECT_TRUE(DialogUp());

        // Escape answers the dialog; the window takes input again.
        if (c.closedByTitleBar)
            X().AskClose(dialog);
        else
            X().Key("Escape");
        EXPECT_TRUE(display::WaitUntil([&] { return !DialogUp(); }, 3000)) << "Escape left the dialog up";
        EXPECT_TRUE(display::WaitUntil([&] { return FrameEnabled() && X().Active() == frame; }, 2000))
            << "the window is not back in front";
        EXPECT_TRUE(FrameAlive());
        EXPECT_EQ(Values(), before);
    });
}

INSTANTIATE_TEST_SUITE_P(Each, ModalDialogs, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.id); });

// The window moved so that its middle lies past the screen's bottom right
// corner: the dialog opens wholly on the screen, at its bottom right.
class DialogsOfAWindowPartlyOffTheScreen : public OnScreen, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogsOfAWindowPartlyOffTheScreen, OpenWhollyOnTheScreen) {
    const DialogCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.address));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        ASSERT_NE(frame, 0u);
        int sw = 0, sh = 0;
        X().ScreenSize(sw, sh);
        const QPoint to(sw - 450, sh - 300);
        display::OnGui([&] {
            if (QWidget* w = qrx::WidgetOf(frame_->Handle())) w->move(to);
        });
        Framed f;
        ASSERT_TRUE(
            display::WaitUntil([&] { return X().FrameOf(frame, f) && f.x == to.x() && f.y == to.y(); }, 5000))
            << "the window did not move: " << f;
        ASSERT_TRUE(f.x + f.w / 2 > sw && f.y + f.h / 2 > sh) << "its middle is on the screen: " << f;

        Post(c.command);
        display::XWin dialog = 0;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                dialog = TopWindow();
                return dialog && dialog != frame;
            },
            5000))
            << "no dialog opened";
        // Wholly on the screen, against its right and bottom edges once the
        // window manager has framed it.
        Framed d;
        EXPECT_TRUE(display::WaitUntil(
            [&] {
                return X().FrameOf(dialog, d) && d.x >= 0 && d.y >= 0 && d.Right() <= sw && d.Bottom() <= sh &&
                       d.Right() >= sw - kEdgeSlack && d.Bottom() >= sh - kEdgeSlack;
            },
            5000))
            << "the dialog " << d << " on a screen of " << sw << "x" << sh;
        EXPECT_TRUE(display::WaitUntil([&] { return X().Active() == dialog; }, 5000)) << "the dialog is not active";
        X().Key("Escape");
        EXPECT_TRUE(display::WaitUntil([&] { return !Held(); }, 3000)) << "Escape left the dialog up";
    });
}

const DialogCase kNearTheEdge[] = {
    {"Print", "印刷", false, nullptr, nullptr, 1000, false},
    {"SealChoice", "押印の選択", true, nullptr, nullptr, 1013, false},
};

INSTANTIATE_TEST_SUITE_P(Each, DialogsOfAWindowPartlyOffTheScreen, ::testing::ValuesIn(kNearTheEdge),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
