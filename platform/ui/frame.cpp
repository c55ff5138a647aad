/*
 * Builds a main window from Qt widgets: a client child fills the middle, with a menu bar, tool
 * bars and a status bar around it. A button or menu entry sends its command to the frame's handle,
 * WindowProc passes it to RouteCommand, and that offers it to the focused window and its parents,
 * then the frame, then the client. UpdateCommandStates asks along the same route, on show, when
 * idle and when a menu opens, and sets the buttons from the answers. Tool bars and the status bar
 * need the frame's widget to exist and are dropped on WM_DESTROY.
 */
#include "platform/ui/frame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "platform/cp932.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_p.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_icon.h"
#include "platform/ui/window_p.h"

namespace qrx {

// The widgets belong to the frame's widget and may go before these
// objects do, so they are held by guarded pointers.
struct ToolBarPrivate {
    QPointer<QToolBar> tb;
    QPixmap strip;
    int imageW = 16, imageH = 15;
    // Runs in step with imageOf: whatever appends here must append there too. Separators and
    // embedded windows are filed under command 0.
    std::vector<std::pair<int, QAction*>> actions;  // children of tb; a command may sit on several buttons
    std::vector<int> imageOf;                       // per action: strip index or -1
    QActionGroup* exclusive = nullptr;
};

struct StatusBarPrivate {
    QPointer<QStatusBar> sb;
    QPointer<QLabel> text;
    // The text is kept as the bytes given, so reading it back needs neither the label nor a
    // conversion.
    std::string textBytes;
    std::vector<std::pair<int, QPointer<QLabel>>> panes;
    std::map<int, std::string> paneBytes;
    std::map<int, int> paneWidths;
};

namespace {

// Constructors add a frame and the destructor takes it out, so membership tells the idle hook
// whether a pointer may still be used.
std::set<FrameWindow*>& Frames() {
    static std::set<FrameWindow*> f;
    return f;
}

// Tool bar states follow their enablers whenever the program goes idle.
void EnsureFrameIdleHook() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddIdleHook([](long) {
        // Works on a copy, because updating a frame runs program code that may create or destroy
        // frames and so change the set. Membership is tested again before a pointer from the copy
        // is used.
        std::vector<FrameWindow*> frames(Frames().begin(), Frames().end());
        for (FrameWindow* f : frames)
            if (Frames().count(f) && f->IsCreated() && f->IsVisible()) f->UpdateCommandStates();
        return false;
    });
}

class FrameWidget : public QMainWindow {
public:
    FrameWidget(QWidget* parent, Qt::WindowFlags f) : QMainWindow(parent, f) {}
    // Stays 0 until MakeWidget has registered the window.
    Hwnd hwnd = 0;

protected:
    void closeEvent(QCloseEvent* e) override { RouteToolkitClose(hwnd, e); }
    bool event(QEvent* e) override {
        // Hints of buttons go to our status bar's text area.
        if (e->type() == QEvent::StatusTip) {
            auto* f = dynamic_cast<FrameWindow*>(WindowFromHandle(hwnd));
            if (f && f->GetStatusBar()) f->GetStatusBar()->SetText(FromQ(static_cast<QStatusTipEvent*>(e)->tip()));
            // Reported as handled even without a status bar of ours. QMainWindow would otherwise
            // show the tip as a temporary message, which hides the text label.
            return true;
        }
        return QMainWindow::event(e);
    }
};

Qt::ToolBarArea AreaOf(BarEdge e) {
    switch (e) {
        case BarEdge::Bottom:
            return Qt::BottomToolBarArea;
        case BarEdge::Left:
            return Qt::LeftToolBarArea;
        case BarEdge::Right:
            return Qt::RightToolBarArea;
        default:
            return Qt::TopToolBarArea;
    }
}

// Climbs through WS_CHILD windows only, so a focus inside an owned dialog does not count as being
// in the frame. A window is not its own descendant.
bool IsDescendantOf(Hwnd h, Hwnd ancestor) {
    while (h) {
        Window* w = WindowFromHandle(h);
        if (!w || !(w->Style() & WS_CHILD)) return false;
        h = w->ParentHandle();
        if (h == ancestor) return true;
    }
    return false;
}

// The greys of a greyed picture button, and the lightness (of 255) from
// which a part of a picture counts as a fill rather than a stroke.
constexpr int kGreyedStroke = 0x88, kGreyedFill = 0xE1, kLightPicturePart = 0xC0;

// A button's picture, and the same picture drawn grey for when its
// command is off: every stroke in one dark grey and every light fill in
// one light grey, whatever colours the picture has, so that no grey button
// passes for an enabled one (the toolkit's own greying keeps black strokes
// nearly black).
QIcon ButtonIcon(const QPixmap& picture) {
    QIcon icon(picture);
    // This format lets a scan line be read as QRgb values whose colour is not multiplied by alpha.
    QImage grey = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) == 0) continue;
            // Pure yellow has a grey value of 212, above the limit of 192, and turns light; pure
            // red has 87 and turns dark. Alpha is kept, so soft edges stay soft.
            const int tone = qGray(p) >= kLightPicturePart ? kGreyedFill : kGreyedStroke;
            line[x] = qRgba(tone, tone, tone, qAlpha(p));
        }
    }
    const QPixmap greyed = QPixmap::fromImage(grey);
    // Set for both Off and On, so that a checked button greys the same way as an unchecked one.
    icon.addPixmap(greyed, QIcon::Disabled, QIcon::Off);
    icon.addPixmap(greyed, QIcon::Disabled, QIcon::On);
    return icon;
}

