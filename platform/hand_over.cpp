#include "platform/hand_over.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/new_files.h"
#include "platform/own_folders.h"
#include "platform/owner_mark.h"
#include "platform/process.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace qrx {

namespace {

// The marks of this process's hand-over folders, held while it lives: a
// folder is in use while the program that made it runs.
std::vector<int>& HeldMarks() {
    static std::vector<int>* marks = new std::vector<int>;
    return *marks;
}

// The newest change among the folder open at fd and the entries in it.
time_t NewestIn(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return ::time(nullptr);
    time_t newest = st.st_mtime;
    const int list = ::dup(fd);
    if (list < 0) return ::time(nullptr);
    if (DIR* d = ::fdopendir(list)) {
        ::rewinddir(d);
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, "..") != 0 && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                newest = std::max(newest, st.st_mtime);
        ::closedir(d);
    } else {
        ::close(list);
    }
    return newest;
}

// Where the use's folders may lie, in the order they are tried: the data
// root's own, then the user's cache and runtime folders (XDG), for a root
// others may rename entries of.
std::vector<std::string> PlaceCandidates(const std::string& use) {
    std::vector<std::string> places{AbsoluteLinuxPath(QrxRoot()) + "/" + use};
    const auto absolute = [](const char* name) {
        const char* v = std::getenv(name);
        return v && v[0] == '/' ? std::string(v) : std::string();
    };
    std::string cache = absolute("XDG_CACHE_HOME");
    if (cache.empty() && !absolute("HOME").empty()) cache = absolute("HOME") + "/.cache";
    if (!cache.empty()) places.push_back(cache + "/qrx/" + use);
    if (const std::string run = absolute("XDG_RUNTIME_DIR"); !run.empty()) places.push_back(run + "/qrx/" + use);
    for (std::string& p : places)
        while (p.size() > 1 && p.back() == '/') p.pop_back();
    return places;
}

// The failure of a place whose way others may change: the place, and the
// folder or link where they may.
Failure OthersOnTheWay(const std::string& place, const std::string& at) {
    Failure f;
    f.file = ToWindowsPath(place);
    f.cause = Cause::OthersMayRename;
    f.at = at;
    return f;
}

// Takes the place when nobody but the user or the system may rename an
// entry on its way from "/": what is handed on is then reached through
// nothing another could exchange. Its missing levels are made the user's
// alone, only below a folder that passes; the folder itself is opened as
// one of the user's alone and judged again as opened. False with why.
bool TakePlace(const std::string& place, HandOverPlace& base, Failure& why) {
    std::string reason, at;
    // The deepest folder there: what is made below it is the user's.
    std::string there = place;
    for (;;) {
        struct stat st;
        if (StatWalked(there, st, LastLink::Follow)) break;
        const int err = WalkMetForeignLink() ? EACCES : errno;
        const size_t slash = there.rfind('/');
        if (err != ENOENT || slash == std::string::npos || slash == 0) {
            why = FailureOf(ToWindowsPath(place), err, true);
            return false;
        }
        there.erase(slash);
    }
    if (!OnlyOwnCanChange(there, reason, nullptr, nullptr, &at)) {
        why = OthersOnTheWay(place, at);
        return false;
    }
    for (size_t from = there.size(); from < place.size();) {
        const size_t slash = place.find('/', from + 1);
        const std::string level = place.substr(0, slash);
        if (MakeFolderWalked(level, 0700) != 0 && errno != EEXIST) {
            why = FailureOf(ToWindowsPath(level), errno, true);
            return false;
        }
        from = slash == std::string::npos ? place.size() : slash;
    }
    FolderFault fault;
    base.fd = OpenPrivateFolderAt(AT_FDCWD, place.c_str(), kTakeOwnLink, fault);
    if (base.fd < 0) {
        // Another's, or open to others: they may rename what is in it.
        why = fault == FolderFault::Foreign || fault == FolderFault::OpenToOthers
                  ? OthersOnTheWay(place, place)
                  : FailureOf(ToWindowsPath(place), errno, true);
        return false;
    }
    struct stat held, judged;
    if (!OnlyOwnCanChange(place, reason, &base.path, &judged, &at) || ::fstat(base.fd, &held) != 0 ||
        held.st_dev != judged.st_dev || held.st_ino != judged.st_ino) {
        why = OthersOnTheWay(place, at.empty() ? place : at);
        ::close(base.fd);
        base.fd = -1;
        return false;
    }
    return true;
}

}  // namespace

HandOverPlace::~HandOverPlace() {
    if (fd >= 0) ::close(fd);
}

bool FindHandOverPlace(const std::string& use, HandOverPlace& place, Failure& why) {
    for (const std::string& candidate : PlaceCandidates(use))
        if (TakePlace(candidate, place, why)) return true;
    return false;
}

// A program reads what it was handed later, and is done with it within a
// day. Each folder is judged and removed through one descriptor, never
// through a link, by way of a listed name of this process's, so a kill at
// any moment leaves it marked or listed.
void RemoveOldHandOvers(const HandOverPlace& place) {
    const time_t limit = ::time(nullptr) - 24 * 3600;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(place.fd))) {
        ::rewinddir(d);
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        if (EndingSignal()) return;
        const int folder = ::openat(place.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat st;
        const int mark = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && NewestIn(folder) < limit
                             ? TakeAbandonedMarkAt(folder)
                             : -1;
        if (mark >= 0) RemoveFolderByWayOut(place.fd, place.path, name, folder);
        if (mark >= 0) ::close(mark);
        ::close(folder);
    }
}

