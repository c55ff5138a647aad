/*
 * Wraps the shared record writers and loaders with fixed switches, and keeps a note's record file,
 * counters and archive members in step. A rewrite holds a FileRewriteLock, fills a work file and
 * puts it over the record file with ReplaceRecordFile; the note's counters and archive members are
 * touched after that, so an earlier failure leaves them as they were. An imported record is found
 * by a header line of ':', note name and blank. The sixteen characters after the blank, joined to
 * the name by 0x01, form the archive key that ties the two stores together.
 */
#include "engine/library/records/earlier_records.h"

#include <cstdio>
#include <cstring>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/archive/archive.h"
#include "engine/document/archive/archive_maint.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/library_services.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/record_file.h"
#include "engine/library/records/record_import.h"
#include "engine/library/records/record_load.h"
#include "engine/library/tree/mtree.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// The text after ":" + name + " " of an imported record header of the note, or npos.
bool ImportedRest(std::string_view line, std::string_view name, std::string_view& rest) {
    // The length test comes first so that the index of the blank is in range. For the name AB the
    // line ":AB x" passes, and rest becomes "x", taken from offset 4.
    if (line.size() < name.size() + 2 || line[0] != ':' || line.substr(1, name.size()) != name ||
        line[1 + name.size()] != ' ')
        return false;
    // rest is a view into the caller's line and lasts no longer than that text.
    rest = line.substr(2 + name.size());
    return true;
}

// Gives an empty path for a base that is not a plain name; the functions that write test for it
// before they take a lock or open a file. A null folder stands for the site directory.
std::string FolderPath(const char* folder, const char* base, const char* ext) {
    std::string out;
    if (!IsPlainBaseName(base ? base : "")) return out;
    if (folder)
        JoinPathStr(out, folder, base, ext);
    else
        MakeSysPathStr(out, SP_DIR_SITE, base, ext);
    return out;
}

// The 0x01 closes the name, so a prefix match for the note AB does not take in the members of a
// note ABC.
std::string MemberPrefix(const MNote& note) { return std::string(note.GetName()) + '\x01'; }

// The record's members go from the archives of all three kinds.
void RemoveRecordMembers(const MNote& note, const std::string& dateTime) {
    const std::string key = MemberPrefix(note) + dateTime;
    // The first call works on the kind selected on entry, the next two on kinds 1 and 2. The
    // selection is shared state, so RestoreArchiveKind has to end the sequence.
    ArchiveStoreMember(note.GetArchivePath(), key.c_str(), nullptr, nullptr);
    SelectArchiveKind(1);
    ArchiveStoreMember(note.GetArchivePath(), key.c_str(), nullptr, nullptr);
    SelectArchiveKind(2);
    ArchiveStoreMember(note.GetArchivePath(), key.c_str(), nullptr, nullptr);
    RestoreArchiveKind();
}

// Labels with this start are the ones counted in fixedCount, so deleting and relabelling must test
// both for it and adjust the count.
bool IsFixedLabel(std::string_view label) { return StartsWith(label, "[F"); }

// The label of an imported record's text after the blank (date-time, blank, label).
std::string_view LabelOf(std::string_view text) { return text.size() > 17 ? text.substr(17) : std::string_view(); }

