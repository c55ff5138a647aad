// Enhanced metafile playback. The player keeps the metafile's own mapping
// (mapping mode, window and viewport, world transform) and turns every
// coordinate into the target device context's logical units itself, so the
// device context needs no world transform: a point goes from the
// metafile's logical units to its reference device, to 0.01 mm, and from
// its frame onto the target rectangle.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/cp932.h"
#include "platform/metafile/le_view_p.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/metafile_p.h"

namespace qrx {

namespace {

using metafile::Object;

// Poly relies on the numbering: the 16-bit records 85 to 91 run in the same order as the 32-bit
// records 2 to 8, so subtracting a constant turns one into the other. Types without a name here
// fall to Record's default branch and are skipped.
enum : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kEof = 14,
    kSetPixelV = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetStretchBltMode = 21,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kMoveToEx = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kCreatePalette = 49,
    kLineTo = 54,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kAbortPath = 68,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
};

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// ParseHeader reads fixed fields up to offset 84 plus 4 bytes, which is this minimum.
constexpr size_t kHeaderMin = 88;

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    // The defaults are the identity, so a fresh Affine leaves points where they are.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// `first`, then `then`.
Affine Then(const Affine& first, const Affine& then) {
    // Order matters. Scaling by 2 and then shifting by 5 gives a = 2, e = 5, so x = 3 lands on 11;
    // shifting first gives e = 10 and lands on 16.
    return Affine{then.a * first.a + then.c * first.b,          then.b * first.a + then.d * first.b,
                  then.a * first.c + then.c * first.d,          then.b * first.c + then.d * first.d,
                  then.a * first.e + then.c * first.f + then.e, then.b * first.e + then.d * first.f + then.f};
}

// Coordinates stay well inside the int range, so sizes and differences
// of them cannot overflow whatever a damaged record holds.
constexpr double kCoordLimit = double(1 << 28);
// NaN is handled first because clamp would let it through and lround has no defined result for it.
// With both operands within 2^28 either way, their difference stays within 2^29. Halves round away
// from zero, so -2.5 becomes -3.
int Round(double v) {
    if (std::isnan(v)) return 0;
    return int(std::lround(std::clamp(v, -kCoordLimit, kCoordLimit)));
}

// The mapping as the records set it, kept apart from the device context; SaveDC and RestoreDC
// records push and pop it as a whole. Extents are doubles because scale records multiply them by
// fractions, and they start at 1 so that modes 7 and 8 begin at scale 1.
struct MapState {
    int mode = MM_TEXT;
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    Affine world;
};

// One run of a path. The points are already in the target's logical units, so a mapping change
// after they were added does not move them.
struct Figure {
    std::vector<Point> pts;
    bool closed = false;
};

// All fields are read first and the view's failed flag is tested once at the end, so no value may
// be trusted before that test.
std::optional<EnhMetafileHeader> ParseHeader(LeView& v) {
    if (v.U32(0) != kHeader) return std::nullopt;
    std::uint32_t size = v.U32(4);
    EnhMetafileHeader h;
    h.bounds = Rect{v.I32(8), v.I32(12), v.I32(16), v.I32(20)};
    h.frame = Rect{v.I32(24), v.I32(28), v.I32(32), v.I32(36)};
    std::uint32_t signature = v.U32(40);
    h.bytes = v.U32(48);
    h.records = v.U32(52);
    h.handles = v.U16(56);
    h.device = Size{v.I32(72), v.I32(76)};
    h.millimeters = Size{v.I32(80), v.I32(84)};
    // The byte count must cover at least the header record and fit in the data given. Data after
    // the count is accepted, and later steps cut it off.
    if (v.failed() || signature != kSignature || size < kHeaderMin || size % 4 || size > v.size() ||
        h.bytes > v.size() || h.bytes < size)
        return std::nullopt;
    return h;
}

// The record chain inside the header's byte count is whole and ends with
// the end record.
bool ChainIsWhole(std::string_view emf, const EnhMetafileHeader& h) {
    // Play walks the same chain with no bounds checks of its own, so this must have answered true
    // first. Each size is at least 8, so the walk always advances, and at most what remains, so
    // the offset never passes the end. Running out of data without an end record counts as broken.
    LeView v(emf.substr(0, h.bytes));
    size_t at = 0;
    while (v.Has(at, 8)) {
        std::uint32_t type = v.U32(at), size = v.U32(at + 4);
        if (size < 8 || size % 4 || size > v.size() - at) return false;
        if (type == kEof) return true;
        at += size;
    }
    return false;
}

// Plays one metafile into one device context. Play hands each record to Record, which changes the
// mapping, fills or selects object slots, or draws. Coordinates go through Map as they are read,
// so the current position, the path and every drawing call hold target units. A new instance is
// needed for each playback, since mapping, objects and damage are never reset.
class EmfPlayer {
public:
    // The object table gets one empty slot per handle the header announces, and its size never
    // changes afterwards.
    EmfPlayer(Dc& dc, const EnhMetafileHeader& h, const Rect& target)
        : dc_(dc), h_(h), target_(target), objects_(h.handles) {
        // The caller's clipping is taken before any record runs, because ResetClip must be able to
        // return to it later.
        callerClip_ = dc_.ClipRegion();
    }

