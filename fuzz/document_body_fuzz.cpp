// The viewer's reader of a document entry's body (a switch to document n):
// the input read as a package, then the body of each of its first entries
// read as the page view reads it.
#include <cstdint>

#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/switching/document_switch.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kIn = "C:\\DOCS\\IN.WQD";
    qrxfuzz::ResetDocumentRun();
    if (!qrxfuzz::WriteInput(kIn, qrxfuzz::Bytes(data, size))) return 0;
    SetCurrentPackagePath(kIn);
    int h = FioOpenRead(kIn);
    const int count = h >= 0 ? ReadDocumentPackage(0, h) : 0;
    if (count > 0) FioClose(h);
    for (int n = 0; n < count && n < 4; ++n) {
        h = FioOpenRead(kIn);
        if (h < 0) break;
        const int kind = SeekAttachment(h, n);
        if (kind >= 0 && !(kind & 1)) ReadDocumentBodyOnly(0, h, n);
        FioClose(h);
    }
    ResetPackageState();
    DeleteExtractedAttachments();
    RemoveSessionTempFolder();
    return 0;
}
