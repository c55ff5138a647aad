/*
 * Keeps a table of window handles and turns Qt widgets and their events into messages of the Win32
 * kind. Create builds a widget and registers it under a new handle; SendMessage finds the window
 * and calls Dispatch, which leads to WindowProc, an On handler and, through DefaultProcessing,
 * DefWindowProc. A destroy has two halves around WM_DESTROY, so its handlers still find the
 * handle. Handlers may delete their own window, so code that dispatches holds the shared alive
 * flag and tests it before touching the object again. The table has no lock and belongs to the GUI
 * thread, like the widgets.
 */
#include "platform/ui/window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstring>
#include <map>
#include <set>

#include "platform/cp932.h"
#include "platform/gdi/painter_dc.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/paint_hook.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"

namespace qrx {

QString ToQ(std::string_view cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }
std::string FromQ(const QString& s) { return Utf8ToCp932(s.toStdString()); }

namespace {

// Dynamic property that ties a widget to its handle. HandleOfWidget and the size keeper read it,
// and a destroy clears it because the widget can live a little longer than the window.
const char* const kHwndProperty = "qrxHwnd";

struct Table {
    std::map<Hwnd, Window*> windows;  // ordered: creation order
    // Grows by 4 with each window and is not wound back, so a stale handle finds nothing instead
    // of a newer window, and the map's key order stays the creation order.
    Hwnd next = 0x10010;
    Hwnd capture = 0;
    // Windows waiting to be deleted from the event loop. Being in the set is what entitles the
    // timer to delete, so whoever deletes earlier must take the object out.
    std::set<Window*> pendingDelete;
    std::map<Hwnd, std::pair<int, bool>> disables;  // owner -> (holds, was disabled before)
};
Table& T() {
    static Table t;
    return t;
}

// Paints through the drawing layer's device context over the painter.
void PainterDcRunner(QPainter& painter, QWidget&, const std::function<void(Dc&)>& paint) {
    PainterDc dc(&painter);
    paint(dc);
}

PaintDcRunner& Runner() {
    static PaintDcRunner r = PainterDcRunner;
    return r;
}

// Null for a handle that is not in the table. The pointer lasts only as long as the window object,
// so look it up again after anything that may run handlers.
WindowPrivate* Priv(Hwnd h) {
    auto it = T().windows.find(h);
    return it == T().windows.end() ? nullptr : &WindowAccess::D(it->second);
}

// The client area of a plain window: paints, takes the mouse and the keys.
class ClientArea : public RoutedWidget<QWidget> {
public:
    explicit ClientArea(QWidget* parent) : RoutedWidget<QWidget>(parent) {
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking Qt reports mouse moves only while a button is down, and WM_MOUSEMOVE is
        // expected without one too.
        setMouseTracking(true);
        setAttribute(Qt::WA_InputMethodEnabled);
        setAutoFillBackground(true);
        QPalette pal = palette();
        // The automatic fill uses the Window role; giving it the Base colour makes the area look
        // like a document page and not like a dialog.
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* e) override { PaintThroughRunner(this, routeHwnd, e->rect()); }
    void resizeEvent(QResizeEvent*) override {
        // The handle is 0 until RegisterWindow and again after the destroy, so resizes while the
        // window is being built or taken down send no WM_SIZE.
        if (!routeHwnd) return;
        QWidget* top = window();
        unsigned type = top && top->isMaximized()   ? SIZE_MAXIMIZED
                        : top && top->isMinimized() ? SIZE_MINIMIZED
                                                    : SIZE_RESTORED;
        SendMessage(routeHwnd, WM_SIZE, type, MakeLParam(width(), height()));
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        DroppedFiles files;
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) files.paths.push_back(ToWindowsPath(u.toLocalFile().toStdString()));
        // A drop that holds no local file, such as a web link, sends no message.
        if (files.paths.empty()) return;
        QPoint p = e->position().toPoint();
        files.point = Point{p.x(), p.y()};
        e->acceptProposedAction();
        // The message carries the address of a local object, which ends with this function: a
        // handler must copy the paths it wants to keep.
        SendMessage(routeHwnd, WM_DROPFILES, WParam(&files), 0);
    }
};

// The whole of a plain window: border, scroll bars and the client area.
class OuterFrame : public QFrame {
public:
    OuterFrame(QWidget* parent, Qt::WindowFlags f) : QFrame(parent, f) {}
    ClientArea* client = nullptr;
    QScrollBar* bars[2] = {nullptr, nullptr};
    Hwnd hwnd = 0;

    void Layout() {
        QRect r = contentsRect();
        int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // QRect::right() is the last column inside, hence the + 1. With a contents width of 200
        // and bars 16 thick, both showing, right becomes 184: the horizontal bar is 184 wide and
        // the 16 by 16 corner stays free.
        int right = r.right() + 1, bottom = r.bottom() + 1;
        // isVisibleTo tells whether the bar would show once the frame does, so the layout also
        // comes out right before the window is first shown.
        bool hv = bars[SB_HORZ] && bars[SB_HORZ]->isVisibleTo(this);
        bool vv = bars[SB_VERT] && bars[SB_VERT]->isVisibleTo(this);
        if (vv) right -= extent;
        if (hv) bottom -= extent;
        if (hv) bars[SB_HORZ]->setGeometry(r.left(), bottom, right - r.left(), extent);
        if (vv) bars[SB_VERT]->setGeometry(right, r.top(), extent, bottom - r.top());
        if (client)
            client->setGeometry(r.left(), r.top(), std::max(0, right - r.left()), std::max(0, bottom - r.top()));
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        Layout();
    }
    void closeEvent(QCloseEvent* e) override {
        // Without a live window there is nobody to ask, and the event keeps its accepted state,
        // which lets Qt close the widget.
        if (!hwnd || !IsWindow(hwnd)) return;
        RouteToolkitClose(hwnd, e);
    }
};

// Code and position share wParam, and WindowProc reads the position back as a signed 16-bit
// number. The lParam of 0 marks a bar of the window itself and not a scroll bar control.
void NotifyScroll(Hwnd h, int bar, unsigned code, int pos) {
    SendMessage(h, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MakeWParam(code, unsigned(pos)), 0);
}

// The bar shows what the window set, whatever the user did to it.
void ResyncBar(Hwnd h, int bar) {
    // Also called from a timer and after handlers have run, so the window is looked up anew and
    // may be gone.
    WindowPrivate* d = Priv(h);
    if (!d || !d->bars[bar]) return;
    QSignalBlocker block(d->bars[bar]);
    d->bars[bar]->setValue(d->scroll[bar].pos);
}

void ApplyBar(WindowPrivate& d, int bar) {
    QScrollBar* sb = d.bars[bar];
    if (!sb) return;
    const ScrollBarInfo& s = d.scroll[bar];
    QSignalBlocker block(sb);
    int page = std::max(0, s.page);
    // The range here includes the page, while Qt's maximum is the last position of the thumb's
    // start. A range of 0 to 99 with a page of 10 gives 99 - 9 = 90; with no page it stays 99. The
    // outer max keeps a page longer than the range from pushing the maximum below the minimum.
    int qmax = std::max(s.min, s.max - std::max(0, page - 1));
    sb->setRange(s.min, qmax);
    // Without a page size a click beside the thumb steps a tenth of the range, and at least 1.
    sb->setPageStep(page > 0 ? page : std::max(1, (s.max - s.min) / 10));
    sb->setValue(s.pos);
    // A bar whose range is empty disappears, as the system's do.
    bool show = s.max > s.min;
    if (show != sb->isVisibleTo(sb->parentWidget())) {
        sb->setVisible(show);
        // Showing or hiding a bar changes the room for the client area, so a call that sets the
        // range or the page can bring a WM_SIZE while the caller is still at work.
        if (auto* of = dynamic_cast<OuterFrame*>(sb->parentWidget())) of->Layout();
    }
}

QScrollBar* MakeBar(OuterFrame* of, int bar) {
    auto* sb = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, of);
    // A click on the bar must not take the keyboard focus from the client area.
    sb->setFocusPolicy(Qt::NoFocus);
    // The bar stays hidden until ApplyBar sees a range that is not empty.
    sb->hide();
    QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [of, bar, sb](int action) {
        unsigned code;
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                code = SB_LINEDOWN;
                break;
            case QAbstractSlider::SliderSingleStepSub:
                code = SB_LINEUP;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = SB_PAGEDOWN;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = SB_PAGEUP;
                break;
            case QAbstractSlider::SliderToMinimum:
                code = SB_TOP;
                break;
            case QAbstractSlider::SliderToMaximum:
                code = SB_BOTTOM;
                break;
            // Dragging the thumb comes through sliderMoved and sliderReleased below; answering it
            // here as well would report it twice.
            default:
                return;
        }
        // Read when the signal comes and not when the bar is made: bars exist before
        // RegisterWindow gives the frame its handle, and the handle goes back to 0 on destroy.
        Hwnd h = of->hwnd;
        NotifyScroll(h, bar, code, 0);
        NotifyScroll(h, bar, SB_ENDSCROLL, 0);
        // Qt moves the thumb after this signal: put it back afterwards.
        QTimer::singleShot(0, sb, [h, bar] { ResyncBar(h, bar); });
    });
    QObject::connect(sb, &QAbstractSlider::sliderMoved, sb,
                     [of, bar](int pos) { NotifyScroll(of->hwnd, bar, SB_THUMBTRACK, pos); });
    // Letting go reports the last position and the end of the scroll, then puts the thumb where
    // the window's own record says. A handler that does not call SetScrollPos therefore sees the
    // thumb jump back.
    QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [of, bar, sb] {
        Hwnd h = of->hwnd;
        NotifyScroll(h, bar, SB_THUMBPOSITION, sb->sliderPosition());
        NotifyScroll(h, bar, SB_ENDSCROLL, 0);
        ResyncBar(h, bar);
    });
    return sb;
}

