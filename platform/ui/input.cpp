// Toolkit input events become the messages the system's windows expect:
// key messages with virtual-key codes and key data, characters as CP932
// bytes (a double-byte character arrives as two WM_CHAR messages), mouse
// messages with the key-state word, focus messages.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <array>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {

// Key and mouse-button state indexed by virtual-key code. The single instance is updated as events
// pass InputTracker and read by GetKeyState.
struct KeyState {
    std::array<bool, 256> down{};
    std::array<bool, 256> toggled{};
};
KeyState& Keys() {
    static KeyState k;
    return k;
}

// The native event a message came from, so its default processing can
// hand the event to the toolkit's own handler.
struct NativeCtx {
    // Matched by address in DefaultInputProcessing, so a message with equal contents that the
    // program sends meanwhile is not taken for the event's own. It points at a local of the
    // routing function and is valid only while the CtxScope lives.
    const Msg* msg;
    QEvent* event;
    NativeRoute* route;
    // True when the toolkit's handler has had the event or must not get it. RouteKeyPress starts
    // with true for a typed key, because the character message will do the insertion.
    bool baseDone;
};
// A stack, because a handler may cause further input to be routed before it returns. Only the
// innermost entry is compared with a message, and CtxScope keeps pushes and pops paired on every
// way out.
std::vector<NativeCtx>& Ctx() {
    static std::vector<NativeCtx> v;
    return v;
}

struct CtxScope {
    explicit CtxScope(const NativeCtx& c) { Ctx().push_back(c); }
    ~CtxScope() { Ctx().pop_back(); }
};

// Window that last had a mouse message routed to it, set even when pre-translation then takes the
// message. The handle may outlive its window, so LastMouseWindow checks it before use.
Hwnd& LastMouse() {
    static Hwnd h = 0;
    return h;
}

// Focus as RouteFocus last recorded it. GetFocus falls back on it when the toolkit's focus widget
// has no handle of ours.
Hwnd& FocusHwnd() {
    static Hwnd h = 0;
    return h;
}

// PC keyboard scan code of a virtual key, 0 when unknown. Keys in a letter row have consecutive
// codes, so the position in the row string is added to the row's first code: 'S' is at index 1 of
// the second row and gives 0x1E + 1 = 0x1F.
unsigned ScanOfVk(unsigned vk) {
    static const char* row1 = "QWERTYUIOP";
    static const char* row2 = "ASDFGHJKL";
    static const char* row3 = "ZXCVBNM";
    for (int i = 0; row1[i]; ++i)
        if (vk == unsigned(row1[i])) return 0x10 + i;
    for (int i = 0; row2[i]; ++i)
        if (vk == unsigned(row2[i])) return 0x1E + i;
    for (int i = 0; row3[i]; ++i)
        if (vk == unsigned(row3[i])) return 0x2C + i;
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk >= VK_F1 && vk <= VK_F1 + 9) return 0x3B + (vk - VK_F1);
    switch (vk) {
        // Zero follows nine on the keyboard, so it lies outside the '1' to '9' formula: '9' gives
        // 0x0A and '0' gives 0x0B.
        case '0':
            return 0x0B;
        case VK_ESCAPE:
            return 0x01;
        case VK_BACK:
            return 0x0E;
        case VK_TAB:
            return 0x0F;
        case VK_RETURN:
            return 0x1C;
        case VK_CONTROL:
            return 0x1D;
        case VK_SHIFT:
            return 0x2A;
        case VK_MENU:
            return 0x38;
        case VK_SPACE:
            return 0x39;
        // F11 and F12 do not continue the run of F1 to F10, which ends at 0x44.
        case VK_F1 + 10:
            return 0x57;
        case VK_F1 + 11:
            return 0x58;
        case VK_HOME:
            return 0x47;
        case VK_UP:
            return 0x48;
        case VK_PRIOR:
            return 0x49;
        case VK_LEFT:
            return 0x4B;
        case VK_RIGHT:
            return 0x4D;
        case VK_END:
            return 0x4F;
        case VK_DOWN:
            return 0x50;
        case VK_NEXT:
            return 0x51;
        case VK_INSERT:
            return 0x52;
        case VK_DELETE:
            return 0x53;
    }
    return 0;
}

