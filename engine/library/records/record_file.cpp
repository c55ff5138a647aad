/*
 * Reads, writes and merges text record files in which a line starting with ':' opens a section and
 * kind-key:value lines follow it. RecordFileLines loads a file whole and hands out its lines,
 * ReadSection turns one section into a RecordLineTable, and the writers send lines through
 * RecordOut. An existing record is changed by building a work file under a FileRewriteLock:
 * BeginRecordRewrite, then the new lines, then EndRecordWork, then ReplaceRecordFile.
 * WriteRecordDocumentWith leaves its file without an end mark so that MergeRecordFileWith can
 * append the old sections. Success or failure of the file calls is gathered in the shared
 * FioError.
 */
#include "engine/library/records/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/formula/formula.h"
#include "engine/document/seals/seals.h"
#include "engine/library/names/vcname.h"
#include "engine/library/tree/mtree.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

const std::string& SiteNameItem() { return qrx::SJ("工事名"); }

std::string SiteFolder() {
    std::string out;
    MakeSysPathStr(out, SP_DIR_SITE, nullptr, nullptr);
    return out;
}

// A text as written: with evaluate, "=formula" becomes what the formula gives.
std::string Evaluated(const std::string& text, bool evaluate) {
    // Text counts as a formula when '=' is its very first byte. "=1+2" hands "1+2" to
    // EvaluateFormula, while " =1+2" is written as it stands.
    if (!evaluate || text.empty() || text[0] != '=') return text;
    std::string result;
    EvaluateFormula(std::string_view(text).substr(1), result);
    return result;
}

// Cells from row 0 to the last non-empty one, joined with 0x01.
std::string JoinCells(const Tarry& col, bool evaluate = false) {
    // Trailing empty cells are dropped and inner ones keep their place: "a", "", "b", "" gives a,
    // 0x01, 0x01, b. A column of empty cells gives an empty string, so the number of trailing
    // empty rows is not recorded.
    size_t used = col.cells.size();
    while (used > 0 && col.cells[used - 1].empty()) --used;
    std::string out;
    for (size_t r = 0; r < used; ++r) {
        if (r) out += kRecordCellSeparator;
        // A cell never holds the separator or a line break.
        for (char c : RecordValueText(Evaluated(col.cells[r], evaluate)))
            if (c != kRecordCellSeparator) out += c;
    }
    return out;
}

// Builds one line and escapes the key but not the value: kind 'N', key "a:b" and value "1" give
// "N-a%:b:1". The value must already be free of line breaks, so callers pass free text through
// RecordValueText first.
std::string DataLine(char kind, std::string_view key, std::string_view value) {
    std::string s;
    s.reserve(key.size() + value.size() + 4);
    s += kind;
    s += '-';
    s += EscapeRecordKey(key);
    s += ':';
    s += value;
    return s;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// A header whose text is exactly "name" up to its second colon.
bool HeaderExact(std::string_view line, std::string_view name) {
    // Needs a non-empty line, since the leading ':' is cut off unchecked. ":A:memo" yields "A", so
    // this matches the name "A" but not "A:memo" or a longer name such as "AB".
    std::string_view t = line.substr(1);
    size_t colon = t.find(':');
    if (colon != std::string_view::npos) t = t.substr(0, colon);
    return t == name;
}

// Compares with the colons taken out, so ":A:Bc" is read as "ABc" and matches both "A" and "AB".
// The wanted name must therefore be given without colons, or it can't match.
bool HeaderPrefix(std::string_view line, std::string_view name) {
    std::string t;
    t.reserve(line.size());
    for (size_t i = 1; i < line.size(); ++i)
        if (line[i] != ':') t += line[i];
    return StartsWith(t, name);
}

// What follows ":" + noteName in a header: -1 when the header is not the
// note's, 0 for nothing, else the byte.
int AfterNoteName(std::string_view line, std::string_view noteName) {
    if (line.empty() || line[0] != ':' || !StartsWith(line.substr(1), noteName)) return -1;
    return line.size() > 1 + noteName.size() ? int(static_cast<unsigned char>(line[1 + noteName.size()])) : 0;
}

}  // namespace

// ---- the line table ----

void RecordLineTable::Clear() {
    text.clear();
    lineStarts.clear();
    valueStarts.clear();
    lineCount = 0;
    measuredSize = 0;
}

// The returned pointer lies inside text and is void once the table is cleared or filled again.
// Kind and hyphen take the first two bytes: "K-a" starting at 0 has its key at 2 and its value at
// 4.
const char* RecordLineTable::Key(int i) const {
    const size_t ks = size_t(lineStarts[size_t(i)]) + 2;
    // A line shorter than kind and hyphen has no key.
    if (ks >= size_t(valueStarts[size_t(i)])) return "";
    return text.c_str() + ks;
}

