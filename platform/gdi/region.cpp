/*
 * Keeps a set of device pixels as a list of rectangles that are not empty and do not overlap. A
 * region starts from at most one rectangle; Intersect and Subtract rebuild the list by clipping or
 * splitting its members, which keeps the pieces apart, and neighbours are not merged again.
 */
#include "platform/gdi/region.h"

#include <algorithm>

namespace qrx {

Region::Region(const Rect& r) {
    Rect n = r.Normalized();
    if (!n.IsEmpty()) rects_.push_back(n);
}

int Region::Kind() const {
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Rect Region::Box() const {
    if (rects_.empty()) return Rect{};
    // Starts from a real member, as zeros would pull the box to the origin.
    Rect b = rects_.front();
    for (const Rect& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::Contains(Point p) const {
    return std::any_of(rects_.begin(), rects_.end(), [p](const Rect& r) { return r.Contains(p); });
}

void Region::Intersect(const Rect& clip) {
    Rect c = clip.Normalized();
    std::vector<Rect> out;
    for (const Rect& r : rects_) {
        Rect i{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
               std::min(r.bottom, c.bottom)};
        if (!i.IsEmpty()) out.push_back(i);
    }
    rects_ = std::move(out);
}

// Cutting 10,10,20,20 out of 0,0,30,30 leaves 0,0,30,10 and 0,20,30,30 at full width, then
// 0,10,10,20 and 20,10,30,20 beside the cut.
void Region::Subtract(const Rect& cut) {
    Rect c = cut.Normalized();
    if (c.IsEmpty()) return;
    std::vector<Rect> out;
    for (const Rect& r : rects_) {
        Rect i{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
               std::min(r.bottom, c.bottom)};
        // A rectangle clear of the cut must skip the split: its i can have crossed edges, which
        // the tests below would turn into false pieces.
        if (i.IsEmpty()) {
            out.push_back(r);
            continue;
        }
        // Up to four rectangles remain: the bands above and below the cut, and
        // the parts left and right of it within the cut's band.
        if (r.top < i.top) out.push_back(Rect{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back(Rect{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back(Rect{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back(Rect{i.right, i.top, r.right, i.bottom});
    }
    rects_ = std::move(out);
}

void Region::Offset(int dx, int dy) {
    for (Rect& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

}  // namespace qrx
