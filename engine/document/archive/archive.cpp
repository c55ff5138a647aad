/*
 * Finds, stores, removes and extracts the members of a library archive, one file made of a header,
 * a name table, a size table and the bodies back to back. An operation builds an ArchiveImage,
 * whose Read loads the tables and the split list into memory. A change is made to that image
 * first, and Rewrite then writes a complete new archive to a work file and puts it in the old
 * one's place. The current kind and the path of the last split file found are kept between calls,
 * so a split file must be opened before another lookup finds a different one.
 */
#include "engine/document/archive/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/record_io.h"
#include "engine/document/archive/archive_p.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/work_files.h"

const char* const kArchiveSplitListName = "\x01_DVD_MARK_STR";

namespace {

constexpr size_t kCopyBlock = 32000;
constexpr int64_t kArchiveSizeMax = 0x7FFFFFFF;  // offsets are signed 32-bit

int g_kind = ARCHIVE_KIND_ENTRY;
int g_rememberedKind = -1;  // -1: none
// Set by ArchiveFindMember only when it answers ARCHIVE_IN_SPLIT_FILE. Other answers leave the
// earlier path standing, so it means something only right after that answer.
std::string g_lastSplitPath;

std::minstd_rand& Rng() {
    static std::minstd_rand rng{std::random_device{}()};
    return rng;
}

// Logs what was wrong with an archive and marks the read damaged.
archive_detail::ReadResult Damaged(const std::string& path, const char* what, long long value) {
    char line[400];
    std::snprintf(line, sizeof line, "archive %s damaged: %s %lld", path.c_str(), what, value);
    WriteDbgLog(line);
    // With this bit set, ArchiveStoreMember's -FioError for a damaged archive cannot come out as
    // 0, which would read as success.
    FioError |= FIO_SHORT_READ;
    return archive_detail::ReadResult::Damaged;
}

// Callers step through the text by characters, so s[i] is never a trail byte.
bool IsSeparatorAt(const std::string& s, size_t i) { return s[i] == '\\' || s[i] == '/' || s[i] == ':'; }

// Fills out from the reserved member's body, and one bad entry refuses the whole list. The count
// is the first two bytes, low byte first: 05 00 is 5 entries, while FF FF is -1 and counts as
// damage. The size test comes first, so both bytes exist when they are read.
bool ParseSplitList(const std::string& body, TDicAry& out, const std::string& path) {
    RecordReader r(body);
    // The list reader takes a negative count for none; here it is damage.
    if (body.size() < 2 || int16_t(uint8_t(body[0]) | (uint8_t(body[1]) << 8)) < 0) {
        Damaged(path, "split list count bytes", long(body.size()));
        return false;
    }
    out.Read(r, true);
    if (!r.ok()) {
        Damaged(path, "split list at byte", long(r.Position()));
        return false;
    }
    for (const TDic& e : out) {
        if (e.number < 0) {
            Damaged(path, "split entry size", e.number);
            return false;
        }
        // The value becomes a file name to open and delete: a plain name only.
        if (!archive_detail::IsSafeSplitName(e.value)) {
            Damaged(path, "split file name length", long(e.value.size()));
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- kinds and paths ----

void SelectArchiveKind(int kind) {
    // Only one level is kept. Starting from the entry kind, selecting form and then attach leaves
    // form remembered; a restore goes back to form, and a second restore does nothing.
    g_rememberedKind = g_kind;
    g_kind = kind;
}

void RestoreArchiveKind() {
    if (g_rememberedKind < 0) return;
    g_kind = g_rememberedKind;
    g_rememberedKind = -1;
}

const char* ArchiveExtension() {
    switch (g_kind) {
        case ARCHIVE_KIND_FORM:
            return "KFY";
        case ARCHIVE_KIND_ATTACH:
            return "KFZ";
        default:
            return "KFX";
    }
}

std::string ArchiveFilePath(const char* archive) {
    std::string name = archive ? archive : "";
    std::string out;
    // A plain byte search is enough here: a colon is 0x3A, below the range of CP932 trail bytes,
    // so it cannot be half of a character.
    if (name.find(':') != std::string::npos)
        out = name + "." + ArchiveExtension();
    else
        MakeSysPathStr(out, SP_DIR_SITE, name.c_str(), ArchiveExtension());
    return out;
}

namespace archive_detail {

ArchiveImage::ArchiveImage(const char* archive) : path(ArchiveFilePath(archive)) {
    size_t cut = 0;
    // Steps by whole characters because the second byte of a CP932 character can be 0x5C, the
    // backslash. Stepping by bytes could cut the folder in the middle of a character.
    for (size_t i = 0; i < path.size(); i += qrx::CharLenAt(path, i))
        if (IsSeparatorAt(path, i)) cut = i + 1;
    dir = path.substr(0, cut);
    base = path.substr(cut);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
}

ArchiveImage::~ArchiveImage() { Close(); }

void ArchiveImage::Close() {
    if (handle >= 0) FioClose(handle);
    handle = -1;
}

// Loads the tables from the start of the file and checks them before anything relies on them.
// After Ok the handle stays open, because Rewrite and the split file export copy old bodies
// through it. Members and split are emptied first, so a missing archive leaves an empty image that
// ArchiveStoreMember can fill.
ReadResult ArchiveImage::Read() {
    Close();
    members.clear();
    split.clear();
    handle = FioOpenRead(path.c_str());
    if (handle < 0) return ReadResult::Missing;

    std::string names;
    {
        RecordReader r(handle);
        magic = r.I16();
        version = r.I16();
        reserved = r.I16();
        int count = r.I16();
        int nameTableLen = r.I16();
        // A lower version number is accepted, and Rewrite writes back the magic, version and
        // reserved words as they were read.
        if (!r.ok() || magic != kArchiveMagic || version > kArchiveVersion) {
            Close();
            return ReadResult::BadHeader;
        }
        if (count < 0) return Damaged(path, "member count", count);
        if (nameTableLen < 0) return Damaged(path, "name table length", nameTableLen);
        // Five 16-bit words make the 10 header bytes, and each member has a 4-byte size. With a
        // 20-byte name table and 2 members the bodies start at 10 + 20 + 8 = 38.
        const int64_t bodyStart = 10 + int64_t(nameTableLen) + 4 * int64_t(count);
        int64_t bodyEnd = bodyStart;
        // The header has already been consumed, so its 10 bytes are taken off before comparing
        // with what remains. Checking here keeps a false count or length from sizing the buffers
        // below.
        if (uint64_t(bodyStart - 10) > r.Remaining()) return Damaged(path, "tables end", bodyStart);
        names.resize(size_t(nameTableLen));
        r.Bytes(names.data(), names.size());

        // Walk the name table entry by entry: a signed length byte, then the name and its NUL.
        size_t pos = 0;
        members.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            if (pos >= names.size()) return Damaged(path, "name table ends at entry", i);
            // The length counts the closing NUL, so ABC is stored as 04 41 42 43 00 and pos moves
            // on by 5. A signed byte reaches 127, which gives the 126-byte limit on names; 0x80
            // and above turn negative and are refused.
            int len = int8_t(static_cast<unsigned char>(names[pos]));
            if (len < 1 || names.size() - pos - 1 < size_t(len)) return Damaged(path, "name length", len);
            Member& m = members[size_t(i)];
            m.name.assign(names, pos + 1, size_t(len));
            size_t nul = m.name.find('\0');
            if (nul != std::string::npos) m.name.resize(nul);
            pos += 1 + size_t(len);
        }
        for (Member& m : members) {
            m.size = r.U32();
            // Offsets are not stored but follow from the sizes. With bodies starting at 38, sizes
            // of 100 and 50 give offsets 38 and 138 and an end at 188. The order of members must
            // therefore match the order of bodies.
            m.oldOffset = bodyEnd;
            bodyEnd += m.size;
            if (bodyEnd > kArchiveSizeMax) return Damaged(path, "archive size", bodyEnd);
        }
        if (!r.ok()) return Damaged(path, "tables short at", bodyStart);
        if (uint64_t(bodyEnd - bodyStart) > r.Remaining()) return Damaged(path, "bodies end", bodyEnd);
    }

    for (const Member& m : members) {
        if (m.name != kArchiveSplitListName) continue;
        // The size has been checked against the bytes left in the file, so this buffer cannot be
        // larger than the archive itself.
        std::string body(m.size, '\0');
        FioSeek(handle, m.oldOffset, SEEK_SET);
        FioRead(handle, body.data(), body.size());
        if (FioError & FIO_SHORT_READ) return Damaged(path, "split list short", long(body.size()));
        if (!ParseSplitList(body, split, path)) return ReadResult::Damaged;
        break;
    }
    return ReadResult::Ok;
}

bool ArchiveImage::IsReserved(size_t i) const { return members[i].name == kArchiveSplitListName; }

// Answers the first match. ArchiveStoreMember inserts at the front, so the newest member is the
// one found if a name occurs twice.
int ArchiveImage::FindMember(const std::string& name) const {
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].name == name) return int(i);
    return -1;
}

int ArchiveImage::FindSplit(const std::string& key) const {
    for (size_t i = 0; i < split.size(); ++i)
        if (split[i].key == key) return int(i);
    return -1;
}

std::string ArchiveImage::SplitListStream() const {
    std::string out;
    RecordWriter w(out);
    split.Write(w, true);
    if (!w.ok()) out.clear();
    return out;
}

// Writes the image out as a new archive. Members whose body is still in the old archive need the
// handle left open by Read; sourceHandle matters only for a member marked Source, so callers
// without one pass -1. An image over the format's limits answers -1 before any file is touched.
int ArchiveImage::Rewrite(int sourceHandle) {
    // The final order: the reserved member (when there is a split list), then the others.
    std::vector<const Member*> order;
    Member reservedMember;
    std::string splitStream;
    // With no split entries left the reserved member is not written at all, so bringing back or
    // removing the last split body also removes the list.
    if (!split.empty()) {
        splitStream = SplitListStream();
        if (splitStream.empty()) return -1;  // over the list's limits
        reservedMember.name = kArchiveSplitListName;
        reservedMember.size = uint32_t(splitStream.size());
        order.push_back(&reservedMember);
    }
    for (size_t i = 0; i < members.size(); ++i)
        if (!IsReserved(i)) order.push_back(&members[i]);

    int64_t nameTableLen = 0, total = 0;
    for (const Member* m : order) {
        if (m->name.size() > kArchiveNameMax) return -1;
        // One length byte and one NUL are added to the name, so ABC takes 5 bytes of the table.
        nameTableLen += int64_t(m->name.size()) + 2;
        total += m->size;
    }
    total += 10 + nameTableLen + 4 * int64_t(order.size());
    // The count and the table length are written as 16-bit words but read back as signed ones, so
    // anything above 32767 would come back negative and be refused as damage.
    if (order.size() > 32767 || nameTableLen > 32767 || total > kArchiveSizeMax) return -1;

    std::string tables;
    {
        RecordWriter t(tables);
        t.I16(magic);
        t.I16(version);
        t.I16(reserved);
        t.U16(uint16_t(order.size()));
        t.U16(uint16_t(nameTableLen));
        for (const Member* m : order) {
            const uint8_t len = uint8_t(m->name.size() + 1);
            t.Bytes(&len, 1);
            t.Bytes(m->name.c_str(), m->name.size() + 1);
        }
        for (const Member* m : order) t.U32(m->size);
    }

    // Under the archive's lock (taken here when the caller holds none),
    // through a work file of this process's own beside it.
    if (!rewriteLock.Held() && !HoldForRewrite()) {
        FioError = FIO_CREATE_FAILED;
        return -FIO_CREATE_FAILED;
    }
    std::string work;
    int w = rewriteLock.NewWorkFile(work);
    if (w < 0) {
        FioError = FioWorkFileFailure(errno);
        return -FioError;
    }
    FioError = 0;
    // The error word is settled before the close and the delete and put back after them, so
    // FioError matches the returned code whatever those two calls leave in it.
    auto fail = [&](int code) {
        int word = code ? code : (FioError ? -FioError : -FIO_WRITE_FAILED);
        FioClose(w);
        qrx::DeleteFileAt(work);
        FioError = -word;
        return word;
    };

    FioWrite(w, tables.data(), tables.size());
    if (FioError) return fail(0);
    for (const Member* m : order) {
        int rc = 0;
        if (m == &reservedMember) {
            FioWrite(w, splitStream.data(), splitStream.size());
        } else if (m->body == BodySource::Stub) {
            static const char zeros[2] = {0, 0};
            // These two bytes must agree with the size of 2 in the table, or the computed offsets
            // of the bodies after it would shift.
            FioWrite(w, zeros, 2);
        } else if (m->size == 0) {
            // An empty body must not reach CopyFileRange, where length 0 means copy to the end: an
            // empty old member would pull in everything from its offset to the end of the old
            // archive.
            continue;
        } else if (m->body == BodySource::Source) {
            rc = CopyFileRange(sourceHandle, w, 0, m->size);
        } else if (m->body == BodySource::SplitFile) {
            int f = FioOpenRead(m->splitPath.c_str());
            if (f < 0) return fail(-FIO_OPEN_FAILED);
            // Starts after the 128-byte header and copies only the body's size, which leaves out
            // the two zero bytes at the end of the split file.
            rc = CopyFileRange(f, w, kSplitHeaderSize, m->size);
            FioClose(f);
        } else {
            rc = CopyFileRange(handle, w, m->oldOffset, m->size);
        }
        if (rc != 0 || FioError) return fail(rc);
    }
    // The close is checked as well, so an error that shows up only then still keeps the work file
    // from replacing the archive.
    FioCloseTracked(w);
    if (FioError) {
        int word = FioError;
        qrx::DeleteFileAt(work);
        FioError = word;
        return -word;
    }
    // All bodies are copied by now, and an open handle could keep the system from replacing the
    // file. Another Rewrite that needs old bodies has to be preceded by a new Read.
    Close();
    if (!rewriteLock.PutInPlace(work)) {
        FioError = FIO_WRITE_FAILED;
        return -FIO_WRITE_FAILED;
    }
    return 0;
}

// Keeps dir + name inside the archive's folder. note_0a1f.kfn passes; an empty name, a dot or two
// dots alone, a control character, or a slash, backslash or colon does not. The byte is compared
// unsigned, so CP932 lead bytes are not taken for control characters.
bool IsSafeSplitName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); i += qrx::CharLenAt(name, i)) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || IsSeparatorAt(name, i)) return false;
    }
    return true;
}