// Gives the first line with this key, or -1. Lines whose kind is listed in skipKinds are passed
// over, so a caller can keep a column line from being taken for an item of the same name.
int RecordLineTable::FindLine(std::string_view key, std::string_view skipKinds) const {
    for (int i = 0; i < lineCount; ++i) {
        if (skipKinds.find(Kind(i)) != std::string_view::npos) continue;
        if (key == Key(i)) return i;
    }
    return -1;
}

// One list for the whole program, built on first use. WriteRecordDocumentWith writes its non-empty
// values as T lines, so what it holds at the time of a save goes into the file.
TDicAry& RecordTagValues() {
    static TDicAry values;
    return values;
}

// One shared table, built on first use. Reading another section into it replaces the lines, so
// views and pointers taken from it must not be kept across a read.
RecordLineTable& RecordLines() {
    static RecordLineTable table;
    return table;
}

// ---- line texts ----

std::string EscapeRecordKey(std::string_view key) {
    // Puts '%' before '%' and ':' so that the first bare colon of a line ends the key: "a:b%"
    // becomes "a%:b%%". SplitRecordLine undoes this. Working byte by byte can't break a
    // double-byte character, because the second byte in CP932 is 0x40 or higher, above both signs.
    std::string out;
    out.reserve(key.size() + 4);
    for (char c : key) {
        if (c == '%' || c == ':') out += '%';
        out += c;
    }
    return out;
}

// Makes a text fit on one line. CR LF becomes one break mark, a lone CR or LF one each, so
// "a\r\n\nb" holds two marks. The end mark is dropped because Open cuts the file at the first one,
// which would lose the lines after it.
std::string RecordValueText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r') {
            out += kRecordLineBreak;
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += kRecordLineBreak;
        } else if (c != kRecordEndMark) {
            out += c;
        }
    }
    return out;
}

bool RecordNameWritable(std::string_view name) {
    // The explicit length 3 covers CR, LF and 0x1A. Writers leave out an item or column with such
    // a name instead of altering it, as a changed name would no longer match on reading.
    return name.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string_view::npos;
}

// Splits at the first unescaped colon, and the value is taken raw from there: "K-a%:b:1:2" gives
// the prefix "K-a:b" and the value "1:2". Without a colon it returns false, the prefix holds the
// unescaped line and the value is empty. A header line gives an empty prefix, which ReadSection
// uses as the end of a section.
bool SplitRecordLine(std::string_view line, std::string& prefix, std::string& value) {
    prefix.clear();
    value.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '%') {
            if (i + 1 < line.size()) prefix += line[++i];
            continue;
        }
        if (c == ':') {
            value.assign(line.substr(i + 1));
            return true;
        }
        prefix += c;
    }
    return false;
}

bool RecordFileLines::Open(const char* path) {
    text_.clear();
    pos_ = 0;
    unreadable_ = false;
    const int h = path && *path ? FioOpenRead(path) : -1;
    if (h < 0) {
        // A missing file is an ordinary case for the callers, so the open error is taken back out
        // of FioError. Unreadable() is what tells it from a file that exists but can't be opened.
        FioError &= ~FIO_OPEN_FAILED;
        // A file that is there but cannot be opened is not an empty file.
        unreadable_ = path && *path && qrx::FileExists(path);
        return false;
    }
    // A file of size 0 opens successfully and simply has no lines. A negative size counts as a
    // failed read.
    const int64_t size = FioFileSize(h);
    bool whole = size >= 0;
    if (size > 0) {
        text_.resize(size_t(size));
        // Fewer bytes than the file holds is a failed read, never its end.
        const long got = qrx::FileRead(h, text_.data(), text_.size());
        whole = got == long(size);
        if (got < 0)
            qrx::NoteFileFailure(path, errno);
        else if (!whole)
            qrx::NoteDamaged(path, qrx::Cause::Cut);
    }
    FioClose(h);
    if (!whole) {
        text_.clear();
        unreadable_ = true;
        return false;
    }
    // What follows the first end mark is ignored. The cut is made before the check for a missing
    // last line end, so the mark itself is not taken for an unfinished line.
    const size_t end = text_.find(kRecordEndMark);
    if (end != std::string::npos) text_.resize(end);
    // A last line without its line end is not read (Next): the file was
    // cut there.
    if (!text_.empty() && text_.back() != '\n') qrx::NoteDamaged(path, qrx::Cause::Cut, qrx::SJ("最後の行"));
    return true;
}

