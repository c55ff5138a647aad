#include "engine/document/package/memfile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/fio_failure.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_p.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/package/package_writer_p.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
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

// An attached file of an image: its entry and where its bytes lie.
struct ImageAttachment {
    KDoc doc;  // no copy yet
    int64_t body = 0;
    uint64_t size = 0;
    bool readable = false;  // its record read as the format says
};

// What an image holds, read whole before anything is applied.
struct ImageContents {
    std::vector<TADTXT> values;
    int64_t entryOffset = 0;  // payload of the last usable record 0x0901
    std::vector<ImageAttachment> attachments;
};

// The head and settings of an attached file's record. A record that breaks
// the format leaves this one file out, not the image.
ImageAttachment ReadImageAttachment(int h, const RecordHead& rec) {
    ImageAttachment a;
    a.doc.attribute = int16_t(rec.attr);
    std::string head;
    if (rec.length < kDocPayloadFixed || !package_detail::ReadExact(h, head, kDocPayloadFixed)) {
        WriteDbgLog("LoadMemFile: an attached file without its head");
        return a;
    }
    a.doc.name = package_detail::FieldText(head, 0, 32);
    a.doc.title = package_detail::FieldText(head, 32, 60);
    RecordReader r(head);
    r.Skip(92);
    const uint32_t c = r.U32();
    uint64_t size = rec.length - kDocPayloadFixed;
    if (c > size || c > kPackageTextMax) {
        WriteDbgLog(("LoadMemFile: settings length past the record of " + a.doc.name).c_str());
        return a;
    }
    size -= c;
    a.body = rec.payload + int64_t(kDocPayloadFixed);
    a.size = size;
    const int64_t settings = a.body + int64_t(size);
    if (c > 0 && (FioSeek(h, settings, SEEK_SET) != settings || !package_detail::ReadTextBytes(h, c, a.doc.settings))) {
        WriteDbgLog(("LoadMemFile: settings not read of " + a.doc.name).c_str());
        return a;
    }
    a.readable = true;
    return a;
}

// What was wrong with the image, noted for its file (a read the system
// failed has noted its own cause).
bool ImageDamaged(int h, qrx::Cause cause, const std::string& where = std::string()) {
    if (!(FioError & FIO_READ_FAILED)) FioNoteDamaged(h, cause, where);
    return false;
}

std::string RecordAt(int64_t at) { return qrx::SJ("位置 ") + std::to_string(at) + qrx::SJ(" のレコード"); }