// Answers the name without its folder, the form in which the split list stores it, or an empty
// string when no number is free. The name is only looked for, not taken; WriteSingleMemberFile
// creates the file.
std::string NewSplitFileName(const ArchiveImage& img) {
    std::string out;
    if (MakeUniqueTempName(img.dir.c_str(), (img.base + "_").c_str(), "kfn", out) != 0) return {};
    return out.substr(img.dir.size());
}

int ReadForLookup(ArchiveImage& img) {
    switch (img.Read()) {
        case ReadResult::Ok:
            return 0;
        case ReadResult::Missing:
            return -1;
        default:
            return -4;
    }
}

}  // namespace archive_detail

using archive_detail::ArchiveImage;
using archive_detail::BodySource;
using archive_detail::Member;
using archive_detail::ReadForLookup;
using archive_detail::ReadResult;

// ---- look-ups ----

int ArchiveOpen(const char* archive) { return FioOpenRead(ArchiveFilePath(archive).c_str()); }

int ArchiveOpen(ArchiveSplitSelector) { return FioOpenRead(g_lastSplitPath.c_str()); }

const char* ArchiveSplitFilePath() { return g_lastSplitPath.c_str(); }

bool ArchiveHasMember(const char* archive, const char* member) {
    if (!archive || !*archive) return true;
    ArchiveImage img(archive);
    if (img.Read() != ReadResult::Ok) return false;
    return img.FindMember(member ? member : "") >= 0;
}