// Cuts at the first line break: "Open a file\nOpen" gives the hint "Open a file" and the tip
// "Open". Without a break the whole string is the hint and the tip is empty.
std::pair<std::string, std::string> SplitHint(const std::string& s) {
    size_t nl = s.find('\n');
    if (nl == std::string::npos) return {s, std::string()};
    return {s.substr(0, nl), s.substr(nl + 1)};
}

}  // namespace

// ---- ToolBar ----

ToolBar::ToolBar(FrameWindow* frame, int id) : frame_(frame), id_(id), d_(std::make_unique<ToolBarPrivate>()) {}
ToolBar::~ToolBar() {
    // The bar may be removed by a command that one of its own buttons is still sending, so the
    // widget is deleted later, from the event loop, and not under the running signal.
    if (d_->tb) d_->tb->deleteLater();
}

bool ToolBar::SetImageStrip(std::string_view linuxFile, int imageW, int imageH) {
    QPixmap pm(QString::fromUtf8(linuxFile.data(), int(linuxFile.size())));
    // The picture size is taken even when the file does not load, so later cuts and the icon size
    // use it.
    d_->imageW = std::max(1, imageW);
    d_->imageH = std::max(1, imageH);
    if (!d_->tb) return false;
    d_->tb->setIconSize(QSize(d_->imageW, d_->imageH));
    if (pm.isNull()) return false;
    d_->strip = pm;
    // Buttons added before the strip get their pictures here, so strip and buttons may come in
    // either order. With 16-pixel pictures, image 3 is cut from x = 48.
    for (size_t i = 0; i < d_->actions.size(); ++i) {
        int img = d_->imageOf[i];
        if (img >= 0)
            d_->actions[i].second->setIcon(ButtonIcon(d_->strip.copy(img * d_->imageW, 0, d_->imageW, d_->imageH)));
    }
    return true;
}

void ToolBar::AddButton(int cmd, int image, Kind kind) {
    if (!d_->tb) return;
    // A string without its own tool-tip part is its hint: that is the tip.
    // A command without a string has no tip, not its number (an action
    // without a tip shows its text).
    const QString hint = ToQ(frame_->StatusHintOf(cmd));
    QString tip = ToQ(frame_->ToolTipOf(cmd));
    if (tip.isEmpty()) tip = hint;
    QAction* a = d_->tb->addAction(tip);
    a->setData(cmd);
    a->setToolTip(tip);
    a->setStatusTip(hint);
    // The picture has to lie wholly inside the strip: with 16-pixel pictures in a strip 64 wide,
    // image 3 fits and image 4 leaves the button without one. The index is still recorded below,
    // for a later strip or ReplaceImage.
    if (image >= 0 && !d_->strip.isNull() && (image + 1) * d_->imageW <= d_->strip.width())
        a->setIcon(ButtonIcon(d_->strip.copy(image * d_->imageW, 0, d_->imageW, d_->imageH)));
    if (kind != Kind::Command) a->setCheckable(true);
    if (kind == Kind::Exclusive) {
        // One group serves the whole bar, so its exclusive buttons release each other even across
        // separators.
        if (!d_->exclusive) d_->exclusive = new QActionGroup(d_->tb);
        d_->exclusive->addAction(a);
    }
    Hwnd frame = frame_->Handle();
    // Captures the handle and not the frame pointer, so a click after the window has gone is
    // dropped by the IsWindow test.
    QObject::connect(a, &QAction::triggered, a, [frame, cmd] {
        if (IsWindow(frame)) SendCommand(frame, cmd, 0, 0);
    });
    d_->actions.emplace_back(cmd, a);
    d_->imageOf.push_back(image);
}

