#include "platform/msgbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {
MessageBoxResponder& Responder() {
    static MessageBoxResponder r;
    return r;
}
// A box belongs to the top-level window of its owner.
void* TopWidgetOf(Hwnd owner) { return WidgetOf(GetTopLevel(owner)); }

OwnerWidgetResolver& Resolver() {
    static OwnerWidgetResolver r = &TopWidgetOf;
    return r;
}

std::vector<int> ButtonsOf(unsigned style) {
    switch (style & 0xF) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

const char* ButtonText(int id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "キャンセル";
        case IDABORT:
            return "中止(&A)";
        case IDRETRY:
            return "再試行(&R)";
        case IDIGNORE:
            return "無視(&I)";
        case IDYES:
            return "はい(&Y)";
        case IDNO:
            return "いいえ(&N)";
    }
    return "OK";
}

bool& BoxesShownWithoutScreen() {
    static bool on = false;
    return on;
}

// Platforms without a screen: a box there waits for a click nobody can give.
bool NoScreenForBoxes() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    if (BoxesShownWithoutScreen()) return false;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// What a box that cannot be shown says, and the answer it takes, on
// standard error for whoever started the program.
int AnswerOnStandardError(std::string_view text, std::string_view caption, unsigned style) {
    const int answer = DefaultButtonOf(style);
    std::string button = ButtonText(answer);
    std::erase(button, '&');
    if (const size_t paren = button.find('('); paren != std::string::npos) button.erase(paren);
    std::fprintf(stderr, "[%s] %s\n  -> %s\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str(), button.c_str());
    return answer;
}
}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }
void SetOwnerWidgetResolver(OwnerWidgetResolver resolver) { Resolver() = resolver; }
void ShowBoxesWithoutScreenForTest(bool on) { BoxesShownWithoutScreen() = on; }

int DefaultButtonOf(unsigned style) {
    std::vector<int> b = ButtonsOf(style);
    size_t idx = (style >> 8) & 0xF;
    return idx < b.size() ? b[idx] : b[0];
}

namespace {
int& BoxCount() {
    static int n = 0;
    return n;
}
}  // namespace

int MessageBoxesShown() { return BoxCount(); }

bool MessageBoxesGoToStandardError() { return !Responder() && NoScreenForBoxes(); }

namespace {
// The answer of a box closed without a button: its cancel choice, else its
// only button, else No.
int ClosedAnswer(const std::vector<int>& ids) {
    for (int id : ids)
        if (id == IDCANCEL) return IDCANCEL;
    return ids.size() == 1 ? ids[0] : IDNO;
}

// The window manager cuts a title that is wider than its window: the box
// is made as wide as its caption needs beside the title bar's icon and
// buttons (each about as wide as the bar is high), up to what the toolkit
// lets a box have on the screen. The title font is the window manager's,
// which the program cannot ask: the box's own font in bold stands for it.
void MakeRoomForCaption(QMessageBox& box) {
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics fm(font);
    const int bar = fm.height() + 6;
    int need = fm.horizontalAdvance(box.windowTitle()) + 5 * bar;
    const QWidget* parent = box.parentWidget();
    if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        need = std::min(need, s->availableGeometry().width());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// The toolkit wraps a text wider than about half the screen wherever a
// line may break, which in Japanese is between any two characters, so a
// word is cut in two. The text's own line breaks are where its lines end:
// the label is made as wide as its widest line, as far as the screen lets
// the toolkit make a box (beyond that a line must wrap all the same).
void KeepLinesWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    const bool wrap = label->wordWrap();
    label->setWordWrap(false);
    const int need = label->sizeHint().width();
    const int beside = box.layout() ? box.layout()->totalMinimumSize().width() - label->minimumSizeHint().width() : 0;
    label->setWordWrap(wrap);
    const QWidget* parent = box.parentWidget();
    int widest = need;
    if (const QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // The toolkit's own bound for a box on a screen this wide.
        const int screen = s->availableGeometry().width();
        const int boxMost = screen <= 1024 ? screen : std::min(screen - 480, 1000);
        widest = std::min(need, boxMost - std::max(0, beside));
    }
    // A pixel of room against rounding between measuring and drawing.
    if (widest > 0) label->setMinimumWidth(widest + 1);
}

int RunBox(QWidget* over, Hwnd owner, std::string_view text, std::string_view caption, unsigned style) {
    QWidget* parent = over;
    if (!parent && owner && Resolver()) parent = static_cast<QWidget*>(Resolver()(owner));
    // A box without an owner still belongs to the window the user sees, so
    // the window system keeps it above that window.
    if (!parent || !parent->isVisible())
        if (const Hwnd shown = ModalOwnerOf(owner)) parent = WidgetOf(shown);
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(Cp932ToUtf8(caption)));
    box.setText(QString::fromStdString(Cp932ToUtf8(text)));
    switch (style & 0xF0) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONASTERISK:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    std::vector<int> ids = ButtonsOf(style);
    std::vector<QPushButton*> buttons;
    for (int id : ids) {
        QMessageBox::ButtonRole role =
            (id == IDCANCEL || id == IDNO) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons.push_back(box.addButton(QString::fromUtf8(ButtonText(id)), role));
    }
    KeepLinesWhole(box);
    MakeRoomForCaption(box);
    int def = DefaultButtonOf(style);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == def) box.setDefaultButton(buttons[i]);
        // Escape takes the choice that changes nothing, where there is one.
        if (ids[i] == IDCANCEL) box.setEscapeButton(buttons[i]);
    }
    {
        ModalRun run(0, [&box] { box.reject(); });
        box.exec();
    }
    for (size_t i = 0; i < ids.size(); ++i)
        if (box.clickedButton() == buttons[i]) return ids[i];
    // Closed by Escape or the window's close button.
    return ClosedAnswer(ids);
}
}  // namespace

int ShowMessageBox(Hwnd owner, std::string_view text, std::string_view caption, unsigned style) {
    return ShowMessageBoxOver(nullptr, owner, text, caption, style);
}

int ShowMessageBoxOver(QWidget* over, Hwnd owner, std::string_view text, std::string_view caption, unsigned style) {
    // Told to end, the program asks nothing more, and an answer that comes
    // after the signal is taken as the box's close: nothing is done on it.
    const std::vector<int> ids = ButtonsOf(style);
    if (EndingSignal()) return ClosedAnswer(ids);
    ++BoxCount();
    int answer = 0;
    if (Responder()) {
        MessageBoxCall call{owner, std::string(text), std::string(caption), style};
        answer = Responder()(call);
    } else if (NoScreenForBoxes()) {
        answer = AnswerOnStandardError(text, caption, style);
    } else {
        answer = RunBox(over, owner, text, caption, style);
    }
    return EndingSignal() ? ClosedAnswer(ids) : answer;
}

}  // namespace qrx
