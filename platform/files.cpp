#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/folder_walk.h"
#include "platform/held_open.h"
#include "platform/new_files.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace qrx {

namespace {

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

int64_t ToFileTime(const struct timespec& ts) {
    return kUnixEpochAsFileTime + int64_t(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}
struct timespec FromFileTime(int64_t ft) {
    int64_t t = ft - kUnixEpochAsFileTime;
    struct timespec ts;
    ts.tv_sec = time_t(t / 10000000LL);
    ts.tv_nsec = long((t % 10000000LL) * 100);
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000L;
        ts.tv_sec -= 1;
    }
    return ts;
}

// The times of a file at a path, or of an open file (dirfd, "", AT_EMPTY_PATH).
FileTimes TimesOf(int dirfd, const char* linuxPath, int at, const struct stat& st) {
    FileTimes t;
    t.access = ToFileTime(st.st_atim);
    t.write = ToFileTime(st.st_mtim);
    t.creation = t.write;
    struct statx sx;
    if (::statx(dirfd, linuxPath, at, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec b {
            sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec
        };
        int64_t birth = ToFileTime(b);
        if (birth < t.creation) t.creation = birth;
    }
    return t;
}

// What a path names, as stat(2) gives it (a link of the user's own
// followed), reached from the folders' descriptors; its walked folder in
// walked when asked for.
bool StatWin(std::string_view winPath, struct stat& st, std::string* linux = nullptr, WalkedName* walked = nullptr) {
    std::string p = ToLinuxPath(winPath);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (linux) *linux = p;
    WalkedName w;
    WalkedName& at = walked ? *walked : w;
    return WalkTo(p, LastLink::Follow, at) && ::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- the read-fault seam ----
enum class Fault { None, Error, EarlyEnd };

std::atomic<bool> g_faultArmed{false};
std::mutex g_faultMutex;
int g_faultAfter = 0;
ReadFault g_faultKind = ReadFault::Error;
std::atomic<bool> g_anyEarlyEnd{false};
std::set<int> g_earlyEndFds;

Fault NextReadFault() {
    if (!g_faultArmed.load(std::memory_order_relaxed)) return Fault::None;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_faultAfter <= 0) return Fault::None;
    if (g_faultKind == ReadFault::ErrorOnwards) {
        // A medium that stopped answering: it stays armed.
        if (g_faultAfter == 1) return Fault::Error;
        --g_faultAfter;
        return Fault::None;
    }
    if (--g_faultAfter > 0) return Fault::None;
    g_faultArmed = false;
    return g_faultKind == ReadFault::Error ? Fault::Error : Fault::EarlyEnd;
}

void MarkEarlyEnd(int fd) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_earlyEndFds.insert(fd);
    g_anyEarlyEnd = true;
}

bool IsEarlyEnded(int fd) {
    if (!g_anyEarlyEnd.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_earlyEndFds.count(fd) > 0;
}

void ForgetEarlyEnd(int fd) {
    if (!g_anyEarlyEnd.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_earlyEndFds.erase(fd);
    g_anyEarlyEnd = !g_earlyEndFds.empty();
}

// A read found nothing more although the file is longer: the file is not
// read whole, which is a failure, not the end.
bool EndsEarly(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    return pos >= 0 && pos < st.st_size;
}

}  // namespace

namespace {
std::atomic<int> g_renamesBeforeFailure{0};  // 0: off
std::atomic<int> g_syncsBeforeFailure{0};
std::atomic<int> g_backupsBeforeFailure{0};

// Counts a step down; true from the step the seam names on.
bool StepFails(std::atomic<int>& before) {
    int n = before.load();
    if (n <= 0) return false;
    if (n == 1) return true;  // failing from here on
    before = n - 1;
    return false;
}
bool RenameFails() { return StepFails(g_renamesBeforeFailure); }
}  // namespace

void FailRenameAfterForTest(int n) { g_renamesBeforeFailure = n > 0 ? n : 0; }
void FailSyncAfterForTest(int n) { g_syncsBeforeFailure = n > 0 ? n : 0; }
void FailBackupAfterForTest(int n) { g_backupsBeforeFailure = n > 0 ? n : 0; }

namespace {
std::atomic<void (*)(int)> g_writeHook{nullptr};
}  // namespace

void SetWriteHookForTest(void (*hook)(int fd)) { g_writeHook = hook; }

void BeforeWrite(int fd) {
    if (void (*hook)(int) = g_writeHook.load(std::memory_order_relaxed)) hook(fd);
}

namespace {
std::atomic<void (*)(const char*)> g_renameHook{nullptr};
// Before a rename of this layer takes place (ending signals held): the
// target's Linux path.
void BeforeRename(const std::string& to) {
    if (void (*hook)(const char*) = g_renameHook.load(std::memory_order_relaxed)) hook(to.c_str());
}
}  // namespace

void SetRenameHookForTest(void (*hook)(const char* linuxTarget)) { g_renameHook = hook; }

void FailReadAfterForTest(int n, ReadFault kind) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faultAfter = n > 0 ? n : 0;
    g_faultKind = kind;
    g_faultArmed = n > 0;
}

bool MayChangeFileAt(std::string_view linuxPath) {
    if (!EndingSignal() || IsOwnWorkAt(linuxPath)) return true;
    errno = ECANCELED;
    return false;
}

bool MayWriteTo(int fd) {
    if (!EndingSignal()) return true;
    // Only a file is kept as it was: a pipe or a socket is no file.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || IsOwnWorkFile(fd)) return true;
    errno = ECANCELED;
    return false;
}

namespace {

// The file itself is the user's: what another made is never added to, nor
// lends its mode.
bool IsUsersOwnFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

// A log goes only into a folder nobody else may add names to: there the
// name stays the file the program made, or the user's own file put there.
// A work file of the process's own (made exclusively, on its list) goes on
// wherever it was made.
bool RefuseAppendFolder(int walkedFolder, const std::string& linuxPath, std::string_view winPath) {
    struct stat folder;
    if (IsListedWorkFileAt(linuxPath) || (::fstat(walkedFolder, &folder) == 0 && !OthersMayAddNames(folder)))
        return false;
    NoteAppendRefused(winPath, SJ("他のユーザも名前を置けるフォルダにあります"));
    errno = EACCES;
    return true;
}

// A log goes only into a regular file of the user's own with a single
// link: another's file, or a second name of a file of the user's that
// another made (a hard link in a folder the group shares), is never added
// to, nor its mode changed.
bool RefuseAnotherUsersLog(int fd, std::string_view winPath) {
    struct stat st;
    const char* why = nullptr;
    if (::fstat(fd, &st) != 0 || !IsUsersOwnFile(st))
        why = "他のユーザのファイルです";
    else if (st.st_nlink != 1)
        why = "ほかにも名前（ハードリンク）のあるファイルです";
    if (!why) return false;
    ::close(fd);
    NoteAppendRefused(winPath, SJ(why));
    errno = EACCES;
    return true;
}

// Only a regular file is opened as one: a pipe, a device or a socket at a
// file's name would hold the program or take what is no file's. The
// descriptor (opened without waiting) blocks again as a file's does; false
// (closed, errno EISDIR or ENXIO, the name noted) otherwise.
bool OnlyAFile(int fd, std::string_view winPath) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (!S_ISDIR(st.st_mode)) NoteNotAFile(winPath);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return false;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1 && (fl & O_NONBLOCK)) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return true;
}

