#include "engine/extdata/csvdb/db_lib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/work_files.h"

namespace {

bool IsSeparatorAt(std::string_view s, size_t i) {
    return (s[i] == '\\' && !qrx::IsTrailPosition(s, i)) || s[i] == '/';
}

// Substring search that only matches at character starts.
bool ContainsText(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    for (size_t p = 0; p + needle.size() <= hay.size(); p += qrx::CharLenAt(hay, p))
        if (hay.compare(p, needle.size(), needle) == 0) return true;
    return false;
}

bool MeetsConditions(const CsvRecord& row, const Nstrs& conditions, bool substring) {
    for (const Nstr& c : conditions) {
        if (c.number < 0 || size_t(c.number) >= row.size()) return false;
        const std::string& field = row[size_t(c.number)];
        if (substring ? !ContainsText(field, c.text) : field != c.text) return false;
    }
    return true;
}

const std::string& FieldOrEmpty(const CsvRecord& r, int column) {
    static const std::string kEmpty;
    return size_t(column) < r.size() ? r[size_t(column)] : kEmpty;
}

// True when the path lies inside the folder (names compared without case).
bool IsInside(std::string_view path, std::string folder) {
    if (folder.empty()) return false;
    AppendBackslashStr(folder);
    return path.size() > folder.size() && qrx::EqualsNoCase(path.substr(0, folder.size()), folder);
}

// Every writer ends each row of a table with its line: a table whose last
// row has no end was cut there. Its rows are shown as far as they go, and
// the cut is noted as left out. The stream stays where it was.
void NoteIfCut(FILE* source, const std::string& path) {
    const long at = std::ftell(source);
    if (at < 0) return;
    int last = EOF;
    if (std::fseek(source, -1, SEEK_END) == 0) last = std::getc(source);
    std::fseek(source, at, SEEK_SET);
    if (last == EOF || last == '\n' || last == 0x1A) return;
    qrx::Failure cut;
    cut.file = path;
    cut.cause = qrx::Cause::Unended;
    qrx::NoteLeftOut(cut, qrx::SJ("外部ＤＢ"));
}

// What keeps a record (beginning at the line) from being read whole, said
// as the table file's failure.
enum class Unread { LongValue, LongLine, AfterEndMark, Nul, TooManyRows };

qrx::Failure UnreadFailure(const std::string& path, Unread kind, long line) {
    qrx::Failure f;
    f.file = path;
    const std::string at = std::to_string(line);
    switch (kind) {
        case Unread::LongValue:
            f.cause = qrx::Cause::OverLimit;
            f.where = at + qrx::SJ("行目の値、") + std::to_string(kCsvFieldBuffer - 1) + qrx::SJ("バイトまで");
            break;
        case Unread::LongLine:
            f.cause = qrx::Cause::OverLimit;
            f.where = at + qrx::SJ("行目の1行、") + std::to_string(kCsvLineBuffer - 1) + qrx::SJ("バイトまで");
            break;
        case Unread::AfterEndMark:
            f.cause = qrx::Cause::Damaged;
            f.where = at + qrx::SJ("行目以降が終端の印（0x1A）の後にあります");
            break;
        case Unread::Nul:
            f.cause = qrx::Cause::Damaged;
            f.where = at + qrx::SJ("行目にNUL文字（0x00）があります");
            break;
        case Unread::TooManyRows:
            f.cause = qrx::Cause::OverLimit;
            f.where = qrx::SJ("行数、") + std::to_string(DB_LIB::kMaxRows) + qrx::SJ("行まで");
            break;
    }
    return f;
}

// The record just read, when the reader took it not whole in a way a
// rewrite must not act on (line: where it begins).
qrx::Failure RecordNotWhole(const CsvBuffers& b, int readResult, const std::string& path, long line) {
    if (readResult != 0)
        return b.AtEndMark() && b.RawRecord() != "\x1A" ? UnreadFailure(path, Unread::AfterEndMark, line)
                                                        : qrx::Failure();
    if (b.LineCut()) return UnreadFailure(path, Unread::LongLine, line);
    if (b.FieldCut()) return UnreadFailure(path, Unread::LongValue, line);
    return qrx::Failure();
}

long LineEnds(const std::string& raw) { return long(std::count(raw.begin(), raw.end(), '\n')); }

}  // namespace

