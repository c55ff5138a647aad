// Document packages: the whole reader over a file holding the input.
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kPath = "C:\\DOCS\\in.wqd";
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    ResetPackageState();
    GetEditingSealList() = XHanAry();
    if (!qrxfuzz::WriteInput(kPath, qrxfuzz::Bytes(data, size))) return 0;
    int h = FioOpenRead(kPath);
    if (h < 0) return 0;
    int n = ReadDocumentPackage(1, h);
    if (n > 0) {
        // Every entry the reader accepted must be reachable.
        for (int i = 0; i <= n + 1; ++i) SeekAttachment(h, i);
        FioClose(h);
    }
    DeleteExtractedAttachments();
    ResetPackageState();
    return 0;
}
