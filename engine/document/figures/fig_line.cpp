/*
 * Implements a straight line figure with optional arrow heads at one or both ends. Drags, resizes
 * and maps first work out a new pair of ends without touching the figure; the band methods draw
 * that pair, and the Apply methods hand it to TakeEnds, which stores it and refreshes the bounds.
 * Hit testing and band selection check the bounds first and then the line itself, so the bounds
 * must be recalculated whenever an end, the width or the arrow type changes.
 */
#include "engine/document/figures/fig_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/dashes.h"
#include "engine/document/figures/dc_keeper.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/muldiv.h"

// Finds the point at distance length from s in the direction of q, or away from q when length is
// negative. From (0,0) towards (30,40), length 10 gives (6,8) and -10 gives (-6,-8). The result
// may lie beyond q, and equal points return early because d2 would be zero.
qrx::Point ArrowWingPoint(qrx::Point s, qrx::Point q, int length) {
    if (s == q) return s;
    double dx = double(q.x) - s.x, dy = double(q.y) - s.y;
    double l2 = double(length) * length, d2 = dx * dx + dy * dy;
    int ox = int(std::sqrt(dx * dx * l2 / d2));
    int oy = int(std::sqrt(dy * dy * l2 / d2));
    if (length < 0) {
        ox = -ox;
        oy = -oy;
    }
    return qrx::Point{q.x >= s.x ? s.x + ox : s.x - ox, q.y >= s.y ? s.y + oy : s.y - oy};
}

ArrowHead ArrowHeadPoints(qrx::Point tip, qrx::Point other, int length) {
    int dx = other.x - tip.x, dy = other.y - tip.y;
    // p1 and p2 stand half the line's length to either side of the other end, so the wings open at
    // the same angle whatever the line's length. With tip (0,0), other (100,0) and length 200 they
    // are (100,-50) and (100,50), giving wings (178,-89) and (178,89).
    qrx::Point p1{other.x + dy / 2, other.y - dx / 2};
    qrx::Point p2{other.x - dy / 2, other.y + dx / 2};
    ArrowHead h;
    h.wing1 = ArrowWingPoint(tip, p1, length);
    h.wing2 = ArrowWingPoint(tip, p2, length);
    h.mid = qrx::Point{(h.wing1.x + h.wing2.x + 1) / 2, (h.wing1.y + h.wing2.y + 1) / 2};
    return h;
}

namespace {

// DrawArrows and CalcBounds share this test, so the bounds make room for heads exactly when heads
// can be drawn.
bool HasHeads(int width, int arrowType) { return width != 0 && arrowType >= 2 && arrowType <= 5; }

void Segment(qrx::Dc& dc, qrx::Point a, qrx::Point b) {
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
}

// Whether the infinite line through a and b crosses the box (left and top
// edges inside, right and bottom outside) on one of its edges.
bool LineCrossesBox(qrx::Point a, qrx::Point b, int left, int top, int right, int bottom) {
    // Finds x where the line meets the top and bottom edges; a horizontal line is skipped to avoid
    // dividing by zero. For (0,0) to (100,50) and y 10, x is 20, a crossing if the box spans 15 to
    // 25.
    if (a.y != b.y) {
        for (int y : {top, bottom}) {
            int x = a.x + qrx::MulDiv(b.x - a.x, a.y - y, a.y - b.y);
            if (left <= x && x < right) return true;
        }
    }
    // The same for the left and right edges, which alone decide for a horizontal line. When a
    // equals b both parts are skipped and the answer is false.
    if (a.x != b.x) {
        for (int x : {left, right}) {
            int y = a.y + qrx::MulDiv(b.y - a.y, a.x - x, a.x - b.x);
            if (top <= y && y < bottom) return true;
        }
    }
    return false;
}

}  // namespace

GLIN_DATA::GLIN_DATA() : GGG_DATA(FIG_LINE) {
    TakeDefaultAttrs(FIG_HAS_LINE);
    // A new line with width 0 would be invisible. The defaults must be taken first, since the
    // attribute is used here without a null check.
    if (LineAttr()->width == 0) LineAttr()->width = 1;
}

GLIN_DATA::GLIN_DATA(qrx::Point p) : GLIN_DATA() {
    // Both ends start at the point; the creation drag then moves only the second.
    first_ = second_ = p;
    CalcBounds();
}

GLIN_DATA::GLIN_DATA(RecordReader& in) : GGG_DATA(FIG_LINE, in) {
    first_.x = in.I16();
    first_.y = in.I16();
    second_.x = in.I16();
    second_.y = in.I16();
    CalcBounds();
}

void GLIN_DATA::GetKindName(std::string& name) const { name = qrx::SJ("直線"); }

int GLIN_DATA::HeadLength() const {
    int w = LineWidth();
    // Width 1 has a fixed head length; other widths scale, so 30 gives 240.
    return w == 1 ? 200 : w * 8;
}

