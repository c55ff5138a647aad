#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/winpath.h"

namespace qrx {

namespace {

int OpenForLock(std::string_view winPath) {
    const std::string path = ToLinuxPath(winPath);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// A rewrite holds the lock for a few milliseconds; a holder that keeps it
// for seconds has hung, and the write fails rather than wait on it.
constexpr int kRewriteWaitMs = 5000;
std::atomic<int> g_rewriteWaitMs{0};

bool NamesFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the file to lock it; a missing one is made empty (made tells).
int OpenToRewrite(const std::string& path, bool& made) {
    made = false;
    for (;;) {
        // Written to is best (some network file systems lock only such a
        // file); a file of another owner still takes a lock when only read.
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            made = true;
            return fd;
        }
        if (errno != EEXIST) return -1;  // no folder, or one that takes no file
        // Another writer made it first: that file is locked instead.
    }
}

}  // namespace

void SetRewriteLockWaitForTest(int ms) { g_rewriteWaitMs = ms > 0 ? ms : 0; }

bool FileRewriteLock::Take(std::string_view winPath) {
    Release();
    const std::string path = ToLinuxPath(winPath);
    const int waitMs = g_rewriteWaitMs.load() > 0 ? g_rewriteWaitMs.load() : kRewriteWaitMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::chrono::microseconds pause(100);
    for (;;) {
        bool made = false;
        const int fd = OpenToRewrite(path, made);
        if (fd < 0) return false;
        bool got = false;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                got = true;
                break;
            }
            if (errno == EINTR) continue;
            // A file system that keeps no locks at all: the rewrite goes on
            // unlocked, as it did before locks were taken.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
                got = true;
                break;
            }
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
            // Short steps: a holder lets go within milliseconds, and a
            // waiter that sleeps long loses its turn to every new writer.
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
        if (got && NamesFile(fd, path)) {
            fd_ = fd;
            made_ = made;
            path_ = path;
            return true;
        }
        ::close(fd);
        // Not had in time, or had on a file another writer has replaced
        // meanwhile (its new copy is locked next).
        if (!got || std::chrono::steady_clock::now() >= deadline) return false;
    }
}

void FileRewriteLock::Release() {
    if (fd_ < 0) return;
    // A file made only to be locked and left as it was goes again: a write
    // that failed or changed nothing leaves no file.
    struct stat st;
    if (made_ && NamesFile(fd_, path_) && ::fstat(fd_, &st) == 0 && st.st_size == 0) ::unlink(path_.c_str());
    ::close(fd_);  // the lock goes with the descriptor
    fd_ = -1;
    made_ = false;
    path_.clear();
}

bool FileReadLock::Take(std::string_view winPath) {
    Release();
    const int fd = OpenForLock(winPath);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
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
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace qrx