// The shared road of deleting and relabelling: common header, merge, replace.
int RewriteImported(MNote& note, const char* folder, int index, const char* label, const char* newLabel,
                    const VCnames& names, std::string& oldText, int& merged) {
    // Answers 0 when the file was replaced, 1 when no record matched and -1 on failure. oldText
    // receives the found record's text and merged the answer of the merge, which the deleting
    // callers need afterwards.
    const std::string record = FolderPath(folder, note.GetArchivePath(), "KSX");
    if (record.empty()) return -1;
    qrx::FileRewriteLock lock;
    std::string work;
    if (!BeginRecordRewrite(lock, record, work)) return -1;
    // Writes and closes the work file with its head line before the merge is handed the same path.
    if (WriteCommonHeader(note, work.c_str(), names) != 0) return -1;
    // A label that is not null selects the record by label, with -2 in place of the index;
    // otherwise the index selects it. A null newLabel is what the deleting callers pass, so
    // relabelling must pass a string even when it is empty.
    merged = MergeRecordFileWith(label, record.c_str(), work.c_str(), note.GetName(), label ? -2 : index, newLabel,
                                 &oldText);
    if (merged < 0) return -1;
    if (oldText.empty()) return 1;  // no such record: nothing changes (the work file goes with the hold)
    if (!ReplaceRecordFile(lock, work)) {
        FioShowError(0, FIO_CREATE_FAILED, record.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

namespace earlier {

int WriteRecordDocument(const char* path, Tkdats& items, const char* fileHeader, const char* sectionHeader,
                        int selection, const char* memo, const char* calcHeader, bool evaluate) {
    // The caller decides on calcHeader and evaluate; tag lines are on and the check line is off
    // whatever it asks.
    RecordWriteSwitches sw;
    sw.tagLines = true;
    sw.calcHeader = calcHeader;
    sw.evaluate = evaluate;
    sw.checkLine = false;
    return WriteRecordDocumentWith(sw, path, items, fileHeader, sectionHeader, selection, memo, 0);
}

// The :: in the same-named wrappers here picks the shared function. Without it the name would find
// the wrapper itself, which would call itself without end.
void WriteTableColumns(RecordOut& out, const Tarrys& table, int32_t itemFlags, bool evaluate) {
    ::WriteTableColumns(out, table, itemFlags, evaluate);
}

int WriteRecordRows(const char* path, Tkdats& items, int link, const VCnames& names, const RecordLineTable& old) {
    return WriteRecordRowsWith(true, path, items, link, names, old);
}

int MergeRecordFile(const char* source, const char* work, const char* noteName, int index, const char* newLabel,
                    std::string* oldLabelOut) {
    return ::MergeRecordFile(source, work, noteName, index, newLabel, oldLabelOut);
}

int StampConfirmation(const MNote& note, int index, const std::string& text) {
    return ::StampConfirmation(note, index, text);
}

int LoadRecordIntoItems(MNote& note, Tkdats& items, int selection, const char* folder, int itemIndex, bool onlyThatItem,
                        const VCnames& names) {
    RecordLoadSwitches sw;
    sw.widthFormat = true;
    return LoadRecordIntoItemsWith(sw, note, items, selection, folder, itemIndex, onlyThatItem, names);
}

int LoadRecordSection(int mode, Tkdats& items, const char* path, const char* sectionName, int occurrence,
                      std::string* paraOut, bool keepFormulas) {
    // Unlike LoadRecordIntoItems this also sets skipLockedLinks, and the caller chooses
    // keepFormulas: ReadCalcResultsOld keeps formulas, ReadRecordByName does not.
    RecordLoadSwitches sw;
    sw.widthFormat = true;
    sw.keepFormulas = keepFormulas;
    sw.skipLockedLinks = true;
    return LoadRecordSectionWith(sw, mode, items, path, sectionName, occurrence, paraOut);
}

int ReadKsxRecord(MNote& note, Tkdats& items, int index, int mode, const char* folder) {
    RecordLoadSwitches sw;
    sw.widthFormat = true;
    sw.skipLockedLinks = true;
    return ReadKsxRecordWith(sw, note, items, index, mode, folder);
}

int SaveCommonRecords(MNote& note, Tkdats& items, const VCnames& names) {
    return SaveCommonRecordsWith(true, note, items, names);
}

namespace {
// The note's last common record names the file: with commonCount 2 it is CommonRecord(1), and the
// text is its name, ':' and its comment. Without common records, or with an index outside names,
// the archive path takes its place.
std::string EarlierFileHeader(const MNote& note, const VCnames& names) {
    const int last = note.commonCount > 0 ? note.CommonRecord(note.commonCount - 1) : -1;
    if (last < 0 || size_t(last) >= names.size()) return note.GetArchivePath();
    return std::string(names[size_t(last)].GetName()) + ":" + names[size_t(last)].GetComment();
}
}  // namespace

int SaveIndividualRecord(MNote& note, Tkdats& items, const VCnames& names) {
    RecordSaveSwitches sw;
    sw.earlier = true;
    sw.fileHeader = EarlierFileHeader(note, names);
    return SaveIndividualRecordWith(sw, note, items);
}

int ImportRecordIntoNote(qrx::Hwnd window, MNote& note, Tkdats& items, const char* label, int index,
                         std::string* stampOut, const VCnames& names) {
    RecordSaveSwitches sw;
    sw.earlier = true;
    // This switch is what sets an import apart from SaveIndividualRecord, which leaves it at its
    // default.
    sw.uniqueStamp = true;
    sw.fileHeader = EarlierFileHeader(note, names);
    return ImportRecordIntoNoteWith(sw, window, note, items, label, index, stampOut);
}

// Writes the items as the kept document baseName and moves the kept count from the note that held
// the file to this one. The counts change after the replacement has succeeded; a -1 leaves them
// alone.
int SaveKeptDocument(MTree* root, MNote& note, Tkdats& items, const char* baseName) {
    std::string path, work;
    if (!baseName || !IsPlainBaseName(baseName)) return -1;
    MakeSysPathStr(path, SP_DIR_SYSTEM, baseName, "KKK");
    if (FioIsReadOnly(path.c_str())) {
        FioShowError(0, FIO_CREATE_FAILED, path.c_str());
        return -1;
    }
    qrx::FileRewriteLock lock;
    if (!BeginRecordRewrite(lock, path, work)) return -1;
    // The inner block ends the reader's life before the same file is replaced. The name is copied
    // into a string because first is a view into the reader's text; ":KKK:Alpha" gives "Alpha".
    std::string replaced;
    {
        RecordFileLines old;
        std::string_view first;
        bool ended = false;
        if (old.Open(path.c_str()) && old.Next(first, ended) && StartsWith(first, ":KKK:"))
            replaced.assign(first.substr(5));
    }
    if (WriteRecordDocument(work.c_str(), items, nullptr, note.GetName(), 1, "KKK", nullptr, false) != 0) return -1;
    if (MergeRecordFile("", work.c_str(), note.GetName(), -3, nullptr, nullptr) < 0) return -1;
    if (!ReplaceRecordFile(lock, work)) {
        FioShowError(0, FIO_CREATE_FAILED, path.c_str());
        return -1;
    }
    // Saving a note again over its own document takes one off here and adds it back below, so a
    // keptCount of 4 stays 4. A null root, or a name not found in the tree, skips the decrement.
    if (!replaced.empty() && root) {
        if (MTree* n = root->FindByName(replaced); n && n->GetKind() == MTREE_NOTE) --static_cast<MNote*>(n)->keptCount;
    }
    ++note.keptCount;
    return 0;
}

}  // namespace earlier

// ---- tag list and linked items ----

void SetCheckEntry(int state) {
    // State 0 removes the entry, another state sets or adds it, so an absent "check" and state 0
    // mean the same.
    TDicAry& tags = RecordTagValues();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it->key != "check") continue;
        if (state == 0)
            tags.erase(it);
        else
            it->value = std::to_string(state);
        // Leaving at once matters after the erase, which makes the iterator invalid.
        return;
    }
    if (state == 0) return;
    TDic d;
    d.key = "check";
    d.value = std::to_string(state);
    tags.push_back(std::move(d));
}

void CollectLinkedItems(const Tkdats& items, TDicAry& list, const VCnames& names) {
    list.clear();
    for (const Tkdat& k : items.items) {
        // Items that are already protected stay out of the list, so a later ReleaseLinkedItems
        // does not free them through an entry of their own.
        if (!(k.flags & ITEM_LINKED) || k.group < 0 || (k.flags & ITEM_PROTECTED)) continue;
        TDic d;
        // A group outside names still yields an entry, with the key left as it was constructed;
        // the item's name in value is what the protection step matches on.
        if (size_t(k.group) < names.size()) d.key = names[size_t(k.group)].GetName();
        d.value = k.name;
        list.push_back(std::move(d));
    }
}

namespace {
// Items are matched to entries by name, and an entry with number 0 changes nothing. The first
// entry of that name decides: with (A, 0) before (A, 1) item A keeps its flag.
void SetLinkedProtection(Tkdats& items, const TDicAry& list, bool protect) {
    for (Tkdat& k : items.items) {
        if (!(k.flags & ITEM_LINKED) || k.group < 0) continue;
        for (const TDic& d : list) {
            if (d.value != k.name) continue;
            if (d.number != 0) {
                if (protect)
                    k.flags |= ITEM_PROTECTED;
                else
                    k.flags &= ~ITEM_PROTECTED;
            }
            break;
        }
    }
}
}  // namespace

void ProtectLinkedItems(Tkdats& items, const TDicAry& list) { SetLinkedProtection(items, list, true); }
void ReleaseLinkedItems(Tkdats& items, const TDicAry& list) { SetLinkedProtection(items, list, false); }

// ---- earlier loaders ----

int ReadRecordByName(MNote& note, Tkdats& items, const char* path) {
    return earlier::LoadRecordSection(0, items, path, note.GetName(), -1, nullptr, false);
}

int ReadCalcResultsOld(Tkdats& items, std::string* paraOut) {
    std::string out, in;
    MakeTempPath(out, "ZUCULC.OUT");
    MakeTempPath(in, "ZUCULC.IN");
    // The load reads ZUCULC.OUT, so both temporary files are deleted after it. The answer is 0
    // whatever the load reports.
    earlier::LoadRecordSection(0, items, out.c_str(), "CULC", -2, paraOut, true);
    qrx::DeleteFileAt(out);
    qrx::DeleteFileAt(in);
    return 0;
}

void ResetAllItems(Tkdats& items) {
    // Nothing is reset while the values may not be written.
    if (!ValuesWritable(items)) return;
    // Tables go through the column loader with this empty line table, so no stored lines take
    // part; other entries take their initial text directly.
    RecordLineTable none;
    for (Tkdat& k : items.items) {
        if (k.flags & ITEM_NOT_ENTRY) continue;
        if (k.flags & ITEM_TABLE)
            LoadTableColumns(k.table, 0, false, false, none);
        else
            k.content = k.initial;
    }
}

void ResetFlaggedColumns(Tarrys& table) {
    for (Tarry& col : table.columns) {
        if (!(col.flags & COL_RESETS)) continue;
        // Grows the column as far as the row needs, and clears a row that has no initial value.
        // With two initials and row 4 asked for, a shorter column grows to five cells and cell 4
        // becomes empty.
        auto set = [&](size_t row) {
            if (col.cells.size() <= row) col.cells.GrowTo(row + 1);
            col.cells[row] = row < col.initials.size() ? col.initials[row] : Tstr();
        };
        // A row list limits the reset to its rows. Without one the rows that have initials are
        // reset, so with two initials and five cells the cells 2 to 4 keep their content.
        if (!col.rowList.empty()) {
            for (uint16_t row : col.rowList) set(row);
        } else {
            for (size_t j = 0; j < col.initials.size(); ++j) set(j);
        }
    }
}

// ---- earlier writers ----

int WriteCommonHeader(const MNote& note, const char* path, const VCnames& names) {
    // A null or empty path counts as a file that could not be opened.
    FILE* f = path && *path ? FioFOpenWrite(path, "wb") : nullptr;
    if (!f) return -1;
    RecordOut out(f);
    // Same choice of common record as in EarlierFileHeader, but written as a whole head line with
    // its leading ':' and with the parts passed through RecordValueText.
    const int last = note.commonCount > 0 ? note.CommonRecord(note.commonCount - 1) : -1;
    if (last >= 0 && size_t(last) < names.size())
        out.Line(std::string(":") + RecordValueText(names[size_t(last)].GetName()) + ":" +
                 RecordValueText(names[size_t(last)].GetComment()));
    else
        out.Line(std::string(":") + RecordValueText(note.GetArchivePath()) + ":");
    // The error is tested after the close, since buffered output may fail only when it is flushed.
    // A file that failed is deleted so that no half-written head line is merged into.
    FioFClose(f);
    if (FioError) {
        qrx::DeleteFileAt(path);
        return -1;
    }
    return 0;
}

int MergeRecordFileByLabel(const char* source, const char* work, const char* noteName, const char* label,
                           std::string* oldTextOut) {
    // A null label becomes an empty one, because MergeRecordFileWith is given null where a record
    // is to be selected by index.
    return MergeRecordFileWith(label ? label : "", source, work, noteName, -2, nullptr, oldTextOut);
}

// Copies the base's record file into work with the note's T-check line set to state, or taken out
// for state 0. It leaves the record file itself alone; SetCheckState holds the lock and does the
// replacing. When state 0 leaves no record header, work is deleted as a sign that nothing remains
// to be kept.
int WriteCheckState(const char* base, const char* noteName, int state, const std::string& work) {
    const std::string record = FolderPath(nullptr, base, "KSX");
    if (record.empty() || work.empty()) return -1;
    const std::string name = noteName ? noteName : "";
    const std::string digit = std::to_string(state);
    RecordFileLines src;
    const bool haveRecord = src.Open(record.c_str());
    // Only a missing record file starts anew: a placeholder over one that
    // could not be read would replace every record in it.
    if (src.Unreadable()) {
        FioShowError(0, FIO_READ_FAILED, record.c_str());
        return -1;
    }
    // Without a record file there is no check line to take out.
    if (!haveRecord && state == 0) return -1;
    FILE* f = FioFOpenWrite(work.c_str(), "wb");
    if (!f) {
        FioShowError(0, FioError, record.c_str());
        return -1;
    }
    RecordOut out(f);
    bool headerCopied = false;
    if (!haveRecord) {
        out.Line(std::string(":") + base + ":");
        // The date of zeros marks a placeholder: a record that exists to carry the check line
        // until the note has a real one.
        out.Line(":" + name + ":0000 00 00");
        out.Line("T-check:" + digit);
        headerCopied = true;
    } else {
        std::string_view line;
        bool ended = false;
        // The head line starts with ':' like a record header, so it is copied before the loop and
        // is not compared with the note's name.
        if (src.Next(line, ended)) out.Line(line);
        // Lines of kOutside are copied, those of kTarget too except an old T-check, and those of
        // kDropping are left out.
        enum { kOutside, kTarget, kDropping } state_ = kOutside;
        bool targetFound = false;
        while (src.Next(line, ended)) {
            const bool header = !line.empty() && line[0] == ':';
            if (header) {
                // The new check line goes to the end of the note's record, which shows when the
                // next header arrives; the same test after the loop serves a record that ends the
                // file.
                if (state_ == kTarget && state != 0) out.Line("T-check:" + digit);
                state_ = kOutside;
                // The name must be followed by ':' or the end of the line. For the name AB the
                // lines ":AB" and ":AB:2001 2 3" match, while ":ABC:2001 2 3" and the imported
                // record ":AB 2001" do not.
                const bool ours = StartsWith(line.substr(1), name) &&
                                  (line.size() == 1 + name.size() || line[1 + name.size()] == ':');
                if (ours && !targetFound) {
                    targetFound = true;
                    const std::string_view date =
                        line.size() > 2 + name.size() ? line.substr(2 + name.size()) : std::string_view();
                    // atoi stops at the first blank, so "0000 00 00" gives 0 and marks a
                    // placeholder, while "2001 02 03" gives 2001. An empty date is not taken for
                    // one.
                    const bool placeholder = !date.empty() && std::atoi(std::string(date).c_str()) == 0;
                    // A placeholder has no use once its check is cleared, so its header and lines
                    // are dropped. headerCopied is not set here, which lets the end of the
                    // function see that no record was written.
                    if (state == 0 && placeholder) {
                        state_ = kDropping;
                        continue;
                    }
                    state_ = kTarget;
                }
                out.Line(line);
                headerCopied = true;
                continue;
            }
            if (state_ == kDropping) continue;
            if (state_ == kTarget && StartsWith(line, "T-check:")) continue;
            out.Line(line);
        }
        if (state_ == kTarget && state != 0) out.Line("T-check:" + digit);
        // The note has no record of its own in the file yet, so a placeholder is appended to carry
        // the state.
        if (!targetFound && state != 0) {
            out.Line(":" + name + ":0000 00 00");
            out.Line("T-check:" + digit);
            headerCopied = true;
        }
    }
    if (!EndRecordWork(out, work.c_str(), record.c_str())) return -1;
    // For example ":K:", ":AB:0000 00 00", "T-check:1" with state 0 for AB leaves the head line
    // alone, so the work file is deleted.
    if (!headerCopied && state == 0) qrx::DeleteFileAt(work);
    return 0;
}

int SetCheckState(const char* base, const char* noteName, int state) {
    const std::string record = FolderPath(nullptr, base, "KSX");
    if (record.empty()) return -1;
    qrx::FileRewriteLock lock;
    std::string work;
    if (!BeginRecordRewrite(lock, record, work)) return -1;
    const int r = WriteCheckState(base, noteName, state, work);
    if (r < 0) return r;
    // WriteCheckState succeeded, so a missing work file means that no record is left, and the
    // record file goes too instead of being replaced.
    if (!qrx::FileExists(work)) {
        if (qrx::FileExists(record) && !qrx::DeleteFileAt(record)) return -1;
        return 0;
    }
    if (!ReplaceRecordFile(lock, work)) {
        FioShowError(0, FIO_CREATE_FAILED, record.c_str());
        return -1;
    }
    return 0;
}

// ---- a note's records and archives ----

void ListImportRecords(const MNote& note, const char* folder, Tstrs& list) {
    // Cleared before the open, so a file that cannot be read gives an empty list. The order is
    // that of the file, and GetImportRecordLabel takes its index as a position in it.
    list.clear();
    RecordFileLines f;
    if (!f.Open(FolderPath(folder, note.GetArchivePath(), "KSX").c_str())) return;
    std::string_view line, rest;
    bool ended = false;
    while (f.Next(line, ended))
        if (ImportedRest(line, note.GetName(), rest)) list.Add(std::string(rest));
}

// out receives the whole text after the header's blank, date-time included, and stays empty for an
// index outside the list.
void GetImportRecordLabel(const MNote& note, int index, std::string& out) {
    out.clear();
    if (index < 0) return;
    Tstrs list;
    ListImportRecords(note, nullptr, list);
    if (size_t(index) < list.size()) out = list[size_t(index)];
}

// The comparison covers the full label. A null label counts as empty and matches a record whose
// text has 17 characters or fewer, which LabelOf reads as having no label.
bool ImportLabelExists(const char* base, const char* noteName, const char* label) {
    RecordFileLines f;
    if (!f.Open(FolderPath(nullptr, base, "KSX").c_str())) return false;
    std::string_view line, rest;
    bool ended = false;
    while (f.Next(line, ended))
        if (ImportedRest(line, noteName ? noteName : "", rest) && LabelOf(rest) == (label ? label : "")) return true;
    return false;
}

void ListRecordMemberKeys(const MNote& note, const char* folder, Tstrs& list) {
    list.clear();
    RecordFileLines f;
    if (!f.Open(FolderPath(folder, note.GetArchivePath(), "KSX").c_str())) return;
    std::string_view line;
    bool ended = false;
    while (f.Next(line, ended)) {
        if (line.empty() || line[0] != ':') continue;
        // Builds the key under which the archive holds the record: ":AB:2001 2 3" gives "AB", and
        // an imported header gives "AB", 0x01 and the sixteen characters after the blank.
        // CheckNoteArchive compares these with the member names, so the form must agree with
        // RemoveRecordMembers.
        std::string key;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == ':') break;
            if (line[i] == ' ') {
                key += '\x01';
                key += line.substr(i + 1, 16);
                break;
            }
            key += line[i];
        }
        list.Add(std::move(key));
    }
}

