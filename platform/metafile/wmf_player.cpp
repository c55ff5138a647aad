// Windows metafile playback: each record acts on the device context, as
// GDI plays a metafile. Records keep their 16-bit fields in reverse order
// (y before x, bottom before top).
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/gdi/muldiv.h"
#include "platform/metafile/le_view_p.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/metafile_p.h"
#include "platform/safe_int.h"

namespace qrx {

namespace {

using metafile::Object;

// The header's own length field counts 16-bit words, so CheckChain expects 9 there. The first
// record starts right behind these bytes.
constexpr size_t kHeaderBytes = 18;

// Record functions.
enum : std::uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kSetStretchBltMode = 0x0107,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
};

// Mapping modes that SetMapMode turns into an anisotropic mapping with extents of its own; other
// modes go to the device context as they are.
enum : int { kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4, kMmHiEnglish = 5, kMmIsotropic = 7 };

// The object count is the one header value playback needs: it caps the object table in
// WmfPlayer::Add.
struct Header {
    std::uint16_t objects = 0;
};

// Checks the header and the record chain; gives the header.
std::optional<Header> CheckChain(std::string_view wmf) {
    LeView v(wmf);
    std::uint16_t type = v.U16(0), headerWords = v.U16(2);
    Header h;
    h.objects = v.U16(10);
    // The sticky flag covers the three reads above, so bytes too short for them end here too.
    if (v.failed() || (type != 1 && type != 2) || headerWords != kHeaderBytes / 2) return std::nullopt;
    size_t at = kHeaderBytes;
    while (v.Has(at, 6)) {
        // Record sizes count 16-bit words and include the 6 bytes of size and function. Doubling
        // in 64 bits keeps a huge size from wrapping round to a small one that would seem to fit.
        std::uint64_t bytes = std::uint64_t(v.U32(at)) * 2;
        // At least 6 bytes per record means the walk moves forward on each turn and so ends.
        // Comparing with the bytes left, not with a sum, cannot overflow.
        if (bytes < 6 || bytes > v.size() - at) return std::nullopt;
        // Bytes behind the end record are not looked at. The size test comes first, so the end
        // record itself must fit as well.
        if (v.U16(at + 4) == kEof) return h;
        at += size_t(bytes);
    }
    return std::nullopt;  // no end record
}

// Plays one metafile whose chain CheckChain has accepted. Play feeds the records to Record one by
// one; Record acts on the device context and keeps the object table, the count of open saved
// states and the isotropic flag up to date. These carry over from record to record, so a player
// serves a single Play call.
class WmfPlayer {
public:
    WmfPlayer(Dc& dc, const Header& h) : dc_(dc), maxObjects_(h.objects) {}

    // Answers false if any record was damaged, yet plays on to the end record, so a false answer
    // can still leave most of the picture drawn.
    bool Play(std::string_view wmf) {
        // Taken before the first record, since a metafile may select its own objects without
        // putting the caller's back.
        const Pen pen = dc_.GetPen();
        const Brush brush = dc_.GetBrush();
        const LogFont font = dc_.GetFont();
        size_t at = kHeaderBytes;
        for (;;) {
            LeView head(wmf);
            // CheckChain has shown that this size fits and is at least 6, so the subtraction below
            // cannot wrap.
            size_t bytes = size_t(head.U32(at)) * 2;
            std::uint16_t fn = head.U16(at + 4);
            if (fn == kEof) break;
            // The view holds the parameters of this record alone: offsets in Record count from 0,
            // and a read past the end fails instead of reaching into the next record.
            LeView p(wmf.substr(at + 6, bytes - 6));
            Record(fn, p);
            // Each record has its own view and so its own failure flag; the flag is gathered here
            // before the view goes away.
            if (p.failed()) damaged_ = true;
            at += bytes;
        }
        // One call drops all states the metafile left open: with 3 open it restores -3. This must
        // come before the objects are compared, because restoring a state can bring back a pen,
        // brush or font the metafile had selected when it saved.
        if (saves_ > 0) dc_.RestoreDC(-saves_);
        // The metafile's objects go with it; the caller's come back.
        if (!(dc_.GetPen() == pen)) dc_.SelectPen(pen);
        if (!(dc_.GetBrush() == brush)) dc_.SelectBrush(brush);
        if (!(dc_.GetFont() == font)) dc_.SelectFont(font);
        return !damaged_;
    }

private:
    // ---- the object table: a new object takes the lowest free slot.
    void Add(Object o) {
        for (auto& slot : objects_) {
            if (!slot) {
                slot = std::move(o);
                return;
            }
        }
        if (objects_.size() < maxObjects_) {
            objects_.emplace_back(std::move(o));
            return;
        }
        damaged_ = true;  // more objects than the header allows
    }

