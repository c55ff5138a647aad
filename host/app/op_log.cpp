#include "host/app/op_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/app/host_state.h"
#include "host/app/host_utils.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

struct OpeLogState {
    bool on = false;
    std::string folder, file, beforeName, afterName;
    // The names this process's copies took (empty until written): its own
    // to replace at the next copy.
    std::string beforeWritten, afterWritten;
};
OpeLogState g_log;

// Names whose values identify a session or a person.
bool IsSecretName(std::string_view name) {
    for (const char* s : {"SID", "UID", "GID"})
        if (qrx::EqualsNoCase(name, s)) return true;
    return false;
}

// The bytes of `in` through the stream on fd (closed here); whether all went.
bool CopyStream(std::FILE* in, int fd) {
    // Session data: the copy stays the user's alone wherever it goes.
    if (fd >= 0) qrx::CapFinalMode(fd, 0600);
    std::FILE* out = fd >= 0 ? qrx::StreamOnFile(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) ok = false;
    if (std::ferror(in)) ok = false;
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// "OpeLog_<date>_<time>.wqd" as the n-th copy of that second:
// "OpeLog_<date>_<time>_<n>.wqd".
std::string Numbered(const std::string& name, int n) {
    if (n <= 1) return name;
    const size_t dot = name.rfind('.');
    return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

// A copy of this process's own, replaced: the log folder is every
// program's, so it is put in place under the file's lock, through a work
// file of this process.
bool ReplaceOwnCopy(std::FILE* in, const std::string& target) {
    qrx::FileRewriteLock hold;
    if (!hold.Take(target, qrx::FileKind::Log)) return false;
    std::string tmp;
    // A work file not put in place goes with the hold.
    return CopyStream(in, hold.NewWorkFile(tmp)) && hold.PutInPlace(tmp);
}

// A new copy under a name no other copy holds: another process started in
// the same second has the plain name, so the copy takes the next number.
// The name taken in `written`.
bool NewCopy(std::FILE* in, const std::string& name, std::string& written) {
    std::string work;
    if (!CopyStream(in, qrx::NewWorkFile(g_log.folder + name, ".~cp", work))) {
        if (!work.empty()) qrx::DeleteWorkFile(work);
        return false;
    }
    for (int n = 1; n <= 99; ++n) {
        // The system refuses a name taken in the same step as the move.
        if (qrx::MoveFileTo(work, g_log.folder + Numbered(name, n))) {
            written = Numbered(name, n);
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) break;
    }
    qrx::DeleteWorkFile(work);
    qrx::NoteFileNotWritten(g_log.folder + name, qrx::FileKind::Log);
    return false;
}

void CopyTo(const std::string& path, const std::string& name, std::string& written, const char* okText,
            const char* errText) {
    if (!g_log.on) return;
    std::FILE* in = qrx::StreamOpen(path, "rb");
    const std::string target = g_log.folder + (written.empty() ? name : written);
    bool ok = false;
    if (in) ok = written.empty() ? NewCopy(in, name, written) : ReplaceOwnCopy(in, target);
    if (in) std::fclose(in);
    if (ok) {
        AppendOpeLog(qrx::SJ(okText) + written);
    } else {
        AppendOpeLog(qrx::SJ(errText));
        AppendOpeLog(qrx::SJ("コピー元ファイル：") + path);
        AppendOpeLog(qrx::SJ("コピー先ファイル：") + target);
    }
}

}  // namespace

void StartOpeLog() {
    if (qrx::GetProfileInt("OPTION", "OpeLog_Flag", g_log.on ? 1 : 0, UserIniPath) == 0) {
        g_log.on = false;
        return;
    }
    // The log holds session data: its folder is the user's alone (made so
    // when missing, one level only), or one of the user's own beside it.
    const std::string folder = qrx::OperationLogFolderNamedIn(UserIniPath);
    if (folder.empty()) {
        g_log.on = false;
        return;
    }
    g_log.on = true;
    const OpeLogState before = g_log;
    g_log.folder = AddTrailingBackslash(folder);
    qrx::LocalTime t = qrx::GetLocalTime();
    char buf[64];
    std::snprintf(buf, sizeof buf, "OpeLog_%04d%02d%02d.txt", t.year, t.month, t.day);
    g_log.file = g_log.folder + buf;
    std::snprintf(buf, sizeof buf, "OpeLog_%04d%02d%02d_%02d%02d%02d.wqd", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    g_log.beforeName = buf;
    std::snprintf(buf, sizeof buf, "OpeLog_%04d%02d%02d_%02d%02d%02d_UP.wqd", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    g_log.afterName = buf;
    // A copy of this process's under the same name, in the same folder,
    // stays its own to replace.
    const bool same = qrx::SamePath(before.folder, g_log.folder);
    if (!same || before.beforeName != g_log.beforeName) g_log.beforeWritten.clear();
    if (!same || before.afterName != g_log.afterName) g_log.afterWritten.clear();
}

void AppendOpeLog(std::string_view text) {
    if (!g_log.on) return;
    qrx::LocalTime t = qrx::GetLocalTime();
    char head[48];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d\t%05d\t", t.hour, t.minute, t.second, qrx::ProcessId());
    // Never through a link planted at the log's name: the lines hold
    // session data.
    const int fd = qrx::FileOpen(g_log.file, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend | qrx::kOpenNoLink);
    std::FILE* f = fd >= 0 ? qrx::StreamOnFile(fd, "ab") : nullptr;
    if (!f) return;  // a line that cannot be written is dropped
    ::fchmod(::fileno(f), 0600);
    // One line each: a line break or other control byte in a name or a
    // reply is shown, never written as it is.
    std::string line = head + qrx::LogLineText(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

void CopyOpeLogBefore(const std::string& path) {
    CopyTo(path, g_log.beforeName, g_log.beforeWritten, "編集前WQDファイル：", "編集前ファイルコピーエラー");
}

void CopyOpeLogAfter(const std::string& path) {
    CopyTo(path, g_log.afterName, g_log.afterWritten, "編集後WQDファイル：", "編集後ファイルコピーエラー");
}

void AppendOpeLogServerInfo(std::string_view info) {
    if (!g_log.on) return;
    size_t pos = 0;
    while (pos < info.size()) {
        size_t end = info.find('\n', pos);
        if (end == std::string_view::npos) end = info.size();
        std::string_view line = info.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (line.empty()) continue;
        size_t eq = line.find('=');
        std::string_view name = line.substr(0, eq), value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
        std::string shown = IsSecretName(name) && !value.empty() ? std::string("***") : std::string(value);
        AppendOpeLog(std::string(name) + "=" + shown);
    }
}

bool OpeLogOn() { return g_log.on; }
std::string OpeLogFolder() { return g_log.folder; }
std::string OpeLogFilePath() { return g_log.file; }
void ResetOpeLog() { g_log = OpeLogState{}; }