    bool Play(std::string_view emf) {
        // The state is saved before the first record and restored by this depth at the end, so the
        // caller gets its pens, colours and clipping back even if the metafile left saves of its
        // own open.
        baseDepth_ = dc_.SaveDC();
        size_t at = 0;
        LeView chain(emf.substr(0, h_.bytes));
        // There is no end-of-data test: the chain was checked before, so the end record is sure to
        // be reached.
        for (;;) {
            std::uint32_t type = chain.U32(at), size = chain.U32(at + 4);
            if (type == kEof) break;
            // Each record gets a view of its own bytes only. Offsets in the handlers therefore
            // count from the record's start, and a bad offset cannot reach into a neighbouring
            // record.
            LeView r(emf.substr(at, size));
            Record(type, r);
            // A bad record does not stop playback. The rest is still drawn and Play answers false,
            // so false can go with a partly drawn picture.
            if (r.failed()) damaged_ = true;
            at += size;
        }
        dc_.RestoreDC(baseDepth_);
        return !damaged_;
    }

private:
    // ---- mapping
    Affine PageToDevice() const {
        // Modes 2 to 6 are physical units turned into reference pixels, with y negated because it
        // grows upwards there. With 1920 pixels over 480 mm there are 4 pixels per mm, so mode 2
        // gives sx = 0.4.
        const MapState& m = map_;
        double sx = 1, sy = 1;
        auto perMm = [](int px, int mm) { return mm > 0 ? double(px) / mm : 1.0; };
        const double pxX = perMm(h_.device.cx, h_.millimeters.cx), pxY = perMm(h_.device.cy, h_.millimeters.cy);
        switch (m.mode) {
            case 2:  // 0.1 mm
                sx = pxX * 0.1, sy = -pxY * 0.1;
                break;
            case 3:  // 0.01 mm
                sx = pxX * 0.01, sy = -pxY * 0.01;
                break;
            case 4:  // 0.01 inch
                sx = pxX * 0.254, sy = -pxY * 0.254;
                break;
            case 5:  // 0.001 inch
                sx = pxX * 0.0254, sy = -pxY * 0.0254;
                break;
            case 6:  // twips
                sx = pxX * 25.4 / 1440, sy = -pxY * 25.4 / 1440;
                break;
            case 7:
            case 8:
                // The scale is viewport extent over window extent: a window of 1000 on a viewport
                // of 500 gives 0.5. An extent with a negative sign flips the axis.
                sx = m.wex != 0 ? m.vex / m.wex : 1;
                sy = m.wey != 0 ? m.vey / m.wey : 1;
                // Mode 7 keeps both axes at the same size by taking the smaller one, while each
                // keeps its direction: 2 and -3 become 2 and -2.
                if (m.mode == 7) {
                    double s = std::min(std::fabs(sx), std::fabs(sy));
                    sx = std::copysign(s, sx);
                    sy = std::copysign(s, sy);
                }
                break;
            // Mode 1 and unknown mode numbers use one pixel per unit, with the origins still
            // applied.
            default:
                break;
        }
        // The offsets are chosen so that the window origin lands exactly on the viewport origin:
        // at x = wox the two wox * sx terms cancel and vox remains.
        return Affine{sx, 0, 0, sy, m.vox - m.wox * sx, m.voy - m.woy * sy};
    }

    // Reference device pixels to the target's logical units.
    Affine DeviceToTarget() const {
        // The frame is in 0.01 mm. With 1000 pixels over 250 mm a pixel is 25 units; a frame from
        // 0 to 5000 on a target from 0 to 1000 gives kx = 25 * 1000 / 5000 = 5, so pixel 200 lands
        // on 1000, the right edge. The frame must not be empty, as fw and fh are divisors;
        // PlayEnhMetafile sees to that. Edges become doubles before subtracting so that extreme
        // values cannot overflow.
        const double fw = double(h_.frame.right) - h_.frame.left, fh = double(h_.frame.bottom) - h_.frame.top;
        const double mmx = h_.device.cx > 0 ? 100.0 * h_.millimeters.cx / h_.device.cx : 1;
        const double mmy = h_.device.cy > 0 ? 100.0 * h_.millimeters.cy / h_.device.cy : 1;
        const double kx = mmx * target_.Width() / fw, ky = mmy * target_.Height() / fh;
        return Affine{kx,
                      0,
                      0,
                      ky,
                      target_.left - h_.frame.left * double(target_.Width()) / fw,
                      target_.top - h_.frame.top * double(target_.Height()) / fh};
    }

    // The combined transform is cached and rebuilt only when dirty_ is set, so any code that
    // changes map_ must set dirty_ or later points use the old mapping. The order is world
    // transform, page mapping, then target.
    const Affine& Total() {
        if (dirty_) {
            total_ = Then(Then(map_.world, PageToDevice()), DeviceToTarget());
            dirty_ = false;
        }
        return total_;
    }

    // Takes doubles so that callers can pass sums such as x + cx without integer overflow.
    Point Map(double x, double y) {
        const Affine& t = Total();
        return Point{Round(t.a * x + t.c * y + t.e), Round(t.b * x + t.d * y + t.f)};
    }
    // The length of one horizontal logical unit after mapping, which rotation leaves unchanged: a
    // = 3, b = 4 gives 5. It is never negative, so widths and heights scaled by it or by ScaleY
    // keep their sign.
    double ScaleX() { return std::hypot(Total().a, Total().b); }
    double ScaleY() { return std::hypot(Total().c, Total().d); }
    // A flipped axis can swap the mapped corners, as in the metric modes, so the result is put
    // back in order.
    Rect MapRect(int l, int t, int r, int b) {
        Point p1 = Map(l, t), p2 = Map(r, b);
        return Rect{p1.x, p1.y, p2.x, p2.y}.Normalized();
    }

