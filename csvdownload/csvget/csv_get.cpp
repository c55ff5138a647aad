#include "csvdownload/csvget/csv_get.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "csvdownload/csvfile/csv_file.h"
#include "csvdownload/csvget/db_mode_dlg.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "host/settings/online_switch.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/cp932_check.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/http.h"
#include "platform/msgbox.h"
#include "platform/name_look.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

CsvPostForm& PostStandIn() {
    static CsvPostForm fn;
    return fn;
}
CsvModeChooser& ChooserStandIn() {
    static CsvModeChooser fn;
    return fn;
}

std::string& LogFolder() {
    static std::string folder;
    return folder;
}

bool LogOn() {
    // Read at each line: cheap, and a switch changed while loaded counts.
    return qrx::GetProfileInt("LOG", "CSV", 0, "QrxWeb.ini") != 0;
}

void Post(const std::string& url, const std::string& form, std::string& reply, const char* downloadFile,
          DownloadOutcome& outcome) {
    outcome = DownloadOutcome();
    if (PostStandIn()) {
        PostStandIn()(url, form, reply, downloadFile);
        outcome.cancelled = qrx::EndingSignal() != 0;
        return;
    }
    PostFormForDownload(url, form, reply, downloadFile, &outcome);
}

// An answer the server marked as failed (an error page, a 5xx) carries no
// table, whatever its text looks like.
bool FailedStatus(const DownloadOutcome& outcome) {
    return outcome.status != 0 && (outcome.status < 200 || outcome.status > 299);
}

std::string StatusCause(long status) {
    std::string why = qrx::SJ("（サーバの応答：") + std::to_string(status);
    if (status >= 500) why += qrx::SJ("　サーバの内部エラー");
    return why + qrx::SJ("）");
}

std::string Value(const std::string& reply, const char* key) {
    CParamList list;
    list.Parse(reply);
    return list.GetValue(key);
}

void AppendField(std::string& form, const char* name, const std::string& value) {
    if (!form.empty()) form += "&";
    form += qrx::UrlEncode(name) + "=" + qrx::UrlEncode(value);
}

std::string Form(const std::string& sid, const char* fn, const std::string& baseName) {
    std::string form;
    AppendField(form, "SID", sid);
    AppendField(form, "CMD", "CALCCALL");
    AppendField(form, "DATA", "PLANDEX.DLL");
    AppendField(form, "CSVFNC", fn);
    AppendField(form, "CSVFNAME", baseName);
    return form;
}

// The form as the log shows it: the session id never goes into a file.
std::string FormForLog(const std::string& form) {
    const size_t amp = form.find('&');
    return "SID=***" + (amp == std::string::npos ? std::string() : form.substr(amp));
}

// The server's answer in the log: one line of its own, its line breaks
// shown as every control byte of a log line is.
void LogReply(const std::string& reply) {
    WriteDebugLog(qrx::SJ("戻り値：0  Ans：") + std::string(15, '-'));
    WriteDebugLog(reply);
    WriteDebugLog(std::string(40, '-'));
}

// One plain file name: no folder, no way up, no drive.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name == "." || name == ".." || name[0] == '.') return false;
    // A lead byte with no trail byte after it could hide a separator.
    if (!qrx::IsValidCp932(name)) return false;
    for (size_t i = 0; i < name.size(); i += qrx::CharLenAt(name, i) ? qrx::CharLenAt(name, i) : 1) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (qrx::CharLenAt(name, i) == 2) continue;
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|')
            return false;
    }
    return true;
}

int64_t ToFileTime(time_t t) { return (int64_t(t) + 11644473600LL) * 10000000LL; }
time_t FromFileTime(int64_t ft) { return time_t(ft / 10000000LL - 11644473600LL); }

void ShowBox(const std::string& text) {
    // The framework's default caption: the library's name.
    qrx::ShowMessageBox(0, text, "QrxCsv", qrx::MB_OK);
}

// A download that brought no table is told, never silent; the local table
// is as it was. why: the cause, when the exchange did not say it itself.
int DownloadFailed(const std::string& baseName, const std::string& why = {}) {
    ShowBox(qrx::SJ("サーバからCSVファイルを取得出来ませんでした。\n[") + baseName + "]" +
            (why.empty() ? "" : "\n" + why));
    return -1;
}

// Why a write at the path failed with errno err, as messages say it after
// the file (the one wording of a failure's cause).
std::string WriteCause(const std::string& winPath, int err) {
    if (err == 0) return std::string();
    // A file-size limit is the full disk's cause: the same for the user.
    return qrx::CauseText(qrx::FailureOf(winPath, qrx::IsNoRoomError(err) ? ENOSPC : err, true));
}

// The table came, but the folder it goes through did not take it: said
// with the folder and the cause (of the file that was to be written
// there); the local table is as it was.
int FolderNotTaken(const std::string& file, int err) {
    std::string folder = qrx::SplitPath(file).drive + qrx::SplitPath(file).dir;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    WriteDebugLog(qrx::SJ("ローカル書き込みエラー"));
    std::string text = qrx::SJ("サーバから受け取ったCSVファイルを保存出来ませんでした。\n[") + folder + "]";
    if (const std::string why = WriteCause(file, err); !why.empty()) text += "\n" + why;
    WriteDebugLog(text);
    ShowBox(text);
    return -1;
}

// The folder of the library's settings file ("\JOV" on the system drive).
std::string SettingsFolder() { return qrx::SplitPath(qrx::SystemFolder()).drive + "\\JOV"; }

