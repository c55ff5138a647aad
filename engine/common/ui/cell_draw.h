#pragma once
// Small drawing helpers of the engine's grid windows: a cell caption, a
// raised or sunken cell, and the status text of the item-entry frame.
#include <functional>
#include <string_view>

namespace qrx {
class Dc;
struct Brush;
}  // namespace qrx

// Draws text in the cell (x, y, width, height) with the selected font and
// colours, clipped to the cell less its one-unit border.
void DrawCellCaption(qrx::Dc& dc, int x, int y, int width, int height, std::string_view text, bool centred);

// A three-dimensional cell: white and black one-pixel edges, the inside
// filled with the brush when one is given, then the caption when a text is
// given. The pen the caller had selected is put back.
void DrawCellButton(qrx::Dc& dc, int x, int y, int width, int height, const qrx::Brush* brush, bool sunken,
                    const char* text, bool centred);

// The item-entry frame registers where its status text goes when it makes
// its status bar, and takes it back (an empty sink) when it is destroyed.
using StatusTextSink = std::function<void(std::string_view text)>;
void SetStatusTextSink(StatusTextSink sink);

// Shows the text in the item-entry frame's status bar; nothing happens
// while no frame has registered one.
void SetStatusBarText(const char* text);