Qt::WindowFlags TopLevelFlags(std::uint32_t style, std::uint32_t exStyle) {
    Qt::WindowFlags f = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // window with just a border has no caption. Of the windows without a caption only a pop-up
    // loses its frame.
    if ((style & WS_CAPTION) != WS_CAPTION) {
        if (style & WS_POPUP) f |= Qt::FramelessWindowHint;
        return f;
    }
    // CustomizeWindowHint switches off the default title bar buttons, so that each one appears
    // only when the style asks for it.
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
    if ((style & WS_MINIMIZEBOX) && !(style & WS_POPUP)) f |= Qt::WindowMinimizeButtonHint;
    if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    return f;
}

// The toolkit sizes a top-level widget without its frame, and learns the
// frame only once the window is shown: the size given stays the outer size.
void FitOuterSize(WindowPrivate& d) {
    QWidget* o = d.outer;
    if (!o || !o->isWindow() || !d.keepOuterSize || d.fittingOuterSize) return;
    // In these states the window system decides the size, and a resize would work against it.
    if (o->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    QRect fg = o->frameGeometry(), g = o->geometry();
    // For an outer size of 400 by 300 and a frame that adds 8 and 30, the widget gets 392 by 270.
    // Before the first show the frame is unknown and counts as nothing, so the widget has the full
    // 400 by 300 until the show event brings it here again.
    QSize want(std::max(1, d.outerW - (fg.width() - g.width())), std::max(1, d.outerH - (fg.height() - g.height())));
    // Recorded even when no resize follows, because the size keeper compares the window system's
    // later resize events with these numbers.
    d.askedW = want.width();
    d.askedH = want.height();
    if (o->size() == want) return;
    // resize() can deliver its event at once, which comes back through the size keeper; the flag
    // stops it from fitting again inside this call.
    d.fittingOuterSize = true;
    o->resize(want);
    d.fittingOuterSize = false;
}

// Event filter for top-level widgets that fits the outer size again whenever a show, move or
// resize may have revealed the frame. It answers false on every path, so the widget still gets the
// event.
class OuterSizeKeeper : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        QEvent::Type t = e->type();
        if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize) return false;
        QVariant v = obj->property(kHwndProperty);
        WindowPrivate* d = v.isValid() ? Priv(Hwnd(v.toULongLong())) : nullptr;
        if (!d || !d->keepOuterSize || d->fittingOuterSize) return false;
        // A person's resizing ends the program's size; the window system
        // confirming the size asked for does not.
        if (t == QEvent::Resize && e->spontaneous()) {
            QSize now = static_cast<QResizeEvent*>(e)->size();
            if (now != QSize(d->askedW, d->askedH)) {
                d->keepOuterSize = false;
                return false;
            }
        }
        FitOuterSize(*d);
        return false;
    }
};

// One filter serves every widget: it has no state of its own, finds the window through the handle
// property and stays for the rest of the program.
void KeepOuterSize(QWidget* outer) {
    static OuterSizeKeeper* keeper = new OuterSizeKeeper;
    outer->installEventFilter(keeper);
}

// The delete waits for the event loop because the caller may still be inside a method of the
// window. If the object is deleted before that, its destructor takes it out of the set, erase
// returns 0 and the timer leaves the pointer alone.
void ScheduleDelete(Window* w) {
    T().pendingDelete.insert(w);
    QTimer::singleShot(0, [w] {
        if (T().pendingDelete.erase(w)) delete w;
    });
}

// Declared ahead because a destroy goes down the tree by mutual calls: DestroyImpl, FinishDestroy,
// DestroyChildrenOf and DestroyImpl again.
void DestroyImpl(Window* w);

void DestroyChildrenOf(Hwnd h) {
    // Collected first, since each destroy erases entries from the table this loop walks.
    std::vector<Window*> kids;
    for (auto& [ch, cw] : T().windows) {
        const WindowPrivate& cd = WindowAccess::D(cw);
        if (ch != h && (cw->Style() & WS_CHILD) && cw->ParentHandle() == h && !cd.destroying) kids.push_back(cw);
    }
    for (Window* k : kids)
        if (WindowAccess::D(k).hwnd) DestroyImpl(k);
}

// The second half of a destroy: children, timers, the table and the widget.
// inDestructor: the object is being deleted (from its own WM_DESTROY), so
// it is not scheduled for deletion again.
void FinishDestroy(Window* w, bool inDestructor) {
    WindowPrivate& d = WindowAccess::D(w);
    Hwnd h = d.hwnd;
    // Children go while this window is still in the table, so their WM_DESTROY handlers can reach
    // the parent by its handle.
    DestroyChildrenOf(h);
    KillAllTimers(h);
    if (T().capture == h) T().capture = 0;
    T().windows.erase(h);
    // From here on the widget's events find no handle and send no messages, although the widget
    // itself may live until the event loop runs.
    if (d.route) d.route->routeHwnd = 0;
    if (d.outer) {
        d.outer->setProperty(kHwndProperty, QVariant());
        if (auto* of = dynamic_cast<OuterFrame*>(d.outer.data())) of->hwnd = 0;
        // The widget's later deletion is no longer the window's business, so WidgetGone is
        // disconnected.
        QObject::disconnect(d.outer, &QObject::destroyed, nullptr, nullptr);
    }
    if (d.client) d.client->setProperty(kHwndProperty, QVariant());
    // deleteLater, because the destroy may have started in one of the widget's own event handlers.
    // Wrapped foreign widgets, and widgets the toolkit has already deleted, are not owned and are
    // left alone.
    if (d.ownsWidget && d.outer) d.outer->deleteLater();
    if (w->Style() & WS_CHILD) {
        Window* parent = WindowFromHandle(w->ParentHandle());
        // A parent that is itself being destroyed is not told about each child.
        if (parent && !WindowAccess::D(parent).destroying) WindowAccess::ChildGone(parent, w);
    }
    // Clearing the fields puts the object back in its state before creation, so Create can be
    // called on it again.
    d.hwnd = 0;
    d.outer = nullptr;
    d.client = nullptr;
    d.route = nullptr;
    d.bars[0] = d.bars[1] = nullptr;
    d.created = false;
    d.destroying = false;
    if (d.deleteOnDestroy && !inDestructor) ScheduleDelete(w);
}