// The table folder could not be made: said, with why, in a box and in the
// log. Another's link at its name or on its way is why, whatever the
// system answered: behind it the folders may well be there and writable.
int FolderNotMade(const std::string& folder, bool prgDirThere, int error) {
    const qrx::NameLook look = qrx::LookAtName(qrx::ToLinuxPath(folder), qrx::LastLink::Follow);
    std::string why;
    if (look.kind == qrx::NameLook::ForeignLink)
        why = qrx::NameLookCause(look);
    else if (!prgDirThere)
        why = qrx::SJ("プログラムフォルダがありません。");
    else if (error == EACCES || error == EPERM || error == EROFS)
        why = qrx::SJ("フォルダに書き込む権限がありません。");
    else if (qrx::IsNoRoomError(error))
        why = qrx::SJ("ディスクの空きが足りません。");
    else
        why = qrx::SJ("フォルダを作成出来ません。");
    WriteDebugLog(qrx::SJ("フォルダ作成エラー"));
    WriteDebugLog(why);
    ShowBox(qrx::SJ("CSVファイルの格納フォルダを作成出来ませんでした。\n[") + folder + "]\n" + why);
    return -1;
}

// The table came, but the table folder did not take it: the local table
// and its line are as they were. err: errno of the write that failed.
int LocalWriteFailed(const std::string& localPath, int err = 0, bool keptElsewhere = false) {
    WriteDebugLog(qrx::SJ("ローカル書き込みエラー"));
    std::string text = qrx::SJ("ローカルのCSVファイルに書き込み出来ませんでした。\n[") + localPath + "]";
    std::string why = qrx::TakeForeignLinkCause();
    if (why.empty() && keptElsewhere) {
        qrx::Failure kept;
        kept.file = localPath;
        kept.cause = qrx::Cause::Locked;
        why = qrx::CauseText(kept);
    }
    if (why.empty()) why = WriteCause(localPath, err);
    if (!why.empty()) text += "\n" + why;
    WriteDebugLog(text);
    ShowBox(text);
    return -1;
}

// The lock of a file to rewrite was not had: another program keeps it, or
// the file cannot be reached (said by its cause).
int LockNotHad(const std::string& path) {
    const int err = errno;
    return LocalWriteFailed(path, err, qrx::IsFileLockedByOther(path));
}

// Copies the downloaded table beside the local one, into a work file of
// this process's own (its path in `work`), to be put in place by the
// caller, who holds the table's lock. False when the table folder does not
// take it.
bool CopyTableBeside(const std::string& downloaded, qrx::FileRewriteLock& table, std::string& work, int& err) {
    err = 0;
    const int in = qrx::FileOpen(downloaded, qrx::kOpenRead);
    if (in < 0) {
        err = errno;
        return false;
    }
    const int out = table.NewWorkFile(work);
    if (out < 0) err = errno;
    bool ok = out >= 0;
    std::vector<char> block(64 * 1024);
    while (ok) {
        const long got = qrx::FileRead(in, block.data(), block.size());
        if (got <= 0) {
            ok = got == 0;
            if (!ok) err = errno;
            break;
        }
        ok = qrx::FileWrite(out, block.data(), size_t(got)) == got;
        if (!ok) err = errno;
    }
    qrx::FileClose(in);
    if (out >= 0 && qrx::FileClose(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // A work file not put in place goes with the hold.
    return ok;
}

}  // namespace

void SetCsvPostFormForTest(CsvPostForm post) { PostStandIn() = std::move(post); }
void SetCsvModeChooserForTest(CsvModeChooser chooser) { ChooserStandIn() = std::move(chooser); }
void SetDebugLogFolder(const std::string& winFolder) { LogFolder() = winFolder; }

void WriteDebugLog(std::string_view text) {
    if (!LogOn()) return;
    std::string folder = LogFolder();
    if (folder.empty()) {
        const qrx::SplitPathResult sp = qrx::SplitPath(qrx::ProgramFilePath());
        folder = sp.drive + sp.dir;
    }
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    const time_t now = std::time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    char name[64];
    std::snprintf(name, sizeof name, "DBGLOG_%04d-%02d-%02d.txt", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    // Never through a link, and only into a file of the user's own: the
    // folder may be the program's, shared by a group.
    const int fd =
        qrx::FileOpen(folder + name, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend | qrx::kOpenNoLink);
    if (fd < 0) return;  // the log is a help, never a reason to fail
    ::fchmod(fd, 0600);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", lt.tm_hour, lt.tm_min, lt.tm_sec);
    // One line each: a line break or other control byte in a name or a
    // reply is shown, never written as it is.
    std::string line = stamp;
    line += qrx::LogLineText(text);
    line += "\r\n";
    (void)qrx::FileWrite(fd, line.data(), line.size());
    qrx::FileClose(fd);
}

namespace {
std::string FormatFileStamp(const std::string& winPath, bool seconds) {
    qrx::FileTimes t;
    if (!qrx::GetFileTimesAt(winPath, t)) return {};
    const time_t tt = FromFileTime(t.write);
    struct tm lt {};
    localtime_r(&tt, &lt);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                  lt.tm_min, seconds ? lt.tm_sec : 0);
    return buf;
}
}  // namespace

std::string LocalFileStamp(const std::string& winPath) { return FormatFileStamp(winPath, false); }

std::string LocalFileStampToTheSecond(const std::string& winPath) { return FormatFileStamp(winPath, true); }

namespace {
// The local time a 14-digit stamp names; false for one that is no date
// and time (month 13, day 32, hour 24 ...).
bool ParseStamp(std::string_view stamp, time_t& out) {
    if (stamp.size() < 14) return false;
    int v[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            const char c = stamp[at];
            if (c < '0' || c > '9') return false;
            v[i] = v[i] * 10 + (c - '0');
        }
    }
    struct tm lt {};
    lt.tm_year = v[0] - 1900;
    lt.tm_mon = v[1] - 1;
    lt.tm_mday = v[2];
    lt.tm_hour = v[3];
    lt.tm_min = v[4];
    lt.tm_sec = v[5];
    lt.tm_isdst = -1;
    const time_t t = std::mktime(&lt);
    // A date that mktime had to move (month 13, day 32 ..., or a local time
    // the clock skips as summer time begins) is no date.
    if (t == time_t(-1) || lt.tm_year != v[0] - 1900 || lt.tm_mon != v[1] - 1 || lt.tm_mday != v[2] ||
        lt.tm_hour != v[3] || lt.tm_min != v[4] || lt.tm_sec != v[5])
        return false;
    out = t;
    return true;
}
}  // namespace

