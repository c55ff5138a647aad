#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "platform/write_operation_p.h"

namespace qrx {

namespace {

// A descriptor opened without waiting, kept only when it is a regular
// file (a pipe is never waited on), and blocking again then; else -1 with
// errno ENXIO.
int OnlyRegularFile(int fd) {
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// The file opened to be asked of or read-locked: reached as reads are
// (folder_walk.h).
int OpenForLock(std::string_view winPath) {
    return OnlyRegularFile(OpenWalked(ToLinuxPath(winPath), LastLink::Follow, O_RDONLY | O_NONBLOCK));
}

// A rewrite holds the lock for a few milliseconds; a holder that keeps it
// for seconds has hung, and the write fails rather than wait on it.
constexpr int kRewriteWaitMs = 5000;
// How many full waits a taker spends on holders that keep writing.
constexpr int kRewritesWaitedThrough = 6;
std::atomic<int> g_rewriteWaitMs{0};

// Whether the name (as the lock takes it: never followed) still stands for
// the open file.
bool NamesFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && StatWalked(path, b, LastLink::Keep) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool StandsAt(const std::string& path, struct stat& st) { return StatWalked(path, st, LastLink::Keep); }

// The folder the name stands in, when the name is the file of fd (a
// descriptor of its own, the caller's to close), or -1. The folder, not
// the path, is where the rewrite makes and renames its new copy: another
// folder put at the path meanwhile receives nothing.
int FolderNaming(int fd, const std::string& path) {
    WalkedName w;
    struct stat a, b;
    if (::fstat(fd, &a) != 0 || !WalkTo(path, LastLink::Keep, w)) return -1;
    if (::fstatat(w.folder, w.name.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return -1;
    return ::fcntl(w.folder, F_DUPFD_CLOEXEC, 0);
}

bool SameFile(int fd, const struct stat& st) {
    struct stat a;
    return ::fstat(fd, &a) == 0 && a.st_dev == st.st_dev && a.st_ino == st.st_ino;
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Opens the file to lock it; -1 with errno ENOENT when it is missing,
// ENXIO when what stands at the name is no file (a pipe is never waited
// on). The name is opened as it was judged, from its folder walked anew: a
// link put at it or on the way meanwhile fails it.
int OpenToRewrite(const std::string& path) {
    // Written to is best (some network file systems lock only such a file);
    // a file of another owner still takes a lock when only read.
    int fd = OpenWalked(path, LastLink::Keep, O_RDWR | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS) && !WalkMetForeignLink())
        fd = OpenWalked(path, LastLink::Keep, O_RDONLY | O_NONBLOCK);
    return OnlyRegularFile(fd);
}

// The folder of a missing file, opened to be locked, walked as the file is.
int OpenFolderToLock(const std::string& path) {
    WalkedName w;
    if (!WalkTo(path, LastLink::Keep, w)) return -1;
    return ::openat(w.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

enum class Locked { Yes, Kept, Error, Replaced };

// A waiter marks the file with a read lock on one byte past the whole-file
// range (an open-file-description lock, a kind apart from flock). A taker
// that comes while another is marked lets that one go first, so a program
// that rewrites a file again and again never shuts another out for good.
struct flock WaitMarkLock(short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(kWholeFileLockEnd);
    fl.l_len = 1;
    return fl;
}

bool SetWaitMark(int fd, bool on) {
    struct flock fl = WaitMarkLock(on ? F_RDLCK : F_UNLCK);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool OtherIsWaiting(int fd) {
    struct flock fl = WaitMarkLock(F_WRLCK);  // meets any other's mark
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// How long a taker lets a marked waiter go first: far more than a waiter's
// pause between tries, far less than the whole wait.
constexpr std::chrono::milliseconds kTurnMs(250);

// Whether two Linux paths name one file the way Windows names do: letters
// of either case alike.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// What a path stands for now: its file, or the folder of a missing one.
FileIdentity IdentityAt(const std::string& path) {
    struct stat st;
    if (!StandsAt(path, st) && !StatWalked(FolderOfPath(path), st)) return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// Locks the descriptor, waiting until the deadline for another holder.
// Replaced when, meanwhile, the holder put a new file in place at the path
// (a rewrite finished): fd's file, or, when fd is the folder of a missing
// file, a file of that name in any spelling (the name resolves elsewhere).
template <typename Resolve>
Locked LockBefore(int fd, const std::string& path, bool folder, std::chrono::steady_clock::time_point deadline,
                  const Resolve& resolve) {
    using Clock = std::chrono::steady_clock;
    // Another's turn first: until its mark goes (it took the lock, or gave up).
    const Clock::time_point turnEnd = std::min(deadline, Clock::now() + kTurnMs);
    while (OtherIsWaiting(fd) && Clock::now() < turnEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::chrono::microseconds pause(100);
    bool marked = false;
    auto done = [&](Locked how) {
        if (marked) SetWaitMark(fd, false);
        return how;
    };
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return done(Locked::Yes);
        if (errno == EINTR) continue;
        // A file system that keeps no locks at all: the rewrite goes on
        // unlocked, as it did before locks were taken.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return done(Locked::Yes);
        if (errno != EWOULDBLOCK) return done(Locked::Error);
        // Told to end meanwhile: nothing is written any more.
        if (EndingSignal()) return done(Locked::Error);
        struct stat st;
        if (folder ? StandsAt(path, st) || resolve() != path : !NamesFile(fd, path)) return done(Locked::Replaced);
        if (Clock::now() >= deadline) return done(Locked::Kept);
        if (!marked) marked = SetWaitMark(fd, true);
        // Short steps: a holder lets go within milliseconds.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

}  // namespace

// A lock this thread holds; every FileRewriteLock of the thread that takes
// the same file shares it.
struct FileRewriteLock::Hold {
    // The locked file's descriptor; for a missing file, its folder's (a
    // missing file has nothing to lock, and one made to be locked would
    // show readers an empty file).
    int fd = -1;
    int folder = -1;  // the folder the file was found in, held
    bool missing = false;
    std::string path;    // Linux path of the file
    std::string target;  // its Windows path, for the writers
    FileKind kind = FileKind::Settings;
    std::thread::id thread;
    int depth = 0;
    std::vector<std::string> workFiles;  // handed out, not yet in place
};

namespace {

std::mutex g_holdsMutex;
std::list<FileRewriteLock::Hold*>& Holds() {
    static std::list<FileRewriteLock::Hold*> holds;
    return holds;
}
std::atomic<int> g_waitsRunOut{0};

// A hold of this thread on the file, or on the folder of a missing file in
// the same folder (its lock is shared: the descriptor is duplicated).
// Called with the mutex held.
FileRewriteLock::Hold* HeldByThisThread(const std::string& path, bool folderToo, int* folderFd) {
    struct stat now;
    const bool exists = StandsAt(path, now);
    struct stat folder;
    const bool folderKnown = folderToo && StatWalked(FolderOfPath(path), folder);
    for (FileRewriteLock::Hold* h : Holds()) {
        if (h->thread != std::this_thread::get_id()) continue;
        if (exists ? !h->missing && SameFile(h->fd, now) : h->missing && SameNameNoCase(h->path, path)) return h;
        if (!exists && folderKnown && h->missing && SameFile(h->fd, folder)) *folderFd = h->fd;
    }
    return nullptr;
}

}  // namespace

void SetRewriteLockWaitForTest(int ms) { g_rewriteWaitMs = ms > 0 ? ms : 0; }

int RewriteLockWaitsRunOut() { return g_waitsRunOut.load(); }

bool FileRewriteLock::Take(std::string_view winPath, FileKind kind) {
    Release();
    // Told to end, the program rewrites nothing, and nobody is left to be
    // told of it.
    if (EndingSignal()) {
        errno = ECANCELED;
        return false;
    }
    // The lock is taken on the name the write will use: each step of the
    // path found without regard to case, a link of the user's own followed
    // (WriteTargetAt). A missing file's name is resolved again once its
    // folder is locked: another program may have made it meanwhile under
    // another spelling. Empty: another's link stands there now.
    const auto resolve = [winPath] {
        std::string to;
        return WriteTargetAt(ToLinuxPath(winPath), to) ? to : std::string();
    };
    const std::string named = ToLinuxPath(winPath);
    std::string path = resolve();
    // Another's link in a folder others can write steers no write: the
    // file is not written, and said so with that cause.
    const auto refuse = [&] {
        NoteLinkRefused(winPath, kind);
        errno = EACCES;
        return false;
    };
    if (path.empty()) return refuse();
    const std::string target = path == named ? std::string(winPath) : ToWindowsPath(path);
    {
        // Held by this thread already: shared, no wait.
        std::lock_guard<std::mutex> g(g_holdsMutex);
        if (Hold* h = HeldByThisThread(path, false, nullptr)) {
            ++h->depth;
            held_ = h;
            return true;
        }
    }
    const int full = g_rewriteWaitMs.load() > 0 ? g_rewriteWaitMs.load() : kRewriteWaitMs;
    const int waitMs = write_operation_detail::WaitMsFor(path, IdentityAt(path), full);
    // The wait runs out when one holder keeps the file that long: a holder
    // that goes on putting new copies in place is writing, not hung, and
    // each copy gives the wait its full length again, up to a bound.
    const auto begun = std::chrono::steady_clock::now();
    const auto bound = begun + std::chrono::milliseconds(waitMs) * kRewritesWaitedThrough;
    auto deadline = begun + std::chrono::milliseconds(waitMs);
    // Why, said with the file: another program keeps it, or what the
    // failing call met.
    auto fail = [&](bool kept, int err = 0) {
        // A file the run gave up on already fails without a wait, uncounted.
        if (kept && waitMs > 0) {
            ++g_waitsRunOut;
            write_operation_detail::WaitedInVain(path, IdentityAt(path));
        }
        Failure why;
        if (kept) {
            why.file = target;
            why.cause = Cause::Locked;
            why.err = EWOULDBLOCK;
        } else {
            why = FailureOf(target, err, true);
        }
        NoteFileNotWritten(why, kind);
        errno = err ? err : EWOULDBLOCK;
        return false;
    };
    for (;;) {
        int fd = OpenToRewrite(path);
        if (fd < 0 && errno == ENXIO) {
            NoteNotAFile(target);
            return fail(false, ENXIO);
        }
        if (fd < 0 && WalkMetForeignLink()) return refuse();
        if (fd < 0 && errno == ELOOP) {
            // A link took the name since it was judged: judged anew.
            path = resolve();
            if (path.empty()) return refuse();
            if (std::chrono::steady_clock::now() >= bound) return fail(false, ELOOP);
            continue;
        }
        bool missing = false;
        Locked got = Locked::Error;
        if (fd >= 0) {
            got = LockBefore(fd, path, false, deadline, resolve);
        } else if (errno == ENOENT) {
            // A missing file: its folder is locked until the file is put in
            // place. A folder this thread holds so already shares its lock.
            missing = true;
            int shared = -1;
            {
                std::lock_guard<std::mutex> g(g_holdsMutex);
                HeldByThisThread(path, true, &shared);
            }
            if (shared >= 0) {
                fd = ::fcntl(shared, F_DUPFD_CLOEXEC, 0);
                got = fd >= 0 ? Locked::Yes : Locked::Error;
            } else {
                fd = OpenFolderToLock(path);
                if (fd >= 0) got = LockBefore(fd, path, true, deadline, resolve);
            }
        }
        if (fd < 0) return fail(false, errno);  // no folder, or one that cannot be read
        // Had on what the name still stands for: the file, or no file in any
        // spelling. A file put in place meanwhile is locked next.
        struct stat st;
        int folder = -1;
        if (got == Locked::Yes) {
            if (!missing)
                folder = FolderNaming(fd, path);
            else if (!StandsAt(path, st) && errno == ENOENT && resolve() == path)
                folder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        if (folder >= 0) {
            auto* h = new Hold;
            h->fd = fd;
            h->folder = folder;
            h->missing = missing;
            h->path = path;
            h->target = target;
            h->kind = kind;
            h->thread = std::this_thread::get_id();
            h->depth = 1;
            {
                std::lock_guard<std::mutex> g(g_holdsMutex);
                Holds().push_back(h);
            }
            held_ = h;
            write_operation_detail::LockHad(path);
            return true;
        }
        ::close(fd);
        if (got == Locked::Replaced || got == Locked::Yes) path = resolve();
        if (path.empty()) return refuse();
        if (got == Locked::Replaced) {
            deadline = std::min(bound, std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
            continue;
        }
        if (got != Locked::Yes) return fail(got == Locked::Kept, got == Locked::Kept ? 0 : errno);
        if (std::chrono::steady_clock::now() >= deadline) return fail(true);
    }
}

void FileRewriteLock::Release() {
    Hold* h = held_;
    if (!h) return;
    held_ = nullptr;
    {
        std::lock_guard<std::mutex> g(g_holdsMutex);
        if (--h->depth > 0) return;
        Holds().remove(h);
    }
    // A work file not put in place goes with the hold.
    for (const std::string& w : h->workFiles)
        if (!DeleteFileAt(w)) ReleaseWorkFile(w);
    ::close(h->fd);  // the lock goes with the descriptor
    if (h->folder >= 0) ::close(h->folder);
    delete h;
}

std::string FileRewriteLock::Target() const { return held_ ? held_->target : std::string(); }

bool FileRewriteLock::FileMissing() const { return held_ && held_->missing; }

bool FileRewriteLock::ReadHeld(std::string& out) const {
    out.clear();
    if (!held_) {
        errno = EBADF;
        return false;
    }
    if (held_->missing) return true;
    if (::lseek(held_->fd, 0, SEEK_SET) != 0) return false;
    char buf[8192];
    long n;
    while ((n = FileRead(held_->fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return n == 0;
}

int FileRewriteLock::NewWorkFile(std::string& work) {
    work.clear();
    if (!held_) {
        errno = EBADF;
        return -1;
    }
    // Beside the held file, made anew under a name nobody can foresee: no
    // file or link another left there is ever written through.
    const int fd = qrx::NewWorkFileIn(held_->folder, held_->target, ".~wr", work);
    if (fd >= 0) held_->workFiles.push_back(work);
    return fd;
}

std::string FileRewriteLock::WorkFile() {
    std::string work;
    const int fd = NewWorkFile(work);
    if (fd >= 0) ::close(fd);
    return work;
}

bool FileRewriteLock::PutInPlace(std::string_view work) {
    if (!held_) {
        DeleteFileAt(work);
        return false;
    }
    Hold& h = *held_;
    // errno says why, past the clean-up.
    auto fail = [&] {
        const int err = errno;
        DeleteFileAt(work);
        NoteFileNotWritten(FailureOf(h.target, err, true), h.kind);
        errno = err;
        return false;
    };
    // The new copy is locked before it takes the name: a process that
    // opens the name meanwhile meets it locked and waits.
    // Opened in the folder it was made in: the path may lead elsewhere now.
    std::string name;
    int fd = -1;
    if (const int in = WorkFileFolderAt(ToLinuxPath(work), name); in >= 0) {
        fd = ::openat(in, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ::close(in);
    } else {
        fd = OpenWalked(ToLinuxPath(work), LastLink::Keep, O_RDONLY);
    }
    if (fd < 0) return fail();
    (void)::flock(fd, LOCK_EX | LOCK_NB);  // nobody else has this file yet
    // Under the very name the lock was taken on.
    if (!ReplaceFileWithAt(ToLinuxPath(work), h.path)) {
        ::close(fd);
        return fail();
    }
    ::close(h.fd);  // the old file's lock, or the folder's
    h.fd = fd;
    h.missing = false;
    h.workFiles.erase(std::remove(h.workFiles.begin(), h.workFiles.end(), std::string(work)), h.workFiles.end());
    write_operation_detail::FileWritten(h.target);
    return true;
}

bool FileRewriteLock::Rewrite(std::string_view bytes) {
    if (!held_) return false;
    std::string work;
    const int fd = NewWorkFile(work);
    if (fd < 0) {
        // A work list the temporary folder cannot hold is said apart, as
        // the temporary folder's fault: the file's place is not at fault.
        Failure why;
        why.file = held_->target;
        if (!WorkFileListFailed()) why = FailureOf(held_->target, errno, true);
        NoteFileNotWritten(why, held_->kind);
        return false;
    }
    int err = 0;
    bool ok = FileWrite(fd, bytes.data(), bytes.size()) == long(bytes.size());
    if (!ok) err = errno;
    if (FileClose(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        DeleteFileAt(work);
        NoteFileNotWritten(FailureOf(held_->target, err, true), held_->kind);
        return false;
    }
    return PutInPlace(work);
}

bool RewriteSharedFile(std::string_view winPath, std::string_view bytes) {
    FileRewriteLock lock;
    return lock.Take(winPath) && lock.Rewrite(bytes);
}

bool FileReadLock::Take(std::string_view winPath) {
    Release();
    const int fd = OpenForLock(winPath);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = off_t(kWholeFileLockEnd);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileReadLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
    fd_ = -1;
}

bool IsFileLockedByOther(std::string_view winPath) {
    const int fd = OpenForLock(winPath);
    if (fd < 0) return false;
    // Asks without taking: works on a file we may only read.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = off_t(kWholeFileLockEnd);  // a rewriter's wait mark is no lock on the file
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace qrx