    // ---- objects
    void Create(std::uint32_t index, Object o) {
        // Slot 0 is never given to an object. A bad index sets damaged_ directly, as no record
        // view is at hand here, and playback goes on without the object. A valid index that is
        // already in use is overwritten.
        if (index == 0 || index >= objects_.size()) {
            damaged_ = true;
            return;
        }
        objects_[index] = std::move(o);
    }

    // Stored pens keep metafile units and are scaled only now, with the mapping in force at
    // selection. Cosmetic pens and widths up to 1 become 0 at any scale. Others never drop below
    // 1: a width of 10 at scale 0.04 rounds to 0 and is raised to 1.
    void SelectPen(const Object& p) {
        Pen pen = p.pen;
        pen.width = (p.cosmeticPen || pen.width <= 1) ? 0 : std::max(1, Round(pen.width * ScaleX()));
        dc_.SelectPen(pen);
    }

    void SelectFont(const Object& f) {
        // A copy is scaled so that the stored font keeps its metafile units and can be selected
        // again under another mapping. A negative height stays negative: -20 at scale 0.5 becomes
        // -10.
        LogFont font = f.font;
        font.height = Round(font.height * ScaleY());
        font.width = Round(font.width * ScaleX());
        dc_.SelectFont(font);
    }

    void SelectStock(std::uint32_t n) {
        // Stock objects are selected by number and have no slot in objects_. All stock fonts share
        // the default LogFont, and numbers without a case change nothing.
        switch (n) {
            case 0:
                dc_.SelectBrush(Brush::Solid(0xFFFFFF));
                break;
            case 1:
                dc_.SelectBrush(Brush::Solid(0xC0C0C0));
                break;
            case 2:
                dc_.SelectBrush(Brush::Solid(0x808080));
                break;
            case 3:
                dc_.SelectBrush(Brush::Solid(0x404040));
                break;
            case 4:
                dc_.SelectBrush(Brush::Solid(0));
                break;
            case 5:
                dc_.SelectBrush(Brush::Hollow());
                break;
            case 6:
                dc_.SelectPen(Pen::Solid(0xFFFFFF));
                break;
            case 7:
                dc_.SelectPen(Pen::Solid(0));
                break;
            case 8:
                dc_.SelectPen(Pen::Null());
                break;
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 16:
            case 17:
                dc_.SelectFont(LogFont{});
                break;
            default:
                break;
        }
    }

    void Select(std::uint32_t index) {
        // The top bit marks a stock object and the rest is its number, so 0x80000005 selects the
        // hollow brush.
        if (index & 0x80000000u) return SelectStock(index & 0x7FFFFFFFu);
        // Selecting an empty or unknown slot keeps the current selection and does not count as
        // damage.
        if (index >= objects_.size() || !objects_[index]) return;
        const Object& o = *objects_[index];
        if (o.kind == Object::kPen) SelectPen(o);
        if (o.kind == Object::kBrush) dc_.SelectBrush(o.brush);
        if (o.kind == Object::kFont) SelectFont(o);
    }

    // ---- paths: figures collect while a path is open, then fill or stroke.
    void PathPoint(Point p, bool start) {
        // A point that continues needs an open figure. If there is none, or the last one is
        // closed, a new figure begins at the current position, so the segment from cur_ to p is
        // not lost.
        if (start || path_.empty() || path_.back().closed) {
            path_.push_back(Figure{});
            if (!start) path_.back().pts.push_back(cur_);
        }
        path_.back().pts.push_back(p);
    }

    void MoveTo(Point p) {
        // The position is tracked here as well as in the device context, because curves that
        // continue and new path figures start from it.
        cur_ = p;
        if (inPath_)
            PathPoint(p, true);
        else
            dc_.MoveTo(p.x, p.y);
    }

    void LineTo(Point p) {
        if (inPath_)
            PathPoint(p, false);
        else
            dc_.LineTo(p.x, p.y);
        // This must come after PathPoint, which may still need the old position as the start of a
        // new figure.
        cur_ = p;
    }

    void Shape(std::vector<Point> pts, bool closed) {
        // Empty input is legal, for instance a polygon of zero points inside a group, and draws
        // nothing.
        if (pts.empty()) return;
        // While a path is open the shape becomes a figure of its own and nothing is drawn. Neither
        // branch moves the current position.
        if (inPath_) {
            path_.push_back(Figure{std::move(pts), closed});
            return;
        }
        if (closed)
            dc_.Polygon(pts.data(), int(pts.size()));
        else
            dc_.Polyline(pts.data(), int(pts.size()));
    }

