#pragma once
// Fonts of dialogs and controls: the system's face names map to the Linux
// fonts that stand in for them, and dialog units follow the template font
// (a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height).
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/types.h"
#include "platform/ui/geometry.h"

namespace qrx {

// Linux family (UTF-8) standing in for a face name (CP932); an unknown face
// is passed on as it is, so the font configuration can match it.
std::string LinuxFontFamily(std::string_view faceCp932);

// Font height in pixels of a point size (96 pixels per inch).
int PointsToPixels(int points);

struct DialogBaseUnits {
    int cx = 0, cy = 0;
};
DialogBaseUnits BaseUnitsOfFont(int points, std::string_view faceCp932);

// Converts a rectangle in dialog units to pixels; each edge is converted,
// so neighbouring controls stay neighbours.
Rect DialogUnitsToPixels(const Rect& dlu, DialogBaseUnits units);

// Face names (CP932) of the installed fonts.
std::vector<std::string> FontFaceNames();

// A window's own font, given as WM_SETFONT gives it (first parameter a
// LogFont pointer, 0 for none; second: redraw now): the window and those
// of its children that have no font of their own show their text in it.
// The face maps as the drawing layer's faces do; the height is in pixels
// as a LogFont's (its size alone counts; 0 is the default 12 points).
// False when there is no such window.
bool SetWindowFont(Hwnd h, const LogFont& font, bool redraw = true);
bool SetWindowFont(Hwnd h, std::string_view faceCp932, int height, int weight = FW_NORMAL, bool redraw = true);
// The window's own font (WM_GETFONT); false when it shows its parent's.
bool GetWindowFont(Hwnd h, LogFont& font);

}  // namespace qrx
