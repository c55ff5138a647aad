// Packed bitmaps: read, every pixel asked for, written and read back the
// same.
#include <cstdlib>

#include "fuzz/fuzz_env.h"
#include "platform/gdi/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<qrx::Dib> dib = qrx::ReadPackedDib(qrxfuzz::Bytes(data, size));
    if (!dib) return 0;
    // What the reader hands out is whole.
    if (!dib->IsValid()) std::abort();
    std::vector<std::uint32_t> row(size_t(dib->width));
    for (int y = 0; y < dib->height; ++y) {
        dib->RowToArgb(y, row.data());
        dib->PixelAt(0, y);
        dib->PixelAt(dib->width - 1, y);
    }
    dib->PixelAt(-1, 0);
    dib->PixelAt(dib->width, dib->height);
    std::optional<qrx::Dib> back = qrx::ReadPackedDib(qrx::WritePackedDib(*dib));
    if (!back || back->width != dib->width || back->height != dib->height || back->bitCount != dib->bitCount)
        std::abort();
    return 0;
}
