#pragma once
// Windows and messages. A window object owns (or wraps) one toolkit widget
// and is known to the rest of the system by its handle. Derived classes
// handle messages by overriding the typed handlers below or WindowProc for
// any message number; a handler that wants the standard behaviour as well
// calls DefaultProcessing().
//
// Context menus: a right click whose press and release both get their
// default processing brings WM_CONTEXTMENU (first parameter the window
// clicked, second the screen point; -1, -1 when it came from the menu
// key). Its default processing hands it to the parent; an edit control
// shows its own menu. The toolkit's own context menus never show.
//
// Children: a window constructed with a parent object belongs to it; the
// parent's destructor deletes the children that still exist, and Create()
// on the parent creates every child that has not been created yet.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msgbox.h"
#include "platform/types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/messages.h"

class QWidget;

namespace qrx {

class Dc;
class Menu;
class AcceleratorTable;
struct WindowPrivate;
struct WindowAccess;

// One message as the queue and the handlers see it.
struct Msg {
    Hwnd hwnd = 0;
    unsigned message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    std::uint32_t time = 0;  // milliseconds since the layer started
    Point pt;                // cursor position in screen pixels
};

// Creation attributes, set before Create().
struct WindowAttributes {
    std::uint32_t style = WS_CHILD | WS_VISIBLE;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, w = 0, h = 0;  // w or h 0: the toolkit's size; a top-level's includes its frame
    int id = 0;                      // control id of a child
    std::string text;                // CP932
};

// Asked by menus, tool bars and the idle pass for the state of a command.
class CommandEnabler {
public:
    explicit CommandEnabler(int id) : id_(id) {}
    int Id() const { return id_; }
    void Enable(bool on) { enabled_ = on; handled_ = true; }
    void SetCheck(int state) { check_ = state; hasCheck_ = true; handled_ = true; }  // BST_*
    void SetText(std::string_view text) { text_ = text; hasText_ = true; handled_ = true; }
    bool Handled() const { return handled_; }
    bool Enabled() const { return enabled_; }
    bool HasCheck() const { return hasCheck_; }
    int Check() const { return check_; }
    bool HasText() const { return hasText_; }
    const std::string& Text() const { return text_; }

private:
    int id_;
    bool enabled_ = true, handled_ = false, hasCheck_ = false, hasText_ = false;
    int check_ = BST_UNCHECKED;
    std::string text_;
};

// Files dropped on a window that accepts them (Windows paths, CP932).
struct DroppedFiles {
    std::vector<std::string> paths;
    Point point;  // client coordinates of the drop
};

// Owner-drawn item of a list box, combo box or button (WM_DRAWITEM).
struct DrawItem {
    enum : unsigned { kDrawEntire = 1, kSelect = 2, kFocus = 4 };       // actions
    enum : unsigned { kSelected = 1, kGrayed = 2, kDisabled = 4, kChecked = 8, kHasFocus = 0x10 };  // state
    unsigned ctlType = 0;  // 3 list box, 4 button, 5 combo box
    int ctlId = 0;
    int itemId = -1;
    unsigned action = kDrawEntire;
    unsigned state = 0;
    Hwnd hwndItem = 0;
    Rect rect;
    std::intptr_t itemData = 0;
    std::string text;  // CP932 text of a list item
};

class Window {
public:
    explicit Window(Window* parent = nullptr, std::string_view title = {});
    // A window whose parent is only known by its handle (a window of
    // another module, such as the host's view).
    explicit Window(Hwnd parent, std::string_view title = {});
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    WindowAttributes& Attr();
    // Makes the window (and the children not made yet); false on failure.
    bool Create();
    // Destroys the window (and its children); the object lives on.
    void Destroy();
    // A window whose object deletes itself once its window is destroyed
    // (modeless windows).
    void SetDeleteOnDestroy(bool on);
    // Disables the window of the handle from now until this window is
    // destroyed, on every path by which that happens.
    void DisableWhileAlive(Hwnd owner);

    Hwnd Handle() const;
    bool IsCreated() const { return Handle() != 0; }
    Window* Parent() const;
    Hwnd ParentHandle() const;
    const std::vector<Window*>& Children() const;
    int Id() const;

    // Class name reported for the window ("TWindowX", "Edit", ...).
    void SetClassName(std::string_view name);
    std::string ClassName() const;