int ExportNoteRecords(const MNote& note) {
    return ArchiveExportRecord(note.GetArchivePath(), MemberPrefix(note).c_str());
}

int DeleteNoteRecords(const MNote& note) {
    return ArchiveDeleteRecord(note.GetArchivePath(), MemberPrefix(note).c_str());
}

void GetNoteRecordInfo(const MNote& note, int* count, int* size) {
    ArchiveRecordInfo(note.GetArchivePath(), MemberPrefix(note).c_str(), count, size);
}

int DeleteImportRecord(MNote& note, const char* folder, int index, const VCnames& names) {
    if (index < 0) return 0;
    std::string oldText;
    int merged = 0;
    const int r = RewriteImported(note, folder, index, nullptr, nullptr, names, oldText, merged);
    // An index that finds no record is not a failure: the 1 becomes 0, and counters and archives
    // stay as they are.
    if (r != 0) return r < 0 ? -1 : 0;
    --note.importCount;
    // oldText holds the date-time in positions 0 to 15, a blank at 16 and the label from 17 on.
    if (IsFixedLabel(LabelOf(oldText))) --note.fixedCount;
    if (merged == 1) qrx::DeleteFileAt(FolderPath(folder, note.GetArchivePath(), "KSX"));
    RemoveRecordMembers(note, oldText.substr(0, 16));
    return 0;
}

