#pragma once
// A region of device pixels made of rectangles: what clipping needs
// (intersect with a rectangle, cut a rectangle out, ask for the box).
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace qrx {

class Region {
public:
    Region() = default;
    explicit Region(const Rect& r);

    bool IsEmpty() const { return rects_.empty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    // The smallest rectangle holding the region; empty for an empty region.
    Rect Box() const;
    bool Contains(Point p) const;
    // Disjoint, non-empty rectangles.
    const std::vector<Rect>& Rects() const { return rects_; }

    void Intersect(const Rect& r);
    void Subtract(const Rect& r);
    void Offset(int dx, int dy);

private:
    std::vector<Rect> rects_;
};

}  // namespace qrx
