#pragma once
// Cursors: the system's standard shapes by their numbers, and shapes of
// our own loaded from image files.
#include <string_view>

#include "platform/types.h"

namespace qrx {

enum : int {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_CROSS = 32515,
    IDC_UPARROW = 32516,
    IDC_SIZENWSE = 32642,
    IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644,
    IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646,
    IDC_NO = 32648,
    IDC_HAND = 32649,
    IDC_APPSTARTING = 32650,
    IDC_HELP = 32651,
};

// A cursor from an image file (Linux path) with its hot spot; answers a
// cursor id, 0 when the file does not load.
int LoadCursorFromFile(std::string_view linuxPath, int hotX, int hotY);

// Shows the cursor over the window that last had the mouse (or holds the
// capture) until the next SetCursor; answers the previous one.
int SetCursor(int cursor);

// The hourglass for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace qrx
