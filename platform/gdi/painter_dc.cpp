#include "platform/gdi/painter_dc.h"

#include <QImage>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/gdi/text_engine_p.h"
#include "platform/safe_int.h"

namespace qrx {

namespace {

QColor ToQColor(ColorRef c) {
    // A palette index (high byte 1) names the first entries of the default
    // palette; black is the one in use.
    if ((c >> 24) == 1) return QColor(0, 0, 0);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// From the corners: the toolkit's width form adds the width to the left
// edge, which wraps for rectangles at the ends of the range.
QRect ToQRect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(SubInt(r.right, 1), SubInt(r.bottom, 1))); }

QRegion ToQRegion(const Region& reg) {
    QRegion q;
    for (const Rect& r : reg.Rects()) q += ToQRect(r);
    return q;
}

DeviceInfo InfoOf(const QPaintDevice* dev) {
    DeviceInfo d;
    if (!dev) return d;
    d.width = dev->width();
    d.height = dev->height();
    d.dpiX = std::max(1, dev->logicalDpiX());
    d.dpiY = std::max(1, dev->logicalDpiY());
    return d;
}

// Mix mode to composition on a device with raster operations.
std::optional<QPainter::CompositionMode> RasterMode(int rop2) {
    switch (rop2) {
        case R2_NOTMERGEPEN:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case R2_MASKNOTPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_NOTCOPYPEN:
            return QPainter::RasterOp_NotSource;
        case R2_MASKPENNOT:
            return QPainter::RasterOp_SourceAndNotDestination;
        case R2_NOT:
            return QPainter::RasterOp_NotDestination;
        case R2_XORPEN:
            return QPainter::RasterOp_SourceXorDestination;
        case R2_NOTMASKPEN:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case R2_MASKPEN:
            return QPainter::RasterOp_SourceAndDestination;
        case R2_NOTXORPEN:
            return QPainter::RasterOp_NotSourceXorDestination;
        case R2_MERGENOTPEN:
            return QPainter::RasterOp_NotSourceOrDestination;
        case R2_MERGEPENNOT:
            return QPainter::RasterOp_SourceOrNotDestination;
        case R2_MERGEPEN:
            return QPainter::RasterOp_SourceOrDestination;
        default:
            return std::nullopt;
    }
}

// Dash patterns of one-pixel pens, in pixels on and off at the screen's
// 96 dots per inch. A finer device (paper at 600) takes them at its own
// scale: in its pixels they would be too short to be seen as dashes.
QList<qreal> DashesOf(int style, int dpi) {
    QList<qreal> dashes;
    switch (style) {
        case PS_DASH:
            dashes = {18, 6};
            break;
        case PS_DOT:
            dashes = {3, 3};
            break;
        case PS_DASHDOT:
            dashes = {9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            dashes = {9, 3, 3, 3, 3, 3};
            break;
        default:
            break;
    }
    constexpr int kScreenDpi = 96;
    if (dpi > kScreenDpi)
        for (qreal& d : dashes) d = std::round(d * dpi / kScreenDpi);
    return dashes;
}

// The 8 x 8 hatch tile, aligned to the device origin. The background
// shows through unless it is opaque. Made here rather than with the
// toolkit's pattern brushes, whose shared cache does not survive an
// application object that outlives the toolkit's own statics.
QImage HatchTile(int hatch, QColor fg, std::optional<QColor> bg) {
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(bg ? *bg : QColor(Qt::transparent));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool hor = y == 7, ver = x == 7, fdiag = x == y, bdiag = x + y == 7;
            bool on = false;
            switch (hatch) {
                case HS_VERTICAL:
                    on = ver;
                    break;
                case HS_FDIAGONAL:
                    on = fdiag;
                    break;
                case HS_BDIAGONAL:
                    on = bdiag;
                    break;
                case HS_CROSS:
                    on = hor || ver;
                    break;
                case HS_DIAGCROSS:
                    on = fdiag || bdiag;
                    break;
                default:
                    on = hor;
                    break;
            }
            if (on) tile.setPixelColor(x, y, fg);
        }
    return tile;
}

QImage DibToImage(const Dib& dib, QRect part) {
    part = part.intersected(QRect(0, 0, dib.width, dib.height));
    QImage img(std::max(1, part.width()), std::max(1, part.height()), QImage::Format_RGB32);
    img.fill(Qt::black);
    if (part.isEmpty()) return img;
    std::vector<std::uint32_t> row(static_cast<size_t>(dib.width));
    for (int y = 0; y < part.height(); ++y) {
        dib.RowToArgb(part.top() + y, row.data());
        std::copy_n(row.data() + part.left(), part.width(), reinterpret_cast<std::uint32_t*>(img.scanLine(y)));
    }
    return img;
}

}  // namespace