bool IsInEngineFolders(const std::string& path) {
    // A way up out of a folder defeats the prefix test.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '.' && path[i + 1] == '.' && (i == 0 || IsSeparatorAt(path, i - 1))) return false;
    for (unsigned kind : {SP_DIR_SYSTEM, SP_DIR_SITE, SP_DIR_ROOT, SP_DIR_PROGRAM, SP_DIR_TEMP}) {
        std::string dir;
        MakeSysPathStr(dir, kind, nullptr, nullptr);
        if (IsInside(path, dir)) return true;
    }
    const char* session = GetSessionTempFolder();
    return session && IsInside(path, session);
}

void ReplaceExtension(const char* path, std::string& out, const char* extension) {
    std::string_view p = path ? path : "";
    // Only the last component's name is cut: a dotted folder never moves the
    // work or backup file out of the table's folder.
    size_t nameStart = 0;
    for (size_t i = 0; i < p.size(); ++i)
        if (IsSeparatorAt(p, i)) nameStart = i + 1;
    size_t dot = p.find('.', nameStart);
    out.assign(p.substr(0, dot));
    out += '.';
    out += extension ? extension : "";
}

DB_LIB::DB_LIB() : buffers_(CsvAllocBuffers()), offsets_(kMaxRows, 0) {}

DB_LIB::~DB_LIB() {
    if (work_) DropWork();
    Close();
    CsvFreeBuffers(buffers_);
}

int DB_LIB::Open(const char* path) {
    failureShown_ = false;
    return OpenTable(path, false);
}

int DB_LIB::OpenTable(const char* path, bool failureTold) {
    Close();
    columnMarks.clear();
    path_ = path ? path : "";
    readFailureTold_ = failureTold;
    noHeader_ = false;
    source_ = FioFOpenRead(path_.c_str(), "rb");
    sourceFile_ = source_ ? qrx::FileIdentityAt(path_) : qrx::FileIdentity();
    if (!source_) {
        columnMarks.assign(1, 0);
        return -1;
    }
    int r = CsvReadRecord(*buffers_, source_, &header);
    columnMarks.assign(r == 0 && !header.empty() ? header.size() : 1, 0);
    // A header that failed to read is said; an empty table is not.
    if (std::ferror(source_)) {
        TellReadFailure();
        return -1;
    }
    noHeader_ = r != 0;
    // Not even a header: the file holds nothing.
    if (r != 0 && std::ftell(source_) == 0) qrx::NoteDamaged(path_, qrx::Cause::Empty);
    if (r == 0) NoteIfCut(source_, path_);
    return r;
}

void DB_LIB::Close() {
    if (source_) FioFCloseRead(source_);
    source_ = nullptr;
}

int DB_LIB::BuildIndex(const Nstrs* conditions, bool substring) {
    conditions_ = conditions;
    substring_ = substring;
    rowCount = 0;
    unlistedRows = 0;
    cutRows.clear();
    longValueRows.clear();
    longLineRows.clear();
    unreadFromLine = 0;
    longValueLine_ = longLineLine_ = nulLine_ = 0;
    recordMarks.clear();
    if (!source_) return -1;
    if (std::fseek(source_, 0, SEEK_SET) != 0 || CsvReadRecord(*buffers_, source_, nullptr) != 0) {
        // The header read at the opening is there no longer.
        TellReadFailure();
        return -1;
    }
    long line = 1;  // the line of the file the next record begins on
    NoteRecordLimits(line);
    bool whole = PassOverCutLine(0, line);
    const bool filtered = conditions && !conditions->empty();
    CsvRecord row;
    while (whole) {
        const long at = std::ftell(source_);
        const long rowLine = line;
        if (CsvReadRecord(*buffers_, source_, &row) != 0) {
            // A Ctrl-Z alone as the file's last byte is its end mark; one
            // before anything else leaves that unread.
            if (buffers_->AtEndMark() && buffers_->RawRecord() != "\x1A") unreadFromLine = rowLine;
            break;
        }
        NoteRecordLimits(rowLine);
        const bool nul = buffers_->CutAtNul(), longValue = buffers_->FieldCut(), longLine = buffers_->LineCut();
        whole = PassOverCutLine(at, line);
        if (filtered && !MeetsConditions(row, *conditions, substring)) continue;
        // Rows past the index are read to be counted: the window says how
        // many it does not list.
        if (rowCount >= kMaxRows) {
            ++unlistedRows;
            continue;
        }
        offsets_[size_t(rowCount)] = at;
        if (nul) cutRows.push_back(rowCount);
        if (longValue) longValueRows.push_back(rowCount);
        if (longLine) longLineRows.push_back(rowCount);
        ++rowCount;
    }
    if (!whole) unreadFromLine = line;
    if (std::ferror(source_)) {
        // Rows behind a failed read are unknown: no index of part of them.
        rowCount = unlistedRows = 0;
        cutRows.clear();
        longValueRows.clear();
        longLineRows.clear();
        TellReadFailure();
        return -1;
    }
    recordMarks.assign(size_t(rowCount), 0);
    return rowCount;
}

