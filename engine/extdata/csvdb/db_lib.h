#pragma once
// A CSV file of the engine's dialect used as a table: the first record names
// the columns, every further record is a row. The source stays open for
// reading; an index keeps the file offsets of the rows (all rows, or those
// that meet search conditions) and rows are read on demand. Changes rewrite
// the file through a work file ("WRK") and keep the previous file as a
// backup ("BAK"); rows a change does not touch are copied as they were
// read. A table whose own name is its work or backup name is not rewritten.
//
// A table whose path lies outside the engine's own folders (system, site,
// root, program and working folders) is written only after the user agreed
// once for this table object.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/extdata/csv/csv_dialect.h"
#include "engine/extdata/csvdb/nstr.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/types.h"

// Bits of a record mark.
enum : uint8_t {
    DB_MARK = 0x1,        // chosen row, row to delete
    DB_MARK_SAVED = 0x2,  // bit 0 as it was when a drag selection started
};

class DB_LIB {
public:
    // At most this many rows are indexed; the rest survive every rewrite.
    static constexpr int kMaxRows = 9999;

    DB_LIB();
    ~DB_LIB();
    DB_LIB(const DB_LIB&) = delete;
    DB_LIB& operator=(const DB_LIB&) = delete;

    CsvRecord header;                  // column names
    std::vector<uint8_t> recordMarks;  // one per indexed row; all 0 after each index build
    std::vector<uint8_t> columnMarks;  // one per header column; all 0 after opening
    int rowCount = 0;                  // indexed rows
    int currentRecord = 0;             // indexed row under the grid's cursor
    bool overwrite = false;            // set by the import window for its owner
    // Rows that meet the conditions beyond the indexed ones: the table has
    // them, the index does not reach them.
    int unlistedRows = 0;
    // Indexed rows (ascending) that hold a NUL byte: read, and shown, only
    // up to it.
    std::vector<int> cutRows;
    // Indexed rows (ascending) beyond the reader's limits, read and shown
    // cut: with a value over 3,999 bytes, with a line over 31,999 bytes
    // (the rest of such a line belongs to its row, never to rows of its own).
    std::vector<int> longValueRows;
    std::vector<int> longLineRows;
    // The line of the file (from 1) from which a Ctrl-Z that is not a lone
    // end mark at the file's end leaves the rest unread; 0 when none does.
    long unreadFromLine = 0;

