/*
 * Reads document sets and saves them whole. A document is reached either by name through the
 * member field, or with ReadInfo, which lists the data offsets and leaves the file open for
 * ReadItems until CloseInfo. ReadAll flattens a set into one item list with a header item before
 * each document, and SaveAll takes such a list apart again. A save goes to a work file first and
 * swaps it in under a lock, keeping the old set as the backup.
 */
#include "engine/library/containers/ssvlib.h"

#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/library/containers/container.h"
#include "platform/files.h"
#include "platform/work_files.h"

namespace {

constexpr const char* kExt = "SSV";

// Reads one document at the handle's position into the list (appended).
bool ReadDocumentItems(int handle, Tkdats& items) {
    RecordReader r(handle);
    const int16_t version = r.I16();
    const size_t count = r.Count(Tkdat::MinRecordSize(RECORD_LAYOUT));
    for (size_t i = 0; i < count && r.ok(); ++i) {
        Tkdat k;
        k.Read(r, version, RECORD_LAYOUT);
        // An item cut off by damage is dropped, but the whole ones before it stay in the list.
        if (r.ok()) items.items.push_back(std::move(k));
    }
    // Taken before Sync, while FioError is looked at after it, so a short read that Sync reports
    // also fails the document.
    const bool ok = r.ok();
    r.Sync();
    return ok && !(FioError & FIO_SHORT_READ);
}

// The directory of the handle's document set; -1 when it does not read.
int OpenSet(const SSVlib& set, container::Header& h, std::vector<container::GRPAry>& entries) {
    const int fh = container::OpenHeader(container::Path(kExt, set.name), h);
    if (fh < 0) return -1;
    if (container::ReadDirectory(fh, h, entries) < 0) {
        FioClose(fh);
        return -1;
    }
    return fh;
}

// The set's handle at its current member's document; -1 when the set does
// not read, -2 (closed) when it has no such member.
int OpenMember(const SSVlib& set) {
    container::Header h;
    std::vector<container::GRPAry> entries;
    const int fh = OpenSet(set, h, entries);
    if (fh < 0) return -1;
    for (const container::GRPAry& e : entries) {
        if (e.name != set.member) continue;
        FioSeek(fh, e.offset, SEEK_SET);
        return fh;
    }
    FioClose(fh);
    return -2;
}

}  // namespace

int SSVlib::OpenHeader(uint32_t& count, uint32_t& dirSize, uint32_t& number, std::string& title,
                       const char* path) const {
    container::Header h;
    const int r = container::OpenHeader(path ? std::string(path) : container::Path(kExt, name), h);
    if (r < 0) return -1;
    count = h.count;
    dirSize = h.dirSize;
    number = h.number;
    title = h.title;
    return r;
}

int SSVlib::ReadInfo(TDicAry& list, std::string* title) const {
    list.clear();
    container::Header h;
    std::vector<container::GRPAry> entries;
    const int fh = OpenSet(*this, h, entries);
    if (fh < 0) return -1;
    if (title) *title = h.title;
    for (const container::GRPAry& e : entries) {
        TDic d;
        d.number = int32_t(e.offset);
        d.key = e.name;
        d.value = e.comment;
        list.push_back(std::move(d));
    }
    return fh;
}

int SSVlib::ReadItems(int handle, int64_t offset, Tkdats& items) const {
    items.items.clear();
    // Reset so that one damaged document does not fail the next one read from the same handle.
    FioError = 0;
    FioSeek(handle, offset, SEEK_SET);
    return ReadDocumentItems(handle, items) ? 0 : -1;
}

int SSVlib::CloseInfo(int handle) const {
    if (handle >= 0) FioClose(handle);
    return 0;
}

int SSVlib::Exists(std::string_view n) { return container::Exists(kExt, n); }
int SSVlib::CreateArchive(std::string_view title) { return container::Create(kExt, name, title); }
int SSVlib::CopyLibrary(const TDic& entry) { return container::Copy(kExt, name, entry); }
int SSVlib::DeleteLibrary() { return container::Delete(kExt, name); }
int SSVlib::ListLibraries(TDicAry& list) { return container::List(kExt, list); }
int SSVlib::ListMembers(TDicAry& list) { return container::ListMembers(kExt, name, list); }
int SSVlib::SetInfo(const TDic& entry) { return container::SetInfo(kExt, name, entry); }

int SSVlib::ListItemNames(TDicAry& list) {
    list.clear();
    const int fh = OpenMember(*this);
    if (fh < 0) return fh;
    Tkdats items(5, 0, 5);
    const bool ok = ReadDocumentItems(fh, items);
    FioClose(fh);
    if (!ok) return -1;
    for (const Tkdat& k : items.items) {
        TDic d;
        d.number = k.flags;
        d.key = k.name;
        d.value = k.comment;
        list.push_back(std::move(d));
    }
    return 0;
}

int SSVlib::ReadItemAt(int n, Tkdat& out) {
    const int fh = OpenMember(*this);
    if (fh < 0) return -1;
    RecordReader r(fh);
    const int16_t version = r.I16();
    const int count = int(r.Count(Tkdat::MinRecordSize(RECORD_LAYOUT)));
    if (n >= count) {
        r.Sync();
        FioClose(fh);
        return -1;
    }
    Tkdat k;
    // There is no index to the items, so the ones ahead are read through into the same k and the
    // last one read is kept: n = 2 reads three records, while n = 0 and a negative n read just the
    // first.
    for (int i = 0; i <= (n < 0 ? 0 : n) && r.ok(); ++i) k.Read(r, version, RECORD_LAYOUT);
    const bool ok = r.ok();
    r.Sync();
    FioClose(fh);
    if (!ok || (FioError & FIO_SHORT_READ)) return -1;
    out = std::move(k);
    return 0;
}

