#pragma once
// A device context over an image in memory: the memory bitmap of previews
// and the surface of pixel tests. Pixels read back as colour values.
#include <memory>
#include <string>

#include "platform/gdi/painter_dc.h"

namespace qrx {

class ImageDc : public PainterDc {
public:
    // An image of width x height pixels at the resolution, filled white.
    ImageDc(int width, int height, int dpiX = 96, int dpiY = 96);
    // Rows [top, top + rows) of such an image, so that a large picture can
    // be drawn a band at a time: drawing is in the pixels of the whole
    // image and what falls outside the band is dropped; the device is as
    // large as the whole image. PixelAt and ToDib read the band's rows.
    ImageDc(int width, int height, int dpiX, int dpiY, int top, int rows);
    ~ImageDc() override;

    // Device pixel; CLR_INVALID outside the image (the band).
    ColorRef PixelAt(int x, int y) const;
    // The whole image as a 32-bit bitmap (top row first).
    Dib ToDib() const;
    // Ends painting, then writes a PNG file at a Linux path: an image still
    // being painted would be copied whole to be written. The context draws
    // nothing afterwards; pixels still read back. The file appears only
    // whole (a failure leaves errno and the target as it was); a name the
    // code page cannot hold is refused (EILSEQ).
    bool SavePng(const std::string& linuxPath);

private:
    std::unique_ptr<QImage> image_;
    int top_ = 0;
};

}  // namespace qrx