int DeleteImportRecordByLabel(MNote& note, const char* label, const VCnames& names) {
    std::string oldText;
    int merged = 0;
    const int r = RewriteImported(note, nullptr, -1, label ? label : "", nullptr, names, oldText, merged);
    if (r != 0) return r < 0 ? -1 : 0;
    --note.importCount;
    // The record was selected by this label, so the argument tells whether it was a fixed one.
    if (IsFixedLabel(label ? label : "")) --note.fixedCount;
    if (merged == 1) qrx::DeleteFileAt(FolderPath(nullptr, note.GetArchivePath(), "KSX"));
    RemoveRecordMembers(note, oldText.substr(0, 16));
    return 0;
}

int RelabelImportRecord(MNote& note, const char* folder, int index, const char* newLabel, const VCnames& names) {
    if (index < 0) return 0;
    std::string oldText;
    int merged = 0;
    // A null newLabel becomes empty here, since null would make the shared rewrite take the
    // deleting callers' path.
    const int r = RewriteImported(note, folder, index, nullptr, newLabel ? newLabel : "", names, oldText, merged);
    if (r != 0) return r < 0 ? -1 : 0;
    // Both labels are tested: "x" to "[F1" adds one, "[F1" to "[F2" comes out even. Archive
    // members need no change because their keys hold the date-time and not the label.
    if (IsFixedLabel(newLabel ? newLabel : "")) ++note.fixedCount;
    if (IsFixedLabel(LabelOf(oldText))) --note.fixedCount;
    return 0;
}

