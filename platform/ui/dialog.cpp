/*
 * Runs dialogs built from resource templates, modal or modeless. Creating the window makes the
 * widget, sizes it in dialog units and creates a control for each template line, after which the
 * bound variables are copied in; OK validates, copies them back and ends the dialog, while Cancel
 * only ends it. A modal run disables its owner and spins a nested event loop that ends through the
 * shared loop pointer and ended flag. Keys are handled ahead of the controls for default button,
 * Escape, Tab and radio groups. The placement code also serves the toolkit's own dialogs.
 */
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/window_icon.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {

DialogObserver& Observer() {
    static DialogObserver o;
    return o;
}

// The top-level or child widget of a dialog; painting and closing are handed on by window handle,
// so the window's message handling decides what happens instead of QDialog.
class DialogWidget : public RoutedWidget<QDialog> {
public:
    DialogWidget(QWidget* parent, Qt::WindowFlags f) : RoutedWidget<QDialog>(parent, f) {}

protected:
    void paintEvent(QPaintEvent* e) override { PaintThroughRunner(this, routeHwnd, e->rect()); }
    void closeEvent(QCloseEvent* e) override { RouteToolkitClose(routeHwnd, e); }
};

std::shared_ptr<const DialogTemplate> FindTemplate(const ResId& id, std::string_view module) {
    return ModuleResources(module).Dialog(id);
}

}  // namespace

void SetDialogObserver(DialogObserver observer) { Observer() = std::move(observer); }

// ---- transfer ----

void DialogTransfer::Text(int id, std::string* value) {
    // The binding keeps the bare pointer, so the variable must outlive every transfer of the
    // dialog.
    bindings_.push_back({id, [id, value](Dialog& d, TransferDirection dir) {
                             if (dir == TransferDirection::SetData)
                                 d.SetItemText(id, *value);
                             else
                                 *value = d.GetItemText(id);
                         }});
}

void DialogTransfer::Check(int id, int* state) {
    // Reading back from an id with no button stores BST_UNCHECKED, since IsButtonChecked answers
    // that; the list and combo bindings leave their data alone instead.
    bindings_.push_back({id, [id, state](Dialog& d, TransferDirection dir) {
                             if (dir == TransferDirection::SetData)
                                 d.CheckButton(id, *state);
                             else
                                 *state = d.IsButtonChecked(id);
                         }});
}

void DialogTransfer::List(int id, ListBoxData* data) {
    bindings_.push_back({id, [id, data](Dialog& d, TransferDirection dir) {
                             auto* lb = d.ItemAs<ListBoxControl>(id);
                             if (!lb) return;
                             if (dir == TransferDirection::SetData)
                                 lb->SetData(*data);
                             else
                                 lb->GetData(*data);
                         }});
}

void DialogTransfer::Combo(int id, ComboBoxData* data) {
    bindings_.push_back({id, [id, data](Dialog& d, TransferDirection dir) {
                             auto* cb = d.ItemAs<ComboBoxControl>(id);
                             if (!cb) return;
                             if (dir == TransferDirection::SetData)
                                 cb->SetData(*data);
                             else
                                 cb->GetData(*data);
                         }});
}

void DialogTransfer::ScrollPos(int id, int* pos) {
    bindings_.push_back({id, [id, pos](Dialog& d, TransferDirection dir) {
                             // The id may belong to a scroll bar or an up-down; with neither, the
                             // position stays untouched in both directions.
                             if (auto* sb = d.ItemAs<ScrollBarControl>(id)) {
                                 if (dir == TransferDirection::SetData)
                                     sb->SetPosition(*pos);
                                 else
                                     *pos = sb->GetPosition();
                             } else if (auto* ud = d.ItemAs<UpDownControl>(id)) {
                                 if (dir == TransferDirection::SetData)
                                     ud->SetPosition(*pos);
                                 else
                                     *pos = ud->GetPosition();
                             }
                         }});
}

void DialogTransfer::Apply(Dialog& dialog, TransferDirection dir) const {
    // Bindings run in the order they were added, so when two share a control the later one has the
    // last word.
    for (const Binding& b : bindings_) b.fn(dialog, dir);
}

// ---- Dialog ----

Dialog::Dialog(Window* parent, const ResId& resourceId, std::string_view module)
    : Dialog(parent, FindTemplate(resourceId, module)) {}