// Opens the walked name with these open(2) flags; a file made (O_CREAT)
// is born as every new file is (new_files.h), and made says so.
int OpenAsAsked(const WalkedName& walked, int flags, bool& made) {
    made = false;
    if (!(flags & O_CREAT)) return ::openat(walked.folder, walked.name.c_str(), flags | O_NOCTTY | O_NOFOLLOW);
    const int fd = (flags & O_EXCL) ? MakeNewFileAt(walked.folder, walked.name.c_str(), flags)
                                    : OpenOrMakeFileAt(walked.folder, walked.name.c_str(), flags, made);
    if (flags & O_EXCL) made = fd >= 0;
    if (made) ClearCapOf(fd);
    return fd;
}

}  // namespace

bool WriteTargetAt(const std::string& linuxPath, std::string& target) {
    // Every step of the way is judged, the folders' names too: a folder
    // another put a link at leads a write elsewhere as well.
    WalkedName w;
    if (!WalkTo(linuxPath, LastLink::Follow, w)) {
        if (WalkMetForeignLink() || errno == ELOOP) return false;
        // A folder missing on the way fails the write by itself.
        target = linuxPath;
        return true;
    }
    // Only a link at the name itself changes the name the write takes.
    target = w.lastWasLink ? w.spelt : linuxPath;
    return true;
}

