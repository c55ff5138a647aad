// JPEG pictures decoded into device-independent bitmaps. Whatever the
// input, the library is let decode no more blocks than the costliest
// ordinary picture of the largest frame visits, and the decode gives a
// picture or a reason, never both or neither.
#include <cstdlib>

#include "engine/document/pictures/jpeg.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::int64_t before = JpegBlocksDecoded();
    JpegFailure failure;
    std::unique_ptr<qrx::Dib> dib = JpegBytesToDib(0, qrxfuzz::Bytes(data, size), &failure);
    if (JpegBlocksDecoded() - before > kMaxJpegScanBlocks) std::abort();
    if ((dib != nullptr) == (failure.kind != JpegFailureKind::kNone)) std::abort();
    if (!dib && failure.cause.empty()) std::abort();
    return 0;
}