void DB_LIB::NoteRecordLimits(long line) {
    if (buffers_->CutAtNul() && !nulLine_) nulLine_ = line;
    if (buffers_->FieldCut() && !longValueLine_) longValueLine_ = line;
    if (buffers_->LineCut() && !longLineLine_) longLineLine_ = line;
}

bool DB_LIB::PassOverCutLine(long at, long& line) {
    const std::string& raw = buffers_->RawRecord();
    if (!buffers_->LineCut()) {
        line += LineEnds(raw);
        return true;
    }
    // The reader ended the record at the cut; its rest is no row.
    long lines = 0;
    if (std::fseek(source_, at, SEEK_SET) != 0) return false;
    const bool ended = CsvPassOverRecord(source_, lines);
    line += lines;
    return ended;
}

bool DB_LIB::RowCut(int n) const { return std::binary_search(cutRows.begin(), cutRows.end(), n); }

bool DB_LIB::RowRefused(int n) const {
    return RowCut(n) || std::binary_search(longValueRows.begin(), longValueRows.end(), n) ||
           std::binary_search(longLineRows.begin(), longLineRows.end(), n);
}

qrx::Failure DB_LIB::NotRewritable() const {
    // The first of them in the file.
    qrx::Failure f;
    long first = 0;
    auto consider = [&](long line, Unread kind) {
        if (!line || (first && line >= first)) return;
        first = line;
        f = UnreadFailure(path_, kind, line);
    };
    consider(longLineLine_, Unread::LongLine);
    consider(longValueLine_, Unread::LongValue);
    consider(unreadFromLine, Unread::AfterEndMark);
    return f;
}

qrx::Failure DB_LIB::NotReadWhole() const {
    if (qrx::Failure f = NotRewritable()) return f;
    if (nulLine_) return UnreadFailure(path_, Unread::Nul, nulLine_);
    if (unlistedRows > 0) return UnreadFailure(path_, Unread::TooManyRows, 0);
    return qrx::Failure();
}