// The line is a view of the file text, or of line_ when carriage returns had to be taken out, so
// it holds until the next call at most. ended is false for a last line without its newline; such a
// line is still handed out and the caller decides what to do with it.
bool RecordFileLines::Next(std::string_view& line, bool& ended) {
    if (pos_ >= text_.size()) return false;
    const size_t nl = text_.find('\n', pos_);
    ended = nl != std::string::npos;
    const size_t stop = ended ? nl : text_.size();
    std::string_view raw(text_.data() + pos_, stop - pos_);
    pos_ = ended ? nl + 1 : text_.size();
    if (raw.find('\r') == std::string_view::npos) {
        line = raw;
    } else {
        line_.clear();
        for (char c : raw)
            if (c != '\r') line_ += c;
        line = line_;
    }
    return true;
}

void RecordOut::Line(std::string_view text) {
    line_.assign(text);
    // A NUL would end the line early and join it to the next one.
    if (line_.find('\0') != std::string::npos) line_.erase(std::remove(line_.begin(), line_.end(), '\0'), line_.end());
    line_ += "\r\n";
    FioFPuts(line_.c_str(), f_);
}

void RecordOut::EndMark() { FioFPutc(kRecordEndMark, f_); }

// Finishes a work file. It is closed before FioError is tested, since buffered bytes may fail to
// be written only at the close, and because an open file can't normally be deleted on Windows. On
// failure the work file goes, the error is shown for the source, and the record itself has not
// been touched.
bool EndRecordWork(RecordOut& out, const char* work, const char* source, bool unreadable) {
    out.EndMark();
    FioFClose(out.Stream());
    // A short read only ends the source; it is no failure of the rewrite.
    if (!(FioError & ~FIO_SHORT_READ) && !unreadable) return true;
    const int word = unreadable ? FIO_READ_FAILED : FioError;
    qrx::DeleteFileAt(work);
    FioShowError(0, word, source);
    return false;
}

// ---- paths ----

std::string NoteRecordPath(const MNote& note, const char* folder) {
    std::string out;
    // An archive path that is not a plain base name gives an empty path, which callers must test
    // for before using it. A null folder selects the system location.
    if (!IsPlainBaseName(note.GetArchivePath())) return out;
    if (folder)
        JoinPathStr(out, folder, note.GetArchivePath(), "KSX");
    else
        MakeSysPathStr(out, 0x604, note.GetArchivePath(), nullptr);
    return out;
}

std::string CommonRecordPath(const char* recordName, const char* folder) {
    std::string out;
    if (!recordName || !IsPlainBaseName(recordName)) return out;
    if (folder)
        JoinPathStr(out, folder, recordName, "KYX");
    else
        MakeSysPathStr(out, 0x504, recordName, nullptr);
    return out;
}

// The lock belongs to the caller and must live until ReplaceRecordFile is done, since it supplies
// both the work path and the target. On false the message has already been shown.
bool BeginRecordRewrite(qrx::FileRewriteLock& lock, const std::string& record, std::string& work) {
    if (!lock.Take(record)) {
        FioShowError(0, FIO_CREATE_FAILED, record.c_str());
        return false;
    }
    work = lock.WorkFile();
    return true;
}

bool ReplaceRecordFile(qrx::FileRewriteLock& lock, const std::string& work) {
    // The rename syncs the work file's bytes first and the folder after.
    const std::string target = lock.Target();
    // A read-only record is refused here and its work file removed, so the protection does not
    // depend on how the rename treats it. The work file must be closed by now, which EndRecordWork
    // does. No message is shown; that is left to the caller.
    if (qrx::FileExists(target) && qrx::IsFileReadOnly(target)) {
        qrx::DeleteFileAt(work);
        return false;
    }
    return lock.PutInPlace(work);
}

// ---- readers ----