void DestroyImpl(Window* w) {
    WindowPrivate& d = WindowAccess::D(w);
    // A second destroy from within WM_DESTROY, or from the handler of an owned window, ends here.
    if (!d.hwnd || d.destroying) return;
    d.destroying = true;
    Hwnd h = d.hwnd;
    // Owned top-level windows go first, as on the system.
    std::vector<Hwnd> owned;
    for (auto& [oh, ow] : T().windows)
        if (oh != h && !(ow->Style() & WS_CHILD) && ow->ParentHandle() == h) owned.push_back(oh);
    // Destroyed by handle and not by pointer: if the handler of one owned window has already
    // destroyed the next, the look-up finds nothing and the step is harmless.
    for (Hwnd o : owned) DestroyWindow(o);
    if (d.ownsWidget && d.outer) d.outer->hide();
    // The hold on the owner ends before WM_DESTROY, so the handler finds the owner enabled again
    // unless another window still holds it or it was disabled beforehand.
    d.ownerDisable.reset();
    // A copy of the shared flag outlives the window, so it can be read after a handler has deleted
    // the object.
    auto alive = d.alive;
    Msg m;
    m.hwnd = h;
    m.message = WM_DESTROY;
    m.time = MessageClock();
    w->Dispatch(m);
    // An object deleted by its own handler finished the destroy in its destructor.
    if (!*alive) return;
    FinishDestroy(w, false);
}

// The toolkit deleted a widget under us (its parent widget went away).
void WidgetGone(Hwnd h) {
    auto it = T().windows.find(h);
    if (it == T().windows.end()) return;
    WindowPrivate& d = WindowAccess::D(it->second);
    // The signal comes from the QObject destructor, when the QWidget part is already gone.
    // Ownership and pointers are dropped first, so that DestroyImpl neither hides nor deletes it.
    d.ownsWidget = false;
    d.outer = nullptr;
    d.client = nullptr;
    d.route = nullptr;
    DestroyImpl(it->second);
}

}  // namespace

// Holds are counted per owner. The first one disables the owner and notes whether it was disabled
// before; later ones just raise the count. With two dialogs on one owner the count is 2, and the
// owner comes back when the second of them ends, in whichever order they end.
OwnerDisable::OwnerDisable(Hwnd o) : owner(o) {
    // A reference into a std::map stays valid when other entries are added, which the handlers run
    // by EnableWindow may do.
    auto& entry = T().disables[owner];
    if (entry.first++ == 0) entry.second = EnableWindow(owner, false);
}

OwnerDisable::~OwnerDisable() {
    auto it = T().disables.find(owner);
    if (it == T().disables.end()) return;
    if (--it->second.first > 0) return;
    bool wasDisabled = it->second.second;
    // The entry goes before the owner is enabled, so a WM_ENABLE handler that opens another dialog
    // starts a new count.
    T().disables.erase(it);
    if (!wasDisabled && IsWindow(owner)) EnableWindow(owner, true);
}

void PaintThroughRunner(QWidget* widget, Hwnd h, const QRect& r) {
    PaintDcRunner run = Runner();
    if (!h || !run || !IsWindow(h)) return;
    QPainter painter(widget);
    run(painter, *widget, [h, r](Dc& dc) {
        // The window is looked up inside the callback, because the runner decides when to call it.
        Window* w = WindowFromHandle(h);
        if (!w) return;
        WindowPrivate& d = WindowAccess::D(w);
        d.paintDc = &dc;
        // QRect's right and bottom lie inside the area, Rect's just outside: an area 100 wide from
        // 0 has right() 99 and becomes 0 to 100.
        d.paintRect = Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        d.paintErase = true;
        Msg m;
        m.hwnd = h;
        m.message = WM_PAINT;
        m.time = MessageClock();
        auto alive = d.alive;
        w->Dispatch(m);
        // The device context is valid only during this dispatch. With the pointer cleared, a
        // WM_PAINT sent at another time goes to DefWindowProc and does not call OnPaint.
        if (*alive) WindowAccess::D(w).paintDc = nullptr;
    });
}

void SetPaintDcFactory(PaintDcRunner runner) { Runner() = runner; }
PaintDcRunner GetPaintDcFactory() { return Runner(); }

// Calls OnCommand directly, past Dispatch: no enabler is asked here, and an unhandled command is
// reported to the caller instead of going to DefWindowProc. The message is still made current, so
// that CurrentMessage and DefaultProcessing work inside the handler.
bool WindowAccess::Command(Window* w, int id, unsigned code, Hwnd ctl) {
    Msg m;
    m.hwnd = w->Handle();
    m.message = WM_COMMAND;
    m.wParam = MakeWParam(unsigned(id), code);
    m.lParam = LParam(ctl);
    m.time = MessageClock();
    Msg* prev = w->d_->current;
    w->d_->current = &m;
    auto alive = w->d_->alive;
    bool handled = w->OnCommand(id, code, ctl);
    if (*alive) w->d_->current = prev;
    return handled;
}

void WindowAccess::Enable(Window* w, CommandEnabler& ce) { w->OnCommandEnable(ce); }

// WindowProc calls OnDrawItem only while both pointers are set, so a WM_DRAWITEM that does not
// come through here draws nothing. They are taken back afterwards because item and device context
// belong to the caller.
void WindowAccess::DrawOwnerItem(Window* w, DrawItem& item, Dc& dc) {
    w->d_->drawItem = &item;
    w->d_->drawDc = &dc;
    auto alive = w->d_->alive;
    w->SendMessage(WM_DRAWITEM, WParam(item.ctlId), LParam(&item));
    if (*alive) {
        w->d_->drawItem = nullptr;
        w->d_->drawDc = nullptr;
    }
}

// Ties the handle, the window object and the widgets together. It must run before any message is
// sent, since SendMessage finds windows only through the table. Without a separate client widget
// the outer one serves as both.
void RegisterWindow(Window* w, QWidget* outer, QWidget* client, NativeRoute* route) {
    WindowPrivate& d = WindowAccess::D(w);
    Hwnd h = T().next;
    T().next += 4;
    d.hwnd = h;
    d.outer = outer;
    d.client = client ? client : outer;
    d.route = route;
    if (route) route->routeHwnd = h;
    outer->setProperty(kHwndProperty, QVariant::fromValue<qulonglong>(h));
    if (d.client) d.client->setProperty(kHwndProperty, QVariant::fromValue<qulonglong>(h));
    if (auto* of = dynamic_cast<OuterFrame*>(outer)) of->hwnd = h;
    // Captures the handle and not the object: if the window has gone first, WidgetGone finds no
    // entry and does nothing.
    QObject::connect(outer, &QObject::destroyed, [h] { WidgetGone(h); });
    T().windows[h] = w;
    EnsureInputTracking();
    EnsureToolkitDialogPlacement();
    EnsureLostWindowWatch();
    EnsureModalKeys();
}

