/*
 * Stores a document, its form and its attachments in a note's archive, all under the member name
 * NoteMemberName builds and told apart by the archive kind. That kind is shared state: code that
 * selects another one must set it back before it returns. Attachments travel as a single pack,
 * written to a temporary file by WriteAttachmentPack and then stored as one member.
 * LoadAttachmentsFromNote goes the other way: ReadAttachmentPack walks the pack and hands each
 * file to a callback that makes a working copy and lists it in the package.
 */
#include "engine/library/notes/note_archive.h"

#include <algorithm>
#include <cstring>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_copy.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/held_files.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/library/tree/mtree.h"
#include "engine/setup/site/plain_name.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace {

constexpr unsigned kMsgAttachmentsChanged = 0x2008;
constexpr size_t kBlock = 32000;

void PostAttachmentsChanged() {
    if (const qrx::Hwnd host = HostViewWindow()) qrx::PostMessage(host, kMsgAttachmentsChanged, 0, 0);
}

bool Put16(int fd, uint16_t v) {
    // Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12. Get16 reads it
    // back the same way.
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return qrx::FileWrite(fd, b, 2) == 2;
}
bool Put32(int fd, uint32_t v) {
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return qrx::FileWrite(fd, b, 4) == 4;
}

// Reads within the bytes left of the pack.
struct PackReader {
    int fd;
    int64_t left;
    bool Get(void* buf, size_t n) {
        // The pack may lie inside a larger file, so a length past its end is refused before any
        // byte beyond it is read.
        if (int64_t(n) > left) return false;
        if (qrx::FileRead(fd, buf, n) != long(n)) return false;
        left -= int64_t(n);
        return true;
    }
    bool Get16(uint16_t& v) {
        unsigned char b[2];
        if (!Get(b, 2)) return false;
        v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool Get32(uint32_t& v) {
        unsigned char b[4];
        if (!Get(b, 4)) return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool Skip(uint32_t n) {
        if (int64_t(n) > left) return false;
        if (qrx::FileSeek(fd, n, SEEK_CUR) < 0) return false;
        left -= int64_t(n);
        return true;
    }
};

// Copies a file's bytes after the tag header; false on a short copy.
bool CopyInto(int dst, int src, int64_t length) {
    std::vector<char> buf(size_t(std::min<int64_t>(length, int64_t(kBlock))) + 1);
    while (length > 0) {
        const size_t n = size_t(std::min<int64_t>(length, int64_t(kBlock)));
        if (qrx::FileRead(src, buf.data(), n) != long(n)) return false;
        if (qrx::FileWrite(dst, buf.data(), n) != long(n)) return false;
        length -= int64_t(n);
    }
    return true;
}

}  // namespace

std::string NoteMemberName(const MNote& note, const char* key) {
    std::string m = note.GetName();
    // The byte 1 keeps the parts apart: note "AB" with key "C" and note "A" with key "BC" get
    // different members. An empty key still adds the byte, a null one does not.
    if (key) {
        m += '\x01';
        m += key;
    }
    return m;
}

int WriteAttachmentPack(int fd, const std::vector<PackSource>& sources) {
    // The count goes out before any source is opened, so it is an upper bound: a source skipped
    // below has no entry. The reader also stops at the first word that is not the entry mark.
    bool ok = Put16(fd, kPackMagic) && Put16(fd, uint16_t(sources.size()));
    for (const PackSource& s : sources) {
        if (!ok) break;
        int src = -1;
        int64_t size = -1;
        uint64_t length = 0;
        // Below 0 fails the whole pack, 0 means to read the file at path, and above 0 src is open
        // on the held bytes and length gives their size.
        const int held = s.held >= 0 ? OpenHeldAttachment(size_t(s.held), src, length) : 0;
        if (held < 0) {
            // Left out, the document would go without its file unsaid.
            ok = false;
            break;
        }
        if (held > 0) {
            size = int64_t(length);
        } else {
            src = qrx::FileOpen(s.path, qrx::kOpenRead);
            if (src < 0) continue;
            size = qrx::FileSize(src);
        }
        if (size < 0 || size > int64_t(UINT32_MAX)) {
            qrx::FileClose(src);
            continue;
        }
        const uint32_t nameLength = uint32_t(s.title.size() + 1);
        // An entry is the mark, the tagged name, the tagged file and a zero tag. Title "ab" with a
        // 5-byte file takes 2 + 2 + 4 + 3 + 2 + 4 + 5 + 2 = 24 bytes, the name counted with its
        // NUL. The first failed write ends the chain, and src is still closed after it.
        ok = Put16(fd, kPackEntryMark) && Put16(fd, kPackTagName) && Put32(fd, nameLength) &&
             qrx::FileWrite(fd, s.title.c_str(), nameLength) == long(nameLength) && Put16(fd, kPackTagFile) &&
             Put32(fd, uint32_t(size)) && CopyInto(fd, src, size) && Put16(fd, 0);
        qrx::FileClose(src);
    }
    ok = ok && Put16(fd, 0);
    return ok ? 0 : -1;
}

int ReadAttachmentPack(int fd, int64_t size, const PackFileTaker& take) {
    PackReader r{fd, size};
    uint16_t magic = 0, count = 0;
    if (!r.Get16(magic)) return -2;
    if (magic != kPackMagic) return -1;
    // From here on damage is no error: the walk ends with 0 and the files already handed over
    // stand.
    if (!r.Get16(count)) return 0;
    std::string name;
    std::vector<char> buf;
    for (unsigned e = 0; e < count; ++e) {
        uint16_t mark = 0;
        if (!r.Get16(mark) || mark != kPackEntryMark) break;
        for (;;) {
            uint16_t tag = 0;
            uint32_t length = 0;
            if (!r.Get16(tag)) return 0;
            if (tag == 0) break;
            if (!r.Get32(length)) return 0;
            if (tag == kPackTagName && length <= kPackNameMax) {
                buf.assign(size_t(length) + 1, '\0');
                if (!r.Get(buf.data(), length)) return 0;
                // Takes the text up to its first NUL; the buffer has one more zero byte than the
                // stored length, so a name stored without a NUL ends too.
                name.assign(buf.data());
            } else if (tag == kPackTagFile && int64_t(length) <= r.left) {
                const int64_t at = qrx::FileSeek(fd, 0, SEEK_CUR);
                take(name, fd, length);
                // Past the file's bytes, whatever the taker read of them.
                if (at < 0 || qrx::FileSeek(fd, at + int64_t(length), SEEK_SET) < 0) return 0;
                r.left -= int64_t(length);
            } else if (!r.Skip(length)) {
                // A name longer than any title, an unknown tag: skipped by its
                // length; one that runs past the pack ends it.
                return 0;
            }
        }
    }
    return 0;
}

int SaveDocumentToNote(GFILE_DATA* entry, const MNote& note, const char* key) {
    if (!entry) return 0;
    const std::string member = NoteMemberName(note, key);
    // Selects no kind itself, so the entry kind must be the current one; SaveFormToNote sets that
    // back after its own copy.
    return CopyFigureFile(entry, note.GetArchivePath(), member.c_str(), -1, true) == 0 ? 0 : -1;
}

int SaveFormToNote(GFILE_DATA* form, const MNote& note, const char* key, bool force) {
    if (!form) return 0;
    const std::string member = NoteMemberName(note, key);
    int r = 0;
    if (!key) {
        if (form->IsChanged()) {
            SelectArchiveKind(ARCHIVE_KIND_FORM);
            r = CopyFigureFile(form, note.GetArchivePath(), member.c_str(), -1, true) == 0 ? 0 : -1;
            SelectArchiveKind(ARCHIVE_KIND_ENTRY);
        } else if (IsArchiveMemberOfKind(note.GetArchivePath(), member.c_str(), ARCHIVE_KIND_FORM)) {
            // With no key, an unchanged form is not stored, and a copy from an earlier save is
            // removed so that the note does not keep an outdated form.
            r = RemoveArchiveMemberOfKind(note.GetArchivePath(), member.c_str(), ARCHIVE_KIND_FORM) == 0 ? 0 : -1;
        }
        return r;
    }
    if (force || form->IsChanged()) {
        SelectArchiveKind(ARCHIVE_KIND_FORM);
        r = CopyFigureFile(form, note.GetArchivePath(), member.c_str(), -1, true) == 0 ? 0 : -1;
        SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    }
    return r;
}

int SaveAttachmentsToNote(const MNote& note, const char* key) {
    PackageState& p = Package();
    const bool held = DocumentFilesHeld() && HeldFilesFrom() != HeldFrom::WorkingCopies;
    std::vector<PackSource> sources;
    for (uint16_t index : p.AttachmentOrder) {
        if (index >= p.KDocAry.size()) continue;
        const KDoc& d = p.KDocAry[index];
        // Bit 0 marks an attached file; LoadAttachmentsFromNote sets it on the ones it adds.
        if (!(d.attribute & 1)) continue;
        std::string path;
        MakeTempPath(path, d.tempName);
        // A document that takes no edits stores its files as it holds them,
        // whatever changed their working copies.
        sources.push_back({d.title, path, held ? int(index) : -1});
    }
    const std::string member = NoteMemberName(note, key);
    if (sources.empty()) {
        // Without a key, a pack left from an earlier save is removed, or its files would come back
        // at the next load. With a key the archive is left as it is.
        if (key) return 0;
        if (!IsArchiveMemberOfKind(note.GetArchivePath(), member.c_str(), ARCHIVE_KIND_ATTACH)) return 0;
        return RemoveArchiveMemberOfKind(note.GetArchivePath(), member.c_str(), ARCHIVE_KIND_ATTACH) == 0 ? 0 : -1;
    }
    std::string packName;
    const int fd = CreateAttachmentCopy("KFZ.TMP", packName);
    if (fd < 0) return -1;
    const std::string packPath = TempPathOf(packName);
    const bool written = WriteAttachmentPack(fd, sources) == 0;
    const bool closed = qrx::FileClose(fd) == 0;
    int r = -1;
    // A failed close counts like a failed write, so a pack that may be incomplete does not reach
    // the archive. The temporary file goes in both cases.
    if (written && closed) {
        SelectArchiveKind(ARCHIVE_KIND_ATTACH);
        r = ArchiveStoreMember(note.GetArchivePath(), member.c_str(), packPath.c_str(), nullptr) == 0 ? 0 : -1;
        RestoreArchiveKind();
    }
    DeleteAttachmentCopy(packPath);
    return r;
}

void LoadAttachmentsFromNote(const char* archiveBase, const char* member) {
    if (!AttachmentsWritable()) return;
    PackageState& p = Package();
    const bool had = p.AttachmentOrder.size() > 1;
    const uint16_t shown = p.AttachmentOrder.empty() ? 0 : p.AttachmentOrder.front();
    // Keeps the first entry and drops the attachments from the order alone. KDocAry is not
    // shortened, so the kept index stays valid and the new files are appended behind the old ones.
    p.AttachmentOrder.assign(1, shown);

    SelectArchiveKind(ARCHIVE_KIND_ATTACH);
    int size = 0;
    const int at = ArchiveFindMember(archiveBase, member, &size);
    int fd = -1;
    int64_t start = 0;
    if (at == ARCHIVE_IN_SPLIT_FILE) {
        fd = ArchiveOpen(kArchiveSplitFile);
        start = kSplitHeaderSize;
    } else if (at > 0) {
        fd = ArchiveOpen(archiveBase);
        start = at;
    }
    // A note without a pack ends here too. The list was cut down above, so the window is told if
    // it held files before.
    if (fd < 0 || size < 0 || qrx::FileSeek(fd, start, SEEK_SET) != start) {
        if (fd >= 0) qrx::FileClose(fd);
        RestoreArchiveKind();
        if (had) PostAttachmentsChanged();
        return;
    }
    const int r = ReadAttachmentPack(fd, size, [&](const std::string& name, int src, uint32_t length) {
        // The list holds what the package format can index and the viewer
        // can show; further files of a damaged pack are passed over.
        if (p.AttachmentOrder.size() >= kMaxAttachments || p.KDocAry.size() >= 0xFFFF) return;
        // The title names the copy only when it is a plain name of the
        // temporary folder; a broken double-byte character could otherwise
        // carry a separator into the path.
        std::string fileName = SanitizeFileName(name);
        if (!IsPlainBaseName(fileName)) fileName = qrx::SJ("添付ファイル");
        std::string tempName;
        const int dst = CreateAttachmentCopy(fileName, tempName);
        if (dst < 0) return;
        const bool copied = CopyInto(dst, src, length);
        const bool closed = qrx::FileClose(dst) == 0;
        const std::string path = TempPathOf(tempName);
        if (!copied || !closed) {
            DeleteAttachmentCopy(path);
            return;
        }
        KDoc d;
        d.attribute = 1;
        d.name = name;
        d.title = name;
        d.tempName = tempName;
        Tkmx m;
        m.bodyOffset = -1;
        m.icon = LookupAttachmentIcon(path);
        // The index is taken before KDocAry grows, so it points at the entry added next; the limit
        // tested above keeps it within 16 bits. TkmxAry gets its entry at the same time to stay in
        // step.
        p.AttachmentOrder.push_back(uint16_t(p.KDocAry.size()));
        p.KDocAry.push_back(std::move(d));
        p.TkmxAry.push_back(m);
    });
    qrx::FileClose(fd);
    RestoreArchiveKind();
    // A damaged pack is only ever a change of the list, never the request
    // to send the document (0x200A).
    if (r == 0 || had) PostAttachmentsChanged();
}
