#pragma once
// Points, sizes and rectangles in pixels: the drawing layer's types.
#include "platform/gdi/gdi_types.h"

namespace qrx {

inline Rect RectFromXYWH(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

}  // namespace qrx
