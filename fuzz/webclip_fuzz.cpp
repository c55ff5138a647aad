// The WEB clip strip: a clip package without its server-information
// record. A clip that fails must leave no work file; one that passes is
// never longer than the clip.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_env.h"
#include "host/clip/web_clip.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    constexpr const char* kClip = "C:\\TEMP\\wqdclip.tmp";
    constexpr const char* kWork = "C:\\TEMP\\wqdcwrk.tmp";
    if (!qrxfuzz::WriteInput(kClip, qrxfuzz::Bytes(data, size))) return 0;
    std::string info;
    int r = StripServerInfoRecord(kClip, kWork, info);
    if (r == 3 && qrx::FileExists(kWork)) std::abort();
    if (r == 0) {
        int fd = qrx::FileOpen(kWork, qrx::kOpenRead);
        if (fd < 0) std::abort();
        int64_t n = qrx::FileSize(fd);
        qrx::FileClose(fd);
        if (n < 4 || static_cast<size_t>(n) > size) std::abort();
    }
    return 0;
}
