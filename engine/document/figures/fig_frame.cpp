/*
 * Does the rectangle geometry shared by the frame-shaped figures, and draws, tests and stores the
 * plain rectangle. The free functions compute a new frame from an old one and a pointer offset;
 * the GGG_RECT methods pass the result either to DrawFrameBand as a preview or into frame_. After
 * frame_ or the line width changes, CalcBounds must run, because the bounds are derived from both.
 * Corners are numbered 2 to 5 clockwise from the top left, while edges are bits: 1 left, 2 top, 4
 * right, 8 bottom.
 */
#include "engine/document/figures/fig_frame.h"

#include <algorithm>
#include <cstdlib>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/dashes.h"
#include "engine/document/figures/dc_keeper.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

qrx::Rect Normalised(int l, int t, int r, int b) {
    return qrx::Rect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Polyline does not close a figure itself, so the first corner is repeated as the fifth point.
void ClosedOutline(qrx::Dc& dc, const qrx::Rect& r) {
    const qrx::Point pts[5] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    dc.Polyline(pts, 5);
}

void Segment(qrx::Dc& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

}  // namespace

// A negative d grows the rectangle. A d above half a side turns the sides round, so callers that
// shrink check for an empty result.
qrx::Rect InsetRect(const qrx::Rect& r, int d) { return qrx::Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// Handles 2 to 5 move the two sides that meet in that corner and leave the opposite corner in
// place; shift matters only for the creation drag.
qrx::Rect DragFrameRect(const qrx::Rect& f, qrx::Point o, int h, bool shift) {
    int l = f.left, t = f.top, r = f.right, b = f.bottom;
    switch (h) {
        case FIG_HANDLE_CREATE:
            if (shift) {
                // The larger distance sets both sides of the square, each in its own direction.
                // From a point at (100, 100) an offset of (30, -50) gives right 150 and bottom 50,
                // normalised to (100, 50, 150, 100).
                int ax = std::abs(o.x), ay = std::abs(o.y);
                if (ay > ax) {
                    r += o.x >= 0 ? ay : -ay;
                    b += o.y;
                } else {
                    b += o.y >= 0 ? ax : -ax;
                    r += o.x;
                }
            } else {
                r += o.x;
                b += o.y;
            }
            break;
        case FIG_HANDLE_BODY:
            l += o.x;
            r += o.x;
            t += o.y;
            b += o.y;
            break;
        case 2:
            l += o.x;
            t += o.y;
            break;
        case 3:
            r += o.x;
            t += o.y;
            break;
        case 4:
            r += o.x;
            b += o.y;
            break;
        case 5:
            l += o.x;
            b += o.y;
            break;
        default:
            break;
    }
    // A side dragged past its opposite swaps with it, so the frame keeps left <= right and top <=
    // bottom.
    return Normalised(l, t, r, b);
}

// With shift each edge named in the mask moves by itself. Without it only corners move, and a mask
// with a single edge leaves the frame as it was.
qrx::Rect ResizeFrameRect(const qrx::Rect& f, qrx::Point o, int m, bool shift, bool keepAspect) {
    int l = f.left, t = f.top, r = f.right, b = f.bottom;
    if (shift) {
        if (m & 1) l += o.x;
        if (m & 2) t += o.y;
        if (m & 4) r += o.x;
        if (m & 8) b += o.y;
        return Normalised(l, t, r, b);
    }
    enum { None, TopLeft, BottomRight, BottomLeft, TopRight } corner = None;
    // On a frame without width a corner sets three bits, and the order of these tests decides: 7
    // counts as top left, 13 as bottom right.
    if ((m & 3) == 3) {
        corner = TopLeft;
        l += o.x;
        t += o.y;
    } else if ((m & 12) == 12) {
        corner = BottomRight;
        r += o.x;
        b += o.y;
    } else if ((m & 9) == 9) {
        corner = BottomLeft;
        l += o.x;
        b += o.y;
    } else if ((m & 6) == 6) {
        corner = TopRight;
        r += o.x;
        t += o.y;
    }
    if (keepAspect && corner != None) {
        // 64-bit products: a page is small, but a stored frame need not be.
        int64_t w0 = int64_t(f.right) - f.left, h0 = int64_t(f.bottom) - f.top;
        int64_t w = int64_t(r) - l, h = int64_t(b) - t;
        // For positive sizes the side that is too long for the old proportions is shortened, so
        // the result fits inside the dragged frame. A 200 by 100 frame dragged to 300 by 120
        // compares 24000 with 30000 and becomes 240 by 120. An old side of 0 gives 0 instead of a
        // division by zero.
        if (w0 * h > w * h0)
            h = w0 ? w * h0 / w0 : 0;
        else
            w = h0 ? w0 * h / h0 : 0;
        // The new size is measured from the corner opposite the dragged one, which therefore stays
        // where it was.
        switch (corner) {
            case TopLeft:
                l = int(f.right - w);
                t = int(f.bottom - h);
                break;
            case BottomRight:
                r = int(f.left + w);
                b = int(f.top + h);
                break;
            case BottomLeft:
                l = int(f.right - w);
                b = int(f.top + h);
                break;
            case TopRight:
                r = int(f.left + w);
                t = int(f.bottom - h);
                break;
            case None:
                break;
        }
    }
    return Normalised(l, t, r, b);
}

// The index plus 2 is the handle number DragFrameRect expects; 0 means no corner. If corners lie
// close together the first match wins.
int FrameHandleAt(const qrx::Rect& f, qrx::Point p, int t, qrx::Point* handle) {
    const qrx::Point corners[4] = {{f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}, {f.left, f.bottom}};
    for (int i = 0; i < 4; ++i) {
        if (HandleUnder(corners[i], p, t)) {
            if (handle) *handle = corners[i];
            return i + 2;
        }
    }
    return 0;
}

// Compares exactly, without tolerance, so p should be a corner as FrameHandleAt reports it rather
// than a raw pointer position. The top right corner gives 2 + 4 = 6.
int FrameEdgeMask(const qrx::Rect& f, qrx::Point p) {
    int m = 0;
    if (p.x == f.left) m |= 1;
    if (p.y == f.top) m |= 2;
    if (p.x == f.right) m |= 4;
    if (p.y == f.bottom) m |= 8;
    return m;
}

// ---- GGG_RECT ---------------------------------------------------------------

int GGG_RECT::EdgeMaskAt(qrx::Point p) const { return FrameEdgeMask(frame_, p); }

void GGG_RECT::GetRefPoint(qrx::Point& p) const { p = qrx::Point{frame_.left, frame_.top}; }

// Without a line there is no outline to hand out, which makes RectanglesToLines pass over the
// figure.
bool GGG_RECT::GetOutlineRect(qrx::Rect& r) const {
    if (LineWidth() == 0) return false;
    r = frame_;
    return true;
}

int GGG_RECT::HitHandle(qrx::Point p, int t, qrx::Point* handle) const { return FrameHandleAt(frame_, p, t, handle); }

qrx::Rect GGG_RECT::DragRect(qrx::Point offset, int handle, bool shift) const {
    return DragFrameRect(frame_, offset, handle, shift);
}

qrx::Rect GGG_RECT::ResizeRect(qrx::Point offset, int edgeMask, bool shift) const {
    return ResizeFrameRect(frame_, offset, edgeMask, shift, Kind() == FIG_OLE);
}

void GGG_RECT::DrawFrameBand(qrx::Dc& dc, const qrx::Rect& r) const {
    if (LineWidth() == 0)
        DrawSelectionFrame(dc, r);
    else
        ClosedOutline(dc, r);
}

void GGG_RECT::DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) {
    DrawFrameBand(dc, DragRect(offset, handle, shift));
}

// The frame is changed in either case; false tells the caller that it has collapsed to a point.
bool GGG_RECT::ApplyMove(qrx::Point offset, int handle, bool shift) {
    frame_ = DragRect(offset, handle, shift);
    CalcBounds();
    return !FrameIsPoint();
}

void GGG_RECT::DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) {
    DrawFrameBand(dc, ResizeRect(offset, edgeMask, shift));
}

