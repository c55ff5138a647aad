/*
 * Plays the person at the screen: input goes to the X server as XTest fake events, the state of
 * windows is read back from their properties, and wishes about a window go to the window manager
 * as client messages. The XSession methods share the one connection opened by the constructor,
 * which stays null when no display can be opened. Errors the server reports are swallowed, so a
 * question about a vanished window comes back as empty, 0 or false.
 */
#include "testing/display/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

namespace display {

namespace {

Display* D(void* p) { return static_cast<Display*>(p); }

// Nothing the server says about a window gone meanwhile ends the test.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

std::vector<unsigned long> CardinalList(Display* d, XWin w, const char* prop, Atom type) {
    std::vector<unsigned long> out;
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 4096 entries are read. A property that is
    // missing or of another type leaves n at 0 and gives an empty list.
    if (XGetWindowProperty(d, w, XInternAtom(d, prop, False), 0, 4096, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of long, 8 bytes each on 64-bit Linux, so
        // reading it as 32-bit integers would split the entries.
        auto* v = reinterpret_cast<unsigned long*>(data);
        out.assign(v, v + n);
    }
    if (data) XFree(data);
    return out;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tried before the clock is read, so it is tested at least once and once more
    // after the last pause. With 50 ms the tries fall at about 0, 20, 40 and 60.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pause(20);
    }
    return true;
}

XSession::XSession() {
    // The handler holds for the whole process, other connections included; Xlib's own would exit
    // on the first error.
    XSetErrorHandler(IgnoreErrors);
    dpy_ = XOpenDisplay(nullptr);
}

XSession::~XSession() {
    if (dpy_) XCloseDisplay(D(dpy_));
}

// Waits until the server has handled the requests, not until the program has reacted to them; the
// pauses after input leave time for that.
void XSession::Sync() { XSync(D(dpy_), False); }

unsigned long XSession::AtomNamed(const char* name) { return XInternAtom(D(dpy_), name, False); }

void XSession::MoveTo(int x, int y) {
    XTestFakeMotionEvent(D(dpy_), -1, x, y, CurrentTime);
    Sync();
    Pause(30);
}

void XSession::Press(int button) {
    XTestFakeButtonEvent(D(dpy_), unsigned(button), True, CurrentTime);
    Sync();
    Pause(20);
}

void XSession::Release(int button) {
    XTestFakeButtonEvent(D(dpy_), unsigned(button), False, CurrentTime);
    Sync();
    Pause(30);
}

void XSession::Click(int button) {
    Press(button);
    Release(button);
}

void XSession::DoubleClick() {
    Click();
    Click();
}

// The held keys go down in the order given and come up in reverse, around the key itself: "y" with
// Alt_L is Alt down, y down, y up, Alt up.
void XSession::Key(const char* name, const std::vector<const char*>& held) {
    Display* d = D(dpy_);
    std::vector<KeyCode> mods;
    for (const char* m : held) mods.push_back(XKeysymToKeycode(d, XStringToKeysym(m)));
    for (KeyCode k : mods) XTestFakeKeyEvent(d, k, True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    Sync();
    Pause(30);
}

// Needs no XSession: it uses a connection of its own and does nothing when there is no display.
void KeyNow(const char* name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

void XSession::Type(const std::string& ascii) {
    for (char c : ascii) {
        switch (c) {
            case ' ':
                Key("space");
                break;
            case '/':
                Key("slash");
                break;
            case '.':
                Key("period");
                break;
            case '-':
                Key("minus");
                break;
            case '_':
                Key("minus", {"Shift_L"});
                break;
            default:
                // A key code carries no shift state, so a capital needs Shift held: 'P' becomes
                // "p" with Shift_L. Other characters serve as their own key name, which holds for
                // small letters and digits but not for punctuation.
                if (c >= 'A' && c <= 'Z')
                    Key(std::string(1, char(c - 'A' + 'a')).c_str(), {"Shift_L"});
                else
                    Key(std::string(1, c).c_str());
        }
    }
}

XWin XSession::Active() {
    auto v = CardinalList(D(dpy_), DefaultRootWindow(D(dpy_)), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : v[0];
}

std::vector<XWin> XSession::Stacking() {
    return CardinalList(D(dpy_), DefaultRootWindow(D(dpy_)), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

XWin XSession::TransientFor(XWin w) {
    Window owner = 0;
    return XGetTransientForHint(D(dpy_), w, &owner) ? owner : 0;
}

std::string XSession::Name(XWin w) {
    Display* d = D(dpy_);
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &n, &after, &data) == Success &&
        data)
        out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
}

int XSession::Pid(XWin w) {
    auto v = CardinalList(D(dpy_), w, "_NET_WM_PID", XA_CARDINAL);
    return v.empty() ? 0 : int(v[0]);
}

bool XSession::Exists(XWin w) {
    XWindowAttributes a;
    return XGetWindowAttributes(D(dpy_), w, &a) != 0;
}

std::vector<XWin> XSession::ClientsOf(int pid) {
    std::vector<XWin> out;
    const std::vector<XWin> all = Stacking();
    // The stacking list runs from bottom to top; read backwards, it gives the topmost window
    // first.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (Pid(*it) == pid) out.push_back(*it);
    return out;
}

bool XSession::Geometry(XWin w, int& x, int& y, int& width, int& height) {
    Display* d = D(dpy_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    Window child;
    // The attributes give a position relative to the parent, which may be the window manager's
    // frame, so the origin is translated to the root window.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
    return true;
}

bool XSession::FrameGeometry(XWin w, int& x, int& y, int& width, int& height) {
    // Left, right, top and bottom.
    const std::vector<unsigned long> e = CardinalList(D(dpy_), w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (e.size() != 4 || !Geometry(w, x, y, width, height)) return false;
    // With extents 1, 1, 20, 1, a client of 400x300 at 101,120 gives a frame of 402x321 at
    // 100,100.
    x -= int(e[0]);
    y -= int(e[2]);
    width += int(e[0] + e[1]);
    height += int(e[2] + e[3]);
    return true;
}

void XSession::ScreenSize(int& width, int& height) {
    Display* d = D(dpy_);
    width = DisplayWidth(d, DefaultScreen(d));
    height = DisplayHeight(d, DefaultScreen(d));
}

namespace {
// A request about the window to the window manager, as a pager or the
// user's tools send it (the root window's client message).
void AskWindowManager(Display* d, XWin w, const char* type, std::initializer_list<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.format = 32;
    int i = 0;
    // The message has room for five longs, so callers must not pass more.
    for (const long v : data) e.xclient.data.l[i++] = v;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}
}  // namespace

void XSession::MoveFrame(XWin w, int x, int y) {
    // North-west gravity (the frame's corner), x and y given, from the
    // user's tools.
    AskWindowManager(D(dpy_), w, "_NET_MOVERESIZE_WINDOW",
                     {NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12), x, y});
    Sync();
}

void XSession::AskClose(XWin w) {
    // From a pager or the user's tools (2).
    AskWindowManager(D(dpy_), w, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
    // The window manager passes the wish on, so the program can still put up a question; the
    // window may remain after this returns.
    Sync();
}

void XSession::Destroy(XWin w) {
    XDestroyWindow(D(dpy_), w);
    Sync();
}

void XSession::KillClient(XWin w) {
    // Cuts the owning program's connection to the server, unlike Destroy, which removes just the
    // window.
    XKillClient(D(dpy_), w);
    Sync();
}

}  // namespace display