// Adds to importCount and overwrites the update date, so a caller that wants a fresh count must
// zero importCount first, as RecountLibraryNotes does.
void ScanNoteRecords(const char* path, const std::vector<MNote*>& notes) {
    RecordFileLines f;
    if (!f.Open(path)) return;
    std::string_view line;
    bool ended = false;
    while (f.Next(line, ended)) {
        if (line.empty() || line[0] != ':') continue;
        const std::string_view text = line.substr(1);
        for (MNote* n : notes) {
            const std::string_view name = n->GetName();
            if (!StartsWith(text, name)) continue;
            if (text.size() > name.size() && text[name.size()] == ' ') {
                ++n->importCount;
            } else if (text.size() > name.size() && text[name.size()] == ':') {
                // Fields that sscanf does not reach stay 0. "2001 08 09" gives 2001, 8 and 9, as
                // %d reads decimal in spite of the leading zero.
                int y = 0, m = 0, d = 0;
                std::sscanf(std::string(text.substr(name.size() + 1)).c_str(), "%d%d%d", &y, &m, &d);
                n->updateYear = y;
                n->updateMonth = uint8_t(m);
                n->updateDay = uint8_t(d);
            }
            break;
        }
    }
}

namespace {
// Visits a node before its children and goes below notes as well; a null root adds nothing.
void CollectNotes(MTree* node, std::vector<MNote*>& out) {
    if (!node) return;
    if (node->GetKind() == MTREE_NOTE) out.push_back(static_cast<MNote*>(node));
    for (MTree* c = node->FirstChild(); c; c = c->Next()) CollectNotes(c, out);
}
}  // namespace