    // An index without an object is passed over and does not count as damage. Objects of kind
    // kOther match none of the tests below, so selecting a palette or region changes nothing.
    void Select(std::uint16_t index) {
        if (index >= objects_.size() || !objects_[index]) return;
        const Object& o = *objects_[index];
        if (o.kind == Object::kPen) dc_.SelectPen(o.pen);
        if (o.kind == Object::kBrush) dc_.SelectBrush(o.brush);
        if (o.kind == Object::kFont) dc_.SelectFont(o.font);
    }

    // ---- mapping
    void SetMapMode(int mode) {
        // Set anew for each mode, so leaving isotropic mapping also ends the adjusting in
        // KeepIsotropic.
        isotropic_ = mode == kMmIsotropic;
        int unitsPerInch = 0;
        switch (mode) {
            case kMmLoMetric:
                unitsPerInch = 254;
                break;
            case kMmHiMetric:
                unitsPerInch = 2540;
                break;
            case kMmLoEnglish:
                unitsPerInch = 100;
                break;
            case kMmHiEnglish:
                unitsPerInch = 1000;
                break;
            case kMmIsotropic:
                // The device context gets the anisotropic mode and KeepIsotropic evens out the
                // extents after each record that changes them. Nothing is adjusted here; the
                // extents in force stay until such a record comes.
                dc_.SetMapMode(MM_ANISOTROPIC);
                return;
            default:
                dc_.SetMapMode(mode);
                return;
        }
        // Fixed units, y growing upwards.
        dc_.SetMapMode(MM_ANISOTROPIC);
        // The window spans one inch in logical units and the viewport one inch in pixels. At 96
        // dpi in mode kMmLoMetric, 254 units map to 96 pixels, so 127 units are 48 pixels. The
        // negative y extent turns the axis upwards. The mode has to be set first, as GDI ignores
        // extents in its fixed modes.
        dc_.SetWindowExt(unitsPerInch, unitsPerInch);
        dc_.SetViewportExt(dc_.Device().dpiX, -dc_.Device().dpiY);
    }

    // Isotropic mapping: the larger viewport extent shrinks so a logical
    // unit is as wide as it is high.
    void KeepIsotropic() {
        // Called after each change of a window or viewport extent; the flag makes it do nothing in
        // other modes.
        if (!isotropic_) return;
        Size w = dc_.GetWindowExt(), v = dc_.GetViewportExt();
        // A zero extent has no ratio to keep, and the window extents serve as divisors below.
        if (w.cx == 0 || w.cy == 0 || v.cx == 0 || v.cy == 0) return;
        // Compares the scales v.cx / w.cx and v.cy / w.cy by cross-multiplying, which needs no
        // division and loses nothing to rounding. Window 100 x 100 with viewport 200 x 100 gives
        // ax = 20000 and ay = 10000: x is stretched more, so vx shrinks to 100 * 100 / 100 = 100.
        // Signs are left out here and put back on the result, so a flipped axis stays flipped.
        std::int64_t ax = std::abs(std::int64_t(v.cx)) * std::abs(std::int64_t(w.cy));
        std::int64_t ay = std::abs(std::int64_t(v.cy)) * std::abs(std::int64_t(w.cx));
        if (ax == ay) return;
        int vx = v.cx, vy = v.cy;
        if (ax < ay)
            vy = (v.cy < 0 ? -1 : 1) * MulDiv(AbsInt(v.cx), AbsInt(w.cy), AbsInt(w.cx));
        else
            vx = (v.cx < 0 ? -1 : 1) * MulDiv(AbsInt(v.cy), AbsInt(w.cx), AbsInt(w.cy));
        // A very lopsided ratio can round an extent to 0, which would flatten the picture; the old
        // extents then stay.
        if (vx != 0 && vy != 0) dc_.SetViewportExt(vx, vy);
    }

    // ---- records
    std::vector<Point> Points(LeView& p, size_t at, size_t n) {
        std::vector<Point> pts;
        // The whole run is checked before memory is reserved, so a false count costs nothing.
        if (!p.Has(at, n * 4)) {
            p.Fail();
            return pts;
        }
        pts.reserve(n);
        for (size_t i = 0; i < n; ++i) pts.push_back(Point{p.I16(at + 4 * i), p.I16(at + 4 * i + 2)});
        return pts;
    }

