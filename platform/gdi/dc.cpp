/*
 * Keeps the drawing state of a device context and the arithmetic on it, while painting no pixels
 * itself. The selected objects, mapping, position and clip sit together in s_, so SaveDC and
 * RestoreDC can copy them as one value. Logical coordinates pass through the window and viewport
 * origins and extents to become device pixels; text measurement and block copies use the same
 * extents, and the clip is stored already converted. Drawing calls here do at most the
 * bookkeeping, such as moving the current position, and ImageDc is the kind of context handed out
 * for off-screen work.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/gdi/image_dc.h"
#include "platform/gdi/muldiv.h"
#include "platform/gdi/text_engine_p.h"
#include "platform/safe_int.h"

namespace qrx {

Dc::Dc(const DeviceInfo& device) : device_(device) {}

Dc::~Dc() = default;

int Dc::GetDeviceCaps(int index) const {
    switch (index) {
        case HORZRES:
            return device_.width;
        case VERTRES:
            return device_.height;
        case LOGPIXELSX:
            return device_.dpiX;
        case LOGPIXELSY:
            return device_.dpiY;
        case HORZSIZE:
            // Pixels over dots per inch gives inches, and 254/10 turns those into millimetres: 960
            // pixels at 96 dpi is 960 * 254 / 960 = 254. An unset resolution yields 0 instead of a
            // division by zero.
            return device_.dpiX > 0 ? MulDiv(device_.width, 254, device_.dpiX * 10) : 0;
        case VERTSIZE:
            return device_.dpiY > 0 ? MulDiv(device_.height, 254, device_.dpiY * 10) : 0;
        default:
            return 0;
    }
}

// ---- mapping

int Dc::SetMapMode(int mode) {
    int old = s_.mapMode;
    switch (mode) {
        case MM_TEXT:
            s_.windowExt = {1, 1};
            s_.viewportExt = {1, 1};
            break;
        case MM_TWIPS:
            // 1440 units to the inch, y growing upwards.
            s_.windowExt = {1440, 1440};
            // The negative y extent is what turns the axis over: at 96 dpi, y = 1440 maps to -96
            // before the origins are applied. Holding the resolution at 1 or more keeps these
            // extents from being zero, since DPtoLP divides by them.
            s_.viewportExt = {std::max(1, device_.dpiX), -std::max(1, device_.dpiY)};
            break;
        case MM_ANISOTROPIC:
            // The extents of the mode before stay in force until SetWindowExt or SetViewportExt
            // replaces them.
            break;
        default:
            return 0;
    }
    s_.mapMode = mode;
    return old;
}

bool Dc::SetWindowExt(int cx, int cy) {
    // The fixed modes own their extents, so the call reports success there but changes nothing.
    if (s_.mapMode != MM_ANISOTROPIC) return s_.mapMode == MM_TEXT || s_.mapMode == MM_TWIPS;
    // LPtoDP divides by the window extent, and DPtoLP by the viewport extent, so neither setter
    // lets a zero in.
    if (cx == 0 || cy == 0) return false;
    s_.windowExt = {cx, cy};
    return true;
}

bool Dc::SetViewportExt(int cx, int cy) {
    if (s_.mapMode != MM_ANISOTROPIC) return s_.mapMode == MM_TEXT || s_.mapMode == MM_TWIPS;
    if (cx == 0 || cy == 0) return false;
    s_.viewportExt = {cx, cy};
    return true;
}

Point Dc::SetWindowOrg(int x, int y) {
    Point old = s_.windowOrg;
    s_.windowOrg = {x, y};
    return old;
}

Point Dc::SetViewportOrg(int x, int y) {
    Point old = s_.viewportOrg;
    s_.viewportOrg = {x, y};
    return old;
}

Point Dc::OffsetViewportOrg(int dx, int dy) {
    return SetViewportOrg(AddInt(s_.viewportOrg.x, dx), AddInt(s_.viewportOrg.y, dy));
}

Point Dc::OffsetWindowOrg(int dx, int dy) {
    return SetWindowOrg(AddInt(s_.windowOrg.x, dx), AddInt(s_.windowOrg.y, dy));
}

// Points and origins come from stored figures and metafile records: the
// sums and differences are held at the ends of the range.
Point Dc::LPtoDP(Point p) const {
    // With window origin 100, extents 1440 to 96 and viewport origin 10, x = 820 gives 720 * 96 /
    // 1440 + 10 = 58. DPtoLP undoes the steps in reverse order.
    return Point{AddInt(MulDiv(SubInt(p.x, s_.windowOrg.x), s_.viewportExt.cx, s_.windowExt.cx), s_.viewportOrg.x),
                 AddInt(MulDiv(SubInt(p.y, s_.windowOrg.y), s_.viewportExt.cy, s_.windowExt.cy), s_.viewportOrg.y)};
}

Point Dc::DPtoLP(Point p) const {
    return Point{AddInt(MulDiv(SubInt(p.x, s_.viewportOrg.x), s_.windowExt.cx, s_.viewportExt.cx), s_.windowOrg.x),
                 AddInt(MulDiv(SubInt(p.y, s_.viewportOrg.y), s_.windowExt.cy, s_.viewportExt.cy), s_.windowOrg.y)};
}

void Dc::LPtoDP(Point* pts, int n) const {
    for (int i = 0; i < n; ++i) pts[i] = LPtoDP(pts[i]);
}

void Dc::DPtoLP(Point* pts, int n) const {
    for (int i = 0; i < n; ++i) pts[i] = DPtoLP(pts[i]);
}

// Maps two corners and does not reorder them: under MM_TWIPS the top can come out below the
// bottom, so callers that need an ordered rectangle call Normalized.
Rect Dc::LPtoDP(const Rect& r) const {
    Point a = LPtoDP(Point{r.left, r.top});
    Point b = LPtoDP(Point{r.right, r.bottom});
    return Rect{a.x, a.y, b.x, b.y};
}

Rect Dc::DPtoLP(const Rect& r) const {
    Point a = DPtoLP(Point{r.left, r.top});
    Point b = DPtoLP(Point{r.right, r.bottom});
    return Rect{a.x, a.y, b.x, b.y};
}

// Lengths ignore the origins and lose their sign, so a flipped axis still gives a positive size; a
// caller that needs the direction must put it back, as BitBlt does.
int Dc::LengthToDeviceX(int v) const { return AbsInt(MulDiv(v, s_.viewportExt.cx, s_.windowExt.cx)); }
int Dc::LengthToDeviceY(int v) const { return AbsInt(MulDiv(v, s_.viewportExt.cy, s_.windowExt.cy)); }
int Dc::LengthToLogicalX(int v) const { return AbsInt(MulDiv(v, s_.windowExt.cx, s_.viewportExt.cx)); }
int Dc::LengthToLogicalY(int v) const { return AbsInt(MulDiv(v, s_.windowExt.cy, s_.viewportExt.cy)); }

// ---- objects and attributes

Pen Dc::SelectPen(const Pen& pen) { return std::exchange(s_.pen, pen); }
Brush Dc::SelectBrush(const Brush& brush) { return std::exchange(s_.brush, brush); }
LogFont Dc::SelectFont(const LogFont& font) { return std::exchange(s_.font, font); }
// A mode out of range returns 0 and leaves the current one selected; the other checked setters
// below do likewise.
int Dc::SetROP2(int mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(s_.rop2, mode);
}
ColorRef Dc::SetTextColor(ColorRef c) { return std::exchange(s_.textColor, c); }
ColorRef Dc::SetBkColor(ColorRef c) { return std::exchange(s_.bkColor, c); }
int Dc::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(s_.bkMode, mode);
}
unsigned Dc::SetTextAlign(unsigned align) { return std::exchange(s_.textAlign, align); }
int Dc::SetPolyFillMode(int mode) {
    if (mode != ALTERNATE && mode != WINDING) return 0;
    return std::exchange(s_.polyFillMode, mode);
}
int Dc::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(s_.stretchMode, mode);
}

int Dc::DevicePenWidth() const {
    // Widths of 0 and 1 mean one device pixel whatever the mapping. Wider pens scale by the x axis
    // alone: 30 twips at 96 dpi is 2 pixels.
    if (s_.pen.width <= 1) return 1;
    return std::max(1, LengthToDeviceX(s_.pen.width));
}

// ---- drawing: state side only

Point Dc::MoveTo(int x, int y) { return std::exchange(s_.position, Point{x, y}); }
void Dc::LineTo(int x, int y) { s_.position = {x, y}; }
void Dc::Polyline(const Point*, int) {}
void Dc::Polygon(const Point*, int) {}
void Dc::Rectangle(int, int, int, int) {}
void Dc::Ellipse(int, int, int, int) {}
void Dc::FillRect(const Rect&, const Brush&) {}
void Dc::InvertRect(const Rect&) {}
void Dc::SetPixel(int, int, ColorRef) {}

// ---- text

const RealizedFont& Dc::Font() const {
    // A height of 0 stands for 12 points, which is 16 pixels at 96 dpi. The sign of a given height
    // is dropped, so both signs realize the same size.
    int em = s_.font.height == 0 ? MulDiv(12, device_.dpiY, 72) : LengthToDeviceY(AbsInt(s_.font.height));
    int width = s_.font.width == 0 ? 0 : std::max(1, LengthToDeviceX(AbsInt(s_.font.width)));
    em = std::max(1, em);
    // The realized font is checked against the current sizes on each call, so SelectFont,
    // RestoreDC and mapping changes need not reset it. A later call may replace font_, so don't
    // keep the returned reference across state changes.
    if (!font_ || font_->emPx != em || font_->widthPx != width || !(font_->logFont == s_.font))
        font_ = SharedFont(s_.font, em, width);
    return *font_;
}

Size Dc::GetTextExtent(std::string_view text) const {
    const RealizedFont& f = Font();
    int w = TextAdvance(f, text);
    return Size{LengthToLogicalX(w), LengthToLogicalY(f.emPx)};
}

TextMetrics Dc::GetTextMetrics() const {
    const RealizedFont& f = Font();
    TextMetrics m;
    m.height = LengthToLogicalY(f.emPx);
    m.ascent = LengthToLogicalY(f.ascent);
    // Taken as the remainder, not converted separately, so that ascent and descent add up to
    // height exactly despite rounding.
    m.descent = m.height - m.ascent;
    m.aveCharWidth = LengthToLogicalX(f.metrics.averageCharWidth());
    m.maxCharWidth = LengthToLogicalX(f.metrics.maxWidth());
    return m;
}

// With TA_UPDATECP the passed coordinates are ignored for the current position. Read this before
// AdvanceAfterText, which moves that position.
Point Dc::TextOrigin(int x, int y) const { return (s_.textAlign & TA_UPDATECP) ? s_.position : Point{x, y}; }

void Dc::AdvanceAfterText(std::string_view text) {
    if (!(s_.textAlign & TA_UPDATECP)) return;
    // TA_CENTER's bits cover the whole horizontal choice, so the mask can be compared with
    // TA_RIGHT too. From x = 100, text 40 wide ends at 60 when right-aligned and 140 when
    // left-aligned; centred text leaves the position alone.
    unsigned h = s_.textAlign & TA_CENTER;
    if (h == TA_CENTER) return;
    // Metafile records choose the font, the mapping and the position: a
    // run of wide text is held at the end of the range instead of wrapping.
    const int w = GetTextExtent(text).cx;
    s_.position.x = (h == TA_RIGHT) ? SubInt(s_.position.x, w) : AddInt(s_.position.x, w);
}

void Dc::TextOut(int x, int y, std::string_view text) { AdvanceAfterText(text); }
void Dc::ExtTextOut(int, int, unsigned, const Rect*, std::string_view text) { AdvanceAfterText(text); }

// ---- pictures

void Dc::StretchDIBits(int, int, int, int, int, int, int, int, const Dib&, unsigned) {}

void Dc::BitBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, unsigned rop) {
    // The source extent is the destination's in device pixels, back in
    // the source's logical units.
    int dw = LengthToDeviceX(w), dh = LengthToDeviceY(h);
    // The length helpers return magnitudes, so the signs of w and h are put back to keep a
    // mirrored copy mirrored.
    StretchBlt(x, y, w, h, src, xSrc, ySrc, src.LengthToLogicalX(dw) * (w < 0 ? -1 : 1),
               src.LengthToLogicalY(dh) * (h < 0 ? -1 : 1), rop);
}

void Dc::StretchBlt(int, int, int, int, const Dc&, int, int, int, int, unsigned) {}

bool Dc::ReadDeviceBits(const Rect&, Dib*) const { return false; }

std::unique_ptr<Dc> Dc::CreateCompatibleDc(int width, int height) const {
    // Only the size and resolution are passed on; the mapping and selected objects of this context
    // are not.
    return std::make_unique<ImageDc>(width, height, device_.dpiX, device_.dpiY);
}

// ---- saved states

int Dc::SaveDC() {
    saved_.push_back(s_);
    // The new depth doubles as the 1-based number that RestoreDC accepts.
    return int(saved_.size());
}

bool Dc::RestoreDC(int saved) {
    int depth = int(saved_.size());
    // Negative values count back from the latest save: at depth 3, -1 is state 3 and -3 is state
    // 1.
    int target = saved < 0 ? depth + saved + 1 : saved;
    if (saved == 0 || target < 1 || target > depth) return false;
    s_ = saved_[size_t(target - 1)];
    // The restored state is dropped along with those saved after it, so each can be restored only
    // once.
    saved_.resize(size_t(target - 1));
    // The restored state brings its own clip, so the serial moves on just as it does in SetClip.
    ++clipSerial_;
    return true;
}

// ---- clipping

void Dc::SetClip(std::optional<Region> clip) {
    s_.clip = std::move(clip);
    ++clipSerial_;
}

int Dc::IntersectClipRect(int l, int t, int r, int b) {
    // No clip means the whole device surface, which must become a real region before it can be
    // cut.
    Region reg = s_.clip ? *s_.clip : Region(Rect{0, 0, device_.width, device_.height});
    // Converted to pixels now, so later mapping changes don't move the clip. Normalized is needed
    // because a flipped y axis swaps top and bottom.
    reg.Intersect(LPtoDP(Rect{l, t, r, b}).Normalized());
    int kind = reg.Kind();
    SetClip(std::move(reg));
    return kind;
}

int Dc::ExcludeClipRect(int l, int t, int r, int b) {
    Region reg = s_.clip ? *s_.clip : Region(Rect{0, 0, device_.width, device_.height});
    reg.Subtract(LPtoDP(Rect{l, t, r, b}).Normalized());
    int kind = reg.Kind();
    SetClip(std::move(reg));
    return kind;
}

int Dc::SelectClipRgn(const Region* region) {
    if (!region) {
        SetClip(std::nullopt);
        return SIMPLEREGION;
    }
    // The region is taken as device pixels, with no mapping applied, unlike the rectangles of the
    // two calls above.
    SetClip(*region);
    return region->Kind();
}

Rect Dc::GetClipBox() const {
    Region reg(Rect{0, 0, device_.width, device_.height});
    if (s_.clip) {
        Region c = *s_.clip;
        // A selected region may reach past the surface, so the box is limited to it before going
        // back to logical units.
        c.Intersect(Rect{0, 0, device_.width, device_.height});
        reg = c;
    }
    return DPtoLP(reg.Box()).Normalized();
}

}  // namespace qrx