void RecountLibraryNotes(MTree* root, const VCnames& names) {
    std::vector<MNote*> all;
    CollectNotes(root, all);
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<MNote*> notes;
        for (MNote* n : all) {
            // Notes are grouped by their last common record, so one pass over that record's file
            // serves the whole group. Notes without common records are passed over and keep their
            // values.
            if (n->commonCount <= 0 || n->CommonRecord(n->commonCount - 1) != int(i)) continue;
            // Reset before the file is looked for, so a group whose file cannot be read ends with
            // zero counts and dates and not with old ones.
            n->updateYear = 0;
            n->updateMonth = n->updateDay = 0;
            n->importCount = 0;
            notes.push_back(n);
        }
        if (notes.empty()) continue;
        if (!IsPlainBaseName(names[i].GetName())) continue;
        std::string ksx;
        MakeSysPathStr(ksx, 0x604, names[i].GetName(), nullptr);
        ScanNoteRecords(ksx.c_str(), notes);
    }
}

// Adds to keptCount without zeroing it, so running it again on the same notes would count their
// documents twice.
void CountKeptDocuments(MTree* root) {
    std::vector<MNote*> notes;
    CollectNotes(root, notes);
    std::string pattern;
    MakeSysPathStr(pattern, SP_DIR_SYSTEM, "*", "KKK");
    std::string folder;
    MakeSysPathStr(folder, SP_DIR_SYSTEM, nullptr, nullptr);
    AppendBackslashStr(folder);
    for (const qrx::FindEntry& fe : qrx::FindFiles(pattern)) {
        if (fe.isDirectory) continue;
        const int h = qrx::FileOpen(folder + fe.name, qrx::kOpenRead);
        if (h < 0) continue;
        char head[80];
        const long n = qrx::FileRead(h, head, sizeof head);
        qrx::FileClose(h);
        // The length test also catches a failed read with a negative answer, and keeps size_t(n) -
        // 5 below from wrapping round. A full read of 80 bytes leaves 75 for the name.
        if (n < 5 || std::memcmp(head, ":KKK:", 5) != 0) continue;
        const std::string_view text(head + 5, size_t(n) - 5);
        for (MNote* note : notes) {
            const std::string_view name = note->GetName();
            // An empty name would match every text. The match is by prefix because the buffer may
            // run on past the name, and a file counts for one note at most.
            if (!name.empty() && StartsWith(text, name)) {
                ++note->keptCount;
                break;
            }
        }
    }
}