// Keys that get the extended flag, bit 24 of the key data. It tells the separate arrow and editing
// keys from the numeric keypad keys that share their scan codes.
bool IsExtendedVk(unsigned vk) {
    switch (vk) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE:
        case VK_DIVIDE:
            return true;
    }
    return false;
}

LParam KeyData(const QKeyEvent* e, unsigned vk, bool up) {
    // X11 key codes are the kernel's codes plus 8: key code 38 gives 30, or 0x1E, the same as
    // ScanOfVk('A'). An event without a native code falls back on the table.
    unsigned scan = e->nativeScanCode() > 8 ? (e->nativeScanCode() - 8) & 0xFF : ScanOfVk(vk);
    // The low word is the repeat count, fixed at 1, and the scan code fills bits 16 to 23. A first
    // press of A gives 0x001E0001 and its release, with bits 30 and 31 set, 0xC01E0001.
    std::uint32_t v = 1 | (scan << 16);
    if (IsExtendedVk(vk)) v |= 1u << 24;
    if (e->modifiers() & Qt::AltModifier) v |= 1u << 29;
    if (up || e->isAutoRepeat()) v |= 1u << 30;
    if (up) v |= 1u << 31;
    return LParam(v);
}

// Keys whose character an edit-like window takes on WM_CHAR.
bool IsTypedKey(const QKeyEvent* e, bool multiLine) {
    // Shortcuts are not typed keys: with Ctrl held the key message itself goes on to the toolkit's
    // handler by default, and the control character that follows is dropped by InsertTypedByte. So
    // each keystroke acts once.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QString t = e->text();
    if (t.isEmpty()) return false;
    char16_t c = t.at(0).unicode();
    if (c >= 0x20 && c != 0x7F) return true;
    if (e->key() == Qt::Key_Backspace) return true;
    // In a single-line window Return is not typed: the toolkit gets the key message, and the 0x0D
    // that follows inserts nothing. In a multi-line one the key message is held back and the 0x0D
    // becomes a Return key.
    if (multiLine && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Tab)) return true;
    return false;
}

std::string CharBytesOf(const QKeyEvent* e) {
    QString t = e->text();
    if (t.isEmpty()) return std::string();
    // One ASCII character is its own byte, control codes included, so Ctrl+A arrives as 0x01.
    // Longer or non-ASCII text goes through the code page conversion and may give several bytes.
    if (t.size() == 1 && t.at(0).unicode() < 0x80) return std::string(1, char(t.at(0).unicode()));
    return FromQ(t);
}

// Sends each byte as its own WM_CHAR, with pre-translation first. A byte taken there is skipped
// and the rest still follow.
void DeliverChars(NativeRoute* r, QEvent* e, const std::string& bytes, LParam data) {
    for (unsigned char b : bytes) {
        Msg m;
        m.hwnd = r->routeHwnd;
        m.message = WM_CHAR;
        m.wParam = b;
        m.lParam = data;
        m.time = MessageClock();
        m.pt = CursorNow();
        if (PreTranslateInput(m)) continue;
        // Looked up again for every byte, since handling the previous one may have destroyed the
        // window. Delivery then stops.
        Window* w = WindowFromHandle(m.hwnd);
        if (!w) return;
        CtxScope scope({&m, e, r, true});
        w->Dispatch(m);
    }
}