bool IsValidStamp(std::string_view stamp) {
    time_t t;
    return ParseStamp(stamp, t);
}

bool SetFileStamp(const std::string& winPath, std::string_view stamp) {
    time_t t;
    if (!ParseStamp(stamp, t)) {
        errno = EINVAL;
        return false;
    }
    // The times alone: the file's birth (the moment of the download) must
    // not hold back a time ahead of it.
    qrx::FileTimes times;
    times.write = times.access = ToFileTime(t);
    if (!qrx::SetFileTimesAt(winPath, times)) return false;
    // A time past the file system's range is kept as another one.
    if (LocalFileStampToTheSecond(winPath) != stamp.substr(0, 14)) {
        errno = EOVERFLOW;
        return false;
    }
    return true;
}

namespace {

// Lines of CSVINFO.DAT, each whole whatever its length (a long table name
// makes a long line): the name up to the first comma, the stamp up to the
// next comma or the line end, trailing white space removed. Read in text
// mode: CR LF is a line end, a Ctrl-Z ends the file, and a line's text
// ends at a NUL byte.
bool ReadInfo(const std::string& infoPath, std::vector<std::pair<std::string, std::string>>& lines) {
    FILE* f = qrx::StreamOpen(infoPath, "r");
    if (!f) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // A file not read whole is no list of stamps.
    const bool whole = !std::ferror(f);
    std::fclose(f);
    if (!whole) return false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (const size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t c1 = line.find(',');
        std::string name = line.substr(0, c1);
        std::string stamp;
        if (c1 != std::string::npos) {
            const size_t c2 = line.find(',', c1 + 1);
            stamp = line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        }
        while (!stamp.empty() && (stamp.back() == ' ' || stamp.back() == '\t' || stamp.back() == '\r'))
            stamp.pop_back();
        lines.emplace_back(std::move(name), std::move(stamp));
    }
    return true;
}

}  // namespace

bool GetTimeByCsvInfo(const std::string& infoPath, const std::string& baseName, std::string& stamp) {
    WriteDebugLog("GetTimeByCsvInfo");
    std::vector<std::pair<std::string, std::string>> lines;
    if (!ReadInfo(infoPath, lines)) return false;
    for (const auto& [name, value] : lines) {
        if (name == baseName) {
            stamp = value;
            return true;
        }
    }
    return false;
}

