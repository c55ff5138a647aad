// Control base, static texts, buttons, scroll bars and up-down controls.
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVariant>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint_hook.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {

// A single ampersand marks the next letter as a mnemonic and is dropped, and a doubled one stands
// for a literal ampersand: "&Open" gives "Open", "A&&B" gives "A&B", and a lone one at the end
// vanishes. Labels and group titles need this, while push, check and radio buttons hand the raw
// text to Qt, which reads the marks itself.
QString WithoutMnemonics(const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// With neither width nor height positive the widget keeps the geometry Qt gave it. Otherwise a
// negative side counts as zero, so -5 by 20 becomes 0 by 20.
void ApplyGeometry(QWidget* w, const WindowAttributes& a) {
    if (a.w > 0 || a.h > 0) w->setGeometry(a.x, a.y, std::max(0, a.w), std::max(0, a.h));
}

// Sends the notification of a control to its parent by handle, so a
// handler that destroys the control does not leave us on a dead object.
void Notify(Hwnd h, unsigned code) {
    Hwnd p = GetParent(h);
    if (p && IsWindow(h)) SendCommand(p, GetDlgCtrlID(h), code, h);
}

class LabelWidget : public RoutedWidget<QLabel> {
public:
    using RoutedWidget<QLabel>::RoutedWidget;
    // A framed text one line high: the label's indent (the room that keeps
    // the letters off the frame) is taken on the left only, so the line is
    // not pushed down past the frame's bottom.
    bool framedText = false;

protected:
    void resizeEvent(QResizeEvent* e) override {
        RoutedWidget<QLabel>::resizeEvent(e);
        if (!framedText) return;
        // With a font 16 high and a frame 1 wide the limit is 2 * 16 + 2 * 1 = 34: a label 20 high
        // is centred as one line, one 40 high starts at the top.
        const bool oneLine = height() < 2 * fontMetrics().height() + 2 * frameWidth();
        const Qt::Alignment vertical = oneLine ? Qt::AlignVCenter : Qt::AlignTop;
        // The alignment is set only when it differs, so an ordinary resize does not lay the text
        // out again. The horizontal part is carried over.
        if ((alignment() & Qt::AlignVertical_Mask) != vertical)
            setAlignment((alignment() & ~Qt::AlignVertical_Mask) | vertical);
    }
};

// The type is a number held in the masked bits, not a set of flags, so it has to be compared for
// equality after the mask has removed flags such as BS_LEFTTEXT.
std::uint32_t TypeOf(std::uint32_t style) { return style & BS_TYPEMASK; }

// Both the automatic and the manual kinds count; they differ later, in whether a click changes the
// state by itself.
bool IsCheckType(std::uint32_t t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsRadioType(std::uint32_t t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

class PushWidget : public RoutedWidget<QPushButton> {
public:
    using RoutedWidget<QPushButton>::RoutedWidget;
    // Copied from the style by MakeWidget and SetButtonType; paintEvent looks at this copy and not
    // at the style.
    bool ownerDraw = false;

protected:
    // An owner-drawn button is painted by its parent through DrawOwnerItem. Without the owner-draw
    // type, a paint factory or a living parent, Qt's own button drawing is used, so the button
    // stays visible.
    void paintEvent(QPaintEvent* e) override {
        PaintDcRunner run = GetPaintDcFactory();
        Hwnd h = routeHwnd;
        Window* parent = WindowFromHandle(GetParent(h));
        if (!ownerDraw || !run || !parent) {
            QPushButton::paintEvent(e);
            return;
        }
        DrawItem item;
        item.ctlType = 4;
        item.ctlId = GetDlgCtrlID(h);
        item.itemId = 0;
        item.hwndItem = h;
        item.rect = Rect{0, 0, width(), height()};
        // The state bits add up: a pressed button that has the focus carries both kSelected and
        // kHasFocus.
        if (isDown()) item.state |= DrawItem::kSelected;
        if (hasFocus()) item.state |= DrawItem::kHasFocus;
        if (!isEnabled()) item.state |= DrawItem::kDisabled;
        QPainter painter(this);
        // The parent is looked up again by handle inside the callback, so no pointer fetched
        // before the callback began is used for drawing.
        run(painter, *this, [&](Dc& dc) {
            if (Window* p = WindowFromHandle(GetParent(h))) WindowAccess::DrawOwnerItem(p, item, dc);
        });
    }
};

// Declared ahead because RadioWidget calls it, while its body needs GroupOf, which comes further
// down.
void UncheckGroupSiblings(Hwnd self);

class CheckWidget : public RoutedWidget<QCheckBox> {
public:
    using RoutedWidget<QCheckBox>::RoutedWidget;
    // Must stay in step with the style's type bits, since nextCheckState decides by this field.
    // MakeWidget and SetButtonType set it.
    std::uint32_t type = BS_AUTOCHECKBOX;

protected:
    // The system's order: unchecked, checked, indeterminate, unchecked.
    void nextCheckState() override {
        // Qt calls this on a click before it emits clicked, so an automatic box already has its
        // new state when the parent gets BN_CLICKED. BS_CHECKBOX and BS_3STATE match neither
        // branch and stay as they are until SetCheck is called.
        if (type == BS_AUTOCHECKBOX) {
            setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
        } else if (type == BS_AUTO3STATE) {
            Qt::CheckState s = checkState();
            setCheckState(s == Qt::Unchecked ? Qt::Checked : s == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
        }
    }
};

class RadioWidget : public RoutedWidget<QRadioButton> {
public:
    using RoutedWidget<QRadioButton>::RoutedWidget;
    std::uint32_t type = BS_AUTORADIOBUTTON;

protected:
    void nextCheckState() override {
        // A manual radio button does not change on a click; the parent hears of the click and sets
        // the check itself.
        if (type != BS_AUTORADIOBUTTON) return;
        setChecked(true);
        // Qt's own exclusivity is switched off in MakeWidget, so the rest of the group has to be
        // cleared here.
        UncheckGroupSiblings(routeHwnd);
    }
};

// Drawn as the system draws a group box: an etched frame whose top line
// runs through the middle of the title, so the room inside is the room
// the template gave.
class GroupWidget : public RoutedWidget<QGroupBox> {
public:
    using RoutedWidget<QGroupBox>::RoutedWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFontMetrics fm(font());
        QString text = title();
        int top = fm.height() / 2;
        // Two pixels are left free at the right and bottom because drawRect with a thin pen
        // reaches one pixel past the rectangle and the light copy is shifted by one more. In a box
        // 100 wide the dark frame covers columns 0 to 98 and the light one 1 to 99.
        QRect frame = rect().adjusted(0, top, -2, -2);
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(frame);
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(frame.translated(1, 1));
        if (text.isEmpty()) return;
        // The title starts one average letter from the left. The 4 extra pixels leave 2 on either
        // side of the centred text.
        QRect tr(fm.averageCharWidth(), 0, fm.horizontalAdvance(text) + 4, fm.height());
        // Painting the background over the frame makes the gap in the top line, so this has to
        // come after both rectangles and before the text.
        p.fillRect(tr, palette().color(QPalette::Window));
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(tr, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
};

// The radio buttons of a group: from the nearest sibling at or before the
// button that starts a group up to the next one that starts another.
std::vector<Hwnd> GroupOf(Hwnd self) {
    std::vector<Hwnd> sibs = ChildWindows(GetParent(self));
    auto it = std::find(sibs.begin(), sibs.end(), self);
    // A handle that is not among its parent's children gives an empty group, which callers must
    // expect.
    if (it == sibs.end()) return {};
    size_t i = size_t(it - sibs.begin());
    // With siblings 0 to 5 and WS_GROUP on 1 and 4, a button at 2 walks back to 1 and forward to
    // 4, giving 1, 2 and 3. When no sibling before it starts a group, the walk ends at the first
    // child.
    size_t first = i;
    while (first > 0 && !(WindowFromHandle(sibs[first])->Style() & WS_GROUP)) --first;
    // The forward search begins after the button itself; otherwise a button carrying WS_GROUP
    // would end its own group at once.
    size_t last = i + 1;
    while (last < sibs.size() && !(WindowFromHandle(sibs[last])->Style() & WS_GROUP)) ++last;
    return std::vector<Hwnd>(sibs.begin() + long(first), sibs.begin() + long(last));
}

void UncheckGroupSiblings(Hwnd self) {
    for (Hwnd h : GroupOf(self)) {
        if (h == self) continue;
        auto* b = dynamic_cast<ButtonControl*>(WindowFromHandle(h));
        // GroupOf returns whatever siblings lie in the span, so other kinds of control are
        // filtered out here. SetCheck does not raise Qt's clicked signal, so the cleared buttons
        // send no BN_CLICKED.
        if (b && IsRadioType(b->ButtonType())) b->SetCheck(BST_UNCHECKED);
    }
}

class ScrollWidget : public RoutedWidget<QScrollBar> {
public:
    using RoutedWidget<QScrollBar>::RoutedWidget;
};

// Shared by scroll bars and up-down controls. The code and position travel together in wParam and
// the sender's handle in lParam; the orientation picks the message. Nothing is sent without a
// parent or once the handle is dead.
void NotifyScrollParent(Hwnd h, bool vertical, unsigned code, int pos) {
    Hwnd p = GetParent(h);
    if (p && IsWindow(h)) SendMessage(p, vertical ? WM_VSCROLL : WM_HSCROLL, MakeWParam(code, unsigned(pos)), LParam(h));
}

}  // namespace

// Finds the next visible and enabled member of the group in the given direction, going round at
// the ends. The result is the button itself when it is in no group or no other member qualifies.
Hwnd NextGroupItem(Hwnd self, bool forward) {
    const std::vector<Hwnd> group = GroupOf(self);
    const auto it = std::find(group.begin(), group.end(), self);
    if (it == group.end()) return self;
    const size_t n = group.size(), at = size_t(it - group.begin());
    for (size_t step = 1; step < n; ++step) {
        // In a group of 4, forward from index 3 gives (3 + 1) % 4 = 0 and backward from 0 gives (0
        // + 4 - 1) % 4 = 3. Adding n first keeps the unsigned subtraction from going below zero.
        const Hwnd h = group[forward ? (at + step) % n : (at + n - step) % n];
        if (IsWindowVisible(h) && IsWindowEnabled(h)) return h;
    }
    return self;
}

// ---- Control ----

Control::Control(Window* parent, int id, std::string_view text, int x, int y, int w, int h) : Window(parent, text) {
    // No widget is made here. The values wait in the attributes, from which MakeWidget later takes
    // the style, text and geometry.
    WindowAttributes& a = Attr();
    a.style = WS_CHILD | WS_VISIBLE;
    a.id = id;
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
}

// For a control described by a dialog template: only the id is known here, so text and geometry
// keep their defaults and the control is marked as coming from a template.
Control::Control(Window* parent, int resourceId) : Window(parent), fromResource_(true) {
    Attr().style = WS_CHILD | WS_VISIBLE;
    Attr().id = resourceId;
    WindowAccess::D(this).fromTemplate = true;
}

void Control::NotifyParent(unsigned code) { Notify(Handle(), code); }

LResult Control::DefWindowProc(Msg& m) { return Window::DefWindowProc(m); }

// ---- StaticControl ----

StaticControl::StaticControl(Window* parent, int id, std::string_view text, int x, int y, int w, int h)
    : Control(parent, id, text, x, y, w, h) {
    SetClassName("Static");
}

StaticControl::StaticControl(Window* parent, int resourceId) : Control(parent, resourceId) { SetClassName("Static"); }

// Turns the style bits into label settings. The order matters: the frame shapes come first,
// because framedText is worked out from the frame width that results.
QWidget* StaticControl::MakeWidget(QWidget* parent) {
    auto* l = new LabelWidget(parent);
    l->isControl = true;
    std::uint32_t s = Style();
    l->setFocusPolicy(Qt::NoFocus);
    Qt::Alignment al = Qt::AlignTop;
    // The low two bits are read as the alignment; a value other than centre or right falls back to
    // left.
    switch (s & 0x3) {
        case SS_CENTER: al |= Qt::AlignHCenter; break;
        case SS_RIGHT: al |= Qt::AlignRight; break;
        default: al |= Qt::AlignLeft; break;
    }
    l->setAlignment(al);
    std::uint32_t kind = s & 0x1F;
    if (kind == SS_BLACKFRAME) l->setFrameShape(QFrame::Box);
    if (kind == SS_ETCHEDHORZ) {
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
    }
    // The kinds up to SS_RIGHT are the plain left, centred and right texts, and these wrap.
    if (kind <= SS_RIGHT) l->setWordWrap(true);
    // Applied after the kind's own frame, so SS_SUNKEN replaces the box or line shape chosen
    // above.
    if (s & SS_SUNKEN) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
    }
    l->framedText = l->frameWidth() > 0 && kind != SS_ETCHEDHORZ;
    QString t = ToQ(Attr().text);
    // The text of an icon is kept in the attributes but not shown. SS_NOPREFIX keeps ampersands as
    // they were written.
    if (kind != SS_ICON) l->setText((s & SS_NOPREFIX) ? t : WithoutMnemonics(t));
    ApplyGeometry(l, Attr());
    RegisterWindow(this, l, l, l);
    return l;
}

bool StaticControl::SetIcon(std::string_view module, const ResId& icon) {
    const ImageResource* img = ModuleResources(module).Icon(icon);
    return img && SetIconFile(img->file);
}

// Needs the widget to exist. When the label is missing, the path empty or the picture unreadable
// it returns false before anything is changed, so the old content stays.
bool StaticControl::SetIconFile(const std::string& linuxPath) {
    auto* l = qobject_cast<QLabel*>(WidgetOf(Handle()));
    if (!l || linuxPath.empty()) return false;
    QPixmap pm(QString::fromStdString(linuxPath));
    if (pm.isNull()) return false;
    // The kind bits become SS_ICON whatever the control was before. IconSize and WM_SETTEXT go by
    // this, so without it the next text would replace the picture.
    Attr().style = (Attr().style & ~std::uint32_t(0x1F)) | SS_ICON;
    l->setFrameShape(QFrame::NoFrame);
    l->setWordWrap(false);
    l->setPixmap(pm);
    // The control takes the size of the picture, not the size it was created with.
    l->resize(pm.size());
    return true;
}

Size StaticControl::IconSize() const {
    auto* l = qobject_cast<QLabel*>(WidgetOf(Handle()));
    if (!l || (Style() & 0x1F) != SS_ICON) return {};
    QPixmap pm = l->pixmap();
    if (pm.isNull()) return {};
    return Size{pm.width(), pm.height()};
}

LResult StaticControl::DefWindowProc(Msg& m) {
    if (m.message == WM_GETDLGCODE) return DLGC_STATIC;
    if (m.message == WM_SETTEXT) {
        // The base class goes first because the label is then refilled from the stored text, which
        // must already be the new one.
        LResult r = Control::DefWindowProc(m);
        if ((Style() & 0x1F) == SS_ICON) return r;  // the text only names the picture
        if (auto* l = qobject_cast<QLabel*>(WidgetOf(Handle()))) {
            QString t = ToQ(Attr().text);
            l->setText((Style() & SS_NOPREFIX) ? t : WithoutMnemonics(t));
        }
        return r;
    }
    return Control::DefWindowProc(m);
}

// ---- ButtonControl ----

ButtonControl::ButtonControl(Window* parent, int id, std::string_view text, int x, int y, int w, int h,
                             std::uint32_t type)
    : Control(parent, id, text, x, y, w, h) {
    SetClassName("Button");
    // A group box cannot take the focus, so it is the one type left out of the tab order.
    Attr().style |= type | (type == BS_GROUPBOX ? 0 : WS_TABSTOP);
}

ButtonControl::ButtonControl(Window* parent, int resourceId) : Control(parent, resourceId) { SetClassName("Button"); }

std::uint32_t ButtonControl::ButtonType() const { return TypeOf(Style()); }
bool ButtonControl::IsDefault() const { return ButtonType() == BS_DEFPUSHBUTTON; }

QWidget* ButtonControl::MakeWidget(QWidget* parent) {
    std::uint32_t t = ButtonType();
    QString text = ToQ(Attr().text);
    QWidget* w = nullptr;
    // Points to the same object as w. A plain QWidget pointer does not give access to the routing
    // members, so each branch sets both.
    NativeRoute* r = nullptr;
    if (IsCheckType(t)) {
        auto* c = new CheckWidget(text, parent);
        c->type = t;
        c->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
        // Qt puts the mark on the right in a right-to-left layout, which leaves the text on the
        // left.
        if (Style() & BS_LEFTTEXT) c->setLayoutDirection(Qt::RightToLeft);
        w = c;
        r = c;
    } else if (IsRadioType(t)) {
        auto* rb = new RadioWidget(text, parent);
        rb->type = t;
        // Qt would otherwise treat all radio buttons under one parent as a single group, although
        // WS_GROUP may divide them into several.
        rb->setAutoExclusive(false);
        if (Style() & BS_LEFTTEXT) rb->setLayoutDirection(Qt::RightToLeft);
        w = rb;
        r = rb;
    } else if (t == BS_GROUPBOX) {
        // GroupWidget draws the title as plain text, so the mnemonic marks must be gone
        // beforehand.
        auto* g = new GroupWidget(WithoutMnemonics(text), parent);
        g->setFocusPolicy(Qt::NoFocus);
        // The frame lies under the controls it surrounds.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = g;
        r = g;
    } else {
        auto* p = new PushWidget(text, parent);
        // Otherwise, in a Qt dialog, a button could become the default by gaining the focus; here
        // the style alone decides.
        p->setAutoDefault(false);
        p->setDefault(t == BS_DEFPUSHBUTTON);
        p->ownerDraw = t == BS_OWNERDRAW;
        w = p;
        r = p;
    }
    r->isControl = true;
    // Without WS_TABSTOP a click still gives the focus, but the Tab key passes the button by.
    // Group boxes keep the NoFocus set above.
    if (!(Style() & WS_TABSTOP) && t != BS_GROUPBOX) w->setFocusPolicy(Qt::ClickFocus);
    ApplyGeometry(w, Attr());
    RegisterWindow(this, w, w, r);
    if (t == BS_GROUPBOX) {
        // Puts the box beneath the siblings that exist at this moment, so that it does not cover
        // them.
        w->lower();
    } else if (auto* ab = qobject_cast<QAbstractButton*>(w)) {
        Hwnd h = Handle();
        // The slot holds the handle and not this object, so Notify can check that the control
        // still exists. Qt emits clicked for user clicks and click(), not when the check is set by
        // code.
        QObject::connect(ab, &QAbstractButton::clicked, ab, [h] { Notify(h, BN_CLICKED); });
    }
    return w;
}

// Push buttons, group boxes and controls without a widget count as unchecked.
int ButtonControl::GetCheck() const {
    auto* ab = qobject_cast<QAbstractButton*>(WidgetOf(Handle()));
    if (auto* c = qobject_cast<QCheckBox*>(ab)) {
        switch (c->checkState()) {
            case Qt::Checked: return BST_CHECKED;
            case Qt::PartiallyChecked: return BST_INDETERMINATE;
            default: return BST_UNCHECKED;
        }
    }
    if (auto* rb = qobject_cast<QRadioButton*>(ab)) return rb->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

// Leaves the other buttons of a radio group alone and sends no BN_CLICKED; a caller that wants one
// choice per group must clear the rest.
void ButtonControl::SetCheck(int state) {
    QWidget* w = WidgetOf(Handle());
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        Qt::CheckState s = state == BST_CHECKED ? Qt::Checked : Qt::Unchecked;
        // A box with two states cannot show the indeterminate one, so the request becomes checked.
        if (state == BST_INDETERMINATE) s = c->isTristate() ? Qt::PartiallyChecked : Qt::Checked;
        c->setCheckState(s);
    } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
        rb->setChecked(state != BST_UNCHECKED);
    }
}

// Goes through Qt's click, so the state changes and BN_CLICKED follows as with the mouse. A
// disabled button ignores it.
void ButtonControl::Click() {
    if (auto* ab = qobject_cast<QAbstractButton*>(WidgetOf(Handle()))) ab->click();
}

void ButtonControl::SetButtonType(std::uint32_t type) {
    type &= BS_TYPEMASK;
    ModifyStyle(BS_TYPEMASK, type);
    QWidget* w = WidgetOf(Handle());
    if (auto* c = dynamic_cast<CheckWidget*>(w)) {
        bool tri = type == BS_3STATE || type == BS_AUTO3STATE;
        // The third state has to be cleared before the box becomes two-state, or it would go on
        // showing a state it no longer has.
        if (!tri && c->checkState() == Qt::PartiallyChecked) c->setCheckState(Qt::Unchecked);
        c->type = type;
        c->setTristate(tri);
    } else if (auto* rb = dynamic_cast<RadioWidget*>(w)) {
        rb->type = type;
    } else if (auto* p = dynamic_cast<PushWidget*>(w)) {
        p->setDefault(type == BS_DEFPUSHBUTTON);
        p->ownerDraw = type == BS_OWNERDRAW;
        // Switching to or from owner drawing changes the look without any other event, so a
        // repaint is requested.
        p->update();
    }
}

LResult ButtonControl::DefWindowProc(Msg& m) {
    switch (m.message) {
        case WM_GETDLGCODE: {
            std::uint32_t t = ButtonType();
            // A group box answers like a static text, because it takes no input.
            if (t == BS_GROUPBOX) return DLGC_STATIC;
            if (IsRadioType(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (IsCheckType(t)) return DLGC_BUTTON;
            return DLGC_BUTTON | (t == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        }
        case BM_GETCHECK: return GetCheck();
        case BM_SETCHECK: SetCheck(int(m.wParam)); return 0;
        case BM_CLICK: Click(); return 0;
        case BM_SETSTYLE: SetButtonType(std::uint32_t(m.wParam)); return 0;
        case BM_GETSTATE: {
            LResult st = GetCheck();
            auto* ab = qobject_cast<QAbstractButton*>(WidgetOf(Handle()));
            // Bit 4 is added while the button is held down and bit 8 while it has the focus, on
            // top of the check value: checked (1) with focus gives 9.
            if (ab && ab->isDown()) st |= 4;
            if (ab && ab->hasFocus()) st |= 8;
            return st;
        }
        case BM_SETSTATE:
            // Changes only the pressed look; no click is raised.
            if (auto* ab = qobject_cast<QAbstractButton*>(WidgetOf(Handle()))) ab->setDown(m.wParam != 0);
            return 0;
        case WM_SETTEXT: {
            LResult r = Control::DefWindowProc(m);
            QWidget* w = WidgetOf(Handle());
            if (auto* ab = qobject_cast<QAbstractButton*>(w)) ab->setText(ToQ(Attr().text));
            if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(WithoutMnemonics(ToQ(Attr().text)));
            return r;
        }
        default: return Control::DefWindowProc(m);
    }
}

// ---- ScrollBarControl ----

ScrollBarControl::ScrollBarControl(Window* parent, int id, int x, int y, int w, int h, bool vertical)
    : Control(parent, id, "", x, y, w, h) {
    SetClassName("ScrollBar");
    if (vertical) Attr().style |= SBS_VERT;
}

ScrollBarControl::ScrollBarControl(Window* parent, int resourceId) : Control(parent, resourceId) {
    SetClassName("ScrollBar");
}

QWidget* ScrollBarControl::MakeWidget(QWidget* parent) {
    bool vertical = (Style() & SBS_VERT) != 0;
    auto* sb = new ScrollWidget(vertical ? Qt::Vertical : Qt::Horizontal, parent);
    sb->isControl = true;
    // The bar cannot move until SetRange is called. The steps come from line_ and page_, so values
    // set before the widget existed are not lost.
    sb->setRange(0, 0);
    sb->setSingleStep(line_);
    sb->setPageStep(page_);
    ApplyGeometry(sb, Attr());
    RegisterWindow(this, sb, sb, sb);
    Hwnd h = Handle();
    // Qt emits this signal after moving sliderPosition but before changing value. Codes are chosen
    // by direction, so a step right in a horizontal bar is also sent as SB_LINEDOWN.
    QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [sb, h, vertical](int action) {
        unsigned code;
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            // Other actions, such as the slider being dragged, send nothing here; dragging is
            // reported through sliderMoved below.
            default: return;
        }
        // The bar moves itself first, so the parent reads the new position.
        {
            QSignalBlocker block(sb);
            // At 10 with a step of 1, value is still 10 and sliderPosition 11; this makes value 11
            // before it is sent. The blocker keeps the assignment from emitting signals of its
            // own.
            sb->setValue(sb->sliderPosition());
        }
        NotifyScrollParent(h, vertical, code, sb->value());
        NotifyScrollParent(h, vertical, SB_ENDSCROLL, sb->value());
    });
    QObject::connect(sb, &QAbstractSlider::sliderMoved, sb,
                     [h, vertical](int pos) { NotifyScrollParent(h, vertical, SB_THUMBTRACK, pos); });
    // Letting go of the thumb ends the SB_THUMBTRACK series with the final position and then
    // SB_ENDSCROLL.
    QObject::connect(sb, &QAbstractSlider::sliderReleased, sb, [sb, h, vertical] {
        NotifyScrollParent(h, vertical, SB_THUMBPOSITION, sb->value());
        NotifyScrollParent(h, vertical, SB_ENDSCROLL, sb->value());
    });
    return sb;
}

void ScrollBarControl::SetRange(int min, int max) {
    if (auto* sb = qobject_cast<QScrollBar*>(WidgetOf(Handle()))) {
        QSignalBlocker block(sb);
        // A maximum below the minimum is raised to it, so 5 to 2 becomes 5 to 5 and the bar cannot
        // move.
        sb->setRange(min, std::max(min, max));
    }
}

void ScrollBarControl::GetRange(int& min, int& max) const {
    min = max = 0;
    if (auto* sb = qobject_cast<QScrollBar*>(WidgetOf(Handle()))) {
        min = sb->minimum();
        max = sb->maximum();
    }
}

int ScrollBarControl::GetPosition() const {
    auto* sb = qobject_cast<QScrollBar*>(WidgetOf(Handle()));
    return sb ? sb->value() : 0;
}

// Qt holds the value within the range, so the range has to be set first. With signals blocked, a
// position set by code is not announced.
void ScrollBarControl::SetPosition(int pos) {
    if (auto* sb = qobject_cast<QScrollBar*>(WidgetOf(Handle()))) {
        QSignalBlocker block(sb);
        sb->setValue(pos);
    }
}

void ScrollBarControl::SetLineMagnitude(int n) {
    // A step of zero or less would leave the arrows dead or reversed, so 1 is the least. The field
    // keeps the value for MakeWidget when there is no widget yet.
    line_ = std::max(1, n);
    if (auto* sb = qobject_cast<QScrollBar*>(WidgetOf(Handle()))) sb->setSingleStep(line_);
}

void ScrollBarControl::SetPageMagnitude(int n) {
    page_ = std::max(1, n);
    if (auto* sb = qobject_cast<QScrollBar*>(WidgetOf(Handle()))) sb->setPageStep(page_);
}

LResult ScrollBarControl::DefWindowProc(Msg& m) {
    switch (m.message) {
        case SBM_GETPOS: return GetPosition();
        case SBM_SETPOS: {
            // Read before the change, because the message answers with the previous position.
            int old = GetPosition();
            SetPosition(int(m.wParam));
            return old;
        }
        case SBM_SETRANGE: SetRange(int(m.wParam), int(m.lParam)); return 0;
        case SBM_GETRANGE: {
            int mn = 0, mx = 0;
            GetRange(mn, mx);
            // Both parameters carry addresses to fill; a null one is skipped.
            if (auto* p = reinterpret_cast<int*>(m.wParam)) *p = mn;
            if (auto* p = reinterpret_cast<int*>(m.lParam)) *p = mx;
            return 0;
        }
        default: return Control::DefWindowProc(m);
    }
}

// ---- UpDownControl ----

namespace {
class UpDownWidget : public RoutedWidget<QWidget> {
public:
    using RoutedWidget<QWidget>::RoutedWidget;
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
};
}  // namespace

UpDownControl::UpDownControl(Window* parent, int id, int x, int y, int w, int h, std::uint32_t udStyle)
    : Control(parent, id, "", x, y, w, h) {
    SetClassName("msctls_updown32");
    Attr().style |= udStyle;
}

UpDownControl::UpDownControl(Window* parent, int resourceId) : Control(parent, resourceId) {
    SetClassName("msctls_updown32");
}

QWidget* UpDownControl::MakeWidget(QWidget* parent) {
    auto* w = new UpDownWidget(parent);
    w->isControl = true;
    w->setFocusPolicy(Qt::NoFocus);
    bool horz = (Style() & UDS_HORZ) != 0;
    QBoxLayout* lay = horz ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    w->up = new QToolButton(w);
    w->down = new QToolButton(w);
    // In a horizontal control "up" is the right arrow and "down" the left one, so up still means
    // +1.
    w->up->setArrowType(horz ? Qt::RightArrow : Qt::UpArrow);
    w->down->setArrowType(horz ? Qt::LeftArrow : Qt::DownArrow);
    // Holding an arrow repeats the clicked signal, and each repeat is a full step with its own
    // notifications.
    w->up->setAutoRepeat(true);
    w->down->setAutoRepeat(true);
    for (QToolButton* b : {w->up, w->down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Left arrow (down) first in a horizontal control.
    if (horz) {
        lay->addWidget(w->down);
        lay->addWidget(w->up);
    } else {
        lay->addWidget(w->up);
        lay->addWidget(w->down);
    }
    ApplyGeometry(w, Attr());
    RegisterWindow(this, w, w, w);
    Hwnd h = Handle();
    // The control is looked up by handle at each click, so the slot does nothing once it is gone.
    auto step = [h](int dir) {
        if (auto* ud = dynamic_cast<UpDownControl*>(WindowFromHandle(h))) ud->Step(dir);
    };
    QObject::connect(w->up, &QToolButton::clicked, w, [step] { step(+1); });
    QObject::connect(w->down, &QToolButton::clicked, w, [step] { step(-1); });
    return w;
}

// With UDS_AUTOBUDDY the sibling just before this one in the parent's child order becomes the
// buddy. A buddy set earlier is kept, and a first child gets none.
void UpDownControl::SetupWindow() {
    Control::SetupWindow();
    if ((Style() & UDS_AUTOBUDDY) && !buddy_) {
        std::vector<Hwnd> sibs = ChildWindows(ParentHandle());
        auto it = std::find(sibs.begin(), sibs.end(), Handle());
        if (it != sibs.end() && it != sibs.begin()) SetBuddy(*(it - 1));
    }
}

void UpDownControl::SetBuddy(Hwnd buddy) {
    buddy_ = buddy;
    // A number the buddy already shows is the starting position.
    if (Style() & UDS_SETBUDDYINT) pos_ = GetPosition();
    QWidget* self = WidgetOf(Handle());
    QWidget* b = WidgetOf(buddy);
    if (self && b && (Style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
        // The arrows sit inside the buddy's rectangle, which gives up the room.
        QRect r = b->geometry();
        // With a buddy at x 10, 100 wide, and arrows 16 wide, right alignment leaves the buddy 84
        // wide and puts the arrows at 109 + 1 - 16 = 94. Left alignment puts the arrows at 10 and
        // the buddy at 26.
        int w = std::max(1, self->width());
        if (Style() & UDS_ALIGNRIGHT) {
            b->setGeometry(r.x(), r.y(), std::max(0, r.width() - w), r.height());
            self->setGeometry(r.right() + 1 - w, r.y(), w, r.height());
        } else {
            b->setGeometry(r.x() + w, r.y(), std::max(0, r.width() - w), r.height());
            self->setGeometry(r.x(), r.y(), w, r.height());
        }
    }
}

Hwnd UpDownControl::GetBuddy() const { return buddy_; }

// The minimum may be greater than the maximum. Both are stored as given, since Step takes its
// direction from their order; only the clamping sorts them.
void UpDownControl::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    pos_ = std::clamp(pos_, lo, hi);
    UpdateBuddy();
}

void UpDownControl::GetRange(int& min, int& max) const {
    min = min_;
    max = max_;
}

// With UDS_SETBUDDYINT the number typed in the buddy wins over pos_, so a step continues from what
// the user sees.
int UpDownControl::GetPosition() const {
    if ((Style() & UDS_SETBUDDYINT) && IsWindow(buddy_)) {
        std::string t = GetWindowText(buddy_);
        // Takes out the thousands separators that UpdateBuddy puts in, so "1,234" is read as 1234.
        t.erase(std::remove(t.begin(), t.end(), ','), t.end());
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        int lo = std::min(min_, max_), hi = std::max(min_, max_);
        // The whole text has to be a number within the range; an empty text, "12a" or a value
        // outside falls back to pos_.
        if (!t.empty() && end && *end == '\0' && v >= lo && v <= hi) return int(v);
    }
    return pos_;
}

void UpDownControl::SetPosition(int pos) {
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    pos_ = std::clamp(pos, lo, hi);
    UpdateBuddy();
}

void UpDownControl::Step(int direction) {
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    int cur = GetPosition();
    // In a reversed range, say minimum 100 and maximum 0, the up arrow goes from 50 to 49, that
    // is, towards the maximum.
    int next = cur + (max_ >= min_ ? direction : -direction);
    if (next < lo || next > hi) {
        if (!(Style() & UDS_WRAP)) return;
        // With a range of 0 to 9, a step up from 9 gives 10 and wraps to 0, and a step down from 0
        // wraps to 9. Without UDS_WRAP the step ends above, with no change and no notification.
        next = next < lo ? hi : lo;
    }
    pos_ = next;
    // The buddy is updated before the parent is told, so a handler that reads its text finds the
    // new number.
    UpdateBuddy();
    NotifyScrollParent(Handle(), !(Style() & UDS_HORZ), SB_THUMBPOSITION, pos_);
    NotifyScrollParent(Handle(), !(Style() & UDS_HORZ), SB_ENDSCROLL, pos_);
}

void UpDownControl::UpdateBuddy() {
    if (!(Style() & UDS_SETBUDDYINT) || !IsWindow(buddy_)) return;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%d", pos_ < 0 ? -pos_ : pos_);
    std::string s = digits;
    // Commas go in from the right, which keeps the positions still to come valid: "1234567"
    // becomes "1234,567" and then "1,234,567".
    if (!(Style() & UDS_NOTHOUSANDS))
        for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
    // The sign is added last so that it is not counted as a digit; grouping "-123" directly would
    // give "-,123".
    if (pos_ < 0) s.insert(0, "-");
    SetWindowText(buddy_, s);
}

// ---- factory ----

Control* MakeControlForTemplate(Window* parent, const std::string& cls, int id) {
    // The names are compared exactly and in lower case; an unknown class gives null, which the
    // caller must handle.
    if (cls == "static") return new StaticControl(parent, id);
    if (cls == "edit") return new EditControl(parent, id);
    // All four names make the same class. Which widget appears is settled in MakeWidget by the
    // type bits, so the style has to be complete before then.
    if (cls == "button" || cls == "check" || cls == "radio" || cls == "group") return new ButtonControl(parent, id);
    if (cls == "listbox") return new ListBoxControl(parent, id);
    if (cls == "combobox") return new ComboBoxControl(parent, id);
    if (cls == "scrollbar") return new ScrollBarControl(parent, id);
    if (cls == "updown") return new UpDownControl(parent, id);
    return nullptr;
}

// ---- text colour ----

namespace {
// Records the colour on the widget itself, so GetControlTextColor can tell a colour that was set
// from one the palette merely has.
const char* const kTextColorProperty = "qrxTextColor";
}  // namespace

bool SetControlTextColor(Hwnd h, ColorRef color) {
    QWidget* w = WidgetOf(h);
    // Top-level windows are refused; the colour is for controls inside a window.
    if (!w || w->isWindow()) return false;
    if (color == CLR_INVALID) {
        // An invalid QVariant removes the property, and the empty palette lets the inherited
        // colours show again.
        w->setProperty(kTextColorProperty, QVariant());
        w->setPalette(QPalette());
        w->update();
        return true;
    }
    // Red sits in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
    QColor c(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    QPalette pal = w->palette();
    // Different widgets draw their text with different roles, labels with WindowText, edit fields
    // with Text and buttons with ButtonText, so all three are set.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, c);
    w->setPalette(pal);
    w->setProperty(kTextColorProperty, QVariant::fromValue(quint32(color & 0xFFFFFF)));
    w->update();
    return true;
}

// CLR_INVALID means that there is no widget or that no colour has been set. Otherwise the result
// is the colour given, without its top byte.
ColorRef GetControlTextColor(Hwnd h) {
    QWidget* w = WidgetOf(h);
    if (!w) return CLR_INVALID;
    QVariant v = w->property(kTextColorProperty);
    return v.isValid() ? ColorRef(v.value<quint32>()) : CLR_INVALID;
}

}  // namespace qrx