// Sends the key message, then the characters of the key. The event is accepted at once, so the
// toolkit does not pass it on to the parent widget even when pre-translation takes it.
bool RouteKeyPress(NativeRoute* r, Window* w, QKeyEvent* e) {
    e->accept();
    unsigned vk = VkFromQtKey(e->key(), e->modifiers());
    // A key with neither a code nor text has no message to become, so a control's toolkit handler
    // gets it directly. A key with text but no code goes on with wParam 0 and still delivers its
    // characters.
    if (vk == 0 && e->text().isEmpty()) {
        if (r->isControl) r->CallBase(e);
        return true;
    }
    bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    Msg m;
    m.hwnd = r->routeHwnd;
    // F10 counts as a system key even without Alt, as on Windows.
    m.message = (alt || vk == VK_F1 + 9) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    m.wParam = vk;
    m.lParam = KeyData(e, vk, false);
    m.time = MessageClock();
    m.pt = CursorNow();
    NoteActivity();
    // A key taken here, as an accelerator is for example, produces no characters either.
    if (PreTranslateInput(m)) return true;
    bool typed = r->charInsertsText && IsTypedKey(e, r->multiLine);
    {
        // For a typed key the character message does the work.
        CtxScope scope({&m, e, r, typed});
        w->Dispatch(m);
    }
    // Alt combinations end with the system key message and give no WM_CHAR.
    if (!alt) {
        std::string bytes = CharBytesOf(e);
        if (!bytes.empty()) DeliverChars(r, e, bytes, m.lParam);
    }
    e->accept();
    return true;
}

bool RouteKeyRelease(NativeRoute* r, Window* w, QKeyEvent* e) {
    e->accept();
    // A held key can arrive as release and press pairs. Dropping the repeated releases gives the
    // window a series of key-down messages and a single key-up at the end, as on Windows.
    if (e->isAutoRepeat()) return true;
    unsigned vk = VkFromQtKey(e->key(), e->modifiers());
    if (vk == 0) {
        if (r->isControl) r->CallBase(e);
        return true;
    }
    // The key is tested as well as the modifiers, so letting go of Alt itself is a system key
    // whatever modifiers the toolkit reports with it.
    bool alt = (e->modifiers() & Qt::AltModifier) != 0 || vk == VK_MENU;
    Msg m;
    m.hwnd = r->routeHwnd;
    m.message = alt ? WM_SYSKEYUP : WM_KEYUP;
    m.wParam = vk;
    m.lParam = KeyData(e, vk, true);
    m.time = MessageClock();
    m.pt = CursorNow();
    NoteActivity();
    if (PreTranslateInput(m)) return true;
    CtxScope scope({&m, e, r, false});
    w->Dispatch(m);
    e->accept();
    return true;
}

bool RouteMouse(NativeRoute* r, Window* w, QMouseEvent* e) {
    unsigned msg = 0;
    Qt::MouseButton b = e->button();
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            msg = b == Qt::LeftButton ? WM_LBUTTONDOWN : b == Qt::RightButton ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
            break;
        case QEvent::MouseButtonRelease:
            msg = b == Qt::LeftButton ? WM_LBUTTONUP : b == Qt::RightButton ? WM_RBUTTONUP : WM_MBUTTONUP;
            break;
        case QEvent::MouseButtonDblClick:
            msg = b == Qt::LeftButton ? WM_LBUTTONDBLCLK : b == Qt::RightButton ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
            break;
        case QEvent::MouseMove:
            msg = WM_MOUSEMOVE;
            break;
        default:
            return false;
    }
    // Cleared before the press is dispatched. DefaultInputProcessing sets it again only if the
    // window leaves the press to the defaults, and the release then asks for a context menu only
    // if it is still set.
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) r->rightPressDefault = false;
    QPoint p = e->position().toPoint();
    Msg m;
    m.hwnd = r->routeHwnd;
    m.message = msg;
    m.wParam = MouseKeyState(e->buttons(), e->modifiers());
    // Mouse messages carry window coordinates in lParam, while m.pt holds the screen position.
    m.lParam = MakeLParam(p.x(), p.y());
    m.time = MessageClock();
    QPoint g = e->globalPosition().toPoint();
    m.pt = Point{g.x(), g.y()};
    // Plain movement is not counted as activity here; presses, releases and double clicks are.
    if (msg != WM_MOUSEMOVE) NoteActivity();
    LastMouse() = r->routeHwnd;
    e->accept();
    if (PreTranslateInput(m)) return true;
    CtxScope scope({&m, e, r, false});
    w->Dispatch(m);
    e->accept();
    return true;
}

