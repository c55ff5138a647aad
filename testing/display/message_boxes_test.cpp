// A message box is as wide as its caption needs on the screen: the window
// manager draws the whole title beside the window's icon and buttons, and
// a caption wider than the screen still leaves the box wholly on it. It
// takes the keys typed from the moment it shows.
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <ostream>

#include "engine/common/env/applog.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "testing/display/on_screen.h"

namespace {

struct BoxCase {
    const char* id;
    const char* text;
    const char* subtitle;  // of the program's caption; nullptr: caption as it stands
    const char* caption;
    unsigned style;
    bool titleFits;  // false: only wholly on the screen
};

std::string Repeated(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kLongCaption = Repeated("見本の書類", 60);

const BoxCase kBoxes[] = {
    {"MailRequest", "確認要求メールの回覧です。\n\n押印して、返送してください。", nullptr,
     "[ポルナビュア] 確認要求メール", qrx::MB_OK, true},
    {"LibraryQuestion", "指定の書式の取り込みを完了しました\n書類を「ポルナ台帳」で編集しますか",
     "「ポルナ台帳」への取り込み", nullptr, qrx::MB_YESNO | qrx::MB_ICONQUESTION, true},
    {"WiderThanTheScreen", "見本", nullptr, kLongCaption.c_str(), qrx::MB_OK, false},
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.id; }

// What the title needs under the window manager the display pass starts
// (openbox as installed: the title in sans, 8 points, bold, between the
// window's icon and its three buttons, each about as wide as the bar is
// high).
int TitleRoom(const std::string& utf8Title, int barHeight) {
    QFont font(QStringLiteral("Sans"), 8, QFont::Bold);
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(utf8Title)) + 4 * barHeight;
}

class MessageBoxes : public OnScreen, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxes, AreWideEnoughForTheirCaption) {
    const BoxCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        ASSERT_NE(frame, 0u);
        const std::string caption = c.subtitle ? AppMessageCaption(qrx::SJ(c.subtitle).c_str()) : qrx::SJ(c.caption);
        // The box runs inside the program's loop, as the program shows it.
        display::OnGui([&] {
            const qrx::Hwnd owner = frame_->Handle();
            const std::string text = qrx::SJ(c.text);
            const unsigned style = c.style;
            QTimer::singleShot(0, [owner, text, caption, style] { qrx::ShowMessageBox(owner, text, caption, style); });
        });
        display::XWin box = 0;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                box = TopWindow();
                return box && box != frame;
            },
            5000))
            << "no box showed";
        int sw = 0, sh = 0;
        X().ScreenSize(sw, sh);
        int fx = 0, fy = 0, fw = 0, fh = 0, gx = 0, gy = 0, gw = 0, gh = 0;
        ASSERT_TRUE(display::WaitUntil(
            [&] { return X().FrameGeometry(box, fx, fy, fw, fh) && X().Geometry(box, gx, gy, gw, gh) && gy > fy; },
            5000))
            << "the window manager put no title bar on the box";
        EXPECT_TRUE(fx >= 0 && fy >= 0 && fx + fw <= sw && fy + fh <= sh)
            << "the box " << fw << "x" << fh << " at " << fx << "," << fy << " is not wholly on the screen " << sw
            << "x" << sh;
        if (c.titleFits) {
            const int need = TitleRoom(qrx::Cp932ToUtf8(caption), gy - fy);
            EXPECT_GE(fw, need) << "the title needs " << need << " pixels; the box is " << fw << " wide";
        }
        X().Key("Escape");
        EXPECT_TRUE(display::WaitUntil([&] { return TopWindow() == frame; }, 3000)) << "the box stayed up";
    });
}

INSTANTIATE_TEST_SUITE_P(Each, MessageBoxes, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.id); });

// A key typed the moment a box shows is the box's, whichever window the
// keyboard is still on: the window manager gives a new window the keyboard
// only some moments after it shows (seconds on a busy machine), and the
// window under the box takes no keys. The box does what the key does there.
struct KeyCase {
    const char* id;
    const char* key;
    unsigned style;
    int answer;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.id; }

const KeyCase kKeys[] = {
    {"EscapeCancels", "Escape", qrx::MB_YESNOCANCEL, qrx::IDCANCEL},
    {"ReturnTakesTheDefault", "Return", qrx::MB_YESNO | qrx::MB_DEFBUTTON2, qrx::IDNO},
    {"ALetterTakesItsButton", "y", qrx::MB_YESNO | qrx::MB_DEFBUTTON2, qrx::IDYES},
};

// Types the key on the program's own thread as the box is about to show:
// the server has it before the box is on the screen, on the window that
// has the keyboard then, and the program reads it once the box is up.
class TypedAsTheBoxShows : public QObject {
public:
    explicit TypedAsTheBoxShows(const char* key) : key_(key) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && !typed && qobject_cast<QMessageBox*>(o)) {
            display::KeyNow(key_);
            typed = true;
        }
        return false;
    }
    std::atomic<bool> typed{false};

private:
    const char* key_;
};

class KeysOnSight : public OnScreen, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysOnSight, GoToTheBoxBeforeItHasTheKeyboard) {
    const KeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(false));
    std::atomic<int> answer{0};
    TypedAsTheBoxShows typing(c.key);
    Drive([&] {
        display::OnGui([&] {
            qApp->installEventFilter(&typing);
            const qrx::Hwnd owner = frame_->Handle();
            const unsigned style = c.style;
            QTimer::singleShot(0, [owner, style, &answer] {
                answer = qrx::ShowMessageBox(owner, qrx::SJ("保存しますか"), qrx::SJ("見本"), style);
            });
        });
        const bool answered = display::WaitUntil([&] { return answer != 0; }, 20000);
        display::OnGui([&] { qApp->removeEventFilter(&typing); });
        ASSERT_TRUE(typing.typed) << "no box showed";
        EXPECT_TRUE(answered) << "the box did not take the key";
        EXPECT_EQ(answer, c.answer);
    });
}

INSTANTIATE_TEST_SUITE_P(Each, KeysOnSight, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