    // Draws the packed bitmap that starts at dibAt and runs to the end of the record. A bitmap
    // that does not read fails the record and draws nothing.
    void Bitmap(LeView& p, size_t dibAt, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc,
                std::uint32_t rop) {
        // The offset is capped because substr throws when it starts beyond the end; at the end
        // itself it yields an empty view.
        std::optional<Dib> dib = ReadPackedDib(p.bytes().substr(std::min(dibAt, p.size())));
        if (!dib) {
            p.Fail();
            return;
        }
        dc_.StretchDIBits(xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc, *dib, rop);
    }

    void PatternFill(int x, int y, int w, int h, std::uint32_t rop) {
        // Width and height may be negative in a record; Normalized puts the edges in order. The
        // values come from 16-bit fields, so the sums fit an int.
        Rect r = Rect{x, y, x + w, y + h}.Normalized();
        switch (rop) {
            case PATCOPY:
                dc_.FillRect(r, dc_.GetBrush());
                break;
            case BLACKNESS:
                dc_.FillRect(r, Brush::Solid(0));
                break;
            case WHITENESS:
                dc_.FillRect(r, Brush::Solid(0xFFFFFF));
                break;
            case DSTINVERT:
                dc_.InvertRect(r);
                break;
            default:
                break;  // other raster operations on a pattern are not drawn
        }
    }

    // Fewest parameter bytes a record of the function has.
    static size_t MinParams(std::uint16_t fn) {
        switch (fn) {
            case kSaveDc:
                return 0;
            case kSetBkColor:
            case kSetTextColor:
            case kSetWindowOrg:
            case kSetWindowExt:
            case kSetViewportOrg:
            case kSetViewportExt:
            case kOffsetWindowOrg:
            case kOffsetViewportOrg:
            case kMoveTo:
            case kLineTo:
            case kDibCreatePatternBrush:
                return 4;
            case kScaleWindowExt:
            case kScaleViewportExt:
            case kRectangle:
            case kEllipse:
            case kSetPixel:
            case kExtTextOut:
            case kExcludeClipRect:
            case kIntersectClipRect:
            case kCreateBrushIndirect:
                return 8;
            case kCreatePenIndirect:
                return 10;
            case kRoundRect:
            case kPatBlt:
                return 12;
            // This is the form without a bitmap. The form with one has 16 bytes of fields in front
            // of the bitmap.
            case kDibBitBlt:
                return 18;
            case kCreateFontIndirect:
                return 18;
            case kDibStretchBlt:
                return 22;
            case kStretchDib:
                return 22;
            default:
                return 2;
        }
    }

    // Has to name each function that calls Add in Record. If one were left out, a record of it
    // that is too short would take no slot, and later objects would land one slot too low.
    static bool Creates(std::uint16_t fn) {
        return fn == kCreatePenIndirect || fn == kCreateBrushIndirect || fn == kCreateFontIndirect ||
               fn == kDibCreatePatternBrush || fn == kCreatePalette || fn == kCreatePatternBrush || fn == kCreateRegion;
    }

