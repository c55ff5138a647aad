// The layers and pictures that records 0x0901 and 0x0A01 bring.
#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/adtext.h"
#include "engine/document/pictures/fig_picframe.h"

// Opens the entry layer embedded in a package and places the pending pictures of one key on the
// entry and form layers. Both functions draw on the shared Package() state, one for the layer's
// offset, the other for the picture list, and neither returns a result to its caller.
void LoadAdPicData(qrx::Hwnd owner, const char* workName, const char* packagePath, int handle,
                   std::unique_ptr<GFILE_DATA>& entry) {
    const int32_t offset = Package().EntryLayerOffset;
    if (offset == 0 || handle < 0) return;
    // The handle belongs to the caller, so its position is put back below whether or not the layer
    // opens.
    const int64_t back = FioTell(handle);
    if (FioSeek(handle, offset, SEEK_SET) == offset) {
        // Built aside, so a failed open leaves the caller's entry as it was.
        auto layer = std::make_unique<GFILE_DATA>(owner, workName, packagePath, -1, GFILE_DATA::MODE_EMBEDDED_ENTRY);
        if (layer->OpenEmbedded(workName, packagePath, handle, GFILE_DATA::MODE_EMBEDDED_ENTRY) == 0)
            entry = std::move(layer);
        else
            WriteDbgLog("LoadAdPicData: entry layer record not readable");
    }
    FioSeek(handle, back, SEEK_SET);
}

void LoadAdObjectsForKey(uint32_t key, const char* packagePath, GFILE_DATA* entry, GFILE_DATA* form) {
    if (!entry || !form || !entry->List1() || !form->List1()) return;
    int handle = -1;
    for (KJpg& picture : Package().KJpgAry) {
        if (!picture.pending || picture.key != key) continue;
        // Opened at the first match and reused; without matching pictures no file is opened.
        if (handle < 0) {
            // Keeps the earlier error value from being overwritten by this open.
            const int saved = FioError;
            handle = FioOpenRead(packagePath);
            FioError = saved;
            if (handle < 0) return;
        }
        if (!PlaceAdPicture(picture, handle, *entry->List1(), *form->List1())) {
            char line[120];
            std::snprintf(line, sizeof line, "LoadAdObjectsForKey: picture at %d not placed (frame %u)",
                          int(picture.offset), unsigned(picture.frame));
            WriteDbgLog(line);
        }
    }
    if (handle >= 0) FioClose(handle);
}