    void DrawPath(bool fill, bool stroke) {
        // The pen is remembered because filling alone swaps in a null pen to keep Polygon from
        // drawing an outline; it is put back after the loop.
        Pen pen = dc_.GetPen();
        if (fill && !stroke) dc_.SelectPen(Pen::Null());
        for (const Figure& f : path_) {
            // A lone point, such as a move with no line after it, has nothing to draw.
            if (f.pts.size() < 2) continue;
            // With both flags set, a closed figure is filled and outlined by a single Polygon
            // call, while an open one goes to the stroke branch. With fill alone, open figures are
            // filled too.
            if (fill && (f.closed || !stroke)) {
                dc_.Polygon(f.pts.data(), int(f.pts.size()));
            } else if (stroke) {
                std::vector<Point> line = f.pts;
                // Polyline does not join its ends, so the first point is repeated: a closed
                // triangle is sent as 4 points.
                if (f.closed) line.push_back(line.front());
                dc_.Polyline(line.data(), int(line.size()));
            }
        }
        if (fill && !stroke) dc_.SelectPen(pen);
        // Drawing uses the path up, so a second fill or stroke record finds nothing.
        path_.clear();
    }

    // A cubic curve as 16 straight segments.
    void Bezier(Point p0, Point p1, Point p2, Point p3, std::vector<Point>& out) {
        // Starts at 1 because p0 is already in the output. The last step has t = 1 and yields p3
        // itself, where the next curve begins. The points are taken by value on purpose: Poly
        // passes line.back() while `out` is that same vector, and push_back may move its storage.
        for (int i = 1; i <= 16; ++i) {
            double t = i / 16.0, u = 1 - t;
            double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            out.push_back(Point{Round(x), Round(y)});
        }
    }

    // `count` points at `at`, of 8 bytes (two 32-bit values) or 4.
    std::vector<Point> ReadPoints(LeView& r, size_t at, bool small, size_t count) {
        std::vector<Point> pts;
        size_t each = small ? 4 : 8;
        // The count comes from the file, so it is compared by division first; that keeps count *
        // each from overflowing and a huge count from reaching reserve.
        if (count > r.size() / each || !r.Has(at, count * each)) {
            r.Fail();
            return pts;
        }
        pts.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            size_t p = at + i * each;
            // Points are mapped while being read, with the mapping in force for this record. The
            // 16-bit form is signed as well.
            pts.push_back(small ? Map(r.I16(p), r.I16(p + 2)) : Map(r.I32(p), r.I32(p + 4)));
        }
        return pts;
    }

    void Poly(std::uint32_t type, LeView& r) {
        const bool small = type >= kPolyBezier16;
        // Folds the 16-bit types onto the 32-bit ones so that one set of cases serves both: 86 -
        // 85 + 2 = 3, a polygon.
        const std::uint32_t kind = small ? type - kPolyBezier16 + kPolyBezier : type;
        if (kind == kPolyPolyline || kind == kPolyPolygon) {
            // Layout: the number of figures, the total of points, then one count per figure from
            // offset 32, then all points in one run.
            size_t polys = r.U32(24), total = r.U32(28);
            if (r.failed() || polys > r.size() / 4 || !r.Has(32, polys * 4)) return r.Fail();
            std::vector<Point> all = ReadPoints(r, 32 + polys * 4, small, total);
            if (r.failed()) return;
            size_t used = 0;
            for (size_t i = 0; i < polys; ++i) {
                size_t n = r.U32(32 + 4 * i);
                // Comparing with what is left keeps used + n from running past the points read.
                // Figures before a bad count have already been drawn or added to the path.
                if (n > all.size() - used) return r.Fail();
                Shape(std::vector<Point>(all.begin() + std::ptrdiff_t(used), all.begin() + std::ptrdiff_t(used + n)),
                      kind == kPolyPolygon);
                used += n;
            }
            return;
        }
        std::vector<Point> pts = ReadPoints(r, 28, small, r.U32(24));
        if (r.failed()) return;
        switch (kind) {
            case kPolygon:
                Shape(std::move(pts), true);
                break;
            case kPolyline:
                Shape(std::move(pts), false);
                break;
            case kPolylineTo:
                // Going through LineTo moves the current position along, which the plain polygon
                // and polyline records do not do.
                for (Point p : pts) LineTo(p);
                break;
            case kPolyBezier:
            case kPolyBezierTo: {
                std::vector<Point> line;
                size_t i = 0;
                // A curve of its own brings its starting point along; one that continues starts at
                // the current position and uses all its points as curve points.
                if (kind == kPolyBezier) {
                    if (pts.empty()) return;
                    line.push_back(pts[0]);
                    i = 1;
                } else {
                    line.push_back(cur_);
                }
                // Each curve takes three points and starts where the last one ended. 7 points are
                // a start and two curves, giving 1 + 2 * 16 = 33 line points. One or two points
                // left over are ignored.
                for (; i + 3 <= pts.size(); i += 3) Bezier(line.back(), pts[i], pts[i + 1], pts[i + 2], line);
                if (kind == kPolyBezier) {
                    Shape(std::move(line), false);
                } else {
                    // Skips line[0], which is the current position already.
                    for (size_t k = 1; k < line.size(); ++k) LineTo(line[k]);
                }
                break;
            }
            default:
                break;
        }
    }

