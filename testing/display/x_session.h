#pragma once
// The test's own connection to the X server: input as a person gives it
// (through the XTEST extension, so it passes the server and the window
// manager like a real mouse and keyboard), and what the window manager
// tells of the windows (stacking, activation, ownership).
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace display {

using XWin = unsigned long;

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    bool Ok() const { return dpy_ != nullptr; }

    // Mouse and keys.
    void MoveTo(int x, int y);
    void Press(int button = 1);
    void Release(int button = 1);
    void Click(int button = 1);
    void DoubleClick();
    // A key by its X name ("Escape", "Return", "Next", "a"), with modifiers
    // held ("Control_L", "Shift_L").
    void Key(const char* name, const std::vector<const char*>& held = {});
    // Letters, digits, spaces and the characters of a path ("/", ".", "-", "_").
    void Type(const std::string& ascii);

    // The window manager's view of the clients.
    XWin Active();
    std::vector<XWin> Stacking();  // bottom first
    XWin TransientFor(XWin w);
    std::string Name(XWin w);
    int Pid(XWin w);
    bool Exists(XWin w);
    // The clients of a process, top first.
    std::vector<XWin> ClientsOf(int pid);
    // The screen rectangle of a client's own window.
    bool Geometry(XWin w, int& x, int& y, int& width, int& height);
    // The same with the frame the window manager put round it
    // (_NET_FRAME_EXTENTS); false while it has put none.
    bool FrameGeometry(XWin w, int& x, int& y, int& width, int& height);
    // A window as the window manager shows it, frame included.
    struct Framed {
        int x = 0, y = 0, w = 0, h = 0;
        int Right() const { return x + w; }
        int Bottom() const { return y + h; }
    };
    bool FrameOf(XWin w, Framed& f) { return FrameGeometry(w, f.x, f.y, f.w, f.h); }
    // The size of the screen.
    void ScreenSize(int& width, int& height);
    // Asks the window manager to put the window's frame at x, y, as a
    // person dragging its title bar would.
    void MoveFrame(XWin w, int x, int y);

    // Ending windows from outside: the title bar's close (the window
    // manager asks the program), a destroy (xdotool windowclose) and a
    // killed connection (xkill).
    void AskClose(XWin w);
    void Destroy(XWin w);
    void KillClient(XWin w);

    void Sync();
    // The server's number for an atom's name (the same for every client).
    unsigned long AtomNamed(const char* name);

private:
    void* dpy_ = nullptr;
};

// Waits until `done` holds or `ms` pass; true when it held.
bool WaitUntil(const std::function<bool()>& done, int ms);
// A key pressed and let go, as XSession::Key does, through a connection
// of the call's own: from any thread (the program's too, in the middle of
// what it does); the server has taken it when the call returns.
void KeyNow(const char* name);

inline std::ostream& operator<<(std::ostream& os, const XSession::Framed& f) {
    return os << f.w << "x" << f.h << " at " << f.x << "," << f.y;
}

}  // namespace display