int ArchiveFindMember(const char* archive, const char* member, int* size) {
    if (size) *size = 0;
    if (!archive || !*archive) return -1;
    ArchiveImage img(archive);
    if (int rc = ReadForLookup(img); rc != 0) return rc;
    const std::string name = member ? member : "";
    int k = img.FindMember(name);
    int s = img.FindSplit(name);
    // The split list is asked before the member table because a split member also has a stub
    // there. Taking the stub would answer its offset and a size of 2 instead of the real body.
    if (s >= 0) {
        if (size) *size = img.split[size_t(s)].number;
        g_lastSplitPath = img.dir + img.split[size_t(s)].value;
        return ARCHIVE_IN_SPLIT_FILE;
    }
    if (k < 0) return 0;
    if (size) *size = int(img.members[size_t(k)].size);
    // A real offset cannot be mistaken for the answers 0 or 3: the header, one name entry and one
    // size take at least 10 + 2 + 4 = 16 bytes. Read has capped the archive size, so the value
    // fits an int.
    return int(img.members[size_t(k)].oldOffset);
}

void ArchiveListMembers(const char* archive, Tstrs& list) {
    list.clear();
    ArchiveImage img(archive);
    if (img.Read() != ReadResult::Ok) return;
    for (const Member& m : img.members) list.Add(m.name);
}

