#pragma once
// Fonts of dialogs and controls: the system's face names map to the Linux
// fonts that stand in for them, and dialog units follow the template font
// (a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height).
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace qrx