namespace {

// With store set it fills the table and returns the number of lines; with store 0 it leaves the
// table alone and returns the bytes the lines would take. 0 can mean no file, no such section or
// an empty one, and only unreadable sets a failed read apart.
int ReadSection(int store, const char* path, RecordLineTable& table, const char* name, int occurrence,
                bool& unreadable) {
    if (store) table.Clear();
    RecordFileLines f;
    unreadable = false;
    if (!f.Open(path)) {
        unreadable = f.Unreadable();
        return 0;
    }
    const std::string_view want = name ? name : "";
    std::string_view line;
    bool ended = false;
    bool found = false;
    int left = occurrence;
    while (!found && f.Next(line, ended)) {
        if (line.empty() || line[0] != ':') continue;
        // A negative occurrence asks for the exact name and passes over a header directly followed
        // by another header. Otherwise matches by prefix are counted from 0, so occurrence 1 takes
        // the second; left goes down on matching headers alone.
        if (occurrence < 0) {
            if (!HeaderExact(line, want)) continue;
            // The file header of a note record file may carry the note's
            // own name; an empty section there does not end the search.
            if (f.NextIsHeader()) continue;
            found = true;
        } else if (HeaderPrefix(line, want) && left-- == 0) {
            found = true;
        }
    }
    if (!found) return 0;
    std::string prefix, value;
    size_t bytes = 0;
    int count = 0;
    while (f.Next(line, ended)) {
        if (!ended) break;  // cut off by the end of the file
        SplitRecordLine(line, prefix, value);
        // The next header and a blank line both have an empty prefix and end the section. A line
        // without a colon has a prefix and is kept with an empty value.
        if (prefix.empty()) break;
        if (store) {
            table.lineStarts.push_back(int(table.text.size()));
            table.text += prefix;
            table.text += '\0';
            table.valueStarts.push_back(int(table.text.size()));
            table.text += value;
            table.text += '\0';
        }
        // The 2 stands for the two terminating zero bytes: "K-a:12" counts 3 + 2 + 2 = 7, the same
        // as it adds to table.text when stored.
        bytes += prefix.size() + value.size() + 2;
        ++count;
    }
    if (store) {
        table.lineCount = count;
        table.measuredSize = bytes;
        return count;
    }
    return int(std::min<size_t>(bytes, 0x7FFFFFFF));
}

}  // namespace

// The return value is 0 for a missing section and for a failed read alike. A caller that must tell
// them apart has to look at FIO_READ_FAILED in FioError.
int ReadRecordSection(int store, const char* path, RecordLineTable& table, const char* name, int occurrence) {
    bool unreadable = false;
    const int r = ReadSection(store, path, table, name, occurrence, unreadable);
    // Reaching the end of the file is no error; a failed read is.
    FioError &= ~FIO_SHORT_READ;
    if (unreadable) FioError |= FIO_READ_FAILED;
    return r;
}

int ReadRecordSectionInto(RecordLineTable& table, const char* path, const char* name, int occurrence) {
    // The measuring pass doesn't touch the table, so without this a missing section would leave
    // the lines of the previous read in place. The second pass replaces the byte count in r with
    // the line count. -1 means unreadable, with the table empty.
    table.Clear();
    bool unreadable = false;
    int r = ReadSection(0, path, table, name, occurrence, unreadable);
    if (r >= 1) r = ReadSection(1, path, table, name, occurrence, unreadable);
    if (!unreadable) return r;
    table.Clear();
    return -1;
}

int ReadCheckState(const char* path, const char* noteName, bool* unreadable) {
    RecordFileLines f;
    const bool opened = f.Open(path);
    if (unreadable) *unreadable = f.Unreadable();
    if (!opened) return 0;
    // The closing colon limits the search to the note's own section. Imported records have a blank
    // after the name and don't match, nor does a longer name that begins with this one.
    const std::string header = std::string(":") + noteName + ":";
    std::string_view line;
    bool ended = false;
    f.Next(line, ended);  // the file header
    int result = 0;
    bool found = false;
    while (f.Next(line, ended)) {
        if (!line.empty() && line[0] == ':') {
            if (found) break;
            result = 0;
            found = StartsWith(line, header);
            continue;
        }
        if (found && StartsWith(line, "T-check:") && line.size() > 8) {
            const char d = line[8];
            // One digit is read and values outside 1 to 3 are ignored. If the section has several
            // such lines the last valid one counts: 2 followed by 7 gives 2.
            if (d >= '1' && d <= '3') result = d - '0';
        }
    }
    return result;
}

// Adds to the list without clearing it: imported records go to the end in file order, the note's
// own section to the front. Returns 1 when an own section was found, else 0, which
// ListRecordEntries uses to put in the "not registered" entry. With at most one own section, list
// entry n + 1 is thus imported record n.
int CollectRecordEntries(const char* path, const char* noteName, Tstrs& list) {
    RecordFileLines f;
    if (!f.Open(path)) return 0;
    const std::string_view name = noteName;
    std::string_view line;
    bool ended = false;
    f.Next(line, ended);  // the file header names the file, not a record
    int individual = 0;
    while (f.Next(line, ended)) {
        const int after = AfterNoteName(line, name);
        const std::string_view rest = after > 0 ? line.substr(2 + name.size()) : std::string_view();
        if (after == ' ') {
            // The date and the comment after the stamp, never a part of a
            // character: a damaged stamp may hold double-byte ones.
            std::string s = qrx::SJ("[記録 : ");
            s += rest.substr(0, qrx::SafeCutLength(rest, 10));
            s += "] ";
            // The stamp takes 16 bytes, as in "2024/01/02 10:30", and the comment is what follows.
            // Stepping by whole characters means that a double-byte one starting at byte 15 moves
            // the start to 17.
            size_t comment = 0;
            while (comment < 16 && comment < rest.size()) comment += qrx::CharLenAt(rest, comment);
            if (comment < rest.size()) s += rest.substr(comment);
            list.Add(std::move(s));
        } else if (after == ':') {
            std::string date(rest.substr(0, 10));
            // Turns blanks at the two separator places into slashes: "2024 01 02" is listed as
            // "2024/01/02". A shorter date is left as far as it goes.
            for (size_t i : {size_t(4), size_t(7)})
                if (i < date.size() && date[i] == ' ') date[i] = '/';
            list.insert(list.begin(), qrx::SJ("[更新書類 : ") + date + "]");
            individual = 1;
        }
    }
    return individual;
}