Dialog::Dialog(Hwnd parent, const ResId& resourceId, std::string_view module)
    : Dialog(parent, FindTemplate(resourceId, module)) {}

Dialog::Dialog(Window* parent, std::shared_ptr<const DialogTemplate> tmpl) : Window(parent), tmpl_(std::move(tmpl)) {
    SetClassName("#32770");
    if (tmpl_) {
        Attr().style = tmpl_->style;
        Attr().exStyle = tmpl_->exStyle;
        Attr().text = tmpl_->caption;
    } else {
        // A null template still gives a valid object, but MakeWidget then makes nothing, Execute
        // answers -1 and Create answers false unless a derived class overrides them.
        Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    }
}

Dialog::Dialog(Hwnd parent, std::shared_ptr<const DialogTemplate> tmpl) : Window(parent), tmpl_(std::move(tmpl)) {
    SetClassName("#32770");
    if (tmpl_) {
        Attr().style = tmpl_->style;
        Attr().exStyle = tmpl_->exStyle;
        Attr().text = tmpl_->caption;
    } else {
        Attr().style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    }
}

Dialog::~Dialog() {
    if (loop_) static_cast<QEventLoop*>(loop_)->quit();
}

QWidget* Dialog::MakeWidget(QWidget* parentWidget) {
    if (!tmpl_) return nullptr;
    std::uint32_t st = Style();
    Qt::WindowFlags f = Qt::Widget;
    if (!(st & WS_CHILD)) {
        // CustomizeWindowHint switches off the toolkit's default decorations, so the title, menu
        // and close button appear only as the style bits below add them.
        f = Qt::Dialog | Qt::CustomizeWindowHint;
        // WS_CAPTION is made of two bits, so both are compared; a plain test would take a window
        // with just a border for one with a title bar.
        if ((st & WS_CAPTION) == WS_CAPTION) f |= Qt::WindowTitleHint;
        if (st & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((st & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
    }
    auto* dw = new DialogWidget(parentWidget, f);
    dw->setFont(DialogFont(tmpl_->fontPoints, tmpl_->fontFace));
    // The units come from the same face and size the widget has just been given, so the mapped
    // rectangles fit the text drawn in them.
    units_ = BaseUnitsOfFont(tmpl_->fontPoints, tmpl_->fontFace);
    Rect client = MapDialogRect(Rect{0, 0, tmpl_->w, tmpl_->h});
    if (st & WS_THICKFRAME)
        dw->resize(client.Width(), client.Height());
    else
        dw->setFixedSize(client.Width(), client.Height());
    // Only a child dialog gets its template position here. A top-level one is placed later by
    // PlaceForShow, once its owner is known.
    if (st & WS_CHILD) {
        Rect pos = MapDialogRect(Rect{tmpl_->x, tmpl_->y, tmpl_->x, tmpl_->y});
        dw->move(pos.left, pos.top);
    }
    // Registered before the controls are made, because they are created as children of this
    // window.
    RegisterWindow(this, dw, dw, dw);
    MakeControls();
    return dw;
}

void Dialog::MakeControls() {
    for (const ControlTemplate& ct : tmpl_->controls) {
        Control* c = nullptr;
        // A control object the program built with this id is taken over before a new one is made.
        // Objects already created are passed over, so when two template lines share an id, the
        // second does not take the first line's object again.
        for (Window* k : Children()) {
            auto* kc = dynamic_cast<Control*>(k);
            if (kc && kc->FromResource() && kc->Id() == ct.id && !kc->IsCreated()) {
                c = kc;
                break;
            }
        }
        if (!c) c = MakeControlForTemplate(this, ct.cls, ct.id);
        if (!c) continue;
        WindowAttributes& a = c->Attr();
        // The template's values replace whatever the program had put in the object's attributes;
        // changes to style, text or place have to come after creation.
        a.style = ct.style;
        a.exStyle = ct.exStyle;
        a.text = ct.text;
        a.id = ct.id;
        // Both edges are mapped and the size is taken from the mapped edges. With x 10 and w 50
        // the right edge is mapped from 60, the same value a neighbour starting at 60 gets, so
        // rounding opens no gap between them.
        Rect px = MapDialogRect(Rect{ct.x, ct.y, ct.x + ct.w, ct.y + ct.h});
        a.x = px.left;
        a.y = px.top;
        a.w = px.Width();
        a.h = px.Height();
        c->Create();
        auto* st = dynamic_cast<StaticControl*>(c);
        // The low five bits of a static's style hold its type as a number rather than as flags,
        // hence the mask and the equality test.
        if (st && (ct.style & 0x1F) == SS_ICON) st->SetIconFile(IconFileOf(tmpl_->module, ct.text));
    }
}

void Dialog::SetupWindow() {
    Window::SetupWindow();
    // Fills the controls from the bound variables; CmOk makes the opposite transfer. A derived
    // class that sets control contents after calling this base method overrides the bound values.
    TransferData(TransferDirection::SetData);
}

void Dialog::TransferData(TransferDirection dir) { transfer_.Apply(*this, dir); }

namespace {

// The window a dialog without an owner was opened from: the program's
// active window, when it is one of ours and shown (and not the dialog).
QWidget* OpeningWindow(const QWidget* self) {
    QWidget* active = ActiveOwnWindow();
    return active != self ? active : nullptr;
}

// The screen area a window over `owner` stays on: the available area of
// the owner's screen, else of the first screen.
QRect ScreenAreaFor(const QWidget* owner) {
    QScreen* s = owner ? owner->screen() : nullptr;
    // A missing owner or screen falls back step by step, and the fixed rectangle at the end gives
    // the placement arithmetic a usable area even with no screen at all.
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Built from width and height because QRect's right() is left + width - 1: a rectangle at 0 of
// width 100 answers 99 there.
Rect RectOf(const QRect& r) { return RectFromXYWH(r.x(), r.y(), r.width(), r.height()); }

// The owner's top-level widget: the top-level window of `owner`, else the
// window the dialog was opened from.
QWidget* OwnerWidgetFor(QWidget* self, Hwnd owner) {
    const Hwnd top = owner ? GetTopLevel(owner) : 0;
    QWidget* o = top ? WidgetOf(top) : nullptr;
    if (o) o = o->window();
    // A dialog is never its own owner, and a hidden owner does not count either; in both cases the
    // window it was opened from is tried.
    if (o == self) o = nullptr;
    return o && o->isVisible() ? o : OpeningWindow(self);
}

// Whether the window manager puts a frame round the window.
bool GetsAFrame(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return !(w->windowFlags() & Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip &&
           type != Qt::SplashScreen;
}

// The frame round the window: the one the window manager gave it, or,
// before it has one, the one its owner has.
QMargins FrameOf(const QWidget* w, const QWidget* o) {
    const QRect inner = w->geometry(), outer = w->frameGeometry();
    // Differing rectangles mean the frame is already there and can be measured. Equal ones are
    // also right for a window that gets no frame, and with no owner to copy from they give margins
    // of zero.
    if (outer != inner || !GetsAFrame(w) || !o)
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    // The owner's frame stands in for the one to come: an owner with its inner left at 108 and
    // outer left at 100 gives a left margin of 8.
    const QRect oi = o->geometry(), oo = o->frameGeometry();
    return QMargins(oi.left() - oo.left(), oi.top() - oo.top(), oo.right() - oi.right(), oo.bottom() - oi.bottom());
}

// Puts the window, frame included, where `place` says for its framed size.
// The window's own area is what is placed: a position that counts the
// frame cannot be kept by a window not framed yet.
template <class Place>
void PutFramed(QWidget* w, const QWidget* o, Place place) {
    const QMargins m = FrameOf(w, o);
    const QSize inner = w->size();
    // The callback sees the framed size and answers the outer corner. An inner 300 by 200 with
    // margins 8, 30, 8, 8 is offered as 316 by 238; an answer of (100, 50) puts the inner area at
    // (108, 80).
    const Point at = place(Size{inner.width() + m.left() + m.right(), inner.height() + m.top() + m.bottom()});
    w->setGeometry(QRect(QPoint(at.x + m.left(), at.y + m.top()), inner));
}

// Where the window is put: over the owner, kept on screen.
void MoveOverOwner(QWidget* w, QWidget* o) {
    const Rect screen = RectOf(ScreenAreaFor(o));
    // Without an owner the screen area itself takes its place, which centres the window on the
    // screen.
    const Rect around = o ? RectOf(o->frameGeometry()) : screen;
    PutFramed(w, o, [&](Size framed) { return CentredOver(around, framed, screen); });
}

// The toolkit's own dialogs (message boxes, file choosers) are placed over
// their owner the same way, once they have their size, just before their
// window is shown.
class ToolkitDialogPlacement : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Show events reach both the widget and its native window, so only the window's is used.
        // Spontaneous ones come from the window system, for instance on restoring from minimised,
        // and must not move a dialog the user has placed.
        if (e->type() != QEvent::Show || e->spontaneous() || !o->isWindowType()) return false;
        auto* window = static_cast<QWindow*>(o);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != window) continue;
            auto* d = qobject_cast<QDialog*>(top);
            // A toolkit dialog without a parent keeps the place the toolkit chose.
            QWidget* parent = d ? d->parentWidget() : nullptr;
            // Ours are placed as they are made.
            if (parent && WidgetOf(HandleOfWidget(d)) != d) MoveOverOwner(d, parent->window());
            break;
        }
        // The event is never swallowed, or the window would miss its own show handling.
        return false;
    }
};

// A modal dialog sits over its owner; a template position counts from the
// owner's client area. Either way the whole dialog stays on the screen.
void Place(Dialog& d, Hwnd owner) {
    QWidget* w = WidgetOf(d.Handle());
    if (!w) return;
    const DialogTemplate* t = d.Template();
    QWidget* o = OwnerWidgetFor(w, owner);
    // A template position of (0, 0) counts as none, and DS_CENTER overrides any position; such
    // dialogs are centred, as is one with no owner to count from.
    if (t && (t->x || t->y) && !(t->style & DS_CENTER) && o) {
        Rect p = d.MapDialogRect(Rect{t->x, t->y, t->x, t->y});
        const QPoint g = o->mapToGlobal(QPoint(p.left, p.top));
        const Rect screen = RectOf(ScreenAreaFor(o));
        PutFramed(w, o, [&](Size framed) {
            // A rectangle of the dialog's own framed size makes the centring add nothing, (framed
            // - framed) / 2 = 0, so only the step that keeps the window on the screen has an
            // effect.
            return CentredOver(RectFromXYWH(g.x(), g.y(), framed.cx, framed.cy), framed, screen);
        });
        return;
    }
    MoveOverOwner(w, o);
}

}  // namespace

Point CentredOver(const Rect& owner, Size size, const Rect& screen) {
    // Half of what is left, rounded towards the owner's top-left corner.
    auto centre = [](int from, int span, int extent) {
        // Widened before subtracting so extreme coordinates cannot overflow. From 100, span 401
        // and extent 200 give 100 + 201 / 2 = 200; with span and extent exchanged, 100 - 201 / 2 =
        // 0, as the division drops the half.
        return static_cast<long long>(from) + (static_cast<long long>(span) - extent) / 2;
    };
    // Back inside the screen: the far edge first, so a window larger than
    // the screen keeps its top-left corner on it.
    auto keep = [](long long at, int extent, int low, int high) {
        // On a screen from 0 to 1000, an extent of 300 at 800 would end at 1100 and moves to 700.
        // An extent of 1200 first goes to -200 or stays left of that, and the second test brings
        // it to 0.
        if (at + extent > high) at = static_cast<long long>(high) - extent;
        if (at < low) at = low;
        return static_cast<int>(at);
    };
    return Point{keep(centre(owner.left, owner.Width(), size.cx), size.cx, screen.left, screen.right),
                 keep(centre(owner.top, owner.Height(), size.cy), size.cy, screen.top, screen.bottom)};
}

void EnsureToolkitDialogPlacement() {
    static bool installed = false;
    // A call before the application object exists does nothing and leaves the flag clear, so a
    // later call can still install the filter; after that, further calls add no second one.
    if (installed || !qApp) return;
    auto* placement = new ToolkitDialogPlacement;
    placement->setParent(qApp);  // goes with the application
    qApp->installEventFilter(placement);
    installed = true;
}

bool PlaceOverOwner(Hwnd window, Hwnd owner) {
    QWidget* w = WidgetOf(window);
    // Child windows are refused, since their position counts from their parent and not from the
    // screen.
    if (!w || !w->isWindow()) return false;
    MoveOverOwner(w, OwnerWidgetFor(w, owner));
    return true;
}

void Dialog::PlaceForShow(Hwnd owner) { Place(*this, owner); }

int Dialog::Execute() {
    if (!tmpl_ || IsCreated()) return -1;
    // Told to end, the program opens no dialog more.
    if (EndingSignal()) return IDCANCEL;
    modal_ = true;
    ended_ = false;
    // Stays -1 when the window is destroyed without EndDialog, so the caller can tell that from an
    // answer.
    result_ = -1;
    // Without WS_CHILD MakeWidget builds a top-level window, and without WS_VISIBLE the style does
    // not ask for it to be shown before it is placed; Show comes further down.
    Attr().style = (Attr().style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    const Hwnd placeOver = GetTopLevel(ParentHandle());
    // The window the user sees is the one held, whatever the dialog's
    // parent: it takes no input while the dialog runs, and the window
    // system keeps the dialog above it.
    const Hwnd owner = ModalOwnerOf(ParentHandle());
    if (!Window::Create()) {
        modal_ = false;
        return -1;
    }
    Hwnd self = Handle();
    // Held by pointer so the owner can be enabled again at a chosen moment below, ahead of
    // Destroy, and not at the end of the scope.
    std::unique_ptr<OwnerDisable> hold;
    if (owner && IsWindow(owner)) {
        hold = std::make_unique<OwnerDisable>(owner);
        KeepAboveOwner(WidgetOf(self), WidgetOf(owner));
    }
    PlaceForShow(placeOver);
    // A system-modal template keeps every window of the program out of reach.
    if (QWidget* w = WidgetOf(self); w && (Style() & DS_SYSMODAL)) w->setWindowModality(Qt::ApplicationModal);
    Show(SW_SHOW);
    // Setup and show handlers may already have ended or destroyed the dialog, so both are checked
    // here and again before each later stage.
    if (IsWindow(self) && !ended_) MoveFocus(true);
    running_ = true;
    // The observer sees the dialog shown but before its loop starts; it may call EndDialog, in
    // which case the loop is never entered.
    if (Observer() && IsWindow(self) && !ended_) Observer()(*this);
    if (!ended_ && IsWindow(self)) {
        ModalRun run(self, [this] { EndDialog(IDCANCEL); });
        QEventLoop loop;
        // Points to a local object, so it is set only round exec(). EndDialog, WM_DESTROY and the
        // destructor use it to stop the loop.
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
    running_ = false;
    // The owner comes back before the dialog goes, as on the system, and
    // takes the focus the dialog had.
    hold.reset();
    Destroy();
    modal_ = false;
    // An owner that something else still keeps disabled, or that is hidden, is not activated.
    if (owner && IsWindow(owner) && IsWindowEnabled(owner))
        if (QWidget* o = WidgetOf(owner); o && o->isVisible()) o->activateWindow();
    // An answer that came after an ending signal is refused: nothing is
    // done on it.
    return EndingSignal() ? IDCANCEL : result_;
}

bool Dialog::Create() {
    if (!tmpl_) return false;
    // Makes EndDialog destroy the window at once, as no Execute is waiting to do it.
    modal_ = false;
    if (!Window::Create()) return false;
    if (!(Style() & WS_CHILD)) PlaceForShow(GetTopLevel(ParentHandle()));
    if (Observer()) Observer()(*this);
    return true;
}

void Dialog::EndDialog(int result) {
    // A modal dialog is only hidden and its loop told to stop; Execute destroys the window after
    // the loop returns, so handlers still on the stack keep a live window. Before the loop exists,
    // the ended flag alone keeps it from starting. A modeless dialog is destroyed within this
    // call, so callers must not use its controls afterwards.
    if (modal_) {
        result_ = result;
        ended_ = true;
        if (QWidget* w = WidgetOf(Handle())) w->hide();
        if (loop_) static_cast<QEventLoop*>(loop_)->quit();
        return;
    }
    result_ = result;
    Destroy();
}

Hwnd Dialog::ItemHandle(int id) const { return GetDlgItem(Handle(), id); }

Window* Dialog::Item(int id) const {
    // Child objects are searched first and only when created, as an object still waiting for its
    // template line has no window yet; the handle lookup covers the rest.
    for (Window* k : Children())
        if (k->Id() == id && k->IsCreated()) return k;
    return WindowFromHandle(ItemHandle(id));
}

std::string Dialog::GetItemText(int id) const { return GetWindowText(ItemHandle(id)); }

void Dialog::SetItemText(int id, std::string_view text) { SetWindowText(ItemHandle(id), text); }

int Dialog::GetItemInt(int id, bool* ok) const {
    std::string t = GetItemText(id);
    size_t a = t.find_first_not_of(" \t");
    size_t b = t.find_last_not_of(" \t");
    t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    char* end = nullptr;
    // The whole trimmed text must be a number: " 42 " gives 42, while "12a" stops at the a and
    // fails. Empty text fails as well, and each failure answers 0, so only ok tells it from a real
    // zero.
    long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    bool good = !t.empty() && end && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX;
    if (ok) *ok = good;
    return good ? int(v) : 0;
}

void Dialog::SetItemInt(int id, int value) {
    // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes suffice.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    SetItemText(id, buf);
}

int Dialog::IsButtonChecked(int id) const {
    auto* b = ItemAs<ButtonControl>(id);
    return b ? b->GetCheck() : BST_UNCHECKED;
}

void Dialog::CheckButton(int id, int state) {
    if (auto* b = ItemAs<ButtonControl>(id)) b->SetCheck(state);
}

void Dialog::CheckRadioButton(int first, int last, int id) {
    // The group is the range of ids, both ends included, not the WS_GROUP order. An id outside the
    // range leaves every button in it unchecked.
    for (Window* k : Children()) {
        auto* b = dynamic_cast<ButtonControl*>(k);
        if (b && b->IsCreated() && b->Id() >= first && b->Id() <= last)
            b->SetCheck(b->Id() == id ? BST_CHECKED : BST_UNCHECKED);
    }
}

LResult Dialog::SendItemMessage(int id, unsigned msg, WParam w, LParam l) {
    return qrx::SendMessage(ItemHandle(id), msg, w, l);
}

int Dialog::DefaultButtonId() const {
    for (Window* k : Children()) {
        auto* b = dynamic_cast<ButtonControl*>(k);
        if (b && b->IsCreated() && b->IsDefault()) return b->Id();
    }
    // IDOK is answered even when no button has it, so Enter still sends the OK command in a dialog
    // without a default button.
    return IDOK;
}

void Dialog::MoveFocus(bool forward) {
    std::vector<Hwnd> stops;
    // The stops follow the order in which ChildWindows lists the children; hidden, disabled and
    // non-tab-stop ones are left out.
    for (Hwnd h : ChildWindows(Handle())) {
        Window* w = WindowFromHandle(h);
        if (w && (w->Style() & WS_TABSTOP) && IsWindowVisible(h) && IsWindowEnabled(h)) stops.push_back(h);
    }
    if (stops.empty()) return;
    Hwnd focus = GetFocus();
    auto it = std::find(stops.begin(), stops.end(), focus);
    size_t next;
    // When the focus is on none of the stops, forward takes the first and backward the last. Going
    // back adds the count before taking one off, so the unsigned index cannot wrap: with three
    // stops, from 0 it is (0 + 3 - 1) % 3 = 2.
    if (it == stops.end())
        next = forward ? 0 : stops.size() - 1;
    else if (forward)
        next = (size_t(it - stops.begin()) + 1) % stops.size();
    else
        next = (size_t(it - stops.begin()) + stops.size() - 1) % stops.size();
    qrx::SetFocus(stops[next]);
    // Moving into an edit selects its text, as the dialog manager does.
    if (auto* e = dynamic_cast<EditControl*>(WindowFromHandle(stops[next])); e && !e->IsMultiLine())
        e->SetSelection(0, -1);
}

bool Dialog::PreProcessMsg(Msg& m) {
    if (m.message == WM_KEYDOWN) {
        // A control may ask for keys the dialog would take (WM_GETDLGCODE).
        unsigned code = 0;
        if (m.hwnd != Handle() && IsWindow(m.hwnd))
            code = unsigned(qrx::SendMessage(m.hwnd, WM_GETDLGCODE, m.wParam, LParam(&m)));
        // The control's answer runs its own code, which may have destroyed the dialog; the key
        // then counts as handled and nothing further is done with it.
        if (!IsWindow(Handle())) return true;
        if (code & DLGC_WANTALLKEYS) return Window::PreProcessMsg(m);
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        switch (m.wParam) {
            case VK_RETURN: {
                // A push button with the focus takes Enter itself, whether or not it is the
                // default one; the default button is looked up only for other controls.
                if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                    SendCommand(Handle(), GetDlgCtrlID(m.hwnd), BN_CLICKED, m.hwnd);
                    return true;
                }
                int id = DefaultButtonId();
                Hwnd bh = ItemHandle(id);
                // A disabled default button swallows Enter, so the key cannot trigger what the
                // button itself would refuse.
                if (bh && !IsWindowEnabled(bh)) return true;
                SendCommand(Handle(), id, BN_CLICKED, bh);
                return true;
            }
            case VK_ESCAPE: {
                // Escape works without a Cancel button too: the handle is then 0 and the command
                // is sent all the same. Only a disabled button blocks it.
                Hwnd bh = ItemHandle(IDCANCEL);
                if (bh && !IsWindowEnabled(bh)) return true;
                SendCommand(Handle(), IDCANCEL, BN_CLICKED, bh);
                return true;
            }
            case VK_TAB:
                // Ctrl+Tab, and Tab in a control that asks for it, fall through to the ordinary
                // handling.
                if (ctrl || (code & DLGC_WANTTAB)) break;
                MoveFocus(GetKeyState(VK_SHIFT) >= 0);
                return true;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                // From a radio button the arrows walk its group; an automatic
                // radio button reached this way is chosen, as by a click.
                if ((code & DLGC_WANTARROWS) || !(code & DLGC_RADIOBUTTON)) break;
                // Right and down go forward, left and up backward. Getting the same control back
                // means the group has no other usable one, and the key ends there.
                const Hwnd next = NextGroupItem(m.hwnd, m.wParam == VK_RIGHT || m.wParam == VK_DOWN);
                if (next == m.hwnd) return true;
                qrx::SetFocus(next);
                auto* b = dynamic_cast<ButtonControl*>(WindowFromHandle(next));
                // Click notifies the parent as a person's choice does; a button already checked is
                // passed over so that no needless notification goes out.
                if (b && b->ButtonType() == BS_AUTORADIOBUTTON && b->GetCheck() != BST_CHECKED) b->Click();
                return true;
            }
            default:
                break;
        }
    }
    return Window::PreProcessMsg(m);
}

LResult Dialog::WindowProc(Msg& m) {
    // A window destroyed from elsewhere must also release Execute, or its loop would run on with
    // no dialog. Execute's own Destroy does not come in here, because the loop pointer is cleared
    // by then.
    if (m.message == WM_DESTROY && loop_) {
        ended_ = true;
        static_cast<QEventLoop*>(loop_)->quit();
    }
    return Window::WindowProc(m);
}

LResult Dialog::DefWindowProc(Msg& m) {
    switch (m.message) {
        case WM_COMMAND: {
            int id = int(LoWord(m.wParam));
            if (id == IDOK) {
                CmOk();
            } else if (id == IDCANCEL) {
                CmCancel();
            }
            return 0;
        }
        case WM_CLOSE:
            // Closing becomes a Cancel command, so it takes the same path as the Cancel button and
            // an override of CmCancel covers both.
            SendCommand(Handle(), IDCANCEL, BN_CLICKED, ItemHandle(IDCANCEL));
            return 0;
        default:
            return Window::DefWindowProc(m);
    }
}

void Dialog::CmOk() {
    // Validation comes first so that rejected input never reaches the bound variables, and the
    // transfer comes before EndDialog, which in a modeless dialog destroys the controls it reads.
    if (!CanClose()) return;
    TransferData(TransferDirection::GetData);
    EndDialog(IDOK);
}

// Neither validates nor transfers, so the bound variables keep the values they had.
void Dialog::CmCancel() { EndDialog(IDCANCEL); }

bool Dialog::CanClose() {
    for (Window* k : Children()) {
        auto* e = dynamic_cast<EditControl*>(k);
        // Stops at the first edit that fails, so the user gets one message and the focus lands on
        // that edit. Edits without a validator are not judged.
        if (e && e->IsCreated() && e->GetValidator() && !e->IsValid(true)) return false;
    }
    return true;
}

}  // namespace qrx