void ToolBar::AddButtonWithImage(int cmd, std::string_view linuxFile, Kind kind) {
    // Image -1 keeps the button out of the strip's reach: SetImageStrip and ReplaceImage leave its
    // own picture alone. AddButton appends, so the new button is the last entry.
    AddButton(cmd, -1, kind);
    QPixmap pm(QString::fromUtf8(linuxFile.data(), int(linuxFile.size())));
    if (d_->tb && !pm.isNull() && !d_->actions.empty()) d_->actions.back().second->setIcon(ButtonIcon(pm));
}

void ToolBar::AddSeparator(int width) {
    if (!d_->tb) return;
    QAction* a;
    // A positive width gives an empty gap of that many pixels; otherwise the toolkit's separator
    // is used.
    if (width > 0) {
        auto* spacer = new QWidget(d_->tb);
        spacer->setFixedWidth(width);
        a = d_->tb->addWidget(spacer);
    } else {
        a = d_->tb->addSeparator();
    }
    d_->actions.emplace_back(0, a);
    d_->imageOf.push_back(-1);
}

void ToolBar::AddWindow(Window* w) {
    QWidget* widget = w ? WidgetOf(w->Handle()) : nullptr;
    if (!d_->tb || !widget) return;
    QAction* a = d_->tb->addWidget(widget);
    // A control on the bar is named by its command's tip, as a picture
    // button is.
    if (const int cmd = w->Id(); cmd && widget->toolTip().isEmpty()) {
        QString tip = ToQ(frame_->ToolTipOf(cmd));
        if (tip.isEmpty()) tip = ToQ(frame_->StatusHintOf(cmd));
        widget->setToolTip(tip);
    }
    widget->show();
    // Filed under 0 and not under the window's id, so UpdateCommandStates does not grey the
    // control as if it were a button.
    d_->actions.emplace_back(0, a);
    d_->imageOf.push_back(-1);
}

bool ToolBar::ReplaceImage(int image, std::string_view linuxFile) {
    QPixmap pm(QString::fromUtf8(linuxFile.data(), int(linuxFile.size())));
    if (!d_->tb || pm.isNull() || d_->strip.isNull() || image < 0) return false;
    if ((image + 1) * d_->imageW > d_->strip.width()) return false;
    QPainter p(&d_->strip);
    // Source mode replaces the old pixels together with their alpha; with normal blending the old
    // picture would show through the clear parts of the new one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(image * d_->imageW, 0, pm.scaled(d_->imageW, d_->imageH));
    // The painting has to be finished before pieces are cut from the strip again.
    p.end();
    for (size_t i = 0; i < d_->actions.size(); ++i)
        if (d_->imageOf[i] == image)
            d_->actions[i].second->setIcon(ButtonIcon(d_->strip.copy(image * d_->imageW, 0, d_->imageW, d_->imageH)));
    return true;
}

// The strip stays, so buttons added afterwards still get their pictures from it.
void ToolBar::RemoveAll() {
    if (d_->tb) d_->tb->clear();
    d_->actions.clear();
    d_->imageOf.clear();
}

int ToolBar::ButtonCount() const { return d_->tb ? int(d_->actions.size()) : 0; }

// Asking for 0 gives false, since that number marks separators and embedded windows.
bool ToolBar::HasButton(int cmd) const {
    if (!d_->tb) return false;
    for (auto& [c, a] : d_->actions)
        if (c == cmd && cmd != 0) return true;
    return false;
}

