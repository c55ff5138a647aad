// JPEG pictures decoded into device-dependent bitmaps.
#include "engine/document/pictures/jpeg.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<qrx::Dib> dib = JpegBytesToDib(0, qrxfuzz::Bytes(data, size));
    return 0;
}
