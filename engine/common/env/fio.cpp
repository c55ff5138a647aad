/*
 * Reads and writes through handles or stdio streams and gathers failures as bits in FioError,
 * which opening a file through these calls resets, so a caller can run a sequence and test the
 * word at its end. The handle calls ask SinkOf whether a number belongs to a sink; if so the sink
 * object gets the bytes, otherwise the platform's file functions do. Handles from FioOpenRead are
 * also remembered with their path, so that a later failure can name its file. File copies go
 * through a work file that replaces the target once it is whole, and two lock slots keep files
 * open against other writers.
 */
#include "engine/common/env/fio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio_failure.h"
#include "engine/common/env/sysenv.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/new_files.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

// A call that succeeds leaves the bits alone, so a failure stays visible until the next open
// resets the word.
int FioError = 0;

namespace {
// Counts down to the write that is to fail; 0 means none is due.
int g_failWriteAfter = 0;

// True when the injected write failure is due now.
bool InjectedWriteFailure() {
    if (g_failWriteAfter <= 0) return false;
    // With 3 set, the first two writes bring it to 2 and 1 and go ahead, the third reaches 0 and
    // fails, and the test above then keeps it off.
    return --g_failWriteAfter == 0;
}
}  // namespace

void FioFailWriteAfterForTest(int n) { g_failWriteAfter = n; }

namespace {

// Sink handles lie far above any descriptor the system hands out, so a
// handle is a file or a sink by its number alone.
constexpr int kSinkBase = 1 << 30;

// The state of one sink handle; a slot whose sink is null is free for reuse. pos never passes end,
// because SinkSeek refuses to go there, and failed stays set until the handle is closed.
struct OpenSink {
    FioSink* sink = nullptr;
    int64_t pos = 0;
    int64_t end = 0;
    bool failed = false;
};

// Slot i belongs to handle kSinkBase + i. Closed slots stay in the vector, so the other handles
// keep their numbers.
std::vector<OpenSink>& Sinks() {
    static std::vector<OpenSink> sinks;
    return sinks;
}

// Null for a file's handle, a closed sink or a number not given out yet. The pointer goes into the
// vector, so do not keep it across FioOpenSink, which may grow the vector and move the slots.
OpenSink* SinkOf(int handle) {
    if (handle < kSinkBase) return nullptr;
    const size_t i = size_t(handle - kSinkBase);
    std::vector<OpenSink>& sinks = Sinks();
    return i < sinks.size() && sinks[i].sink ? &sinks[i] : nullptr;
}

// Splits a write where the sink's data ends. With pos 6, end 10 and 10 bytes to write, 4 are
// patched in at 6 and the other 6 appended, which leaves pos and end at 16.
long SinkWrite(OpenSink& s, const void* buf, size_t count) {
    const auto* p = static_cast<const char*>(buf);
    size_t n = count;
    bool ok = !s.failed;
    // Over bytes already there first, then on at the end.
    if (ok && s.pos < s.end && n > 0) {
        const size_t over = size_t(std::min<int64_t>(int64_t(n), s.end - s.pos));
        ok = s.sink->Patch(s.pos, p, over);
        s.pos += int64_t(over);
        p += over;
        n -= over;
    }
    if (ok && n > 0) {
        ok = s.sink->Append(p, n);
        s.pos += int64_t(n);
        s.end = s.pos;
    }
    if (!ok) {
        // A refused piece may leave the sink half written, so later writes on this handle fail at
        // once and closing it reports the failure.
        s.failed = true;
        return -1;
    }
    return long(count);
}

int64_t SinkSeek(OpenSink& s, int64_t offset, int whence) {
    const int64_t base = whence == SEEK_CUR ? s.pos : whence == SEEK_END ? s.end : 0;
    const int64_t to = base + offset;
    // A gap a file would fill with zeros is no write a writer of ours makes.
    if (to < 0 || to > s.end) return -1;
    // Going exactly to the end is allowed, as the next write then appends. A refused seek has left
    // pos where it was.
    s.pos = to;
    return to;
}

// Frees the slot but not the sink object, which stays its owner's. The failed flag is copied first
// because clearing the slot wipes it.
int CloseSink(int handle) {
    OpenSink* s = SinkOf(handle);
    if (!s) return -1;
    const bool failed = s->failed;
    *s = OpenSink{};
    return failed ? -1 : 0;
}

}  // namespace

