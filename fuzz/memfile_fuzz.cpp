// The working-state image: read back over a set of items and an entry
// layer; an image that reads is written again from what it gave and that
// one read too.
#include <memory>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/package/memfile.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kPath = "C:\\DOCS\\IMAGE.MEM";
    qrxfuzz::ResetDocumentRun();
    if (qrxfuzz::WriteInput(kPath, qrxfuzz::Bytes(data, size))) {
        Tkdats items(0, 0, 5);
        std::unique_ptr<GFILE_DATA> entry;
        if (LoadMemFile(0, nullptr, kPath, items, entry)) {
            // The image is itself a package: write one of it and read that.
            std::string image;
            if (WriteWorkingStateImage(kPath, &items, entry.get(), nullptr, image) == 1) {
                Tkdats again(0, 0, 5);
                std::unique_ptr<GFILE_DATA> entry2;
                LoadMemFile(0, kPath, image.c_str(), again, entry2);
            }
        }
    }
    ResetPackageState();
    RemoveSessionTempFolder();
    return 0;
}