struct PainterDc::Impl {
    QPaintDevice* device = nullptr;
    std::unique_ptr<QPainter> owned;
    QPainter* p = nullptr;
    bool borrowed = false;
    bool rasterOps = false;
    bool printer = false;
    bool blendModes = false;
    unsigned clipSerial = ~0u;
    Point origin;  // of the device's pixels in the drawing's

    void Probe() {
        QPaintEngine* e = p ? p->paintEngine() : nullptr;
        printer = dynamic_cast<QPagedPaintDevice*>(device) != nullptr;
        // The PDF engine claims raster operations it cannot put on paper;
        // only the pixel engine really does them.
        rasterOps = e && e->type() == QPaintEngine::Raster && e->hasFeature(QPaintEngine::RasterOpModes);
        blendModes = e && e->hasFeature(QPaintEngine::BlendModes);
    }

    void ApplyClip(const std::optional<Region>& clip, unsigned serial) {
        if (serial == clipSerial) return;
        clipSerial = serial;
        if (clip)
            p->setClipRegion(ToQRegion(*clip));
        else
            p->setClipping(false);
    }
};

PainterDc::PainterDc() : Dc(DeviceInfo{}), d_(std::make_unique<Impl>()) {}

PainterDc::PainterDc(QPaintDevice* device) : PainterDc() { Begin(device); }

PainterDc::PainterDc(QPainter* painter)
    : Dc(InfoOf(painter ? painter->device() : nullptr)), d_(std::make_unique<Impl>()) {
    d_->p = painter;
    d_->borrowed = true;
    if (painter) {
        d_->device = painter->device();
        painter->save();
        painter->resetTransform();
        painter->setRenderHint(QPainter::Antialiasing, false);
        d_->Probe();
    }
}

PainterDc::~PainterDc() { End(); }

void PainterDc::Begin(QPaintDevice* device) {
    d_->device = device;
    SetDeviceInfo(InfoOf(device));
    if (!device) return;
    d_->owned = std::make_unique<QPainter>();
    if (!d_->owned->begin(device)) {
        d_->owned.reset();
        return;
    }
    d_->p = d_->owned.get();
    d_->p->setRenderHint(QPainter::Antialiasing, false);
    d_->p->setRenderHint(QPainter::TextAntialiasing, true);
    // A PDF (a file, or a printer's job) would take pictures as JPEG again,
    // halving their colour: paper shows them as the screen does.
    d_->p->setRenderHint(QPainter::LosslessImageRendering, true);
    d_->Probe();
}

void PainterDc::Begin(QPaintDevice* device, Point origin, const DeviceInfo& whole) {
    Begin(device);
    d_->origin = origin;
    SetDeviceInfo(whole);
    // Shifted in whole pixels only, every shape and glyph keeps the pixels
    // it has on the whole device.
    if (d_->p) d_->p->translate(-origin.x, -origin.y);
}

QRect PainterDc::DeviceRect(const Rect& deviceRect) const {
    return ToQRect(deviceRect).translated(-d_->origin.x, -d_->origin.y);
}