// Looks for archive members without a record header, then for faults in the split files, and
// repairs either after its own OK. Cancelling the first repair does not skip the second check, and
// the answer is 0 in every case.
int CheckNoteArchive(qrx::Hwnd window, const MNote& note, const char* folder) {
    const std::string caption = qrx::SJ("記録ファイルエラー");
    Tstrs members, keys;
    ArchiveListMembers(note.GetArchivePath(), members);
    ListRecordMemberKeys(note, folder, keys);
    const std::string reserved = std::string("\x01") + "_DVD_MARK_STR";
    std::vector<uint16_t> faulty;
    for (size_t i = 0; i < members.size(); ++i) {
        // This member belongs to no record, so it must be passed over or it would be offered for
        // removal.
        if (members[i] == reserved) continue;
        bool known = false;
        for (const Tstr& k : keys) known = known || k == members[i];
        // Positions in the member list are kept, not names, because ArchiveRewrite takes
        // positions; the list must not change in between.
        if (!known) faulty.push_back(uint16_t(i));
    }
    char text[300];
    if (!faulty.empty()) {
        std::snprintf(text, sizeof text,
                      qrx::SJ("記録画像管理ファイル(KFX)に%d件の障害を発見しました\n修復をします").c_str(),
                      int(faulty.size()));
        // The archive is rebuilt only after the user's OK.
        if (qrx::ShowMessageBox(window, text, caption, qrx::MB_OKCANCEL) == qrx::IDOK) {
            const int r = ArchiveRewrite(note.GetArchivePath(), faulty);
            qrx::ShowMessageBox(window, qrx::SJ(r != 0 ? "エラー修復に失敗しました" : "エラー修復に成功しました"),
                                caption, qrx::MB_OK);
        }
    }
    // Asked first without repair, to get the number for the message; the repairing call follows
    // the user's OK.
    const int stray = ArchiveImportSingles(note.GetArchivePath(), false);
    if (stray > 0) {
        std::snprintf(text, sizeof text,
                      qrx::SJ("記録画像の分割管理ファイル(KFN)に%d件の障害を発見しました\n修復をします").c_str(),
                      stray);
        if (qrx::ShowMessageBox(window, text, caption, qrx::MB_OKCANCEL) == qrx::IDOK) {
            const int r = ArchiveImportSingles(note.GetArchivePath(), true);
            qrx::ShowMessageBox(window, qrx::SJ(r < 0 ? "エラー修復に失敗しました" : "エラー修復を成功しました"),
                                caption, qrx::MB_OK);
        }
    }
    return 0;
}

// Answers 0 when the members are removed, 1 when none has the prefix and -1 on failure. The length
// test matters because an empty prefix would match every member and empty the archive.
int ArchiveDeleteRecord(const char* archive, const char* prefix) {
    const std::string_view p = prefix ? prefix : "";
    if (p.size() < 2) return -1;  // a note name and the byte 0x01 at least
    Tstrs members;
    ArchiveListMembers(archive, members);
    std::vector<uint16_t> positions;
    for (size_t i = 0; i < members.size(); ++i)
        if (StartsWith(members[i], p)) positions.push_back(uint16_t(i));
    if (positions.empty()) return 1;
    if (ArchiveRewrite(archive, positions) != 0) return -1;
    // Split files of the removed members are no longer listed: they go too.
    return ArchiveCheckSplitFiles(archive, true) < 0 ? -1 : 0;
}

int ArchiveImportSingles(const char* archive, bool repair) { return ArchiveCheckSplitFiles(archive, repair); }
