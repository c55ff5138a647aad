#pragma once
// The item context menu of the entry windows: the caller says which
// operations are possible; the menu only builds, greys and tracks.
#include <memory>

#include "platform/types.h"
#include "platform/ui/geometry.h"

namespace qrx {
class Menu;
}

enum : int {
    POPUP_INSERT_COMMON = 0x1,
    POPUP_CHOICE_AND_DB = 0x2,
    POPUP_ELEMENT = 0x4,
    POPUP_ATTRIBUTES = 0x8,
    POPUP_DELETE = 0x10,
    POPUP_MOVE_UP = 0x20,
    POPUP_MOVE_DOWN = 0x40,
    POPUP_HORIZONTAL = 0x80,
    POPUP_COMMON_GROUP = 0x100,
};

std::unique_ptr<qrx::Menu> BuildItemPopupMenu(int flags);
// Tracks the menu with the right button at a screen point; the chosen
// command reaches the window as WM_COMMAND.
void ShowItemPopupMenu(qrx::Hwnd window, int flags, qrx::Point screen);