// ---- store, replace, remove ----

namespace {

// Handle of a file opened for reading, closed on leaving.
struct ReadHandle {
    int h = -1;
    ~ReadHandle() {
        if (h >= 0) FioClose(h);
    }
};

}  // namespace

// Without oldMember the member of the same name is replaced; with it, that member gives way to the
// new name; without sourcePath the member is removed. The order protects the data: a new split
// file is written first, then the archive, and the old split file goes last. A failure before that
// point deletes the new split file and leaves the old one, which the old archive still lists.
int ArchiveStoreMember(const char* archive, const char* member, const char* sourcePath, const char* oldMember) {
    const std::string name = member ? member : "";
    const std::string lookup = oldMember ? oldMember : name;
    // The reserved name is the split list's; an over-long name would not read back.
    if (lookup == kArchiveSplitListName) return -1;
    if (sourcePath && (name.size() > kArchiveNameMax || name == kArchiveSplitListName)) return -1;

    ReadHandle source;
    int64_t sourceLen = 0;
    if (sourcePath) {
        source.h = FioOpenRead(sourcePath);
        // No body to store: never lose the existing member for want of it.
        if (source.h < 0) return -1;
        sourceLen = FioFileSize(source.h);
        if (sourceLen < 0 || sourceLen > kArchiveSizeMax) return -1;
    }

    ArchiveImage img(archive);
    // The hold comes before Read so that the image being changed is still the archive's content
    // when Rewrite replaces it. Rewrite sees the lock held and does not take it again.
    if (!img.HoldForRewrite()) {
        FioError = FIO_CREATE_FAILED;
        return -FIO_CREATE_FAILED;
    }
    switch (img.Read()) {
        case ReadResult::Ok:
            break;
        case ReadResult::Missing:
            // An archive that is there but would not open is not replaced by a new one.
            if (qrx::FileExists(img.path)) return -FIO_OPEN_FAILED;
            img.magic = kArchiveMagic;
            img.version = kArchiveVersion;
            img.reserved = 0;
            break;
        case ReadResult::BadHeader:
            return -4;
        case ReadResult::Damaged:
            return -FioError;
    }

    int found = img.FindMember(lookup);
    if (found < 0 && !sourcePath) return -1;

    std::string oldSplitPath;  // deleted once the new archive is in place
    bool wasSplit = false;
    if (found >= 0) {
        int s = img.FindSplit(lookup);
        if (s >= 0) {
            wasSplit = true;
            oldSplitPath = img.dir + img.split[size_t(s)].value;
            // The old entry goes together with its member; otherwise the list would name a split
            // file that is deleted at the end.
            img.split.erase(img.split.begin() + s);
        }
        img.members.erase(img.members.begin() + found);
    }

    std::string newSplitPath;
    if (sourcePath) {
        Member m;
        m.name = name;
        m.size = uint32_t(sourceLen);
        m.body = BodySource::Source;
        // A body that lived in a split file goes to a new one, unless its
        // name cannot be kept there.
        if (wasSplit && name.size() <= kSplitMemberNameMax) {
            std::string file = archive_detail::NewSplitFileName(img);
            if (file.empty()) return -FIO_CREATE_FAILED;
            newSplitPath = img.dir + file;
            if (!WriteSingleMemberFile(newSplitPath.c_str(), source.h, 0, sourceLen, name.c_str())) {
                int word = FioError ? FioError : FIO_WRITE_FAILED;
                FioError = word;
                return -word;
            }
            img.split.insert(img.split.begin(), TDic{int32_t(sourceLen), name, file});
            // The real size lives in the split list, and the archive counts only the stub: a
            // 5000-byte body gives a list number of 5000 and a member size of 2.
            m.size = 2;
            m.body = BodySource::Stub;
        }
        img.members.insert(img.members.begin(), std::move(m));
    }

    // The reserved member does not count, so removing the last ordinary member deletes the archive
    // file instead of leaving one with nothing but a list.
    bool anyLeft = false;
    for (size_t i = 0; i < img.members.size(); ++i)
        if (!img.IsReserved(i)) anyLeft = true;
    int rc = 0;
    if (!anyLeft) {
        img.Close();
        if (qrx::FileExists(img.path) && !qrx::DeleteFileAt(img.path)) {
            FioError = FIO_WRITE_FAILED;
            rc = -FIO_WRITE_FAILED;
        }
    } else {
        rc = img.Rewrite(source.h);
    }
    if (rc != 0) {
        if (!newSplitPath.empty()) qrx::DeleteFileAt(newSplitPath);
        return rc;
    }
    if (!oldSplitPath.empty()) qrx::DeleteFileAt(oldSplitPath);
    return 0;
}