namespace {

int OpenFile(std::string_view winPath, unsigned flags, FileShare share) {
    // A held file is read from what is held, never from the folder.
    if (IsHeldFile(winPath)) {
        const int fd = OpenHeldFile(winPath, flags);
        if (fd >= 0) ForgetEarlyEnd(fd);
        return fd;
    }
    int of = O_CLOEXEC;
    if ((flags & kOpenReadWrite) == kOpenReadWrite)
        of |= O_RDWR;
    else if (flags & kOpenWrite)
        of |= O_WRONLY;
    else
        of |= O_RDONLY;
    if (flags & kOpenCreate) of |= O_CREAT;
    if (flags & kOpenTruncate) of |= O_TRUNC;
    if (flags & kOpenAppend) of |= O_APPEND;
    if ((flags & kOpenCreateNew) && (flags & kOpenCreate)) of |= O_EXCL;
    if (flags & kOpenNoLink) of |= O_NOFOLLOW;
    std::string p = ToLinuxPath(winPath);
    // Every open reaches its name through the folders' descriptors, each
    // level judged: a read through another's link is refused as a write is.
    WalkedName walked;
    const bool writes = (flags & (kOpenWrite | kOpenCreate | kOpenTruncate | kOpenAppend)) != 0;
    if (!writes) {
        if (!WalkTo(p, (flags & kOpenNoLink) ? LastLink::Keep : LastLink::Follow, walked)) {
            if (WalkMetForeignLink()) NoteReadRefused(winPath);
            return -1;
        }
    } else {
        // Through a link only where the user's own leads; the name reached
        // is opened as judged, so one put there meanwhile leads nowhere. A
        // work file of this process's own, or a file in the temporary folder
        // or a working folder (the user's alone), is never reached through
        // a link at its name at all.
        // A file made anew (O_EXCL) is made at its very name, never where a
        // link there leads.
        const bool own = IsListedWorkFileAt(p) || InTempFolderAt(p);
        const bool keepLink = own || (of & O_EXCL) || (flags & kOpenNoLink);
        if (!WalkTo(p, keepLink ? LastLink::Keep : LastLink::Follow, walked)) return -1;
        if (walked.lastWasLink) p = walked.spelt;
        of |= O_NOFOLLOW;
    }
    bool makeRefused = false;
    if ((flags & (kOpenCreate | kOpenTruncate | kOpenAppend)) && !MayChangeFileAt(p)) {
        // Told to end: an existing file may still be opened (to be locked);
        // nothing is made, cut or added to.
        if ((flags & (kOpenTruncate | kOpenAppend)) || (of & O_EXCL)) return -1;
        of &= ~O_CREAT;
        makeRefused = true;
    }
    if ((flags & kOpenAppend) && RefuseAppendFolder(walked.folder, p, winPath)) return -1;
    if (flags & (kOpenWrite | kOpenTruncate)) {
        // A read-only file refuses writers, as on Windows.
        struct stat st;
        if (::fstatat(walked.folder, walked.name.c_str(), &st, 0) == 0 && !(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return -1;
        }
    }
    // Never waits at a pipe: what is no file is refused once open. A file
    // made here is born the user's alone (new_files.h).
    bool made = false;
    int fd = OpenAsAsked(walked, of | O_NONBLOCK, made);
    if (fd < 0) {
        if (makeRefused && errno == ENOENT) errno = ECANCELED;
        if (errno == ENXIO) NoteNotAFile(winPath);
        // A link at a log's name is never followed, and said.
        if ((flags & kOpenAppend) && errno == ELOOP) {
            NoteAppendRefused(winPath, SJ("リンクです"));
            errno = ELOOP;
        }
        return -1;
    }
    if (!OnlyAFile(fd, winPath)) return -1;
    if ((flags & kOpenAppend) && RefuseAnotherUsersLog(fd, winPath)) return -1;
    if (share != FileShare::All && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    ForgetEarlyEnd(fd);
    // Widened at its close, once written; a log stays the user's alone.
    if (made && !(flags & kOpenAppend)) NoteMadeInPlace(fd);
    return fd;
}

}  // namespace

int OpenLogAt(int folder, const std::string& name, std::string_view winPath, bool create) {
    const std::string p = ToLinuxPath(winPath);
    const auto failed = [&](int err) {
        NoteFileFailure(winPath, err);
        errno = err;
        return -1;
    };
    if (folder < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return failed(EINVAL);
    if (!MayChangeFileAt(p)) return failed(errno);
    if (RefuseAppendFolder(folder, p, winPath)) return failed(EACCES);
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    bool made = false;
    int fd = create ? OpenOrMakeFileAt(folder, name.c_str(), flags, made)
                    : ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO) NoteNotAFile(winPath);
        // A link at a log's name is never followed, and said.
        if (err == ELOOP) NoteAppendRefused(winPath, SJ("リンクです"));
        return failed(err);
    }
    if (made) ClearCapOf(fd);
    if (!OnlyAFile(fd, winPath) || RefuseAnotherUsersLog(fd, winPath)) return failed(errno);
    ForgetEarlyEnd(fd);
    NoteFileOpened(winPath);
    return fd;
}

// The failure is noted for the one place that says it (failure.h).
int FileOpen(std::string_view winPath, unsigned flags, FileShare share) {
    const int fd = OpenFile(winPath, flags, share);
    if (fd < 0) {
        const int err = errno;
        NoteFileFailure(winPath, err);
        errno = err;
    } else {
        NoteFileOpened(winPath);
    }
    return fd;
}

long FileRead(int fd, void* buf, size_t n) {
    switch (NextReadFault()) {
        case Fault::Error:
            errno = EIO;
            return -1;
        case Fault::EarlyEnd:
            MarkEarlyEnd(fd);
            break;
        case Fault::None:
            break;
    }
    const bool cut = IsEarlyEnded(fd);
    size_t done = 0;
    while (done < n) {
        ssize_t r = cut ? 0 : ::read(fd, static_cast<char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) {
            if (!EndsEarly(fd)) break;  // the real end
            if (!cut) {
                // A file that grew since the read found its end reads on.
                r = ::read(fd, static_cast<char*>(buf) + done, n - done);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) return -1;
            }
            if (r == 0) {
                errno = EIO;
                return -1;
            }
        }
        done += size_t(r);
    }
    return long(done);
}

long FileWrite(int fd, const void* buf, size_t n) {
    if (!MayWriteTo(fd)) return -1;
    BeforeWrite(fd);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, static_cast<const char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return done ? long(done) : -1;
        }
        done += size_t(r);
    }
    return long(done);
}

int64_t FileSeek(int fd, int64_t offset, int whence) { return ::lseek(fd, offset, whence); }

int64_t FileSize(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

int FileClose(int fd) {
    if (fd < 0) return -1;
    ForgetEarlyEnd(fd);
    GiveNewFileItsMode(fd);
    return ::close(fd);
}

void GiveNewFileItsMode(int fd) {
    if (TakeMadeInPlace(fd)) GiveMadeInPlaceItsMode(fd);
}

bool FileTruncate(int fd, int64_t size) { return MayWriteTo(fd) && ::ftruncate(fd, off_t(size)) == 0; }

namespace {
bool SetOfdLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = off_t(kWholeFileLockEnd);  // the whole file, however it grows
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}
}  // namespace

bool TryLockFile(int fd, FileLockKind kind) {
    return fd >= 0 && SetOfdLock(fd, kind == FileLockKind::Write ? F_WRLCK : F_RDLCK);
}
bool UnlockFile(int fd) { return fd >= 0 && SetOfdLock(fd, F_UNLCK); }

