/*
 * Makes, lists, copies, renames and deletes container files in the system folder. Reading goes
 * through OpenHeader, which leaves the handle just past the header, and then ReadDirectory, which
 * works out where each member's data lies. New or changed contents are written to a work file that
 * takes the container's place while a FileRewriteLock is held, so a failure half way leaves the
 * old file standing. FioError is shared by the calls: the writers look at it after closing the
 * work file, and delete that file when a flag is set.
 */
#include "engine/library/containers/container.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/fio_failure.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/library/records/record_file.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace container {

namespace {
constexpr size_t kCopyBlock = 32000;
}

std::string Path(const char* ext, std::string_view name) {
    std::string out;
    if (!IsPlainBaseName(name)) return out;
    MakeSysPathStr(out, SP_DIR_SYSTEM, std::string(name).c_str(), ext);
    return out;
}

int Exists(const char* ext, std::string_view name) {
    const std::string path = Path(ext, name);
    if (path.empty() || !qrx::FileExists(path)) return -1;
    return qrx::IsFileReadOnly(path) ? 1 : 0;
}

int OpenHeader(const std::string& path, Header& h) {
    if (path.empty()) return -1;
    const int handle = FioOpenRead(path.c_str());
    if (handle < 0) return -1;
    const int64_t size = FioFileSize(handle);
    RecordReader r(handle);
    const uint16_t magic = r.U16();
    const int16_t version = r.I16();
    h.number = r.U32();
    h.count = r.U32();
    h.dirSize = r.U32();
    char title[kTitleField];
    r.Bytes(title, sizeof title);
    // The fields add up to 2 + 2 + 4 + 4 + 4 + 48 = 64 bytes, so the handle now stands at the
    // directory, where ReadDirectory expects it.
    r.Sync();
    if (!r.ok()) {
        // A read the system failed has noted its own cause.
        if (r.shortRead() && !(FioError & FIO_READ_FAILED)) {
            if (size == 0)
                FioNoteDamaged(handle, qrx::Cause::Empty);
            else if (magic == kMagic)
                FioNoteDamaged(handle, qrx::Cause::Cut, qrx::SJ("ライブラリの見出し"));
            else
                FioNoteDamaged(handle, qrx::Cause::Damaged, qrx::SJ("ライブラリの形式ではありません"));
        }
        FioClose(handle);
        // A file of 10 bytes that begins with the magic is a cut container and gives -1; 10 bytes
        // of something else give -4.
        return magic == kMagic || !r.shortRead() ? -1 : -4;
    }
    if (magic != kMagic || version > 1) {
        FioNoteDamaged(handle, qrx::Cause::Damaged, qrx::SJ("ライブラリの形式ではありません"));
        FioClose(handle);
        return -4;
    }
    // A full 48-byte field may hold no NUL; ending it here keeps the title to 47 bytes and the
    // assignment inside the buffer.
    title[kTitleField - 1] = 0;
    h.title = title;
    return handle;
}

int ReadDirectory(int handle, const Header& h, std::vector<GRPAry>& out) {
    out.clear();
    const int64_t fileSize = FioFileSize(handle);
    // The directory, and each member's data, end inside the file: a file
    // that ends before them was cut.
    if (int64_t(kHeaderSize) + h.dirSize > fileSize) {
        FioNoteDamaged(handle, qrx::Cause::Cut, qrx::SJ("ライブラリの目次"));
        return -4;
    }
    // An entry with empty name and comment takes 14 bytes, so a directory of 100 bytes holds at
    // most 7. A damaged count is refused before the loop runs on it.
    if (h.count > h.dirSize / 14) {
        FioNoteDamaged(handle, qrx::Cause::Damaged, qrx::SJ("ライブラリの目次"));
        return -4;
    }
    RecordReader r(handle);
    // The file stores sizes only; offsets are summed up from the end of the directory. With
    // dirSize 40 and sizes 100 and 50 the members lie at 104 and 204, and the file must reach 254.
    // The sum is 64-bit, so a large size cannot wrap past the check below.
    int64_t offset = kHeaderSize + int64_t(h.dirSize);
    for (uint32_t i = 0; i < h.count; ++i) {
        GRPAry e;
        e.size = r.U32();
        e.attr = r.U32();
        r.Text(e.name, kTextMax + 1);
        r.Text(e.comment, kTextMax + 1);
        if (!r.ok() || offset + int64_t(e.size) > fileSize) {
            r.Sync();
            const bool failedRead = (FioError & FIO_READ_FAILED) != 0;
            FioError &= ~FIO_SHORT_READ;
            if (failedRead) return -4;
            if (!r.ok())
                FioNoteDamaged(handle, qrx::Cause::Damaged, qrx::SJ("ライブラリの目次"));
            else
                FioNoteDamaged(handle, qrx::Cause::Cut, qrx::SJ("書式 ") + e.name + qrx::SJ(" のデータ"));
            return -4;
        }
        e.offset = offset;
        offset += e.size;
        out.push_back(std::move(e));
    }
    const uint64_t consumed = r.Position();
    r.Sync();
    // The offsets rest on dirSize, so entries that use more or fewer bytes than it says would
    // point at the wrong data: the whole list is thrown away.
    if (consumed != h.dirSize) {
        FioNoteDamaged(handle, qrx::Cause::Damaged, qrx::SJ("ライブラリの目次"));
        out.clear();
        return -4;
    }
    return 0;
}

