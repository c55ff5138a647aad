/*
 * Reads and edits the sheets of an SSD library, one member at a time. For reading, FindMember
 * leaves the file open at the member's data, with the handle and dataOffset kept in the object
 * until Close. An edit of the members writes the library anew: the target is locked, its directory
 * becomes a plan of entries, Rewrite puts the plan into a work file, and ReplaceLibrary swaps that
 * in and frees the lock. BeginWriteMember stops halfway with lock, work file and handle kept, so
 * EndWriteMember must follow to finish or cancel.
 */
#include "engine/library/containers/ssdlib.h"

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {
constexpr const char* kExt = "SSD";

std::string CutText(std::string_view text) {
    return std::string(text.substr(0, qrx::SafeCutLength(text, container::kTextMax)));
}

// The directory entry under the member name, comment and number of entry.
container::GRPAry Named(container::GRPAry e, const TDic& entry) {
    // Stored unsigned and cast back in FindMember, so a negative number survives: -1 is kept as
    // 0xFFFFFFFF and read as -1.
    e.attr = uint32_t(entry.number);
    e.name = entry.key;
    e.comment = CutText(entry.value);
    return e;
}

// A new member's entry: its data is the four bytes of a sheet-less head.
container::GRPAry NewEntry(const TDic& entry) {
    container::GRPAry e;
    // The size matches the four bytes Rewrite puts out for EmptySheet. For a Written member it
    // only holds the place until EndWriteMember stores the real size.
    e.size = 4;
    return Named(std::move(e), entry);
}
}  // namespace

SSDlib::~SSDlib() = default;

// ---- libraries ----

int SSDlib::Exists(std::string_view name) { return container::Exists(kExt, name); }

int SSDlib::OpenHeader(uint32_t& count, uint32_t& dirSize, uint32_t& number, std::string& title,
                       const char* path) const {
    if (!path && library.empty()) return -1;
    container::Header h;
    const int r = container::OpenHeader(path ? std::string(path) : container::Path(kExt, library), h);
    if (r < 0) return r;
    count = h.count;
    dirSize = h.dirSize;
    number = h.number;
    title = h.title;
    return r;
}

int SSDlib::ReadTitle(std::string& title) const {
    uint32_t c, d, n;
    const int h = OpenHeader(c, d, n, title);
    if (h < 0) {
        title.clear();
        return -1;
    }
    FioClose(h);
    return 0;
}

int SSDlib::CreateArchive(std::string_view title) { return container::Create(kExt, library, title); }
int SSDlib::CopyLibrary(const TDic& entry) { return container::Copy(kExt, library, entry); }
int SSDlib::DeleteLibrary() { return container::Delete(kExt, library); }
int SSDlib::ListLibraries(TDicAry& list) { return container::List(kExt, list); }
int SSDlib::SetInfo(const TDic& entry) { return container::SetInfo(kExt, library, entry); }

int SSDlib::OpenLibrary() {
    const std::string path = container::Path(kExt, library);
    handle = path.empty() ? -1 : FioOpenRead(path.c_str());
    return handle;
}

void SSDlib::CloseLibrary() {
    if (handle >= 0) FioClose(handle);
    handle = -1;
}

bool SSDlib::HoldLibrary(std::string_view name) {
    const std::string path = container::Path(kExt, name);
    return !path.empty() && rewriteLock_.Take(path);
}

// Ends an edit: the lock is free afterwards whether or not the swap worked, and a work file that
// gets no lock is deleted. The name counts only when no lock is held yet.
int SSDlib::ReplaceLibrary(const std::string& work, const char* name) {
    // Held since it was read; a caller that holds nothing has it taken now.
    if (!rewriteLock_.Held() && !HoldLibrary(name ? std::string_view(name) : std::string_view(library))) {
        qrx::DeleteFileAt(work);
        return -1;
    }
    const bool ok = container::Replace(rewriteLock_, work);
    rewriteLock_.Release();
    return ok ? 0 : -1;
}

// ---- members ----

int SSDlib::OpenDirectory(container::Header& h, std::vector<container::GRPAry>& entries) const {
    if (library.empty()) return -1;
    const int fh = container::OpenHeader(container::Path(kExt, library), h);
    if (fh < 0) return fh;
    const int r = container::ReadDirectory(fh, h, entries);
    if (r < 0) {
        FioClose(fh);
        return r;
    }
    return fh;
}

// The entry works both ways. Going in, its key names the library and its value the member, and
// both are copied into this object; on success it carries the member's number, name and comment
// instead. A caller that reuses it for a second search must therefore set key and value again.
int SSDlib::FindMember(uint32_t& size, TDic* entry) {
    if (entry) {
        library = entry->key;
        member = entry->value;
    }
    container::Header h;
    std::vector<container::GRPAry> entries;
    const int fh = OpenDirectory(h, entries);
    if (fh < 0) return fh;
    for (const container::GRPAry& e : entries) {
        if (e.name != member) continue;
        size = e.size;
        if (entry) {
            entry->number = int32_t(e.attr);
            entry->key = e.name;
            entry->value = e.comment;
        }
        FioSeek(fh, e.offset, SEEK_SET);
        handle = fh;
        dataOffset = e.offset;
        if (FioError) {
            FioClose(fh);
            handle = -1;
            return -1;
        }
        return fh;
    }
    FioClose(fh);
    return -1;
}