bool RouteWheel(NativeRoute* r, Window* w, QWheelEvent* e) {
    QPoint g = e->globalPosition().toPoint();
    int delta = e->angleDelta().y();
    // Purely sideways scrolling is reported as ordinary wheel movement. Both systems count 120 for
    // one notch, so the value needs no scaling.
    if (delta == 0) delta = e->angleDelta().x();
    Msg m;
    m.hwnd = r->routeHwnd;
    m.message = WM_MOUSEWHEEL;
    m.wParam = MakeWParam(MouseKeyState(e->buttons(), e->modifiers()), unsigned(delta));
    // Unlike the other mouse messages, the wheel message carries screen coordinates.
    m.lParam = MakeLParam(g.x(), g.y());
    m.time = MessageClock();
    m.pt = Point{g.x(), g.y()};
    NoteActivity();
    e->accept();
    if (PreTranslateInput(m)) return true;
    CtxScope scope({&m, e, r, false});
    w->Dispatch(m);
    return true;
}

bool RouteFocus(NativeRoute* r, Window* w, QFocusEvent* e) {
    bool in = e->type() == QEvent::FocusIn;
    Hwnd self = r->routeHwnd;
    Msg m;
    m.hwnd = self;
    m.message = in ? WM_SETFOCUS : WM_KILLFOCUS;
    m.time = MessageClock();
    m.pt = CursorNow();
    if (in) {
        m.wParam = FocusHwnd();
        FocusHwnd() = self;
    } else {
        m.wParam = HandleOfWidget(QApplication::focusWidget());
        if (FocusHwnd() == self) FocusHwnd() = 0;
    }
    if (m.wParam == self) m.wParam = 0;
    // The toolkit's focus handling (caret, selection) always runs.
    r->CallBase(e);
    // Dispatched after the toolkit's own handling, so a selection or caret position set by the
    // window's handler is not overwritten. No context is pushed, as the event has already been
    // handled and default processing must not repeat it.
    w->Dispatch(m);
    unsigned code = in ? r->notifySetFocus : r->notifyKillFocus;
    // The handler may have destroyed the window, so the parent is notified only while the handle
    // is still valid. A code of 0 means the window sends no such notification.
    if (code && IsWindow(self)) {
        Hwnd parent = GetParent(self);
        if (parent) SendCommand(parent, GetDlgCtrlID(self), code, self);
    }
    return true;
}

// The toolkit's context-menu event never reaches its widgets: a window's
// menu is its own. A right click asks for it by the default processing of
// its messages (DefaultInputProcessing), so the event the toolkit sends
// after a click is dropped; the menu key becomes WM_CONTEXTMENU without a
// point, as on the system.
bool RouteContextMenu(NativeRoute* r, Window* w, QContextMenuEvent* e) {
    e->accept();
    if (e->reason() == QContextMenuEvent::Mouse) return true;
    Msg m;
    m.hwnd = r->routeHwnd;
    m.message = WM_CONTEXTMENU;
    m.wParam = r->routeHwnd;
    m.lParam = MakeLParam(-1, -1);
    m.time = MessageClock();
    m.pt = CursorNow();
    NoteActivity();
    // Sent, as the system sends it: no pre-translation.
    w->Dispatch(m);
    return true;
}

bool RouteInputMethod(NativeRoute* r, Window* w, QInputMethodEvent* e) {
    QString commit = e->commitString();
    // Without committed text only the composition has changed. Windows that take text let the
    // toolkit show it; for others the event is swallowed.
    if (commit.isEmpty()) {
        if (r->charInsertsText) r->CallBase(e);
        return true;
    }
    if (r->charInsertsText) {
        // The composition itself stays the toolkit's; the committed text
        // arrives as characters like typed ones.
        QInputMethodEvent pre(e->preeditString(), e->attributes());
        r->CallBase(&pre);
    }
    NoteActivity();
    // High word 0 marks characters of the input method.
    DeliverChars(r, e, FromQ(commit), 1);
    e->accept();
    return true;
}