bool ListRecordEntries(Tstrs& list, const char* path, const char* noteName) {
    list.clear();
    if (!CollectRecordEntries(path, noteName, list)) list.insert(list.begin(), qrx::SJ("[更新書類 : 未登録]"));
    return true;
}

// Counts the note's imported headers from 0 and gives the 16 bytes after the name and its blank.
// If there is no such record or the file can't be opened, it returns -1 and leaves out unchanged.
int FindRecordStamp(const char* path, const char* noteName, int index, std::string& out) {
    RecordFileLines f;
    if (!f.Open(path)) return -1;
    const std::string_view name = noteName;
    std::string_view line;
    bool ended = false;
    int n = 0;
    while (f.Next(line, ended)) {
        if (AfterNoteName(line, name) != ' ') continue;
        if (n++ == index) {
            out.assign(line.substr(2 + name.size(), 16));
            return 0;
        }
    }
    return -1;
}

// ---- writers ----

void WriteMemoLine(RecordOut& out, std::string_view memo) {
    if (!memo.empty()) out.Line("M-:" + RecordValueText(memo));
}

// A table still holding its loaded state gets the no-value mark in each column instead of its
// cells. Callers that want the real cells must pass flags without ITEM_AS_LOADED.
void WriteTableColumns(RecordOut& out, const Tarrys& table, int32_t itemFlags, bool evaluate) {
    for (const Tarry& col : table.columns) {
        if (!RecordNameWritable(col.name)) continue;
        if (itemFlags & ITEM_AS_LOADED)
            out.Line(DataLine('N', col.name, std::string(1, kRecordNoValue)));
        else
            out.Line(DataLine('N', col.name, JoinCells(col, evaluate)));
    }
}

// Rewrites one table of the old file. lineIndex comes in at the H line and goes out at the last
// line used, so the caller's ++i carries on behind it. With H at 4, columns at 5 and 6 and the
// closing line at 7 it becomes 7; if a K line stands at 7 instead, it becomes 6 and that K line is
// still handled.
void MergeTableColumns(RecordOut& out, const Tarrys& table, const RecordLineTable& lines, int& lineIndex,
                       int32_t itemFlags) {
    std::vector<bool> written(table.columns.size(), false);
    int i = lineIndex + 1;
    int last = lines.lineCount - 1;
    for (; i < lines.lineCount; ++i) {
        const char kind = lines.Kind(i);
        if (kind == '-') {
            last = i;
            break;
        }
        if (kind != 'N') {
            last = i - 1;
            break;
        }
        const std::string_view key = lines.Key(i);
        auto col =
            std::find_if(table.columns.begin(), table.columns.end(), [&](const Tarry& c) { return c.name == key; });
        if (col != table.columns.end()) {
            out.Line(DataLine('N', key, JoinCells(*col)));
            written[size_t(col - table.columns.begin())] = true;
        } else {
            // A column the table no longer has keeps its old value, so merging doesn't lose data
            // of another layout.
            out.Line(DataLine('N', key, lines.Value(i)));
        }
    }
    for (size_t c = 0; c < table.columns.size(); ++c) {
        if (written[c]) continue;
        const Tarry& col = table.columns[c];
        if (!RecordNameWritable(col.name)) continue;
        if (itemFlags & ITEM_AS_LOADED)
            out.Line(DataLine('N', col.name, std::string(1, kRecordNoValue)));
        else
            out.Line(DataLine('N', col.name, JoinCells(col)));
    }
    out.Line("--:");
    lineIndex = last;
}