bool ReadImage(int h, ImageContents& image) {
    const int64_t size = FioFileSize(h);
    if (size == 0) return ImageDamaged(h, qrx::Cause::Empty);
    unsigned char head[4];
    if (size < 4 || FioRead(h, head, 4) != 4)
        return ImageDamaged(h, qrx::Cause::Damaged, qrx::SJ("一時保存の形式ではありません"));
    RecordReader r(head, 4);
    if (r.U16() != kPackageMagic || r.U16() != kPackageVersion)
        return ImageDamaged(h, qrx::Cause::Damaged, qrx::SJ("一時保存の形式ではありません"));
    while (FioTell(h) != size) {
        RecordHead rec;
        const int64_t at = FioTell(h);
        if (!ReadRecordHead(h, size, rec)) return ImageDamaged(h, qrx::Cause::Cut, RecordAt(at));
        if (rec.id == WQDID_ADTXT) {
            TADTXT t;
            t.attribute = int16_t(rec.attr);
            if (!package_detail::ReadTextBytes(h, rec.length, t.text))
                return ImageDamaged(h, qrx::Cause::Damaged, RecordAt(at));
            image.values.push_back(std::move(t));
        } else if (rec.id == WQDID_ADPIC && rec.length >= 16) {
            image.entryOffset = rec.payload;
        } else if (rec.id == WQDID_DOC && (rec.attr & 1)) {
            image.attachments.push_back(ReadImageAttachment(h, rec));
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

// How the user knows an attached file: its title, and its file name when
// that differs.
std::string AttachmentLabel(const KDoc& d) {
    if (d.name.empty() && d.title.empty()) return qrx::SJ("（名前の読めない添付ファイル）");
    if (d.title.empty() || d.title == d.name) return d.name;
    if (d.name.empty()) return d.title;
    return d.title + " (" + d.name + ")";
}

// The image's attached files behind the package's own, each only once.
// One stored file with the same bytes is one attachment whatever its
// title: the package's own stays, with the title and settings the image
// holds, as the values are taken from it.
AttachmentsNotBack RestoreAttachments(int h, const char* source, const std::vector<ImageAttachment>& attachments) {
    AttachmentsNotBack notBack;
    PackageState& p = Package();
    // The package's own attached files, each standing for one of the image.
    std::vector<size_t> own;
    bool needSource = false;
    for (uint16_t index : p.AttachmentOrder)
        if (index < p.KDocAry.size() && (p.KDocAry[index].attribute & 1)) {
            own.push_back(index);
            needSource = needSource || AttachmentInPackageOnly(index);
        }
    const int src = needSource && source && *source ? FioOpenRead(source) : -1;
    std::vector<bool> taken(own.size(), false);
    for (const ImageAttachment& a : attachments) {
        // Those of the same stored name, one of the same title first, so
        // two copies of one file keep their own titles.
        std::vector<size_t> candidates;
        for (size_t i = 0; i < own.size(); ++i)
            if (!taken[i] && DocRecordName(p.KDocAry[own[i]].name) == a.doc.name) candidates.push_back(i);
        if (!a.readable) {
            // Unread, it is left out; but while one of its name stays
            // listed, that one is not said to be gone.
            (candidates.empty() || a.doc.name.empty() ? notBack.leftOut : notBack.unchecked)
                .push_back(AttachmentLabel(a.doc));
            continue;
        }
        std::stable_partition(candidates.begin(), candidates.end(),
                              [&](size_t i) { return DocRecordTitle(p.KDocAry[own[i]].title) == a.doc.title; });
        bool there = false, unreadable = false;
        for (size_t i : candidates) {
            const AttachmentMatch m = CompareAttachment(own[i], src, h, a.body, a.size);
            unreadable = unreadable || m == AttachmentMatch::Unreadable;
            if (m != AttachmentMatch::Same) continue;
            taken[i] = true;
            KDoc& d = p.KDocAry[own[i]];
            if (DocRecordTitle(d.title) != a.doc.title) d.title = a.doc.title;
            d.settings = a.doc.settings;
            there = true;
            break;
        }
        if (there) continue;
        if (unreadable) {
            // It may be the one listed: not listed twice, nor said to be left out.
            notBack.unchecked.push_back(AttachmentLabel(a.doc));
            WriteDbgLog(("LoadMemFile: attached file not compared: " + a.doc.name).c_str());
            continue;
        }
        const int added = AttachFromFile(a.doc, h, a.body, a.size);
        if (added == -2)
            notBack.leftOut.push_back(AttachmentLabel(a.doc) +
                                      qrx::SJ("（添付ファイル数が最大ファイル数（２０）を超えました）"));
        else if (added != 0)
            notBack.leftOut.push_back(AttachmentLabel(a.doc));
        if (added != 0) WriteDbgLog(("LoadMemFile: attached file left out: " + a.doc.name).c_str());
    }
    if (src >= 0) FioClose(src);
    return notBack;
}

}  // namespace

void TellAttachmentsNotBack(qrx::Hwnd owner, const AttachmentsNotBack& notBack) {
    std::string text;
    if (!notBack.leftOut.empty())
        text = qrx::SJ("一時保存の添付ファイルを戻せませんでした。このファイルは書類に含まれません。\n") +
               package_detail::NameLines(notBack.leftOut);
    if (!notBack.unchecked.empty()) {
        if (!text.empty()) text += "\n\n";
        text += qrx::SJ(
                    "一時保存の添付ファイルを書類のものと比べられませんでした。書類にある同じ名前のファイルをそのまま使"
                    "います。\n") +
                package_detail::NameLines(notBack.unchecked);
    }
    if (!text.empty()) AppMessageBox(owner, text.c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

std::string WorkingStateImagePath() {
    // Not in the working folder, whose every file is stored into the package.
    std::string& path = ImagePath();
    // A name of this process's own, the same at each save. The host deletes
    // the image once it is stored, so the name is made, and listed, again at
    // the next save; one another process took meanwhile gives way to a new name.
    if (path.empty() || !qrx::MakeWorkFile(path)) {
        int h = gfile_detail::CreateUniqueFile(qrx::TempFolder(), "ZU_DOC", "WQD", path);
        if (h >= 0) FioClose(h);
    }
    return path;
}

void RemoveWorkingStateImage() {
    std::string& path = ImagePath();
    if (!path.empty()) qrx::DeleteFileAt(path);
    path.clear();
}

void WorkingStateValues(const Tkdats& items, Tkdats& all) {
    // Every value goes into the image, not only the edited ones: a value
    // the user left as the package brought it is found nowhere else when
    // the image is read back into a document opened afresh.
    all.items = items.items;
    for (Tkdat& k : all.items) k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
}

int WriteWorkingStateImage(const char* source, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                           std::string& path, const std::vector<KeptEntryLayer>& kept) {
    path = WorkingStateImagePath();
    if (path.empty()) {
        FioError = FIO_CREATE_FAILED;
        return 0;
    }
    Tkdats all(5, 0, 5);
    if (items) WorkingStateValues(*items, all);
    return AppendTxtToFile(source, path.c_str(), items ? &all : nullptr, entry, form, false, kept);
}

bool LoadMemFile(qrx::Hwnd window, const char* source, const char* path, Tkdats& items,
                 std::unique_ptr<GFILE_DATA>& entry, AttachmentsNotBack* notBack) {
    // Values, the layer and attached files would all change: a document
    // that takes no edits refuses the whole image.
    if (!ValuesWritable(items) || !AttachmentsWritable()) return false;
    int h = FioOpenRead(path);
    if (h < 0) return false;
    ImageContents image;
    bool ok = ReadImage(h, image);
    std::unique_ptr<GFILE_DATA> layer;
    if (ok && image.entryOffset != 0) {
        layer = ReadImageLayer(window, path, h, image.entryOffset);
        ok = layer != nullptr || ImageDamaged(h, qrx::Cause::Damaged, qrx::SJ("記入の図面"));
    }
    if (!ok) {
        FioClose(h);
        WriteDbgLog("LoadMemFile: not a whole package");
        if (!FioError) FioError = FIO_SHORT_READ;
        return false;
    }
    // The user's attached files are kept with the values: the image is
    // often all that is left of them.
    AttachmentsNotBack attached = RestoreAttachments(h, source, image.attachments);
    FioClose(h);
    // No reset to the initial values: the image holds every value it was
    // written with, and an item it does not name keeps the value it has.
    if (layer) entry = std::move(layer);
    ApplyAdTxtValues(image.values, items, true);
    ClearAdTxtList();
    if (notBack)
        *notBack = std::move(attached);
    else
        TellAttachmentsNotBack(window, attached);
    return true;
}