int SSDlib::Close() {
    if (handle >= 0) FioClose(handle);
    handle = -1;
    // Faults met while reading show up here: the result is -1 when FioError is set, though the
    // handle is given up either way.
    return FioError ? -1 : 0;
}

int SSDlib::ListMembers(TDicAry& list) { return container::ListMembers(kExt, library, list); }

// Takes over both source handles and closes them on every path. The lock of the library to be
// replaced must be held already; it is released on failure and by ReplaceLibrary, but stays held
// after a successful keepOpen.
int SSDlib::Rewrite(const container::Header& h, int src, int other, const std::vector<Planned>& plan, bool keepOpen) {
    auto closeSources = [&] {
        if (src >= 0) FioClose(src);
        if (other >= 0) FioClose(other);
    };
    std::string work;
    const int dst = container::CreateWorkFile(work);
    if (dst < 0) {
        closeSources();
        rewriteLock_.Release();
        return -1;
    }
    uint32_t dirSize = 0;
    for (const Planned& p : plan) dirSize += uint32_t(p.e.EntryBytes());
    {
        RecordWriter w(dst);
        container::WriteHeader(w, h.number, uint32_t(plan.size()), dirSize, h.title);
        int64_t at = container::kHeaderSize;
        for (const Planned& p : plan) {
            // Noted while the entries are written, because EndWriteMember must find this one
            // again. With two entries of 20 and 24 bytes ahead of it, the position is kHeaderSize
            // + 44.
            if (p.from == DataFrom::Written) entryPosition = at;
            container::WriteEntry(w, p.e);
            at += int64_t(p.e.EntryBytes());
        }
        if (!w.Flush()) FioError |= FIO_WRITE_FAILED;
    }
    bool ok = FioError == 0;
    // Data goes out in the order of the entries. A Written member adds nothing here, so it has to
    // be last in the plan: its data then starts at the end of the work file.
    for (const Planned& p : plan) {
        if (!ok) break;
        if (p.from == DataFrom::Source || p.from == DataFrom::Other) {
            ok = container::CopyData(p.from == DataFrom::Source ? src : other, p.e.offset, p.e.size, dst);
        } else if (p.from == DataFrom::EmptySheet) {
            // Read as a signed word this is -1, a head word below 0, so no figure document follows
            // it.
            const unsigned char head[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            FioWrite(dst, head, sizeof head);
            ok = FioError == 0;
        }
    }
    // Closed before the swap, since one of them is the library file being replaced.
    closeSources();
    if (keepOpen && ok && FioError == 0) {
        handle = dst;
        dataOffset = FioTell(dst);
        work_ = work;
        return 0;
    }
    FioCloseTracked(dst);
    // Tested again after the close, so that a fault recorded while closing also keeps the old
    // library.
    if (!ok || FioError) {
        qrx::DeleteFileAt(work);
        rewriteLock_.Release();
        return -1;
    }
    return ReplaceLibrary(work);
}

int SSDlib::RewriteMembers(std::string_view newName, bool keepOpen, const Planner& planner) {
    if (Exists(library) != 0) return -1;
    if (newName.size() > container::kTextMax) return -1;
    // The lock comes before the directory read, so the plan is made from the same state of the
    // library that the work file will replace.
    if (!HoldLibrary(library)) return -1;
    container::Header h;
    std::vector<container::GRPAry> entries;
    const int src = OpenDirectory(h, entries);
    if (src < 0) {
        rewriteLock_.Release();
        return src;
    }
    std::vector<Planned> plan;
    const int r = planner(entries, plan);
    if (r != 0) {
        FioClose(src);
        rewriteLock_.Release();
        return r;
    }
    return Rewrite(h, src, -1, plan, keepOpen);
}

int SSDlib::NewMember(const TDic& entry) {
    return RewriteMembers(entry.key, false, [&](const auto& entries, auto& plan) {
        for (const container::GRPAry& e : entries) {
            if (e.name == entry.key) return -2;
            plan.push_back({e, DataFrom::Source});
        }
        plan.push_back({NewEntry(entry), DataFrom::EmptySheet});
        return 0;
    });
}

int SSDlib::DeleteMember() {
    return RewriteMembers({}, false, [&](const auto& entries, auto& plan) {
        bool found = false;
        for (const container::GRPAry& e : entries) {
            if (!found && e.name == member) {
                found = true;
                continue;
            }
            plan.push_back({e, DataFrom::Source});
        }
        return found ? 0 : -2;
    });
}

int SSDlib::RenameMember(const TDic& entry) {
    return RewriteMembers(entry.key, false, [&](const auto& entries, auto& plan) {
        bool found = false;
        for (const container::GRPAry& e : entries) {
            Planned p{e, DataFrom::Source};
            // The current member is tested before the clash, so an edit of the comment alone
            // works: with member and key both "A", the entry is changed in place and not taken for
            // a second "A".
            if (!found && e.name == member) {
                found = true;
                p.e.name = entry.key;
                p.e.comment = CutText(entry.value);
            } else if (e.name == entry.key) {
                // Names are unique: another member already has the new name.
                return -2;
            }
            plan.push_back(std::move(p));
        }
        return found ? 0 : -2;
    });
}

int SSDlib::DuplicateMember(const TDic& entry) {
    return RewriteMembers(entry.key, false, [&](const auto& entries, auto& plan) {
        const container::GRPAry* source = nullptr;
        for (const container::GRPAry& e : entries) {
            if (e.name == entry.key) return -2;
            if (!source && e.name == member) source = &e;
            plan.push_back({e, DataFrom::Source});
        }
        if (!source) return -2;
        // The copy keeps the source's offset and size, so the same bytes are copied twice, once
        // for each entry.
        plan.push_back({Named(*source, entry), DataFrom::Source});
        return 0;
    });
}

int SSDlib::AddMember(const char* target) {
    const std::string_view targetName = target ? target : "";
    if (Exists(targetName) != 0) return -1;
    uint32_t size = 0;
    TDic found;
    found.key = library;
    found.value = member;
    if (FindMember(size, &found) < 0) return -1;
    // The source file is now this function's to close; clearing the handle keeps a later Close
    // from closing it twice.
    const int source = handle;
    handle = -1;
    if (!HoldLibrary(targetName)) {
        FioClose(source);
        return -1;
    }
    container::Header h;
    std::vector<container::GRPAry> entries;
    const int dst = container::OpenHeader(container::Path(kExt, targetName), h);
    int r = dst < 0 ? dst : container::ReadDirectory(dst, h, entries);
    if (r < 0) {
        if (dst >= 0) FioClose(dst);
        FioClose(source);
        rewriteLock_.Release();
        return r;
    }
    std::vector<Planned> plan;
    for (const container::GRPAry& e : entries) {
        if (e.name == member) {
            FioClose(dst);
            FioClose(source);
            rewriteLock_.Release();
            return -2;
        }
        // These offsets belong to the target's file, which Rewrite gets as other; the added
        // member's offset belongs to the source file.
        plan.push_back({e, DataFrom::Other});
    }
    Planned added;
    added.e.offset = dataOffset;
    added.e.size = size;
    added.e.attr = uint32_t(found.number);
    added.e.name = found.key;
    added.e.comment = found.value;
    added.from = DataFrom::Source;
    plan.push_back(std::move(added));
    // The swap goes by the lock, taken on the target above, although library still names the
    // source.
    return Rewrite(h, source, dst, plan, false);
}

int SSDlib::BeginWriteMember(const TDic& entry, const char* replace) {
    return RewriteMembers(entry.key, true, [&](const auto& entries, auto& plan) {
        bool replaced = false;
        for (const container::GRPAry& e : entries) {
            // Taken out before the clash test, so a member can be rewritten under its own name:
            // replace and key both "A" drops the old "A" and writes the new one last. With a null
            // replace the same key gives -2.
            if (replace && !replaced && e.name == replace) {
                replaced = true;
                continue;
            }
            if (e.name == entry.key) return -2;
            plan.push_back({e, DataFrom::Source});
        }
        plan.push_back({NewEntry(entry), DataFrom::Written});
        return 0;
    });
}

int SSDlib::EndWriteMember(bool cancel) {
    if (handle < 0 || work_.empty()) return -1;
    const int dst = handle;
    const std::string work = std::move(work_);
    work_.clear();
    handle = -1;
    if (cancel) {
        FioClose(dst);
        qrx::DeleteFileAt(work);
        rewriteLock_.Release();
        return 0;
    }
    // The data is taken to end at the current position, so the handle must stand there after the
    // last write. With dataOffset 500 and the end at 1700, 1200 goes over the placeholder at
    // entryPosition.
    const int64_t end = FioTell(dst);
    const int64_t size = end - dataOffset;
    if (size < 0 || size > int64_t(UINT32_MAX)) FioError |= FIO_WRITE_FAILED;
    std::string bytes;
    {
        RecordWriter w(bytes);
        w.U32(uint32_t(size));
    }
    FioSeek(dst, entryPosition, SEEK_SET);
    FioWrite(dst, bytes.data(), bytes.size());
    FioCloseTracked(dst);
    if (FioError) {
        qrx::DeleteFileAt(work);
        rewriteLock_.Release();
        return -1;
    }
    return ReplaceLibrary(work);
}
