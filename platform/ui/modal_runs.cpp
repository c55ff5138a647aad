// Modal runs and windows the window system takes away. A modal run keeps
// the windows under it alive: the window system's close does not reach
// them, and a window destroyed from outside is ended only after the runs
// over it, which are cancelled for it. Ending a window under a running
// loop would free what the loop's caller still uses.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/ui/window_p.h"

namespace qrx {

namespace {

struct Run {
    Hwnd self = 0;
    std::function<void()> cancel;
    const ModalRun* key = nullptr;
};

std::vector<Run>& Runs() {
    static std::vector<Run> runs;
    return runs;
}

std::set<Hwnd>& LostWindows() {
    static std::set<Hwnd> lost;
    return lost;
}

// The top-level window that owns a top-level window; 0 for none.
Hwnd OwnerOf(Hwnd top) {
    Window* w = WindowFromHandle(top);
    return w ? GetTopLevel(w->ParentHandle()) : 0;
}

void EndLostWindows() {
    std::vector<Hwnd> lost(LostWindows().begin(), LostWindows().end());
    for (Hwnd h : lost) {
        if (!IsWindow(h)) {
            LostWindows().erase(h);
            continue;
        }
        if (HeldByModalRun(h)) {
            // The innermost run goes first; its end brings this back.
            if (!Runs().empty() && Runs().back().cancel) {
                auto cancel = Runs().back().cancel;
                Runs().back().cancel = nullptr;
                cancel();
            }
            return;
        }
        LostWindows().erase(h);
        DestroyWindow(h);
    }
}

void EndLostWindowsLater() {
    if (LostWindows().empty() || !QCoreApplication::instance()) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { EndLostWindows(); });
}

// The X11 event of a window destroyed (DestroyNotify), as the xcb
// connection hands it over.
constexpr std::uint8_t kXcbDestroyNotify = 17;
struct XcbDestroyNotify {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};

class LostWindowWatch : public QObject, public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        XcbDestroyNotify ev;
        std::memcpy(&ev, message, sizeof ev);
        if ((ev.responseType & 0x7F) != kXcbDestroyNotify) return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->testAttribute(Qt::WA_WState_Created) || w->internalWinId() != WId(ev.window)) continue;
            // Only a window of ours, by its own widget: the toolkit's tips and
            // pop-ups hang off our widgets and come and go with native
            // windows of their own.
            const Hwnd h = HandleOfWidget(w);
            if (h && WidgetOf(h) == w) NoteWindowLost(h);
            break;
        }
        return false;
    }
};

}  // namespace

ModalRun::ModalRun(Hwnd self, std::function<void()> cancel) { Runs().push_back({self, std::move(cancel), this}); }

ModalRun::~ModalRun() {
    for (size_t i = Runs().size(); i-- > 0;)
        if (Runs()[i].key == this) {
            Runs().erase(Runs().begin() + std::ptrdiff_t(i));
            break;
        }
    EndLostWindowsLater();
}

bool HeldByModalRun(Hwnd h) {
    if (Runs().empty()) return false;
    const Hwnd modal = Runs().back().self;
    // A toolkit dialog holds every window of ours.
    if (!modal) return true;
    for (Hwnd x = GetTopLevel(h); x; x = OwnerOf(x))
        if (x == modal) return false;
    return true;
}

// The dialog that holds the windows comes to the front, so a refused
// close shows the user what waits for an answer.
void ShowWhatHolds(QWidget* held) {
    QWidget* modal = nullptr;
    if (!Runs().empty() && Runs().back().self) modal = WidgetOf(Runs().back().self);
    if (!modal) modal = QApplication::activeModalWidget();
    // No run: the shown window above the held one that keeps it disabled
    // (the item entry screen, the long-text editor).
    if (!modal && held && held->windowHandle())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != held && w->isVisible() && w->isEnabled() && w->windowHandle() &&
                w->windowHandle()->transientParent() == held->windowHandle())
                modal = w;
    if (!modal || !modal->isVisible()) return;
    modal->raise();
    modal->activateWindow();
}

// The window of ours that is the widget's window on the screen; 0 when the
// widget lies in a window that is not ours.
Hwnd OwnWindowOfWidget(QWidget* w) {
    QWidget* top = w ? w->window() : nullptr;
    const Hwnd h = top ? HandleOfWidget(top) : 0;
    return h && WidgetOf(h) == top ? h : 0;
}

namespace {
QPointer<QWidget>& LastActiveOwnWindow() {
    static QPointer<QWidget> last;
    return last;
}
}  // namespace

void NoteWindowActivated(QObject* receiver) {
    auto* w = qobject_cast<QWidget*>(receiver);
    if (w && w->isWindow() && OwnWindowOfWidget(w)) LastActiveOwnWindow() = w;
}

QWidget* ActiveOwnWindow() {
    QWidget* active = QApplication::activeWindow();
    if (!active) active = LastActiveOwnWindow().data();
    return active && active->isVisible() && OwnWindowOfWidget(active) ? active : nullptr;
}

Hwnd ModalOwnerOf(Hwnd parent) {
    // By the widgets: a window of ours may lie inside a widget that is not
    // one of ours (the engine inside the host's view).
    const Hwnd top = parent ? OwnWindowOfWidget(WidgetOf(parent)) : 0;
    if (top && IsWindowVisible(top)) return top;
    if (QWidget* active = ActiveOwnWindow()) return OwnWindowOfWidget(active);
    return top;
}

void KeepAboveOwner(QWidget* top, QWidget* owner) {
    if (!top || !owner || !top->isWindow()) return;
    owner = owner->window();
    if (owner == top) return;
    // The link is between native windows; both are made now if need be.
    top->winId();
    owner->winId();
    if (QWindow* t = top->windowHandle(); t && owner->windowHandle()) t->setTransientParent(owner->windowHandle());
}

void RouteToolkitClose(Hwnd h, QEvent* e) {
    e->ignore();
    if (!IsWindow(h)) return;
    const Hwnd top = GetTopLevel(h);
    if (!IsWindowEnabled(top) || HeldByModalRun(top)) {
        ShowWhatHolds(WidgetOf(top));
        return;
    }
    SendMessage(h, WM_CLOSE);
}

void NoteWindowLost(Hwnd h) {
    if (!IsWindow(h)) return;
    LostWindows().insert(GetTopLevel(h));
    EndLostWindowsLater();
}

bool EndProgramWindows() {
    bool any = false;
    for (Hwnd h : TopLevelWindows()) {
        // An owned window goes with its owner, once its run is cancelled.
        const Hwnd owner = OwnerOf(h);
        if (!IsWindowVisible(h) || (owner && IsWindowVisible(owner))) continue;
        NoteWindowLost(h);
        any = true;
    }
    return any;
}

void EnsureLostWindowWatch() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* watch = new LostWindowWatch;
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installNativeEventFilter(watch);
    installed = true;
}

}  // namespace qrx
