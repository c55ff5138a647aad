#include "platform/held_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace qrx {

namespace {

struct HeldEntry {
    std::string name;  // the Windows path it is known by
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};

std::mutex& HeldMutex() {
    static std::mutex m;
    return m;
}

std::vector<HeldEntry>& Held() {
    static std::vector<HeldEntry> held;
    return held;
}

// How many are held: every open of the file layer asks, and mostly none is.
std::atomic<size_t> heldCount{0};

HeldEntry* Find(std::string_view winPath) {
    for (HeldEntry& e : Held())
        if (SamePath(e.name, winPath)) return &e;
    return nullptr;
}

}  // namespace

bool HoldFile(std::string_view winPath, int fd) {
    struct stat st;
    if (winPath.empty() || fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return false;
    // Not even through a descriptor of this process may another program
    // open it for writing; the maker writes on through the one it has.
    if (::fchmod(own, S_IRUSR) != 0) {
        const int err = errno;
        ::close(own);
        errno = err;
        return false;
    }
    const std::string path = ToLinuxPath(winPath);
    struct stat at;
    WalkedName w;
    if (WalkTo(path, LastLink::Keep, w) && ::fstatat(w.folder, w.name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
        at.st_dev == st.st_dev && at.st_ino == st.st_ino && ::unlinkat(w.folder, w.name.c_str(), 0) != 0) {
        const int err = errno;
        ::close(own);
        errno = err;
        return false;
    }
    // Whatever has the name now is not this process's to sweep.
    ReleaseWorkFileAt(path);
    std::lock_guard<std::mutex> lock(HeldMutex());
    HeldEntry entry{std::string(winPath), own, st.st_dev, st.st_ino};
    if (HeldEntry* e = Find(winPath)) {
        ::close(e->fd);
        *e = std::move(entry);
    } else {
        Held().push_back(std::move(entry));
        heldCount = Held().size();
    }
    return true;
}

bool IsHeldFile(std::string_view winPath) {
    if (winPath.empty() || heldCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(HeldMutex());
    return Find(winPath) != nullptr;
}

int OpenHeldFile(std::string_view winPath, unsigned flags) {
    std::lock_guard<std::mutex> lock(HeldMutex());
    const HeldEntry* e = Find(winPath);
    if (!e) {
        errno = ENOENT;
        return -1;
    }
    if (flags & (kOpenWrite | kOpenCreate | kOpenTruncate | kOpenAppend)) {
        errno = EACCES;
        return -1;
    }
    // A description of its own over the held file, so each reader keeps its
    // own position; the entry names this process's descriptor, which no
    // other program can change.
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", e->fd);
    const int fd = ::open(proc, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != e->dev || st.st_ino != e->ino) {
        ::close(fd);
        errno = EIO;
        return -1;
    }
    return fd;
}

bool LetGoHeldFile(std::string_view winPath) {
    std::lock_guard<std::mutex> lock(HeldMutex());
    std::vector<HeldEntry>& held = Held();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (!SamePath(it->name, winPath)) continue;
        ::close(it->fd);
        held.erase(it);
        heldCount = held.size();
        return true;
    }
    return false;
}

}  // namespace qrx
