#include "platform/gdi/png_bands.h"

#include <png.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <utility>

#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/gdi/image_dc.h"
#include "platform/work_files.h"

namespace qrx {

namespace {
// As the image itself keeps its resolution.
png_uint_32 DotsPerMeter(int dpi) { return png_uint_32(std::lround(std::max(1, dpi) / 0.0254)); }
}  // namespace

struct PngBandWriter::Impl {
    std::string path, work;
    int fd = -1;
    // The encoder's bytes, written in pieces of some size; every write is
    // checked, and the first failure's errno kept.
    std::string held;
    int error = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0;
    int rowsLeft = 0;
    bool failed = false;
    bool finished = false;

    // libpng reports a fault by a jump back to the caller's set-up: only
    // these functions call it, and they hold nothing that needs a
    // destructor across the call.
    bool Start(int height, int dpiX, int dpiY) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        info = png ? png_create_info_struct(png) : nullptr;
        if (!info) return false;
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, this, &Impl::WriteBytes, &Impl::FlushBytes);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_pHYs(png, info, DotsPerMeter(dpiX), DotsPerMeter(dpiY), PNG_RESOLUTION_METER);
        png_write_info(png, info);
        // The image's pixels are 32-bit values 0xffRRGGBB: in memory blue
        // first and one byte to drop.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        return true;
    }

    bool Rows(const QImage& image, int rows) {
        if (setjmp(png_jmpbuf(png))) return false;
        for (int y = 0; y < rows; ++y) png_write_row(png, image.constScanLine(y));
        return true;
    }

    bool End() {
        if (setjmp(png_jmpbuf(png))) return false;
        png_write_end(png, nullptr);
        return true;
    }

    // Hands on what is held; false once a write failed.
    bool Drain() {
        if (error == 0 && !held.empty()) {
            errno = 0;
            const long n = FileWrite(fd, held.data(), held.size());
            if (n != long(held.size())) error = errno != 0 ? errno : EIO;
        }
        held.clear();
        return error == 0;
    }
    // libpng's writer: a failed write is its fault, reported by the jump.
    static void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<Impl*>(png_get_io_ptr(png));
        if (self->error == 0) self->held.append(reinterpret_cast<const char*>(data), length);
        if (self->error != 0 || (self->held.size() >= kPiece && !self->Drain())) png_error(png, "write failed");
    }
    static void FlushBytes(png_structp png) {
        auto* self = static_cast<Impl*>(png_get_io_ptr(png));
        if (!self->Drain()) png_error(png, "write failed");
    }
    static constexpr size_t kPiece = 64 * 1024;
};

PngBandWriter::PngBandWriter(const std::string& linuxPath, int width, int height, int dpiX, int dpiY)
    : d_(std::make_unique<Impl>()) {
    d_->path = linuxPath;
    d_->width = width;
    d_->rowsLeft = height;
    // A work file of this process's own beside the picture, made anew and
    // listed while it exists: a kill in the middle leaves nothing the sweep
    // does not take.
    if (width <= 0 || height <= 0) {
        d_->error = EINVAL;
    } else if ((d_->fd = NewWorkFileAt(linuxPath, ".~cp", d_->work)) < 0) {
        d_->error = errno;
        d_->work.clear();
    }
    d_->failed = d_->fd < 0 || !d_->Start(height, dpiX, dpiY);
    if (d_->failed && d_->error == 0) d_->error = ENOMEM;  // the encoder could not be set up
}

PngBandWriter::~PngBandWriter() {
    if (d_->png) png_destroy_write_struct(&d_->png, d_->info ? &d_->info : nullptr);
    if (d_->fd >= 0) ::close(d_->fd);
    if (!d_->finished && !d_->work.empty()) DeleteWorkFileAt(d_->work);
}

bool PngBandWriter::ok() const { return !d_->failed; }
int PngBandWriter::Error() const { return d_->error; }

bool PngBandWriter::Append(const ImageDc& band) {
    const QImage* image = band.DeviceImage();
    if (d_->failed || !image || image->format() != QImage::Format_RGB32 || image->width() != d_->width ||
        image->height() > d_->rowsLeft) {
        d_->failed = true;
        return false;
    }
    if (!d_->Rows(*image, image->height())) d_->failed = true;
    d_->rowsLeft -= image->height();
    return !d_->failed;
}

bool PngBandWriter::Finish() {
    if (d_->failed || d_->finished || d_->rowsLeft != 0 || !d_->End()) {
        d_->failed = true;
        return false;
    }
    // Every byte written, the close silent of a write that failed late;
    // the file is synced as it is put in place.
    const bool written = d_->Drain();
    const int closed = ::close(std::exchange(d_->fd, -1));
    if (!written || closed != 0 || !ReplaceFileWithAt(d_->work, d_->path)) {
        if (d_->error == 0) d_->error = errno != 0 ? errno : EIO;
        d_->failed = true;
        return false;
    }
    d_->finished = true;
    return true;
}

}  // namespace qrx