    void Text(std::uint32_t type, LeView& r) {
        int x = r.I32(36), y = r.I32(40);
        size_t chars = r.U32(44), offString = r.U32(48);
        // Only these two options are passed on; other bits in the record are dropped.
        unsigned options = r.U32(52) & (ETO_OPAQUE | ETO_CLIPPED);
        Rect clip = MapRect(r.I32(56), r.I32(60), r.I32(64), r.I32(68));
        if (r.failed()) return;
        std::string text;
        if (type == kExtTextOutW) {
            // Bounding the count first keeps chars * 2 from overflowing before Sub checks the
            // range.
            if (chars > r.size() / 2) return r.Fail();
            std::string_view raw = r.Sub(offString, chars * 2);
            if (r.failed()) return;
            std::u16string units;
            // The bytes go through uint8_t so that values from 0x80 up are not sign-extended into
            // the high half when the two are joined, low byte first.
            for (size_t i = 0; i < chars; ++i)
                units.push_back(char16_t(std::uint8_t(raw[2 * i]) | (std::uint8_t(raw[2 * i + 1]) << 8)));
            text = Utf8ToCp932(Utf16ToUtf8(units));
        } else {
            // The 8-bit form is passed on byte for byte, without conversion.
            text = std::string(r.Sub(offString, chars));
            if (r.failed()) return;
        }
        Point p = Map(x, y);
        // The rectangle is passed only when an option makes use of it.
        dc_.ExtTextOut(p.x, p.y, options, options ? &clip : nullptr, text);
    }

