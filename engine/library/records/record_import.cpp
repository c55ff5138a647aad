/*
 * Writes item values into record files, each time in the same order: a read-only target is
 * refused, the rewrite lock is taken, a work file is written beside the record and then renamed
 * over it. Common records go through a row writer that is handed the file's old section.
 * Individual and imported records are written as a new section first, and MergeRecordFile then
 * carries over what stays of the old file. ITEM_CHANGED is cleared only at the end, so a failed
 * save leaves the items flagged as changed.
 */
#include "engine/library/records/record_import.h"

#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/record_file.h"
#include "engine/library/tree/mtree.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

// Refuses a read-only target with the file-error message.
bool RefuseReadOnly(const std::string& path) {
    // True means refused with the message already shown, so callers only have to return.
    if (!FioIsReadOnly(path.c_str())) return false;
    FioShowError(0, FIO_CREATE_FAILED, path.c_str());
    return true;
}

// Shown by the import for its failures other than a read-only target, for which RefuseReadOnly has
// already given a message.
void ShowImportFailure(qrx::Hwnd window) {
    AppMessageBox(window, qrx::SJ("個別ファイルのセーブができませんでした").c_str(),
                  qrx::SJ("「ポルナ台帳」への取り込み").c_str(), qrx::MB_OK);
}

}  // namespace

// Files are replaced one by one: when a later record fails, the earlier ones are already on the
// disk, yet no item loses ITEM_CHANGED, so the next save writes them all again.
int SaveCommonRecordsWith(bool earlier, MNote& note, Tkdats& items, const VCnames& names) {
    RecordLineTable old;
    for (int e = 0; e < note.commonCount; ++e) {
        const int index = note.CommonRecord(e);
        bool linked = false;
        // A common record that no item belongs to is passed over, and its file is neither locked
        // nor rewritten.
        for (const Tkdat& k : items.items) linked = linked || k.group == index;
        if (!linked) continue;
        if (index < 0 || size_t(index) >= names.size()) return -1;
        const char* name = names[size_t(index)].GetName();
        const std::string path = CommonRecordPath(name, nullptr);
        if (path.empty()) {
            FioShowError(0, FIO_CREATE_FAILED, name);
            return -1;
        }
        if (RefuseReadOnly(path)) return -1;
        // Declared inside the loop so that each record file has its own lock, taken before the old
        // section is read and kept until the file is replaced or deleted.
        qrx::FileRewriteLock lock;
        std::string work;
        if (!BeginRecordRewrite(lock, path, work)) return -1;
        // Lines of the old section that were not read would be lost.
        if (ReadRecordSectionInto(old, path.c_str(), name, -1) < 0) {
            FioShowError(0, FIO_READ_FAILED, path.c_str());
            return -1;
        }
        if (WriteRecordRowsWith(earlier, work.c_str(), items, index, names, old) != 0) {
            // Taken before the work file is deleted, so that the clean-up cannot change which
            // error is reported.
            const int word = FioError ? FioError : FIO_CREATE_FAILED;
            qrx::DeleteFileAt(work);
            FioShowError(0, word, path.c_str());
            return -1;
        }
        // Nothing to keep: the writer left no work file, nor stays a record file.
        if (!qrx::FileExists(work)) {
            // A record file that does not exist is already the wanted result; only a failed
            // deletion of an existing one is an error.
            if (qrx::FileExists(path) && !qrx::DeleteFileAt(path)) {
                FioShowError(0, FIO_CREATE_FAILED, path.c_str());
                return -1;
            }
        } else if (!ReplaceRecordFile(lock, work)) {
            FioShowError(0, FIO_CREATE_FAILED, path.c_str());
            return -1;
        }
    }
    for (Tkdat& k : items.items)
        if (k.group >= 0) k.flags &= ~ITEM_CHANGED;
    return 0;
}

int SaveIndividualRecordWith(const RecordSaveSwitches& sw, MNote& note, Tkdats& items) {
    const qrx::LocalTime now = qrx::GetLocalTime();
    char header[600];
    // A note N7 saved on 5 March 2024 gets "N7:2024 03 05". Readers compare only the text before
    // that colon with the note's name, so the date does not affect the lookup.
    std::snprintf(header, sizeof header, "%s:%04d %02d %02d", note.GetName(), now.year, now.month, now.day);
    const std::string record = NoteRecordPath(note, nullptr);
    if (record.empty()) {
        FioShowError(0, FIO_CREATE_FAILED, note.GetArchivePath());
        return -1;
    }
    if (RefuseReadOnly(record)) return -1;
    qrx::FileRewriteLock lock;
    std::string work;
    if (!BeginRecordRewrite(lock, record, work)) return -1;
    bool unreadable = false;
    // Read under the lock, so the state cannot change before the replacement. The earlier form
    // writes no check line and therefore does not read the state.
    const int check = sw.earlier ? 0 : ReadCheckState(record.c_str(), note.GetName(), &unreadable);
    // The check state is carried over: one that could not be read would be lost.
    if (unreadable) {
        FioShowError(0, FIO_READ_FAILED, record.c_str());
        return -1;
    }
    RecordWriteSwitches ws;
    ws.tagLines = ws.evaluate = sw.earlier;
    ws.checkLine = !sw.earlier;
    ws.fileHeaderAsIs = !sw.fileHeader.empty();
    // A given header is written as a whole header text (fileHeaderAsIs); without one the archive
    // path is handed over as the name to build it from.
    const std::string fileHeader = sw.fileHeader.empty() ? std::string(note.GetArchivePath()) : sw.fileHeader;
    if (WriteRecordDocumentWith(ws, work.c_str(), items, fileHeader.c_str(), header, 0, note.memo.c_str(), check) != 0)
        return -1;
    // Index -1 drops the note's old individual section, whose place the section just written
    // takes; the imported records are copied.
    if (MergeRecordFile(record.c_str(), work.c_str(), note.GetName(), -1, nullptr, nullptr) < 0) return -1;
    if (!ReplaceRecordFile(lock, work)) {
        FioShowError(0, FIO_CREATE_FAILED, record.c_str());
        return -1;
    }
    // Only a memo that reached the file counts as saved.
    note.state &= ~MNOTE_MEMO_CHANGED;
    // Items of common records keep their flag, since SaveCommonRecordsWith writes those.
    for (Tkdat& k : items.items)
        if (k.group < 0) k.flags &= ~ITEM_CHANGED;
    note.updateYear = now.year;
    note.updateMonth = uint8_t(now.month);
    note.updateDay = uint8_t(now.day);
    return 0;
}

