/*
 * Builds Qt key, mouse, wheel, input-method, close and drop events and hands them to the widget
 * behind a window handle with sendEvent, so the widget's handlers have run by the time a call
 * returns. Keys go to the client widget; mouse events go to its viewport when it is a scroll area.
 * The helpers for buttons, items and texts first check that the window is usable, then work
 * through the same senders or the widget's own methods, and answer false when the widget is of
 * another kind.
 */
#include "platform/ui/user_input.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWheelEvent>

#include "platform/cp932.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"

namespace qrx::sim {

namespace {

Qt::KeyboardModifiers Mods(unsigned m) {
    Qt::KeyboardModifiers q;
    if (m & kShift) q |= Qt::ShiftModifier;
    if (m & kCtrl) q |= Qt::ControlModifier;
    if (m & kAlt) q |= Qt::AltModifier;
    return q;
}

QWidget* KeyTarget(Hwnd h) { return ClientWidgetOf(h); }

// A scroll area such as a list takes its mouse events on the viewport, a child widget of its own,
// so the points given are relative to that viewport.
QWidget* MouseTarget(Hwnd h) {
    QWidget* w = ClientWidgetOf(h);
    if (auto* sa = qobject_cast<QAbstractScrollArea*>(w)) return sa->viewport();
    return w;
}

// Qt's edit widgets insert the text an event carries, not its key code, so the text has to match
// the key. Ctrl with a letter gives the control character: Ctrl+C is 'C' - 'A' + 1 = 3. Other Ctrl
// or Alt keys carry no text, nor do shifted digits.
QString TextOfKey(unsigned vk, unsigned mods) {
    if (mods & (kCtrl | kAlt)) {
        if ((mods & kCtrl) && vk >= 'A' && vk <= 'Z') return QString(QChar(char16_t(vk - 'A' + 1)));
        return QString();
    }
    if (vk >= 'A' && vk <= 'Z') return QString(QChar(char16_t((mods & kShift) ? vk : vk + 32)));
    if (vk >= '0' && vk <= '9' && !(mods & kShift)) return QString(QChar(char16_t(vk)));
    switch (vk) {
        case VK_SPACE: return QString(" ");
        case VK_RETURN: return QString("\r");
        case VK_BACK: return QString("\b");
        case VK_TAB: return QString("\t");
        case VK_ESCAPE: return QString(QChar(char16_t(27)));
        default: return QString();
    }
}

void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text) {
    if (!w) return;
    QKeyEvent ev(type, key, mods, text);
    QApplication::sendEvent(w, &ev);
}

void SendMouse(QWidget* w, QEvent::Type type, Point p, Qt::MouseButton b, Qt::MouseButtons bs, unsigned mods) {
    if (!w) return;
    QPointF local(p.x, p.y);
    QPointF global = w->mapToGlobal(local);
    QMouseEvent ev(type, local, global, b, bs, Mods(mods));
    QApplication::sendEvent(w, &ev);
}

Qt::MouseButton ButtonOf(int button) {
    return button == 2 ? Qt::RightButton : button == 3 ? Qt::MiddleButton : Qt::LeftButton;
}

// All three must hold before a helper acts, since an event sent directly skips the checks the
// window system and Qt make on real input.
bool Usable(Hwnd h) { return IsWindow(h) && IsWindowEnabled(h) && IsWindowVisible(h); }

}  // namespace

void KeyDown(Hwnd h, unsigned vk, unsigned mods) {
    SendKey(KeyTarget(h), QEvent::KeyPress, QtKeyFromVk(vk), Mods(mods), TextOfKey(vk, mods));
}

void KeyUp(Hwnd h, unsigned vk, unsigned mods) {
    SendKey(KeyTarget(h), QEvent::KeyRelease, QtKeyFromVk(vk), Mods(mods), TextOfKey(vk, mods));
}

void Key(Hwnd h, unsigned vk, unsigned mods) {
    KeyDown(h, vk, mods);
    KeyUp(h, vk, mods);
}

// The target is looked up once, so the whole text goes to the same widget even when a handler
// moves the focus on the way.
void TypeText(Hwnd h, std::string_view cp932) {
    QWidget* w = KeyTarget(h);
    if (!w) return;
    size_t i = 0;
    while (i < cp932.size()) {
        unsigned char c = static_cast<unsigned char>(cp932[i]);
        if (c >= 0x20 && c < 0x7F) {
            // Qt names letter keys by their capitals: 'a' (97) becomes 65, which is Qt::Key_A,
            // while the text still carries the small letter.
            int key = (c >= 'a' && c <= 'z') ? c - 32 : c;
            Qt::KeyboardModifiers mods = (c >= 'A' && c <= 'Z') ? Qt::ShiftModifier : Qt::NoModifier;
            QString t{QChar(char16_t(c))};
            SendKey(w, QEvent::KeyPress, key, mods, t);
            SendKey(w, QEvent::KeyRelease, key, mods, t);
            ++i;
            continue;
        }
        // A run of other characters is committed by the input method.
        size_t j = i;
        while (j < cp932.size()) {
            unsigned char d = static_cast<unsigned char>(cp932[j]);
            if (d >= 0x20 && d < 0x7F) break;
            // The second byte of a CP932 character can lie in the ASCII range (83 5C), so the run
            // advances by whole characters and does not end in the middle of one. Control bytes
            // below 0x20 fall into the run too.
            j += CharLenAt(cp932, j);
        }
        QInputMethodEvent ev;
        ev.setCommitString(ToQ(cp932.substr(i, j - i)));
        QApplication::sendEvent(w, &ev);
        i = j;
    }
}