// The route handed out is the same object as the widget. The caller has to pass it on to
// RegisterWindow, as the area sends no messages before it has a handle.
QWidget* MakeClientArea(QWidget* parent, NativeRoute** route) {
    auto* c = new ClientArea(parent);
    if (route) *route = c;
    return c;
}

// Gives an existing widget a handle without taking it over: a destroy leaves the widget to its
// owner. No route is set, and neither WM_CREATE nor SetupWindow runs, because Create is not
// involved.
Hwnd WrapForeignWidget(QWidget* widget, Window* object) {
    if (!widget || !object) return 0;
    WindowAccess::D(object).ownsWidget = false;
    RegisterWindow(object, widget, widget, nullptr);
    WindowAccess::D(object).created = true;
    return object->Handle();
}

QWidget* WidgetOf(Hwnd h) {
    WindowPrivate* d = Priv(h);
    return d ? d->outer.data() : nullptr;
}

QWidget* ClientWidgetOf(Hwnd h) {
    WindowPrivate* d = Priv(h);
    return d ? d->client.data() : nullptr;
}

// Climbs through the parents, so an inner part such as a viewport or the edit inside a combo box
// answers with the window it belongs to. A handle whose window is gone is passed over.
Hwnd HandleOfWidget(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property(kHwndProperty);
        if (v.isValid()) {
            Hwnd h = Hwnd(v.toULongLong());
            if (IsWindow(h)) return h;
        }
    }
    return 0;
}

// ---- Window ----

Window::Window(Window* parent, std::string_view title) : d_(std::make_unique<WindowPrivate>()) {
    d_->self = this;
    d_->parent = parent;
    d_->attr.text = std::string(title);
    if (parent) {
        // The parent object owns its children: its destructor deletes those still in this list.
        parent->d_->children.push_back(this);
    } else {
        d_->attr.style = WS_OVERLAPPEDWINDOW;
    }
}

Window::Window(Hwnd parent, std::string_view title) : d_(std::make_unique<WindowPrivate>()) {
    d_->self = this;
    // A parent known only by handle does not list this window among its children and does not
    // delete it; its creator has to, or SetDeleteOnDestroy does.
    d_->parentHandle = parent;
    d_->attr.text = std::string(title);
    if (!parent) d_->attr.style = WS_OVERLAPPEDWINDOW;
}

