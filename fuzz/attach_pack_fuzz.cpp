// A note's attachment pack. First byte even: the pack reader alone, whose
// taker must never be asked for more bytes than the pack holds; odd: the
// pack stored as a note's member and loaded into the open package, whose
// attachments must be plain names in the temporary folder and whose display
// order must name only entries of the list.
#include <cstdlib>
#include <string>

#include "engine/document/archive/archive.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/library/notes/note_archive.h"
#include "engine/setup/site/plain_name.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr const char* kIn = "C:\\TEMP\\PACK.BIN";
    qrxfuzz::ResetDocumentRun();
    if (!qrxfuzz::WriteInput(kIn, qrxfuzz::Bytes(data + 1, size - 1))) return 0;
    if (data[0] % 2 == 0) {
        const int fd = qrx::FileOpen(kIn, qrx::kOpenRead);
        if (fd < 0) return 0;
        int64_t left = int64_t(size - 1);
        ReadAttachmentPack(fd, left, [&](const std::string&, int h, uint32_t n) {
            const int64_t at = qrx::FileSeek(h, 0, SEEK_CUR);
            if (at < 0 || at + int64_t(n) > int64_t(size - 1)) std::abort();
            char buf[64];
            qrx::FileRead(h, buf, n < sizeof buf ? n : sizeof buf);
        });
        qrx::FileClose(fd);
        return 0;
    }
    SelectArchiveKind(ARCHIVE_KIND_ATTACH);
    const int stored = ArchiveStoreMember("C:\\TEMP\\NOTE", "M", kIn, nullptr);
    RestoreArchiveKind();
    if (stored != 0) return 0;
    PackageState& p = Package();
    p.KDocAry.assign(1, KDoc{});
    p.TkmxAry.assign(1, Tkmx{});
    p.AttachmentOrder.assign(1, 0);
    LoadAttachmentsFromNote("C:\\TEMP\\NOTE", "M");
    if (p.KDocAry.size() != p.TkmxAry.size() || p.AttachmentOrder.size() > kMaxAttachments) std::abort();
    for (uint16_t i : p.AttachmentOrder)
        if (i >= p.KDocAry.size()) std::abort();
    for (size_t i = 1; i < p.KDocAry.size(); ++i) {
        const KDoc& d = p.KDocAry[i];
        if (!IsPlainBaseName(d.tempName) || !qrx::FileExists(TempPathOf(d.tempName))) std::abort();
    }
    DeleteExtractedAttachments();
    return 0;
}
