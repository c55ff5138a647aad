#pragma once
// Inside the window layer: the widgets behind handles and the routing of
// toolkit events into messages. Only platform code includes this header.
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QScrollBar>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace qrx {

// A widget whose toolkit events become messages of a window.
class NativeRoute {
public:
    virtual ~NativeRoute() = default;
    Hwnd routeHwnd = 0;
    // Edit-like widgets insert printable characters on WM_CHAR instead of
    // on the key press, so a handler of either message can refuse them.
    bool charInsertsText = false;
    bool multiLine = false;
    // Controls hand unhandled keys to the toolkit; plain windows do not.
    bool isControl = false;
    // Notification codes sent to the parent when the focus comes or goes.
    unsigned notifySetFocus = 0, notifyKillFocus = 0;
    // Routing a key press or a mouse event must not reach the parent widget
    // when the window took it.
    virtual QWidget* RouteWidget() = 0;
    // The toolkit's own handling of an event (the message's default).
    virtual void CallBase(QEvent* e) = 0;
    // Inserts text as typed (edit-like widgets).
    virtual void InsertTyped(const QString&) {}
    // After each routed event (an edit tells of a refused insertion here).
    virtual void AfterRoute() {}
    std::string pendingLead;  // lead byte of a character arriving as two WM_CHARs
    // The right press of the click under way had its default processing;
    // the release's default then asks for the context menu.
    bool rightPressDefault = false;
};

// Routes one toolkit event; true when it was taken (the caller must not
// hand it to the base class).
bool RouteEvent(NativeRoute* r, QEvent* e, bool viaViewport);
bool IsRoutedEventType(QEvent::Type t);

template <class Base>
class RoutedWidget : public Base, public NativeRoute {
public:
    using Base::Base;
    QWidget* RouteWidget() override { return this; }
    void CallBase(QEvent* e) override {
        inBase_ = true;
        Base::event(e);
        inBase_ = false;
    }

protected:
    bool event(QEvent* e) override {
        if (routeHwnd && !inBase_ && IsRoutedEventType(e->type()) && RouteEvent(this, e, false)) return true;
        return Base::event(e);
    }

private:
    bool inBase_ = false;
};

// Scroll-area widgets get their mouse events through the viewport.
template <class Base>
class RoutedScrollArea : public Base, public NativeRoute {
public:
    using Base::Base;
    QWidget* RouteWidget() override { return this; }
    void CallBase(QEvent* e) override {
        inBase_ = true;
        if (viewportEvent_)
            Base::viewportEvent(e);
        else
            Base::event(e);
        inBase_ = false;
    }

protected:
    bool event(QEvent* e) override {
        if (routeHwnd && !inBase_ && IsRoutedEventType(e->type())) {
            viewportEvent_ = false;
            if (RouteEvent(this, e, false)) return true;
        }
        return Base::event(e);
    }
    bool viewportEvent(QEvent* e) override {
        if (routeHwnd && !inBase_ && IsRoutedEventType(e->type())) {
            viewportEvent_ = true;
            bool taken = RouteEvent(this, e, true);
            viewportEvent_ = false;
            if (taken) return true;
        }
        return Base::viewportEvent(e);
    }

private:
    bool inBase_ = false;
    bool viewportEvent_ = false;
};

struct ScrollBarInfo {
    int min = 0, max = 0, page = 0, pos = 0;
};

// Keeps a window disabled while alive; nested holds on one window count,
// and the window is enabled again when the last one ends (unless it was
// disabled before the first).
struct OwnerDisable {
    explicit OwnerDisable(Hwnd owner);
    ~OwnerDisable();
    OwnerDisable(const OwnerDisable&) = delete;
    OwnerDisable& operator=(const OwnerDisable&) = delete;
    Hwnd owner;
};

// A box as ShowMessageBox shows it, kept above a window of the toolkit's
// that runs over the program's windows (a file dialog asking its own
// question); null: above the owner's window, as ShowMessageBox does.
int ShowMessageBoxOver(QWidget* over, Hwnd owner, std::string_view text, std::string_view caption, unsigned style);

// True while a modal run holds the top-level window of the handle: the
// innermost run's window and the windows it owns are not held.
bool HeldByModalRun(Hwnd h);
// A close asked by the window system (title bar, window manager): sent as
// WM_CLOSE unless the window is disabled or held by a modal run, as the
// system gives a disabled window no close.
void RouteToolkitClose(Hwnd h, QEvent* closeEvent);
// The window system took the top-level window away (destroyed it from
// outside): the window is destroyed as by the program, once no modal run
// holds it; the runs over it are cancelled first.
void NoteWindowLost(Hwnd h);
// Finds the top-level windows the window system destroys from outside.
void EnsureLostWindowWatch();
// Hands a modal window the keys typed while it is up but before the window
// system gave it the keyboard (modal_keys.cpp).
void EnsureModalKeys();
// The shown top-level window a modal window opened from `parent` holds:
// the parent's top-level window when it is shown, else the program's
// active window (a hidden owner would hold nothing the user sees); 0 for
// none.
Hwnd ModalOwnerOf(Hwnd parent);
// The program's window the user works in: the active window when it is a
// shown one of ours. Between two windows (a box just gone, the window
// under it not yet made active again by the window manager) the toolkit
// names no active window: the one of ours that was active last stands for
// it while it is shown. Null for none.
QWidget* ActiveOwnWindow();
// Told of each activation (QEvent::WindowActivate) the toolkit delivers.
void NoteWindowActivated(QObject* receiver);
// The window system keeps `top` above its owner's top-level window and
// with it (the owner it names in WM_TRANSIENT_FOR).
void KeepAboveOwner(QWidget* top, QWidget* owner);
// The waiting modal window comes to the front, as a click on a window it
// holds brings it; without a modal run, the window above `held` that keeps
// it disabled.
void ShowWhatHolds(QWidget* held = nullptr);
// Deletes the windows that delete themselves once destroyed and still
// wait for it: the loop that would have done it may have ended first.
void DeleteWindowsDueForDeletion();
// Ends the program's shown windows as windows taken away from outside
// (the runs over them cancelled first); false when none is shown.
bool EndProgramWindows();
// A toolkit dialog still there once an ending signal has come: destroyed,
// it would write the toolkit's own settings file, and nothing is written
// after the signal. It is hidden and kept, out of its owner's reach, until
// the process ends; ShutdownWindows leaves it.
void KeepUntilTheEnd(QWidget* dialog);

struct WindowPrivate {
    Window* self = nullptr;
    Hwnd hwnd = 0;
    Window* parent = nullptr;
    Hwnd parentHandle = 0;  // given by handle only
    std::vector<Window*> children;
    WindowAttributes attr;
    std::string className = "QrxWindow";
    QPointer<QWidget> outer;       // the whole window
    QPointer<QWidget> client;      // paint and mouse area
    NativeRoute* route = nullptr;  // of the client widget, when routed
    QPointer<QScrollBar> bars[2];
    ScrollBarInfo scroll[2];
    bool ownsWidget = true;
    bool destroying = false;
    bool deleteOnDestroy = false;
    bool created = false;
    bool fromTemplate = false;  // made by its dialog from the template
    std::unique_ptr<OwnerDisable> ownerDisable;
    std::shared_ptr<const AcceleratorTable> accel;
    Msg* current = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int cursor = 0;
    bool acceptFiles = false;
    // A top-level window's size as the program gave it: the outer size,
    // frame included. Kept while the frame becomes known (once shown)
    // until a person resizes the window.
    bool keepOuterSize = false;
    bool fittingOuterSize = false;
    int outerW = 0, outerH = 0;
    int askedW = 0, askedH = 0;   // the inside size last asked of the toolkit
    std::optional<LogFont> font;  // the window's own (WM_SETFONT)
    // Paint in progress.
    Dc* paintDc = nullptr;
    Rect paintRect;
    bool paintErase = false;
    // Owner-draw in progress.
    DrawItem* drawItem = nullptr;
    Dc* drawDc = nullptr;
};

// Calls into protected parts of windows from the layer's own code.
struct WindowAccess {
    static WindowPrivate& D(Window* w) { return *w->d_; }
    static const WindowPrivate& D(const Window* w) { return *w->d_; }
    static QWidget* MakeWidget(Window* w, QWidget* parent) { return w->MakeWidget(parent); }
    static bool PreProcess(Window* w, Msg& m) { return w->PreProcessMsg(m); }
    static bool Command(Window* w, int id, unsigned code, Hwnd ctl);
    static void Enable(Window* w, CommandEnabler& ce);
    static void SetupWindow(Window* w) { w->SetupWindow(); }
    static LResult Default(Window* w, Msg& m) { return w->DefWindowProc(m); }
    static void InitMenuPopup(Window* w, Menu& m, int index) { w->OnInitMenuPopup(m, index); }
    static void MenuSelect(Window* w, int id, unsigned flags, Menu* m) { w->OnMenuSelect(id, flags, m); }
    static void DrawOwnerItem(Window* w, DrawItem& item, Dc& dc);
    static void ChildGone(Window* parent, Window* child) { parent->ChildDestroyed(child); }
    static void AdoptAsChild(Window* child, Hwnd parent) {
        child->d_->parentHandle = parent;
        child->d_->attr.style = (child->d_->attr.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD;
    }
};

// Widgets of handles.
QWidget* WidgetOf(Hwnd h);        // the whole window
QWidget* ClientWidgetOf(Hwnd h);  // where the window paints
// Handle of the nearest window at or above the widget; 0 when none.
Hwnd HandleOfWidget(const QWidget* w);
// Wraps a widget the layer did not make (it is not deleted with the handle).
Hwnd WrapForeignWidget(QWidget* w, Window* object);

// The client area of a plain window (routed, painted through the runner).
QWidget* MakeClientArea(QWidget* parent, NativeRoute** route);

// Registers a made window in the table and routes its widgets.
void RegisterWindow(Window* w, QWidget* outer, QWidget* client, NativeRoute* route);

// Delivers an input or posted message: hooks first, then the window.
// Answers false when a hook consumed it or the window is gone.
bool DeliverMessage(Msg& m);
// Pre-translation alone (hooks, then the windows' PreProcessMsg); true
// when the message was consumed.
bool PreTranslateInput(Msg& m);
void KillAllTimers(Hwnd h);
// Current message clock and cursor for new messages.
std::uint32_t MessageClock();
Point CursorNow();

// Key state bookkeeping (fed by every key and mouse event).
void NoteKeyEvent(unsigned vk, bool down);
void NoteModifiers(Qt::KeyboardModifiers mods);
void EnsureInputTracking();
// Message boxes and the other dialogs of the toolkit open over their owner.
void EnsureToolkitDialogPlacement();

// Virtual-key code of a toolkit key.
unsigned VkFromQtKey(int key, Qt::KeyboardModifiers mods);
int QtKeyFromVk(unsigned vk);
unsigned MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

// Idle detection: any delivered message ends the idle state.
void NoteActivity();

// Default processing of an input message for a routed widget; false when
// the message is not an input message.
bool DefaultInputProcessing(NativeRoute* r, const Msg& m);
void ResetKeyStateForTest();

// The window that got the latest mouse message.
Hwnd LastMouseWindow();
// Cursor of a cursor id on a widget.
void ApplyCursor(QWidget* w, int cursor);

// Font of a template (point size, CP932 face).
QFont DialogFont(int points, std::string_view faceCp932);
// The toolkit font showing a LogFont on a widget; WM_SETFONT's default.
QFont WidgetFontOf(const LogFont& lf);
void ApplyWindowFont(WindowPrivate& d, const LogFont* lf, bool redraw);
// Paints a widget's window through the registered device-context runner.
void PaintThroughRunner(QWidget* w, Hwnd h, const QRect& rect);

// CP932 bytes of a text (a line break counts two in a multi-line edit).
int Cp932BytesOf(const QString& s, bool multiLine);
// A validator that keeps a line edit's text within a byte limit, cutting
// what was inserted; before() gives the text as it was before the change.
QValidator* NewByteLimitValidator(QObject* parent, std::function<int()> limit, std::function<QString()> before);

QString ToQ(std::string_view cp932);
std::string FromQ(const QString& s);

}  // namespace qrx