// ---- extraction and copying ----

int ArchiveExtractMember(const char* archive, const char* targetPath, const char* member) {
    int size = 0;
    int where = ArchiveFindMember(archive, member, &size);
    if (where <= 0) return -1;
    ReadHandle src;
    // Relies on ArchiveFindMember having just set the split path, so no other lookup may come
    // between.
    src.h = where == ARCHIVE_IN_SPLIT_FILE ? ArchiveOpen(kArchiveSplitFile) : ArchiveOpen(archive);
    if (src.h < 0) return -1;
    const int64_t offset = where == ARCHIVE_IN_SPLIT_FILE ? kSplitHeaderSize : where;

    // The target is replaced only by a complete copy.
    const std::string target = targetPath ? targetPath : "";
    if (target.empty() || (qrx::FileExists(target) && qrx::IsFileReadOnly(target))) return -2;
    // A copy's work file of this process's own, listed while it exists.
    std::string work;
    int t = FioCreateWork(target, ".~cp", work);
    if (t < 0) return -2;
    // A size of 0 skips the copy and leaves an empty target, since CopyFileRange would take it as
    // copy to the end.
    int rc = size > 0 ? CopyFileRange(src.h, t, offset, size) : 0;
    FioCloseTracked(t);
    if (rc == 0 && FioError) rc = -FioError;
    if (rc == 0 && !qrx::ReplaceFileWith(work, target)) rc = -2;
    if (rc != 0 && !qrx::DeleteFileAt(work)) qrx::ReleaseWorkFile(work);
    return rc;
}