bool IsSameFile(int fd, std::string_view winPath) {
    struct stat a, b;
    if (fd < 0 || ::fstat(fd, &a) != 0 || !StatWin(winPath, b)) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileIdentity FileIdentityAt(std::string_view winPath) {
    struct stat st;
    if (!StatWin(winPath, st)) return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// ---- streams ----
namespace {
// A stream opened for reading reads through here, so its reads carry the
// fault seam and an early end shows as an error.
struct RawCookie {
    int fd;
    bool earlyEnd = false;
    bool failed = false;  // a failed stream is not read further
};

ssize_t RawRead(void* c, char* buf, size_t size) {
    auto* k = static_cast<RawCookie*>(c);
    if (k->failed) {
        errno = EIO;
        return -1;
    }
    switch (NextReadFault()) {
        case Fault::Error:
            k->failed = true;
            errno = EIO;
            return -1;
        case Fault::EarlyEnd:
            k->earlyEnd = true;
            break;
        case Fault::None:
            break;
    }
    for (;;) {
        ssize_t r = k->earlyEnd ? 0 : ::read(k->fd, buf, size);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 && EndsEarly(k->fd)) {
            // Nothing below the file's size: it grew since (read on) or it is cut.
            if (!k->earlyEnd) {
                r = ::read(k->fd, buf, size);
                if (r < 0 && errno == EINTR) continue;
            }
            if (r == 0) {
                errno = EIO;
                r = -1;
            }
        }
        if (r < 0) {
            k->failed = true;
            return -1;
        }
        return r;
    }
}

ssize_t RawWrite(void* c, const char* buf, size_t size) {
    auto* k = static_cast<RawCookie*>(c);
    long n = FileWrite(k->fd, buf, size);
    return n < 0 ? -1 : ssize_t(n);
}

int RawSeek(void* c, off64_t* pos, int whence) {
    auto* k = static_cast<RawCookie*>(c);
    off_t r = ::lseek(k->fd, off_t(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int RawClose(void* c) {
    auto* k = static_cast<RawCookie*>(c);
    int r = ::close(k->fd);
    delete k;
    return r;
}

FILE* RawReaderOn(int fd, bool update) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    auto* cookie = new RawCookie{fd};
    cookie_io_functions_t io{RawRead, RawWrite, RawSeek, RawClose};
    FILE* f = fopencookie(cookie, update ? "r+" : "r", io);
    if (!f) {
        ::close(fd);
        delete cookie;
    }
    return f;
}

struct TextCookie {
    FILE* f;
    bool pendingCr = false;  // a CR read at the end of a chunk
    bool eof = false;
    bool failed = false;
};

ssize_t TextRead(void* c, char* buf, size_t size) {
    auto* t = static_cast<TextCookie*>(c);
    if (t->failed) {
        errno = EIO;
        return -1;
    }
    size_t out = 0;
    while (out < size && !t->eof) {
        int ch;
        if (t->pendingCr) {
            t->pendingCr = false;
            ch = '\r';
        } else {
            ch = std::fgetc(t->f);
        }
        if (ch == EOF) break;
        if (ch == 0x1A) {
            t->eof = true;
            break;
        }
        if (ch == '\r') {
            int next = std::fgetc(t->f);
            if (next == '\n') {
                buf[out++] = '\n';
                continue;
            }
            if (next != EOF) std::ungetc(next, t->f);
        }
        buf[out++] = char(ch);
    }
    if (std::ferror(t->f)) {
        // What came before the failure is handed on; the next read fails.
        t->failed = true;
        if (out == 0) {
            errno = EIO;
            return -1;
        }
    }
    return ssize_t(out);
}

ssize_t TextWrite(void* c, const char* buf, size_t size) {
    auto* t = static_cast<TextCookie*>(c);
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n' && std::fputc('\r', t->f) == EOF) return i ? ssize_t(i) : -1;
        if (std::fputc(buf[i], t->f) == EOF) return i ? ssize_t(i) : -1;
    }
    return ssize_t(size);
}

int TextSeek(void* c, off64_t* pos, int whence) {
    auto* t = static_cast<TextCookie*>(c);
    t->pendingCr = false;
    t->eof = false;
    if (std::fseek(t->f, long(*pos), whence) != 0) return -1;
    *pos = std::ftell(t->f);
    return 0;
}

int TextClose(void* c) {
    auto* t = static_cast<TextCookie*>(c);
    int r = std::fclose(t->f);
    delete t;
    return r;
}
}  // namespace

namespace {

// A stream's mode without 'b' and 't'; empty when none is left.
std::string PlainMode(const char* mode) {
    std::string plain;
    for (const char* c = mode; c && *c; ++c)
        if (*c != 'b' && *c != 't') plain.push_back(*c);
    return plain;
}

// A writer over a file made in place: its bytes go as a plain stream's do,
// and its close gives the file its final mode (new_files.h).
struct MadeCookie {
    int fd;
};

ssize_t MadeRead(void* c, char* buf, size_t size) {
    for (;;) {
        const ssize_t r = ::read(static_cast<MadeCookie*>(c)->fd, buf, size);
        if (r >= 0 || errno != EINTR) return r;
    }
}

ssize_t MadeWrite(void* c, const char* buf, size_t size) {
    const int fd = static_cast<MadeCookie*>(c)->fd;
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::write(fd, buf + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done ? ssize_t(done) : -1;
        done += size_t(r);
    }
    return ssize_t(done);
}

int MadeSeek(void* c, off64_t* pos, int whence) {
    const off_t r = ::lseek(static_cast<MadeCookie*>(c)->fd, off_t(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int MadeClose(void* c) {
    auto* k = static_cast<MadeCookie*>(c);
    GiveMadeInPlaceItsMode(k->fd);
    const int r = ::close(k->fd);
    delete k;
    return r;
}

// A binary writer stream over the descriptor, which it owns from now on
// (closed when no stream can be made).
FILE* WriterOn(int fd, const std::string& plain, bool madeHere) {
    FILE* f = nullptr;
    if (!madeHere) {
        f = ::fdopen(fd, (plain + "b").c_str());
    } else {
        auto* cookie = new MadeCookie{fd};
        f = fopencookie(cookie, plain.c_str(), cookie_io_functions_t{MadeRead, MadeWrite, MadeSeek, MadeClose});
        if (!f) delete cookie;
    }
    if (!f) ::close(fd);
    return f;
}

// Text mode as on Windows over a binary stream: a stream of the same mode
// that turns "\n" into CR LF on its way out and back on its way in.
FILE* InTextMode(FILE* f, const std::string& plain) {
    if (!f) return nullptr;
    auto* cookie = new TextCookie{f};
    cookie_io_functions_t io{TextRead, TextWrite, TextSeek, TextClose};
    FILE* wrapped = fopencookie(cookie, plain.c_str(), io);
    if (!wrapped) {
        std::fclose(f);
        delete cookie;
    }
    return wrapped;
}

}  // namespace

namespace {

FILE* OpenStream(std::string_view winPath, const char* mode) {
    const bool binary = std::string_view(mode ? mode : "").find('b') != std::string_view::npos;
    std::string plain = PlainMode(mode);
    // 'x' (with 'w'): the file is made here and now, never one already there.
    const size_t x = plain.find('x');
    const bool exclusive = x != std::string::npos;
    if (exclusive) plain.erase(x, 1);
    if (plain.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    const bool reading = plain[0] == 'r';
    const bool update = plain.find('+') != std::string::npos;
    if (IsHeldFile(winPath)) {
        const int fd = reading && !update ? OpenHeldFile(winPath, kOpenRead) : -1;
        if (fd < 0 && (!reading || update)) errno = EACCES;
        FILE* f = fd < 0 ? nullptr : RawReaderOn(fd, false);
        return !f || binary ? f : InTextMode(f, plain);
    }
    std::string p = ToLinuxPath(winPath);
    const bool writes = !reading || update;
    if (writes && plain[0] != 'w' && plain[0] != 'a' && plain[0] != 'r') {
        errno = EINVAL;
        return nullptr;
    }
    // As FileOpen: a writer reaches its name through the folders'
    // descriptors, each level judged, and the process's own files are never
    // reached through a link.
    WalkedName walked;
    if (!writes) {
        if (!WalkTo(p, LastLink::Follow, walked)) {
            if (WalkMetForeignLink()) NoteReadRefused(winPath);
            return nullptr;
        }
    } else {
        const bool keepLink = exclusive || IsListedWorkFileAt(p) || InTempFolderAt(p);
        if (!WalkTo(p, keepLink ? LastLink::Keep : LastLink::Follow, walked)) return nullptr;
        if (walked.lastWasLink) p = walked.spelt;
        struct stat st;
        if (::fstatat(walked.folder, walked.name.c_str(), &st, 0) == 0 && !(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return nullptr;
        }
    }
    int fd = -1;
    bool made = false;
    if (reading && !update) {
        fd = ::openat(walked.folder, walked.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } else if (reading) {
        fd = ::openat(walked.folder, walked.name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } else {
        // Writers stay plain streams (their descriptor is theirs to use),
        // opened at the name as it was judged.
        if (!MayChangeFileAt(p)) return nullptr;
        if (plain[0] == 'a' && RefuseAppendFolder(walked.folder, p, winPath)) return nullptr;
        const int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | O_NONBLOCK |
                          (plain[0] == 'a' ? O_APPEND : O_TRUNC) | (exclusive ? O_EXCL : 0);
        fd = OpenAsAsked(walked, flags, made);
    }
    if (fd < 0) {
        if (errno == ENXIO) NoteNotAFile(winPath);
        return nullptr;
    }
    if (!OnlyAFile(fd, winPath)) return nullptr;
    FILE* f = nullptr;
    if (reading) {
        f = RawReaderOn(fd, update);
    } else {
        if (plain[0] == 'a' && RefuseAnotherUsersLog(fd, winPath)) return nullptr;
        // Widened at its close, once written; a log stays the user's alone.
        f = WriterOn(fd, plain, made && plain[0] != 'a');
    }
    if (!f || binary) return f;
    return InTextMode(f, plain);
}

}  // namespace

FILE* StreamOpen(std::string_view winPath, const char* mode) {
    FILE* f = OpenStream(winPath, mode);
    if (!f) {
        const int err = errno;
        NoteFileFailure(winPath, err);
        errno = err;
    } else {
        NoteFileOpened(winPath);
    }
    return f;
}

FILE* StreamOnFile(int fd, const char* mode) {
    const bool binary = std::string_view(mode ? mode : "").find('b') != std::string_view::npos;
    const std::string plain = PlainMode(mode);
    if (fd < 0 || plain.empty() || plain[0] == 'r') {
        if (fd >= 0) ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE* f = WriterOn(fd, plain, TakeMadeInPlace(fd));
    if (!f || binary) return f;
    return InTextMode(f, plain);
}

namespace {
// A look at a name: another's link on the way says nothing of whether
// anything is there, so the look is said as a read refused, never taken
// as "missing" without a word.
bool LookAt(std::string_view winPath, struct stat& st) {
    if (StatWin(winPath, st)) return true;
    if (WalkMetForeignLink()) NoteReadRefused(winPath);
    return false;
}
}  // namespace

bool FileExists(std::string_view winPath) {
    if (IsHeldFile(winPath)) return true;
    struct stat st;
    return LookAt(winPath, st);
}

bool DirectoryExists(std::string_view winPath) {
    struct stat st;
    return LookAt(winPath, st) && S_ISDIR(st.st_mode);
}

bool DirectoryStands(std::string_view winPath) {
    struct stat st;
    return StatWin(winPath, st) && S_ISDIR(st.st_mode);
}

bool IsFileReadOnly(std::string_view winPath) {
    if (IsHeldFile(winPath)) return true;
    struct stat st;
    return StatWin(winPath, st) && !(st.st_mode & S_IWUSR);
}

namespace {
// The file a change of its mode or times reaches (WriteTargetAt), walked
// to and stat'ed.
bool ChangeTargetOf(std::string_view winPath, WalkedName& w, struct stat& st) {
    std::string named = ToLinuxPath(winPath);
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    return WalkTo(named, LastLink::Follow, w) && ::fstatat(w.folder, w.name.c_str(), &st, 0) == 0 &&
           MayChangeFileAt(w.lastWasLink ? w.spelt : named);
}

// The Linux form of a Windows path, no slash at its end.
std::string Unslashed(std::string_view winPath) {
    std::string p = ToLinuxPath(winPath);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
}  // namespace

bool SetFileReadOnly(std::string_view winPath, bool readOnly) {
    // What is held stays read-only; the folder's name is not its file.
    if (IsHeldFile(winPath)) return readOnly;
    struct stat st;
    WalkedName w;
    if (!ChangeTargetOf(winPath, w, st)) return false;
    mode_t m = st.st_mode & 07777;
    m = readOnly ? (m & ~mode_t(0222)) : (m | S_IWUSR);
    return ::fchmodat(w.folder, w.name.c_str(), m, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

// A work file of this process from the folder it was made in, whatever
// has become of the folder's name (work_files.h).
bool HeldWork(int folder, std::string name, const std::string& linuxPath, WalkedName& w) {
    w = WalkedName();
    if (folder < 0) return false;
    w.folder = folder;
    w.name = std::move(name);
    w.spelt = linuxPath;
    return true;
}

// Where a file call reaches a path's last name: a work file of this
// process from its folder (held: so), any other name by a walk.
bool WalkToWork(const std::string& linuxPath, WalkedName& w, bool& held) {
    std::string name;
    const int folder = WorkFileFolderAt(linuxPath, name);
    held = HeldWork(folder, std::move(name), linuxPath, w);
    return held || WalkTo(linuxPath, LastLink::Keep, w);
}
bool WalkToWorkWin(std::string_view winPath, std::string& linuxPath, WalkedName& w, bool& held) {
    std::string name;
    const int folder = WorkFileFolder(winPath, name, linuxPath);
    while (linuxPath.size() > 1 && linuxPath.back() == '/') linuxPath.pop_back();
    held = HeldWork(folder, std::move(name), linuxPath, w);
    return held || WalkTo(linuxPath, LastLink::Keep, w);
}

std::string_view FolderPart(std::string_view path, char sep) {
    const size_t at = path.rfind(sep);
    return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

// The target beside a work file reached from the work file's own folder:
// the operation walked it once. beside: the caller spells both in one
// folder.
bool WalkToTarget(const WalkedName& work, bool beside, const std::string& dst, WalkedName& w) {
    if (!beside) return WalkTo(dst, LastLink::Keep, w);
    const int folder = ::fcntl(work.folder, F_DUPFD_CLOEXEC, 0);
    const size_t slash = dst.rfind('/');
    return HeldWork(folder, slash == std::string::npos ? dst : dst.substr(slash + 1), dst, w);
}

bool DeleteWalked(const std::string& p, const WalkedName& w) {
    struct stat st;
    if (::fstatat(w.folder, w.name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR) || !MayChangeFileAt(p)) return false;
    if (::unlinkat(w.folder, w.name.c_str(), 0) != 0) return false;
    // Gone: no longer a working file this process could leave behind.
    ReleaseWorkFileAt(p);
    return true;
}

}  // namespace

bool DeleteFileAt(std::string_view winPath) {
    if (IsHeldFile(winPath)) return LetGoHeldFile(winPath);
    std::string p;
    WalkedName w;
    bool held;
    return WalkToWorkWin(winPath, p, w, held) && DeleteWalked(p, w);
}

bool MoveFileTo(std::string_view from, std::string_view to) {
    struct stat st;
    std::string src;
    const std::string dst = Unslashed(to);
    WalkedName ws, wd;
    bool made;
    if (!WalkToWorkWin(from, src, ws, made) || ::fstatat(ws.folder, ws.name.c_str(), &st, 0) != 0 || RenameFails())
        return false;
    if (!WalkToTarget(ws, made && EqualsNoCase(FolderPart(from, '\\'), FolderPart(to, '\\')), dst, wd)) return false;
    // A work file of this process's, born the user's alone, takes its final
    // mode before it has a name others look for: the new name replaces
    // nothing.
    if (made && S_ISREG(st.st_mode)) {
        const int fd = ::openat(ws.folder, ws.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            (void)GiveFinalMode(fd, nullptr);
            ::close(fd);
        }
    }
    // The check and the move are one step for an ending signal: one that
    // comes meanwhile is taken after the move.
    EndingSignalsHeld held;
    if (!MayChangeFileAt(src) || !MayChangeFileAt(dst)) return false;
    BeforeRename(dst);
    // The system refuses an existing target in the same step as the move:
    // a file that takes the name meanwhile is never replaced.
    if (::renameat2(ws.folder, ws.name.c_str(), wd.folder, wd.name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
        // A file system without that kind of rename: a second name, which
        // cannot be made over an existing one, then the first goes.
        if (!S_ISREG(st.st_mode) || ::linkat(ws.folder, ws.name.c_str(), wd.folder, wd.name.c_str(), 0) != 0)
            return false;
        if (::unlinkat(ws.folder, ws.name.c_str(), 0) != 0) {
            ::unlinkat(wd.folder, wd.name.c_str(), 0);
            return false;
        }
    }
    // Under its new name it is no work file to sweep.
    ReleaseWorkFileAt(src);
    return true;
}

bool SyncFile(int fd) {
    if (StepFails(g_syncsBeforeFailure)) {
        errno = EIO;
        return false;
    }
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A file system that keeps nothing to sync (a pipe, some special
        // files) is not a failure.
        return errno == EINVAL || errno == EROFS;
    }
    return true;
}

bool SyncFolderOf(std::string_view winPath) { return SyncFolderAt(ToLinuxPath(winPath)); }

bool SyncFolderAt(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    WalkedName w;
    if (!WalkTo(p, LastLink::Keep, w)) return false;
    return SyncFolderOfWalked(w);
}

bool SyncFolderOfWalked(const WalkedName& w) {
    // The walked folder is held O_PATH, which syncs nothing: opened anew
    // from itself.
    const int fd = ::openat(w.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = SyncFile(fd);
    ::close(fd);
    return ok;
}

namespace {

// The new copy ws (at src) takes the place of wd (at dst).
bool ReplaceWalked(const std::string& src, const WalkedName& ws, const std::string& dst, const WalkedName& wd) {
    struct stat st;
    // A link never takes a target's place: the target would name whatever
    // file the link's maker chose.
    if (::fstatat(ws.folder, ws.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (!MayChangeFileAt(src) || !MayChangeFileAt(dst)) return false;
    // The new copy was born the user's alone; it takes its final mode now,
    // written and before it has the name (new_files.h): a replaced file of
    // the user's own passes on its mode and group (a private settings file
    // stays private, one the group may write stays the group's), another's
    // no more than the umask allows, a link or nothing at the name none.
    // A failed chmod keeps it narrow and still lets the new content in.
    struct stat old;
    const bool replaces = ::fstatat(wd.folder, wd.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // The bytes first, then the name: a crash never leaves the target
    // naming a file whose content is not on the disk yet.
    if (S_ISREG(st.st_mode)) {
        int fd = ::openat(ws.folder, ws.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        (void)GiveFinalMode(fd, replaces ? &old : nullptr);
        bool synced = SyncFile(fd);
        ::close(fd);
        if (!synced) return false;
    }
    {
        // Asked again with the signals held: one that came during the sync
        // keeps the target as it was, one that comes now waits for the
        // rename.
        EndingSignalsHeld held;
        if (!MayChangeFileAt(src) || !MayChangeFileAt(dst)) return false;
        BeforeRename(dst);
        if (RenameFails()) {
            errno = EIO;
            return false;
        }
        if (::renameat(ws.folder, ws.name.c_str(), wd.folder, wd.name.c_str()) != 0) return false;
    }
    // It has become the file it replaced: never swept from now on.
    ReleaseWorkFileAt(src);
    (void)SyncFolderOfWalked(wd);  // the content is in place; the entry follows with the next sync
    return true;
}

}  // namespace

bool ReplaceFileWith(std::string_view from, std::string_view to) {
    std::string src;
    WalkedName ws, wd;
    bool held;
    const std::string dst = ToLinuxPath(to);
    return WalkToWorkWin(from, src, ws, held) &&
           WalkToTarget(ws, held && EqualsNoCase(FolderPart(from, '\\'), FolderPart(to, '\\')), dst, wd) &&
           ReplaceWalked(src, ws, dst, wd);
}

bool ReplaceFileWithAt(std::string src, const std::string& dst) {
    while (src.size() > 1 && src.back() == '/') src.pop_back();
    WalkedName ws, wd;
    bool held;
    // A relative target lies in the current folder, as a work file made
    // beside it does.
    const std::string whole = dst.starts_with('/') ? dst : AbsoluteLinuxPath(dst);
    return WalkToWork(src, ws, held) &&
           WalkToTarget(ws, held && FolderPart(src, '/') == FolderPart(whole, '/'), dst, wd) &&
           ReplaceWalked(src, ws, dst, wd);
}

bool ReadFileWhole(std::string_view winPath, std::string& out) {
    out.clear();
    int fd = FileOpen(winPath, kOpenRead);
    // Only a file that is not there reads as empty: another's link on the
    // way, or a folder on the way the user may not enter, says nothing of
    // whether it is there; not read, which is no empty file.
    if (fd < 0) return errno == ENOENT && !WalkMetForeignLink() && !FileExists(winPath);
    char buf[8192];
    long n;
    while ((n = FileRead(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    if (n < 0) NoteFileFailure(winPath, errno);
    FileClose(fd);
    return n == 0;
}

bool WriteFileReplacing(std::string_view target, std::string_view bytes) {
    // Made anew beside the target and listed at once: a process killed
    // while writing it leaves nothing the next start does not sweep.
    std::string work;
    const int fd = NewWorkFile(target, ".~wr", work);
    if (fd < 0) {
        NoteFileFailure(target, errno);
        return false;
    }
    // The call that failed says why (a full disk, a read-only file system),
    // noted for the target: the work file is gone by the time it is said.
    errno = 0;
    bool ok = FileWrite(fd, bytes.data(), bytes.size()) == long(bytes.size());
    int err = ok ? 0 : errno != 0 ? errno : EIO;
    if (FileClose(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !ReplaceFileWith(work, target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        DeleteFileAt(work);
        NoteFileFailure(target, err);
        errno = err;
    }
    return ok;
}

namespace {
// Everything left to read of `in` written to `out`; false on a failed read
// or write.
bool CopyToEnd(int in, int out) {
    char buf[65536];
    for (;;) {
        const long n = FileRead(in, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0 || FileWrite(out, buf, size_t(n)) != n) return false;
    }
}
}  // namespace

bool KeepBackupBeside(std::string_view file, std::string_view backup, std::string& made) {
    made.clear();
    struct stat st;
    WalkedName from;
    if (!StatWin(file, st, nullptr, &from) || !S_ISREG(st.st_mode) || StepFails(g_backupsBeforeFailure)) return false;
    const std::string stem = ToLinuxPath(backup);
    std::string work;
    // A second name of the file, where the file system gives one: of the
    // file a link of the user's own at its name leads to (the walk judged
    // it), from the folder the walk reached.
    bool noSecondNames = false;
    int fd = NewWorkFileMadeBy(stem, ".~wr", work, [&](int folder, const std::string& name) {
        if (::linkat(from.folder, from.name.c_str(), folder, name.c_str(), 0) != 0) {
            if (errno != EEXIST) noSecondNames = true;
            return -1;
        }
        return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0 && !noSecondNames) return false;
    if (fd < 0) {
        // A copy, into a work file made for it.
        int in = FileOpen(file, kOpenRead);
        if (in < 0) return false;
        fd = NewWorkFileAt(stem, ".~wr", work);
        if (fd < 0) {
            FileClose(in);
            return false;
        }
        // No more open than the file, as a second name of it would be.
        CapFinalMode(fd, st.st_mode);
        bool ok = CopyToEnd(in, fd);
        FileClose(in);
        ok = SyncFile(fd) && ok;
        if (!ok) {
            FileClose(fd);
            DeleteWorkFileAt(work);
            return false;
        }
    }
    FileClose(fd);
    made = ToWindowsPath(work);
    return true;
}

bool KeepBackupAs(std::string_view file, std::string_view backup) {
    struct stat st;
    WalkedName from;
    if (!StatWin(file, st, nullptr, &from) || !S_ISREG(st.st_mode) || StepFails(g_backupsBeforeFailure)) return false;
    std::string dst = ToLinuxPath(backup);
    WalkedName to;
    if (!MayChangeFileAt(dst) || !WalkTo(dst, LastLink::Keep, to)) return false;
    if (::linkat(from.folder, from.name.c_str(), to.folder, to.name.c_str(), 0) == 0) return true;
    if (errno == EEXIST) return false;
    // No second names here: a copy.
    int in = FileOpen(file, kOpenRead);
    if (in < 0) return false;
    int out = FileOpen(backup, kOpenWrite | kOpenCreate | kOpenCreateNew);
    if (out < 0) {
        FileClose(in);
        return false;
    }
    // No more open than the file, as a second name of it would be.
    CapFinalMode(out, st.st_mode);
    bool ok = CopyToEnd(in, out);
    FileClose(in);
    ok = SyncFile(out) && ok;
    ok = FileClose(out) == 0 && ok;
    if (!ok) ::unlinkat(to.folder, to.name.c_str(), 0);
    return ok;
}

bool CreateFolder(std::string_view winPath) {
    const std::string p = Unslashed(winPath);
    WalkedName w;
    return MayChangeFileAt(p) && WalkTo(p, LastLink::Keep, w) && ::mkdirat(w.folder, w.name.c_str(), 0777) == 0;
}

bool MakeFolderIfMissing(std::string_view winPath) {
    return DirectoryStands(winPath) || CreateFolder(winPath) || DirectoryStands(winPath);
}

bool RemoveFolder(std::string_view winPath) {
    const std::string p = Unslashed(winPath);
    WalkedName w;
    return MayChangeFileAt(p) && WalkTo(p, LastLink::Keep, w) &&
           ::unlinkat(w.folder, w.name.c_str(), AT_REMOVEDIR) == 0;
}

bool GetFileTimesAt(std::string_view winPath, FileTimes& out) {
    struct stat st;
    WalkedName w;
    if (!StatWin(winPath, st, nullptr, &w)) return false;
    out = TimesOf(w.folder, w.name.c_str(), AT_SYMLINK_NOFOLLOW, st);
    return true;
}

bool GetFileTimesOf(int fd, FileTimes& out) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    out = TimesOf(fd, "", AT_EMPTY_PATH, st);
    return true;
}

bool SetFileTimesAt(std::string_view winPath, const FileTimes& times) {
    struct stat st;
    WalkedName w;
    if (!ChangeTargetOf(winPath, w, st)) return false;
    int64_t write = times.write;
    if (times.creation != 0 && times.creation < write) write = times.creation;
    struct timespec ts[2] = {FromFileTime(times.access), FromFileTime(write)};
    if (times.access == 0) ts[0].tv_nsec = UTIME_OMIT;
    if (times.write == 0 && times.creation == 0) ts[1].tv_nsec = UTIME_OMIT;
    return ::utimensat(w.folder, w.name.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative '*' matcher over bytes; letters compared without case.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '.')) ++p;
    return p == pattern.size();
}

std::vector<FindEntry> FindFiles(std::string_view winPattern) {
    std::vector<FindEntry> out;
    SplitPathResult sp = SplitPath(winPattern);
    std::string dirWin = sp.drive + sp.dir;
    std::string pattern = sp.fname + sp.ext;
    std::string dirLinux = dirWin.empty() ? "." : ToLinuxPath(dirWin);
    while (dirLinux.size() > 1 && dirLinux.back() == '/') dirLinux.pop_back();
    const int fd = OpenFolderToRead(dirLinux);
    if (fd < 0) {
        if (WalkMetForeignLink()) NoteReadRefused(dirWin);
        return out;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return out;
    }
    while (dirent* e = ::readdir(d)) {
        std::string name = Utf8ToCp932(e->d_name);
        if (!WildcardMatch(pattern, name)) continue;
        // An entry is taken as stat(2) takes it: a link of the user's own
        // for where it leads, another's for nothing.
        struct stat st;
        WalkedName w;
        const char* at = e->d_name;
        int from = ::dirfd(d);
        if (::fstatat(from, at, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            if (!WalkTo(dirLinux + "/" + e->d_name, LastLink::Follow, w) ||
                ::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            from = w.folder;
            at = w.name.c_str();
        }
        FindEntry fe;
        fe.name = name;
        fe.isDirectory = S_ISDIR(st.st_mode);
        fe.readOnly = !(st.st_mode & S_IWUSR);
        fe.size = uint64_t(st.st_size);
        fe.times = TimesOf(from, at, AT_SYMLINK_NOFOLLOW, st);
        out.push_back(std::move(fe));
    }
    ::closedir(d);
    return out;
}

}  // namespace qrx