// selection chooses the content: below 0 just the two headers, 0 the memo, tags and items without
// a group, 1 the marked items, 2 the entry items with their real values even if unchanged since
// loading. Returns 0, or -1 after showing the error and, if writing had begun, deleting the file.
int WriteRecordDocumentWith(const RecordWriteSwitches& sw, const char* path, Tkdats& items, const char* fileHeader,
                            const char* sectionHeader, int selection, const char* memo, int checkState) {
    FILE* f = path && *path ? FioFOpenWrite(path, "wb") : nullptr;
    if (!f) {
        FioShowError(0, FIO_CREATE_FAILED, path);
        return -1;
    }
    RecordOut out(f);
    const std::string section = RecordValueText(sectionHeader ? sectionHeader : "");
    if (fileHeader) {
        // Two header lines are needed, the file header first and then the section's.
        // MergeRecordFileWith drops the first line of the old file for that reason, as the new one
        // already stands here.
        out.Line(":" + RecordValueText(fileHeader) + (sw.fileHeaderAsIs ? "" : ":"));
        out.Line(":" + section);
    } else {
        out.Line(":" + RecordValueText(memo ? memo : "") + ":" + section);
        out.Line(":" + section);
    }
    bool markedHere = false;
    if (selection >= 0) {
        if (selection == 0) WriteMemoLine(out, memo ? memo : "");
        if (sw.tagLines && (selection == 0 || selection == 2)) {
            for (const TDic& d : RecordTagValues())
                if (!d.value.empty() && RecordNameWritable(d.key))
                    out.Line(DataLine('T', d.key, RecordValueText(d.value)));
        }
        if (sw.calcHeader) {
            // The caller's header lines go in as they stand.
            FioFPuts(sw.calcHeader, f);
            out.Line(DataLine('K', "//GDIR", RecordValueText(SiteFolder())));
            out.Line(DataLine('K', "//MDIR", RecordValueText(GetSystemDir())));
        }
        // With nothing marked, selection 1 means the whole list. The marks are set for this pass,
        // and markedHere remembers it so that a failure can take them off again.
        if (selection == 1 && std::none_of(items.items.begin(), items.items.end(),
                                           [](const Tkdat& k) { return k.flags & ITEM_MARKED; })) {
            for (Tkdat& k : items.items) k.flags |= ITEM_MARKED;
            markedHere = true;
        }
        for (const Tkdat& k : items.items) {
            if (k.flags & ITEM_NOT_ENTRY) continue;
            if (selection == 0 && (k.group >= 0 || k.name == SiteNameItem())) continue;
            if (selection == 1 && !(k.flags & ITEM_MARKED)) continue;
            if (!RecordNameWritable(k.name)) continue;
            const bool noValue = (k.flags & ITEM_AS_LOADED) && selection != 2;
            if (k.flags & ITEM_TABLE) {
                out.Line(DataLine('H', k.name, noValue ? std::string(1, kRecordNoValue) : std::string()));
                WriteTableColumns(out, k.table, selection == 2 ? (k.flags & ~ITEM_AS_LOADED) : k.flags,
                                  sw.evaluate && selection == 2);
                out.Line("--:");
            } else {
                out.Line(DataLine(
                    'K', k.name,
                    noValue ? std::string(1, kRecordNoValue) : RecordValueText(Evaluated(k.content, sw.evaluate))));
            }
        }
        if (sw.checkLine && checkState >= 1 && checkState <= 3) out.Line("T-check:" + std::to_string(checkState));
    }
    // No end mark: the merge appends the old file and ends it.
    FioFClose(f);
    if (FioError) {
        qrx::DeleteFileAt(path);
        FioShowError(0, FIO_CREATE_FAILED, path);
        if (markedHere)
            for (Tkdat& k : items.items) k.flags &= ~ITEM_MARKED;
        return -1;
    }
    // Success uses up the marks, including those set before the call. After a failure the earlier
    // marks stay, so the same selection can be saved again.
    if (selection == 1)
        for (Tkdat& k : items.items) k.flags &= ~ITEM_MARKED;
    return 0;
}

int WriteRecordDocument(const char* path, Tkdats& items, const char* fileHeader, const char* sectionHeader,
                        int selection, const char* memo, int checkState) {
    return WriteRecordDocumentWith(RecordWriteSwitches{}, path, items, fileHeader, sectionHeader, selection, memo,
                                   checkState);
}

