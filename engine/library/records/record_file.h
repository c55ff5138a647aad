#pragma once
// Record-document files: the Shift-JIS line files in which the site library
// keeps item values by item name (note record files "KSX", common record
// files "KYX", the site file "GENBA.KYX", kept documents "KKK").
//
// A header line begins with ":"; a section is a header and the data lines
// after it up to the next header, the first empty line or the end. Data
// lines are kind, "-", key, ":", value: K plain item, H table item (its N
// lines follow, "--:" ends the block), N column, M memo, T tag. In the key
// "%" makes the next byte literal; the value is taken as it stands.
//
// Writers end lines with CR LF and a file with the byte 26. They escape
// "%" and ":" in keys (the readers' own rule), write a CR or LF of a value
// as 0x1F so a value never adds lines, and leave out an item whose name
// holds a line break. A file is replaced only by renaming a whole work file
// over it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/setup/site/plain_name.h"  // IsPlainBaseName: names read from outside
#include "platform/file_lock.h"

class MNote;
class VCnames;

inline constexpr char kRecordEndMark = 26;
inline constexpr char kRecordNoValue = 0x02;
inline constexpr char kRecordCellSeparator = 0x01;
inline constexpr char kRecordLineBreak = 0x1F;

// The lines of one section: each stored as kind, hyphen, key, NUL, value,
// NUL. Grows with the section: no line count or size limit.
struct RecordLineTable {
    std::string text;
    std::vector<int> lineStarts;
    std::vector<int> valueStarts;
    int lineCount = 0;
    size_t measuredSize = 0;

    void Clear();
    char Kind(int i) const { return text[size_t(lineStarts[size_t(i)])]; }
    const char* Key(int i) const;
    const char* Value(int i) const { return text.c_str() + valueStarts[size_t(i)]; }
    // First line of a kind other than `skipKinds` whose key equals the name, or -1.
    int FindLine(std::string_view key, std::string_view skipKinds) const;
};

// The table the readers and merging writers share (one operation at a time).
RecordLineTable& RecordLines();

// --- line texts ---
// A key as written: "%" and ":" escaped with "%".
std::string EscapeRecordKey(std::string_view key);
// A value as written: CR LF, CR and LF become 0x1F, the byte 26 is left out.
std::string RecordValueText(std::string_view value);
// False for a name a line cannot hold (CR, LF or the byte 26).
bool RecordNameWritable(std::string_view name);
// Splits a line into its unescaped prefix (kind, hyphen, key) and value;
// false when the line has no unescaped colon (the whole line is the prefix).
bool SplitRecordLine(std::string_view line, std::string& prefix, std::string& value);

// Reads the file up to its end mark and yields lines without CR bytes.
class RecordFileLines {
public:
    // False when the file is missing or could not be read whole (no file
    // error is left); Unreadable() tells the second from the first.
    bool Open(const char* path);
    // The file is there but a read failed or ended early: a rewrite from
    // it would lose what was not read.
    bool Unreadable() const { return unreadable_; }
    // The next line; ended tells whether an LF ended it.
    bool Next(std::string_view& line, bool& ended);
    // Whether the line Next would give is a header.
    bool NextIsHeader() const { return pos_ < text_.size() && text_[pos_] == ':'; }

private:
    std::string text_;
    size_t pos_ = 0;
    std::string line_;
    bool unreadable_ = false;
};

// Writes lines through the engine's stream functions (the file-error word
// records a failure).
class RecordOut {
public:
    explicit RecordOut(FILE* f) : f_(f) {}
    void Line(std::string_view text);
    void EndMark();
    FILE* Stream() const { return f_; }

private:
    FILE* f_;
    std::string line_;
};

// Ends a work file rewritten from source and closes it. When the writing
// failed, or the source could not be read (unreadable), the work file is
// deleted, the failure is shown under the source's name and false returned.
bool EndRecordWork(RecordOut& out, const char* work, const char* source, bool unreadable = false);

