/*
 * Turns packed bitmap bytes into Dib values and back, and unpacks rows of six pixel depths into
 * opaque 32-bit colour. ReadPackedDib checks the header, palette and bits in storage order, then
 * copies the bits out, so the result does not point into its input. One stride formula serves
 * creating, checking, reading and writing, so the row layout must change there and nowhere else.
 * Pixel access counts rows from the top and flips the index for bitmaps stored bottom row first.
 */
#include "platform/gdi/dib.h"

#include <cstring>

namespace qrx {

namespace {

bool SupportedBits(int b) { return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; }

// Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
// = 3 words, 12 bytes. The result is 64-bit because callers multiply it by the height, and 262140
// * 65535 does not fit an int.
std::int64_t StrideOf(std::int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Bounded little-endian reads: a read past the end sets the flag and
// yields 0, so a run of reads is checked once.
class LeReader {
public:
    explicit LeReader(std::string_view b) : b_(b) {}
    std::uint32_t U32(size_t at) { return Get(at, 4); }
    std::uint16_t U16(size_t at) { return std::uint16_t(Get(at, 2)); }
    bool Failed() const { return failed_; }

private:
    std::uint32_t Get(size_t at, size_t n) {
        // Testing the offset first keeps the subtraction from wrapping below zero.
        if (at > b_.size() || b_.size() - at < n) {
            failed_ = true;
            return 0;
        }
        std::uint32_t v = 0;
        // The cast to an unsigned byte stops a char of 0x80 or more from sign-extending into the
        // higher bytes.
        for (size_t i = 0; i < n; ++i) v |= std::uint32_t(std::uint8_t(b_[at + i])) << (8 * i);
        return v;
    }
    std::string_view b_;
    bool failed_ = false;
};

void PutLe(std::string& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// ColorRef holds red in its low byte, so red and blue change places: 0x0000FF becomes 0xFFFF0000.
std::uint32_t ToArgb(ColorRef c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

int Dib::Stride() const { return int(StrideOf(width, bitCount)); }

bool Dib::IsValid() const {
    if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide || !SupportedBits(bitCount))
        return false;
    // A palette shorter than the depth allows still passes; RowToArgb draws indexes beyond it as
    // black.
    if (bitCount <= 8 && palette.empty()) return false;
    return std::int64_t(bits.size()) >= StrideOf(width, bitCount) * height;
}

// Checks nothing itself: the bitmap must be valid, y within 0..height-1, and out must have room
// for width words.
void Dib::RowToArgb(int y, std::uint32_t* out) const {
    int row = topDown ? y : height - 1 - y;
    const std::uint8_t* p = bits.data() + std::int64_t(row) * Stride();
    auto pal = [this](unsigned i) { return i < palette.size() ? ToArgb(palette[i]) : 0xFF000000u; };
    switch (bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            for (int x = 0; x < width; ++x) out[x] = pal((p[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int x = 0; x < width; ++x) out[x] = pal((x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4));
            break;
        case 8:
            for (int x = 0; x < width; ++x) out[x] = pal(p[x]);
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
                unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Repeating the top three bits in the low ones stretches 5 bits over the full
                // range: 31 gives 255, 16 gives 132.
                out[x] =
                    0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | (unsigned(p[3 * x + 2]) << 16) | (unsigned(p[3 * x + 1]) << 8) | p[3 * x];
            break;
        case 32:
            // The fourth byte is ignored, so every pixel comes out opaque.
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | (unsigned(p[4 * x + 2]) << 16) | (unsigned(p[4 * x + 1]) << 8) | p[4 * x];
            break;
        default:
            for (int x = 0; x < width; ++x) out[x] = 0xFF000000u;
    }
}

// Unpacks the whole row for one pixel; RowToArgb suits loops better.
ColorRef Dib::PixelAt(int x, int y) const {
    if (!IsValid() || x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    std::vector<std::uint32_t> row(static_cast<size_t>(width));
    RowToArgb(y, row.data());
    std::uint32_t v = row[size_t(x)];
    return Rgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

Dib Dib::Create(int w, int h, int bitCount, bool topDown) {
    Dib d;
    if (w <= 0 || h <= 0 || w > kMaxDibSide || h > kMaxDibSide || !SupportedBits(bitCount)) return d;
    d.width = w;
    d.height = h;
    d.bitCount = bitCount;
    d.topDown = topDown;
    // IsValid refuses an indexed bitmap without a palette, so a full one of black entries is made
    // for the caller to fill.
    if (bitCount <= 8) d.palette.assign(size_t(1) << bitCount, 0);
    d.bits.assign(size_t(StrideOf(w, bitCount) * h), 0);
    return d;
}

void Dib::SetPixel(int x, int y, ColorRef c) {
    if (!IsValid() || x < 0 || y < 0 || x >= width || y >= height || bitCount < 24) return;
    int row = topDown ? y : height - 1 - y;
    std::uint8_t* p = bits.data() + std::int64_t(row) * Stride() + x * (bitCount / 8);
    // Stored blue, green, red; a fourth byte keeps its value.
    p[0] = std::uint8_t((c >> 16) & 0xFF);
    p[1] = std::uint8_t((c >> 8) & 0xFF);
    p[2] = std::uint8_t(c & 0xFF);
}

std::optional<Dib> ReadPackedDib(std::string_view bytes) {
    LeReader r(bytes);
    std::uint32_t headerSize = r.U32(0);
    if (r.Failed()) return std::nullopt;
    Dib d;
    std::int64_t width = 0, height = 0;
    std::uint32_t colorsUsed = 0;
    int paletteEntrySize = 4;
    // The core header has unsigned 16-bit sizes, so its rows are always bottom first, and its
    // palette entries lack the padding byte.
    if (headerSize == 12) {
        width = r.U16(4);
        height = r.U16(6);
        if (r.U16(8) != 1) return std::nullopt;
        d.bitCount = r.U16(10);
        // The upper bound also keeps bytes.size() - at below from wrapping.
        paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= bytes.size()) {
        width = std::int32_t(r.U32(4));
        height = std::int32_t(r.U32(8));
        if (r.U16(12) != 1) return std::nullopt;
        d.bitCount = r.U16(14);
        if (r.U32(16) != 0) return std::nullopt;  // compressed or bit fields
        colorsUsed = r.U32(32);
    } else {
        return std::nullopt;
    }
    if (r.Failed() || !SupportedBits(d.bitCount)) return std::nullopt;
    if (height < 0) {
        d.topDown = true;
        // Negated in 64 bits, so even the lowest 32-bit height is representable and then fails the
        // size limit.
        height = -height;
    }
    if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide) return std::nullopt;
    d.width = int(width);
    d.height = int(height);

    std::uint64_t at = headerSize;
    std::uint64_t entries = 0;
    if (d.bitCount <= 8) {
        std::uint64_t most = std::uint64_t(1) << d.bitCount;
        // Zero stands for a full palette: 256 entries at 8 bits.
        entries = colorsUsed == 0 ? most : colorsUsed;
        if (entries > most) return std::nullopt;
    } else {
        entries = colorsUsed;  // an optional palette that the bits do not use
        if (entries > 256) return std::nullopt;
    }
    if (entries * paletteEntrySize > bytes.size() - at) return std::nullopt;
    for (std::uint64_t i = 0; i < entries; ++i) {
        size_t e = size_t(at + i * paletteEntrySize);
        auto b = std::uint8_t(bytes[e]), g = std::uint8_t(bytes[e + 1]), rd = std::uint8_t(bytes[e + 2]);
        if (d.bitCount <= 8) d.palette.push_back(Rgb(rd, g, b));
    }
    at += entries * paletteEntrySize;
    // Counted from the checked sizes; the image size field in the header is not consulted.
    std::uint64_t need = std::uint64_t(StrideOf(width, d.bitCount)) * std::uint64_t(height);
    if (need > bytes.size() - at) return std::nullopt;
    d.bits.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + need));
    return d;
}

std::string WritePackedDib(const Dib& dib) {
    std::string out;
    if (!dib.IsValid()) return out;
    // Bytes beyond the last row are left out.
    size_t bitsSize = size_t(dib.Stride()) * size_t(dib.height);
    PutLe(out, 40, 4);
    PutLe(out, std::uint32_t(dib.width), 4);
    // A negative height marks top-down rows, which ReadPackedDib turns back into the flag.
    PutLe(out, std::uint32_t(dib.topDown ? -dib.height : dib.height), 4);
    PutLe(out, 1, 2);
    PutLe(out, std::uint32_t(dib.bitCount), 2);
    PutLe(out, 0, 4);
    PutLe(out, std::uint32_t(bitsSize), 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    // The real count is written so that a short palette reads back at its own length.
    PutLe(out, dib.bitCount <= 8 ? std::uint32_t(dib.palette.size()) : 0, 4);
    PutLe(out, 0, 4);
    if (dib.bitCount <= 8) {
        for (ColorRef c : dib.palette) {
            out.push_back(char((c >> 16) & 0xFF));
            out.push_back(char((c >> 8) & 0xFF));
            out.push_back(char(c & 0xFF));
            out.push_back(0);
        }
    }
    out.append(reinterpret_cast<const char*>(dib.bits.data()), bitsSize);
    return out;
}

}  // namespace qrx