// Writes the items of one linked record over its old lines. Old lines keep their order, with new
// values where an item matches, and items not found there follow at the end. Old lines a, b with
// items a, c give a (new), b (old), c, provided c has changed since loading. Failures return -1
// without a message.
int WriteRecordRowsWith(bool earlier, const char* path, Tkdats& items, int link, const VCnames& names,
                        const RecordLineTable& old) {
    if (link < 0 || size_t(link) >= names.size()) return -1;
    FILE* f = path && *path ? FioFOpenWrite(path, "wb") : nullptr;
    if (!f) return -1;
    RecordOut out(f);
    // The earlier form takes only the items that carry 0x02 as well.
    auto takesPart = [&](const Tkdat& k) { return k.group == link && (!earlier || (k.flags & ITEM_DBLINK)); };
    for (Tkdat& k : items.items) {
        // ITEM_WORKING means "still to be written". The pass over the old lines clears it for each
        // item it meets, so what is left afterwards is new to the file. It is taken off again
        // before the function ends.
        if (takesPart(k))
            k.flags |= ITEM_WORKING;
        else
            k.flags &= ~ITEM_WORKING;
    }
    const VCname& rec = names[size_t(link)];
    out.Line(std::string(":") + RecordValueText(rec.GetName()) + ":" + RecordValueText(rec.GetComment()));
    auto itemOf = [&](std::string_view key) -> Tkdat* {
        for (Tkdat& k : items.items)
            if (takesPart(k) && k.name == key) return &k;
        return nullptr;
    };
    bool wroteData = false;
    for (int i = 0; i < old.lineCount; ++i) {
        const char kind = old.Kind(i);
        const std::string_view key = old.Key(i);
        Tkdat* item = (kind == 'H' || kind == 'K') ? itemOf(key) : nullptr;
        if (kind == 'H' || kind == 'K') wroteData = true;
        if (item && kind == 'H') {
            item->flags &= ~ITEM_WORKING;
            out.Line(DataLine('H', key, ""));
            // This call moves i past the table's columns and its closing line; otherwise they
            // would be written a second time as old lines.
            MergeTableColumns(out, item->table, old, i, earlier ? (item->flags & ITEM_AS_LOADED) : 0);
        } else if (item) {
            item->flags &= ~ITEM_WORKING;
            // The earlier form drops the line of an item that holds its initial content.
            if (!earlier || !(item->flags & ITEM_AS_LOADED))
                out.Line(DataLine('K', key, RecordValueText(item->content)));
        } else {
            // Also covers column and closing lines of a table without a matching item. A closing
            // line has kind '-' and an empty key, which DataLine turns back into "--:".
            out.Line(DataLine(kind, key, old.Value(i)));
        }
    }
    for (Tkdat& k : items.items) {
        if (!(k.flags & ITEM_WORKING) || (k.flags & ITEM_AS_LOADED) || !RecordNameWritable(k.name)) continue;
        wroteData = true;
        if (k.flags & ITEM_TABLE) {
            out.Line(DataLine('H', k.name, ""));
            WriteTableColumns(out, k.table, 0);
            out.Line("--:");
        } else {
            out.Line(DataLine('K', k.name, RecordValueText(k.content)));
        }
    }
    for (Tkdat& k : items.items) k.flags &= ~ITEM_WORKING;
    out.EndMark();
    FioFClose(f);
    if (FioError) {
        qrx::DeleteFileAt(path);
        return -1;
    }
    // Without an item line the file would hold no data, so it is removed and 0 is still returned.
    // A caller must expect success without a file.
    if (!wroteData) qrx::DeleteFileAt(path);
    return 0;
}

int WriteRecordRows(const char* path, Tkdats& items, int link, const VCnames& names, const RecordLineTable& old) {
    return WriteRecordRowsWith(false, path, items, link, names, old);
}

// Appends the source's sections to a work file that already has its headers, leaving out or
// relabelling one section. index -1 drops the note's own section, 0 and up an imported one by
// position, and matchLabel an imported one by its label. Returns 0 if lines were carried over, 1
// if none were, -1 on failure. A missing source is no failure and gives 1.
int MergeRecordFileWith(const char* matchLabel, const char* source, const char* work, const char* noteName, int index,
                        const char* newLabel, std::string* oldLabelOut) {
    FILE* f = work && *work ? FioFOpenWrite(work, "ab") : nullptr;
    if (!f) {
        FioShowError(0, FioError ? FioError : FIO_CREATE_FAILED, source);
        return -1;
    }
    RecordOut out(f);
    RecordFileLines src;
    int result = 1;
    bool unreadable = false;
    if (!src.Open(source)) {
        unreadable = src.Unreadable();
    } else {
        const std::string_view name = noteName ? noteName : "";
        enum { kSearching, kSkipping, kCopying } state = kSearching;
        int imported = 0;
        std::string_view line;
        bool ended = false;
        src.Next(line, ended);  // the work file has its own file header
        while (src.Next(line, ended)) {
            const bool header = !line.empty() && line[0] == ':';
            if (state == kSkipping) {
                if (!header) continue;
                // The header that ends the skipped section belongs to the next one, so it falls
                // through to be copied. From kCopying there is no way back to searching, so at
                // most one section is affected.
                state = kCopying;
            } else if (state == kSearching && header) {
                const int after = AfterNoteName(line, name);
                if ((after == 0 || after == ':') && index == -1) {
                    state = kSkipping;
                    continue;
                }
                // Only a blank after the name makes an imported record of
                // this note: another note's name may begin with this one.
                const std::string_view rest = after == ' ' ? line.substr(1 + name.size()) : std::string_view();
                // The label starts at byte 18 of rest: a blank, the 16-byte stamp and another
                // separator come first. In ":A 2024/01/02 10:30 old" with the name "A" it is
                // "old". The counter runs only when no label is given.
                const bool target = after == ' ' && (matchLabel ? rest.size() >= 18 && rest.substr(18) == matchLabel
                                                                : index >= 0 && imported++ == index);
                if (target) {
                    if (oldLabelOut) oldLabelOut->assign(rest.substr(1));
                    if (newLabel) {
                        // The first 18 bytes of rest are kept, so the record retains its stamp and
                        // its place and only the label changes. Its data lines then follow through
                        // kCopying.
                        std::string relabelled = ":" + std::string(name) + std::string(rest.substr(0, 18));
                        relabelled += RecordValueText(newLabel);
                        out.Line(relabelled);
                        result = 0;
                        state = kCopying;
                    } else {
                        state = kSkipping;
                    }
                    continue;
                }
            }
            out.Line(line);
            result = 0;
        }
    }
    // Passing unreadable on keeps a source that couldn't be read from being replaced by a work
    // file without its sections.
    if (!EndRecordWork(out, work, source, unreadable)) return -1;
    return result;
}