    // Plays one record. A record that does not fit calls Fail on its view or has it failed by a
    // read, and Play turns that into the answer. Most cases read their fields first and draw only
    // when the reads succeeded.
    void Record(std::uint16_t fn, LeView& p) {
        if (p.size() < MinParams(fn)) {
            // A record too short for its fields; a creation still takes its
            // slot, so later indexes stay right.
            if (Creates(fn)) Add(Object::Other());
            p.Fail();
            return;
        }
        switch (fn) {
            case kSaveDc:
                ++saves_;
                dc_.SaveDC();
                break;
            case kRestoreDc: {
                // A negative number counts back from the newest state: with two open states, -1
                // leaves one open and -2 leaves none.
                int n = p.I16(0);
                // Only the metafile's own saved states can be restored.
                if (n < 0 && -n <= saves_) {
                    dc_.RestoreDC(n);
                    saves_ += n;
                    isotropic_ = false;
                }
                break;
            }
            case kSetBkMode:
                dc_.SetBkMode(p.U16(0));
                break;
            case kSetMapMode:
                SetMapMode(p.U16(0));
                break;
            case kSetRop2:
                dc_.SetROP2(p.U16(0));
                break;
            case kSetPolyFillMode:
                dc_.SetPolyFillMode(p.U16(0));
                break;
            case kSetStretchBltMode:
                dc_.SetStretchBltMode(p.U16(0));
                break;
            case kSetTextAlign:
                dc_.SetTextAlign(p.U16(0));
                break;
            case kSetBkColor:
                dc_.SetBkColor(metafile::RecordColor(p.U32(0)));
                break;
            case kSetTextColor:
                dc_.SetTextColor(metafile::RecordColor(p.U32(0)));
                break;
            case kSetWindowOrg:
                dc_.SetWindowOrg(p.I16(2), p.I16(0));
                break;
            case kSetWindowExt:
                dc_.SetWindowExt(p.I16(2), p.I16(0));
                KeepIsotropic();
                break;
            case kSetViewportOrg:
                dc_.SetViewportOrg(p.I16(2), p.I16(0));
                break;
            case kSetViewportExt:
                dc_.SetViewportExt(p.I16(2), p.I16(0));
                KeepIsotropic();
                break;
            case kOffsetWindowOrg:
                dc_.OffsetWindowOrg(p.I16(2), p.I16(0));
                break;
            case kOffsetViewportOrg:
                dc_.OffsetViewportOrg(p.I16(2), p.I16(0));
                break;
            case kScaleWindowExt:
            case kScaleViewportExt: {
                // Each axis stores its divisor before its multiplier. An extent of 1000 with
                // multiplier 1 and divisor 2 becomes 500.
                int yDen = p.I16(0), yNum = p.I16(2), xDen = p.I16(4), xNum = p.I16(6);
                if (p.failed() || xDen == 0 || yDen == 0) return p.Fail();
                bool window = fn == kScaleWindowExt;
                Size e = window ? dc_.GetWindowExt() : dc_.GetViewportExt();
                int cx = MulDiv(e.cx, xNum, xDen), cy = MulDiv(e.cy, yNum, yDen);
                // A scale that would bring an extent to 0 is ignored, and the record does not
                // count as damaged.
                if (cx == 0 || cy == 0) return;
                if (window)
                    dc_.SetWindowExt(cx, cy);
                else
                    dc_.SetViewportExt(cx, cy);
                KeepIsotropic();
                break;
            }
            case kMoveTo:
                dc_.MoveTo(p.I16(2), p.I16(0));
                break;
            case kLineTo:
                dc_.LineTo(p.I16(2), p.I16(0));
                break;
            case kRectangle:
            case kEllipse:
            case kRoundRect: {
                // A rounded rectangle is drawn square-cornered.
                size_t at = fn == kRoundRect ? 4 : 0;
                int bottom = p.I16(at), right = p.I16(at + 2), top = p.I16(at + 4), left = p.I16(at + 6);
                if (p.failed()) return;
                if (fn == kEllipse)
                    dc_.Ellipse(left, top, right, bottom);
                else
                    dc_.Rectangle(left, top, right, bottom);
                break;
            }
            case kSetPixel: {
                ColorRef c = metafile::RecordColor(p.U32(0));
                int y = p.I16(4), x = p.I16(6);
                if (!p.failed()) dc_.SetPixel(x, y, c);
                break;
            }
            case kPolygon:
            case kPolyline: {
                // The points follow the 16-bit count directly. A count that promises more points
                // than the record holds draws nothing, not even the points that are there.
                std::vector<Point> pts = Points(p, 2, p.U16(0));
                if (p.failed()) return;
                if (fn == kPolygon)
                    dc_.Polygon(pts.data(), int(pts.size()));
                else
                    dc_.Polyline(pts.data(), int(pts.size()));
                break;
            }
            case kPolyPolygon: {
                // Each polygon is filled on its own.
                size_t polys = p.U16(0);
                // First comes the list of point counts, then the points of all polygons back to
                // back. For two polygons of 3 and 4 points the counts lie at 2 and 4, the first
                // points at 6 and the second polygon's at 6 + 12 = 18.
                if (!p.Has(2, polys * 2)) return p.Fail();
                size_t at = 2 + polys * 2;
                // All polygons are collected before the first is drawn, so a record damaged near
                // its end leaves no partial figure.
                std::vector<std::vector<Point>> all;
                for (size_t i = 0; i < polys; ++i) {
                    size_t n = p.U16(2 + 2 * i);
                    all.push_back(Points(p, at, n));
                    if (p.failed()) return;
                    at += n * 4;
                }
                for (const auto& pts : all) dc_.Polygon(pts.data(), int(pts.size()));
                break;
            }
            case kTextOut: {
                size_t count = p.U16(0);
                // The text is padded to an even length and the position comes behind it. With 5
                // characters the text lies at 2 to 6, a pad byte at 7, y at 8 and x at 10.
                size_t after = 2 + count + (count & 1);
                int y = p.I16(after), x = p.I16(after + 2);
                std::string_view text = p.Sub(2, count);
                if (!p.failed()) dc_.TextOut(x, y, text);
                break;
            }
            case kExtTextOut: {
                int y = p.I16(0), x = p.I16(2);
                // The count is taken without sign, so 0xFFFF means 65535 characters, which Sub
                // then checks against the record.
                size_t count = std::uint16_t(p.I16(4));
                unsigned options = p.U16(6);
                size_t at = 8;
                Rect r;
                // The rectangle is stored only when one of these two options is set; it moves the
                // text from offset 8 to 16. Its edges come in the order left, top, right, bottom,
                // not reversed like those of kRectangle. Other option bits are not handed on.
                bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
                if (hasRect) {
                    r = Rect{p.I16(8), p.I16(10), p.I16(12), p.I16(14)};
                    at = 16;
                }
                std::string_view text = p.Sub(at, count);
                if (!p.failed())
                    dc_.ExtTextOut(x, y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &r : nullptr, text);
                break;
            }
            case kExcludeClipRect:
            case kIntersectClipRect: {
                int bottom = p.I16(0), right = p.I16(2), top = p.I16(4), left = p.I16(6);
                if (p.failed()) return;
                if (fn == kExcludeClipRect)
                    dc_.ExcludeClipRect(left, top, right, bottom);
                else
                    dc_.IntersectClipRect(left, top, right, bottom);
                break;
            }
            case kPatBlt: {
                std::uint32_t rop = p.U32(0);
                int h = p.I16(4), w = p.I16(6), y = p.I16(8), x = p.I16(10);
                if (!p.failed()) PatternFill(x, y, w, h, rop);
                break;
            }
            case kStretchDib: {
                std::uint32_t rop = p.U32(0);
                // The word at offset 4 is skipped. Source and destination sizes are separate, so
                // the bitmap may be scaled.
                int hSrc = p.I16(6), wSrc = p.I16(8), ySrc = p.I16(10), xSrc = p.I16(12);
                int hDst = p.I16(14), wDst = p.I16(16), yDst = p.I16(18), xDst = p.I16(20);
                if (p.failed()) return;
                Bitmap(p, 22, xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc, rop);
                break;
            }
            case kDibStretchBlt: {
                std::uint32_t rop = p.U32(0);
                // With a bitmap the fields take 20 bytes and a bitmap header alone needs more than
                // the 2 left, so exactly 22 marks the form without one. There the destination
                // fields sit one word later: the height is at 14, not at 12.
                if (p.size() == 22) {  // no bitmap: the operation takes the brush
                    PatternFill(p.I16(20), p.I16(18), p.I16(16), p.I16(14), rop);
                    break;
                }
                int hSrc = p.I16(4), wSrc = p.I16(6), ySrc = p.I16(8), xSrc = p.I16(10);
                int hDst = p.I16(12), wDst = p.I16(14), yDst = p.I16(16), xDst = p.I16(18);
                if (p.failed()) return;
                Bitmap(p, 20, xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc, rop);
                break;
            }
            case kDibBitBlt: {
                std::uint32_t rop = p.U32(0);
                // The same test as for kDibStretchBlt: without a bitmap the height is at 10, with
                // one at 8.
                if (p.size() == 18) {
                    PatternFill(p.I16(16), p.I16(14), p.I16(12), p.I16(10), rop);
                    break;
                }
                // This record has a single size, which serves as source and destination, so
                // nothing is scaled.
                int ySrc = p.I16(4), xSrc = p.I16(6), h = p.I16(8), w = p.I16(10), yDst = p.I16(12), xDst = p.I16(14);
                if (p.failed()) return;
                Bitmap(p, 16, xDst, yDst, w, h, xSrc, ySrc, w, h, rop);
                break;
            }
            case kCreatePenIndirect: {
                std::uint16_t style = p.U16(0);
                // The width is stored as a point; its y half at offset 4 is not used, which is why
                // the colour follows at 6.
                int width = p.I16(2);
                std::uint32_t color = p.U32(6);
                Add(Object::Of(metafile::MakePen(style, width, color)));
                break;
            }
            case kCreateBrushIndirect: {
                std::uint16_t style = p.U16(0);
                std::uint32_t color = p.U32(2);
                std::uint16_t hatch = p.U16(6);
                // Styles other than null and hatched, pattern styles among them, become a solid
                // brush of the record's colour.
                Add(Object::Of(metafile::MakeBrush(style, color, hatch)));
                break;
            }
            case kDibCreatePatternBrush:
                // The bitmap starts after two 16-bit words. A pattern that does not read still
                // gives a brush, so the slot is filled and the record does not count as damaged.
                Add(Object::Of(metafile::PatternBrush(p.bytes().substr(std::min<size_t>(4, p.size())))));
                break;
            case kCreateFontIndirect: {
                LogFont f;
                f.height = p.I16(0);
                f.width = p.I16(2);
                f.escapement = p.I16(4);
                f.orientation = p.I16(6);
                f.weight = p.I16(8);
                f.italic = p.U8(10) != 0;
                f.underline = p.U8(11) != 0;
                f.strikeOut = p.U8(12) != 0;
                f.charSet = p.U8(13);
                // The face name follows 18 bytes of fixed fields and may be missing, which leaves
                // the name empty.
                std::string_view face = p.bytes().substr(std::min<size_t>(18, p.size()));
                // At most 32 bytes count as the name, and it ends at the first zero byte; without
                // one, all of them are used.
                face = face.substr(0, std::min<size_t>(32, face.size()));
                f.faceName = std::string(face.substr(0, face.find('\0')));
                Add(Object::Of(f));
                break;
            }
            case kCreatePalette:
            case kCreatePatternBrush:
            case kCreateRegion:
                // Not drawn with, but the slot must be taken, or the indexes of later objects
                // would be off.
                Add(Object::Other());
                break;
            case kSelectObject:
                Select(p.U16(0));
                break;
            case kDeleteObject: {
                std::uint16_t i = p.U16(0);
                // The slot is emptied but not removed, so other objects keep their numbers and Add
                // can fill the gap. An index outside the table is passed over.
                if (i < objects_.size()) objects_[i].reset();
                break;
            }
            default:
                break;  // records documents do not use
        }
    }

