#pragma once
// Device-independent bitmaps: rows of pixels with an optional palette, as
// pictures are kept in memory and stored inside documents.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace qrx {

struct Dib {
    int width = 0;
    int height = 0;                  // number of rows, positive
    bool topDown = false;            // rows stored top row first; else bottom row first
    int bitCount = 24;               // 1, 4, 8, 16 (5-5-5), 24 or 32
    std::vector<ColorRef> palette;   // 1, 4 and 8 bits
    std::vector<std::uint8_t> bits;  // height rows of Stride() bytes

    // Bytes per row: rows are padded to four bytes.
    int Stride() const;
    // Sizes, bit count, palette and bits agree.
    bool IsValid() const;
    // Colour of the pixel in column x of row y counted from the top;
    // CLR_INVALID outside or for an invalid bitmap.
    ColorRef PixelAt(int x, int y) const;
    // Row y counted from the top as 0xFFRRGGBB words (width of them).
    void RowToArgb(int y, std::uint32_t* out) const;

    // A bitmap of the size with zeroed bits (black, or palette entry 0),
    // or an empty one when the size is out of range.
    static Dib Create(int width, int height, int bitCount, bool topDown = false);
    void SetPixel(int x, int y, ColorRef c);  // 24 and 32 bits only
};

// Largest side accepted from outside input.
constexpr int kMaxDibSide = 65535;

// Reads a packed bitmap: an information header (40 bytes or larger, or the
// 12-byte core header), the palette, then the bits. Uncompressed bitmaps
// only; every size is checked against the bytes present.
std::optional<Dib> ReadPackedDib(std::string_view bytes);
// Writes a packed bitmap with the 40-byte header.
std::string WritePackedDib(const Dib& dib);

}  // namespace qrx
