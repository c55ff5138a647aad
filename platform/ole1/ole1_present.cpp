// Drawing an object's presentation, and the clipboard as the library uses it.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>

#include "platform/gdi/image_dc.h"
#include "platform/gdi/muldiv.h"
#include "platform/metafile/metafile.h"
#include "platform/ole1/ole1_object_p.h"

namespace qrx::ole1 {

namespace {

ClipboardImageSource g_source;
ClipboardImageSink g_sink;

std::optional<Dib> SystemClipboardImage() {
    // Qt's clipboard needs a running GUI application; without one the answer is the same as for a
    // clipboard with no image.
    if (!QGuiApplication::instance()) return std::nullopt;
    QImage img = QGuiApplication::clipboard()->image();
    if (img.isNull() || img.width() > kMaxDibSide || img.height() > kMaxDibSide) return std::nullopt;
    // Format_RGB32 stores one 32-bit QRgb per pixel, which the scan line cast below relies on.
    img = img.convertToFormat(QImage::Format_RGB32);
    Dib d = Dib::Create(img.width(), img.height(), 24, true);
    if (!d.IsValid()) return std::nullopt;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // Rows are stepped by the stride, not by three times the width, since bitmap rows may be
        // padded. Within a row, pixel 2 fills bytes 6, 7 and 8 as blue, green, red.
        std::uint8_t* out = d.bits.data() + size_t(y) * size_t(d.Stride());
        for (int x = 0; x < img.width(); ++x) {
            out[3 * x] = std::uint8_t(qBlue(in[x]));
            out[3 * x + 1] = std::uint8_t(qGreen(in[x]));
            out[3 * x + 2] = std::uint8_t(qRed(in[x]));
        }
    }
    return d;
}

void SystemClipboardPut(const Dib& dib) {
    if (!QGuiApplication::instance() || !dib.IsValid()) return;
    QImage img(dib.width, dib.height, QImage::Format_RGB32);
    for (int y = 0; y < dib.height; ++y) dib.RowToArgb(y, reinterpret_cast<std::uint32_t*>(img.scanLine(y)));
    QGuiApplication::clipboard()->setImage(img);
}

}  // namespace

void SetClipboardForTest(ClipboardImageSource source, ClipboardImageSink sink) {
    g_source = std::move(source);
    g_sink = std::move(sink);
}

// Source and sink are tested separately, so a test may replace one and leave the other on the
// system clipboard.
std::optional<Dib> ClipboardImage() { return g_source ? g_source() : SystemClipboardImage(); }

void PutImageOnClipboard(const Dib& dib) {
    if (g_sink)
        g_sink(dib);
    else
        SystemClipboardPut(dib);
}

bool DrawPresentation(const Presentation& p, Dc& dc, const Rect& bounds) {
    switch (p.type) {
        case Presentation::kMetafile: {
            // The picture's own extents count only when both are positive; with 0 by 500 the size
            // in 0.01 mm is used instead.
            Size ext = (p.xExt > 0 && p.yExt > 0) ? Size{p.xExt, p.yExt} : Size{p.width, p.height};
            PlayMetafileInRect(dc, p.data, bounds, ext);
            return true;
        }
        case Presentation::kDib:
            // A presentation of type kDib must have its dib filled in, as it is dereferenced here
            // without a test.
            dc.StretchDIBits(bounds.left, bounds.top, bounds.Width(), bounds.Height(), 0, 0, p.dib->width,
                             p.dib->height, *p.dib, SRCCOPY);
            return true;
        case Presentation::kEnhMetafile:
            PlayEnhMetafile(dc, p.data, bounds);
            return true;
        default:
            return false;
    }
}

std::optional<Dib> RenderPresentation(const Presentation& p) {
    if (p.type == Presentation::kNone) return std::nullopt;
    // A bitmap is returned at its own pixel size; its measure in 0.01 mm is not consulted.
    if (p.type == Presentation::kDib) return p.dib;
    // A picture measured in 0.01 mm, at the screen's 96 pixels an inch.
    int w = std::clamp(MulDiv(p.width, 96, 2540), 1, 4096), h = std::clamp(MulDiv(p.height, 96, 2540), 1, 4096);
    // A width of 5080 gives 5080 * 96 / 2540 = 192 pixels. The clamp turns a zero size into one
    // pixel and holds each side to 4096 separately, so a very long picture may change its
    // proportions.
    ImageDc image(w, h);
    DrawPresentation(p, image, Rect{0, 0, w, h});
    return image.ToDib();
}

}  // namespace qrx::ole1
