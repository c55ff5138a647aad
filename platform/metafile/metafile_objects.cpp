/*
 * Reduces a bitmap pattern to one solid brush by averaging red, green and blue separately over at
 * most its first 64 rows and 64 columns.
 */
#include <algorithm>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/metafile/metafile_p.h"

namespace qrx::metafile {

Brush PatternBrush(std::string_view packedDib) {
    std::optional<Dib> dib = ReadPackedDib(packedDib);
    if (!dib) return Brush::Solid(0x808080);
    // Patterns are small (8 x 8 as a rule); a large one is sampled.
    const int w = std::min(dib->width, 64), h = std::min(dib->height, 64);
    std::vector<std::uint32_t> row(size_t(dib->width));
    std::uint64_t r = 0, g = 0, b = 0;
    for (int y = 0; y < h; ++y) {
        dib->RowToArgb(y, row.data());
        for (int x = 0; x < w; ++x) {
            r += (row[size_t(x)] >> 16) & 0xFF;
            g += (row[size_t(x)] >> 8) & 0xFF;
            b += row[size_t(x)] & 0xFF;
        }
    }
    // An 8 x 8 pattern, half white and half black, sums to 8160 per channel; 8160 / 64 gives 127.
    std::uint64_t n = std::uint64_t(w) * std::uint64_t(h);
    return Brush::Solid(Rgb(int(r / n), int(g / n), int(b / n)));
}

}  // namespace qrx::metafile