    static std::string Utf16ToUtf8(const std::u16string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            // A surrogate pair becomes one code point and consumes both units: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600. The bounds test on i + 1 comes before s[i + 1]
            // is read. A surrogate without its partner turns into a question mark.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            else if (c >= 0xD800 && c < 0xE000)
                c = '?';
            // Six bits go into each trailing byte and the rest into the lead byte: 0x3042 takes
            // three bytes, E3 81 82.
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    // A bitmap of a record: its information part and its bits, each given
    // by offset and size from the record's start.
    std::optional<Dib> RecordBitmap(LeView& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits) {
        // The two parts may lie apart in the record, so they are joined into the contiguous form
        // ReadPackedDib takes. A bitmap it cannot read marks the record as failed.
        std::string_view bmi = r.Sub(offBmi, cbBmi), bits = r.Sub(offBits, cbBits);
        if (r.failed()) return std::nullopt;
        std::optional<Dib> dib = ReadPackedDib(std::string(bmi) + std::string(bits));
        if (!dib) r.Fail();
        return dib;
    }

    void Blit(LeView& r, int x, int y, int cx, int cy, std::uint32_t rop, int xSrc, int ySrc, int cxSrc, int cySrc,
              size_t bmiAt) {
        size_t offBmi = r.U32(bmiAt), cbBmi = r.U32(bmiAt + 4), offBits = r.U32(bmiAt + 8), cbBits = r.U32(bmiAt + 12);
        if (r.failed()) return;
        // The far corner is mapped as a point instead of scaling the size, so blocks that touch in
        // the metafile share the same rounded edge.
        Point p1 = Map(x, y), p2 = Map(double(x) + cx, double(y) + cy);
        // Without a bitmap only the three operations that need no source are carried out; any
        // other draws nothing and is not counted as damage.
        if (cbBmi == 0) {
            Rect d = Rect{p1.x, p1.y, p2.x, p2.y}.Normalized();
            if (rop == PATCOPY) dc_.FillRect(d, dc_.GetBrush());
            if (rop == WHITENESS) dc_.FillRect(d, Brush::Solid(0xFFFFFF));
            if (rop == BLACKNESS) dc_.FillRect(d, Brush::Solid(0));
            return;
        }
        std::optional<Dib> dib = RecordBitmap(r, offBmi, cbBmi, offBits, cbBits);
        // Width and height may be negative when the mapping flips an axis. They are passed on with
        // their sign, which a normalized rectangle would lose.
        if (dib) dc_.StretchDIBits(p1.x, p1.y, p2.x - p1.x, p2.y - p1.y, xSrc, ySrc, cxSrc, cySrc, *dib, rop);
    }

    // Clearing the clipping goes back to what the caller had set, not to an unlimited area, so a
    // metafile cannot draw outside the caller's region.
    void ResetClip() { dc_.SelectClipRgn(callerClip_ ? &*callerClip_ : nullptr); }

    // Fewest bytes (header included) a record of the type has.
    static size_t MinSize(std::uint32_t type) {
        // Each number covers the fixed fields that the type's handler reads, counting the 8 bytes
        // of type and size: a line has two 32-bit coordinates, so 8 + 8 = 16. Variable parts are
        // checked by the handlers. A new case in Record that reads fields needs an entry here, or
        // only the 8 bytes are assured.
        switch (type) {
            case kSetWindowExtEx:
            case kSetWindowOrgEx:
            case kSetViewportExtEx:
            case kSetViewportOrgEx:
            case kMoveToEx:
            case kLineTo:
                return 16;
            case kSetMapMode:
            case kSetBkMode:
            case kSetPolyFillMode:
            case kSetRop2:
            case kSetStretchBltMode:
            case kSetTextAlign:
            case kSetTextColor:
            case kSetBkColor:
            case kRestoreDc:
            case kCreatePalette:
            case kSelectObject:
            case kDeleteObject:
                return 12;
            case kSetPixelV:
                return 20;
            case kExcludeClipRect:
            case kIntersectClipRect:
            case kScaleViewportExtEx:
            case kScaleWindowExtEx:
            case kEllipse:
            case kRectangle:
            case kCreateBrushIndirect:
                return 24;
            case kCreatePen:
                return 28;
            case kSetWorldTransform:
            case kRoundRect:
                return 32;
            case kModifyWorldTransform:
                return 36;
            case kExtSelectClipRgn:
                return 16;
            case kPolyBezier:
            case kPolygon:
            case kPolyline:
            case kPolyBezierTo:
            case kPolylineTo:
            case kPolyBezier16:
            case kPolygon16:
            case kPolyline16:
            case kPolyBezierTo16:
            case kPolylineTo16:
                return 28;
            case kPolyPolyline:
            case kPolyPolygon:
            case kPolyPolyline16:
            case kPolyPolygon16:
                return 32;
            case kCreateMonoBrush:
            case kCreateDibPatternBrushPt:
                return 32;
            case kExtCreatePen:
                return 52;
            case kExtTextOutA:
            case kExtTextOutW:
                return 76;
            case kStretchDiBits:
                return 80;
            case kBitBlt:
                return 100;
            case kStretchBlt:
                return 108;
            case kExtCreateFontIndirectW:
                return 104;
            default:
                return 8;
        }
    }

    void Record(std::uint32_t type, LeView& r) {
        // Checked before any handler runs, because many apply what they read at once, and a short
        // record would otherwise change the state before its failure is noticed.
        if (r.size() < MinSize(type)) {
            r.Fail();
            return;
        }
        switch (type) {
            case kHeader:
                break;
            case kSetMapMode:
                // The number is stored unchecked; PageToDevice treats values it does not know like
                // mode 1.
                map_.mode = int(r.U32(8));
                dirty_ = true;
                break;
            case kSetWindowExtEx:
            case kSetViewportExtEx: {
                double cx = r.I32(8), cy = r.I32(12);
                // A zero extent is ignored and the old pair stays, since the window extent is a
                // divisor in PageToDevice. Extents are stored in any mode but count only in modes
                // 7 and 8.
                if (cx == 0 || cy == 0) break;
                (type == kSetWindowExtEx ? map_.wex : map_.vex) = cx;
                (type == kSetWindowExtEx ? map_.wey : map_.vey) = cy;
                dirty_ = true;
                break;
            }
            case kSetWindowOrgEx:
                map_.wox = r.I32(8), map_.woy = r.I32(12);
                dirty_ = true;
                break;
            case kSetViewportOrgEx:
                map_.vox = r.I32(8), map_.voy = r.I32(12);
                dirty_ = true;
                break;
            case kScaleViewportExtEx:
            case kScaleWindowExtEx: {
                int xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
                // A zero denominator cannot be divided by, and a zero numerator would leave an
                // extent of zero.
                if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0) return r.Fail();
                bool window = type == kScaleWindowExtEx;
                (window ? map_.wex : map_.vex) *= double(xNum) / xDen;
                (window ? map_.wey : map_.vey) *= double(yNum) / yDen;
                dirty_ = true;
                break;
            }
            case kSetWorldTransform:
            case kModifyWorldTransform: {
                // The six values follow Affine's field order, so they can be taken straight
                // across.
                Affine x{r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
                // An infinite or NaN entry would stay in the world transform and spoil every later
                // point, so the record is refused before anything is changed.
                if (!std::isfinite(x.a) || !std::isfinite(x.b) || !std::isfinite(x.c) || !std::isfinite(x.d) ||
                    !std::isfinite(x.e) || !std::isfinite(x.f))
                    return r.Fail();
                // Setting the transform is handled as mode 4, plain replacement. Mode 1 resets to
                // the identity, mode 2 applies the record's transform before the existing one and
                // mode 3 after it. Other modes leave the transform as it is.
                std::uint32_t mode = type == kSetWorldTransform ? 4 : r.U32(32);
                if (mode == 1)
                    map_.world = Affine{};
                else if (mode == 2)
                    map_.world = Then(x, map_.world);
                else if (mode == 3)
                    map_.world = Then(map_.world, x);
                else if (mode == 4)
                    map_.world = x;
                dirty_ = true;
                break;
            }
            case kSetBkMode:
                dc_.SetBkMode(int(r.U32(8)));
                break;
            case kSetPolyFillMode:
                dc_.SetPolyFillMode(int(r.U32(8)));
                break;
            case kSetRop2:
                dc_.SetROP2(int(r.U32(8)));
                break;
            case kSetStretchBltMode:
                dc_.SetStretchBltMode(int(r.U32(8)));
                break;
            case kSetTextAlign:
                dc_.SetTextAlign(r.U32(8));
                break;
            case kSetTextColor:
                dc_.SetTextColor(metafile::RecordColor(r.U32(8)));
                break;
            case kSetBkColor:
                dc_.SetBkColor(metafile::RecordColor(r.U32(8)));
                break;
            case kSaveDc:
                // The device context and the mapping are saved together so that both stacks stay
                // level and one RestoreDC count fits both.
                dc_.SaveDC();
                saved_.push_back(map_);
                break;
            case kRestoreDc: {
                int n = r.I32(8);
                // Only counts back from the latest save are accepted, and no further than the
                // metafile's own saves; going deeper would use up the one Play made for the
                // caller. Negating as 64-bit keeps the smallest int from overflowing.
                if (n >= 0 || size_t(-std::int64_t(n)) > saved_.size()) return r.Fail();
                dc_.RestoreDC(n);
                // With three saves and n = -2, entry 1 is restored and one save remains.
                map_ = saved_[saved_.size() - size_t(-n)];
                saved_.resize(saved_.size() - size_t(-n));
                dirty_ = true;
                break;
            }
            case kMoveToEx:
                MoveTo(Map(r.I32(8), r.I32(12)));
                break;
            case kLineTo:
                LineTo(Map(r.I32(8), r.I32(12)));
                break;
            case kSetPixelV: {
                Point p = Map(r.I32(8), r.I32(12));
                dc_.SetPixel(p.x, p.y, metafile::RecordColor(r.U32(16)));
                break;
            }
            case kRectangle:
            case kRoundRect:
            case kEllipse: {
                // A rounded rectangle is drawn square-cornered.
                Rect b = MapRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
                // An open path takes points only, so the shape is turned into a closed figure
                // instead of being drawn.
                if (inPath_) {
                    if (type == kEllipse) {
                        std::vector<Point> pts;
                        const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
                        // The ellipse becomes a 32-sided polygon starting at its rightmost point:
                        // in a box from 0 to 100, i = 0 gives (100, 50) and i = 8 gives (50, 100).
                        for (int i = 0; i < 32; ++i) {
                            double t = i * 2 * std::numbers::pi / 32;
                            pts.push_back(Point{Round(cx + b.Width() / 2.0 * std::cos(t)),
                                                Round(cy + b.Height() / 2.0 * std::sin(t))});
                        }
                        Shape(std::move(pts), true);
                    } else {
                        Shape({{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true);
                    }
                } else if (type == kEllipse) {
                    dc_.Ellipse(b.left, b.top, b.right, b.bottom);
                } else {
                    dc_.Rectangle(b.left, b.top, b.right, b.bottom);
                }
                break;
            }
            case kPolyBezier:
            case kPolygon:
            case kPolyline:
            case kPolyBezierTo:
            case kPolylineTo:
            case kPolyPolyline:
            case kPolyPolygon:
            case kPolyBezier16:
            case kPolygon16:
            case kPolyline16:
            case kPolyBezierTo16:
            case kPolylineTo16:
            case kPolyPolyline16:
            case kPolyPolygon16:
                Poly(type, r);
                break;
            case kExtTextOutA:
            case kExtTextOutW:
                Text(type, r);
                break;
            case kCreatePen: {
                std::int32_t width = r.I32(16);
                // A width of 1 or less marks the pen as cosmetic, so SelectPen does not scale it.
                Create(r.U32(8), Object::Of(metafile::MakePen(r.U32(12), width, r.U32(24)), width <= 1));
                break;
            }
            case kExtCreatePen: {
                std::uint32_t style = r.U32(28);
                // The width is unsigned in the record; the cap keeps the conversion to int from
                // turning negative.
                Pen pen = metafile::MakePen(style, int(std::min<std::uint32_t>(r.U32(32), 1u << 20)), r.U32(40));
                if (r.U32(36) == metafile::kBsNull) pen = Pen::Null();
                // Style bits 16 to 19 hold the pen type, and zero there is the cosmetic kind.
                Create(r.U32(8), Object::Of(pen, (style & 0x000F0000u) == 0));
                break;
            }
            case kCreateBrushIndirect:
                Create(r.U32(8), Object::Of(metafile::MakeBrush(r.U32(12), r.U32(16), r.U32(20))));
                break;
            case kCreateMonoBrush:
            case kCreateDibPatternBrushPt: {
                std::string_view bmi = r.Sub(r.U32(16), r.U32(20)), bits = r.Sub(r.U32(24), r.U32(28));
                // The slot is still filled when the bitmap data is out of range, so an object
                // created earlier under this index does not stay selectable by mistake.
                if (r.failed()) return Create(r.U32(8), Object::Other());
                Create(r.U32(8), Object::Of(metafile::PatternBrush(std::string(bmi) + std::string(bits))));
                break;
            }
            case kExtCreateFontIndirectW: {
                Object f = Object::Of(LogFont{});
                f.font.height = r.I32(12);
                f.font.width = r.I32(16);
                f.font.escapement = r.I32(20);
                f.font.orientation = r.I32(24);
                f.font.weight = r.I32(28);
                f.font.italic = r.U8(32) != 0;
                f.font.underline = r.U8(33) != 0;
                f.font.strikeOut = r.U8(34) != 0;
                f.font.charSet = r.U8(35);
                std::u16string face;
                // The name takes up to 32 UTF-16 units, offsets 40 to 103. It ends at the first
                // zero, or at the end of the field when there is none.
                for (size_t i = 0; i < 32; ++i) {
                    char16_t c = r.U16(40 + 2 * i);
                    if (c == 0) break;
                    face.push_back(c);
                }
                f.font.faceName = Utf8ToCp932(Utf16ToUtf8(face));
                Create(r.U32(8), f);
                break;
            }
            case kCreatePalette:
                // Palettes are not applied, but the entry keeps its index taken.
                Create(r.U32(8), Object::Other());
                break;
            case kSelectObject:
                Select(r.U32(8));
                break;
            case kDeleteObject: {
                std::uint32_t i = r.U32(8);
                // Deleting an index outside the table is ignored, whereas creating one there
                // counts as damage.
                if (i < objects_.size()) objects_[i].reset();
                break;
            }
            case kIntersectClipRect:
            case kExcludeClipRect: {
                Rect c = MapRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
                if (type == kIntersectClipRect)
                    dc_.IntersectClipRect(c.left, c.top, c.right, c.bottom);
                else
                    dc_.ExcludeClipRect(c.left, c.top, c.right, c.bottom);
                break;
            }
            case kExtSelectClipRgn: {
                // Only "copy" is followed: no region resets the clipping,
                // a region clips to its bounding box.
                size_t cb = r.U32(8);
                if (r.U32(12) != 5) break;
                // Copying replaces the clipping, so earlier clip records are undone before the new
                // box is applied; intersecting alone could only shrink it further.
                ResetClip();
                // Less than the 32-byte region header means there is no region, and the clipping
                // stays reset.
                if (cb < 32) break;
                if (!r.Has(16, cb)) return r.Fail();
                // Region coordinates are in reference device pixels, so the world transform and
                // page mapping are left out. This transform has no rotation, so only its scales
                // and offsets are used.
                Affine d = DeviceToTarget();
                auto at = [&d](double x, double y) { return Point{Round(d.a * x + d.e), Round(d.d * y + d.f)}; };
                Point p1 = at(r.I32(32), r.I32(36)), p2 = at(r.I32(40), r.I32(44));
                Rect c = Rect{p1.x, p1.y, p2.x, p2.y}.Normalized();
                dc_.IntersectClipRect(c.left, c.top, c.right, c.bottom);
                break;
            }
            case kBeginPath:
                inPath_ = true;
                // Figures left from an earlier path that was never drawn are dropped.
                path_.clear();
                break;
            case kEndPath:
                // Only the collecting ends; the figures stay for the fill or stroke record that
                // follows.
                inPath_ = false;
                break;
            case kAbortPath:
                inPath_ = false;
                path_.clear();
                break;
            case kCloseFigure:
                // Just marks the figure. A line that follows sees the mark in PathPoint and opens
                // a new figure.
                if (!path_.empty()) path_.back().closed = true;
                break;
            case kFillPath:
                DrawPath(true, false);
                break;
            case kStrokePath:
                DrawPath(false, true);
                break;
            case kStrokeAndFillPath:
                DrawPath(true, true);
                break;
            case kStretchDiBits: {
                int x = r.I32(24), y = r.I32(28), xSrc = r.I32(32), ySrc = r.I32(36), cxSrc = r.I32(40),
                    cySrc = r.I32(44);
                std::uint32_t rop = r.U32(68);
                int cx = r.I32(72), cy = r.I32(76);
                Point p1 = Map(x, y), p2 = Map(double(x) + cx, double(y) + cy);
                std::optional<Dib> dib = RecordBitmap(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60));
                if (dib) dc_.StretchDIBits(p1.x, p1.y, p2.x - p1.x, p2.y - p1.y, xSrc, ySrc, cxSrc, cySrc, *dib, rop);
                break;
            }
            case kBitBlt:
            case kStretchBlt: {
                int x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
                std::uint32_t rop = r.U32(40);
                int xSrc = r.I32(44), ySrc = r.I32(48);
                // A plain block copy stores no source size, so the destination size in logical
                // units serves for both.
                int cxSrc = type == kStretchBlt ? r.I32(100) : cx, cySrc = type == kStretchBlt ? r.I32(104) : cy;
                // The bitmap's offsets and sizes start at 84 in both record types; the longer one
                // adds its source size after them, at 100.
                Blit(r, x, y, cx, cy, rop, xSrc, ySrc, cxSrc, cySrc, 84);
                break;
            }
            default:
                break;  // records documents do not use
        }
    }

    // Held by reference, so the device context must outlive the player.
    Dc& dc_;
    const EnhMetafileHeader h_;
    const Rect target_;
    // Indexed by the metafile's handle numbers; an empty entry was never created or has been
    // deleted.
    std::vector<std::optional<Object>> objects_;
    std::optional<Region> callerClip_;
    MapState map_;
    // Grows and shrinks in step with the device context's saves made by the metafile, not counting
    // the one made by Play.
    std::vector<MapState> saved_;
    Affine total_;
    // Starts true so that the first use of Total computes the transform.
    bool dirty_ = true;
    // In target units, so it keeps its place when the mapping changes.
    Point cur_;
    bool inPath_ = false;
    std::vector<Figure> path_;
    int baseDepth_ = 0;
    // Once set it stays set and becomes Play's answer.
    bool damaged_ = false;
};

}  // namespace

std::optional<EnhMetafileHeader> ReadEnhMetafileHeader(std::string_view emf) {
    LeView v(emf);
    return ParseHeader(v);
}

bool PlayEnhMetafile(Dc& dc, std::string_view emf, const Rect& target) {
    std::optional<EnhMetafileHeader> h = ReadEnhMetafileHeader(emf);
    // The whole chain is checked before anything is drawn, so a file that is cut off leaves the
    // target untouched.
    if (!h || !ChainIsWhole(emf, *h)) return false;
    // An empty frame would mean dividing by zero in DeviceToTarget. A frame with swapped edges is
    // let through and mirrors the picture.
    if (h->frame.right == h->frame.left || h->frame.bottom == h->frame.top) return false;
    return EmfPlayer(dc, *h, target).Play(emf);
}

}  // namespace qrx