// Collects CP932 bytes into characters. The hiragana "あ" arrives as 0x82 and 0xA0: the first is
// kept in pendingLead and nothing is inserted, the second completes the pair and both are
// converted together.
void InsertTypedByte(NativeRoute* r, unsigned char b) {
    // Tested before anything else, because a second byte may also be a valid lead byte or an ASCII
    // value such as 0x5C. The pending byte is kept per window, so halves sent to different windows
    // do not mix.
    if (!r->pendingLead.empty()) {
        std::string pair = r->pendingLead + char(b);
        r->pendingLead.clear();
        r->InsertTyped(ToQ(pair));
        return;
    }
    if (IsLeadByte(b)) {
        r->pendingLead = std::string(1, char(b));
        return;
    }
    // Control codes that the callers have not already handled insert nothing.
    if (b >= 0x20 && b != 0x7F) r->InsertTyped(ToQ(std::string(1, char(b))));
}

// Modifiers for a key message the program made itself, which carries none: they come from the
// tracked key state.
Qt::KeyboardModifiers ModifiersNow() {
    Qt::KeyboardModifiers mods;
    if (GetKeyState(VK_SHIFT) & 0x8000) mods |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) & 0x8000) mods |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) & 0x8000) mods |= Qt::AltModifier;
    return mods;
}

// Goes straight to the toolkit's handler and not through routing, so it causes no second key
// message. Only a press is sent, never a release.
void SendSyntheticKey(NativeRoute* r, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent ev(QEvent::KeyPress, qtKey, mods, text);
    r->CallBase(&ev);
}

// Tracks key and button state for GetKeyState, whichever widget gets the event.
// A press on a disabled window of ours, or its activation, brings the
// window that holds it forward instead, as the system does.
// Input to any widget, the toolkit's own too (a bar button, a menu), is
// activity: what it ran (a tool chosen on the bar) shows on the bars once
// the idle pass that follows it has run, as after any input on the system.
void BringForwardWhatHolds(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return;
    QWidget* top = widget->window();
    const Hwnd h = HandleOfWidget(top);
    // Only a disabled top-level window that has a handle of its own qualifies. The second test
    // drops a handle that belongs to some other widget than the top-level one.
    if (!h || WidgetOf(h) != top || top->isEnabled()) return;
    // The work waits until the current event has been handled, and the window may be deleted by
    // then. The guarded pointer becomes null in that case instead of dangling.
    QPointer<QWidget> held(top);
    QTimer::singleShot(0, qApp, [held] { ShowWhatHolds(held.data()); });
}

// Installed on the application object, it sees events before their receivers do. One press may
// pass several times, for the native window, the widget and its parents, so the updates must bear
// repetition: NoteKeyEvent flips the toggle only when the key was up.
class InputTracker : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::WindowActivate)
            BringForwardWhatHolds(receiver);
        if (e->type() == QEvent::WindowActivate) NoteWindowActivated(receiver);
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                NoteActivity();
                // Done before NoteKeyEvent so that the key itself has the last word: pressing
                // Shift marks it down even if the event's modifiers do not list it yet.
                NoteModifiers(k->modifiers());
                // Otherwise a held key would look released between repeats, and every repeat would
                // flip its toggle.
                if (k->type() == QEvent::KeyRelease && k->isAutoRepeat()) break;
                unsigned vk = VkFromQtKey(k->key(), k->modifiers());
                if (vk) NoteKeyEvent(vk, k->type() == QEvent::KeyPress);
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                auto* m = static_cast<QMouseEvent*>(e);
                NoteActivity();
                NoteModifiers(m->modifiers());
                // The event's button set is the state after the change, so presses and releases
                // are handled alike.
                Keys().down[VK_LBUTTON] = m->buttons() & Qt::LeftButton;
                Keys().down[VK_RBUTTON] = m->buttons() & Qt::RightButton;
                Keys().down[VK_MBUTTON] = m->buttons() & Qt::MiddleButton;
                break;
            }
            case QEvent::Wheel:
                NoteActivity();
                break;
            default:
                break;
        }
        // Events are only observed; returning true would keep them from their receivers.
        return false;
    }
};

}  // namespace

