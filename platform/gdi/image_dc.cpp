/*
 * Paints into an RGB32 image the object owns and reads pixels back from it. For a band, top_ is
 * its first row in the whole image: painting is shifted up by it and reads subtract it. Saving
 * ends painting for good, so it comes after the last drawing call.
 */
#include "platform/gdi/image_dc.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace qrx {

namespace {
// 96 dpi gives 96 / 0.0254 = 3779.5, stored as 3780; zero or less counts as 1 dpi.
int DotsPerMeter(int dpi) { return int(std::lround(std::max(1, dpi) / 0.0254)); }
}  // namespace

ImageDc::ImageDc(int width, int height, int dpiX, int dpiY)
    : image_(std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32)) {
    image_->fill(Qt::white);
    image_->setDotsPerMeterX(DotsPerMeter(dpiX));
    image_->setDotsPerMeterY(DotsPerMeter(dpiY));
    // Begin reads the dpi from the image, so the resolution is set first.
    Begin(image_.get());
}

ImageDc::ImageDc(int width, int height, int dpiX, int dpiY, int top, int rows)
    : image_(std::make_unique<QImage>(std::max(1, width), std::max(1, rows), QImage::Format_RGB32)), top_(top) {
    image_->fill(Qt::white);
    image_->setDotsPerMeterX(DotsPerMeter(dpiX));
    image_->setDotsPerMeterY(DotsPerMeter(dpiY));
    // The resolution as the whole image would report it.
    const DeviceInfo whole{std::max(1, width), std::max(1, height), std::max(1, image_->logicalDpiX()),
                           std::max(1, image_->logicalDpiY())};
    Begin(image_.get(), Point{0, top}, whole);
}

// image_ is destroyed before the base destructor runs, so the painter must let go of it here.
ImageDc::~ImageDc() { End(); }

ColorRef ImageDc::PixelAt(int x, int y) const {
    // In a band starting at 100, y = 130 reads row 30.
    y -= top_;
    if (!image_->valid(x, y)) return CLR_INVALID;
    QRgb v = image_->pixel(x, y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

Dib ImageDc::ToDib() const {
    Dib d;
    ReadDeviceBits(Rect{0, top_, image_->width(), top_ + image_->height()}, &d);
    return d;
}

bool ImageDc::SavePng(const std::string& linuxPath) {
    End();
    // Its Windows form would name another file.
    if (!Cp932HoldsUtf8(linuxPath)) {
        errno = EILSEQ;
        return false;
    }
    // Encoded in memory first, so a failure to encode returns before the target is touched.
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !image_->save(&out, "PNG")) return false;
    // Whole or not at all, and never through a link planted beside it.
    return WriteFileReplacing(ToWindowsPath(linuxPath), std::string_view(png.constData(), size_t(png.size())));
}

}  // namespace qrx
