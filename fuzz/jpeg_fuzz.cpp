// JPEG pictures decoded into device-dependent bitmaps. Whatever the input,
// the library is let decode no more blocks than its bytes allow (its
// picture data lies inside it, so its size allows at least as much).
#include <cstdlib>

#include "engine/document/pictures/jpeg.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::int64_t before = JpegBlocksDecoded();
    std::unique_ptr<qrx::Dib> dib = JpegBytesToDib(0, qrxfuzz::Bytes(data, size));
    if (JpegBlocksDecoded() - before > JpegBlockAllowance(std::int64_t(size))) std::abort();
    return 0;
}