bool GGG_RECT::ApplyResize(qrx::Point offset, int edgeMask, bool shift) {
    frame_ = ResizeRect(offset, edgeMask, shift);
    CalcBounds();
    return !FrameIsPoint();
}

namespace {
qrx::Rect MapFrame(const qrx::Rect& f, const qrx::Rect& o, const qrx::Rect& n) {
    qrx::Point a = MapPoint(qrx::Point{f.left, f.top}, o, n);
    qrx::Point b = MapPoint(qrx::Point{f.right, f.bottom}, o, n);
    return qrx::Rect{a.x, a.y, b.x, b.y};
}
}  // namespace

void GGG_RECT::DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    DrawFrameBand(dc, MapFrame(frame_, oldRect, newRect));
}

bool GGG_RECT::ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) {
    frame_ = MapFrame(frame_, oldRect, newRect);
    CalcBounds();
    return !FrameIsPoint();
}

void GGG_RECT::DrawSelectionFrame(qrx::Dc& dc, const qrx::Rect& r) const {
    // The conversion needs the page's mapping and so must come before the switch to device pixels.
    // It is normalised because a mapping can flip an axis, and the inset would then grow the
    // frame.
    qrx::Rect d = InsetRect(dc.LPtoDP(r).Normalized(), 1);
    // Device pixels for the moment; the saved state brings back mapping and pen.
    dc.SaveDC();
    dc.SetMapMode(qrx::MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    dc.SelectPen(qrx::Pen::Solid(SelectedTextColor(), 1));
    ClosedOutline(dc, d);
    dc.RestoreDC(-1);
}

// Each pen is 30 units wide and centred on its line, so neighbouring lines overlap and the drawing
// order shapes the bevel. At the top left the line at 15 covers 0 to 30 and the one at 30 then
// covers 15 to 45, leaving 15 units of the first. At the bottom right the outer line comes last
// and keeps its full 30. A negative style draws nothing.
void GGG_RECT::DrawBevel(qrx::Dc& dc, int style) const {
    if (style < 0) return;
    const qrx::Rect& f = frame_;
    DcObjectKeeper keep(dc);
    dc.SelectPen(qrx::Pen::Solid(0xC0C0C0, 30));
    Segment(dc, f.left + 15, f.top + 15, f.right - 15, f.top + 15);
    Segment(dc, f.left + 15, f.top + 15, f.left + 15, f.bottom - 15);
    qrx::ColorRef light = style == 1 ? 0xFF8080 : style == 2 ? 0x00FF00 : 0xFFFFFF;
    dc.SelectPen(qrx::Pen::Solid(light, 30));
    Segment(dc, f.left + 30, f.top + 30, f.right - 30, f.top + 30);
    Segment(dc, f.left + 30, f.top + 30, f.left + 30, f.bottom - 30);
    dc.SelectPen(qrx::Pen::Solid(0x808080, 30));
    Segment(dc, f.right - 30, f.bottom - 30, f.left + 30, f.bottom - 30);
    Segment(dc, f.right - 30, f.bottom - 30, f.right - 30, f.top + 30);
    dc.SelectPen(qrx::Pen::Solid(0x000000, 30));
    Segment(dc, f.right - 15, f.bottom - 15, f.left + 15, f.bottom - 15);
    Segment(dc, f.right - 15, f.bottom - 15, f.right - 15, f.top + 15);
}

// ---- GRCT_DATA --------------------------------------------------------------

GRCT_DATA::GRCT_DATA() : GGG_RECT(FIG_RECT) {
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL);
    // Keeps a new rectangle without fill from being invisible.
    if (FillKind() == FILL_NONE && LineAttr()->width == 0) LineAttr()->width = 1;
}