// Must list the same types as the switch in RouteEventTo: a type added to one belongs in the other
// as well.
bool IsRoutedEventType(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

bool RouteEventTo(NativeRoute* r, Window* w, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
            return RouteKeyPress(r, w, static_cast<QKeyEvent*>(e));
        case QEvent::KeyRelease:
            return RouteKeyRelease(r, w, static_cast<QKeyEvent*>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return RouteMouse(r, w, static_cast<QMouseEvent*>(e));
        case QEvent::Wheel:
            return RouteWheel(r, w, static_cast<QWheelEvent*>(e));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            return RouteFocus(r, w, static_cast<QFocusEvent*>(e));
        case QEvent::InputMethod:
            return RouteInputMethod(r, w, static_cast<QInputMethodEvent*>(e));
        case QEvent::ContextMenu:
            return RouteContextMenu(r, w, static_cast<QContextMenuEvent*>(e));
        default:
            return false;
    }
}

// Entry point for an event of a widget that stands for a window. False leaves the event to the
// toolkit's own handling, as for a handle that no longer has a window.
bool RouteEvent(NativeRoute* r, QEvent* e, bool) {
    Window* w = WindowFromHandle(r->routeHwnd);
    if (!w) return false;
    // A disabled window and its children take no mouse or key input: the
    // toolkit's own handling drops it (a click on a disabled child goes on
    // to its parent). Only the focus still comes and goes.
    const bool focus = e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut;
    if (!focus && !r->RouteWidget()->isEnabled()) return false;
    // Tracking starts with the first event routed here; later calls return at once.
    EnsureInputTracking();
    // Copied because the route may be gone after the dispatch, when r must not be read before the
    // handle has been checked.
    Hwnd h = r->routeHwnd;
    bool taken = RouteEventTo(r, w, e);
    // The widget may be gone with its window.
    if (IsWindow(h) && WidgetOf(h)) r->AfterRoute();
    return taken;
}

// Default action of an input message. For a message made from an event, the toolkit's handler gets
// that event; for one the program made, an equivalent key or insertion is produced. False means
// there is no input default for it.
bool DefaultInputProcessing(NativeRoute* r, const Msg& m) {
    if (!r) return false;
    // A message that came from a toolkit event: that event's own handling.
    if (!Ctx().empty() && Ctx().back().msg == &m) {
        NativeCtx& c = Ctx().back();
        bool isChar = m.message == WM_CHAR;
        // Comes before the baseDone test, since DeliverChars marks its characters as done: the
        // original key event must not be handled again, yet the byte still has to be inserted.
        if (isChar) {
            if (r->charInsertsText) {
                unsigned char b = static_cast<unsigned char>(m.wParam);
                if (b == 0x08)
                    SendSyntheticKey(r, Qt::Key_Backspace, Qt::NoModifier, QString("\b"));
                else if ((b == 0x0D || b == 0x0A) && r->multiLine)
                    SendSyntheticKey(r, Qt::Key_Return, Qt::NoModifier, QString("\r"));
                else if (b == 0x09 && r->multiLine)
                    r->InsertTyped(QString("\t"));
                else
                    InsertTypedByte(r, b);
            }
            // A window that inserts no text has nothing to do for a character, but the message
            // still counts as handled.
            return true;
        }
        if (c.baseDone) return true;
        // Set before the call so that a second pass through default processing does not repeat the
        // event. The reference c must not be used after CallBase either: events routed during it
        // may grow the vector and move its entries.
        c.baseDone = true;
        bool isKey =
            m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP;
        // Tab moves the focus only where a dialog does it, never by the
        // toolkit's own focus chain.
        bool tab = isKey && (static_cast<QKeyEvent*>(c.event)->key() == Qt::Key_Tab ||
                             static_cast<QKeyEvent*>(c.event)->key() == Qt::Key_Backtab);
        // Keys reach the toolkit's handler only for controls; mouse and wheel events do so for
        // plain windows too.
        if ((r->isControl || !isKey) && !tab) r->CallBase(c.event);
        // Remembers that the window did not handle the press itself, which the release below
        // relies on.
        if (m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONDBLCLK) r->rightPressDefault = true;
        if (m.message == WM_RBUTTONUP && r->rightPressDefault) {
            // A right click the window left to the defaults: the system's
            // way to its context menu.
            r->rightPressDefault = false;
            SendMessage(r->routeHwnd, WM_CONTEXTMENU, r->routeHwnd, MakeLParam(m.pt.x, m.pt.y));
        }
        return true;
    }
    // A message the program sent or posted itself.
    switch (m.message) {
        case WM_CHAR:
            if (r->charInsertsText) {
                unsigned char b = static_cast<unsigned char>(m.wParam);
                if (b == 0x08)
                    SendSyntheticKey(r, Qt::Key_Backspace, Qt::NoModifier, QString("\b"));
                else if (b == 0x0D && r->multiLine)
                    SendSyntheticKey(r, Qt::Key_Return, Qt::NoModifier, QString("\r"));
                else if (b == 0x09 && r->multiLine)
                    r->InsertTyped(QString("\t"));
                else
                    InsertTypedByte(r, b);
            }
            return true;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (r->isControl) {
                // The lookup gives 0 for keys without an editing or moving role here, such as
                // punctuation, and nothing is sent for them. In a text control the codes 0x30 to
                // 0x5A, digits and letters, are skipped too, so VK_DELETE acts while 'A' waits for
                // its WM_CHAR.
                int key = QtKeyFromVk(unsigned(m.wParam));
                // Characters come by WM_CHAR; only editing and moving keys act here.
                if (key && !(r->charInsertsText && unsigned(m.wParam) >= 0x30 && unsigned(m.wParam) <= 0x5A))
                    SendSyntheticKey(r, key, ModifiersNow(), QString());
            }
            return true;
        default:
            return false;
    }
}

void NoteKeyEvent(unsigned vk, bool down) {
    if (vk >= 256) return;
    KeyState& k = Keys();
    // Flips only when the key goes from up to down. From a fresh state the first Caps Lock press
    // turns the toggle on, holding or releasing it changes nothing, and the next press turns it
    // off.
    if (down && !k.down[vk]) k.toggled[vk] = !k.toggled[vk];
    k.down[vk] = down;
}

// Brings the three modifiers in line with what the event reports, which corrects a press or
// release that happened while another application had the keyboard. The toggles are left alone.
void NoteModifiers(Qt::KeyboardModifiers mods) {
    KeyState& k = Keys();
    k.down[VK_SHIFT] = mods & Qt::ShiftModifier;
    k.down[VK_CONTROL] = mods & Qt::ControlModifier;
    k.down[VK_MENU] = mods & Qt::AltModifier;
}

void EnsureInputTracking() {
    static bool installed = false;
    // Without an application object nothing is marked as installed, so a later call tries again.
    if (installed || !qApp) return;
    auto* tracker = new InputTracker;
    tracker->setParent(qApp);  // goes with the application
    qApp->installEventFilter(tracker);
    installed = true;
}

void ResetKeyStateForTest() { Keys() = KeyState{}; }

// The top bit means held and the lowest bit toggled, so a held key gives a negative value. Codes
// of 256 and above lie outside the tables and read as 0.
short GetKeyState(unsigned vk) {
    if (vk >= 256) return 0;
    const KeyState& k = Keys();
    unsigned short v = 0;
    if (k.down[vk]) v |= 0x8000;
    if (k.toggled[vk]) v |= 1;
    return short(v);
}

// The toolkit's focus widget comes first. If it is missing or has no handle, the recorded focus is
// used, provided that window still exists.
Hwnd GetFocus() {
    QWidget* fw = QApplication::focusWidget();
    Hwnd h = fw ? HandleOfWidget(fw) : 0;
    if (h) return h;
    return IsWindow(FocusHwnd()) ? FocusHwnd() : 0;
}

Hwnd LastMouseWindow() { return IsWindow(LastMouse()) ? LastMouse() : 0; }

// Builds the key-state word of the mouse messages. Alt has no bit in it; a handler learns of it
// through GetKeyState.
unsigned MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    unsigned k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Returns 0 for a key without a virtual-key code, which RouteKeyPress and InputTracker test for.
// The modifiers matter only for telling the numeric keypad from the main keys.
unsigned VkFromQtKey(int key, Qt::KeyboardModifiers mods) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (mods & Qt::KeypadModifier) return VK_NUMPAD0 + unsigned(key - Qt::Key_0);
        return unsigned('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + unsigned(key - Qt::Key_F1);
    bool keypad = (mods & Qt::KeypadModifier) != 0;
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // The toolkit reports Shift+Tab as a key of its own. Both become VK_TAB, and Shift is read
        // from the key state.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Clear:
            return VK_CLEAR;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Pause:
            return VK_PAUSE;
        case Qt::Key_CapsLock:
            return VK_CAPITAL;
        case Qt::Key_Kanji:
        case Qt::Key_Zenkaku_Hankaku:
            return VK_KANJI;
        case Qt::Key_Hiragana_Katakana:
            return VK_KANA;
        case Qt::Key_Henkan:
            return VK_CONVERT;
        case Qt::Key_Muhenkan:
            return VK_NONCONVERT;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Print:
            return VK_SNAPSHOT;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Help:
            return VK_HELP;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        case Qt::Key_ScrollLock:
            return VK_SCROLL;
        case Qt::Key_Asterisk:
            return keypad ? VK_MULTIPLY : unsigned('8');
        case Qt::Key_Plus:
            return keypad ? VK_ADD : VK_OEM_PLUS;
        case Qt::Key_Minus:
            return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
        case Qt::Key_Period:
            return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
        case Qt::Key_Slash:
            return keypad ? VK_DIVIDE : VK_OEM_2;
        // The toolkit names a key by the character it gives, while a virtual-key code stands for
        // the key itself. Shifted characters are therefore mapped back by their place on a US
        // keyboard: Shift+1 arrives as an exclamation mark and gives '1'.
        case Qt::Key_Exclam:
            return '1';
        case Qt::Key_At:
            return '2';
        case Qt::Key_NumberSign:
            return '3';
        case Qt::Key_Dollar:
            return '4';
        case Qt::Key_Percent:
            return '5';
        case Qt::Key_AsciiCircum:
            return '6';
        case Qt::Key_Ampersand:
            return '7';
        case Qt::Key_ParenLeft:
            return '9';
        case Qt::Key_ParenRight:
            return '0';
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return VK_OEM_1;
        case Qt::Key_Equal:
            return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return VK_OEM_COMMA;
        case Qt::Key_Underscore:
            return VK_OEM_MINUS;
        case Qt::Key_Greater:
            return VK_OEM_PERIOD;
        case Qt::Key_Question:
            return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
        case Qt::Key_yen:
            return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return VK_OEM_7;
        default:
            return 0;
    }
}

