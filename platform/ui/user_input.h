#pragma once
// Input as a person would give it: toolkit events delivered to a window's
// widget, so every path (messages, hooks, notifications, limits) runs as
// it does for real input. For tests and scripted dialogs.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window.h"

namespace qrx::sim {

enum : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };

void KeyDown(Hwnd h, unsigned vk, unsigned mods = 0);
void KeyUp(Hwnd h, unsigned vk, unsigned mods = 0);
// Press and release.
void Key(Hwnd h, unsigned vk, unsigned mods = 0);
// Types CP932 text: ASCII as key presses, other characters through the
// input method.
void TypeText(Hwnd h, std::string_view cp932);

// Mouse in client coordinates; button 1 left, 2 right.
void MouseDown(Hwnd h, Point p, int button = 1, unsigned mods = 0);
void MouseUp(Hwnd h, Point p, int button = 1, unsigned mods = 0);
void MouseMove(Hwnd h, Point p, unsigned buttons = 0, unsigned mods = 0);
void Click(Hwnd h, Point p, int button = 1, unsigned mods = 0);
void DoubleClick(Hwnd h, Point p, int button = 1);
void Wheel(Hwnd h, int delta, unsigned mods = 0);

// A button pressed as by a click; false when it is disabled or hidden.
bool ClickButton(Hwnd button);
// An item of a list box or combo box chosen as by a click; false when the
// control is disabled or the index is out of range.
bool PickItem(Hwnd listOrCombo, int index);
// A double click on a list box item.
bool DoubleClickItem(Hwnd list, int index);
// Replaces the text of an edit (or editable combo box) as a person would:
// select all, then type.
bool ReplaceText(Hwnd edit, std::string_view cp932);
// The close button of a top-level window's title bar.
void CloseWindow(Hwnd h);
// Files (Windows paths) dropped on a window at a client point.
void DropFiles(Hwnd h, const std::vector<std::string>& winPaths, Point p);

}  // namespace qrx::sim