    std::uint32_t Style() const;
    void ModifyStyle(std::uint32_t remove, std::uint32_t add);

    // Common operations; each works through the handle.
    void Show(int cmd);
    bool IsVisible() const;
    bool Enable(bool on);  // true when the window was disabled before
    bool IsEnabled() const;
    void SetText(std::string_view text);
    std::string GetText() const;
    // A top-level window's size is its outer size, frame included, and
    // stays so once the window is shown and its frame known.
    void Move(int x, int y, int w, int h, bool repaint = true);
    void SetPosition(int x, int y);
    void SetSize(int w, int h);
    Rect GetClientRect() const;
    Rect GetWindowRect() const;  // screen coordinates
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    void Invalidate(bool erase = true);
    void InvalidateRect(const Rect& r, bool erase = true);
    void UpdateWindow();
    void ScrollWindow(int dx, int dy);
    void SetFocus();
    void SetCapture();
    void SetBackgroundColor(ColorRef color);
    void SetNoBackground();  // the window paints every pixel itself
    void SetCursor(int cursor);  // a cursor id of cursor.h, shown over the client area
    void DragAcceptFiles(bool accept);
    void SetAcceleratorTable(std::shared_ptr<const AcceleratorTable> table);
    const AcceleratorTable* Accelerators() const;

    LResult SendMessage(unsigned msg, WParam w = 0, LParam l = 0);
    bool PostMessage(unsigned msg, WParam w = 0, LParam l = 0);
    unsigned SetTimer(unsigned id, unsigned ms);
    bool KillTimer(unsigned id);

    // Scroll bars of a window made with WS_HSCROLL / WS_VSCROLL (bar SB_HORZ
    // or SB_VERT). The window sets the position; the bar only reports.
    void SetScrollRange(int bar, int min, int max, bool redraw = true);
    void GetScrollRange(int bar, int& min, int& max) const;
    int SetScrollPos(int bar, int pos, bool redraw = true);  // answers the previous position
    int GetScrollPos(int bar) const;
    void SetScrollPage(int bar, int page);
    int GetScrollPage(int bar) const;

    // Entry point of every message; runs the handler with this message as
    // the current one.
    LResult Dispatch(Msg& msg);
    // Asks for the state of a command: this window's enabler; a frame asks
    // the window with the focus, itself and its client in turn.
    virtual void RouteCommandEnable(CommandEnabler& ce);

protected:
    // Any message: the default sorts it to the typed handlers below.
    virtual LResult WindowProc(Msg& msg);
    // Standard behaviour of a message.
    virtual LResult DefWindowProc(Msg& msg);
    // Standard behaviour of the message being handled now.
    LResult DefaultProcessing();
    const Msg* CurrentMessage() const;
    // Offered every input and posted message meant for this window or a
    // descendant, before it is delivered; true consumes it. The default
    // translates keys through the accelerator table.
    virtual bool PreProcessMsg(Msg& msg);

    virtual void SetupWindow();    // after the window exists; the base creates the children
    virtual void CleanupWindow();  // before the window is destroyed
    virtual bool CanClose();       // asked before a close
    virtual void OnCreate();
    virtual void OnClose();        // default: Destroy() when CanClose()
    virtual void OnDestroy();
    virtual void OnPaint(Dc& dc, bool erase, const Rect& rect);
    virtual void OnSize(unsigned sizeType, Size size);
    virtual void OnMove(Point clientOrigin);
    virtual void OnShowWindow(bool show);
    virtual void OnEnable(bool enabled);
    virtual void OnLButtonDown(unsigned keys, Point p);
    virtual void OnLButtonUp(unsigned keys, Point p);
    virtual void OnLButtonDblClk(unsigned keys, Point p);
    virtual void OnRButtonDown(unsigned keys, Point p);
    virtual void OnRButtonUp(unsigned keys, Point p);
    virtual void OnMouseMove(unsigned keys, Point p);
    virtual void OnMouseWheel(unsigned keys, int delta, Point screen);
    virtual void OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    virtual void OnKeyUp(unsigned key, unsigned repeat, unsigned flags);
    virtual void OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags);
    virtual void OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags);
    virtual void OnChar(unsigned ch, unsigned repeat, unsigned flags);  // one CP932 byte
    virtual void OnSetFocus(Hwnd lost);
    virtual void OnKillFocus(Hwnd gaining);
    virtual void OnHScroll(unsigned code, int pos, Hwnd ctl);
    virtual void OnVScroll(unsigned code, int pos, Hwnd ctl);
    virtual void OnTimer(unsigned id);
    // Commands (menus, accelerators, buttons, control notifications): true
    // when handled. Unhandled commands go on to DefaultProcessing().
    virtual bool OnCommand(int id, unsigned notify, Hwnd ctl);
    // State of a command for menus and tool bars, asked again as the command
    // arrives without a control: a command answered disabled is dropped,
    // whoever sent it. Leave it untouched when the command is not this window's.
    virtual void OnCommandEnable(CommandEnabler& ce);
    virtual void OnDropFiles(const DroppedFiles& files);
    virtual void OnInitMenuPopup(Menu& menu, int index);
    virtual void OnMenuSelect(int id, unsigned flags, Menu* menu);
    virtual void OnCaptureChanged(Hwnd gaining);
    // Owner-drawn items of child controls.
    virtual void OnDrawItem(DrawItem& item, Dc& dc);