namespace {

using InfoLines = std::vector<std::pair<std::string, std::string>>;

// The table's stamp on every line of its name, or on a line of its own at
// the end.
void SetStampIn(InfoLines& lines, const std::string& baseName, const std::string& stamp) {
    bool found = false;
    for (auto& [name, value] : lines) {
        if (name == baseName) {
            value = stamp;
            found = true;
        }
    }
    if (!found) lines.emplace_back(baseName, stamp);
}

// CSVINFO.DAT's bytes: "name,stamp" and CR LF a line, as a text-mode write
// leaves them.
std::string InfoBytes(const InfoLines& lines) {
    std::string out;
    for (const auto& [name, value] : lines) out += name + "," + value + "\r\n";
    return out;
}

// The bookkeeping file the caller holds, with the table's line set to the
// stamp, written whole into a work file of this process's own (its path in
// `work`) to be put in place. False (errno) when the file there was not
// read whole or the work file not written: nothing is to be put in place
// then.
bool WriteInfoBeside(qrx::FileRewriteLock& lock, const std::string& baseName, const std::string& stamp,
                     std::string& work) {
    InfoLines lines;
    // Written back from what was read: a file there but not read whole stays.
    if (!ReadInfo(lock.Target(), lines) && !lock.FileMissing()) {
        errno = EIO;
        return false;
    }
    SetStampIn(lines, baseName, stamp);
    const std::string bytes = InfoBytes(lines);
    const int fd = lock.NewWorkFile(work);
    if (fd < 0) return false;
    bool ok = qrx::FileWrite(fd, bytes.data(), bytes.size()) == long(bytes.size());
    int err = ok ? 0 : errno;
    if (qrx::FileClose(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

}  // namespace

bool SetTimeToCsvInfo(const std::string& infoPath, const std::string& baseName, const std::string& stamp) {
    WriteDebugLog("SetTimeToCsvInfo");
    // Read, changed and written back under the file's lock: the line of a
    // table another program updates at the same time is kept.
    qrx::FileRewriteLock lock;
    std::string work;
    return lock.Take(infoPath) && WriteInfoBeside(lock, baseName, stamp, work) && lock.PutInPlace(work);
}

void MakeTempFileName(std::string& out, const std::string& baseName) {
    WriteDebugLog("MakeTempFileName");
    // Made anew for this process under a name nobody can foresee, so two
    // downloads never share it and nothing planted there is written through.
    std::string stem = qrx::TempFolder();
    if (stem.empty() || stem.back() != '\\') stem += '\\';
    const int fd = qrx::NewWorkFile(stem + "qrxcsv", "_" + baseName, out);
    if (fd >= 0) qrx::FileClose(fd);
}

int DownloadCsv(const std::string& url, const std::string& sid, const std::string& baseName, const std::string& target,
                CsvDownloadFault* fault) {
    CsvDownloadFault scratch;
    CsvDownloadFault& why = fault ? *fault : scratch;
    why = CsvDownloadFault();
    WriteDebugLog("DownloadCsv");
    for (const std::string& line : {qrx::SJ("パラメータ") + std::string(21, '-'), "URL:" + url, std::string("SID:***"),
                                    "BaseName:" + baseName, "LFile:" + target, std::string(40, '-')})
        WriteDebugLog(line);
    if (target.empty()) {
        // No file in the temporary folder to receive it into.
        WriteDebugLog(qrx::SJ("一時ファイルを作成できません"));
        why.fileError = EIO;
        return -1;
    }
    // A target of this process's own work (the temporary file of
    // MakeTempFileName) keeps its name on the work-file list while no file
    // is there: the table the exchange renames into it when it has come
    // whole is on the list from that moment, so a kill before it is put in
    // place leaves nothing the next start does not sweep.
    const bool ownWork = qrx::IsListedWorkFileAt(qrx::ToLinuxPath(target));
    if (qrx::FileExists(target)) qrx::DeleteFileAt(target);
    if (ownWork && !qrx::ClaimWorkFile(target)) {
        WriteDebugLog(qrx::SJ("一時ファイルを作成できません"));
        why.fileError = errno ? errno : EIO;
        return -1;
    }
    // No table: its name goes off the list with its file.
    auto letGo = [&] {
        if (qrx::FileExists(target)) qrx::DeleteFileAt(target);
        if (ownWork) qrx::ReleaseWorkFile(target);
    };
    const std::string form = Form(sid, "GETCSV", baseName);
    WriteDebugLog(qrx::SJ("問い合わせ先：") + url);
    WriteDebugLog(qrx::SJ("リクエスト：") + FormForLog(form));
    std::string reply;
    DownloadOutcome outcome;
    Post(url, form, reply, target.c_str(), outcome);
    LogReply(reply);
    const std::string ecode = Value(reply, "ECODE");
    auto failed = [&] {
        letGo();
        return -1;
    };
    if (outcome.cancelled) {
        WriteDebugLog(qrx::SJ("終了の指示で中断"));
        why.cancelled = true;
        return failed();
    }
    if (outcome.fileError != 0) {
        WriteDebugLog(qrx::SJ("一時ファイルに書き込めません"));
        why.fileError = outcome.fileError;
        return failed();
    }
    if (FailedStatus(outcome)) {
        // An error page is no table, whatever its text holds.
        WriteDebugLog(qrx::SJ("サーバ応答エラー [") + std::to_string(outcome.status) + "]");
        why.status = outcome.status;
        return failed();
    }
    if (ecode != "0") {
        WriteDebugLog(qrx::SJ("INet 呼び出しエラーリターン ECODE [") + ecode + "]");
        why.ecode = ecode;
        return failed();
    }
    if (!qrx::FileExists(target)) {
        // A success without the table is a failed download.
        WriteDebugLog(qrx::SJ("ファイル部分がありません"));
        why.noFilePart = true;
        letGo();
        return -1;
    }
    WriteDebugLog(qrx::SJ("Download 完了"));
    return 0;
}

namespace {
// A table not read whole is never merged: said, and the local table stays.
int ReadFailed(const std::string& path) {
    ShowBox(qrx::SJ("CSVファイルを読み込めませんでした。\n[") + path + "]");
    return -1;
}

// Why the record the reader took last cannot be merged as the file holds
// it, and on which line; empty when it can. Beyond the reader's limits a
// value would be merged cut, or its pieces as rows of their own; a CR
// that ends no line is dropped (a table of CR line ends reads as one
// row); a quote never closed takes the rows after it into one value.
std::string NotWhole(const CCsvFile& file, long& line) {
    line = file.RowLine();
    switch (file.RowBeyondLimits()) {
        case CCsvFile::Beyond::LongField:
            return qrx::SJ("1つの項目が") + std::to_string(CCsvFile::kFieldBufferSize - 1) +
                   qrx::SJ("バイトを超えています");
        case CCsvFile::Beyond::LongLine:
            return qrx::SJ("1行が") + std::to_string(CCsvFile::kLineBufferSize - 1) + qrx::SJ("バイトを超えています");
        case CCsvFile::Beyond::Nul:
            return qrx::SJ("NUL文字（0x00）が含まれています");
        case CCsvFile::Beyond::None:
            break;
    }
    if (file.RowLoneCrLine() != 0) {
        line = file.RowLoneCrLine();
        return qrx::SJ("LFが続かないCR（0x0D）が含まれています");
    }
    if (file.RowEndedInQuotes()) return qrx::SJ("引用符（\"）で始まる項目が閉じられていません");
    return {};
}

// The local table's data ends at a Ctrl-Z only where nothing of the
// user's lies beyond it: at the start of a record, the last byte of the
// file. Else why (and its line), empty when it does.
std::string LocalEndNotWhole(CCsvFile& file, long& line) {
    line = file.CtrlZLine();
    if (line == 0) return {};
    if (file.CtrlZInsideARecord()) return qrx::SJ("行の途中にファイルの終わりを示すCtrl-Z（0x1A）があります");
    if (file.BytesAfterCtrlZ()) return qrx::SJ("ファイルの終わりを示すCtrl-Z（0x1A）の後にもデータがあります");
    return {};
}

// A table the merge could not take whole would be rewritten without some
// of its rows or values, or with them made into others: the merge is
// refused, where and why said, and the local table stays as it was.
int MergeRefused(const std::string& where, long line, const std::string& why) {
    const std::string text = qrx::SJ("CSVファイルをマージ出来ませんでした。\n") + where + qrx::SJ("の") +
                             std::to_string(line) + qrx::SJ("行目：") + why + qrx::SJ("。\n") +
                             qrx::SJ("ローカルのCSVファイルは変更していません。");
    WriteDebugLog(qrx::SJ("マージ中止"));
    WriteDebugLog(text);
    ShowBox(text);
    return 0;
}
}  // namespace

int MergeCsvTables(const std::string& localPath, const std::string& serverPath, const std::string& key,
                   const std::string& serverName) {
    const std::string localWhere = qrx::SJ("ローカルのCSVファイル[") + localPath + "]";
    const std::string serverWhere =
        qrx::SJ("サーバのCSVファイル[") + (serverName.empty() ? serverPath : serverName) + "]";
    // Held from the read of the table to its rewrite: an update of another
    // program waits, and is merged into rather than lost.
    qrx::FileRewriteLock table;
    if (!table.Take(localPath)) return LockNotHad(localPath);
    if (table.FileMissing()) return -1;  // no table to merge into
    CCsvFile in(0);
    if (in.Open(localPath, CCsvFile::kRead) != 0) return -1;
    long at = 0;
    CCsvRow header;
    in.ReadRow(&header);
    if (in.ReadFailed()) return ReadFailed(localPath);
    if (const std::string why = NotWhole(in, at); !why.empty()) return MergeRefused(localWhere, at, why);
    std::vector<CCsvRow> rows;
    for (CCsvRow row;; row.clear()) {
        const int got = in.ReadRow(&row);
        if (const std::string why = NotWhole(in, at); !why.empty()) return MergeRefused(localWhere, at, why);
        if (got != 0) break;
        rows.push_back(row);
    }
    if (const std::string why = LocalEndNotWhole(in, at); !why.empty()) return MergeRefused(localWhere, at, why);
    // Rows behind a failed read would be lost by the rewrite.
    if (in.ReadFailed()) return ReadFailed(localPath);
    in.Close();
    int clientKey = -1;
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == key) {
            clientKey = int(i);
            break;
        }
    if (clientKey < 0) {
        ShowBox(qrx::SJ("クライアントCSVにマージキーがありません。"));
        return 0;
    }
    // The first row of each key, as a search in file order finds it.
    std::unordered_map<std::string, size_t> byKey;
    for (size_t i = 0; i < rows.size(); ++i)
        if (size_t(clientKey) < rows[i].size()) byKey.emplace(rows[i][size_t(clientKey)], i);

    CCsvFile server(0);
    if (server.Open(serverPath, CCsvFile::kRead) != 0) return -1;
    CCsvRow serverHeader;
    server.ReadRow(&serverHeader);
    if (server.ReadFailed()) return ReadFailed(serverPath);
    if (const std::string why = NotWhole(server, at); !why.empty()) return MergeRefused(serverWhere, at, why);
    int serverKey = -1;
    std::vector<size_t> map;
    for (size_t j = 0; j < serverHeader.size(); ++j) {
        if (serverHeader[j] == key) serverKey = int(j);
        size_t target = SIZE_MAX;
        for (size_t k = 0; k < header.size(); ++k)
            if (header[k] == serverHeader[j]) target = k;
        if (target == SIZE_MAX) {
            header.push_back(serverHeader[j]);
            target = header.size() - 1;
        }
        map.push_back(target);
    }
    if (serverKey < 0) {
        server.Close();
        ShowBox(qrx::SJ("サーバ側CSVにマージキーがありません。"));
        return 0;
    }
    auto place = [&](CCsvRow& row, const CCsvRow& record) {
        for (size_t j = 0; j < record.size() && j < map.size(); ++j) {
            if (record[j].empty()) continue;
            if (row.size() <= map[j]) row.resize(map[j] + 1);
            row[map[j]] = record[j];
        }
    };
    // The server's table ends at its Ctrl-Z, whatever follows it.
    for (CCsvRow record;; record.clear()) {
        const int got = server.ReadRow(&record);
        if (const std::string why = NotWhole(server, at); !why.empty()) return MergeRefused(serverWhere, at, why);
        if (got != 0) break;
        if (record.size() <= size_t(serverKey)) continue;
        auto it = byKey.find(record[size_t(serverKey)]);
        if (it != byKey.end()) {
            place(rows[it->second], record);
        } else {
            CCsvRow row;
            place(row, record);
            rows.push_back(row);
            if (size_t(clientKey) < rows.back().size()) byKey.emplace(rows.back()[size_t(clientKey)], rows.size() - 1);
        }
    }
    if (server.ReadFailed()) return ReadFailed(serverPath);
    server.Close();

    // A merged row the reader could not take back whole (its values came
    // whole, but together they make a line over the line buffer) is
    // refused as those it read are.
    size_t line = 1;
    for (size_t r = 0; r <= rows.size(); ++r) {
        size_t lines = 0, longest = 0;
        CCsvFile::WrittenLines(r == 0 ? header : rows[r - 1], lines, longest);
        if (longest > CCsvFile::kLineBufferSize - 1) {
            const std::string text = qrx::SJ("CSVファイルをマージ出来ませんでした。\nマージした表の") +
                                     std::to_string(line) + qrx::SJ("行目：1行が") +
                                     std::to_string(CCsvFile::kLineBufferSize - 1) +
                                     qrx::SJ("バイトを超えます。\nローカルのCSVファイルは変更していません。");
            WriteDebugLog(qrx::SJ("マージ中止"));
            WriteDebugLog(text);
            ShowBox(text);
            return 0;
        }
        line += lines;
    }
    // Written whole into a work file of this process's own, then put in its place.
    errno = 0;
    const std::string work = table.WorkFile();
    CCsvFile out(0);
    if (work.empty() || out.Open(work, CCsvFile::kWrite) != 0) return LocalWriteFailed(localPath, errno);
    errno = 0;
    out.WriteRow(&header);
    for (const CCsvRow& row : rows) out.WriteRow(&row);
    int err = errno;
    const bool written = out.Close() == 0 && CCsvFile::ErrorWord() == 0;
    if (!written) return LocalWriteFailed(localPath, err ? err : errno);
    if (!table.PutInPlace(work)) return LocalWriteFailed(localPath, errno);
    return 0;
}

namespace {
int GetCsvUpdate(int hwnd, int forceOnline, const char* baseNameIn, const char* prgDirIn, const char* urlIn,
                 const char* sidIn);
}  // namespace

int GetCsvRun(int hwnd, int forceOnline, const char* baseNameIn, const char* prgDirIn, const char* urlIn,
              const char* sidIn) {
    // A link refused before this call is none of its causes.
    (void)qrx::TakeForeignLinkCause();
    // The update says its files in its own words (or reads on when a check
    // could not be had): none is said again by an operation of the caller's.
    qrx::WriteOperation op(0, "QrxCsv");
    const int r = GetCsvUpdate(hwnd, forceOnline, baseNameIn, prgDirIn, urlIn, sidIn);
    op.TakeNotWritten();
    return r;
}

namespace {

// An update's record of what it is putting in place, beside CSVINFO.DAT:
// the table, its new stamp, the new table file's identity and
// CSVINFO.DAT's bytes before. It lives only while the table and its line
// are put in place; one found later is an update cut between the two (the
// process killed), which the next update finishes or takes back.
constexpr const char* kJournalName = "CSVINFO.UPD";
constexpr const char* kJournalHead = "QRXCSV UPDATE 1";

struct Journal {
    std::string baseName, stamp;
    qrx::FileIdentity table;
    std::string infoBefore;
};

std::string JournalBytes(const Journal& j) {
    return std::string(kJournalHead) + "\r\n" + j.baseName + "\r\n" + j.stamp + "\r\n" +
           std::to_string(j.table.device) + ":" + std::to_string(j.table.inode) + "\r\n" + j.infoBefore;
}

bool ParseJournal(const std::string& bytes, Journal& j) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) return false;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    if (lines[0] != kJournalHead || lines[1].empty() || !IsValidStamp(lines[2])) return false;
    const size_t colon = lines[3].find(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    j.table.device = std::strtoull(lines[3].c_str(), &end, 10);
    if (end != lines[3].c_str() + colon) return false;
    j.table.inode = std::strtoull(lines[3].c_str() + colon + 1, &end, 10);
    if (*end != '\0') return false;
    j.baseName = lines[1];
    j.stamp = lines[2];
    j.infoBefore = bytes.substr(at);
    return true;
}

// Written whole beside its name and renamed into place: a journal is
// there whole or not at all.
bool WriteJournal(const std::string& path, const Journal& j) {
    const std::string bytes = JournalBytes(j);
    std::string work;
    const int fd = qrx::NewWorkFile(path, ".~wr", work);
    if (fd < 0) return false;
    bool ok = qrx::FileWrite(fd, bytes.data(), bytes.size()) == long(bytes.size());
    ok = qrx::FileClose(fd) == 0 && ok;
    if (ok && qrx::ReplaceFileWith(work, path)) return true;
    const int err = errno;
    qrx::DeleteFileAt(work);
    errno = err;
    return false;
}

// Whether the table at the path is the new copy a journal names: the file
// put in place, and not changed since.
bool IsJournalsTable(const std::string& table, const Journal& j) {
    return qrx::FileExists(table) && qrx::FileIdentityAt(table) == j.table &&
           LocalFileStampToTheSecond(table) == j.stamp.substr(0, 14);
}

// An update cut between its table and its line left its journal: under
// CSVINFO.DAT's lock (its writer held that lock until the journal went, so
// one found under it is a dead writer's), the line is made to agree with
// the table that stands: the new line with the new table, the file as it
// was before with the old one. Kept when that cannot be written, for the
// next update to try again.
void FinishCutUpdate(const std::string& folder, const std::string& info) {
    const std::string journal = folder + "\\" + kJournalName;
    if (!qrx::FileExists(journal)) return;
    qrx::FileRewriteLock bookkeeping;
    if (!bookkeeping.Take(info)) return;
    std::string bytes;
    if (!qrx::FileExists(journal) || !qrx::ReadFileWhole(journal, bytes)) return;
    Journal j;
    if (!ParseJournal(bytes, j)) {
        // Not one of ours whole: it names nothing to finish.
        WriteDebugLog(qrx::SJ("更新記録が不正なので削除"));
        qrx::DeleteFileAt(journal);
        return;
    }
    const bool tableNew = IsJournalsTable(folder + "\\" + j.baseName, j);
    std::string want = j.infoBefore;
    if (tableNew) {
        InfoLines lines;
        ReadInfo(info, lines);
        SetStampIn(lines, j.baseName, j.stamp);
        want = InfoBytes(lines);
    }
    std::string now;
    if (!qrx::ReadFileWhole(info, now)) return;
    if (now != want && !bookkeeping.Rewrite(want)) {
        WriteDebugLog(qrx::SJ("中断された更新を完了出来ません"));
        return;
    }
    WriteDebugLog(qrx::SJ(tableNew ? "中断された更新を完了：" : "中断された更新を取り消し：") + j.baseName);
    qrx::DeleteFileAt(journal);
}

// The downloaded table into the local table's place, with its line in
// CSVINFO.DAT set to the stamp (none: the line is left as it is). Both are
// written whole beside their names first, then renamed into place with
// ending signals held, under both files' locks; a journal beside them
// says what a kill between the renames cut. A rename that fails takes the
// other back: the table and its line are both old or both new.
int PutTableAndLine(const std::string& folder, const std::string& local, const std::string& info,
                    const std::string& baseName, const std::string& downloaded, const std::string& stamp) {
    qrx::FileRewriteLock table;
    if (!table.Take(local)) {
        const int r = LockNotHad(local);
        qrx::DeleteFileAt(downloaded);
        return r;
    }
    std::string tableWork;
    int err = 0;
    const bool copied = CopyTableBeside(downloaded, table, tableWork, err);
    qrx::DeleteFileAt(downloaded);
    if (!copied) return LocalWriteFailed(local, err);
    if (stamp.empty()) {
        // The server gave no time: the table alone, its line as it was.
        if (!table.PutInPlace(tableWork)) return LocalWriteFailed(local, errno);
        return 0;
    }
    // The copy carries the server's time when it takes the name.
    if (!SetFileStamp(tableWork, stamp)) return LocalWriteFailed(local, errno);
    qrx::FileRewriteLock bookkeeping;
    if (!bookkeeping.Take(info)) return LockNotHad(info);
    Journal j;
    j.baseName = baseName;
    j.stamp = stamp;
    j.table = qrx::FileIdentityAt(tableWork);
    if (!bookkeeping.FileMissing() && !qrx::ReadFileWhole(info, j.infoBefore))
        return LocalWriteFailed(info, errno ? errno : EIO);
    std::string infoWork;
    if (!WriteInfoBeside(bookkeeping, baseName, stamp, infoWork)) return LocalWriteFailed(info, errno);
    const std::string journal = folder + "\\" + kJournalName;
    if (!WriteJournal(journal, j)) return LocalWriteFailed(info, errno);
    {
        // An ending signal waits for both renames: it never comes between.
        const qrx::EndingSignalsHeld held;
        if (!bookkeeping.PutInPlace(infoWork)) {
            err = errno;
            qrx::DeleteFileAt(journal);
            return LocalWriteFailed(info, err);
        }
        if (!table.PutInPlace(tableWork)) {
            err = errno;
            // Taken back: the line as it was. Not written, the journal
            // stays and the next update takes it back.
            if (bookkeeping.Rewrite(j.infoBefore)) qrx::DeleteFileAt(journal);
            return LocalWriteFailed(local, err);
        }
    }
    qrx::DeleteFileAt(journal);
    return 0;
}

// The result of a failed information request: the local table, when
// there is one, serves.
int InformationFailed(bool haveLocal) { return haveLocal ? 0 : 1; }

// Says why the download brought no table; the local table is as it was.
int SayDownloadFault(const CsvDownloadFault& fault, const std::string& baseName, const std::string& target) {
    if (fault.cancelled) return -1;  // told to end: nothing more is said
    if (fault.fileError != 0) return FolderNotTaken(target, fault.fileError);
    if (fault.status != 0) return DownloadFailed(baseName, StatusCause(fault.status));
    if (!fault.ecode.empty())
        return DownloadFailed(baseName, qrx::SJ("（サーバのエラーコード：") + fault.ecode + qrx::SJ("）"));
    if (fault.noFilePart) return DownloadFailed(baseName, qrx::SJ("（サーバの応答にCSVファイルがありません）"));
    // The exchange said why in its own box.
    return DownloadFailed(baseName);
}

// Whether the table folder's file system holds the stamp as a file's
// time: tried on a work file of its own beside CSVINFO.DAT. One that
// cannot be made says nothing here; the update says what keeps it from
// writing.
bool FolderHoldsStamp(const std::string& info, const std::string& stamp) {
    std::string work;
    const int fd = qrx::NewWorkFile(info, ".~wr", work);
    if (fd < 0) return true;
    qrx::FileClose(fd);
    const bool holds = SetFileStamp(work, stamp);
    qrx::DeleteFileAt(work);
    return holds;
}

// A table name that would take the place of the bookkeeping files.
bool BookkeepingName(const std::string& name) {
    return qrx::EqualsNoCase(name, "CSVINFO.DAT") || qrx::EqualsNoCase(name, kJournalName);
}

int GetCsvUpdate(int hwnd, int forceOnline, const char* baseNameIn, const char* prgDirIn, const char* urlIn,
                 const char* sidIn) {
    const std::string baseName = baseNameIn ? baseNameIn : "";
    std::string prgDir = prgDirIn ? prgDirIn : "";
    const std::string url = urlIn ? urlIn : "", sid = sidIn ? sidIn : "";
    for (int i = 0; i < 2 && !prgDir.empty() && prgDir.back() == '\\'; ++i) prgDir.pop_back();
    // The log is kept in the program folder; one that is not there keeps
    // none, so the log goes beside the settings file then, and says why
    // the call fails.
    const bool prgDirThere = !prgDir.empty() && qrx::DirectoryStands(prgDir + "\\");
    SetDebugLogFolder(prgDirThere ? prgDir : SettingsFolder());
    WriteDebugLog("GetCsv");
    for (const std::string& line :
         {qrx::SJ("パラメータ") + std::string(21, '-'), "hwnd:" + std::to_string(hwnd), "BaseName:" + baseName,
          "PrgDir:" + prgDir, "URL:" + url, std::string("SID:***"), std::string(40, '-')})
        WriteDebugLog(line);
    // The name comes from a document or a server: one plain file name only.
    if (!PlainName(baseName) || BookkeepingName(baseName) || prgDir.empty()) {
        WriteDebugLog(qrx::SJ("ファイル名不正"));
        return -1;
    }
    const std::string folder = prgDir + "\\CDATA";
    WriteDebugLog(qrx::SJ("csv格納フォルダ：") + folder);
    if (!qrx::DirectoryStands(folder)) {
        WriteDebugLog(qrx::SJ("フォルダがないので作成"));
        const bool made = qrx::CreateFolder(folder);
        const int error = errno;
        // Made by another program meanwhile is as good as made.
        if (!made && !qrx::DirectoryStands(folder)) return FolderNotMade(folder, prgDirThere, error);
    }
    // The update's one walk of the table folder: the table, its line in
    // CSVINFO.DAT and the journal are read and written in the folder found
    // now, wherever it goes meanwhile and whatever takes its name.
    const std::string folderPath = qrx::ToLinuxPath(folder);
    const int found = qrx::OpenFolderWalked(folderPath);
    if (found < 0) return FolderNotMade(folder, prgDirThere, errno);
    const qrx::FolderHeldForOperation held(folderPath, found);
    ::close(found);
    const std::string local = folder + "\\" + baseName;
    const std::string info = folder + "\\CSVINFO.DAT";
    // An update a kill cut between a table and its line is finished or
    // taken back before any table of the folder is looked at.
    FinishCutUpdate(folder, info);
    bool haveLocal = qrx::FileExists(local) && !qrx::DirectoryExists(local);
    std::string localStamp;
    bool changed = false;
    // The table's time and its line in CSVINFO.DAT are read under the
    // table's lock: an update another program makes meanwhile (the table in
    // place, its line not yet) is waited for, not taken for the user's
    // edit. Not had in time, they are read as they stand.
    qrx::FileRewriteLock check;
    if (haveLocal && check.Take(local)) haveLocal = !check.FileMissing();
    if (haveLocal) {
        WriteDebugLog(qrx::SJ("ローカル有り"));
        WriteDebugLog(qrx::SJ("タイムスタンプ：") + LocalFileStamp(local));
        // Compared to the second: the file carries the server's seconds, so
        // a copy downloaded at a time off the whole minute is found unchanged,
        // and a table changed within the minute of the last download is still
        // found changed.
        localStamp = LocalFileStampToTheSecond(local);
        std::string stored;
        changed = !GetTimeByCsvInfo(info, baseName, stored) || stored != localStamp;
    } else {
        WriteDebugLog(qrx::SJ("ローカル無し"));
    }
    check.Release();  // not held over the server's answer or the user's choice
    if (forceOnline == 0 && !ReadOnlineSwitch()) return InformationFailed(haveLocal);

    std::string reply;
    const std::string form = Form(sid, "GETINFO", baseName);
    WriteDebugLog(qrx::SJ("問い合わせ先：") + url);
    WriteDebugLog(qrx::SJ("リクエスト：") + FormForLog(form));
    DownloadOutcome asked;
    Post(url, form, reply, nullptr, asked);
    LogReply(reply);
    if (asked.cancelled) {
        WriteDebugLog(qrx::SJ("終了の指示で中断"));
        return InformationFailed(haveLocal);
    }
    if (FailedStatus(asked)) {
        // An error page is no answer, whatever its text holds.
        WriteDebugLog(qrx::SJ("サーバ応答エラー [") + std::to_string(asked.status) + "]");
        return InformationFailed(haveLocal);
    }
    const std::string ecode = Value(reply, "ECODE");
    if (ecode != "0") {
        WriteDebugLog(qrx::SJ("INet 呼び出しエラーリターン ECODE [") + ecode + "]");
        return InformationFailed(haveLocal);
    }
    const std::string caType = Value(reply, "CA_TYPE");
    WriteDebugLog(qrx::SJ("CA_TYPE：") + caType);
    const bool stamped = std::atoi(caType.c_str()) == 0;
    std::string caTime;
    if (stamped) {
        caTime = Value(reply, "CA_TIME");
        WriteDebugLog(qrx::SJ("CA_TIME：") + caTime);
        // A time the table could not be given: the answer is no answer,
        // before anything is downloaded.
        if (caTime.size() >= 14 && !IsValidStamp(caTime)) {
            WriteDebugLog(qrx::SJ("CA_TIME が日時ではないので中止"));
            return InformationFailed(haveLocal);
        }
    }
    const std::string mergeKey = Value(reply, "MRGKEY");
    WriteDebugLog(qrx::SJ("MRGKEY：") + mergeKey);

    if (haveLocal && !changed && caTime == localStamp) {
        WriteDebugLog(qrx::SJ("既存のCSVをそのまま使用"));
        return 0;
    }
    // A time the table folder cannot give a file (a year past its file
    // system's range) is no time for the table either, before the user is
    // asked anything.
    if (stamped && caTime.size() >= 14 && !FolderHoldsStamp(info, caTime)) {
        WriteDebugLog(qrx::SJ("CA_TIME が日時ではないので中止"));
        return InformationFailed(haveLocal);
    }
    int mode = 1;
    if (haveLocal && changed) {
        mode = ChooserStandIn() ? ChooserStandIn()(!mergeKey.empty()) : CDbModeDlg::Choose(!mergeKey.empty());
        if (mode < 0) return -1;
        if (mode == 0) {
            WriteDebugLog(qrx::SJ("既存のCSVをそのまま使用"));
            return 0;
        }
        if (mode != 1 && mode != 2) {
            WriteDebugLog(qrx::SJ("処理モード不正"));
            return -1;
        }
    }
    WriteDebugLog(qrx::SJ(mode == 1 ? "サーバのCSVを使用する" : "マージを行う"));
    // Into a file of its own in the temporary folder; the table is replaced
    // only by a complete copy, and a folder that does not take it is said.
    std::string temp;
    MakeTempFileName(temp, baseName);
    if (temp.empty()) {
        const int err = errno;
        std::string folder = qrx::TempFolder();
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        return FolderNotTaken(folder + "qrxcsv_" + baseName, err);
    }
    CsvDownloadFault fault;
    if (DownloadCsv(url, sid, baseName, temp, &fault) != 0) {
        qrx::DeleteFileAt(temp);
        return SayDownloadFault(fault, baseName, temp);
    }
    if (mode == 1)
        return PutTableAndLine(folder, local, info, baseName, temp, stamped && caTime.size() >= 14 ? caTime : "");
    const int merged = MergeCsvTables(local, temp, mergeKey, baseName);
    qrx::DeleteFileAt(temp);
    return merged;
}

}  // namespace