std::string StoredTitle(std::string_view title) { return std::string(title.substr(0, qrx::SafeCutLength(title, 47))); }

void WriteHeader(RecordWriter& w, uint32_t number, uint32_t count, uint32_t dirSize, std::string_view title) {
    w.U16(kMagic);
    w.U16(1);
    w.U32(number);
    w.U32(count);
    w.U32(dirSize);
    char field[kTitleField] = {};
    const std::string t = StoredTitle(title);
    t.copy(field, t.size());
    w.Bytes(field, sizeof field);
}

// The field order is the one ReadDirectory reads, and EntryBytes must give the length written
// here: WriteDescription adds it up to find a member's size word.
void WriteEntry(RecordWriter& w, const GRPAry& e) {
    w.U32(e.size);
    w.U32(e.attr);
    w.Text(e.name);
    w.Text(e.comment);
}

int CreateWorkFile(std::string& work) {
    // In the system folder, beside the containers: made exclusively, never
    // through a link, under a name nobody can foresee, and listed.
    std::string stem;
    MakeSysPathStr(stem, SP_DIR_SYSTEM, "SSD", nullptr);
    return FioCreateWork(stem, ".WRK", work);
}

bool Replace(qrx::FileRewriteLock& lock, const std::string& work) {
    if (!lock.Held()) {
        qrx::DeleteFileAt(work);
        return false;
    }
    return lock.PutInPlace(work);
}

bool CopyData(int src, int64_t offset, int64_t length, int dst) {
    std::vector<char> buf(kCopyBlock);
    if (FioSeek(src, offset, SEEK_SET) != offset) {
        FioError |= FIO_SHORT_READ;
        return false;
    }
    while (length > 0) {
        // 70000 bytes go as 32000, 32000 and 6000. No more than what is left is asked for, so a
        // smaller answer means the file ended early or the read failed.
        const size_t want = size_t(std::min<int64_t>(length, int64_t(kCopyBlock)));
        const long got = FioRead(src, buf.data(), want);
        if (got != long(want)) return false;
        FioWrite(dst, buf.data(), want);
        if (FioError) return false;
        length -= int64_t(want);
    }
    return true;
}

int Create(const char* ext, std::string_view name, std::string_view title) {
    const std::string path = Path(ext, name);
    if (path.empty()) return -1;
    // Tested and made under the name's lock: two programs never both make it.
    qrx::FileRewriteLock lock;
    if (!lock.Take(path)) return -1;
    const int exists = Exists(ext, name);
    // Only a read-only file stops this: a writable container of that name is replaced by an empty
    // one.
    if (exists == 1) return -1;
    std::string work;
    const int h = CreateWorkFile(work);
    if (h < 0) return -1;
    {
        RecordWriter w(h);
        WriteHeader(w, 0, 0, 0, title);
    }
    FioCloseTracked(h);
    if (FioError || !Replace(lock, work)) {
        qrx::DeleteFileAt(work);
        return -1;
    }
    return 0;
}

// The entry's key names the new container and its value is the title; number, directory and data
// are taken over as they are. The directory holds sizes, not positions, so it stays right in the
// copy.
int Copy(const char* ext, std::string_view name, const TDic& entry) {
    Header h;
    const int src = OpenHeader(Path(ext, name), h);
    if (src < 0) return -1;
    const std::string target = Path(ext, entry.key);
    qrx::FileRewriteLock lock;
    if (target.empty() || !lock.Take(target) || Exists(ext, entry.key) == 1) {
        FioClose(src);
        return -1;
    }
    std::string work;
    const int dst = CreateWorkFile(work);
    if (dst < 0) {
        FioClose(src);
        return -1;
    }
    {
        // The writer is gone before CopyData writes through the same handle, so the 64 header
        // bytes stand in front of the data.
        RecordWriter w(dst);
        WriteHeader(w, h.number, h.count, h.dirSize, entry.value);
    }
    const int64_t size = FioFileSize(src);
    const bool copied = CopyData(src, kHeaderSize, size - kHeaderSize, dst);
    FioClose(src);
    FioCloseTracked(dst);
    if (!copied || FioError || !Replace(lock, work)) {
        qrx::DeleteFileAt(work);
        return -1;
    }
    return 0;
}

int Delete(const char* ext, std::string_view name) {
    if (Exists(ext, name) != 0) return -1;
    return qrx::DeleteFileAt(Path(ext, name)) ? 0 : -1;
}