int64_t FioSink::AppendFile(int fd) {
    std::string buf(1 << 20, '\0');
    int64_t total = 0;
    for (;;) {
        const long n = qrx::FileRead(fd, buf.data(), buf.size());
        if (n < 0) return -1;
        if (n > 0 && !Append(buf.data(), size_t(n))) return -1;
        total += n;
        // A block shorter than the buffer is the end of the file. A file of exactly 1 MiB fills
        // the first block and needs a second read, which gives 0 bytes.
        if (size_t(n) < buf.size()) return total;
    }
}

bool FioIsSink(int handle) { return SinkOf(handle) != nullptr; }

// The position must be at the end, since the sink can only add the file there. A handle that was
// moved back is refused, with its state and FioError unchanged.
bool FioSinkAppendFile(int handle, int from) {
    OpenSink* s = SinkOf(handle);
    if (!s || s->failed || s->pos != s->end) return false;
    const int64_t n = s->sink->AppendFile(from);
    if (n < 0) {
        // Part of the file may already be in the sink, so the handle counts as failed from here
        // on.
        s->failed = true;
        FioError |= FIO_SHORT_READ | FIO_READ_FAILED;
        return false;
    }
    s->pos = s->end = s->end + n;
    return true;
}

// Takes the first free slot or adds one, starting at position and length 0. Only the sink's
// address is kept, so the sink must outlive the handle.
int FioOpenSink(FioSink& sink) {
    std::vector<OpenSink>& sinks = Sinks();
    size_t i = 0;
    while (i < sinks.size() && sinks[i].sink) ++i;
    if (i == sinks.size()) sinks.emplace_back();
    sinks[i] = OpenSink{&sink};
    return kSinkBase + int(i);
}

// A null path or a missing file is not read-only and leaves FioError as it was.
bool FioIsReadOnly(const char* path) {
    if (path && qrx::FileExists(path) && qrx::IsFileReadOnly(path)) {
        FioError = FIO_CREATE_FAILED;
        return true;
    }
    return false;
}

namespace {

// The file each handle of FioOpenRead reads, as it was named, so that a
// reader that finds its bytes wrong can say which file that is. The
// file's identity guards against a number the system gave out again after
// a close that did not come through here.
struct ReadFile {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
};

struct ReadFiles {
    std::mutex mutex;
    std::unordered_map<int, ReadFile> files;
};

ReadFiles& Reads() {
    static ReadFiles* reads = new ReadFiles;  // outlives static destructors
    return *reads;
}

// The identity comes from the open descriptor and not from the path, so it is that of the file
// really opened, even if the name has since gone to another.
void RememberReadFile(int handle, const char* path) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return;
    ReadFiles& r = Reads();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.files[handle] = ReadFile{path, st.st_dev, st.st_ino};
}

void ForgetReadFile(int handle) {
    ReadFiles& r = Reads();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.files.erase(handle);
}

}  // namespace

int FioOpenRead(const char* path) {
    FioError = 0;
    int h = path ? qrx::FileOpen(path, qrx::kOpenRead) : -1;
    if (h < 0)
        FioError |= FIO_OPEN_FAILED;
    else
        RememberReadFile(h, path);
    return h;
}

// Empty for a sink, for a handle that FioOpenRead did not give, and for a number that now stands
// for another file. The record is copied under the lock, so the fstat below runs without holding
// it.
std::string FioPathOf(int handle) {
    if (handle < 0 || SinkOf(handle)) return std::string();
    ReadFile file;
    {
        ReadFiles& r = Reads();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.files.find(handle);
        if (it == r.files.end()) return std::string();
        file = it->second;
    }
    struct stat st;
    if (::fstat(handle, &st) != 0 || st.st_dev != file.dev || st.st_ino != file.ino) return std::string();
    return file.path;
}

void FioNoteDamaged(int handle, qrx::Cause cause, const std::string& where) {
    const std::string path = FioPathOf(handle);
    if (!path.empty()) qrx::NoteDamaged(path, cause, where);
}

// Bytes that were not read are zeroed, so a caller does not parse old memory. Asked for 100 and
// given 60, it sets FIO_SHORT_READ, clears the last 40 and returns 60; a failed read sets both
// read bits and clears all 100.
long FioRead(int handle, void* buf, size_t count) {
    // Nothing written into a sink can be read back.
    long n = SinkOf(handle) ? -1 : qrx::FileRead(handle, buf, count);
    if (n != long(count)) {
        FioError |= FIO_SHORT_READ;
        if (n < 0) {
            // What the system said is the failure's cause.
            const int err = errno;
            if (const std::string path = FioPathOf(handle); !path.empty()) qrx::NoteFileFailure(path, err);
            FioError |= FIO_READ_FAILED;
            std::memset(buf, 0, count);
        } else {
            std::memset(static_cast<char*>(buf) + n, 0, count - size_t(n));
        }
    }
    return n;
}

