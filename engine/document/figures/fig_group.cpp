/*
 * Implements the two markers that bracket a group in a figure list. The start marker only names
 * itself here, while the end marker holds the rectangle through which the group is hit, dragged,
 * resized and mapped. Corner, edge, drag and resize arithmetic is left to the frame helpers, so a
 * group follows the same rules as a framed figure. Each change of geometry stores the rectangle
 * first and then refreshes the bounds, which HitTest consults before anything else.
 */
#include "engine/document/figures/fig_group.h"

#include <algorithm>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

void GRPS_DATA::GetKindName(std::string& name) const { name = qrx::SJ("グループ開始"); }

GRPE_DATA::GRPE_DATA(qrx::Point p) : GRPE_DATA() { groupRect_ = qrx::Rect{p.x, p.y, p.x, p.y}; }

// Reads the fields in the order Write puts them out; the bounds come last because they are taken
// from the rectangle.
GRPE_DATA::GRPE_DATA(RecordReader& in) : GGG_DATA(FIG_GROUP_END, in) {
    groupRect_ = ReadStoredRect(in);
    groupWord_ = in.U32();
    CalcBounds();
}

void GRPE_DATA::GetKindName(std::string& name) const { name = qrx::SJ("グループ終了"); }

void GRPE_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    if ((flags & FIG_DRAW_SELECTED_PASS) && !(flags & FIG_DRAW_DATA_ONLY) && IsOutermost()) DrawHandles(dc);
}

void GRPE_DATA::DrawHandles(qrx::Dc& dc) const {
    qrx::Size h = HandleHalfSize(dc);
    const qrx::Rect& g = groupRect_;
    // Centres lie half a handle inside the corners, so with left 0 and h.cx 20 the first square
    // spans x 0 to 40.
    const qrx::Point centres[4] = {{g.left + h.cx, g.top + h.cy},
                                   {g.right - h.cx, g.top + h.cy},
                                   {g.right - h.cx, g.bottom - h.cy},
                                   {g.left + h.cx, g.bottom - h.cy}};
    for (const qrx::Point& c : centres)
        dc.FillRect(qrx::Rect{c.x - h.cx, c.y - h.cy, c.x + h.cx, c.y + h.cy}, qrx::Brush::Solid(0xFF00FF));
}

int GRPE_DATA::HitHandle(qrx::Point p, int t, qrx::Point* handle) const {
    return FrameHandleAt(groupRect_, p, t, handle);
}

int GRPE_DATA::HitTest(qrx::Point p, int t, qrx::Point* handle) const {
    if (!HitBounds(p, t)) return FIG_HIT_NONE;
    if (IsSelected()) {
        if (int h = HitHandle(p, t, handle)) return h;
    }
    // With a rectangle 0,0,100,100 and t 10, (5,50) hits the body and (50,50) misses. A group too
    // small to leave an inner rectangle is body throughout.
    qrx::Rect inner = InsetRect(groupRect_, t);
    if (inner.IsEmpty() || !inner.Contains(p)) return FIG_HIT_BODY;
    return FIG_HIT_NONE;
}

int GRPE_DATA::EdgeMaskAt(qrx::Point p) const { return FrameEdgeMask(groupRect_, p); }

bool GRPE_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const {
    if (!IsInRect(r, touch)) return false;
    const qrx::Rect& g = groupRect_;
    if (g.IsEmpty()) return true;
    // The overlap equals r only when r lies wholly inside the group: in 0,0,100,100 a band
    // 20,20,40,40 fails, while 50,50,150,150 is cut to 50,50,100,100 and selects.
    qrx::Rect i{std::max(g.left, r.left), std::max(g.top, r.top), std::min(g.right, r.right),
                std::min(g.bottom, r.bottom)};
    return !(i == r);
}

qrx::Rect GRPE_DATA::DragRect(qrx::Point offset, int handle, bool shift) const {
    return DragFrameRect(groupRect_, offset, handle, shift);
}

qrx::Rect GRPE_DATA::ResizeRect(qrx::Point offset, int edgeMask, bool shift) const {
    return ResizeFrameRect(groupRect_, offset, edgeMask, shift, true);
}

void GRPE_DATA::GetResizedRect(qrx::Rect& out, qrx::Point offset, int edgeMask, bool shift) const {
    out = ResizeRect(offset, edgeMask, shift);
}

namespace {
bool IsPoint(const qrx::Rect& r) { return r.left == r.right && r.top == r.bottom; }
}  // namespace

bool GRPE_DATA::ApplyMove(qrx::Point offset, int handle, bool shift) {
    groupRect_ = DragRect(offset, handle, shift);
    CalcBounds();
    // False reports a collapse to a point, but the new rectangle is already stored by then.
    return !IsPoint(groupRect_);
}

bool GRPE_DATA::ApplyResize(qrx::Point offset, int edgeMask, bool shift) {
    groupRect_ = ResizeRect(offset, edgeMask, shift);
    CalcBounds();
    return !IsPoint(groupRect_);
}

bool GRPE_DATA::ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    qrx::Point a = MapPoint(qrx::Point{groupRect_.left, groupRect_.top}, oldRect, newRect);
    qrx::Point b = MapPoint(qrx::Point{groupRect_.right, groupRect_.bottom}, oldRect, newRect);
    groupRect_ = qrx::Rect{a.x, a.y, b.x, b.y};
    CalcBounds();
    return true;
}

// Four i16 coordinates and the u32 word, 8 + 4 bytes, as Write emits them.
size_t GRPE_DATA::GetStoredSize() const { return GGG_DATA::GetStoredSize() + 12; }

int GRPE_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, groupRect_);
    out.U32(groupWord_);
    return 0;
}
