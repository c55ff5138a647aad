#include "engine/common/env/fio.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

int FioError = 0;

namespace {
int g_failWriteAfter = 0;

// True when the injected write failure is due now.
bool InjectedWriteFailure() {
    if (g_failWriteAfter <= 0) return false;
    return --g_failWriteAfter == 0;
}
}  // namespace

void FioFailWriteAfterForTest(int n) { g_failWriteAfter = n; }

bool FioIsReadOnly(const char* path) {
    if (path && qrx::FileExists(path) && qrx::IsFileReadOnly(path)) {
        FioError = FIO_CREATE_FAILED;
        return true;
    }
    return false;
}

int FioOpenRead(const char* path) {
    FioError = 0;
    int h = path ? qrx::FileOpen(path, qrx::kOpenRead) : -1;
    if (h < 0) FioError |= FIO_OPEN_FAILED;
    return h;
}

long FioRead(int handle, void* buf, size_t count) {
    long n = qrx::FileRead(handle, buf, count);
    if (n != long(count)) {
        FioError |= FIO_SHORT_READ;
        if (n < 0) {
            FioError |= FIO_READ_FAILED;
            std::memset(buf, 0, count);
        } else {
            std::memset(static_cast<char*>(buf) + n, 0, count - size_t(n));
        }
    }
    return n;
}

int FioClose(int handle) { return qrx::FileClose(handle); }

int FioCreate(const char* path) {
    FioError = 0;
    int h = path ? qrx::FileOpen(path, qrx::kOpenReadWrite | qrx::kOpenCreate) : -1;
    if (h < 0) FioError |= FIO_CREATE_FAILED;
    return h;
}

long FioWrite(int handle, const void* buf, size_t count) {
    long n = InjectedWriteFailure() ? -1 : qrx::FileWrite(handle, buf, count);
    if (n != long(count)) FioError |= FIO_WRITE_FAILED;
    return n;
}

int FioCloseTracked(int handle) {
    int r = qrx::FileClose(handle);
    if (r != 0) FioError |= FIO_WRITE_FAILED;
    return r;
}

int64_t FioSeek(int handle, int64_t offset, int whence) { return qrx::FileSeek(handle, offset, whence); }
int64_t FioTell(int handle) { return qrx::FileSeek(handle, 0, SEEK_CUR); }
int64_t FioFileSize(int handle) { return qrx::FileSize(handle); }
bool FioTruncate(int handle, int64_t length) { return ::ftruncate(handle, length) == 0; }

FILE* FioFOpenWrite(const char* path, const char* mode) {
    FioError = 0;
    FILE* f = path ? qrx::StreamOpen(path, mode) : nullptr;
    if (!f) FioError |= FIO_CREATE_FAILED;
    return f;
}

int FioFPuts(const char* text, FILE* stream) {
    int r = InjectedWriteFailure() ? EOF : std::fputs(text, stream);
    if (r == EOF) FioError = FIO_WRITE_FAILED;
    return r;
}

int FioFPutc(int c, FILE* stream) {
    int r = InjectedWriteFailure() ? EOF : std::fputc(c, stream);
    if (r == EOF) FioError = FIO_WRITE_FAILED;
    return r;
}

int FioFClose(FILE* stream) {
    if (!stream) return EOF;
    if (std::fflush(stream) != 0) FioError |= FIO_WRITE_FAILED;
    int r = std::fclose(stream);
    if (r != 0) FioError |= FIO_WRITE_FAILED;
    return r;
}

FILE* FioFOpenRead(const char* path, const char* mode) {
    FioError = 0;
    FILE* f = path ? qrx::StreamOpen(path, mode) : nullptr;
    // A missing file is an open failure, not a write-protected one.
    if (!f) FioError |= FIO_OPEN_FAILED;
    return f;
}

char* FioFGets(char* buf, int size, FILE* stream) {
    char* r = std::fgets(buf, size, stream);
    if (!r && stream && std::ferror(stream)) FioError |= FIO_READ_FAILED;
    return r;
}

int FioFCloseRead(FILE* stream) {
    if (!stream) return EOF;
    if (std::ferror(stream)) FioError |= FIO_READ_FAILED;
    return std::fclose(stream);
}

bool FioErrorShows(int word) {
    return !(word & FIO_OPEN_FAILED) &&
           (word & (FIO_CREATE_FAILED | FIO_READ_FAILED | FIO_SHORT_READ | FIO_WRITE_FAILED));
}

int FioShowError(qrx::Hwnd owner, int word, const char* fileName) {
    if (!FioErrorShows(word)) return word;
    const char* fmt;
    if (word & FIO_CREATE_FAILED)
        fmt = "<%s> ファイルが書き込み禁止です";
    else if (word & FIO_READ_FAILED)
        fmt = "<%s> ファイルが読み込めません";
    else if (word & FIO_SHORT_READ)
        fmt = "<%s> ファイル内容が異常です";
    else
        fmt = "<%s> ディスクスペースが足りません";
    // The text must fit 128 bytes: a long name keeps its tail, which names the file.
    std::string format = qrx::SJ(fmt);
    std::string name = fileName ? fileName : "";
    size_t room = 127 - (format.size() - 2);
    if (name.size() > room) {
        std::string_view tail(name);
        size_t cut = name.size() - (room - 3);
        // Step to a character boundary.
        size_t p = 0;
        while (p < cut) p += qrx::CharLenAt(name, p);
        name = "..." + std::string(tail.substr(p));
    }
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), name.c_str());
    return AppMessageBox(owner, text, qrx::SJ("ファイルエラー").c_str(), qrx::MB_OK);
}

