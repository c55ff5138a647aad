#include "engine/document/package/memfile.h"

#include <cstdio>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_p.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/package/package_writer_p.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/work_files.h"

using namespace package_writer_detail;

namespace {

// Name of the entry layer read from an image (never written as a file).
constexpr const char* kImageLayerName = "KFM2.WRK";

std::string& ImagePath() {
    static std::string path;
    return path;
}

// What an image holds, read whole before anything is applied.
struct ImageContents {
    std::vector<TADTXT> values;
    int64_t entryOffset = 0;  // payload of the last usable record 0x0901
};

bool ReadImage(int h, ImageContents& image) {
    const int64_t size = FioFileSize(h);
    unsigned char head[4];
    if (size < 4 || FioRead(h, head, 4) != 4) return false;
    RecordReader r(head, 4);
    if (r.U16() != kPackageMagic || r.U16() != kPackageVersion) return false;
    while (FioTell(h) != size) {
        RecordHead rec;
        if (!ReadRecordHead(h, size, rec)) return false;
        if (rec.id == WQDID_ADTXT) {
            TADTXT t;
            t.attribute = int16_t(rec.attr);
            if (!package_detail::ReadTextBytes(h, rec.length, t.text)) return false;
            image.values.push_back(std::move(t));
        } else if (rec.id == WQDID_ADPIC && rec.length >= 16) {
            image.entryOffset = rec.payload;
        }
        const int64_t next = rec.payload + int64_t(rec.length);
        if (FioSeek(h, next, SEEK_SET) != next) return false;
    }
    return true;
}

// The image's entry layer with every page taken out of the image file.
std::unique_ptr<GFILE_DATA> ReadImageLayer(qrx::Hwnd window, const char* path, int h, int64_t offset) {
    std::string name;
    MakeSysPathStr(name, SP_DIR_TEMP, kImageLayerName, nullptr);
    if (FioSeek(h, offset, SEEK_SET) != offset) return nullptr;
    auto layer = std::make_unique<GFILE_DATA>(window, name.c_str(), path, -1, GFILE_DATA::MODE_EMBEDDED_ENTRY);
    if (layer->OpenEmbedded(name.c_str(), path, h, GFILE_DATA::MODE_EMBEDDED_ENTRY) != 0) return nullptr;
    for (int i = 0; i < layer->GetPageCount(); ++i) {
        if (layer->GotoPage(i) != 0) return nullptr;
        layer->SetChanged(true);
    }
    if (layer->GotoPage(0) != 0) return nullptr;
    return layer;
}

}  // namespace

std::string WorkingStateImagePath() {
    // Not in the working folder, whose every file is stored into the package.
    std::string& path = ImagePath();
    if (path.empty()) {
        // A name of this process's own, made once and replaced at each save.
        int h = gfile_detail::CreateUniqueFile(qrx::TempFolder(), "ZU_DOC", "WQD", path);
        if (h >= 0) {
            FioClose(h);
            qrx::ClaimWorkFile(path);
        }
    }
    return path;
}

void RemoveWorkingStateImage() {
    std::string& path = ImagePath();
    if (!path.empty()) qrx::DeleteFileAt(path);
    path.clear();
}

int WriteWorkingStateImage(const char* source, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                           std::string& path, const std::vector<KeptEntryLayer>& kept) {
    path = WorkingStateImagePath();
    if (path.empty()) {
        FioError = FIO_CREATE_FAILED;
        return 0;
    }
    // Every value goes into the image, not only the edited ones: a value
    // the user left as the package brought it is found nowhere else when
    // the image is read back into a document opened afresh.
    Tkdats all(5, 0, 5);
    if (items) {
        all.items = items->items;
        for (Tkdat& k : all.items) k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    }
    return AppendTxtToFile(source, path.c_str(), items ? &all : nullptr, entry, form, false, kept);
}

bool LoadMemFile(qrx::Hwnd window, const char* path, Tkdats& items, std::unique_ptr<GFILE_DATA>& entry) {
    int h = FioOpenRead(path);
    if (h < 0) return false;
    ImageContents image;
    bool ok = ReadImage(h, image);
    std::unique_ptr<GFILE_DATA> layer;
    if (ok && image.entryOffset != 0) {
        layer = ReadImageLayer(window, path, h, image.entryOffset);
        ok = layer != nullptr;
    }
    FioClose(h);
    if (!ok) {
        WriteDbgLog("LoadMemFile: not a whole package");
        if (!FioError) FioError = FIO_SHORT_READ;
        return false;
    }
    // No reset to the initial values: the image holds every value it was
    // written with, and an item it does not name keeps the value it has.
    if (layer) entry = std::move(layer);
    ApplyAdTxtValues(image.values, items, true);
    ClearAdTxtList();
    return true;
}