    Dc& dc_;
    size_t maxObjects_;
    std::vector<std::optional<Object>> objects_;
    // States the metafile has saved and not yet restored; kRestoreDc never brings it below 0.
    int saves_ = 0;
    bool isotropic_ = false;
    bool damaged_ = false;
};

}  // namespace

// The box starts at offset 6, behind the key and the handle word. Its values are taken without
// sign, so 0xFFFF gives 65535 and not -1. The units per inch come as stored and may be 0, so test
// them before dividing.
std::optional<PlaceableHeader> ReadPlaceableHeader(std::string_view bytes) {
    LeView v(bytes);
    if (!v.Has(0, kPlaceableHeaderSize) || v.U32(0) != kPlaceableKey) return std::nullopt;
    PlaceableHeader h;
    h.left = v.U16(6);
    h.top = v.U16(8);
    h.right = v.U16(10);
    h.bottom = v.U16(12);
    h.unitsPerInch = v.U16(14);
    return h;
}

// Judges the chain alone. A metafile that passes can still answer false when played, because
// fields inside the records are checked during playback.
bool IsWholeMetafile(std::string_view wmf) { return CheckChain(wmf).has_value(); }

// The chain is checked before a player exists, so a broken metafile leaves the device context
// untouched.
bool PlayMetafile(Dc& dc, std::string_view wmf) {
    std::optional<Header> h = CheckChain(wmf);
    if (!h) return false;
    return WmfPlayer(dc, *h).Play(wmf);
}

bool PlayMetafileInRect(Dc& dc, std::string_view wmf, const Rect& target, Size windowExt) {
    if (!IsWholeMetafile(wmf)) return false;
    // The target is in the caller's logical units, so it has to become device units before the
    // mapping changes below.
    Rect d = dc.LPtoDP(target);
    // An empty target counts as success, and no record is played.
    if (d.right == d.left || d.bottom == d.top) return true;  // nothing to draw into
    dc.SaveDC();
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(d.left, d.top);
    dc.SetViewportExt(d.Width(), d.Height());
    dc.SetWindowOrg(0, 0);
    // With a zero in the given extent, the window extent in force is kept until the metafile sets
    // its own.
    if (windowExt.cx != 0 && windowExt.cy != 0) dc.SetWindowExt(windowExt.cx, windowExt.cy);
    bool ok = PlayMetafile(dc, wmf);
    // Play has already restored the states the metafile left open, so -1 means the state saved
    // above. It runs whether playback succeeded or not.
    dc.RestoreDC(-1);
    return ok;
}

}  // namespace qrx
