/*
 * Draws, hit-tests, reshapes and stores an ellipse kept as a centre and two radii. Every drag,
 * resize or map first yields a Shape, which either goes to DrawShapeBand for the preview or to
 * TakeShape to become the figure, so preview and result agree. A Shape may carry negative radii
 * while the pointer is past the centre; both of these take absolute values. Bounds are derived
 * from centre, radii and line width, and must be recomputed with CalcBounds after any of them
 * changes.
 */
#include "engine/document/figures/fig_ellipse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/dc_keeper.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

// a * b / c toward zero, 64-bit; c must not be 0.
int Scaled(int a, int b, int c) { return int(int64_t(a) * b / c); }

// |v| with the sign of `like` (like <= 0 gives the negative).
int WithSignOf(int v, int like) { return like <= 0 ? -std::abs(v) : std::abs(v); }

void DrawInscribed(qrx::Dc& dc, qrx::Point c, int rx, int ry) { dc.Ellipse(c.x - rx, c.y - ry, c.x + rx, c.y + ry); }

}  // namespace

GCIR_DATA::GCIR_DATA() : GGG_DATA(FIG_ELLIPSE) {
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL);
    // With neither fill nor outline the new ellipse would be invisible.
    if (FillKind() == FILL_NONE && LineAttr()->width == 0) LineAttr()->width = 1;
}

GCIR_DATA::GCIR_DATA(qrx::Point p) : GCIR_DATA() {
    centre_ = p;
    CalcBounds();
}

// The base constructor consumes the record head first; the four values then follow in the order
// Write puts them. Radii are taken as stored, so 0 or a negative value can occur here.
GCIR_DATA::GCIR_DATA(RecordReader& in) : GGG_DATA(FIG_ELLIPSE, in) {
    centre_.x = in.I16();
    centre_.y = in.I16();
    rx_ = in.I16();
    ry_ = in.I16();
    CalcBounds();
}

void GCIR_DATA::GetKindName(std::string& name) const { name = qrx::SJ("楕円"); }

void GCIR_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    bool selected = pass == Pass::Selected;
    DcObjectKeeper keep(dc);
    const GLIN_ATR* line = LineAttr();
    // A selected ellipse gets a pen even at width 0, so that its curve can be seen.
    if (line && (selected || line->width != 0))
        line->SelectPen(dc, selected ? 1 : 0);
    else
        dc.SelectPen(qrx::Pen::Null());
    if (const GFAS_ATR* fill = FillAttr())
        fill->SelectBrush(dc, selected);
    else
        dc.SelectBrush(qrx::Brush::Hollow());
    DrawInscribed(dc, centre_, rx_, ry_);
    if (selected) DrawHandles(dc);
}

qrx::Point GCIR_DATA::HandlePoint(int handle) const {
    switch (handle) {
        case 2:
            return qrx::Point{centre_.x, centre_.y - ry_};
        case 3:
            return qrx::Point{centre_.x + rx_, centre_.y};
        case 4:
            return qrx::Point{centre_.x, centre_.y + ry_};
        default:
            return qrx::Point{centre_.x - rx_, centre_.y};
    }
}

void GCIR_DATA::DrawHandles(qrx::Dc& dc) const {
    qrx::Size h = HandleHalfSize(dc);
    const qrx::Point centres[4] = {{centre_.x, centre_.y - ry_ + h.cy},
                                   {centre_.x + rx_ - h.cx, centre_.y},
                                   {centre_.x, centre_.y + ry_ - h.cy},
                                   {centre_.x - rx_ + h.cx, centre_.y}};
    for (const qrx::Point& c : centres)
        dc.FillRect(qrx::Rect{c.x - h.cx, c.y - h.cy, c.x + h.cx, c.y + h.cy}, qrx::Brush::Solid(0xFF00FF));
}

// The first match wins, so on a very small ellipse whose points lie together the top handle is
// taken.
int GCIR_DATA::HitHandle(qrx::Point p, int t, qrx::Point* handle) const {
    for (int h = 2; h <= 5; ++h) {
        qrx::Point at = HandlePoint(h);
        if (HandleUnder(at, p, t)) {
            if (handle) *handle = at;
            return h;
        }
    }
    return 0;
}

// Tests whether p lies between the ellipse grown by t and the one shrunk by t. The equation is
// multiplied out to avoid divisions, in float because the fourth-power products would overflow an
// int. With radii 100 and 50, no fill and t = 5, a point 104 right of the centre hits (10816 lies
// between 9025 and 11025), while one 90 away falls in the hollow (8100).
int GCIR_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    if (!HitBounds(p, tolerance)) return FIG_HIT_NONE;
    // At least half the line width, so that the whole thickness of a wide outline can be hit.
    int t = std::max(tolerance, LineWidth() / 2);
    if (IsSelected()) {
        if (int h = HitHandle(p, t, handle)) return h;
    }
    float dx = float(centre_.x - p.x), dy = float(centre_.y - p.y);
    int rx = std::abs(rx_), ry = std::abs(ry_);
    float a = float(rx + t) * float(rx + t), b = float(ry + t) * float(ry + t);
    if (a * b < dx * dx * b + dy * dy * a) return FIG_HIT_NONE;
    if (FillKind() != FILL_NONE) return FIG_HIT_BODY;
    // An ellipse no larger than the tolerance has no hollow inside: taking
    // (r - t) squared would make one up around its centre.
    if (rx <= t || ry <= t) return FIG_HIT_BODY;
    float ai = float(rx - t) * float(rx - t), bi = float(ry - t) * float(ry - t);
    if (ai * bi > dx * dx * bi + dy * dy * ai) return FIG_HIT_NONE;
    return FIG_HIT_BODY;
}