// Deleting a live window destroys it first; if it was deleted from its own WM_DESTROY handler,
// only the second half is left to do. By now the derived parts are gone, so messages sent from
// here reach this class's handlers. A derived class that needs its own OnDestroy must call Destroy
// in its own destructor.
Window::~Window() {
    if (d_->hwnd) {
        if (d_->destroying)
            FinishDestroy(this, true);
        else
            DestroyImpl(this);
    }
    *d_->alive = false;
    // A copy, because each child's destructor removes it from the parent's list.
    std::vector<Window*> kids = d_->children;
    for (Window* k : kids) delete k;
    if (d_->parent) {
        auto& v = d_->parent->d_->children;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // The destroy above schedules a delete when deleteOnDestroy is set. Leaving the set here keeps
    // the timer from deleting the object a second time.
    T().pendingDelete.erase(this);
}

WindowAttributes& Window::Attr() { return d_->attr; }

QWidget* Window::MakeWidget(QWidget* parentWidget) {
    const WindowAttributes& a = d_->attr;
    bool child = (a.style & WS_CHILD) != 0;
    Qt::WindowFlags flags = child ? Qt::Widget : TopLevelFlags(a.style, a.exStyle);
    // An owned window is a transient one to the window system, which then
    // keeps it above its owner.
    if (!child && ParentHandle() && (flags & Qt::WindowType_Mask) == Qt::Window)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    auto* of = new OuterFrame(parentWidget, flags);
    if ((a.style & WS_BORDER) || (a.exStyle & WS_EX_CLIENTEDGE)) {
        of->setFrameShape(QFrame::Box);
        of->setFrameShadow((a.exStyle & WS_EX_CLIENTEDGE) ? QFrame::Sunken : QFrame::Plain);
        of->setLineWidth(1);
    }
    of->client = new ClientArea(of);
    // Focus given to the frame goes on to the client area, which is the part that takes the keys.
    of->setFocusProxy(of->client);
    // The styles decide whether a bar exists at all. For a window without the style SetScrollRange
    // and SetScrollPos still keep their numbers, but nothing is shown.
    if (a.style & WS_HSCROLL) of->bars[SB_HORZ] = MakeBar(of, SB_HORZ);
    if (a.style & WS_VSCROLL) of->bars[SB_VERT] = MakeBar(of, SB_VERT);
    RegisterWindow(this, of, of->client, of->client);
    // The frame made the bars; the window keeps its own pointers to them for ApplyBar and
    // ResyncBar.
    d_->bars[SB_HORZ] = of->bars[SB_HORZ];
    d_->bars[SB_VERT] = of->bars[SB_VERT];
    of->Layout();
    return of;
}

// The order is widget and handle, title, size, state, WM_CREATE, SetupWindow, which creates the
// children, and showing last, so the window appears complete. A parent given as an object must
// have been created before. Calling it on a live window changes nothing and answers true.
bool Window::Create() {
    if (d_->hwnd) return true;
    if (d_->parent && !d_->parent->d_->hwnd) return false;
    const WindowAttributes& a = d_->attr;
    QWidget* parentWidget = nullptr;
    if (a.style & WS_CHILD) {
        parentWidget = ClientWidgetOf(ParentHandle());
        if (!parentWidget) return false;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QWidget* outer = MakeWidget(parentWidget);
    if (!outer || !d_->hwnd) return false;
    Hwnd h = d_->hwnd;
    // The filter has to be in place before the window is shown, because the show event is the
    // first chance to learn the frame's size.
    if (outer->isWindow()) KeepOuterSize(outer);
    if (!(a.style & WS_CHILD)) outer->setWindowTitle(ToQ(a.text));
    // A size counts only when both parts are positive; otherwise just a position other than 0, 0
    // is applied, and the rest is left to the toolkit.
    if (a.w > 0 && a.h > 0)
        Move(a.x, a.y, a.w, a.h, false);
    else if (a.x || a.y)
        SetPosition(a.x, a.y);
    if (a.style & WS_DISABLED) outer->setEnabled(false);
    if (a.exStyle & WS_EX_ACCEPTFILES) DragAcceptFiles(true);
    d_->created = true;
    auto alive = d_->alive;
    Msg m;
    m.hwnd = h;
    m.message = WM_CREATE;
    m.time = MessageClock();
    Dispatch(m);
    // A handler may have destroyed the window or deleted the object. The alive flag is tested
    // first because d_ may no longer exist; the handle comparison also catches a window destroyed
    // and created again.
    if (!*alive || d_->hwnd != h) return false;
    SetupWindow();
    if (!*alive || d_->hwnd != h) return false;
    if (a.style & WS_VISIBLE)
        Show((a.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    else if (d_->outer && !d_->outer->isWindow())
        d_->outer->hide();  // a hidden child stays hidden when its parent shows
    return true;
}

void Window::Destroy() {
    if (d_->hwnd) DestroyImpl(this);
}

void Window::SetDeleteOnDestroy(bool on) { d_->deleteOnDestroy = on; }

// The hold lasts until the destroy begins. On a second call for the same owner the new hold is
// made before the old one is dropped, so the count goes 1, 2, 1 and the owner is not enabled in
// between.
void Window::DisableWhileAlive(Hwnd owner) {
    if (!owner || !IsWindow(owner)) return;
    d_->ownerDisable = std::make_unique<OwnerDisable>(owner);
}

Hwnd Window::Handle() const { return d_->hwnd; }
Window* Window::Parent() const { return d_->parent; }
// With a parent object the handle is asked for each time, so it is 0 until the parent is created
// and again after it is destroyed.
Hwnd Window::ParentHandle() const { return d_->parent ? d_->parent->d_->hwnd : d_->parentHandle; }
const std::vector<Window*>& Window::Children() const { return d_->children; }
int Window::Id() const { return d_->attr.id; }
void Window::SetClassName(std::string_view name) { d_->className = std::string(name); }
std::string Window::ClassName() const { return d_->className; }
std::uint32_t Window::Style() const { return d_->attr.style; }

// Changes the stored bits only. Frame, buttons and scroll bars were built from the style at
// creation and stay as they are. Bits in both masks end up set.
void Window::ModifyStyle(std::uint32_t remove, std::uint32_t add) { d_->attr.style = (d_->attr.style & ~remove) | add; }

void Window::Show(int cmd) { ShowWindow(d_->hwnd, cmd); }
bool Window::IsVisible() const { return IsWindowVisible(d_->hwnd); }
bool Window::Enable(bool on) { return EnableWindow(d_->hwnd, on); }
bool Window::IsEnabled() const { return IsWindowEnabled(d_->hwnd); }

void Window::SetText(std::string_view text) {
    // Before creation the text is just kept for Create; afterwards it goes through WM_SETTEXT, so
    // a window that handles that message itself sees each change.
    if (!d_->hwnd) {
        d_->attr.text = std::string(text);
        return;
    }
    // A string_view need not end in a NUL, which the message's plain pointer relies on.
    std::string s(text);
    SendMessage(WM_SETTEXT, 0, LParam(s.c_str()));
}

std::string Window::GetText() const {
    if (!d_->hwnd) return d_->attr.text;
    return GetWindowText(d_->hwnd);
}

void Window::Move(int x, int y, int w, int h, bool repaint) {
    // Kept even without a widget, so a Move before Create sets the place and size to create with.
    d_->attr.x = x;
    d_->attr.y = y;
    d_->attr.w = w;
    d_->attr.h = h;
    QWidget* o = d_->outer;
    if (!o) return;
    w = std::max(0, w);
    h = std::max(0, h);
    if (o->isWindow()) {
        // The program's size is in force again, even if a person's resizing had ended it.
        d_->keepOuterSize = true;
        d_->outerW = std::max(1, w);
        d_->outerH = std::max(1, h);
        o->move(x, y);
        FitOuterSize(*d_);
    } else {
        o->setGeometry(x, y, w, h);
    }
    if (repaint) o->update();
}

void Window::SetPosition(int x, int y) {
    d_->attr.x = x;
    d_->attr.y = y;
    if (d_->outer) d_->outer->move(x, y);
}

void Window::SetSize(int w, int h) {
    d_->attr.w = w;
    d_->attr.h = h;
    if (!d_->outer) return;
    Rect r = GetWindowRect();
    Point p{r.left, r.top};
    // Move takes screen coordinates for a top-level window but parent coordinates for a child, so
    // a child's position is read from its widget and not from the window rectangle.
    if (!d_->outer->isWindow()) p = Point{d_->outer->x(), d_->outer->y()};
    Move(p.x, p.y, w, h, true);
}

Rect Window::GetClientRect() const {
    QWidget* c = d_->client;
    return c ? Rect{0, 0, c->width(), c->height()} : Rect{};
}

Rect Window::GetWindowRect() const {
    QWidget* o = d_->outer;
    if (!o) return Rect{};
    // A top-level window is measured with its title bar and frame, matching the outer size that
    // Move takes.
    if (o->isWindow()) {
        QRect fg = o->frameGeometry();
        return RectFromXYWH(fg.x(), fg.y(), fg.width(), fg.height());
    }
    QPoint g = o->mapToGlobal(QPoint(0, 0));
    return RectFromXYWH(g.x(), g.y(), o->width(), o->height());
}

Point Window::ClientToScreen(Point p) const {
    QWidget* c = d_->client;
    if (!c) return p;
    QPoint g = c->mapToGlobal(QPoint(p.x, p.y));
    return Point{g.x(), g.y()};
}

Point Window::ScreenToClient(Point p) const {
    QWidget* c = d_->client;
    if (!c) return p;
    QPoint l = c->mapFromGlobal(QPoint(p.x, p.y));
    return Point{l.x(), l.y()};
}

void Window::Invalidate(bool erase) { InvalidateWindow(d_->hwnd, erase); }

void Window::InvalidateRect(const Rect& r, bool) {
    if (d_->client) d_->client->update(QRect(r.left, r.top, r.Width(), r.Height()));
}

void Window::UpdateWindow() {
    // repaint() paints before it returns, whereas Invalidate only marks the area and leaves
    // painting to the event loop.
    if (d_->client && d_->client->isVisible()) d_->client->repaint();
}

void Window::ScrollWindow(int dx, int dy) {
    if (d_->client) d_->client->scroll(dx, dy);
}

void Window::SetFocus() { qrx::SetFocus(d_->hwnd); }
void Window::SetCapture() { qrx::SetCapture(d_->hwnd); }

void Window::SetBackgroundColor(ColorRef color) {
    QWidget* c = d_->client;
    if (!c) return;
    QPalette pal = c->palette();
    // A ColorRef has red in its lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
    pal.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    c->setPalette(pal);
    c->setAutoFillBackground(true);
    // Undoes SetNoBackground, which would otherwise keep Qt from filling the area.
    c->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Window::SetNoBackground() {
    QWidget* c = d_->client;
    if (!c) return;
    c->setAutoFillBackground(false);
    // Tells Qt that the paint handler covers every pixel itself; whatever OnPaint leaves out is
    // not erased first.
    c->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void Window::SetCursor(int cursor) {
    d_->cursor = cursor;
    if (d_->client) ApplyCursor(d_->client, cursor);
}

void Window::DragAcceptFiles(bool accept) {
    d_->acceptFiles = accept;
    if (d_->client) d_->client->setAcceptDrops(accept);
}

void Window::SetAcceleratorTable(std::shared_ptr<const AcceleratorTable> table) { d_->accel = std::move(table); }
const AcceleratorTable* Window::Accelerators() const { return d_->accel.get(); }

LResult Window::SendMessage(unsigned msg, WParam w, LParam l) { return qrx::SendMessage(d_->hwnd, msg, w, l); }
bool Window::PostMessage(unsigned msg, WParam w, LParam l) { return qrx::PostMessage(d_->hwnd, msg, w, l); }
unsigned Window::SetTimer(unsigned id, unsigned ms) { return qrx::SetTimer(d_->hwnd, id, ms); }
bool Window::KillTimer(unsigned id) { return qrx::KillTimer(d_->hwnd, id); }

void Window::SetScrollRange(int bar, int min, int max, bool) {
    if (bar != SB_HORZ && bar != SB_VERT) return;
    ScrollBarInfo& s = d_->scroll[bar];
    s.min = min;
    // A maximum below the minimum gives an empty range, which hides the bar; it also keeps the
    // clamp on the next line valid.
    s.max = std::max(min, max);
    s.pos = std::clamp(s.pos, s.min, s.max);
    ApplyBar(*d_, bar);
}

void Window::GetScrollRange(int bar, int& min, int& max) const {
    min = max = 0;
    if (bar != SB_HORZ && bar != SB_VERT) return;
    min = d_->scroll[bar].min;
    max = d_->scroll[bar].max;
}

int Window::SetScrollPos(int bar, int pos, bool) {
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    ScrollBarInfo& s = d_->scroll[bar];
    int old = s.pos;
    // The last position still shows a full page: 0 to 99 with a page of 10 ends at 90. A page of
    // 200 would give -100, which the max below lifts back to the minimum.
    int top = s.page > 0 ? s.max - s.page + 1 : s.max;
    s.pos = std::clamp(pos, s.min, std::max(s.min, top));
    ApplyBar(*d_, bar);
    return old;
}

int Window::GetScrollPos(int bar) const { return (bar == SB_HORZ || bar == SB_VERT) ? d_->scroll[bar].pos : 0; }

void Window::SetScrollPage(int bar, int page) {
    if (bar != SB_HORZ && bar != SB_VERT) return;
    d_->scroll[bar].page = std::max(0, page);
    ApplyBar(*d_, bar);
}

int Window::GetScrollPage(int bar) const { return (bar == SB_HORZ || bar == SB_VERT) ? d_->scroll[bar].page : 0; }

// Makes the message current while WindowProc runs, so that handlers can fall back on
// DefaultProcessing. A command without a control first has to pass its enabler; one with a control
// handle in lParam goes straight on.
LResult Window::Dispatch(Msg& msg) {
    auto alive = d_->alive;
    if (msg.message == WM_COMMAND && msg.lParam == 0) {
        // A command with no control behind it (menu bar, pop-up menu,
        // shortcut, bar button, a message of the program) runs only while
        // its enabler, asked now and not as the menu or the bar last showed
        // it, lets it; a frame asks along the same route its commands take.
        // A command no enabler answers for runs.
        if (const int id = int(LoWord(msg.wParam))) {
            CommandEnabler ce(id);
            RouteCommandEnable(ce);
            // An enabler handler may delete the window, so the flag is read before anything else.
            if (!*alive || (ce.Handled() && !ce.Enabled())) return 0;
        }
    }
    // Handlers can send this window further messages, so the former message is put back after each
    // one; otherwise DefaultProcessing would act on the inner message after its return.
    Msg* prev = d_->current;
    d_->current = &msg;
    LResult r = WindowProc(msg);
    if (*alive) d_->current = prev;
    return r;
}

const Msg* Window::CurrentMessage() const { return d_->current; }

// Asks this window alone; a derived class can override it to ask others as well.
void Window::RouteCommandEnable(CommandEnabler& ce) { OnCommandEnable(ce); }

// Works on the message as it arrived. Arguments that an override changes before it calls the base
// handler do not reach DefWindowProc. Outside a dispatch it does nothing.
LResult Window::DefaultProcessing() {
    if (!d_->current) return 0;
    return DefWindowProc(*d_->current);
}

LResult Window::WindowProc(Msg& m) {
    WParam w = m.wParam;
    LParam l = m.lParam;
    // Read as signed halves, because a captured mouse can be left of or above the client area: a
    // low word of 0xFFFB is -5.
    Point pt{LoShort(std::uintptr_t(l)), HiShort(std::uintptr_t(l))};
    unsigned lw = LoWord(std::uintptr_t(l)), hw = HiWord(std::uintptr_t(l));
    switch (m.message) {
        case WM_CREATE:
            OnCreate();
            return 0;
        case WM_DESTROY:
            // CleanupWindow comes before OnDestroy; handle, widget and children still exist in
            // both.
            CleanupWindow();
            OnDestroy();
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_PAINT:
            if (d_->paintDc) {
                OnPaint(*d_->paintDc, d_->paintErase, d_->paintRect);
                return 0;
            }
            return DefWindowProc(m);
        case WM_SIZE:
            OnSize(unsigned(w), Size{int(lw), int(hw)});
            return 0;
        case WM_MOVE:
            OnMove(pt);
            return 0;
        case WM_SHOWWINDOW:
            OnShowWindow(w != 0);
            return 0;
        case WM_ENABLE:
            OnEnable(w != 0);
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(unsigned(w), pt);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(unsigned(w), pt);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(unsigned(w), pt);
            return 0;
        case WM_RBUTTONDOWN:
            OnRButtonDown(unsigned(w), pt);
            return 0;
        case WM_RBUTTONUP:
            OnRButtonUp(unsigned(w), pt);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(unsigned(w), pt);
            return 0;
        case WM_MOUSEWHEEL:
            // The upper half is signed: 120 for a notch forward, 0xFF88, which is -120, for one
            // back.
            OnMouseWheel(LoWord(w), HiShort(w), pt);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(unsigned(w), lw, hw);
            return 0;
        case WM_KEYUP:
            OnKeyUp(unsigned(w), lw, hw);
            return 0;
        case WM_SYSKEYDOWN:
            OnSysKeyDown(unsigned(w), lw, hw);
            return 0;
        case WM_SYSKEYUP:
            OnSysKeyUp(unsigned(w), lw, hw);
            return 0;
        case WM_CHAR:
            OnChar(unsigned(w), lw, hw);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus(Hwnd(w));
            return 0;
        case WM_KILLFOCUS:
            OnKillFocus(Hwnd(w));
            return 0;
        case WM_HSCROLL:
            OnHScroll(LoWord(w), HiShort(w), Hwnd(l));
            return 0;
        case WM_VSCROLL:
            OnVScroll(LoWord(w), HiShort(w), Hwnd(l));
            return 0;
        case WM_TIMER:
            OnTimer(unsigned(w));
            return 0;
        case WM_COMMAND:
            // The handler's false means not mine and passes the command on to DefWindowProc.
            if (OnCommand(int(LoWord(w)), HiWord(w), Hwnd(l))) return 0;
            return DefWindowProc(m);
        case WM_DROPFILES:
            // wParam is the address of an object of the sender, valid only while the message is
            // handled, so this message must be sent and not posted.
            if (w) OnDropFiles(*reinterpret_cast<const DroppedFiles*>(w));
            return 0;
        case WM_INITMENUPOPUP:
            if (w) OnInitMenuPopup(*reinterpret_cast<Menu*>(w), int(lw));
            return 0;
        case WM_MENUSELECT:
            OnMenuSelect(int(LoWord(w)), HiWord(w), reinterpret_cast<Menu*>(l));
            return 0;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(Hwnd(l));
            return 0;
        case WM_DRAWITEM:
            if (d_->drawItem && d_->drawDc) {
                OnDrawItem(*d_->drawItem, *d_->drawDc);
                return 1;
            }
            return 0;
        default:
            return DefWindowProc(m);
    }
}

// The end of the line for messages no handler has settled. It keeps the window's text, font and
// closing itself, passes WM_CONTEXTMENU of a child upwards and gives the rest to
// DefaultInputProcessing with the window's route.
LResult Window::DefWindowProc(Msg& m) {
    switch (m.message) {
        case WM_SETTEXT: {
            const char* s = reinterpret_cast<const char*>(m.lParam);
            d_->attr.text = s ? std::string(s) : std::string();
            // Only a top-level widget has a title bar; for a child the text is just stored.
            if (d_->outer && d_->outer->isWindow()) d_->outer->setWindowTitle(ToQ(d_->attr.text));
            return 1;
        }
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(m.lParam);
            size_t cap = size_t(m.wParam);
            if (!buf || cap == 0) return 0;
            // The size given counts the closing NUL: a buffer of 1 gets an empty string, and the
            // answer is the number of bytes without the NUL.
            size_t n = SafeCutLength(d_->attr.text, cap - 1);
            std::memcpy(buf, d_->attr.text.data(), n);
            buf[n] = '\0';
            return LResult(n);
        }
        case WM_GETTEXTLENGTH:
            return LResult(d_->attr.text.size());
        case WM_CLOSE:
            Destroy();
            return 0;
        case WM_SETFONT:
            ApplyWindowFont(*d_, reinterpret_cast<const LogFont*>(m.wParam), m.lParam != 0);
            return 0;
        case WM_GETFONT:
            // The address points into the window's own data, so it holds only while the window
            // lives and its font is not changed.
            return d_->font ? LResult(&*d_->font) : 0;
        case WM_CONTEXTMENU:
            // A child hands it to its parent, as the system's windows do.
            if ((d_->attr.style & WS_CHILD) && ParentHandle())
                return qrx::SendMessage(ParentHandle(), WM_CONTEXTMENU, m.wParam, m.lParam);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 closes the top-level window, as the system menu's Close does.
            if (m.wParam == VK_F4 && (m.lParam & (1L << 29))) {
                Hwnd top = GetTopLevel(d_->hwnd);
                // Posted and not sent, so the window is not destroyed in the middle of its own key
                // message. Bit 29 of lParam, tested above, is set while Alt is down.
                if (top) qrx::PostMessage(top, WM_CLOSE);
                return 0;
            }
            DefaultInputProcessing(d_->route, m);
            return 0;
        default:
            if (DefaultInputProcessing(d_->route, m)) return 0;
            return 0;
    }
}

// True means that the accelerator table used the key, and the caller should not dispatch it any
// further. Other messages are turned away before the table is searched.
bool Window::PreProcessMsg(Msg& m) {
    if (!d_->accel) return false;
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN && m.message != WM_CHAR && m.message != WM_SYSCHAR)
        return false;
    return TranslateAccelerator(d_->hwnd, *d_->accel, m);
}

void Window::SetupWindow() {
    // A copy, because the handlers that run while a child is created may add to or take from the
    // list. Children that came from a template, and those that already have a handle, are skipped.
    std::vector<Window*> kids = d_->children;
    for (Window* k : kids)
        if (!k->d_->hwnd && (k->d_->attr.style & WS_CHILD) && !k->d_->fromTemplate) k->Create();
}

void Window::CleanupWindow() {}
bool Window::CanClose() { return true; }
void Window::OnCreate() {}
// Override CanClose to refuse a close. When it agrees, DefaultProcessing takes WM_CLOSE to
// DefWindowProc, which destroys the window.
void Window::OnClose() {
    if (CanClose()) DefaultProcessing();
}
void Window::OnDestroy() {}
void Window::OnPaint(Dc&, bool, const Rect&) {}
// This and the other handlers that call DefaultProcessing send the message on to DefWindowProc. An
// override that calls neither the base handler nor DefaultProcessing ends the message there.
void Window::OnSize(unsigned, Size) { DefaultProcessing(); }
void Window::OnMove(Point) { DefaultProcessing(); }
void Window::OnShowWindow(bool) {}
void Window::OnEnable(bool) {}
void Window::OnLButtonDown(unsigned, Point) { DefaultProcessing(); }
void Window::OnLButtonUp(unsigned, Point) { DefaultProcessing(); }
void Window::OnLButtonDblClk(unsigned, Point) { DefaultProcessing(); }
void Window::OnRButtonDown(unsigned, Point) { DefaultProcessing(); }
void Window::OnRButtonUp(unsigned, Point) { DefaultProcessing(); }
void Window::OnMouseMove(unsigned, Point) { DefaultProcessing(); }
void Window::OnMouseWheel(unsigned, int, Point) { DefaultProcessing(); }
void Window::OnKeyDown(unsigned, unsigned, unsigned) { DefaultProcessing(); }
void Window::OnKeyUp(unsigned, unsigned, unsigned) { DefaultProcessing(); }
void Window::OnSysKeyDown(unsigned, unsigned, unsigned) { DefaultProcessing(); }
void Window::OnSysKeyUp(unsigned, unsigned, unsigned) { DefaultProcessing(); }
void Window::OnChar(unsigned, unsigned, unsigned) { DefaultProcessing(); }
void Window::OnSetFocus(Hwnd) { DefaultProcessing(); }
void Window::OnKillFocus(Hwnd) { DefaultProcessing(); }
void Window::OnHScroll(unsigned, int, Hwnd) { DefaultProcessing(); }
void Window::OnVScroll(unsigned, int, Hwnd) { DefaultProcessing(); }
void Window::OnTimer(unsigned) { DefaultProcessing(); }
bool Window::OnCommand(int, unsigned, Hwnd) { return false; }
void Window::OnCommandEnable(CommandEnabler&) {}
void Window::OnDropFiles(const DroppedFiles&) {}
void Window::OnInitMenuPopup(Menu&, int) {}
void Window::OnMenuSelect(int, unsigned, Menu*) {}
void Window::OnCaptureChanged(Hwnd) {}
void Window::OnDrawItem(DrawItem&, Dc&) {}
void Window::ChildDestroyed(Window*) {}

// ---- operations by handle ----

Window* WindowFromHandle(Hwnd h) {
    auto it = T().windows.find(h);
    return it == T().windows.end() ? nullptr : it->second;
}

bool IsWindow(Hwnd h) { return h && T().windows.count(h) != 0; }

LResult SendMessage(Hwnd h, unsigned msg, WParam w, LParam l) {
    Window* win = WindowFromHandle(h);
    // A handle that is unknown or already gone answers 0, so sending to a destroyed window does no
    // harm.
    if (!win) return 0;
    Msg m;
    m.hwnd = h;
    m.message = msg;
    m.wParam = w;
    m.lParam = l;
    m.time = MessageClock();
    m.pt = CursorNow();
    return win->Dispatch(m);
}

LResult SendCommand(Hwnd h, int id, unsigned notify, Hwnd ctl) {
    return SendMessage(h, WM_COMMAND, MakeWParam(unsigned(id), notify), LParam(ctl));
}

bool PostCommand(Hwnd h, int id, unsigned notify, Hwnd ctl) {
    return PostMessage(h, WM_COMMAND, MakeWParam(unsigned(id), notify), LParam(ctl));
}

bool DestroyWindow(Hwnd h) {
    Window* w = WindowFromHandle(h);
    if (!w) return false;
    DestroyImpl(w);
    return true;
}

void PaintNow(Hwnd h) {
    WindowPrivate* d = Priv(h);
    if (!d || !d->outer || !d->outer->isVisible()) return;
    QWidget* top = d->outer->window();
    QElapsedTimer waited;
    // Gives the window system up to 300 ms, in turns of at most about 20 ms, and stops as soon as
    // the window is exposed. Painting earlier could be lost.
    waited.start();
    // The window system maps the window and asks for its paint; input waits.
    while (waited.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        if (top->windowHandle() && top->windowHandle()->isExposed()) break;
    }
    top->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void KeepShownWindowsPainted() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    static QElapsedTimer last;
    // At most one round in 200 ms, so it can be called from a tight loop. It paints directly and
    // does not run the event loop, so no input is handled here.
    if (last.isValid() && last.elapsed() < 200) return;
    last.start();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized()) w->repaint();
}

bool ShowWindow(Hwnd h, int cmd) {
    WindowPrivate* d = Priv(h);
    if (!d || !d->outer) return false;
    QWidget* o = d->outer;
    // The state before the call, which is also the answer. It looks at the widget's own setting
    // and not at whether its parent shows.
    bool was = o->isVisibleTo(o->parentWidget() ? o->parentWidget() : o) && !o->isHidden();
    if (o->isWindow() && cmd != SW_HIDE) {
        // Owned windows stay above their owner: the window that names them
        // its owner, else their parent's window on the screen. The window
        // system reads the link when the window is mapped.
        Hwnd owner = d->ownerDisable ? d->ownerDisable->owner : 0;
        if (!owner && d->self && d->self->ParentHandle()) owner = ModalOwnerOf(d->self->ParentHandle());
        if (owner && owner != h) KeepAboveOwner(o, WidgetOf(owner));
    }
    switch (cmd) {
        case SW_HIDE:
            o->hide();
            break;
        case SW_SHOWMAXIMIZED:
            o->showMaximized();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            o->showMinimized();
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            // showNormal also ends a maximised or minimised state, which only a top-level window
            // has.
            o->isWindow() ? o->showNormal() : o->show();
            break;
        default:
            o->show();
            break;
    }
    // Showing may have made the frame known, so the outer size is fitted again.
    if (o->isWindow() && cmd != SW_HIDE) FitOuterSize(*d);
    bool now = cmd != SW_HIDE;
    // The message is sent only when the state changed, and only if the window has survived being
    // shown.
    if (now != was && IsWindow(h)) SendMessage(h, WM_SHOWWINDOW, now ? 1 : 0, 0);
    return was;
}

bool IsWindowVisible(Hwnd h) {
    WindowPrivate* d = Priv(h);
    if (!d || !d->outer) return false;
    // A child shows only if every window above it does. The walk stops at the first window that is
    // not a child: a hidden owner does not make its pop-up invisible.
    for (Hwnd x = h; x; x = GetParent(x)) {
        WindowPrivate* xd = Priv(x);
        if (!xd || !xd->outer || xd->outer->isHidden()) return false;
        if (!(WindowFromHandle(x)->Style() & WS_CHILD)) break;
    }
    return true;
}

bool EnableWindow(Hwnd h, bool enable) {
    WindowPrivate* d = Priv(h);
    if (!d || !d->outer) return false;
    // Qt sets this attribute when the widget itself was disabled and not when just a parent is, so
    // a child of a disabled window still counts as enabled.
    bool wasDisabled = d->outer->testAttribute(Qt::WA_ForceDisabled);
    // Nothing to change: no WM_ENABLE is sent. The answer is the former disabled state, which
    // OwnerDisable relies on.
    if (wasDisabled == !enable) return wasDisabled;
    // A disabled window (the owner of a modal dialog) keeps no mouse
    // capture, nor do its children: the holder hears of the loss, so a
    // press whose release goes to the dialog does not stay half done.
    if (!enable)
        for (Hwnd c = GetCapture(); c; c = GetParent(c))
            if (c == h) {
                ReleaseCapture();
                break;
            }
    d->outer->setEnabled(enable);
    if (enable)
        d->attr.style &= ~std::uint32_t(WS_DISABLED);
    else
        d->attr.style |= WS_DISABLED;
    SendMessage(h, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsWindowEnabled(Hwnd h) {
    WindowPrivate* d = Priv(h);
    return d && d->outer && !d->outer->testAttribute(Qt::WA_ForceDisabled);
}

Hwnd GetParent(Hwnd h) {
    Window* w = WindowFromHandle(h);
    if (!w) return 0;
    std::uint32_t s = w->Style();
    // Children and pop-ups name their parent or owner; an overlapped window answers 0 even when it
    // was given an owner.
    if ((s & WS_CHILD) || (s & WS_POPUP)) return w->ParentHandle();
    return 0;
}

// Climbs as long as the window is a child. If a parent's handle is not in the table, the last
// window reached is the answer; an unknown h gives 0.
Hwnd GetTopLevel(Hwnd h) {
    Window* w = WindowFromHandle(h);
    while (w && (w->Style() & WS_CHILD)) {
        Window* p = WindowFromHandle(w->ParentHandle());
        if (!p) break;
        w = p;
    }
    return w ? w->Handle() : 0;
}

// Starts again from the beginning after each delete, because deleting one window also deletes its
// children, which may be in the set themselves.
void DeleteWindowsDueForDeletion() {
    // A window deletes itself from the pending set.
    while (!T().pendingDelete.empty()) delete *T().pendingDelete.begin();
}

std::vector<Hwnd> TopLevelWindows() {
    std::vector<Hwnd> v;
    for (auto& [h, w] : T().windows)
        if (!(w->Style() & WS_CHILD)) v.push_back(h);
    return v;
}

std::vector<Hwnd> ChildWindows(Hwnd parent) {
    std::vector<Hwnd> v;
    for (auto& [h, w] : T().windows)
        if ((w->Style() & WS_CHILD) && w->ParentHandle() == parent) v.push_back(h);
    return v;
}

std::string GetWindowText(Hwnd h) {
    Window* w = WindowFromHandle(h);
    if (!w) return std::string();
    // Asks by message and does not read the stored text, so a window that answers WM_GETTEXT
    // itself is heard.
    LResult len = SendMessage(h, WM_GETTEXTLENGTH);
    if (len <= 0) return std::string();
    std::string buf(size_t(len) + 1, '\0');
    LResult n = SendMessage(h, WM_GETTEXT, buf.size(), LParam(buf.data()));
    // Drops the NUL and keeps the result within the buffer, whatever the second answer says.
    buf.resize(size_t(std::clamp<LResult>(n, 0, len)));
    return buf;
}

bool SetWindowText(Hwnd h, std::string_view text) {
    if (!IsWindow(h)) return false;
    std::string s(text);
    return SendMessage(h, WM_SETTEXT, 0, LParam(s.c_str())) != 0;
}

int GetDlgCtrlID(Hwnd h) {
    Window* w = WindowFromHandle(h);
    return w ? w->Id() : 0;
}

// Looks at direct children only. If several share an id, the one created first is found, because
// the table is in creation order.
Hwnd GetDlgItem(Hwnd parent, int id) {
    for (auto& [h, w] : T().windows)
        if ((w->Style() & WS_CHILD) && w->ParentHandle() == parent && w->Id() == id) return h;
    return 0;
}

// Returns the window that had the focus. An unknown handle or 0 leaves the focus where it is.
Hwnd SetFocus(Hwnd h) {
    Hwnd old = GetFocus();
    WindowPrivate* d = Priv(h);
    if (d && d->client) d->client->setFocus(Qt::OtherFocusReason);
    return old;
}

Hwnd SetCapture(Hwnd h) {
    Hwnd old = T().capture;
    WindowPrivate* d = Priv(h);
    if (!d) return old;
    // Recorded before the former holder hears of its loss, so GetCapture already names the new
    // holder in that handler.
    T().capture = h;
    // The offscreen platform has no pointer to grab.
    if (d->client && d->client->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        d->client->grabMouse();
    if (old && old != h) SendMessage(old, WM_CAPTURECHANGED, 0, LParam(h));
    return old;
}

bool ReleaseCapture() {
    Hwnd old = T().capture;
    if (!old) return true;
    // Cleared before the message goes out, so a WM_CAPTURECHANGED handler that calls
    // ReleaseCapture again finds nothing to do.
    T().capture = 0;
    WindowPrivate* d = Priv(old);
    if (d && d->client && QWidget::mouseGrabber() == d->client) d->client->releaseMouse();
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// The stored handle is checked, so the answer is a window that still exists, or 0.
Hwnd GetCapture() { return IsWindow(T().capture) ? T().capture : 0; }

bool InvalidateWindow(Hwnd h, bool) {
    WindowPrivate* d = Priv(h);
    if (!d || !d->client) return false;
    d->client->update();
    return true;
}

std::uint32_t GetMessageTime() { return MessageClock(); }
Point GetMessagePos() { return CursorNow(); }
Point GetCursorPos() { return CursorNow(); }

// Goes by way of the screen. A handle of 0 or of a window that is gone stands for the screen
// itself, so 0 as from or to converts between screen and client coordinates.
Point MapWindowPoint(Hwnd from, Hwnd to, Point p) {
    Window* f = WindowFromHandle(from);
    Point screen = f ? f->ClientToScreen(p) : p;
    Window* t = WindowFromHandle(to);
    return t ? t->ScreenToClient(screen) : screen;
}

Size ScreenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    // A fixed size stands in when Qt reports no screen, so callers can still place and size
    // windows.
    if (!s) return Size{1024, 768};
    QRect g = s->geometry();
    return Size{g.width(), g.height()};
}

}  // namespace qrx
