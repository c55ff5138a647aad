/*
 * Orders a rectangle's corners: left 5, right 2 becomes 2, 5.
 */
#include "platform/gdi/gdi_types.h"

#include <algorithm>

namespace qrx {

Rect Rect::Normalized() const {
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

}  // namespace qrx