int FioClose(int handle) {
    if (SinkOf(handle)) return CloseSink(handle);
    // Forgotten before the close: once the number is free, another thread may open a file under
    // it, and erasing afterwards would drop that file's record.
    ForgetReadFile(handle);
    return qrx::FileClose(handle);
}

int FioCreate(const char* path) {
    FioError = 0;
    int h = path ? qrx::FileOpen(path, qrx::kOpenReadWrite | qrx::kOpenCreate) : -1;
    if (h < 0) FioError |= FIO_CREATE_FAILED;
    return h;
}

// The choice decides what FioShowError tells the user: lack of disk space for the write bit, a
// write-protected file for the create bit.
int FioWorkFileFailure(int error) { return qrx::IsNoRoomError(error) ? FIO_WRITE_FAILED : FIO_CREATE_FAILED; }

int FioCreateWork(const std::string& stem, const char* ending, std::string& work) {
    FioError = 0;
    const int h = qrx::NewWorkFile(stem, ending, work);
    if (h < 0) FioError |= FioWorkFileFailure(errno);
    return h;
}

int FioCreateWork(qrx::FileRewriteLock& lock, std::string& work) {
    FioError = 0;
    const int h = lock.NewWorkFile(work);
    if (h < 0) FioError |= FioWorkFileFailure(errno);
    return h;
}

FILE* FioFOpenWork(qrx::FileRewriteLock& lock, std::string& work, const char* mode) {
    const int h = FioCreateWork(lock, work);
    if (h < 0) return nullptr;
    FILE* f = qrx::StreamOnFile(h, mode);
    if (!f) FioError |= FIO_CREATE_FAILED;
    return f;
}

long FioWrite(int handle, const void* buf, size_t count) {
    OpenSink* s = SinkOf(handle);
    // The injected failure is asked first, so it counts writes to sinks and files alike, and
    // nothing is written when it is due.
    long n = InjectedWriteFailure() ? -1 : s ? SinkWrite(*s, buf, count) : qrx::FileWrite(handle, buf, count);
    if (n != long(count)) FioError |= FIO_WRITE_FAILED;
    return n;
}

// The close for handles that were written to: the system may report lost data only here, so a
// failed close counts as a failed write. A sink's earlier refusal shows again here.
int FioCloseTracked(int handle) {
    int r = SinkOf(handle) ? CloseSink(handle) : qrx::FileClose(handle);
    if (r != 0) FioError |= FIO_WRITE_FAILED;
    return r;
}

int64_t FioSeek(int handle, int64_t offset, int whence) {
    if (OpenSink* s = SinkOf(handle)) return SinkSeek(*s, offset, whence);
    return qrx::FileSeek(handle, offset, whence);
}
int64_t FioTell(int handle) { return FioSeek(handle, 0, SEEK_CUR); }
int64_t FioFileSize(int handle) {
    if (OpenSink* s = SinkOf(handle)) return s->end;
    return qrx::FileSize(handle);
}
// False for a sink, whose length only grows by appending.
bool FioTruncate(int handle, int64_t length) { return !SinkOf(handle) && qrx::FileTruncate(handle, length); }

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
    // Flushing writes out what the stream still buffers, so a full disk may show only now. The
    // stream is closed even when this fails.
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
    // Asked before fclose, after which the stream may no longer be used.
    if (std::ferror(stream)) FioError |= FIO_READ_FAILED;
    return std::fclose(stream);
}

// The open bit silences the others: 1 | 4 shows nothing, while 4 alone does.
bool FioErrorShows(int word) {
    return !(word & FIO_OPEN_FAILED) &&
           (word & (FIO_CREATE_FAILED | FIO_READ_FAILED | FIO_SHORT_READ | FIO_WRITE_FAILED));
}

// Several bits still give one message, chosen in the order create, failed read, short read, write.
// A word without a message is returned unchanged; otherwise the result is the box's answer.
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
    // 127 leaves a byte for the closing zero, and the 2 taken off is the "%s" that the name
    // replaces. A 40-byte format leaves room for 89 bytes, so a 100-byte name loses at least its
    // first 14 to fit behind the dots.
    size_t room = 127 - (format.size() - 2);
    if (name.size() > room) {
        std::string_view tail(name);
        size_t cut = name.size() - (room - 3);
        // Step to a character boundary.
        size_t p = 0;
        while (p < cut) p += qrx::CharLenAt(name, p);
        // p can lie a byte past cut when a character straddles it, which only makes the tail
        // shorter.
        name = "..." + std::string(tail.substr(p));
    }
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), name.c_str());
    // Another's link on the way is why, and named on a line of its own.
    std::string shown = text;
    if (word & FIO_CREATE_FAILED)
        if (const std::string cause = qrx::TakeForeignLinkCause(); !cause.empty()) shown += "\n" + cause;
    return AppMessageBox(owner, shown.c_str(), qrx::SJ("ファイルエラー").c_str(), qrx::MB_OK);
}

