// Figure document files: opened as a file of their own and embedded in a
// container (both list layouts), then every page visited.
#include <cstdio>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "fuzz/fuzz_env.h"

namespace {

void VisitPages(GFILE_DATA& doc) {
    int n = doc.GetPageCount();
    for (int i = 0; i < n; ++i) doc.GotoPage(i);
    if (n > 0) doc.GotoPage(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    ResetArchiveStateForTest(3);
    FigureStreamVersion = kFigureStreamVersionCurrent;
    CreateSessionTempFolder();
    const std::string_view bytes = qrxfuzz::Bytes(data, size);
    if (qrxfuzz::WriteInput("C:\\DOC\\IN.KFM", bytes)) {
        GFILE_DATA doc(0, "C:\\DOC\\IN.KFM", 0, nullptr, nullptr, false);
        VisitPages(doc);
    }
    // Embedded a few bytes into a container, so offsets count from there.
    if (qrxfuzz::WriteInput("C:\\DOC\\PKG.BIN", std::string("head") + std::string(bytes))) {
        for (int mode : {2, 3}) {
            int h = FioOpenRead("C:\\DOC\\PKG.BIN");
            if (h < 0) break;
            FioSeek(h, 4, SEEK_SET);
            GFILE_DATA doc(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, mode);
            VisitPages(doc);
            FioClose(h);
        }
    }
    RemoveSessionTempFolder();
    return 0;
}