void GLIN_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    if (flags & FIG_DRAW_DATA_ONLY) return;
    const GLIN_ATR* line = LineAttr();
    if (!line) return;  // no width: nothing to draw
    DcObjectKeeper keep(dc);
    bool selectedPass = (flags & FIG_DRAW_SELECTED_PASS) != 0;
    // The line itself is drawn in one pass only: the selected pass if the figure is selected, the
    // other pass if not.
    if (selectedPass == IsSelected()) {
        line->SelectPen(dc, selectedPass ? 1 : 0);
        DrawDashedLine(dc, first_, second_, line->width, line->style);
    }
    DrawArrows(dc, flags, first_, second_);
}

void GLIN_DATA::DrawArrows(qrx::Dc& dc, int flags, qrx::Point a, qrx::Point b) const {
    const GLIN_ATR* line = LineAttr();
    if (!line) return;
    int w = line->width;
    int type = line->ArrowType();
    if (!HasHeads(w, type)) return;
    qrx::ColorRef c = line->color;
    // Printing keeps the line's own colour. On screen bit 1 takes precedence over bit 2, and the
    // bands pass 0 to keep the own colour too.
    if (!PrintingFlag) {
        if (flags & 1)
            c = SelectedTextColor();
        else if (flags & 2)
            c = EntryTextColor();
    }
    DcObjectKeeper keep(dc);
    dc.SelectPen(qrx::Pen::Solid(c, w));
    dc.SelectBrush(qrx::Brush::Solid(c));
    int length = HeadLength();
    ArrowHead ha = ArrowHeadPoints(a, b, length);
    ArrowHead hb = ArrowHeadPoints(b, a, length);
    // The two-ended types draw the head at b and then fall through to the one-ended case for the
    // head at a.
    switch (type) {
        case ARROW_OPEN_BOTH:
            Segment(dc, b, hb.wing1);
            Segment(dc, b, hb.wing2);
            [[fallthrough]];
        case ARROW_OPEN_FIRST:
            Segment(dc, a, ha.wing1);
            Segment(dc, a, ha.wing2);
            break;
        case ARROW_FILLED_BOTH: {
            const qrx::Point tb[3] = {hb.wing1, b, hb.wing2};
            dc.Polygon(tb, 3);
            [[fallthrough]];
        }
        case ARROW_FILLED_FIRST: {
            const qrx::Point ta[3] = {ha.wing1, a, ha.wing2};
            dc.Polygon(ta, 3);
            break;
        }
        default:
            break;
    }
}

int GLIN_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    if (!HitBounds(p, tolerance)) return FIG_HIT_NONE;
    // The box reaches at least half the line width, so a line of width 30 with tolerance 10 is
    // tested with 15.
    int t = std::max(tolerance, LineWidth() / 2);
    int l = p.x - t, r = p.x + t, top = p.y - t, b = p.y + t;
    auto inBox = [&](qrx::Point q) { return l <= q.x && q.x < r && top <= q.y && q.y < b; };
    // End handles exist only while selected and are tried before the body, which would otherwise
    // claim the same points. Where both ends fall in the box, the first wins.
    if (IsSelected()) {
        if (inBox(first_)) {
            if (handle) *handle = first_;
            return 2;
        }
        if (inBox(second_)) {
            if (handle) *handle = second_;
            return 3;
        }
    }
    // This tests the infinite line, so the bounds check above is what rejects points far beyond
    // the ends.
    return LineCrossesBox(first_, second_, l, top, r, b) ? FIG_HIT_BODY : FIG_HIT_NONE;
}

// Coordinates shared by both ends set bits for both: at the first end of a vertical line the mask
// is 1 + 2 + 4 = 7.
int GLIN_DATA::EdgeMaskAt(qrx::Point p) const {
    int m = 0;
    if (p.x == first_.x) m |= 1;
    if (p.y == first_.y) m |= 2;
    if (p.x == second_.x) m |= 4;
    if (p.y == second_.y) m |= 8;
    return m;
}

bool GLIN_DATA::MeetsSelectRect(const qrx::Rect& q, bool touch) const {
    if (!touch) return IsInRect(q, false);
    if (!IsInRect(q, true)) return false;
    // The bounds of a slanting line include large empty corners, so touching them is not enough. A
    // line wholly inside the band still passes, because its extension crosses the band's edges.
    return LineCrossesBox(first_, second_, q.left, q.top, q.right, q.bottom);
}