int List(const char* ext, TDicAry& list) {
    list.clear();
    std::string pattern;
    MakeSysPathStr(pattern, SP_DIR_SYSTEM, "*", ext);
    int added = 0;
    for (const qrx::FindEntry& fe : qrx::FindFiles(pattern)) {
        if (fe.isDirectory) continue;
        const std::string base = fe.name.substr(0, fe.name.find('.'));
        Header h;
        const int handle = OpenHeader(Path(ext, base), h);
        // A file that matches the pattern but does not open as a container is left out without
        // failing the list.
        if (handle < 0) continue;
        FioClose(handle);
        TDic d;
        d.number = int32_t(h.number);
        d.key = base;
        d.value = h.title;
        list.push_back(std::move(d));
        ++added;
    }
    return added;
}

namespace {

// A copy of the container at `source` in a work file of this process, its
// header carrying the number and title: the work file's path, or empty
// when it could not be written whole.
std::string CopyWithHeader(const std::string& source, const TDic& entry) {
    const int src = FioOpenRead(source.c_str());
    if (src < 0) return std::string();
    char head[kHeaderSize];
    const bool headRead = FioRead(src, head, sizeof head) == long(sizeof head);
    std::string work;
    const int dst = headRead ? CreateWorkFile(work) : -1;
    if (dst < 0) {
        FioClose(src);
        return std::string();
    }
    std::string number;
    {
        RecordWriter w(number);
        w.U32(uint32_t(entry.number));
    }
    // The number stands at byte 4 and the title from byte 16; magic, version, member count and
    // directory size keep their bytes. The old title is cleared first, or the end of a longer one
    // would show behind a shorter one.
    number.copy(head + 4, 4);
    std::fill(head + 16, head + kHeaderSize, '\0');
    const std::string t = StoredTitle(entry.value);
    t.copy(head + 16, t.size());
    FioWrite(dst, head, sizeof head);
    const bool copied = FioError == 0 && CopyData(src, kHeaderSize, FioFileSize(src) - kHeaderSize, dst);
    FioClose(src);
    FioCloseTracked(dst);
    if (!copied || FioError) {
        qrx::DeleteFileAt(work);
        return std::string();
    }
    return work;
}

}  // namespace

int SetInfo(const char* ext, std::string& name, const TDic& entry) {
    if (Exists(ext, name) != 0) return -1;
    const std::string path = Path(ext, name);
    // Read, moved and changed under the container's lock: never from under
    // another program that is rewriting it.
    qrx::FileRewriteLock lock;
    if (!lock.Take(path) || lock.FileMissing()) return -1;
    Header h;
    const int handle = OpenHeader(path, h);
    if (handle < 0) return -1;
    FioClose(handle);
    const bool renamed = entry.key != name;
    // The new name is held too (missing, its folder is): another program
    // that is about to make a container of that name waits, and never puts
    // its own over the one moved there.
    qrx::FileRewriteLock toLock;
    const std::string to = renamed ? Path(ext, entry.key) : path;
    if (renamed && (to.empty() || !toLock.Take(to) || !toLock.FileMissing())) return -1;
    // The stored title has at most 47 bytes: compared uncut, a 60-byte title would differ every
    // time and rewrite the file for nothing.
    const bool headerChanges = h.number != uint32_t(entry.number) || h.title != StoredTitle(entry.value);
    std::string work;
    if (headerChanges) {
        // Written before the move, so that a full disk leaves the container untouched under its
        // old name.
        work = CopyWithHeader(path, entry);
        if (work.empty()) return -1;
    }
    if (renamed) {
        // The number and title must never go into another container: the
        // move fails, in the same step, on a name some file has.
        if (!qrx::MoveFileTo(path, to)) {
            if (!work.empty()) qrx::DeleteFileAt(work);
            return -1;
        }
        // Set as soon as the file has moved: if Replace fails below, -1 comes back but name still
        // says where the container is.
        name = entry.key;
    }
    if (work.empty()) return 0;
    // The changed header comes as a whole new copy put in the container's
    // place under its (new) name.
    return Replace(renamed ? toLock : lock, work) ? 0 : -1;
}

// The member's attribute becomes the number, its name the key and its comment the value; a -4 from
// the readers comes out as -1.
int ListMembers(const char* ext, std::string_view name, TDicAry& list) {
    list.clear();
    Header h;
    const int handle = OpenHeader(Path(ext, name), h);
    if (handle < 0) return -1;
    std::vector<GRPAry> entries;
    const int r = ReadDirectory(handle, h, entries);
    FioClose(handle);
    if (r < 0) return -1;
    for (const GRPAry& e : entries) {
        TDic d;
        d.number = int32_t(e.attr);
        d.key = e.name;
        d.value = e.comment;
        list.push_back(std::move(d));
    }
    return 0;
}

}  // namespace container
