// Sheet members of a sheet library: reading, writing, the description,
// listing and checking.
#include <map>

#include "engine/common/env/fio.h"
#include "engine/common/env/fio_failure.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/containers/ssvlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/tree/mtree.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {

constexpr const char* kExt = "SSD";

// The description's field: a u16 length counting the NUL, the text, the NUL.
void ReadDescriptionField(RecordReader& r, std::string& text) {
    const uint16_t len = r.U16();
    text.clear();
    if (len == 0 || !r.ok()) return;
    // Tested before the resize: a damaged length never asks for bytes the reader does not have.
    // UINT64_MAX from Remaining sets no limit.
    if (r.Remaining() != UINT64_MAX && r.Remaining() < len) {
        r.Damaged("sheet description length", len);
        return;
    }
    text.resize(len);
    r.Bytes(text.data(), len);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

// An empty text is still written as length 1 and a NUL, three bytes in all; ListSheets therefore
// takes only a length above 1 for a description.
void WriteDescriptionField(RecordWriter& w, std::string_view text) {
    const std::string_view t = text.substr(0, qrx::SafeCutLength(text, kSheetDescriptionMax));
    w.U16(uint16_t(t.size() + 1));
    w.Bytes(t.data(), t.size());
    w.Bytes("", 1);
}

}  // namespace

// The handle must stand at the start of the member's data, and the sheet's pointers must all be
// set. The sheet's own fields are read first; titles, comments and layouts are then filled in from
// the document-set files it names.
int SSDlib::ReadSheet(SSDSheet& sheet) {
    sheet.note->SetName(member);
    RecordReader r(handle);
    sheet.headWord = r.I32();
    sheet.groups->clear();
    sheet.names->clear();
    sheet.items->items.clear();
    sheet.description->clear();
    // A negative head word ends the sheet's own fields here: defaults are filled in, the library
    // itself becomes the archive path, and the handle stays just past the word.
    if (r.ok() && sheet.headWord < 0) {
        r.Sync();
        sheet.note->SetArchivePath(library);
        sheet.note->SetOptions("");
        sheet.note->SetCommonRecords(0);
        sheet.note->pageCount = 1;
        sheet.note->listForm = 0;
        return FioError ? -1 : 0;
    }
    std::string base, options;
    r.Text(base, container::kTextMax + 1);
    ReadDescriptionField(r, *sheet.description);
    r.Text(options, container::kTextMax + 1);
    sheet.note->SetArchivePath(base);
    sheet.note->SetOptions(options);
    sheet.note->listForm = r.I16();
    sheet.groups->Read(r, false);
    sheet.names->Read(r, false);
    sheet.note->SetCommonRecords(int(sheet.names->size()));
    const int16_t version = r.I16();
    const size_t count = r.Count(Tkdat::MinRecordSize(RECORD_SHORT));
    const std::string& siteItem = qrx::SJ("工事名");
    for (size_t i = 0; i < count && r.ok(); ++i) {
        Tkdat k;
        k.Read(r, version, RECORD_SHORT);
        if (!r.ok()) break;
        // The stored value gives way to GetSiteName's, and group -1 keeps the item out of the
        // linking below.
        if (k.name == siteItem) {
            k.flags = 100;  // decimal, as stored by the library program
            k.content = k.initial = GetSiteName();
            k.group = -1;
        } else if (k.group >= 0) {
            // An item's group is an index into names, and a name's group an index into groups. An
            // item with group 2 belongs to names[2]; if that one's group is 0, its document is
            // looked for in the set file groups[0].key.
            k.flags = (k.flags | ITEM_NOT_ENTRY | ITEM_LINKED) & ~(ITEM_CHOICES | ITEM_DBLINK);
        }
        sheet.items->items.push_back(std::move(k));
    }
    const bool damaged = !r.ok();
    r.Sync();
    if (damaged || FioError) {
        // A read the system failed has noted its own cause.
        if (!(FioError & FIO_READ_FAILED))
            FioNoteDamaged(handle, qrx::Cause::Damaged, qrx::SJ("書式 ") + member + qrx::SJ(" のデータ"));
        return -1;
    }

    for (size_t g = 0; g < sheet.groups->size(); ++g) {
        TDic& group = (*sheet.groups)[g];
        SSVlib set;
        set.name = group.key;
        TDicAry docs;
        std::string title;
        const int sh = set.ReadInfo(docs, &title);
        // A set that cannot be read does not fail the sheet: its group gets no title from it and
        // the items keep the layout stored in the library.
        if (sh < 0) continue;
        group.value = title;
        for (size_t j = 0; j < sheet.names->size(); ++j) {
            VCname& rec = (*sheet.names)[j];
            if (rec.group != int(g)) continue;
            for (const TDic& doc : docs) {
                if (doc.key != rec.GetName()) continue;
                rec.SetComment(doc.value);
                Tkdats docItems(5, 0, 5);
                if (set.ReadItems(sh, doc.number, docItems) == 0) {
                    for (Tkdat& k : sheet.items->items) {
                        if (k.group != int(j)) continue;
                        for (const Tkdat& d : docItems.items)
                            if (d.name == k.name) {
                                k.CopyLayout(d, version);
                                break;
                            }
                    }
                }
                break;
            }
        }
        set.CloseInfo(sh);
    }
    // Done after the layouts are copied in, so the names are joined from the items as they finally
    // stand.
    for (Tkdat& k : sheet.items->items)
        if (k.flags & ITEM_TABLE) JoinVisibleColumnNames(k);
    // The form, when the sheet names one, follows at the handle's position.
    return 0;
}