// Covers only part of VkFromQtKey: letters, digits, function keys, modifiers and the editing and
// moving keys. Other codes give 0. The way back is not exact, since both Return and the keypad's
// Enter become VK_RETURN, which gives Return here.
int QtKeyFromVk(unsigned vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + int(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + int(vk - '0');
    if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + int(vk - VK_F1);
    switch (vk) {
        case VK_BACK:
            return Qt::Key_Backspace;
        case VK_TAB:
            return Qt::Key_Tab;
        case VK_RETURN:
            return Qt::Key_Return;
        case VK_SHIFT:
            return Qt::Key_Shift;
        case VK_CONTROL:
            return Qt::Key_Control;
        case VK_MENU:
            return Qt::Key_Alt;
        case VK_ESCAPE:
            return Qt::Key_Escape;
        case VK_SPACE:
            return Qt::Key_Space;
        case VK_PRIOR:
            return Qt::Key_PageUp;
        case VK_NEXT:
            return Qt::Key_PageDown;
        case VK_END:
            return Qt::Key_End;
        case VK_HOME:
            return Qt::Key_Home;
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_UP:
            return Qt::Key_Up;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_INSERT:
            return Qt::Key_Insert;
        case VK_DELETE:
            return Qt::Key_Delete;
        default:
            return 0;
    }
}

}  // namespace qrx
