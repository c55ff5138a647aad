#include "csvdownload/csvget/csv_get.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "csvdownload/csvfile/csv_file.h"
#include "csvdownload/csvget/db_mode_dlg.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "host/settings/online_switch.h"
#include "platform/cp932.h"
#include "platform/cp932_check.h"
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

void Post(const std::string& url, const std::string& form, std::string& reply, const char* downloadFile) {
    if (PostStandIn()) {
        PostStandIn()(url, form, reply, downloadFile);
        return;
    }
    PostFormForDownload(url, form, reply, downloadFile);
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
// is as it was.
int DownloadFailed(const std::string& baseName) {
    ShowBox(qrx::SJ("サーバからCSVファイルを取得出来ませんでした。\n[") + baseName + "]");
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

// The table came, but the table folder did not take it: the local table is
// as it was.
int LocalWriteFailed(const std::string& localPath) {
    WriteDebugLog(qrx::SJ("ローカル書き込みエラー"));
    std::string text = qrx::SJ("ローカルのCSVファイルに書き込み出来ませんでした。\n[") + localPath + "]";
    if (const std::string cause = qrx::TakeForeignLinkCause(); !cause.empty()) text += "\n" + cause;
    ShowBox(text);
    return -1;
}

// Copies the downloaded table beside the local one, into a work file of
// this process's own (its path in `work`), to be put in place by the
// caller, who holds the table's lock. False when the table folder does not
// take it.
bool CopyTableBeside(const std::string& downloaded, qrx::FileRewriteLock& table, std::string& work) {
    const int in = qrx::FileOpen(downloaded, qrx::kOpenRead);
    if (in < 0) return false;
    const int out = table.NewWorkFile(work);
    bool ok = out >= 0;
    std::vector<char> block(64 * 1024);
    while (ok) {
        const long got = qrx::FileRead(in, block.data(), block.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = qrx::FileWrite(out, block.data(), size_t(got)) == got;
    }
    qrx::FileClose(in);
    if (out >= 0 && qrx::FileClose(out) != 0) ok = false;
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

bool SetFileStamp(const std::string& winPath, std::string_view stamp) {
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
    // A date that mktime had to move (month 13, day 32 ...) is no date.
    if (t == time_t(-1) || lt.tm_year != v[0] - 1900 || lt.tm_mon != v[1] - 1 || lt.tm_mday != v[2] || v[3] > 23 ||
        v[4] > 59 || v[5] > 59)
        return false;
    qrx::FileTimes times;
    qrx::GetFileTimesAt(winPath, times);
    times.write = times.access = ToFileTime(t);
    return qrx::SetFileTimesAt(winPath, times);
}

namespace {

// Lines of CSVINFO.DAT: the name up to the first comma, the stamp up to the
// next comma or the line end, trailing white space removed.
bool ReadInfo(const std::string& infoPath, std::vector<std::pair<std::string, std::string>>& lines) {
    FILE* f = qrx::StreamOpen(infoPath, "r");
    if (!f) return false;
    char buf[120];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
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
    // A file not read whole is no list of stamps.
    const bool whole = !std::ferror(f);
    std::fclose(f);
    if (!whole) lines.clear();
    return whole;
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

// The bookkeeping file the caller holds, with the table's line set to the
// stamp, written whole into a work file of this process's own (its path in
// `work`) to be put in place. False when the file there was not read whole
// or the work file not written: nothing is to be put in place then.
bool WriteInfoBeside(qrx::FileRewriteLock& lock, const std::string& baseName, const std::string& stamp,
                     std::string& work) {
    std::vector<std::pair<std::string, std::string>> lines;
    // Written back from what was read: a file there but not read whole stays.
    if (!ReadInfo(lock.Target(), lines) && !lock.FileMissing()) return false;
    bool found = false;
    for (auto& [name, value] : lines) {
        if (name == baseName) {
            value = stamp;
            found = true;
        }
    }
    if (!found) lines.emplace_back(baseName, stamp);
    // Written whole into a work file of this process's own, then put in its place.
    const int made = lock.NewWorkFile(work);
    FILE* f = made >= 0 ? qrx::StreamOnFile(made, "w") : nullptr;
    if (!f) return false;
    bool ok = true;
    for (const auto& [name, value] : lines) ok = ok && std::fprintf(f, "%s,%s\n", name.c_str(), value.c_str()) > 0;
    return std::fclose(f) == 0 && ok;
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

int DownloadCsv(const std::string& url, const std::string& sid, const std::string& baseName,
                const std::string& target) {
    WriteDebugLog("DownloadCsv");
    for (const std::string& line : {qrx::SJ("パラメータ") + std::string(21, '-'), "URL:" + url, std::string("SID:***"),
                                    "BaseName:" + baseName, "LFile:" + target, std::string(40, '-')})
        WriteDebugLog(line);
    if (target.empty()) {
        // No file in the temporary folder to receive it into.
        WriteDebugLog(qrx::SJ("一時ファイルを作成できません"));
        return -1;
    }
    if (qrx::FileExists(target)) qrx::DeleteFileAt(target);
    const std::string form = Form(sid, "GETCSV", baseName);
    WriteDebugLog(qrx::SJ("問い合わせ先：") + url);
    WriteDebugLog(qrx::SJ("リクエスト：") + FormForLog(form));
    std::string reply;
    Post(url, form, reply, target.c_str());
    LogReply(reply);
    const std::string ecode = Value(reply, "ECODE");
    if (ecode != "0") {
        WriteDebugLog(qrx::SJ("INet 呼び出しエラーリターン ECODE [") + ecode + "]");
        if (qrx::FileExists(target)) qrx::DeleteFileAt(target);
        return -1;
    }
    if (!qrx::FileExists(target)) {
        // A success without the table is a failed download.
        WriteDebugLog(qrx::SJ("ファイル部分がありません"));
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
}  // namespace

int MergeCsvTables(const std::string& localPath, const std::string& serverPath, const std::string& key) {
    // Held from the read of the table to its rewrite: an update of another
    // program waits, and is merged into rather than lost.
    qrx::FileRewriteLock table;
    if (!table.Take(localPath)) return LocalWriteFailed(localPath);
    if (table.FileMissing()) return -1;  // no table to merge into
    CCsvFile in(0);
    if (in.Open(localPath, CCsvFile::kRead) != 0) return -1;
    CCsvRow header;
    in.ReadRow(&header);
    if (in.ReadFailed()) return ReadFailed(localPath);
    int clientKey = -1;
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == key) {
            clientKey = int(i);
            break;
        }
    if (clientKey < 0) {
        in.Close();
        ShowBox(qrx::SJ("クライアントCSVにマージキーがありません。"));
        return 0;
    }
    std::vector<CCsvRow> rows;
    for (CCsvRow row; in.ReadRow(&row) == 0; row.clear()) rows.push_back(row);
    // Rows behind a failed read would be lost by the rewrite.
    if (in.ReadFailed()) return ReadFailed(localPath);
    in.Close();
    // The first row of each key, as a search in file order finds it.
    std::unordered_map<std::string, size_t> byKey;
    for (size_t i = 0; i < rows.size(); ++i)
        if (size_t(clientKey) < rows[i].size()) byKey.emplace(rows[i][size_t(clientKey)], i);

    CCsvFile server(0);
    if (server.Open(serverPath, CCsvFile::kRead) != 0) return -1;
    CCsvRow serverHeader;
    server.ReadRow(&serverHeader);
    if (server.ReadFailed()) return ReadFailed(serverPath);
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
    for (CCsvRow record; server.ReadRow(&record) == 0; record.clear()) {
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

    // Written whole into a work file of this process's own, then put in its place.
    const std::string work = table.WorkFile();
    CCsvFile out(0);
    if (out.Open(work, CCsvFile::kWrite) != 0) return LocalWriteFailed(localPath);
    out.WriteRow(&header);
    for (const CCsvRow& row : rows) out.WriteRow(&row);
    if (out.Close() != 0 || CCsvFile::ErrorWord() != 0 || !table.PutInPlace(work)) return LocalWriteFailed(localPath);
    return 0;
}

namespace {
int GetCsvUpdate(int hwnd, int forceOnline, const char* baseNameIn, const char* prgDirIn, const char* urlIn,
                 const char* sidIn);
}  // namespace

int GetCsvRun(int hwnd, int forceOnline, const char* baseNameIn, const char* prgDirIn, const char* urlIn,
              const char* sidIn) {
    // The update says its files in its own words (or reads on when a check
    // could not be had): none is said again by an operation of the caller's.
    qrx::WriteOperation op(0, "QrxCsv");
    const int r = GetCsvUpdate(hwnd, forceOnline, baseNameIn, prgDirIn, urlIn, sidIn);
    op.TakeNotWritten();
    return r;
}

namespace {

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
    if (!PlainName(baseName) || prgDir.empty()) {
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
    const std::string local = folder + "\\" + baseName;
    const std::string info = folder + "\\CSVINFO.DAT";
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
    if (forceOnline == 0 && !ReadOnlineSwitch()) return haveLocal ? 0 : 1;

    std::string reply;
    const std::string form = Form(sid, "GETINFO", baseName);
    WriteDebugLog(qrx::SJ("問い合わせ先：") + url);
    WriteDebugLog(qrx::SJ("リクエスト：") + FormForLog(form));
    Post(url, form, reply, nullptr);
    LogReply(reply);
    const std::string ecode = Value(reply, "ECODE");
    if (ecode != "0") {
        WriteDebugLog(qrx::SJ("INet 呼び出しエラーリターン ECODE [") + ecode + "]");
        return haveLocal ? 0 : 1;
    }
    const std::string caType = Value(reply, "CA_TYPE");
    WriteDebugLog(qrx::SJ("CA_TYPE：") + caType);
    const bool stamped = std::atoi(caType.c_str()) == 0;
    std::string caTime;
    if (stamped) {
        caTime = Value(reply, "CA_TIME");
        WriteDebugLog(qrx::SJ("CA_TIME：") + caTime);
    }
    const std::string mergeKey = Value(reply, "MRGKEY");
    WriteDebugLog(qrx::SJ("MRGKEY：") + mergeKey);

    int mode = 1;
    if (haveLocal && !changed) {
        if (caTime == localStamp) {
            WriteDebugLog(qrx::SJ("既存のCSVをそのまま使用"));
            return 0;
        }
    } else if (haveLocal) {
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
    std::string temp;
    if (mode == 1) {
        WriteDebugLog(qrx::SJ("サーバのCSVを使用する"));
        // Into a file of its own; the table is replaced only by a complete
        // copy, and a folder that does not take it is told as such.
        MakeTempFileName(temp, baseName);
        if (DownloadCsv(url, sid, baseName, temp) != 0) return DownloadFailed(baseName);
        // The table and its line in the bookkeeping file are both held
        // before either is replaced, and both new copies written whole
        // first: another update waits, and a table is never put in place
        // without its line (a file that cannot be had fails the update with
        // the table as it was).
        qrx::FileRewriteLock table;
        std::string tableWork;
        const bool copied = table.Take(local) && CopyTableBeside(temp, table, tableWork);
        qrx::DeleteFileAt(temp);
        if (!copied) return LocalWriteFailed(local);
        qrx::FileRewriteLock bookkeeping;
        std::string infoWork;
        if (stamped && caTime.size() >= 14) {
            // The copy carries the server's time when it takes the name.
            if (SetFileStamp(tableWork, caTime)) {
                if (!bookkeeping.Take(info) || !WriteInfoBeside(bookkeeping, baseName, caTime, infoWork))
                    return LocalWriteFailed(info);
            } else {
                WriteDebugLog(qrx::SJ("CA_TIME 不正"));
            }
        }
        if (!table.PutInPlace(tableWork)) return LocalWriteFailed(local);
        if (!infoWork.empty() && !bookkeeping.PutInPlace(infoWork)) {
            // The table took its place, its line did not: the next update
            // will take it for the user's edit, so this one is no success.
            WriteDebugLog("CSVINFO.DAT not written");
            return LocalWriteFailed(info);
        }
        return 0;
    }
    WriteDebugLog(qrx::SJ("マージを行う"));
    MakeTempFileName(temp, baseName);
    if (DownloadCsv(url, sid, baseName, temp) != 0) return DownloadFailed(baseName);
    const int merged = MergeCsvTables(local, temp, mergeKey);
    qrx::DeleteFileAt(temp);
    return merged;
}

}  // namespace