// Works in two modes. A positive length must be there in full, so a short source is an error;
// length 0 runs to the end of the source, where a short block is normal. Callers with a body that
// may be empty have to test for that themselves.
int CopyFileRange(int src, int dst, int64_t offset, int64_t length) {
    std::vector<char> buf(kCopyBlock);
    FioSeek(src, offset, SEEK_SET);
    if (length > 0) {
        while (length > 0) {
            size_t want = size_t(std::min<int64_t>(length, kCopyBlock));
            long got = FioRead(src, buf.data(), want);
            if (got > 0) FioWrite(dst, buf.data(), size_t(got));
            if (FioError) return -FioError;
            // A short read has already left through FioError, so here the whole block was copied.
            // A length of 70000 goes as 32000, 32000 and 6000.
            length -= int64_t(want);
        }
        return 0;
    }
    for (;;) {
        long got = FioRead(src, buf.data(), kCopyBlock);
        // The last block usually comes up short, which is no error in this mode. A 40000-byte
        // source gives 32000, then 8000, then 0, and the 0 ends the loop.
        FioError &= ~FIO_SHORT_READ;
        if (got < 0) return -FIO_SHORT_READ;  // a read error is no end of file
        if (got == 0) return 0;
        FioWrite(dst, buf.data(), size_t(got));
        if (FioError & FIO_WRITE_FAILED) return -FIO_WRITE_FAILED;
    }
}