int SSVlib::ReadAll(TDic& entry, Tkdats& items) {
    items.items.clear();
    container::Header h;
    const int fh = container::OpenHeader(container::Path(kExt, name), h);
    if (fh < 0) return -1;
    entry.number = int32_t(h.number);
    entry.key = name;
    entry.value = h.title;
    std::vector<container::GRPAry> entries;
    if (container::ReadDirectory(fh, h, entries) < 0) {
        FioClose(fh);
        return -1;
    }
    for (const container::GRPAry& e : entries) {
        Tkdat head;
        // Name and comment change places here, and SaveAll puts them back: it takes the document's
        // name from the item's comment.
        head.flags = ITEM_NOT_ENTRY;
        head.name = e.comment;
        head.comment = e.name;
        items.items.push_back(std::move(head));
        FioSeek(fh, e.offset, SEEK_SET);
        if (!ReadDocumentItems(fh, items)) {
            FioClose(fh);
            // One unreadable document empties the whole list, so a caller cannot go on with part
            // of a set. The entry has been filled by then.
            items.items.clear();
            return -1;
        }
    }
    FioClose(fh);
    return 0;
}

int SSVlib::SaveAll(const TDic& entry, const Tkdats& items) {
    const std::string path = container::Path(kExt, entry.key);
    std::string backup;
    MakeSysPathStr(backup, SP_DIR_SYSTEM, entry.key.c_str(), "SBV");
    if (path.empty() || Exists(entry.key) == 1) return -1;
    struct Doc {
        size_t first = 0, end = 0;
        container::GRPAry e;
    };
    std::vector<Doc> docs;
    for (size_t i = 0; i < items.items.size(); ++i) {
        const Tkdat& k = items.items[i];
        if (k.flags & ITEM_NOT_ENTRY) {
            // A document's end is known only when the next header turns up; until then it runs to
            // the end of the list. For header, a, b, header, c the ranges are 1 to 3 and 4 to 5,
            // the end not included. Items ahead of the first header belong to no document and are
            // not written.
            if (!docs.empty()) docs.back().end = i;
            Doc d;
            d.first = i + 1;
            d.end = items.items.size();
            d.e.name = k.comment.substr(0, container::kTextMax);
            d.e.comment = k.name.substr(0, container::kTextMax);
            docs.push_back(std::move(d));
        }
    }
    uint32_t dirSize = 0;
    for (Doc& d : docs) {
        // Starts at 4 for the two 16-bit words, version and count, ahead of the items: items of 30
        // and 50 bytes give 84. The sum is 64 bits wide so that the test against UINT32_MAX sees
        // the true total.
        uint64_t size = 4;
        for (size_t i = d.first; i < d.end; ++i) size += items.items[i].ByteSize(RECORD_LAYOUT);
        if (size > UINT32_MAX) return -1;
        d.e.size = uint32_t(size);
        dirSize += uint32_t(d.e.EntryBytes());
    }
    // Under the set's lock (another program may save it too); the new set
    // is written whole before the old one becomes the backup.
    qrx::FileRewriteLock lock;
    if (!lock.Take(path)) return -1;
    std::string work;
    const int fh = container::CreateWorkFile(work);
    if (fh < 0) return -1;
    {
        RecordWriter w(fh);
        // The number is written as 0, whatever entry.number holds. The entries can all go out
        // before the data because their sizes were worked out above.
        container::WriteHeader(w, 0, uint32_t(docs.size()), dirSize, entry.value);
        for (const Doc& d : docs) container::WriteEntry(w, d.e);
        for (const Doc& d : docs) {
            w.U16(0);
            w.Count(d.end - d.first);
            for (size_t i = d.first; i < d.end; ++i) items.items[i].WriteTo(w, RECORD_LAYOUT);
        }
        if (!w.Flush()) FioError |= FIO_WRITE_FAILED;
    }
    FioCloseTracked(fh);
    if (FioError) {
        qrx::DeleteFileAt(work);
        return -1;
    }
    // The old bytes take a second name while the set keeps its own, so the
    // set is never missing: the new one replaces it in one rename. The
    // previous backup goes only once the set is new and its successor whole.
    const bool hadSet = qrx::FileExists(path);
    // The backup's next copy: a work file of this process's own, listed.
    std::string nextBackup;
    if (hadSet) {
        // Settled while the old set is still in place: a read-only backup, or one whose next copy
        // cannot be made, stops the save with the set unchanged.
        if (qrx::IsFileReadOnly(backup) || !qrx::KeepBackupBeside(path, backup, nextBackup)) {
            qrx::DeleteFileAt(work);
            return -1;
        }
    }
    if (!container::Replace(lock, work)) {
        if (hadSet) qrx::DeleteFileAt(nextBackup);
        return -1;
    }
    // Changed only once the new file is in place, since the key may differ from the name held so
    // far.
    name = entry.key;
    if (hadSet && !qrx::ReplaceFileWith(nextBackup, backup)) {
        // The set is saved; only its backup stays a save behind.
        qrx::DeleteFileAt(nextBackup);
        WriteDbgLog("SSVlib::SaveAll: the backup was not replaced");
    }
    return 0;
}
