/*
 * Makes files with the private mode 0600 and later sets, through the descriptor, the mode they
 * keep. Two tables under one mutex carry state between these stages: mode ceilings keyed by device
 * and inode, and descriptors of files made in place. CapFinalMode has to come before
 * GiveFinalMode, which uses up the ceiling. TakeMadeInPlace has to run while the descriptor is
 * still open, because it compares the file behind it with the one noted.
 */
#include "platform/new_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace qrx {

int MakeNewFileAt(int folder, const char* name, int flags) {
    return ::openat(folder, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
}

int OpenOrMakeFileAt(int folder, const char* name, int flags, bool& made) {
    made = false;
    flags &= ~(O_CREAT | O_EXCL);
    // Removed and made again by another between the two tries: tried again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        // Only a missing name leads on to making the file; any other failure, such as a link
        // refused by O_NOFOLLOW, goes back to the caller with its errno.
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = MakeNewFileAt(folder, name, flags);
        if (fd >= 0) {
            made = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

namespace {
// The umask as the kernel reports it; asked of the system call only where
// /proc is missing, which sets it for a moment.
mode_t CurrentUmask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        size_t have = 0;
        for (ssize_t n; have < sizeof buf - 1 && (n = ::read(fd, buf + have, sizeof buf - 1 - have)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            have += size_t(n);
        }
        ::close(fd);
        buf[have] = '\0';
        // The leading newline ties the match to the start of a line. The pattern is seven
        // characters long, so at + 7 is just past the colon; strtol skips the blank, and "0022"
        // read as octal gives 022.
        if (const char* at = std::strstr(buf, "\nUmask:")) {
            char* end = nullptr;
            const long mask = std::strtol(at + 7, &end, 8);
            if (end != at + 7 && mask >= 0 && mask <= 0777) return mode_t(mask);
        }
    }
    // Without the lock a second thread could read the temporary 077 as the real mask and then put
    // that back for good.
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}
}  // namespace

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

mode_t FinalModeFor(const struct stat* replaced) {
    if (!replaced || !S_ISREG(replaced->st_mode)) return NewFileMode();
    const mode_t kept = replaced->st_mode & 0777;
    // With umask 022, another user's 0664 becomes 0664 & 0644 = 0644, while the user's own 0755
    // stays 0755.
    return replaced->st_uid == ::geteuid() ? kept : (kept & NewFileMode());
}

namespace {
std::mutex madeMutex;
// Descriptor -> the file it was made for, so a number used again for
// another file is never taken for it.
std::map<int, std::pair<dev_t, ino_t>> madeInPlace;
// The ceilings of copies, by file.
std::map<std::pair<dev_t, ino_t>, mode_t> ceilings;
}  // namespace

void CapFinalMode(int fd, mode_t ceiling) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(madeMutex);
    const auto [it, added] = ceilings.emplace(std::make_pair(st.st_dev, st.st_ino), ceiling & 0777);
    // Ceilings only narrow: 0644 followed by 0640 leaves 0640.
    if (!added) it->second &= ceiling;
}

void ClearCapOf(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(madeMutex);
    if (!ceilings.empty()) ceilings.erase(std::make_pair(st.st_dev, st.st_ino));
}

bool GiveFinalMode(int fd, const struct stat* replaced) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return true;
    mode_t mode = FinalModeFor(replaced);
    {
        std::lock_guard<std::mutex> lock(madeMutex);
        const auto it = ceilings.find(std::make_pair(st.st_dev, st.st_ino));
        if (it != ceilings.end()) {
            mode &= it->second;
            ceilings.erase(it);
        }
    }
    // The group is settled before the mode, so group bits are never opened to the wrong group. If
    // fchown fails, 0664 becomes 0604.
    if (replaced && S_ISREG(replaced->st_mode) && replaced->st_gid != st.st_gid &&
        ::fchown(fd, uid_t(-1), replaced->st_gid) != 0)
        mode &= ~mode_t(070);
    return mode == (st.st_mode & 07777) || ::fchmod(fd, mode) == 0;
}

void NoteMadeInPlace(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(madeMutex);
    madeInPlace[fd] = {st.st_dev, st.st_ino};
}

bool TakeMadeInPlace(int fd) {
    std::pair<dev_t, ino_t> file;
    {
        std::lock_guard<std::mutex> lock(madeMutex);
        if (madeInPlace.empty()) return false;
        const auto it = madeInPlace.find(fd);
        if (it == madeInPlace.end()) return false;
        file = it->second;
        madeInPlace.erase(it);
    }
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_dev == file.first && st.st_ino == file.second;
}

void GiveMadeInPlaceItsMode(int fd) {
    struct stat st;
    // Any mode other than exactly 0600 counts as chosen by the maker and is kept.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) == 0600) (void)GiveFinalMode(fd, nullptr);
}

}  // namespace qrx