bool WriteSingleMemberFile(const char* path, int src, int64_t offset, int64_t length, const char* member) {
    const std::string name = member ? member : "";
    if (name.size() > kSplitMemberNameMax) return false;
    // A new file of a name nobody had: whatever took it meanwhile (a link
    // planted there too) fails the write rather than be written through.
    FioError = 0;
    int h = qrx::FileOpen(path ? path : "", qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
    if (h < 0) {
        // Nothing is deleted on this path, because a file that already has the name belongs to
        // someone else. The delete further down runs only for a file created here.
        FioError = FIO_CREATE_FAILED;
        return false;
    }
    // The mark is at byte 0 and the name at byte 16. A name of 111 bytes ends at byte 126, so byte
    // 127 stays zero and closes it. A 1000-byte body makes a file of 128 + 1000 + 2 = 1130 bytes.
    char head[kSplitHeaderSize] = {};
    std::memcpy(head, "KFN0", 4);
    std::memcpy(head + 16, name.data(), name.size());
    FioWrite(h, head, sizeof head);
    int rc = FioError ? -FioError : 0;
    if (rc == 0 && length > 0) rc = CopyFileRange(src, h, offset, length);
    if (rc == 0) {
        static const char zeros[2] = {0, 0};
        FioWrite(h, zeros, 2);
    }
    int word = FioError;
    FioCloseTracked(h);
    // Errors from before and during the close are joined, so neither hides the other.
    word |= FioError;
    if (rc != 0 || word != 0) {
        qrx::DeleteFileAt(path);
        FioError = word ? word : FIO_WRITE_FAILED;
        return false;
    }
    return true;
}

int MakeUniqueTempName(const char* dir, const char* prefix, const char* ext, std::string& out) {
    // Start at a random number and walk on, so the search always ends.
    unsigned start = unsigned(Rng()()) & 0x7FFF;
    // The mask wraps the number, so the 32768 candidates are each tried once: from 7ffe the walk
    // goes to 7fff, then 0000.
    for (unsigned i = 0; i <= 0x7FFF; ++i) {
        char name[600];
        std::snprintf(name, sizeof name, "%s%s%04x.%s", dir ? dir : "", prefix ? prefix : "", (start + i) & 0x7FFF,
                      ext ? ext : "");
        if (!qrx::FileExists(name)) {
            out = name;
            return 0;
        }
    }
    out.clear();
    return -1;
}

void ResetArchiveStateForTest(unsigned seed) {
    g_kind = ARCHIVE_KIND_ENTRY;
    g_rememberedKind = -1;
    g_lastSplitPath.clear();
    // The same seed gives the same starting numbers, though the names chosen still depend on which
    // files exist.
    Rng().seed(seed);
}