int MergeRecordFile(const char* source, const char* work, const char* noteName, int index, const char* newLabel,
                    std::string* oldLabelOut) {
    return MergeRecordFileWith(nullptr, source, work, noteName, index, newLabel, oldLabelOut);
}

// Copies the record and gives one section a single T-stamp line, replacing earlier ones. A
// negative index means the note's own section; otherwise imported headers, and those with nothing
// after the name, are counted from 0. If no section matches, the copy is put in place without a
// stamp and the result is still 0.
int StampConfirmation(const MNote& note, int index, const std::string& text) {
    const std::string record = NoteRecordPath(note, nullptr);
    if (record.empty()) return -1;
    qrx::FileRewriteLock lock;
    std::string work;
    if (!BeginRecordRewrite(lock, record, work)) return -1;
    FILE* f = FioFOpenWrite(work.c_str(), "wb");
    if (!f) {
        FioShowError(0, FioError, record.c_str());
        return -1;
    }
    RecordFileLines src;
    if (!src.Open(record.c_str())) {
        FioFClose(f);
        qrx::DeleteFileAt(work);
        // A missing record file is nothing to stamp; one that cannot be read is a file error.
        if (src.Unreadable()) FioShowError(0, FIO_READ_FAILED, record.c_str());
        return -1;
    }
    RecordOut out(f);
    const std::string stampLine = "T-stamp:" + RecordValueText(text);
    const std::string_view name = note.GetName();
    enum { kSearching, kTarget, kCopying } state = kSearching;
    int imported = 0;
    std::string_view line;
    bool ended = false;
    // The file header is copied before the search begins, so it can't be counted or chosen as the
    // section to stamp.
    if (src.Next(line, ended)) out.Line(line);
    while (src.Next(line, ended)) {
        const bool header = !line.empty() && line[0] == ':';
        if (state == kTarget) {
            if (header) {
                // The stamp goes at the end of the section, so it is written when the next header
                // shows up, ahead of that header.
                out.Line(stampLine);
                state = kCopying;
            } else if (StartsWith(line, "T-stamp:")) {
                continue;
            }
        } else if (state == kSearching && header) {
            const int after = AfterNoteName(line, name);
            if (index >= 0 && (after == 0 || after == ' ')) {
                if (imported++ == index) state = kTarget;
            } else if (index < 0 && after == ':') {
                state = kTarget;
            }
        }
        out.Line(line);
    }
    // The stamped section was the last in the file, so no header came to trigger the write.
    if (state == kTarget) out.Line(stampLine);
    if (!EndRecordWork(out, work.c_str(), record.c_str())) return -1;
    if (!ReplaceRecordFile(lock, work)) {
        FioShowError(0, FIO_CREATE_FAILED, record.c_str());
        return -1;
    }
    return 0;
}

void StampSealsIntoRecord(const MNote& note, int index, bool onlyKind1) {
    std::string text, part;
    const XHanAry& first = GetDocumentSealList();
    const XHanAry& second = GetEditingSealList();
    if (first.Count() > 0) {
        first.ToText(part, onlyKind1);
        text += part;
    }
    if (second.Count() > 0) {
        second.ToText(part, onlyKind1);
        text += part;
    }
    // Without any seal text the record is left alone, so a stamp already there stays. Otherwise
    // both lists go into one stamp, the document's seals first, because StampConfirmation replaces
    // the earlier line and two calls would keep just the second.
    if (!text.empty()) StampConfirmation(note, index, text);
}
