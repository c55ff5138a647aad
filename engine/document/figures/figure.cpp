/*
 * Holds the state and attribute records that figures of every kind share, and the integer scaling
 * that maps points and lengths from one rectangle to another. The flag word and the owned records
 * describe each other: reading builds the records the word announces, and writing sets the word
 * from the records that exist. Selection and visibility changes go through state bits to an
 * invalidation in device pixels around the page-unit bounds. DrawPassOf reads the same state to
 * choose a figure's drawing pass.
 */
#include "engine/document/figures/figure.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "platform/gdi/dc.h"

namespace {

// (span * d) / extent toward zero, in 64 bits, kept in the int range.
int Scale(int64_t span, int64_t d, int64_t extent) {
    // There is no check for an extent of 0, so callers test first. Toward zero means that -7 * 1 /
    // 2 gives -3, not -4.
    int64_t v = span * d / extent;
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

qrx::Rect DeviceBounds(const qrx::Dc& dc, const qrx::Rect& bounds, int grow) {
    // Normalized first: a mapping with y upwards swaps top and bottom, and growing the swapped
    // rectangle would shrink it.
    qrx::Rect d = dc.LPtoDP(bounds).Normalized();
    d.left -= grow;
    d.top -= grow;
    d.right += grow;
    d.bottom += grow;
    return d;
}

}  // namespace

// With o from x 100 to 300 and n from 50 to 150, x 200 becomes 100 * 100 / 200 + 50 = 100. Points
// outside o are extrapolated.
qrx::Point MapPoint(qrx::Point p, const qrx::Rect& o, const qrx::Rect& n) {
    qrx::Point r = p;
    if (o.right != o.left)
        r.x = Scale(int64_t(n.right) - n.left, int64_t(p.x) - o.left, int64_t(o.right) - o.left) + n.left;
    if (o.bottom != o.top)
        r.y = Scale(int64_t(n.bottom) - n.top, int64_t(p.y) - o.top, int64_t(o.bottom) - o.top) + n.top;
    return r;
}

int MapWidth(int r, const qrx::Rect& o, const qrx::Rect& n) {
    if (o.right == o.left) return r;
    return Scale(r, int64_t(n.right) - n.left, int64_t(o.right) - o.left);
}

int MapHeight(int r, const qrx::Rect& o, const qrx::Rect& n) {
    if (o.bottom == o.top) return r;
    return Scale(r, int64_t(n.bottom) - n.top, int64_t(o.bottom) - o.top);
}

// With p.x 10 and t 3, h.x from 7 to 12 is within reach; a tolerance of 0 hits nothing.
bool HandleUnder(qrx::Point h, qrx::Point p, int t) {
    return p.x - t <= h.x && h.x < p.x + t && p.y - t <= h.y && h.y < p.y + t;
}

qrx::Size HandleHalfSize(const qrx::Dc& dc) {
    // The difference of two mapped points drops the origin; at 15 units per pixel, 5 pixels are 75
    // and the half is 37.
    qrx::Point a = dc.DPtoLP(qrx::Point{0, 0});
    qrx::Point b = dc.DPtoLP(qrx::Point{5, 5});
    return qrx::Size{(b.x - a.x) / 2, (b.y - a.y) / 2};
}

// ---- GGG_DATA -------------------------------------------------------------

GGG_DATA::GGG_DATA(int kind) : kind_(kind) {}

GGG_DATA::GGG_DATA(int kind, RecordReader& in) : kind_(kind) {
    // The word goes in sign-extended; writing keeps its low 16 bits.
    storedFlags_ = unsigned(int(in.I16()));
    if (storedFlags_ & FIG_HAS_LINE) line_ = std::make_unique<GLIN_ATR>(in);
    if (storedFlags_ & FIG_HAS_FILL) fill_ = std::make_unique<GFAS_ATR>(in);
    if (storedFlags_ & FIG_HAS_TEXT) text_ = std::make_unique<GTXT_ATR>(in);
}

GGG_DATA::GGG_DATA(const GGG_DATA& src) : kind_(src.kind_) { Copy(src); }

GGG_DATA::~GGG_DATA() = default;

namespace {
// A record already owned is assigned in place, so pointers handed out by LineAttr and its siblings
// stay valid unless the source lacks the record.
template <class R>
void TakeRecord(std::unique_ptr<R>& mine, const std::unique_ptr<R>& theirs) {
    if (!theirs)
        mine.reset();
    else if (mine)
        *mine = *theirs;
    else
        mine = std::make_unique<R>(*theirs);
}
}  // namespace

void GGG_DATA::Copy(const GGG_DATA& src) {
    if (&src == this) return;
    kind_ = src.kind_;
    storedFlags_ = src.storedFlags_;
    // Run-time state comes along, so a copy of a selected figure is selected too.
    state_ = src.state_;
    bounds_ = src.bounds_;
    TakeRecord(line_, src.line_);
    TakeRecord(fill_, src.fill_);
    TakeRecord(text_, src.text_);
}

void GGG_DATA::TakeDefaultAttrs(unsigned which) {
    if (which & FIG_HAS_LINE) line_ = std::make_unique<GLIN_ATR>();
    if (which & FIG_HAS_FILL) fill_ = std::make_unique<GFAS_ATR>();
    if (which & FIG_HAS_TEXT) text_ = std::make_unique<GTXT_ATR>();
    storedFlags_ |= which & (FIG_HAS_LINE | FIG_HAS_FILL | FIG_HAS_TEXT);
}

size_t GGG_DATA::GetStoredSize() const {
    size_t n = 2;
    if (line_) n += line_->GetStoredSize();
    if (fill_) n += fill_->GetStoredSize();
    if (text_) n += text_->GetStoredSize();
    return n;
}

int GGG_DATA::Write(RecordWriter& out) {
    // Rebuilt from the records because SetLineAttr, SetFillAttr and SetTextAttr leave the flags
    // alone.
    storedFlags_ &= ~unsigned(FIG_HAS_LINE | FIG_HAS_FILL | FIG_HAS_TEXT);
    if (line_) storedFlags_ |= FIG_HAS_LINE;
    if (fill_) storedFlags_ |= FIG_HAS_FILL;
    if (text_) storedFlags_ |= FIG_HAS_TEXT;
    unsigned word = storedFlags_ & 0xFFFF;
    // Only the written word changes: 0x0403 goes out as 0x0203, and the figure in memory keeps
    // 0x0400.
    if (word & FIG_BOUND_PICTURE) word = (word & ~unsigned(FIG_BOUND_PICTURE)) | FIG_PICTURE_IN_FRAME;
    out.U16(uint16_t(word));
    if (line_) line_->Write(out);
    if (fill_) fill_->Write(out);
    if (text_) text_->Write(out);
    return 0;
}

bool GGG_DATA::IsInRect(const qrx::Rect& r, bool touch) const {
    qrx::Rect i{std::max(bounds_.left, r.left), std::max(bounds_.top, r.top), std::min(bounds_.right, r.right),
                std::min(bounds_.bottom, r.bottom)};
    if (i.IsEmpty()) return false;
    return touch || i == bounds_;
}

bool GGG_DATA::HitBounds(qrx::Point p, int t) const {
    return p.x >= bounds_.left - t && p.x < bounds_.right + t && p.y >= bounds_.top - t && p.y < bounds_.bottom + t;
}

void GGG_DATA::Invalidate(qrx::Hwnd window, const qrx::Dc& dc) {
    if (window) InvalidateWindowRect(window, DeviceBounds(dc, bounds_, 1), true);
}

void GGG_DATA::InvalidateBounds(qrx::Hwnd window, const qrx::Dc& dc) const {
    if (window) InvalidateWindowRect(window, DeviceBounds(dc, bounds_, 5), true);
}

void GGG_DATA::SetSelected(qrx::Hwnd window, const qrx::Dc& dc, bool on) {
    if (IsSelected() == on) return;
    state_ = on ? (state_ | FIG_STATE_SELECTED) : (state_ & ~unsigned(FIG_STATE_SELECTED));
    CalcBounds();
    Invalidate(window, dc);
}

void GGG_DATA::SetHidden(qrx::Hwnd window, const qrx::Dc& dc, bool on) {
    if (IsHidden() == on) return;
    state_ = on ? (state_ | FIG_STATE_HIDDEN) : (state_ & ~unsigned(FIG_STATE_HIDDEN));
    InvalidateBounds(window, dc);
}

GGG_DATA::Pass GGG_DATA::DrawPassOf(int flags) const {
    if (flags & FIG_DRAW_DATA_ONLY) return Pass::None;
    bool selectedPass = (flags & FIG_DRAW_SELECTED_PASS) != 0;
    // With the coloured display off, a selected screen-only figure still shows in the selection
    // pass on screen.
    if (FillKind() == FILL_SCREEN_ONLY && (PrintingFlag || (!selectedPass && !ColoredDisplayOn()))) return Pass::None;
    if (selectedPass) return IsSelected() ? Pass::Selected : Pass::None;
    return IsSelected() ? Pass::None : Pass::Normal;
}
