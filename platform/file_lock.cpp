#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/winpath.h"

namespace qrx {

namespace {

int OpenForLock(std::string_view winPath) {
    const std::string path = ToLinuxPath(winPath);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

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
