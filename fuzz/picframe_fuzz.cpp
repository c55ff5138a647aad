// The picture-frame loaders: the input stored as the file a bound value
// names (first byte: a metafile, a bitmap file, a JPEG picture or a
// single-object file of the site folder), loaded by the frame, placed and
// drawn.
#include <memory>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/pictures/fig_picframe.h"
#include "fuzz/fuzz_env.h"
#include "platform/gdi/recording_dc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    ResetSysEnvForTest();
    FigureStreamVersion = kFigureStreamVersionCurrent;
    SetRootAndSite("C:\\ROOT", "SITE");
    SetSystemDir("C:\\SYS\\");
    CreateSessionTempFolder();
    const std::string w = GetSessionTempFolder();
    const std::string_view bytes = qrxfuzz::Bytes(data + 1, size - 1);
    std::string path, value;
    switch (data[0] % 4) {
        case 0:
            path = w + "\\plan.wmf", value = "plan.wmf";
            break;
        case 1:
            path = w + "\\scan.bmp", value = "scan.bmp";
            break;
        case 2:
            path = w + "\\photo.jpg", value = "x(photo.jpg)";
            break;
        default: {
            MakeSysPathStr(path, SP_DIR_SITE, "obj", "KGG");
            value = "obj";
            break;
        }
    }
    if (qrxfuzz::WriteInput(path, bytes)) {
        qrxfuzz::WriteInput("C:\\DOC\\KEEP", "");
        GFILE_DATA doc(0, "C:\\DOC\\P.KFM", -1, nullptr, nullptr, false);
        CMD_OBJ link;
        link.value = value;
        GGCX_DATA frame(&doc);
        frame.SetFrame(qrx::Rect{0, 0, 1000, 800});
        frame.SetLink(&link);
        frame.LoadPicture();
        frame.CalcPictureRect();
        qrx::RecordingDc dc;
        frame.Draw(dc, 0, qrx::Rect{0, 0, 2000, 2000});
        GGCX_DATA copy(frame);
        copy.SetLink(&link);
        copy.LoadPicture();
    }
    RemoveSessionTempFolder();
    return 0;
}