int CopyFileKeepTime(const char* dst, const char* src) {
    int in = qrx::FileOpen(src, qrx::kOpenRead);
    if (in < 0) return 1;
    // Copy into a working file first: the old destination stays until its
    // replacement is whole. Made anew under a name of this process's own:
    // two programs copying to one place never write into one work file.
    std::string work;
    int out = qrx::NewWorkFile(dst, ".~cp", work);
    if (out < 0) {
        qrx::FileClose(in);
        return 1;
    }
    // The copy is never more open than the file it copies.
    struct stat from;
    if (::fstat(in, &from) == 0) qrx::CapFinalMode(out, from.st_mode);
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
    // The times of the file copied, not of whatever has its name by now.
    qrx::FileTimes t;
    const bool timed = qrx::GetFileTimesOf(in, t);
    qrx::FileClose(in);
    // A failed close may mean that bytes were lost, so the copy is not used.
    if (qrx::FileClose(out) != 0) ok = false;
    // Set after the close, so that the writes above cannot move the modification time again.
    if (ok && timed) qrx::SetFileTimesAt(work, t);
    // A read-only destination is refused here, before anything replaces it.
    if (ok && qrx::FileExists(dst) && qrx::IsFileReadOnly(dst)) ok = false;
    if (ok && !qrx::ReplaceFileWith(work, dst)) ok = false;
    if (!ok) {
        qrx::DeleteFileAt(work);
        return 1;
    }
    return 0;
}

// Stops at the first copy that fails, leaving the files copied so far in place. Subfolders are not
// entered, and a folder without a match counts as success.
int CopyFolderFiles(const char* dstDir, const char* srcDir, const char* pattern, bool skipSiteFile) {
    std::string src = srcDir ? srcDir : "";
    std::string dst = dstDir ? dstDir : "";
    AppendBackslashStr(src);
    AppendBackslashStr(dst);
    for (const qrx::FindEntry& fe : qrx::FindFiles(src + (pattern ? pattern : "*.*"))) {
        if (fe.isDirectory) continue;
        if (skipSiteFile && qrx::EqualsNoCase(fe.name, "GENBA.KYX")) continue;
        // A listed name that is not there as a file is passed over and does not fail the whole
        // copy.
        if (!qrx::FileExists(src + fe.name)) continue;
        if (CopyFileKeepTime((dst + fe.name).c_str(), (src + fe.name).c_str()) != 0) return 0;
    }
    return 1;
}

// ---- lock files ----

namespace {
// Two independent slots, each holding one file with the name it was opened under. Descriptor 0 is
// stored as 1, so that 0 can mean an empty slot.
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
// The hold lasts as long as the descriptor stays open, so the caller must keep the result and
// close it as result - 1.
int HoldExclusive(const char* path) {
    int fd = qrx::FileOpen(path, qrx::kOpenRead, qrx::FileShare::DenyWrite);
    return fd < 0 ? 0 : fd + 1;
}
}  // namespace

// Lets go of the file held before, so the slot has one at a time. In start mode 10 the result
// tells whether the profile entry was written, 1 or 0; in other modes it is the stored handle, 0
// when the file could not be held.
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

// Tries to open the file with all sharing denied and closes it again at once. The file held in
// this process's own slot is recognised by name, ignoring case, and gets the caller's answer
// without a trial.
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
    // In the other modes a file that cannot be opened is not another's if it is the one named in
    // the LockingFile entry, which OpenLockingFile writes in start mode 10.
    return !qrx::EqualsNoCase(reg, path);
}

// Works on the second slot, without a profile entry, so it leaves the file held by OpenLockingFile
// alone. Returns descriptor + 1, or 0 when the file could not be held.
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

// A file held through OpenLockFile by this process is not reported as locked. For others, a trial
// open that fails counts as locked, whatever the cause.
bool IsFileLocked(const char* path) {
    LockState& s = Locks();
    if (s.lockHandle && qrx::EqualsNoCase(s.lockName, path)) return false;
    int fd = qrx::FileOpen(path, qrx::kOpenReadWrite, qrx::FileShare::DenyAll);
    if (fd < 0) return true;
    qrx::FileClose(fd);
    return false;
}