int SSDlib::WriteSheet(const SSDSheet& sheet) {
    // Only the named value records some item links to, and only their
    // groups, numbered in order of first use.
    std::map<int, int> newLink;
    VCnames names;
    for (const Tkdat& k : sheet.items->items) {
        // With five names, items with groups 4, 1, 4 and -1 map 4 to 0 and 1 to 1, and are written
        // with 0, 1, 0 and -1. An index past the end of names gets no entry and is written as -1.
        if (k.group < 0 || size_t(k.group) >= sheet.names->size() || newLink.count(k.group)) continue;
        newLink[k.group] = int(names.size());
        const VCname& old = (*sheet.names)[size_t(k.group)];
        // Built new from name and group alone: the comment is left behind, since ReadSheet fetches
        // it again from the set file, as it does a group's title.
        VCname rec(-1, 0, old.GetName());
        rec.group = old.group;
        names.push_back(std::move(rec));
    }
    std::map<int, int> newGroup;
    TDicAry groups;
    for (VCname& rec : names) {
        const int old = rec.group;
        if (old < 0 || size_t(old) >= sheet.groups->size()) {
            rec.group = -1;
            continue;
        }
        auto it = newGroup.find(old);
        if (it == newGroup.end()) {
            it = newGroup.emplace(old, int(groups.size())).first;
            TDic g;
            g.key = (*sheet.groups)[size_t(old)].key;
            groups.push_back(std::move(g));
        }
        rec.group = it->second;
    }
    RecordWriter w(handle);
    w.I32(sheet.headWord);
    w.Text(std::string_view(sheet.note->GetArchivePath())
               .substr(0, qrx::SafeCutLength(sheet.note->GetArchivePath(), container::kTextMax)));
    WriteDescriptionField(w, sheet.description ? *sheet.description : std::string());
    w.Text(std::string_view(sheet.note->GetOptions())
               .substr(0, qrx::SafeCutLength(sheet.note->GetOptions(), container::kTextMax)));
    w.I16(int16_t(sheet.note->listForm));
    groups.Write(w, false);
    names.Write(w, false);
    // This is the version ReadSheet hands to Tkdat::Read for the items that follow.
    w.I16(1);
    w.Count(sheet.items->items.size());
    for (const Tkdat& k : sheet.items->items) {
        Tkdat copy = k;
        auto it = newLink.find(k.group);
        copy.group = k.group < 0 ? k.group : (it == newLink.end() ? -1 : it->second);
        copy.WriteTo(w, RECORD_SHORT);
    }
    if (!w.Flush()) FioError |= FIO_WRITE_FAILED;
    return FioError ? -1 : 0;
}

int SSDlib::ReadDescription(const TDic& entry, std::string& text) {
    TDic e = entry;
    uint32_t size = 0;
    text.clear();
    if (FindMember(size, &e) < 0) return -1;
    {
        RecordReader r(handle);
        const int32_t head = r.I32();
        // A sheet with a negative head word has no description: the text stays empty and that is
        // no failure.
        if (r.ok() && head >= 0) {
            std::string base;
            r.Text(base, container::kTextMax + 1);
            ReadDescriptionField(r, text);
        }
        if (!r.ok()) FioError |= FIO_SHORT_READ;
        r.Sync();
    }
    return Close();
}