void ToolBar::ShowButton(int cmd, bool show) {
    if (!d_->tb) return;
    for (auto& [c, a] : d_->actions)
        if (c == cmd) a->setVisible(show);
}

void ToolBar::SetVertical(bool vertical) {
    if (d_->tb) d_->tb->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
}

bool ToolBar::IsVertical() const { return d_->tb && d_->tb->orientation() == Qt::Vertical; }

void ToolBar::Show(bool show) {
    if (d_->tb) d_->tb->setVisible(show);
}

// Tells whether the bar itself was hidden, not whether it can be seen: a shown bar on a frame that
// is not yet visible still counts. RouteCommand relies on this when it toggles a bar.
bool ToolBar::IsVisible() const { return d_->tb && !d_->tb->isHidden(); }

// Screen coordinates of the first button with the command, or an empty rectangle when there is
// none.
Rect ToolBar::ButtonRect(int cmd) const {
    if (!d_->tb) return Rect{};
    for (auto& [c, a] : d_->actions) {
        if (c != cmd) continue;
        QWidget* w = d_->tb->widgetForAction(a);
        if (!w) break;
        QPoint g = w->mapToGlobal(QPoint(0, 0));
        return RectFromXYWH(g.x(), g.y(), w->width(), w->height());
    }
    return Rect{};
}

bool ToolBar::IsButtonEnabled(int cmd) const {
    if (!d_->tb) return false;
    for (auto& [c, a] : d_->actions)
        if (c == cmd) return a->isEnabled();
    return false;
}

bool ToolBar::IsButtonChecked(int cmd) const {
    if (!d_->tb) return false;
    for (auto& [c, a] : d_->actions)
        if (c == cmd) return a->isChecked();
    return false;
}

// Acts as a click on the first button with the command, and refuses when that one is greyed or
// hidden.
bool ToolBar::Press(int cmd) {
    if (!d_->tb) return false;
    for (auto& [c, a] : d_->actions) {
        if (c != cmd) continue;
        if (!a->isEnabled() || !a->isVisible()) return false;
        // The command runs inside this call and may remove the bar, so nothing of the object is
        // touched afterwards.
        a->trigger();
        return true;
    }
    return false;
}

// ---- StatusBar ----

StatusBar::StatusBar(FrameWindow* frame, int id) : frame_(frame), id_(id), d_(std::make_unique<StatusBarPrivate>()) {}
// The labels and the bar belong to the frame's widget and are left to it; just the records go.
StatusBar::~StatusBar() = default;

void StatusBar::AddPane(int id, int widthChars) {
    if (!d_->sb) return;
    auto* l = new QLabel(d_->sb);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    // Ten characters at an average of 7 pixels make 78 pixels, with 8 for the margin. Widths below
    // 1 count as one character here, while paneWidths keeps the number asked for.
    l->setFixedWidth(std::max(1, widthChars) * l->fontMetrics().averageCharWidth() + 8);
    d_->sb->addPermanentWidget(l);
    d_->panes.emplace_back(id, l);
    d_->paneWidths[id] = widthChars;
}

int StatusBar::PaneCount() const { return int(d_->panes.size()); }

int StatusBar::PaneWidthChars(int id) const {
    auto it = d_->paneWidths.find(id);
    return it == d_->paneWidths.end() ? 0 : it->second;
}

// An id without a pane is ignored and its text is not stored.
void StatusBar::SetPaneText(int id, std::string_view text) {
    for (auto& [pid, l] : d_->panes)
        if (pid == id) {
            if (l) l->setText(ToQ(text));
            d_->paneBytes[id] = std::string(text);
        }
}

std::string StatusBar::PaneText(int id) const {
    auto it = d_->paneBytes.find(id);
    return it == d_->paneBytes.end() ? std::string() : it->second;
}

void StatusBar::SetText(std::string_view text) {
    d_->textBytes = std::string(text);
    if (d_->text) d_->text->setText(ToQ(text));
}

std::string StatusBar::Text() const { return d_->textBytes; }

void StatusBar::Show(bool show) {
    if (d_->sb) d_->sb->setVisible(show);
}