void MouseDown(Hwnd h, Point p, int button, unsigned mods) {
    Qt::MouseButton b = ButtonOf(button);
    SendMouse(MouseTarget(h), QEvent::MouseButtonPress, p, b, b, mods);
}

void MouseUp(Hwnd h, Point p, int button, unsigned mods) {
    // The button state is the one after the event: a press includes its button, a release no
    // longer does.
    SendMouse(MouseTarget(h), QEvent::MouseButtonRelease, p, ButtonOf(button), Qt::NoButton, mods);
}

void MouseMove(Hwnd h, Point p, unsigned buttons, unsigned mods) {
    Qt::MouseButtons bs;
    if (buttons & MK_LBUTTON) bs |= Qt::LeftButton;
    if (buttons & MK_RBUTTON) bs |= Qt::RightButton;
    SendMouse(MouseTarget(h), QEvent::MouseMove, p, Qt::NoButton, bs, mods);
}

void Click(Hwnd h, Point p, int button, unsigned mods) {
    MouseDown(h, p, button, mods);
    MouseUp(h, p, button, mods);
}

// Qt replaces the second press of a double click by a double-click event, so the order is press,
// release, double click, release.
void DoubleClick(Hwnd h, Point p, int button) {
    Qt::MouseButton b = ButtonOf(button);
    QWidget* w = MouseTarget(h);
    SendMouse(w, QEvent::MouseButtonPress, p, b, b, 0);
    SendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, 0);
    SendMouse(w, QEvent::MouseButtonDblClick, p, b, b, 0);
    SendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, 0);
}

void Wheel(Hwnd h, int delta, unsigned mods) {
    QWidget* w = MouseTarget(h);
    if (!w) return;
    // The wheel turns over the middle of the widget; delta goes in as the vertical angle, where
    // 120 is one notch of a common mouse.
    QPointF local(w->width() / 2, w->height() / 2);
    QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Mods(mods),
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

bool ClickButton(Hwnd button) {
    if (!Usable(button)) return false;
    auto* b = qobject_cast<QAbstractButton*>(ClientWidgetOf(button));
    if (!b) return false;
    b->click();
    return true;
}

bool PickItem(Hwnd h, int index) {
    if (!Usable(h)) return false;
    QWidget* w = ClientWidgetOf(h);
    if (auto* lw = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= lw->count()) return false;
        QListWidgetItem* it = lw->item(index);
        QRect r = lw->visualItemRect(it);
        if (!r.isValid()) r = QRect(0, 0, 1, 1);
        QPoint c = r.center();
        Point p{c.x(), c.y()};
        // Scrolling moves the rows, so the rectangle and the point to click are taken again
        // afterwards; until then an item out of view lies outside the viewport.
        lw->scrollToItem(it);
        r = lw->visualItemRect(it);
        c = r.center();
        p = Point{c.x(), c.y()};
        MouseDown(h, p);
        MouseUp(h, p);
        return true;
    }
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index >= cb->count()) return false;
        // What the drop-down list does when a person picks a line.
        cb->setCurrentIndex(index);
        // setCurrentIndex does not raise activated, the signal of a choice made by the user, so it
        // is raised by hand. It comes even when the index was already current.
        emit cb->activated(index);
        return true;
    }
    return false;
}

bool DoubleClickItem(Hwnd h, int index) {
    if (!Usable(h)) return false;
    auto* lw = qobject_cast<QListWidget*>(ClientWidgetOf(h));
    if (!lw || index < 0 || index >= lw->count()) return false;
    QListWidgetItem* it = lw->item(index);
    lw->scrollToItem(it);
    QPoint c = lw->visualItemRect(it).center();
    DoubleClick(h, Point{c.x(), c.y()});
    return true;
}

bool ReplaceText(Hwnd h, std::string_view cp932) {
    if (!Usable(h)) return false;
    QWidget* w = ClientWidgetOf(h);
    if (auto* le = qobject_cast<QLineEdit*>(w))
        le->selectAll();
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->selectAll();
    else if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
        cb->lineEdit()->selectAll();
    else
        return false;
    // Typing replaces the selection with the first character; an empty text types nothing, so the
    // Delete key removes the selection instead.
    if (cp932.empty()) {
        Key(h, VK_DELETE);
        return true;
    }
    TypeText(h, cp932);
    return true;
}

// Any window inside the top-level one will do as h. The event is sent without QWidget::close(),
// which would also hide the widget once the event is accepted, so the outcome rests with the
// event's handler.
void CloseWindow(Hwnd h) {
    QWidget* w = WidgetOf(GetTopLevel(h));
    if (!w) return;
    QCloseEvent ev;
    QApplication::sendEvent(w, &ev);
}

void DropFiles(Hwnd h, const std::vector<std::string>& winPaths, Point p) {
    QWidget* w = ClientWidgetOf(h);
    if (!w || !w->acceptDrops()) return;
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& wp : winPaths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(ToLinuxPath(wp))));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(p.x, p.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    // As in a real drag, a target that refuses the enter event gets no drop. The MIME data is on
    // the stack and ends with this call.
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(p.x, p.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
}

}  // namespace qrx::sim
