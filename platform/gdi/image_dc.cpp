#include "platform/gdi/image_dc.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace qrx {

namespace {
int DotsPerMeter(int dpi) { return int(std::lround(std::max(1, dpi) / 0.0254)); }
}  // namespace

ImageDc::ImageDc(int width, int height, int dpiX, int dpiY)
    : image_(std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32)) {
    image_->fill(Qt::white);
    image_->setDotsPerMeterX(DotsPerMeter(dpiX));
    image_->setDotsPerMeterY(DotsPerMeter(dpiY));
    Begin(image_.get());
}

ImageDc::~ImageDc() { End(); }

ColorRef ImageDc::PixelAt(int x, int y) const {
    if (!image_->valid(x, y)) return CLR_INVALID;
    QRgb v = image_->pixel(x, y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

Dib ImageDc::ToDib() const {
    Dib d;
    ReadDeviceBits(Rect{0, 0, image_->width(), image_->height()}, &d);
    return d;
}

bool ImageDc::SavePng(const std::string& linuxPath) {
    End();
    return image_->save(QString::fromStdString(linuxPath), "PNG");
}

}  // namespace qrx