bool StatusBar::IsVisible() const { return d_->sb && !d_->sb->isHidden(); }

// ---- FrameWindow ----

FrameWindow::FrameWindow(Window* parent, std::string_view title, Window* client) : Window(parent, title) {
    Attr().style = WS_OVERLAPPEDWINDOW;
    SetClassName("TFrameWindow");
    // From here on the idle hook can meet this frame; it passes over it until the window is
    // created and visible.
    Frames().insert(this);
    if (client) SetClientWindow(client);
}

FrameWindow::FrameWindow(Hwnd parent, std::string_view title, Window* client) : Window(parent, title) {
    Attr().style = WS_OVERLAPPEDWINDOW;
    SetClassName("TFrameWindow");
    Frames().insert(this);
    if (client) SetClientWindow(client);
}

FrameWindow::~FrameWindow() {
    // Taken off the list first, so the idle hook cannot find a frame that is being torn down.
    // Destroy is called here because, once this destructor has ended, virtual calls no longer
    // reach FrameWindow's overrides.
    Frames().erase(this);
    Destroy();
}

QWidget* FrameWindow::MakeWidget(QWidget* parentWidget) {
    std::uint32_t st = Style();
    Qt::WindowFlags f = Qt::Widget;
    if (!(st & WS_CHILD)) {
        // An owned frame is a transient window to the window system, which
        // then keeps it above its owner.
        f = (ParentHandle() ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // CustomizeWindowHint switches off the default buttons, so each has to be asked for by its
        // style bit. WS_OVERLAPPEDWINDOW has the three bits for close, maximize and minimize;
        // WS_POPUP takes minimize away again.
        if (st & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (st & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
        if ((st & WS_MINIMIZEBOX) && !(st & WS_POPUP)) f |= Qt::WindowMinimizeButtonHint;
    }
    auto* fw = new FrameWidget(parentWidget, f);
    NativeRoute* route = nullptr;
    QWidget* central = MakeClientArea(fw, &route);
    fw->setCentralWidget(central);
    RegisterWindow(this, fw, central, route);
    fw->hwnd = Handle();
    EnsureFrameIdleHook();
    return fw;
}

void FrameWindow::SetupWindow() {
    Window::SetupWindow();
    // A client given before the frame existed could not be created then; it is created now that
    // there is a parent window for it.
    if (client_ && !client_->IsCreated()) {
        if (client_->Parent() != this) WindowAccess::AdoptAsChild(client_, Handle());
        client_->Create();
    }
    if (client_) {
        // The client covers this area, which therefore must not take the keyboard focus itself.
        if (QWidget* c = ClientWidgetOf(Handle())) c->setFocusPolicy(Qt::NoFocus);
    }
    if (menu_) DrawMenuBar();
    // Comes last, because the menu bar takes height from the area that the client is to fill.
    LayoutClient();
}

// Works before and after the frame is created: before, the client is merely adopted and
// SetupWindow creates it; after, it is created and laid out at once. Null makes the frame forget
// its client without destroying it.
void FrameWindow::SetClientWindow(Window* client) {
    client_ = client;
    if (!client) return;
    if (!client->IsCreated()) {
        if (client->Parent() != this) WindowAccess::AdoptAsChild(client, Handle());
        client->Attr().style |= WS_CHILD | WS_VISIBLE;
        if (IsCreated()) client->Create();
    }
    if (IsCreated()) {
        if (QWidget* c = ClientWidgetOf(Handle())) c->setFocusPolicy(Qt::NoFocus);
        LayoutClient();
    }
}

void FrameWindow::LayoutClient() {
    if (!client_ || !client_->IsCreated()) return;
    Rect r = GetClientRect();
    client_->Move(0, 0, r.Width(), r.Height());
}

// The close is posted, not sent, so the child's destruction can finish before the frame's own
// begins.
void FrameWindow::ChildDestroyed(Window* child) {
    // A frame whose client goes away closes itself.
    if (child == client_ && IsCreated()) PostMessage(WM_CLOSE);
}

void FrameWindow::SetMenu(std::unique_ptr<Menu> menu) {
    menu_ = std::move(menu);
    // Without a widget this does nothing, and SetupWindow draws the menu later.
    DrawMenuBar();
}

void FrameWindow::DrawMenuBar() {
    auto* fw = dynamic_cast<QMainWindow*>(WidgetOf(Handle()));
    if (!fw) return;
    QMenuBar* bar = fw->menuBar();
    bar->clear();
    if (!menu_) {
        bar->hide();
        return;
    }
    bar->show();
    Hwnd self = Handle();
    const auto& items = menu_->Items();
    // The position counts separators although the bar skips them, so the index sent with the
    // messages matches the model: in File, separator, Edit, the last has index 2.
    for (size_t i = 0; i < items.size(); ++i) {
        const Menu::Item& it = items[i];
        if (it.flags & MF_SEPARATOR) continue;
        QString text = ToQ(MenuTextForDisplay(it.text));
        if (it.sub) {
            QMenu* qm = bar->addMenu(text);
            // A plain pointer into menu_, kept by the callbacks below. Replacing menu_ therefore
            // has to be followed by a redraw, as SetMenu does.
            Menu* model = it.sub.get();
            int index = int(i);
            QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, model, self, index] {
                if (IsWindow(self)) {
                    // The order matters: the program first gets its chance to change the menu in
                    // WM_INITMENUPOPUP, then the item states are brought up to date, and the
                    // visible menu is filled from the result last.
                    qrx::SendMessage(self, WM_MENUSELECT, MakeWParam(unsigned(index), MF_POPUP), LParam(model));
                    qrx::SendMessage(self, WM_INITMENUPOPUP, WParam(model), MakeLParam(index, 0));
                    model->UpdateStates(self);
                }
                // The bars stay in sight behind the menu, whose loop runs no idle work.
                if (auto* f = dynamic_cast<FrameWindow*>(WindowFromHandle(self))) f->UpdateCommandStates();
                FillQMenu(qm, *model, self, true);
            });
            QObject::connect(qm, &QMenu::aboutToHide, qm, [self] {
                // Flags of 0xFFFF with no menu say that the menu has closed; DefWindowProc then
                // clears the hint.
                if (IsWindow(self)) qrx::SendMessage(self, WM_MENUSELECT, MakeWParam(0, 0xFFFF), 0);
            });
            FillQMenu(qm, *model, self, true);
        } else {
            QAction* a = bar->addAction(text);
            int id = it.id;
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            QObject::connect(a, &QAction::triggered, a, [self, id] {
                if (IsWindow(self)) SendCommand(self, id, 0, 0);
            });
        }
    }
}

std::string FrameWindow::StatusHintOf(int cmd) const {
    if (hintModule_.empty()) return std::string();
    return SplitHint(LoadResString(hintModule_, cmd)).first;
}

std::string FrameWindow::ToolTipOf(int cmd) const {
    if (hintModule_.empty()) return std::string();
    return SplitHint(LoadResString(hintModule_, cmd)).second;
}

// Needs the frame's widget and gives null before it exists. The frame owns the bar, so the
// returned pointer is good until RemoveToolBar or WM_DESTROY.
ToolBar* FrameWindow::AddToolBar(int id, BarEdge edge) {
    auto* fw = dynamic_cast<QMainWindow*>(WidgetOf(Handle()));
    if (!fw) return nullptr;
    std::unique_ptr<ToolBar> tb(new ToolBar(this, id));
    tb->d_->tb = new QToolBar(fw);
    tb->d_->tb->setMovable(false);
    tb->d_->tb->setFloatable(false);
    tb->d_->tb->setIconSize(QSize(tb->d_->imageW, tb->d_->imageH));
    tb->d_->tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    fw->addToolBar(AreaOf(edge), tb->d_->tb);
    tb->d_->tb->show();
    bars_.push_back(std::move(tb));
    return bars_.back().get();
}

ToolBar* FrameWindow::LoadToolBar(int id, std::string_view module, const ResId& res, BarEdge edge) {
    const ToolBarTemplate* t = ModuleResources(module).ToolBar(res);
    if (!t) return nullptr;
    ToolBar* tb = AddToolBar(id, edge);
    if (!tb) return nullptr;
    if (!t->imageFile.empty()) tb->SetImageStrip(t->imageFile, t->imageW, t->imageH);
    // Separators use up no picture: the buttons 101, 0, 102 take images 0 and 1.
    int image = 0;
    for (int cmd : t->buttons) {
        if (cmd == 0)
            tb->AddSeparator();
        else
            tb->AddButton(cmd, image++);
    }
    return tb;
}

ToolBar* FrameWindow::FindToolBar(int id) const {
    for (const auto& b : bars_)
        if (b->Id() == id) return b.get();
    return nullptr;
}

void FrameWindow::RemoveToolBar(int id) {
    for (auto it = bars_.begin(); it != bars_.end(); ++it)
        if ((*it)->Id() == id) {
            bars_.erase(it);
            return;
        }
}

void FrameWindow::MoveToolBar(int id, BarEdge edge) {
    auto* fw = dynamic_cast<QMainWindow*>(WidgetOf(Handle()));
    ToolBar* tb = FindToolBar(id);
    if (!fw || !tb || !tb->d_->tb) return;
    // Adding a bar the window already has moves it to the new edge. Its visibility is noted first
    // and put back after, so a hidden bar stays hidden.
    bool shown = tb->IsVisible();
    fw->addToolBar(AreaOf(edge), tb->d_->tb);
    tb->d_->tb->setVisible(shown);
}

StatusBar* FrameWindow::CreateStatusBar(int id) {
    auto* fw = dynamic_cast<QMainWindow*>(WidgetOf(Handle()));
    if (!fw) return nullptr;
    status_.reset(new StatusBar(this, id));
    status_->d_->sb = fw->statusBar();
    status_->d_->text = new QLabel(status_->d_->sb);
    // The stretch of 1 gives the text the room that the panes on the right leave over.
    status_->d_->sb->addWidget(status_->d_->text, 1);
    status_->d_->sb->show();
    return status_.get();
}

// True means that the id names a bar, not that its visibility changed.
bool FrameWindow::ShowBar(int id, bool show) {
    if (ToolBar* tb = FindToolBar(id)) {
        tb->Show(show);
        return true;
    }
    if (status_ && status_->Id() == id) {
        status_->Show(show);
        return true;
    }
    return false;
}

bool FrameWindow::IsBarVisible(int id) const {
    if (ToolBar* tb = FindToolBar(id)) return tb->IsVisible();
    if (status_ && status_->Id() == id) return status_->IsVisible();
    return false;
}

void FrameWindow::UpdateCommandStates() {
    // An enabler may remove bars or destroy the frame: walk a list of the
    // commands and find each bar again.
    std::vector<std::pair<int, int>> work;  // bar id, command
    for (const auto& b : bars_)
        if (b->d_->tb)
            for (auto& [cmd, a] : b->d_->actions)
                if (cmd > 0) work.emplace_back(b->Id(), cmd);
    // A local copy of the flag can still be read after an enabler has destroyed the frame, when no
    // member may be touched.
    auto alive = WindowAccess::D(this).alive;
    for (auto [barId, cmd] : work) {
        CommandEnabler ce(cmd);
        RouteCommandEnable(ce);
        if (!*alive || !IsCreated()) return;
        ToolBar* tb = FindToolBar(barId);
        if (!tb || !tb->d_->tb) continue;
        for (auto& [c, a] : tb->d_->actions) {
            if (c != cmd) continue;
            // A command that nobody answers for stays enabled; it is greyed when a handler took it
            // and turned it off.
            a->setEnabled(!ce.Handled() || ce.Enabled());
            if (ce.HasCheck()) {
                a->setCheckable(true);
                // Setting the check from code does not emit triggered, so no command is sent. A
                // state other than BST_CHECKED shows as unchecked.
                a->setChecked(ce.Check() == BST_CHECKED);
            }
        }
    }
}

// Asks from the focus upwards, then the frame, then the client, and stops at the first that
// handles the command. With the focus in an edit field inside the client the order is field,
// client, frame; with the focus elsewhere it is frame, client. clientAsked keeps the client from
// being asked twice.
void FrameWindow::RouteCommandEnable(CommandEnabler& ce) {
    Hwnd self = Handle();
    Hwnd focus = GetFocus();
    bool clientAsked = false;
    if (focus && IsDescendantOf(focus, self)) {
        for (Hwnd h = focus; h && h != self; h = GetParent(h)) {
            Window* w = WindowFromHandle(h);
            if (!w) break;
            if (w == client_) clientAsked = true;
            WindowAccess::Enable(w, ce);
            if (ce.Handled()) return;
        }
    }
    OnCommandEnable(ce);
    if (ce.Handled()) return;
    if (client_ && client_->IsCreated() && !clientAsked) {
        WindowAccess::Enable(client_, ce);
        if (ce.Handled()) return;
    }
    // A bar's id doubles as the command that toggles it, so an unhandled one gets a check that
    // follows the bar's visibility.
    if (FindToolBar(ce.Id()) || (status_ && status_->Id() == ce.Id()))
        ce.SetCheck(IsBarVisible(ce.Id()) ? BST_CHECKED : BST_UNCHECKED);
}

// Takes the same path as RouteCommandEnable, so a command reaches the windows in the order in
// which its state was asked; the two must be changed together.
bool FrameWindow::RouteCommand(int id) {
    Hwnd self = Handle();
    Hwnd focus = GetFocus();
    bool clientAsked = false;
    if (focus && IsDescendantOf(focus, self)) {
        for (Hwnd h = focus; h && h != self; h = GetParent(h)) {
            Window* w = WindowFromHandle(h);
            if (!w) break;
            if (w == client_) clientAsked = true;
            if (WindowAccess::Command(w, id, 0, 0)) return true;
            // A handler may have closed the frame without claiming the command. That counts as
            // handled, since going on would touch a destroyed window.
            if (!IsWindow(self)) return true;
        }
    }
    if (WindowAccess::Command(this, id, 0, 0)) return true;
    if (!IsWindow(self)) return true;
    if (client_ && client_->IsCreated() && !clientAsked && WindowAccess::Command(client_, id, 0, 0)) return true;
    if (FindToolBar(id) || (status_ && status_->Id() == id)) {
        // Nobody claimed the command and it names a bar, so the bar is switched between shown and
        // hidden.
        ShowBar(id, !IsBarVisible(id));
        return true;
    }
    return false;
}

LResult FrameWindow::WindowProc(Msg& m) {
    // A non-zero lParam marks a control's notification, which goes the ordinary way through the
    // base class.
    if (m.message == WM_COMMAND && m.lParam == 0) {
        // Menu, accelerator and tool bar commands take the routed way.
        if (RouteCommand(int(LoWord(m.wParam)))) return 0;
        return DefWindowProc(m);
    }
    auto alive = WindowAccess::D(this).alive;
    LResult r = Window::WindowProc(m);
    // The base handling may have destroyed this object, so the steps below run only while the flag
    // still stands.
    if (!*alive) return r;
    if (m.message == WM_SIZE) LayoutClient();
    // The buttons are right from the first paint, not only from the first idle pass.
    if (m.message == WM_SHOWWINDOW && m.wParam && IsCreated()) UpdateCommandStates();
    // The bars go with the window, before its widgets do (a bar must not
    // outlive the widget it sits on, whichever goes first).
    if (m.message == WM_DESTROY) {
        bars_.clear();
        status_.reset();
    }
    return r;
}

LResult FrameWindow::DefWindowProc(Msg& m) {
    switch (m.message) {
        case WM_MENUSELECT: {
            if (!status_) return 0;
            unsigned flags = HiWord(m.wParam);
            int id = int(LoWord(m.wParam));
            // A closed menu, a submenu title and a separator have no command to describe, so the
            // text is cleared.
            if (flags == 0xFFFF || (flags & (MF_POPUP | MF_SEPARATOR)))
                status_->SetText("");
            else
                status_->SetText(StatusHintOf(id));
            return 0;
        }
        case WM_SETFOCUS:
            // The frame keeps no focus for itself but hands it to the client, where command
            // routing then starts.
            if (client_ && client_->IsCreated()) client_->SetFocus();
            return 0;
        default:
            return Window::DefWindowProc(m);
    }
}

bool FrameWindow::SetIcon(std::string_view module, const ResId& icon) { return SetWindowIcon(Handle(), module, icon); }

}  // namespace qrx