// Splices the new field into a copy of the library: everything before the field, the field,
// everything after it, and last the member's size word in the directory. Answers -2 for a sheet
// with a negative head word, which has no description to change, and -1 when another step before
// the replacement fails.
int SSDlib::WriteDescription(const TDic& entry, std::string_view text) {
    library = entry.key;
    member = entry.value;
    if (Exists(library) != 0) return -1;
    // Held from the read to the replacement, and let go on every way out.
    if (!HoldLibrary(library)) return -1;
    struct Unhold {
        qrx::FileRewriteLock& lock;
        ~Unhold() { lock.Release(); }
    } unhold{rewriteLock_};
    // Where the member's size word stands: the same place in the work file.
    int64_t sizeWordAt = -1;
    {
        container::Header h;
        std::vector<container::GRPAry> entries;
        const int fh = OpenDirectory(h, entries);
        if (fh < 0) return -1;
        FioClose(fh);
        // The size is the first field of an entry, so an entry's start is its size word. The first
        // lies at 64; a 5-byte name without a comment takes 14 + 5 = 19 bytes, which puts the next
        // at 83.
        int64_t at = container::kHeaderSize;
        for (const container::GRPAry& en : entries) {
            if (en.name == member) {
                sizeWordAt = at;
                break;
            }
            at += int64_t(en.EntryBytes());
        }
    }
    TDic e = entry;
    uint32_t oldSize = 0;
    if (sizeWordAt < 0 || FindMember(oldSize, &e) < 0) return -1;
    // Taken out of the object, since this method closes it on every way out from here.
    const int src = handle;
    handle = -1;
    int64_t lengthAt = 0;
    uint16_t oldLen = 0;
    {
        RecordReader r(src);
        const int32_t head = r.I32();
        if (!r.ok() || head < 0) {
            r.Sync();
            FioClose(src);
            return head < 0 && r.ok() ? -2 : -1;
        }
        std::string base;
        r.Text(base, container::kTextMax + 1);
        lengthAt = dataOffset + int64_t(r.Position());
        oldLen = r.U16();
        // The old field must end inside the member, or the new size would come out wrong and the
        // copy would skip into the next member.
        const bool ok = r.ok() && int64_t(r.Position()) + oldLen <= int64_t(oldSize);
        r.Sync();
        if (!ok) {
            FioClose(src);
            return -1;
        }
    }
    const std::string_view t = text.substr(0, qrx::SafeCutLength(text, kSheetDescriptionMax));
    // The two-byte length word stays and only the counted bytes change: a member of 500 bytes with
    // an old length of 11 and a new text of 20 becomes 500 - 11 + 21 = 510.
    const int64_t newSize = int64_t(oldSize) - oldLen + int64_t(t.size() + 1);
    std::string work;
    const int dst = container::CreateWorkFile(work);
    if (dst < 0) {
        FioClose(src);
        return -1;
    }
    const int64_t fileSize = FioFileSize(src);
    bool ok = container::CopyData(src, 0, lengthAt, dst);
    if (ok) {
        std::string field;
        {
            RecordWriter w(field);
            w.U16(uint16_t(t.size() + 1));
            w.Bytes(t.data(), t.size());
            w.Bytes("", 1);
        }
        FioWrite(dst, field.data(), field.size());
        // The old length word and text are passed over. Later members move as a block, and their
        // entries stay right because the directory stores sizes, not positions.
        const int64_t rest = lengthAt + 2 + oldLen;
        ok = FioError == 0 && container::CopyData(src, rest, fileSize - rest, dst);
    }
    FioClose(src);
    if (ok && newSize >= 0 && newSize <= int64_t(UINT32_MAX)) {
        std::string bytes;
        {
            RecordWriter w(bytes);
            w.U32(uint32_t(newSize));
        }
        // Comes last, because the copying above writes at dst's position and this seek moves it.
        FioSeek(dst, sizeWordAt, SEEK_SET);
        FioWrite(dst, bytes.data(), bytes.size());
    } else {
        ok = false;
    }
    FioCloseTracked(dst);
    if (!ok || FioError) {
        qrx::DeleteFileAt(work);
        return -1;
    }
    return ReplaceLibrary(work);
}

int SSDlib::ListSheets(SSDocInfoAry& list) {
    list.clear();
    const bool readOnly = Exists(library) == 1;
    container::Header h;
    std::vector<container::GRPAry> entries;
    const int fh = OpenDirectory(h, entries);
    if (fh < 0) return -1;
    for (const container::GRPAry& e : entries) {
        SSDocInfo info;
        info.dataOffset = e.offset;
        info.name = e.name;
        info.comment = e.comment;
        FioSeek(fh, e.offset, SEEK_SET);
        RecordReader r(fh);
        const int32_t head = r.I32();
        if (head < 0) {
            info.archivePath = library;
        } else {
            r.Text(info.archivePath, container::kTextMax + 1);
            if (r.U16() > 1) info.state = 0x100;
        }
        r.Sync();
        if (readOnly) info.state |= 0x200;
        list.push_back(std::move(info));
    }
    FioClose(fh);
    // A member too short for these fields is still listed, and its read error is not left for the
    // next call.
    FioError = 0;
    return 0;
}

// Reads the sheet in ReadSheet's field order and throws it away, without looking into the set
// files; a change of the format must be made in both. listForm is set before the items are read,
// so it may have changed even when -1 comes back.
int SSDlib::CheckSheet(int64_t offset, int& listForm) {
    if (handle < 0) return -1;
    // An error left by an earlier call would otherwise fail a sheet that reads whole.
    FioError = 0;
    FioSeek(handle, offset, SEEK_SET);
    RecordReader r(handle);
    if (r.I32() < 0) {
        r.Sync();
        return -1;
    }
    std::string skip;
    r.Text(skip, container::kTextMax + 1);
    ReadDescriptionField(r, skip);
    r.Text(skip, container::kTextMax + 1);
    listForm = r.I16();
    TDicAry groups;
    groups.Read(r, false);
    VCnames names;
    names.Read(r, false);
    const int16_t version = r.I16();
    const size_t count = r.Count(Tkdat::MinRecordSize(RECORD_SHORT));
    for (size_t i = 0; i < count && r.ok(); ++i) {
        Tkdat k;
        k.Read(r, version, RECORD_SHORT);
    }
    const bool ok = r.ok();
    r.Sync();
    return ok && !FioError ? 0 : -1;
}