GLIN_DATA::Ends GLIN_DATA::DragEnds(qrx::Point o, int h, bool shift) const {
    Ends e{first_, second_};
    switch (h) {
        case FIG_HANDLE_CREATE:
            if (!shift) {
                e.second.x += o.x;
                e.second.y += o.y;
                break;
            }
            {
                // Shift snaps a new line to an axis or to 45 degrees. Offset (30,100) gives
                // (0,100), as one component is at least twice the other; (80,100) gives (80,80),
                // the smaller component setting both.
                int ax = std::abs(o.x), ay = std::abs(o.y);
                if (ay > ax) {
                    if (ay >= 2 * ax) {
                        e.second.y += o.y;
                    } else {
                        e.second.x += o.x;
                        e.second.y += o.y >= 0 ? ax : -ax;
                    }
                } else if (ax >= 2 * ay) {
                    e.second.x += o.x;
                } else {
                    e.second.x += o.x >= 0 ? ay : -ay;
                    e.second.y += o.y;
                }
            }
            break;
        case FIG_HANDLE_BODY:
            e.first.x += o.x;
            e.first.y += o.y;
            e.second.x += o.x;
            e.second.y += o.y;
            break;
        case 2:
            // With Shift a vertical or horizontal line stays so, because the other end follows in
            // the shared coordinate. Dragging the first end of (50,0)-(50,100) by (10,20) gives
            // (60,20)-(60,100).
            if (shift) {
                if (first_.x == second_.x) e.second.x += o.x;
                if (first_.y == second_.y) e.second.y += o.y;
            }
            e.first.x += o.x;
            e.first.y += o.y;
            break;
        case 3:
            if (shift) {
                if (first_.x == second_.x) e.first.x += o.x;
                if (first_.y == second_.y) e.first.y += o.y;
            }
            e.second.x += o.x;
            e.second.y += o.y;
            break;
        default:
            break;
    }
    return e;
}

GLIN_DATA::Ends GLIN_DATA::ResizeEnds(qrx::Point o, int m, bool shift) const {
    Ends e{first_, second_};
    if (shift) {
        if (m & 1) e.first.x += o.x;
        if (m & 2) e.first.y += o.y;
        if (m & 4) e.second.x += o.x;
        if (m & 8) e.second.y += o.y;
        return e;
    }
    // Without Shift an end moves only if both its bits are set. Mask 7 on a vertical line
    // therefore moves just the first end, while with Shift the second end's x follows.
    if ((m & 3) == 3) {
        e.first.x += o.x;
        e.first.y += o.y;
    }
    if ((m & 12) == 12) {
        e.second.x += o.x;
        e.second.y += o.y;
    }
    return e;
}

void GLIN_DATA::DrawBand(qrx::Dc& dc, const Ends& e) const {
    DcObjectKeeper keep(dc);
    // Without a line attribute the pen already selected in the DC draws the band, and DrawArrows
    // adds nothing.
    if (const GLIN_ATR* line = LineAttr()) line->SelectPen(dc, 0);
    Segment(dc, e.first, e.second);
    DrawArrows(dc, 0, e.first, e.second);
}

// The ends and bounds are replaced even when the result is false, which means that both ends now
// coincide.
bool GLIN_DATA::TakeEnds(const Ends& e) {
    first_ = e.first;
    second_ = e.second;
    CalcBounds();
    return !(first_ == second_);
}

void GLIN_DATA::DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) {
    // The band uses the same DragEnds as ApplyMove, so the preview shows the ends that will be
    // stored.
    DrawBand(dc, DragEnds(offset, handle, shift));
}

bool GLIN_DATA::ApplyMove(qrx::Point offset, int handle, bool shift) {
    return TakeEnds(DragEnds(offset, handle, shift));
}

void GLIN_DATA::DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) {
    DrawBand(dc, ResizeEnds(offset, edgeMask, shift));
}

bool GLIN_DATA::ApplyResize(qrx::Point offset, int edgeMask, bool shift) {
    return TakeEnds(ResizeEnds(offset, edgeMask, shift));
}

void GLIN_DATA::DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    DrawBand(dc, Ends{MapPoint(first_, oldRect, newRect), MapPoint(second_, oldRect, newRect)});
}

bool GLIN_DATA::ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    return TakeEnds(Ends{MapPoint(first_, oldRect, newRect), MapPoint(second_, oldRect, newRect)});
}

void GLIN_DATA::CalcBounds() {
    int w = LineWidth();
    // Half the width plus one unit of margin. A wing point lies no farther than HeadLength from
    // its tip, so adding that covers the heads: width 30 gives 16, or 256 with heads.
    int h = w / 2 + 1;
    if (const GLIN_ATR* line = LineAttr(); line && HasHeads(w, line->ArrowType())) h += HeadLength();
    SetBounds(qrx::Rect{std::min(first_.x, second_.x) - h, std::min(first_.y, second_.y) - h,
                        std::max(first_.x, second_.x) + h, std::max(first_.y, second_.y) + h});
}

size_t GLIN_DATA::GetStoredSize() const { return GGG_DATA::GetStoredSize() + 8; }

// The order of the ends must match the reading constructor, and the four i16 values the 8 bytes in
// GetStoredSize.
int GLIN_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    out.I16(StoredI16(first_.x));
    out.I16(StoredI16(first_.y));
    out.I16(StoredI16(second_.x));
    out.I16(StoredI16(second_.y));
    return 0;
}

void GLIN_DATA::InvertEndMarks(const GLIN_DATA& figure, qrx::Dc& dc) {
    for (qrx::Point end : {figure.first_, figure.second_}) {
        // The box is built in device pixels, so the marks stay about 10 pixels wide at any zoom;
        // normalising handles a mapping whose axis runs the other way.
        qrx::Point d = dc.LPtoDP(end);
        qrx::Rect box = dc.DPtoLP(qrx::Rect{d.x - 5, d.y - 5, d.x + 5, d.y + 5}).Normalized();
        dc.InvertRect(box);
    }
}