// An empty frame on the point: the creation drag adds its offset to the right and bottom sides,
// and ApplyMove then computes the bounds.
GRCT_DATA::GRCT_DATA(qrx::Point p) : GRCT_DATA() { frame_ = qrx::Rect{p.x, p.y, p.x, p.y}; }

GRCT_DATA::GRCT_DATA(RecordReader& in) : GGG_RECT(FIG_RECT, in) {
    frame_ = ReadStoredRect(in);
    CalcBounds();
}

void GRCT_DATA::GetKindName(std::string& name) const { name = qrx::SJ("四角"); }

void GRCT_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    bool selected = pass == Pass::Selected;
    DcObjectKeeper keep(dc);
    const GLIN_ATR* line = LineAttr();
    if (line) line->SelectPen(dc, selected ? 1 : 0);
    // The fill comes before the outline, which would otherwise be half covered by it. A selected
    // rectangle shows the selection face only where its fill would be drawn at all.
    if (const GFAS_ATR* fill = FillAttr()) {
        int k = fill->kind;
        bool fills =
            k == FILL_SOLID || k == FILL_SCREEN_ONLY || (k == FILL_SCREEN_COLOR && !PrintingFlag && ColoredDisplayOn());
        if (fills) dc.FillRect(frame_, qrx::Brush::Solid(selected ? SelectedFaceColor() : fill->color));
    }
    if (line) DrawDashedRect(dc, frame_, line->width, line->style);
}

int GRCT_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    if (!HitBounds(p, tolerance)) return FIG_HIT_NONE;
    int t = std::max(tolerance, LineWidth() / 2);
    if (IsSelected()) {
        if (int h = HitHandle(p, t, handle)) return h;
    }
    if (FillKind() != FILL_NONE) return FIG_HIT_BODY;
    // Without a fill only the border can be hit. For a frame from 0 to 100 and t = 5, the point
    // (50, 50) lies in the hollow from 5 to 95 and misses, while (3, 50) hits. A frame too small
    // for a hollow is hit everywhere.
    qrx::Rect inner = InsetRect(frame_, t);
    if (!inner.IsEmpty() && inner.Contains(p)) return FIG_HIT_NONE;
    return FIG_HIT_BODY;
}

bool GRCT_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const {
    if (!touch || FillKind() != FILL_NONE) return IsInRect(r, touch);
    if (!IsInRect(r, true)) return false;
    qrx::Rect inner = InsetRect(frame_, LineWidth() / 2);
    if (inner.IsEmpty()) return true;
    // The intersection equals r just when r lies wholly in the hollow, where it touches no line.
    // With a hollow from 0 to 100, 40 to 60 is not taken, but 90 to 120 is cut to 90 to 100 and
    // counts as touching.
    qrx::Rect i{std::max(inner.left, r.left), std::max(inner.top, r.top), std::min(inner.right, r.right),
                std::min(inner.bottom, r.bottom)};
    return !(i == r);
}

// The negative inset adds the half of the line that lies outside the frame: 2 units for width 5.
void GRCT_DATA::CalcBounds() { SetBounds(InsetRect(frame_, -(LineWidth() / 2))); }

size_t GRCT_DATA::GetStoredSize() const { return GGG_DATA::GetStoredSize() + 8; }

// The head goes first and the frame after it, as the reading constructor expects; the frame
// accounts for the 8 bytes in GetStoredSize.
int GRCT_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, frame_);
    return 0;
}