void PainterDc::End() {
    if (!d_) return;
    if (d_->borrowed) {
        if (d_->p) d_->p->restore();
    } else if (d_->owned) {
        d_->owned->end();
        d_->owned.reset();
    }
    d_->p = nullptr;
}

bool PainterDc::CanRasterOps() const { return d_->rasterOps; }
bool PainterDc::IsPrinter() const { return d_->printer; }
QPainter* PainterDc::Painter() { return d_->p; }

const QImage* PainterDc::DeviceImage() const {
    if (d_->device && d_->device->devType() == QInternal::Image) return static_cast<const QImage*>(d_->device);
    return nullptr;
}

// ---- state applied before drawing

namespace {

QPen MakeQPen(const Pen& pen, int deviceWidth, int dpi, const std::optional<QColor>& forced) {
    if (pen.style == PS_NULL) return QPen(Qt::NoPen);
    QColor c = forced ? *forced : ToQColor(pen.color);
    if (pen.width <= 1) {
        // One pixel; a flat cap leaves the end point out.
        QPen q(c, 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        QList<qreal> dashes = DashesOf(pen.style, dpi);
        if (!dashes.isEmpty()) q.setDashPattern(dashes);
        return q;
    }
    return QPen(c, deviceWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

std::optional<QColor> BackgroundOf(int bkMode, ColorRef bkColor) {
    if (bkMode != OPAQUE) return std::nullopt;
    return ToQColor(bkColor);
}

// Hatches take the background colour between their lines when the
// background mode is opaque.
QBrush MakeQBrush(const Brush& b, const std::optional<QColor>& forced, std::optional<QColor> background) {
    if (b.style == BS_NULL) return QBrush(Qt::NoBrush);
    QColor c = forced ? *forced : ToQColor(b.color);
    if (b.style == BS_HATCHED) return QBrush(HatchTile(b.hatch, c, background));
    return QBrush(c);
}

}  // namespace

bool PainterDc::PrepareCopy() {
    QPainter* p = d_->p;
    if (!p) return false;
    d_->ApplyClip(state().clip, ClipSerial());
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setBackgroundMode(state().bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    p->setBackground(QBrush(ToQColor(state().bkColor)));
    return true;
}

bool PainterDc::PrepareShape(bool usePen, bool useBrush) {
    if (!PrepareCopy()) return false;
    QPainter* p = d_->p;
    std::optional<QColor> forced;
    int rop2 = state().rop2;
    switch (rop2) {
        case R2_NOP:
            return false;
        case R2_BLACK:
            forced = QColor(0, 0, 0);
            break;
        case R2_WHITE:
            forced = QColor(255, 255, 255);
            break;
        default:
            if (d_->rasterOps) {
                if (auto m = RasterMode(rop2)) p->setCompositionMode(*m);
            } else if (rop2 == R2_MASKPEN && d_->blendModes) {
                // Keeps what lies beneath visible where AND is not there.
                p->setCompositionMode(QPainter::CompositionMode_Multiply);
            }
    }
    p->setPen(usePen ? MakeQPen(state().pen, DevicePenWidth(), Device().dpiX, forced) : QPen(Qt::NoPen));
    p->setBrush(useBrush ? MakeQBrush(state().brush, forced, BackgroundOf(state().bkMode, state().bkColor))
                         : QBrush(Qt::NoBrush));
    return true;
}

// ---- lines and shapes

namespace {

// Steps a one-pixel line from a towards b, the start point in and the end
// point out whichever way it runs. The toolkit's own lines always leave out
// the end with the larger coordinate, so they cannot be used for this.
// Pixels go out as runs along the main axis, one fill each, so a mix mode
// touches every pixel once. `phase` carries the dash pattern on.
void WalkLine(QPainter* p, Point a, Point b, const QColor& fg, const std::optional<QColor>& gap,
              const QList<qreal>& dashes, long long& phase) {
    long long dx = (long long)b.x - a.x, dy = (long long)b.y - a.y;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    long long n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    long long minor = xMajor ? dy : dx;
    int stepMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    long long total = 0;
    for (qreal d : dashes) total += (long long)d;

    auto isOn = [&](long long at) {
        if (total <= 0) return true;
        long long pos = at % total;
        for (int i = 0; i < dashes.size(); ++i) {
            pos -= (long long)dashes[i];
            if (pos < 0) return i % 2 == 0;
        }
        return true;
    };
    // A run: pixels [from, to] on the main axis at one cross position.
    long long runFrom = 0, runTo = 0, runCross = 0;
    bool runOn = false, haveRun = false;
    auto flush = [&]() {
        if (!haveRun) return;
        haveRun = false;
        if (!runOn && !gap) return;
        const QColor& c = runOn ? fg : *gap;
        long long lo = std::min(runFrom, runTo), len = std::llabs(runTo - runFrom) + 1;
        if (xMajor)
            p->fillRect(QRect(int(lo), int(runCross), int(len), 1), c);
        else
            p->fillRect(QRect(int(runCross), int(lo), 1, int(len)), c);
    };
    for (long long k = 0; k < n; ++k) {
        // Nearest pixel to the true line; a half goes to the smaller
        // coordinate, so that both ways pick the same pixels.
        long long num = 2 * ((xMajor ? a.y : a.x) * n + k * minor) + n - 1;
        long long cross = num >= 0 ? num / (2 * n) : -((-num + 2 * n - 1) / (2 * n));
        long long main = (xMajor ? a.x : a.y) + stepMajor * k;
        bool on = isOn(phase++);
        if (haveRun && cross == runCross && on == runOn) {
            runTo = main;
            continue;
        }
        flush();
        runFrom = runTo = main;
        runCross = cross;
        runOn = on;
        haveRun = true;
    }
    flush();
}

}  // namespace

bool PainterDc::DrawsOwnLines() const { return d_->rasterOps && state().pen.width <= 1; }

void PainterDc::WalkSegments(const Point* devPts, int n) {
    QPainter* p = d_->p;
    QColor fg = p->pen().color();
    // The gaps of a styled line take the background colour when it is
    // opaque; a mix mode that forces a colour forces it there too.
    std::optional<QColor> gap;
    if (state().rop2 == R2_BLACK || state().rop2 == R2_WHITE)
        gap = fg;
    else
        gap = BackgroundOf(state().bkMode, state().bkColor);
    QList<qreal> dashes = DashesOf(state().pen.style, Device().dpiX);
    if (dashes.isEmpty()) gap.reset();
    long long phase = 0;
    for (int i = 0; i + 1 < n; ++i) WalkLine(p, devPts[i], devPts[i + 1], fg, gap, dashes, phase);
}

void PainterDc::LineTo(int x, int y) {
    Point a = LPtoDP(GetCurrentPosition());
    Point b = LPtoDP(Point{x, y});
    Dc::LineTo(x, y);
    if (state().pen.style == PS_NULL || !PrepareShape(true, false)) return;
    if (DrawsOwnLines()) {
        Point seg[] = {a, b};
        WalkSegments(seg, 2);
        return;
    }
    d_->p->drawLine(QPoint(a.x, a.y), QPoint(b.x, b.y));
}

void PainterDc::Polyline(const Point* pts, int n) {
    if (!pts || n < 2 || state().pen.style == PS_NULL || !PrepareShape(true, false)) return;
    if (DrawsOwnLines()) {
        std::vector<Point> dev(pts, pts + n);
        for (Point& pt : dev) pt = LPtoDP(pt);
        WalkSegments(dev.data(), n);
        return;
    }
    QPolygon poly;
    for (int i = 0; i < n; ++i) {
        Point d = LPtoDP(pts[i]);
        poly << QPoint(d.x, d.y);
    }
    d_->p->drawPolyline(poly);
}

void PainterDc::Polygon(const Point* pts, int n) {
    if (!pts || n < 2 || !PrepareShape(true, true)) return;
    QPolygon poly;
    for (int i = 0; i < n; ++i) {
        Point d = LPtoDP(pts[i]);
        poly << QPoint(d.x, d.y);
    }
    d_->p->drawPolygon(poly, state().polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void PainterDc::Rectangle(int left, int top, int right, int bottom) {
    Rect r = LPtoDP(Rect{left, top, right, bottom}).Normalized();
    int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0 || !PrepareShape(true, true)) return;
    QPainter* p = d_->p;
    const Pen& pen = state().pen;
    bool hasBrush = state().brush.style != BS_NULL;
    if (pen.style == PS_NULL) {
        // Without a pen the fill stops one pixel short, where the
        // outline's last pixels would have been.
        if (hasBrush && w > 1 && h > 1) p->drawRect(QRect(r.left, r.top, w - 1, h - 1));
        return;
    }
    if (pen.width > 1) {
        p->drawRect(QRect(r.left, r.top, w - 1, h - 1));
        return;
    }
    // One-pixel pen: the inside and the four edges each once, so that an
    // inverting mix mode touches every pixel once.
    QPen qpen = p->pen();
    p->setPen(Qt::NoPen);
    if (hasBrush && w > 2 && h > 2) p->drawRect(QRect(r.left + 1, r.top + 1, w - 2, h - 2));
    if (pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME) {
        p->setPen(qpen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRect(r.left, r.top, w - 1, h - 1));
        return;
    }
    QBrush edge(qpen.color());
    p->fillRect(QRect(r.left, r.top, w, 1), edge);
    if (h > 1) p->fillRect(QRect(r.left, r.bottom - 1, w, 1), edge);
    if (h > 2) {
        p->fillRect(QRect(r.left, r.top + 1, 1, h - 2), edge);
        if (w > 1) p->fillRect(QRect(r.right - 1, r.top + 1, 1, h - 2), edge);
    }
}

void PainterDc::Ellipse(int left, int top, int right, int bottom) {
    Rect r = LPtoDP(Rect{left, top, right, bottom}).Normalized();
    int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0 || !PrepareShape(true, true)) return;
    d_->p->drawEllipse(QRect(r.left, r.top, w - 1, h - 1));
}

void PainterDc::FillRect(const Rect& rect, const Brush& brush) {
    Rect r = LPtoDP(rect).Normalized();
    if (r.IsEmpty() || brush.style == BS_NULL || !PrepareCopy()) return;
    d_->p->fillRect(ToQRect(r), MakeQBrush(brush, std::nullopt, BackgroundOf(state().bkMode, state().bkColor)));
}

void PainterDc::InvertRect(const Rect& rect) {
    Rect r = LPtoDP(rect).Normalized();
    if (r.IsEmpty() || !d_->rasterOps || !PrepareCopy()) return;
    d_->p->setCompositionMode(QPainter::RasterOp_NotDestination);
    d_->p->fillRect(ToQRect(r), Qt::black);
    d_->p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void PainterDc::SetPixel(int x, int y, ColorRef c) {
    Point d = LPtoDP(Point{x, y});
    if (!PrepareCopy()) return;
    d_->p->fillRect(QRect(d.x, d.y, 1, 1), ToQColor(c));
}

// ---- text

void PainterDc::TextOut(int x, int y, std::string_view text) {
    DrawText(TextOrigin(x, y), 0, nullptr, text);
    Dc::TextOut(x, y, text);
}

void PainterDc::ExtTextOut(int x, int y, unsigned options, const Rect* r, std::string_view text) {
    DrawText(TextOrigin(x, y), options, r, text);
    Dc::ExtTextOut(x, y, options, r, text);
}

void PainterDc::DrawText(Point origin, unsigned options, const Rect* r, std::string_view text) {
    if (!PrepareCopy()) return;
    QPainter* p = d_->p;
    const State& s = state();
    if (r) {
        QRect dr = ToQRect(LPtoDP(*r).Normalized());
        if (options & ETO_OPAQUE) p->fillRect(dr, ToQColor(s.bkColor));
        if (options & ETO_CLIPPED) {
            QRegion all = s.clip ? ToQRegion(*s.clip) : QRegion(0, 0, Device().width, Device().height);
            p->setClipRegion(all.intersected(dr));
            d_->clipSerial = ~0u;  // the next call puts the DC's own clip back
        }
    }
    if (text.empty()) return;

    const RealizedFont& f = Font();
    std::vector<Glyph> glyphs = ShapeText(f, text);
    int total = TotalAdvance(glyphs);
    int x0 = 0;
    if ((s.textAlign & TA_CENTER) == TA_CENTER)
        x0 = -total / 2;
    else if (s.textAlign & TA_RIGHT)
        x0 = -total;
    int base = f.ascent;
    if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
        base = 0;
    else if (s.textAlign & TA_BOTTOM)
        base = -f.descent;

    Point o = LPtoDP(origin);
    p->save();
    p->translate(o.x, o.y);
    if (f.angle != 0) p->rotate(f.angle);
    if (s.bkMode == OPAQUE) p->fillRect(QRect(x0, base - f.ascent, total, f.emPx), ToQColor(s.bkColor));
    p->setFont(f.font);
    p->setPen(ToQColor(s.textColor));
    p->setBackgroundMode(Qt::TransparentMode);
    const bool fromLayout = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster &&
                            !f.font.underline() && !f.font.strikeOut();
    auto drawGlyph = [&](const QPointF& at, const Glyph& g) {
        if (!fromLayout) {
            p->drawText(at, g.text);
            return;
        }
        const LaidOutChar& c = LaidOut(f, g);
        for (const QGlyphRun& run : c.runs) p->drawGlyphRun(at - QPointF(0, c.ascent), run);
    };
    int pen = x0;
    for (const Glyph& g : glyphs) {
        const int own = g.own;
        if (g.set == VerticalSet::Along) {
            // A full-width character of a vertical face sits in the middle
            // of its em along the baseline.
            int off = (f.vertical && g.wide) ? (g.advance - own) / 2 : 0;
            drawGlyph(QPointF(double(pen) + off, base), g);
        } else {
            double em = f.emPx;
            double dx = 0, dy = 0;
            if (g.set == VerticalSet::UprightShifted) {
                dx = 0.6 * em;
                dy = -0.6 * em;
            } else if (g.set == VerticalSet::UprightSmall) {
                dx = 0.1 * em;
                dy = -0.1 * em;
            }
            p->save();
            p->translate(pen + g.advance / 2.0, base - f.ascent + em / 2.0);
            p->rotate(-90);
            drawGlyph(QPointF(-own / 2.0 + dx, -em / 2.0 + f.ascent + dy), g);
            p->restore();
        }
        pen = AddInt(pen, g.advance);
    }
    p->restore();
}

// ---- pictures

void PainterDc::Blit(const QImage& src, const Rect& dst, bool mirrorX, bool mirrorY, unsigned rop) {
    if (dst.IsEmpty() || !PrepareCopy()) return;
    QPainter* p = d_->p;
    QRect target = ToQRect(dst);
    switch (rop) {
        case BLACKNESS:
            p->fillRect(target, Qt::black);
            return;
        case WHITENESS:
            p->fillRect(target, Qt::white);
            return;
        case PATCOPY:
            p->fillRect(target, MakeQBrush(state().brush, std::nullopt, BackgroundOf(state().bkMode, state().bkColor)));
            return;
        case DSTINVERT:
            if (!d_->rasterOps) return;
            p->setCompositionMode(QPainter::RasterOp_NotDestination);
            p->fillRect(target, Qt::black);
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            return;
        default:
            break;
    }
    if (src.isNull()) return;
    QImage img = (mirrorX || mirrorY) ? src.mirrored(mirrorX, mirrorY) : src;
    if (rop == NOTSRCCOPY) img.invertPixels();
    if (d_->rasterOps) {
        if (rop == SRCINVERT) p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        if (rop == SRCAND) p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        if (rop == SRCPAINT) p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    }
    p->setRenderHint(QPainter::SmoothPixmapTransform, state().stretchMode == HALFTONE);
    p->drawImage(target, img);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void PainterDc::StretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc,
                              const Dib& dib, unsigned rop) {
    if (!dib.IsValid() || wSrc == 0 || hSrc == 0) return;
    // Extents come from metafile records: held at the ends of the range.
    int sw = AbsInt(wSrc), sh = AbsInt(hSrc);
    int sx = wSrc < 0 ? AddInt(xSrc, wSrc) : xSrc;
    int sy = hSrc < 0 ? AddInt(ySrc, hSrc) : ySrc;
    // Rows stored bottom first are counted from the bottom.
    int top = dib.topDown ? sy : SubInt(SubInt(dib.height, sy), sh);
    Rect dev = LPtoDP(Rect{xDst, yDst, AddInt(xDst, wDst), AddInt(yDst, hDst)});
    bool mirrorX = (dev.right < dev.left) != (wSrc < 0);
    bool mirrorY = (dev.bottom < dev.top) != (hSrc < 0);
    const Rect part{sx, top, AddInt(sx, sw), AddInt(top, sh)};
    Blit(DibToImage(dib, ToQRect(part)), dev.Normalized(), mirrorX, mirrorY, rop);
}

void PainterDc::StretchBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, int wSrc, int hSrc,
                           unsigned rop) {
    Rect sd = src.LPtoDP(Rect{xSrc, ySrc, AddInt(xSrc, wSrc), AddInt(ySrc, hSrc)});
    Rect dd = LPtoDP(Rect{x, y, AddInt(x, w), AddInt(y, h)});
    bool mirrorX = (sd.right < sd.left) != (dd.right < dd.left);
    bool mirrorY = (sd.bottom < sd.top) != (dd.bottom < dd.top);
    Rect sn = sd.Normalized();
    QImage img;
    bool needsSource = rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY && rop != DSTINVERT;
    if (needsSource) {
        auto* painterSrc = dynamic_cast<const PainterDc*>(&src);
        if (painterSrc && painterSrc->DeviceImage()) {
            img = painterSrc->DeviceImage()->copy(painterSrc->DeviceRect(sn)).convertToFormat(QImage::Format_RGB32);
        } else {
            Dib bits;
            if (!src.ReadDeviceBits(sn, &bits)) return;
            img = DibToImage(bits, QRect(0, 0, bits.width, bits.height));
        }
    }
    Blit(img, dd.Normalized(), mirrorX, mirrorY, rop);
}

bool PainterDc::ReadDeviceBits(const Rect& deviceRect, Dib* out) const {
    const QImage* image = DeviceImage();
    if (!image || !out) return false;
    QRect q = DeviceRect(deviceRect.Normalized()).intersected(image->rect());
    if (q.isEmpty()) return false;
    QImage part = image->copy(q).convertToFormat(QImage::Format_RGB32);
    Dib d = Dib::Create(part.width(), part.height(), 32, true);
    for (int y = 0; y < part.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        std::uint8_t* o = d.bits.data() + size_t(y) * size_t(d.Stride());
        for (int x = 0; x < part.width(); ++x) {
            o[4 * x] = std::uint8_t(qBlue(row[x]));
            o[4 * x + 1] = std::uint8_t(qGreen(row[x]));
            o[4 * x + 2] = std::uint8_t(qRed(row[x]));
            o[4 * x + 3] = 0;
        }
    }
    *out = std::move(d);
    return true;
}

}  // namespace qrx