void DB_LIB::TellNotRewritten(const qrx::Failure& why, const char* heading, const char* subtitle) {
    failureShown_ = true;
    const std::string text =
        qrx::FailureText(qrx::SJ(heading) + "\n" + qrx::SJ("表の一部を読めないため、書き換えません。"), why);
    AppMessageBox(owner_, text.c_str(), qrx::SJ(subtitle).c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

int DB_LIB::ReadRecord(int n, CsvRecord& record) {
    if (!source_ || n < 0 || n >= rowCount) return -1;
    if (std::fseek(source_, long(offsets_[size_t(n)]), SEEK_SET) != 0 ||
        CsvReadRecord(*buffers_, source_, &record) != 0) {
        // An indexed row is there: not reading it is a failure.
        TellReadFailure();
        return -1;
    }
    return 0;
}

void DB_LIB::TellReadFailure() {
    // A stream that failed fails every later read: one box, not one a row.
    if (readFailureTold_) return;
    readFailureTold_ = true;
    Tell(FIO_READ_FAILED, path_.c_str());
}

void DB_LIB::Tell(int word, const char* file) {
    if (FioErrorShows(word)) failureShown_ = true;
    FioShowError(owner_, word, file);
}

bool DB_LIB::MayWrite() {
    if (IsInEngineFolders(path_) || (!confirmedPath_.empty() && confirmedPath_ == path_)) return true;
    // A table named by a document may lie anywhere: the user says whether
    // it may be changed.
    std::string text = "<" + path_ + ">\n" + qrx::SJ("このファイルを書き換えます。よろしいですか？");
    int answer = AppMessageBox(owner_, text.c_str(), qrx::SJ("外部ＤＢ").c_str(),
                               qrx::MB_YESNO | qrx::MB_ICONQUESTION | qrx::MB_DEFBUTTON2);
    if (answer != qrx::IDYES) return false;
    confirmedPath_ = path_;
    return true;
}

FILE* DB_LIB::CreateWorkFile(bool reopen) {
    workAtLineStart_ = true;
    if (!rewriteLock_.Take(path_)) {
        FioError = FIO_CREATE_FAILED;
        return nullptr;
    }
    // Read, changed and written under the lock: a table another program
    // replaced since it was read is read again, or the change is refused,
    // never written over the other program's.
    if (!source_ || !(sourceFile_ == qrx::FileIdentityAt(path_))) {
        const std::string path = path_;
        if (!reopen || OpenTable(path.c_str(), true) != 0) {
            rewriteLock_.Release();
            FioError = FIO_CREATE_FAILED;
            return nullptr;
        }
    }
    FILE* f = FioFOpenWork(rewriteLock_, workPath_, "wb");
    if (!f) rewriteLock_.Release();  // the work file goes with the hold
    return f;
}

bool DB_LIB::CopyHeaderLine() {
    if (std::fseek(source_, 0, SEEK_SET) != 0 || CsvReadRecord(*buffers_, source_, nullptr) != 0) return false;
    KeepRecordAsRead();
    return true;
}

void DB_LIB::KeepRecordAsRead() {
    // Written anew from its fields, a row would lose what the reader cut (a
    // long field, rows swallowed by an unclosed quote): copied as it was.
    const std::string& raw = buffers_->RawRecord();
    CsvWriteRecord(work_, *buffers_);
    if (!raw.empty()) workAtLineStart_ = raw.back() == '\n';
}

void DB_LIB::WriteNewRecord(const CsvRecord& record) {
    // A last row kept without its line end must not run into the new one.
    if (!workAtLineStart_) CsvWriteRaw(work_, "\r\n");
    CsvWriteRecord(work_, record);
    workAtLineStart_ = true;
}

bool DB_LIB::NamesClash() const {
    // A table named like its own work or backup file would be deleted by
    // the rewrite that replaces it.
    std::string backupPath;
    ReplaceExtension(path_.c_str(), backupPath, "BAK");
    return qrx::EqualsNoCase(backupPath, path_);
}

bool DB_LIB::RefuseClashingNames() {
    if (!NamesClash()) return false;
    Tell(FIO_CREATE_FAILED, path_.c_str());
    return true;
}

void DB_LIB::DropWork() {
    FioFClose(work_);
    work_ = nullptr;
    rewriteLock_.Release();  // the work file goes with the hold
}

int DB_LIB::FinishWork() {
    FioFClose(work_);
    work_ = nullptr;
    Close();
    if (FioError) {
        rewriteLock_.Release();
        Tell(FioError, path_.c_str());
        return -1;
    }
    const int r = RotateBackup();
    rewriteLock_.Release();
    return r;
}

int DB_LIB::RotateBackup() {
    std::string backupPath;
    ReplaceExtension(path_.c_str(), backupPath, "BAK");
    // The table changes in one step (the work file renamed over it), so it
    // is never missing; the backup takes the old bytes under a second name
    // (this process's own, listed) first and replaces the previous backup
    // only once the table is new.
    const bool keepBackup = !FioIsReadOnly(backupPath.c_str());
    std::string nextBackup;
    bool ok = true;
    if (keepBackup) ok = qrx::KeepBackupBeside(path_, backupPath, nextBackup);
    ok = ok && rewriteLock_.PutInPlace(workPath_);
    if (ok && keepBackup && !qrx::ReplaceFileWith(nextBackup, backupPath)) {
        // The table is new, only its backup is stale: said, but done.
        qrx::DeleteFileAt(nextBackup);
        Tell(FIO_CREATE_FAILED, backupPath.c_str());
    }
    if (ok) return 0;
    if (keepBackup) qrx::DeleteFileAt(nextBackup);
    Tell(FIO_CREATE_FAILED, path_.c_str());
    return -1;
}

int DB_LIB::DeleteRecords(int n) {
    static const char kHeading[] = "外部ＤＢの行を削除出来ません。";
    static const char kSubtitle[] = "外部ＤＢ削除";
    if (!source_) return -1;
    FioError = 0;
    if (FioIsReadOnly(path_.c_str())) return -1;
    // Nothing indexed, nothing to delete: the file is not rewritten.
    if (rowCount <= 0) return -1;
    bool anyMarked = false;
    for (uint8_t m : recordMarks) anyMarked |= (m & DB_MARK) != 0;
    if (!anyMarked && (n < 0 || n >= rowCount)) return -1;
    // The rows shown are not the table's rows: a deletion by them is refused.
    if (const qrx::Failure why = NotRewritable()) {
        TellNotRewritten(why, kHeading, kSubtitle);
        return -1;
    }
    if (RefuseClashingNames() || !MayWrite()) return -1;
    if (!anyMarked) recordMarks[size_t(n)] |= DB_MARK;
    work_ = CreateWorkFile(false);
    if (!work_) {
        Tell(FioError, path_.c_str());
        return -1;
    }
    if (!CopyHeaderLine()) {
        const int word = std::ferror(source_) ? FIO_READ_FAILED : FIO_SHORT_READ;
        DropWork();
        Tell(word, path_.c_str());
        return -1;
    }
    // The table changed in place since it was indexed (an outside editor):
    // what it holds now is judged again as the rows go by.
    long line = 1;
    qrx::Failure notWhole = RecordNotWhole(*buffers_, 0, path_, line);
    line += LineEnds(buffers_->RawRecord());
    CsvRecord row;
    int i = 0;
    while (!notWhole) {
        long at = std::ftell(source_);
        const int r = CsvReadRecord(*buffers_, source_, &row);
        if ((notWhole = RecordNotWhole(*buffers_, r, path_, line))) break;
        line += LineEnds(buffers_->RawRecord());
        if (r != 0) {
            CsvCopyRest(*buffers_, source_, work_);
            break;
        }
        if (i < rowCount && at == offsets_[size_t(i)]) {
            bool drop = recordMarks[size_t(i)] & DB_MARK;
            ++i;
            if (drop) continue;
        }
        KeepRecordAsRead();
    }
    int r = -1;
    if (notWhole)
        DropWork();
    else
        r = FinishWork();
    // Open and indexed again as before, with the same kind of matching. A
    // failed rewrite has been said: the table failing again now is the
    // same failure, not a second one.
    std::string path = path_;
    if (OpenTable(path.c_str(), r != 0) == 0) BuildIndex(conditions_, substring_);
    if (notWhole) TellNotRewritten(notWhole, kHeading, kSubtitle);
    return r;
}

int DB_LIB::AddRecord(int keyColumn, const CsvRecord& record) {
    if (!source_) return -1;
    if (FioIsReadOnly(path_.c_str())) {
        Tell(FIO_CREATE_FAILED, path_.c_str());
        return -1;
    }
    if (RefuseClashingNames() || !MayWrite()) return -1;
    work_ = CreateWorkFile(true);
    if (!work_) {
        // Why the work file was not made (a full disk is not a locked file).
        const int word = FioError ? FioError : FIO_CREATE_FAILED;
        Close();
        Tell(word, path_.c_str());
        return -1;
    }
    if (!CopyHeaderLine()) {
        const int word = std::ferror(source_) ? FIO_READ_FAILED : FIO_SHORT_READ;
        DropWork();
        Tell(word, path_.c_str());
        return -1;
    }
    // A row the reader cut or split would be matched by its cut key, and a
    // part a Ctrl-Z leaves unread is no table to add to: refused whole.
    long line = 1;
    qrx::Failure notWhole = RecordNotWhole(*buffers_, 0, path_, line);
    line += LineEnds(buffers_->RawRecord());
    CsvRecord row;
    bool placed = false;
    while (!notWhole) {
        const int r = CsvReadRecord(*buffers_, source_, &row);
        if ((notWhole = RecordNotWhole(*buffers_, r, path_, line)) || r != 0) break;
        line += LineEnds(buffers_->RawRecord());
        if (!placed && keyColumn >= 0 && FieldOrEmpty(row, keyColumn) == FieldOrEmpty(record, keyColumn)) {
            WriteNewRecord(record);
            placed = true;
            continue;
        }
        KeepRecordAsRead();
    }
    if (notWhole) {
        DropWork();
        Close();
        TellNotRewritten(notWhole, "外部ＤＢに追加出来ません。", "外部ＤＢ追加");
        return -1;
    }
    // The new row goes before the lone end mark, which is kept.
    if (!placed) WriteNewRecord(record);
    CsvCopyRest(*buffers_, source_, work_);
    return FinishWork();
}

int DB_LIB::BeginRewrite(const char* path) {
    if (Open(path) != 0) return -1;
    if (FioIsReadOnly(path_.c_str())) {
        Tell(FIO_CREATE_FAILED, path_.c_str());
        return -1;
    }
    if (RefuseClashingNames() || !MayWrite()) return -1;
    work_ = CreateWorkFile(true);
    if (!work_) {
        Tell(FioError ? FioError : FIO_CREATE_FAILED, path_.c_str());
        return -1;
    }
    if (!CopyHeaderLine()) {
        const int word = std::ferror(source_) ? FIO_READ_FAILED : FIO_SHORT_READ;
        DropWork();
        Tell(word, path_.c_str());
        return -1;
    }
    return 0;
}

int DB_LIB::EndRewrite(bool discard) {
    if (!work_) {
        Close();
        return -1;
    }
    if (discard) {
        DropWork();
        Close();
        return 0;
    }
    return FinishWork();
}

int ParseDbLinkAttr(const char* attributeText, std::string& pathOut, std::vector<std::string>& pairsOut,
                    const char* elementName) {
    std::string_view s = attributeText ? attributeText : "";
    size_t p = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' || (i > 0 && s[i - 1] != ' ')) continue;
        if (s[i] != 'D') continue;
        std::string_view rest = s.substr(i + 1);
        if (!elementName) {
            p = i + 1;
            // Any entry: an element part is passed over like a matched one.
            if (!rest.empty() && rest[0] == '(') {
                size_t close = rest.find(')');
                size_t blank = rest.find(' ');
                if (close != std::string_view::npos && close < blank) p += close + 1;
            }
            break;
        }
        if (*elementName == '\0') {
            if (!rest.empty() && rest[0] == '(') continue;
            p = i + 1;
            break;
        }
        std::string part = std::string("(") + elementName + ")";
        if (rest.substr(0, part.size()) == part) {
            p = i + 1 + part.size();
            break;
        }
    }
    if (p == std::string_view::npos) return -1;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    auto endOfValue = [&](size_t from) {
        size_t e = from;
        while (e < s.size() && s[e] != ' ' && s[e] != ',') ++e;
        return e;
    };
    size_t nameEnd = endOfValue(p);
    std::string name(s.substr(p, nameEnd - p));
    bool hasFolder = false;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '\\' && !qrx::IsTrailPosition(name, i)) hasFolder = true;
    if (hasFolder)
        pathOut = name;
    else
        MakeSysPathStr(pathOut, SP_DIR_SYSTEM, name.c_str(), nullptr);
    p = nameEnd;
    while (p < s.size() && s[p] == ',') {
        ++p;
        size_t e = p;
        while (e < s.size() && s[e] != '=' && s[e] != ' ' && s[e] != ',') ++e;
        if (e >= s.size() || s[e] != '=') break;
        std::string first(s.substr(p, e - p));
        size_t valueEnd = endOfValue(e + 1);
        if (!first.empty()) {
            pairsOut.push_back(first);
            pairsOut.emplace_back(s.substr(e + 1, valueEnd - e - 1));
        }
        p = valueEnd;
    }
    return 0;
}
