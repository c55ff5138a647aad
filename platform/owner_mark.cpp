#include "platform/owner_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/new_files.h"

namespace qrx {

namespace {

std::string MarkIn(const std::string& winFolder) { return winFolder + "\\" + kOwnerMarkName; }

}  // namespace

int MakeOwnerMark(const std::string& winFolder) {
    return FileOpen(MarkIn(winFolder), kOpenReadWrite | kOpenCreate | kOpenCreateNew | kOpenNoLink,
                    FileShare::DenyWrite);
}

int MakeOwnerMarkAt(int folderFd) {
    const int fd = MakeNewFileAt(folderFd, kOwnerMarkName, O_RDWR);
    if (fd < 0) return -1;
    // Held as the file layer holds a share mode (FileOpen): a clean-up
    // takes only a mark nobody holds.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlinkat(folderFd, kOwnerMarkName, 0);
        errno = err;
        return -1;
    }
    return fd;
}

bool HoldsOwnerMark(int fd, const std::string& winFolder) { return fd >= 0 && IsSameFile(fd, MarkIn(winFolder)); }

int TakeAbandonedMark(const std::string& winFolder) {
    const std::string mark = MarkIn(winFolder);
    if (!FileExists(mark)) return -1;
    const int fd = FileOpen(mark, kOpenRead | kOpenNoLink, FileShare::DenyAll);
    if (fd >= 0 && !IsSameFile(fd, mark)) {
        FileClose(fd);
        return -1;
    }
    return fd;
}

int TakeAbandonedMarkAt(int folderFd) {
    const int fd = ::openat(folderFd, kOwnerMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // The lock its process holds, as the file layer takes it for a share
    // mode (FileOpen).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace qrx
