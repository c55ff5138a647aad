#pragma once
// What the selection, tracking and editing sources share.
#include "engine/document/figures/figure.h"

namespace figsel {

inline bool IsGroupStart(const GGG_DATA& f) { return f.Kind() == FIG_GROUP_START; }
inline bool IsGroupEnd(const GGG_DATA& f) { return f.Kind() == FIG_GROUP_END; }
inline bool IsDataKind(int kind) { return kind == FIG_COMMAND || kind == FIG_PICTURE_FRAME; }

// Walks a list in order keeping the group depth: a group start counts after
// it is looked at, a group end before, so a figure outside every group and
// the end of an outermost group are both at depth 0. An end without a start
// (a damaged list) does not take the depth below 0.
class DepthWalk {
public:
    // The depth of the figure; call Leave after looking at it.
    int Enter(const GGG_DATA& f) {
        if (IsGroupEnd(f) && depth_ > 0) --depth_;
        return depth_;
    }
    void Leave(const GGG_DATA& f) {
        if (IsGroupStart(f)) ++depth_;
    }
    int Depth() const { return depth_; }

private:
    int depth_ = 0;
};

// r grown to take in b; an empty b (a group start's bounds) adds nothing.
inline void AddToUnion(qrx::Rect& r, const qrx::Rect& b) {
    if (b.IsEmpty()) return;
    if (r.IsEmpty()) {
        r = b;
        return;
    }
    if (b.left < r.left) r.left = b.left;
    if (b.top < r.top) r.top = b.top;
    if (b.right > r.right) r.right = b.right;
    if (b.bottom > r.bottom) r.bottom = b.bottom;
}

inline void SetStateBits(GGG_DATA& f, unsigned bits, bool on) {
    f.SetState(on ? (f.State() | bits) : (f.State() & ~bits));
}

}  // namespace figsel