int GCIR_DATA::EdgeMaskAt(qrx::Point p) const {
    for (int h = 2; h <= 5; ++h)
        if (HandlePoint(h) == p) return h;
    return 0;
}

// A touching selection must not take a hollow ellipse when the rectangle lies wholly inside it.
// The test uses the box around the curve, not the curve: the intersection equals q just when q is
// inside that box.
bool GCIR_DATA::MeetsSelectRect(const qrx::Rect& q, bool touch) const {
    if (!touch || FillKind() != FILL_NONE) return IsInRect(q, touch);
    if (!IsInRect(q, true)) return false;
    qrx::Rect inner = InsetRect(Bounds(), LineWidth() / 2);
    if (inner.IsEmpty()) return true;
    qrx::Rect i{std::max(inner.left, q.left), std::max(inner.top, q.top), std::min(inner.right, q.right),
                std::min(inner.bottom, q.bottom)};
    return !(i == q);
}

GCIR_DATA::Shape GCIR_DATA::DragShape(qrx::Point o, int h, bool shift) const {
    Shape s{centre_, rx_, ry_};
    switch (h) {
        case FIG_HANDLE_CREATE:
            s.rx += o.x;
            s.ry += o.y;
            // The smaller radius wins and each sign is kept: from radii 0 an offset of (30, -10)
            // gives 10 and -10.
            if (shift) {
                if (std::abs(s.ry) < std::abs(s.rx))
                    s.rx = WithSignOf(s.ry, s.rx);
                else
                    s.ry = WithSignOf(s.rx, s.ry);
            }
            break;
        case FIG_HANDLE_BODY:
            s.centre.x += o.x;
            s.centre.y += o.y;
            break;
        case 2:
        case 4:
            // The centre stays, so a drag changes the radius on both sides. Pulling the top up by
            // 10 turns radii 100 and 50 into 120 and 60, since 100 * 60 / 50 = 120.
            s.ry = h == 2 ? ry_ - o.y : ry_ + o.y;
            // A radius of 0 read from a record has no proportion to keep.
            if (!shift && ry_ != 0) s.rx = Scaled(rx_, s.ry, ry_);
            break;
        case 3:
        case 5:
            s.rx = h == 3 ? rx_ + o.x : rx_ - o.x;
            if (!shift && rx_ != 0) s.ry = Scaled(s.rx, ry_, rx_);
            break;
        default:
            break;
    }
    return s;
}

void GCIR_DATA::DrawShapeBand(qrx::Dc& dc, const Shape& s) const {
    DcObjectKeeper keep(dc);
    if (const GFAS_ATR* fill = FillAttr())
        fill->SelectBrush(dc, true);
    else
        dc.SelectBrush(qrx::Brush::Hollow());
    DrawInscribed(dc, s.centre, std::abs(s.rx), std::abs(s.ry));
}

// The shape is stored even when the answer is false, so the caller is left with a degenerate
// figure to deal with.
bool GCIR_DATA::TakeShape(const Shape& s) {
    centre_ = s.centre;
    rx_ = std::abs(s.rx);
    ry_ = std::abs(s.ry);
    CalcBounds();
    return rx_ != 0 && ry_ != 0;
}

void GCIR_DATA::DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) {
    DrawShapeBand(dc, DragShape(offset, handle, shift));
}

bool GCIR_DATA::ApplyMove(qrx::Point offset, int handle, bool shift) {
    return TakeShape(DragShape(offset, handle, shift));
}

void GCIR_DATA::DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int, bool shift) {
    DrawShapeBand(dc, DragShape(offset, int(State() & FIG_STATE_EDGE_MASK), shift));
}

bool GCIR_DATA::ApplyResize(qrx::Point offset, int, bool shift) {
    return TakeShape(DragShape(offset, int(State() & FIG_STATE_EDGE_MASK), shift));
}

void GCIR_DATA::DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    DrawShapeBand(dc, Shape{MapPoint(centre_, oldRect, newRect), MapWidth(rx_, oldRect, newRect),
                            MapHeight(ry_, oldRect, newRect)});
}

bool GCIR_DATA::ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    return TakeShape(
        Shape{MapPoint(centre_, oldRect, newRect), MapWidth(rx_, oldRect, newRect), MapHeight(ry_, oldRect, newRect)});
}

void GCIR_DATA::CalcBounds() {
    // Half the width is rounded down: radius 100 with width 5 reaches 102 from the centre.
    int h = LineWidth() / 2;
    int ex = std::abs(rx_) + h, ey = std::abs(ry_) + h;
    SetBounds(qrx::Rect{centre_.x - ex, centre_.y - ey, centre_.x + ex, centre_.y + ey});
}

// The 8 bytes are the four 16-bit values of Write; the two must change together.
size_t GCIR_DATA::GetStoredSize() const { return GGG_DATA::GetStoredSize() + 8; }

int GCIR_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    out.I16(StoredI16(centre_.x));
    out.I16(StoredI16(centre_.y));
    out.I16(StoredI16(rx_));
    out.I16(StoredI16(ry_));
    return 0;
}