int CopyFileKeepTime(const char* dst, const char* src) {
    int in = qrx::FileOpen(src, qrx::kOpenRead);
    if (in < 0) return 1;
    // Copy into a working file first: the old destination stays until its
    // replacement is whole.
    std::string work = std::string(dst) + ".~cp";
    qrx::ClaimWorkFile(work);
    int out = qrx::FileOpen(work, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    if (out < 0) {
        qrx::ReleaseWorkFile(work);
        qrx::FileClose(in);
        return 1;
    }
    bool ok = true;
    char buf[1024];
    for (;;) {
        long n = qrx::FileRead(in, buf, sizeof buf);
        if (n < 0) {
            ok = false;  // a read error is a failure, not the end of the file
            break;
        }
        if (n > 0 && (InjectedWriteFailure() || qrx::FileWrite(out, buf, size_t(n)) != n)) {
            ok = false;
            break;
        }
        if (n < long(sizeof buf)) break;
    }
    qrx::FileClose(in);
    if (qrx::FileClose(out) != 0) ok = false;
    qrx::FileTimes t;
    if (ok && qrx::GetFileTimesAt(src, t)) qrx::SetFileTimesAt(work, t);
    if (ok && qrx::FileExists(dst) && qrx::IsFileReadOnly(dst)) ok = false;
    if (ok && !qrx::ReplaceFileWith(work, dst)) ok = false;
    if (!ok) {
        qrx::DeleteFileAt(work);
        return 1;
    }
    return 0;
}

int CopyFolderFiles(const char* dstDir, const char* srcDir, const char* pattern, bool skipSiteFile) {
    std::string src = srcDir ? srcDir : "";
    std::string dst = dstDir ? dstDir : "";
    AppendBackslashStr(src);
    AppendBackslashStr(dst);
    for (const qrx::FindEntry& fe : qrx::FindFiles(src + (pattern ? pattern : "*.*"))) {
        if (fe.isDirectory) continue;
        if (skipSiteFile && qrx::EqualsNoCase(fe.name, "GENBA.KYX")) continue;
        if (!qrx::FileExists(src + fe.name)) continue;
        if (CopyFileKeepTime((dst + fe.name).c_str(), (src + fe.name).c_str()) != 0) return 0;
    }
    return 1;
}

// ---- lock files ----

namespace {
struct LockState {
    std::string lockingName;
    int lockingHandle = 0;  // descriptor + 1, 0 when none
    std::string lockName;
    int lockHandle = 0;
};
LockState& Locks() {
    static LockState s;
    return s;
}
int HoldExclusive(const char* path) {
    int fd = qrx::FileOpen(path, qrx::kOpenRead, qrx::FileShare::DenyWrite);
    return fd < 0 ? 0 : fd + 1;
}
}  // namespace

long OpenLockingFile(const char* path) {
    LockState& s = Locks();
    if (s.lockingHandle) qrx::FileClose(s.lockingHandle - 1);
    s.lockingName = path ? path : "";
    s.lockingHandle = HoldExclusive(path);
    if (GetSysSettings()->startMode == 10)
        return qrx::WriteProfileString(kSectionZuCommon, "LockingFile", path, ViewerIniPath()) ? 1 : 0;
    return s.lockingHandle;
}

void CloseLockingFile() {
    LockState& s = Locks();
    if (GetSysSettings()->startMode == 10)
        qrx::WriteProfileString(kSectionZuCommon, "LockingFile", "", ViewerIniPath());
    if (s.lockingHandle) qrx::FileClose(s.lockingHandle - 1);
    s.lockingHandle = 0;
    s.lockingName.clear();
}

bool IsLockedByOther(const char* path, bool ownFileAnswer) {
    LockState& s = Locks();
    if (s.lockingHandle && qrx::EqualsNoCase(s.lockingName, path)) return ownFileAnswer;
    int fd = qrx::FileOpen(path, qrx::kOpenReadWrite, qrx::FileShare::DenyAll);
    if (fd >= 0) {
        qrx::FileClose(fd);
        return false;
    }
    if (GetSysSettings()->startMode == 10) return true;
    std::string reg = qrx::GetProfileStr(kSectionZuCommon, "LockingFile", "", ViewerIniPath(), 256);
    return !qrx::EqualsNoCase(reg, path);
}

int OpenLockFile(const char* path) {
    LockState& s = Locks();
    if (s.lockHandle) qrx::FileClose(s.lockHandle - 1);
    s.lockName = path ? path : "";
    s.lockHandle = HoldExclusive(path);
    return s.lockHandle;
}

void CloseLockFile() {
    LockState& s = Locks();
    if (s.lockHandle) qrx::FileClose(s.lockHandle - 1);
    s.lockHandle = 0;
    s.lockName.clear();
}

bool IsFileLocked(const char* path) {
    LockState& s = Locks();
    if (s.lockHandle && qrx::EqualsNoCase(s.lockName, path)) return false;
    int fd = qrx::FileOpen(path, qrx::kOpenReadWrite, qrx::FileShare::DenyAll);
    if (fd < 0) return true;
    qrx::FileClose(fd);
    return false;
}