// --- readers ---
// occurrence < 0: the header text up to its second colon equals name;
// occurrence >= 0: the header text without its further colons begins with
// name, and the occurrence-th such header is taken. store 0 measures (bytes
// needed), otherwise the lines go into the table (line count). 0 when the
// file or section is missing; a file that could not be read whole gives 0
// and leaves FIO_READ_FAILED in the file-error word.
int ReadRecordSection(int store, const char* path, RecordLineTable& table, const char* name, int occurrence);
// Measures, then stores: the line count (0 when missing or empty), -1
// when the file is there but could not be read whole (the table is empty).
int ReadRecordSectionInto(RecordLineTable& table, const char* path, const char* name, int occurrence);
// unreadable (when given): the file is there but could not be read whole.
int ReadCheckState(const char* path, const char* noteName, bool* unreadable = nullptr);
bool ListRecordEntries(Tstrs& list, const char* path, const char* noteName);
int CollectRecordEntries(const char* path, const char* noteName, Tstrs& list);
int FindRecordStamp(const char* path, const char* noteName, int index, std::string& out);

// --- writers ---
int WriteRecordDocument(const char* path, Tkdats& items, const char* fileHeader, const char* sectionHeader,
                        int selection, const char* memo, int checkState);
// The common record file of record `link` of the names; `old` holds the
// file's old section (empty when there was none).
int WriteRecordRows(const char* path, Tkdats& items, int link, const VCnames& names, const RecordLineTable& old);
// With evaluate a cell "=formula" is written as what the formula gives.
void WriteTableColumns(RecordOut& out, const Tarrys& table, int32_t itemFlags, bool evaluate = false);
void MergeTableColumns(RecordOut& out, const Tarrys& table, const RecordLineTable& lines, int& lineIndex,
                       int32_t itemFlags);
void WriteMemoLine(RecordOut& out, std::string_view memo);
// index -1 drops the note's individual record, -3 copies every section,
// >= 0 drops (or, with newLabel, relabels) that imported record.
// 1 when nothing of the old file was copied, 0, -1 on failure.
int MergeRecordFile(const char* source, const char* work, const char* noteName, int index, const char* newLabel,
                    std::string* oldLabelOut);
int StampConfirmation(const MNote& note, int index, const std::string& text);
void StampSealsIntoRecord(const MNote& note, int index, bool onlyKind1);

// --- the switches of the earlier record operations ---
// The tag list of the earlier operations (key without "T-", value).
TDicAry& RecordTagValues();
struct RecordWriteSwitches {
    bool tagLines = false;             // a T line per tag value (selections 0 and 2)
    const char* calcHeader = nullptr;  // written as it stands, then the two folder keys
    bool evaluate = false;             // "=formula" contents as their results
    bool checkLine = true;             // "T-check:" from the check state
    bool fileHeaderAsIs = false;       // the file header is a whole header text
};
int WriteRecordDocumentWith(const RecordWriteSwitches& sw, const char* path, Tkdats& items, const char* fileHeader,
                            const char* sectionHeader, int selection, const char* memo, int checkState);
// earlier: only items carrying 0x02 take part, initial contents drop their K line.
int WriteRecordRowsWith(bool earlier, const char* path, Tkdats& items, int link, const VCnames& names,
                        const RecordLineTable& old);
// matchLabel: the imported record whose label equals it is the target.
int MergeRecordFileWith(const char* matchLabel, const char* source, const char* work, const char* noteName, int index,
                        const char* newLabel, std::string* oldLabelOut);

// --- paths ---
// Note record file (folder given: folder + base + "KSX"; else the site folder).
std::string NoteRecordPath(const MNote& note, const char* folder);
// Common record file of a record name.
std::string CommonRecordPath(const char* recordName, const char* folder);
// Starts a rewrite of a record file, which other programs may rewrite too:
// holds its lock from the read to the replacement and hands out a work file
// of this process's own beside it. False, said as a file error, when the
// lock cannot be had.
bool BeginRecordRewrite(qrx::FileRewriteLock& lock, const std::string& record, std::string& work);
// Puts the work file in place of the held record file in one rename, its
// bytes and then the folder's entry synced to the disk; on failure (a
// read-only record file too) the work file is deleted and the target stays.
bool ReplaceRecordFile(qrx::FileRewriteLock& lock, const std::string& work);
