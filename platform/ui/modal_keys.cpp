// Keys typed while a modal window is up belong to it, as they do where the
// modal window takes the keyboard the moment it shows. On X the window
// manager hands it the keyboard only some moments later (seconds on a busy
// machine); a key typed in between reaches the window under it, which the
// toolkit holds and so drops: a box would not take the Escape a person
// gave it on sight. Such keys are held here, the modal window is asked
// forward, and once it has the keyboard they go to it, in the order typed.
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <deque>

#include "platform/ui/window_p.h"

namespace qrx {

namespace {

// How long keys wait for the modal window to take the keyboard: beyond
// it the window manager refused, and they are dropped as before.
constexpr int kKeysWaitMs = 5000;

// Whether `w` lies in `above`: its child, or a window kept above it.
bool Within(const QWindow* w, const QWindow* above) {
    for (const QWindow* x = w; x; x = x->parent() ? x->parent() : x->transientParent())
        if (x == above) return true;
    return false;
}

QWindow* WindowOfId(xcb_window_t id) {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == WId(id)) return w;
    return nullptr;
}

class ModalKeys : public QObject, public QAbstractNativeEventFilter {
public:
    ModalKeys() {
        void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        send_ = xcb ? reinterpret_cast<Send>(::dlsym(xcb, "xcb_send_event")) : nullptr;
        flush_ = xcb ? reinterpret_cast<Flush>(::dlsym(xcb, "xcb_flush")) : nullptr;
        waited_.setSingleShot(true);
        QObject::connect(&waited_, &QTimer::timeout, this, [this] { Drop(); });
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { Deliver(); });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message || !send_ || !flush_) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = e->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        // One handed on coming back: the toolkit takes it now.
        if ((e->response_type & 0x80) && sent_ > 0) {
            --sent_;
            return false;
        }
        // Behind keys still held or on their way, in the order typed.
        if (!held_.empty() || sent_ > 0) {
            held_.push_back(*key);
            Deliver();
            return true;
        }
        // A release of a key pressed before: the window it went to has it.
        if (kind != XCB_KEY_PRESS) return false;
        QWindow* modal = HolderOf(key->event);
        if (!modal) return false;
        held_.push_back(*key);
        for_ = modal;
        waited_.start(kKeysWaitMs);
        modal->requestActivate();
        return true;
    }

private:
    using Send = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, uint32_t, const char*);
    using Flush = int (*)(xcb_connection_t*);

    // The modal window that holds the window a key typed now would reach,
    // where that is not the modal window itself; null when none does.
    static QWindow* HolderOf(xcb_window_t source) {
        if (QApplication::activePopupWidget()) return nullptr;
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || !modal->isVisible() || !modal->handle()) return nullptr;
        QWindow* target = QGuiApplication::focusWindow();
        if (!target) target = WindowOfId(source);
        if (!target || Within(target, modal)) return nullptr;
        // A window-modal one holds only the windows it stands over.
        if (modal->modality() == Qt::WindowModal && !Within(modal, target)) return nullptr;
        return modal;
    }

    // Once the modal window has the keyboard, the keys held go to it
    // through the server, as typed there.
    void Deliver() {
        if (held_.empty()) return;
        if (!for_ || !for_->isVisible()) {
            Drop();
            return;
        }
        if (QGuiApplication::focusWindow() != for_) return;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) {
            Drop();
            return;
        }
        const xcb_window_t to = xcb_window_t(for_->winId());
        for (xcb_key_press_event_t key : held_) {
            key.event = to;
            key.child = XCB_NONE;
            send_(c, 0, to, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE, reinterpret_cast<const char*>(&key));
            ++sent_;
        }
        held_.clear();
        flush_(c);
        // Bounded as the wait: a key the server never hands back frees
        // the way for the keys after it all the same.
        waited_.start(kKeysWaitMs);
    }

    void Drop() {
        held_.clear();
        sent_ = 0;
        for_ = nullptr;
    }

    Send send_ = nullptr;
    Flush flush_ = nullptr;
    std::deque<xcb_key_press_event_t> held_;
    int sent_ = 0;  // handed on and not yet back
    QPointer<QWindow> for_;
    QTimer waited_;
};

}  // namespace

void EnsureModalKeys() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* keys = new ModalKeys;
    keys->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installNativeEventFilter(keys);
    installed = true;
}

}  // namespace qrx
