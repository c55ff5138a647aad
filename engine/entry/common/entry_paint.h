#pragma once
// Colours, element flags and drawing helpers that the item list, the
// element editor and the table grid share, so the three screens paint alike.
#include <cstdint>
#include <string_view>

#include "platform/gdi/dc.h"

namespace qrx::entry {

inline constexpr qrx::ColorRef kGrid = qrx::Rgb(192, 192, 192);
inline constexpr qrx::ColorRef kWhite = qrx::Rgb(255, 255, 255);
inline constexpr qrx::ColorRef kBlue = qrx::Rgb(0, 0, 255);
inline constexpr qrx::ColorRef kGreen = qrx::Rgb(0, 128, 0);
inline constexpr qrx::ColorRef kPurple = qrx::Rgb(144, 0, 144);

// An element's flags as the table keeps them.
inline constexpr int32_t kElementUnfilled = 0x80;
inline constexpr int32_t kElementChanged = 0x200;

// The current cell's background: the user's setting picks the strong one.
qrx::ColorRef HighlightColour();
// Cells that cannot be written, in the colour the user chose.
qrx::ColorRef FixedColour();
int TextWidth(const qrx::LogFont& font, std::string_view text);
void Line(qrx::Dc& dc, int x0, int y0, int x1, int y1, qrx::ColorRef c, int width);
// Lines stop where the window does: they are drawn pixel by pixel.
inline void HLine(qrx::Dc& dc, int y, qrx::ColorRef c, int right, int width = 0) { Line(dc, 0, y, right, y, c, width); }

// A row's two marker buttons (S choices, D database link): grey when off,
// coloured and lettered when on. Leaves the ordinary font selected.
void PaintMarker(qrx::Dc& dc, int x, int y, int width, int cellH, bool on, qrx::ColorRef colour, const char* letter);
// A hidden row: a grey bar up to the value, the value highlighted.
void PaintHiddenRow(qrx::Dc& dc, int y, int cellH, int valueX, int right);
// A linked name is olive while no record is chosen, teal once one is.
inline qrx::ColorRef LinkedNameColour(bool recordChosen) {
    return recordChosen ? qrx::Rgb(0, 128, 128) : qrx::Rgb(128, 128, 0);
}
// The name button, its text in white.
void PaintNameButton(qrx::Dc& dc, int x, int y, int width, int cellH, qrx::ColorRef colour, std::string_view name);

}  // namespace qrx::entry