private:
    friend struct WindowAccess;
    // Makes the widget for this window inside the parent widget (nullptr
    // for a top-level window). Derived layer classes make other widgets.
    virtual QWidget* MakeWidget(QWidget* parentWidget);
    // A child window of this one was destroyed (not as part of destroying
    // this one).
    virtual void ChildDestroyed(Window* child);

    std::unique_ptr<WindowPrivate> d_;
};

// Operations by handle. Messages to a handle that no longer exists are
// dropped; handles are never reused within a run.
Window* WindowFromHandle(Hwnd h);
bool IsWindow(Hwnd h);
LResult SendMessage(Hwnd h, unsigned msg, WParam w = 0, LParam l = 0);
bool PostMessage(Hwnd h, unsigned msg, WParam w = 0, LParam l = 0);
// WM_COMMAND with an id (and notification code and control).
LResult SendCommand(Hwnd h, int id, unsigned notify = 0, Hwnd ctl = 0);
bool PostCommand(Hwnd h, int id, unsigned notify = 0, Hwnd ctl = 0);
bool DestroyWindow(Hwnd h);
bool ShowWindow(Hwnd h, int cmd);
// Paints a shown window on the screen now, waiting briefly for the window
// system to map it: for a notice shown before a wait during which no
// message is handled (a synchronous exchange). Input is not taken.
void PaintNow(Hwnd h);
// Paints every shown top-level window again at once, handling no message
// and no input: called while a synchronous exchange waits, so a notice
// shown before it does not freeze blank. At most five times a second.
void KeepShownWindowsPainted();
bool IsWindowVisible(Hwnd h);
bool EnableWindow(Hwnd h, bool enable);  // true when the window was disabled before
bool IsWindowEnabled(Hwnd h);
Hwnd GetParent(Hwnd h);     // parent of a child, owner of a top-level window
Hwnd GetTopLevel(Hwnd h);   // the window itself when it is top-level
std::vector<Hwnd> TopLevelWindows();
std::vector<Hwnd> ChildWindows(Hwnd h);  // direct children in creation order
std::string GetWindowText(Hwnd h);
bool SetWindowText(Hwnd h, std::string_view text);
int GetDlgCtrlID(Hwnd h);
Hwnd GetDlgItem(Hwnd parent, int id);
Hwnd SetFocus(Hwnd h);  // answers the window that had the focus
Hwnd GetFocus();
Hwnd SetCapture(Hwnd h);
bool ReleaseCapture();
Hwnd GetCapture();
unsigned SetTimer(Hwnd h, unsigned id, unsigned ms);
bool KillTimer(Hwnd h, unsigned id);
bool InvalidateWindow(Hwnd h, bool erase = true);
// Key state as GetKeyState answers it: bit 15 set while the key is down,
// bit 0 the toggle state.
short GetKeyState(unsigned vk);
// Time and cursor point of the message being handled.
std::uint32_t GetMessageTime();
Point GetMessagePos();
Point GetCursorPos();
Size ScreenSize();
// A point in one window's client coordinates as the other's (0: the screen).
Point MapWindowPoint(Hwnd from, Hwnd to, Point p);

}  // namespace qrx