    // 0, or -1 when the file cannot be opened or has no first record.
    int Open(const char* path);
    // The last Open found the file, but no first record in it (an empty
    // file, or one that ends at once).
    bool NoHeader() const { return noHeader_; }
    // Closes the source; marks and index stay.
    void Close();
    bool IsOpen() const { return source_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Rebuilds the index; conditions (text, 0-based column) are kept by
    // pointer and must outlive the table while DeleteRecords may re-index.
    // The rows past the index are counted (unlistedRows), and the indexed
    // rows a NUL cuts noted (cutRows).
    // The row count, or -1 when no file is open or the header cannot be read.
    // A read failure is said once until the table is opened again, here
    // and in ReadRecord.
    int BuildIndex(const Nstrs* conditions, bool substring);
    // Whether indexed row n holds a NUL (its fields end there).
    bool RowCut(int n) const;
    // Whether indexed row n is not read whole: cut at a NUL or beyond the
    // reader's limits. Such a row is never taken.
    bool RowRefused(int n) const;
    // Why the table, as the last index build read it, is not rewritten: a
    // record beyond the reader's limits (header, rows the index does not
    // reach and rows the conditions pass over included), or a part a Ctrl-Z
    // leaves unread; a rewrite would act on a table other than the one
    // shown. None when it was read whole.
    qrx::Failure NotRewritable() const;
    // The same, and also a NUL in any record or rows past the index: a
    // writer that writes every row anew from its fields would lose them.
    qrx::Failure NotReadWhole() const;
    // 0, or -1 when no file is open, n is not an indexed row or the row
    // cannot be read.
    int ReadRecord(int n, CsvRecord& record);

    // Deletes the marked rows, or row n when none is marked; the table is
    // open and indexed again afterwards (with the conditions and matching of
    // the last index build). 0 or -1.
    int DeleteRecords(int n);
    // Appends the row, or (keyColumn >= 0) puts it in place of the first row
    // whose field keyColumn equals the row's. The table is left closed. 0 or -1.
    int AddRecord(int keyColumn, const CsvRecord& record);
    // Opens the table and starts a rewrite: the header is already in the
    // work stream; the caller writes the rows (CsvWriteRecord) and calls
    // EndRewrite. 0 or -1.
    int BeginRewrite(const char* path);
    FILE* WorkStream() const { return work_; }
    // Finishes a rewrite (discard: drops the work file). The table is left
    // closed. 0 (also when discarded), or -1 when a failure kept the file.
    int EndRewrite(bool discard);

    // A change refused for the part of the table not read whole, said with
    // it (heading and subtitle: literals, as SJ takes them).
    void TellNotRewritten(const qrx::Failure& why, const char* heading, const char* subtitle);

    // Owner window of the messages this table shows.
    void SetOwner(qrx::Hwnd owner) { owner_ = owner; }
    // Whether the table has shown a failure since it was last opened: its
    // caller then says no more of it.
    bool FailureShown() const { return failureShown_; }

private:
    // Open; failureTold: a read failure of the table was said already, and
    // is not said again until the next Open.
    int OpenTable(const char* path, bool failureTold);
    bool MayWrite();
    // Takes the table's lock (another program may rewrite it too) and
    // opens a work file of this process's own beside it; a table replaced
    // since it was opened is opened anew when reopen allows, else refused.
    FILE* CreateWorkFile(bool reopen);
    bool CopyHeaderLine();
    // The record read last into the work file, byte for byte.
    void KeepRecordAsRead();
    // A row of the user's into the work file, on a line of its own.
    void WriteNewRecord(const CsvRecord& record);
    // True when the backup name is the table itself.
    bool NamesClash() const;
    // NamesClash, said to the user.
    bool RefuseClashingNames();
    // Closes the work file and deletes it.
    void DropWork();
    // Closes the work file and the table; the work file then takes the
    // table's place, or on a write failure is deleted and the failure shown.
    int FinishWork();
    int RotateBackup();
    // A read failure of the open table, said once until it is opened again.
    void TellReadFailure();
    // A failure of the file-error word shown to the user.
    void Tell(int word, const char* file);
    // A record the index build met beyond the limits, or holding a NUL
    // (line: where it begins): the first of each is kept for the telling.
    void NoteRecordLimits(long line);
    // Passes over the rest of a record the reader cut at a long line (it
    // began at `at`): false when a Ctrl-Z ended it.
    bool PassOverCutLine(long at, long& line);

    std::string path_;
    FILE* source_ = nullptr;
    qrx::FileIdentity sourceFile_;  // the file source_ reads
    FILE* work_ = nullptr;
    std::string workPath_;
    qrx::FileRewriteLock rewriteLock_;  // held from the work file's start to its end
    bool workAtLineStart_ = true;       // the work file ends with a line end (or is empty)
    std::unique_ptr<CsvBuffers> buffers_;
    std::vector<int64_t> offsets_;
    const Nstrs* conditions_ = nullptr;
    bool substring_ = false;
    qrx::Hwnd owner_ = 0;
    bool readFailureTold_ = false;
    bool failureShown_ = false;
    bool noHeader_ = false;
    // What the last index build met, with the file's line of the first one.
    long longValueLine_ = 0, longLineLine_ = 0, nulLine_ = 0;
    std::string confirmedPath_;  // a path outside our folders the user agreed to write
};

// True for a path inside the engine's own folders, whose tables are written
// without asking.
bool IsInEngineFolders(const std::string& path);

// out = the path with the extension of its last component replaced (or
// added): "." and the extension.
void ReplaceExtension(const char* path, std::string& out, const char* extension);

// Finds the "D" entry of an item's attribute text (elementName null: any "D"
// entry; empty: the entry without "("; else the entry "D(" elementName ")")
// and gives the table path and its name pairs (first part, value, in that
// order). 0, or -1 when there is no such entry.
int ParseDbLinkAttr(const char* attributeText, std::string& pathOut, std::vector<std::string>& pairsOut,
                    const char* elementName);