int ImportRecordIntoNoteWith(const RecordSaveSwitches& sw, qrx::Hwnd window, MNote& note, Tkdats& items,
                             const char* label, int index, std::string* stampOut) {
    qrx::LocalTime now = qrx::GetLocalTime();
    const std::string record = NoteRecordPath(note, nullptr);
    if (record.empty()) {
        ShowImportFailure(window);
        return -1;
    }
    if (RefuseReadOnly(record)) return -1;
    // Held from the choice of the date-time to the replacement: another
    // program's import meanwhile neither takes the same date-time nor is lost.
    qrx::FileRewriteLock lock;
    std::string work;
    if (!BeginRecordRewrite(lock, record, work)) {
        ShowImportFailure(window);
        return -1;
    }
    if (sw.uniqueStamp) {
        // Each imported record of the note gets a date-time of its own.
        for (int tries = 0; tries < 100000; ++tries) {
            char at[40];
            std::snprintf(at, sizeof at, "%04d/%02d/%02d %02d:%02d", now.year, now.month, now.day, now.hour,
                          now.minute);
            bool taken = false;
            std::string stamp;
            for (int i = 0; !taken && FindRecordStamp(record.c_str(), note.GetName(), i, stamp) == 0; ++i)
                taken = stamp == at;
            if (!taken) break;
            AdvanceStampMinute(now);
        }
    }
    const std::string labelText = label ? label : "";
    char stamp[600];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d %s", now.year, now.month, now.day, now.hour,
                  now.minute, labelText.c_str());
    // Handed out before anything is written, so the caller must look at the return value before
    // using it.
    if (stampOut) *stampOut = stamp;
    // Gives for example "N7 2024/03/05 09:07 label". Up to its next colon this reads "N7
    // 2024/03/05 09", which is not the note's name, so a lookup of the individual record passes it
    // by.
    const std::string header = std::string(note.GetName()) + " " + stamp;
    RecordWriteSwitches ws;
    ws.tagLines = ws.evaluate = sw.earlier;
    ws.checkLine = !sw.earlier;
    ws.fileHeaderAsIs = !sw.fileHeader.empty();
    const std::string fileHeader = sw.fileHeader.empty() ? std::string(note.GetArchivePath()) : sw.fileHeader;
    if (WriteRecordDocumentWith(ws, work.c_str(), items, fileHeader.c_str(), header.c_str(), 2, nullptr, 0) != 0) {
        ShowImportFailure(window);
        return -1;
    }
    // A new record keeps every old section (-3); a replacement drops the one at index.
    const int mergeIndex = index < 0 ? -3 : index;
    if (MergeRecordFile(record.c_str(), work.c_str(), note.GetName(), mergeIndex, nullptr, nullptr) < 0) {
        ShowImportFailure(window);
        return -1;
    }
    if (!ReplaceRecordFile(lock, work)) {
        FioShowError(0, FIO_CREATE_FAILED, record.c_str());
        ShowImportFailure(window);
        return -1;
    }
    // Replacing an imported record leaves the count as it was.
    if (index < 0) ++note.importCount;
    // Unlike the two saves, an import clears the flag of linked and unlinked items alike.
    for (Tkdat& k : items.items) k.flags &= ~ITEM_CHANGED;
    return 0;
}

int SaveCommonRecords(MNote& note, Tkdats& items, const VCnames& names) {
    return SaveCommonRecordsWith(false, note, items, names);
}

int SaveIndividualRecord(MNote& note, Tkdats& items) {
    return SaveIndividualRecordWith(RecordSaveSwitches{}, note, items);
}

int ImportRecordIntoNote(qrx::Hwnd window, MNote& note, Tkdats& items, const char* label, int index,
                         std::string* stampOut) {
    return ImportRecordIntoNoteWith(RecordSaveSwitches{}, window, note, items, label, index, stampOut);
}

// Each unit returns as soon as it does not overflow: 2024/02/28 23:59 becomes 2024/02/29 00:00,
// and 2023/12/31 23:59 becomes 2024/01/01 00:00.
void AdvanceStampMinute(qrx::LocalTime& t) {
    if (++t.minute < 60) return;
    t.minute = 0;
    if (++t.hour < 24) return;
    t.hour = 0;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    // A month outside 1 to 12 counts as 31 days, which keeps the table index in range.
    const int days = t.month == 2 && leap ? 29 : (t.month >= 1 && t.month <= 12 ? kDays[t.month - 1] : 31);
    if (++t.day <= days) return;
    t.day = 1;
    if (++t.month <= 12) return;
    t.month = 1;
    ++t.year;
}