// Made under a listed name of this process's, marked, then given its name.
bool MakeHandOverFolder(const HandOverPlace& place, int& folder, std::string& name, Failure& why) {
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string stem = std::to_string(ProcessId()) + "-" + std::to_string(stamp);
    std::string making;
    folder = NewWorkFolderIn(place.fd, place.path + "/" + stem, making);
    if (folder < 0) {
        why = FailureOf(ToWindowsPath(place.path + "/" + stem), errno, true);
        return false;
    }
    const std::string madeName = making.substr(making.rfind('/') + 1);
    const auto giveUp = [&](int err) {
        why = FailureOf(ToWindowsPath(making), err, true);
        // Still under its listed name: what cannot go stays listed.
        EmptyAndRemoveOwnFolderAt(place.fd, madeName.c_str());
        struct stat st;
        if (::fstatat(place.fd, madeName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ReleaseWorkFileAt(making);
        ::close(folder);
        folder = -1;
        return false;
    };
    const int mark = MakeOwnerMarkAt(folder);
    if (mark < 0) return giveUp(errno);
    for (int n = 0; n < 1000; ++n) {
        name = stem + "-" + std::to_string(n);
        if (::renameat2(place.fd, madeName.c_str(), place.fd, name.c_str(), RENAME_NOREPLACE) == 0) {
            ReleaseWorkFileAt(making);
            HeldMarks().push_back(mark);
            return true;
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    ::close(mark);
    return giveUp(err);
}

void DropHandOverFolder(const HandOverPlace& place, int folder, const std::string& name) {
    RemoveFolderByWayOut(place.fd, place.path, name, folder);
    if (!HeldMarks().empty()) {
        ::close(HeldMarks().back());
        HeldMarks().pop_back();
    }
    ::close(folder);
}

bool CopyIntoHandOver(const std::string& source, int folder, const std::string& name, mode_t mode, bool& readFailed) {
    readFailed = false;
    const int in = FileOpen(source, kOpenRead);
    if (in < 0) {
        readFailed = true;
        return false;
    }
    const int out = MakeNewFileAt(folder, name.c_str(), O_WRONLY);
    if (out < 0) {
        const int err = errno;
        FileClose(in);
        errno = err;
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    int err = 0;
    for (long n; ok && (n = FileRead(in, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            ok = false;
            readFailed = true;
            err = errno;
        } else if (FileWrite(out, buf, size_t(n)) != n) {
            ok = false;
            err = errno ? errno : EIO;
        }
    }
    FileClose(in);
    if (ok && ::fchmod(out, mode) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) ::unlinkat(folder, name.c_str(), 0);
    errno = ok ? 0 : (err ? err : EIO);
    return ok;
}

namespace {

// The file's own path where its way is the user's or the system's alone:
// its folder one nobody else may rename in, and the file itself theirs,
// never a link, or not there (nor its folder). Else empty with the folder
// or entry where others may, or the walk's errno.
std::string OwnWay(const std::string& linuxPath, std::string& at, int& err) {
    const size_t slash = linuxPath.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = slash == 0 ? "/" : linuxPath.substr(0, slash), name = linuxPath.substr(slash + 1);
    std::string reason, reached;
    err = 0;
    if (!OnlyOwnCanChange(folder, reason, &reached, nullptr, &at)) {
        err = errno;
        // A folder missing below one nobody else may change cannot be made
        // by another either: the program says the file is not there.
        for (std::string above = folder; err == ENOENT || err == ENOTDIR;) {
            const size_t up = above.rfind('/');
            if (up == std::string::npos || up == 0) break;
            above.erase(up);
            if (OnlyOwnCanChange(above, reason, nullptr, nullptr, &at)) return linuxPath;
            err = errno;
        }
        return {};
    }
    const int fd = OpenWalked(reached, LastLink::Keep, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        err = errno;
        return {};
    }
    // Missing, nobody else can put a file there: the program says so itself.
    struct stat st;
    errno = 0;
    const bool there = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool own = there ? S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) : errno == ENOENT;
    if (!own) err = there ? EACCES : errno;
    ::close(fd);
    if (!own) {
        at = reached + "/" + name;
        return {};
    }
    return (reached == "/" ? "" : reached) + "/" + name;
}

}  // namespace

bool PathForReader(const std::string& winPath, std::string& handedLinuxPath, Failure& why) {
    const std::string linux = ToLinuxPath(winPath);
    std::string at;
    int err = 0;
    handedLinuxPath = OwnWay(linux, at, err);
    if (!handedLinuxPath.empty()) return true;
    // Told to end, nothing more is made.
    if (EndingSignal()) {
        why = FailureOf(winPath, EINTR);
        return false;
    }
    HandOverPlace place;
    if (!FindHandOverPlace("open", place, why)) return false;
    RemoveOldHandOvers(place);
    int folder = -1;
    std::string made;
    if (!MakeHandOverFolder(place, folder, made, why)) return false;
    std::string name = linux.substr(linux.rfind('/') + 1);
    if (name.empty() || name[0] == '.') name = "file" + name;
    bool readFailed = false;
    if (!CopyIntoHandOver(winPath, folder, name, S_IRUSR, readFailed)) {
        why = readFailed ? FailureFor(winPath)
                         : FailureOf(ToWindowsPath(place.path + "/" + made + "/" + name), errno, true);
        DropHandOverFolder(place, folder, made);
        return false;
    }
    ::close(folder);
    handedLinuxPath = place.path + "/" + made + "/" + name;
    return true;
}

bool MayHandForWriting(const std::string& winPath, Failure& why) {
    std::string at;
    int err = 0;
    if (!OwnWay(ToLinuxPath(winPath), at, err).empty()) return true;
    if (err == EACCES && !at.empty()) {
        why = OthersOnTheWay(ToLinuxPath(winPath), at);
        why.file = winPath;
    } else {
        why = FailureOf(winPath, err ? err : EACCES);
    }
    return false;
}

}  // namespace qrx
