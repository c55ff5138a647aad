#include "platform/folder_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/new_files.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

// Gone with the thread: a static object's walk at the process's exit keeps
// no link to say (see failure.cpp).
thread_local bool t_linkGone = false;
struct RefusedLink {
    std::string link;
    ~RefusedLink() { t_linkGone = true; }
};
thread_local RefusedLink t_refused;

const std::string& RefusedLinkHere() {
    static const std::string* const none = new std::string;
    return t_linkGone ? *none : t_refused.link;
}

void KeepRefusedLink(std::string link) {
    if (!t_linkGone) t_refused.link = std::move(link);
}

thread_local bool t_walkRefused = false;
// The data root is being walked to: a link on its way that leads below it
// is walked from "/", never from the root it is the way to.
thread_local bool t_openingRoot = false;

constexpr int kMaxLinks = 40;

int OpenStart(bool absolute) { return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

std::string Joined(const std::string& at, const std::string& name) {
    if (at.empty()) return "/" + name;
    return at + "/" + name;
}

// ---- folders held for the run ----
struct HeldWalkFolder {
    std::string path;   // absolute, no trailing slash, as the program spells it
    std::string spelt;  // where it lies, links spelt out
    int fd = -1;        // O_PATH
};

struct HeldWalkFolders {
    std::mutex m;
    std::string root;  // the data root the entries belong to
    std::vector<HeldWalkFolder> folders;
};

// Never destroyed: walks run until the very end of the process.
HeldWalkFolders& Held() {
    static HeldWalkFolders* h = new HeldWalkFolders;
    return *h;
}

std::string Unslashed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The data root as the drive map spells it: absolute, no trailing slash.
std::string RootPath() { return Unslashed(AbsoluteLinuxPath(QrxRoot())); }

// Folders held for the operations of this thread, the latest last.
struct OperationFolder {
    long id = 0;
    std::string path;   // as the operation spells it
    std::string spelt;  // where it lay when it was held
    int fd = -1;        // O_PATH
};
thread_local std::vector<OperationFolder> t_operationFolders;
long NextOperationHold() {
    static std::atomic<long> next{0};
    return ++next;
}

// Whether path lies below folder (not the folder itself: its own name is
// an entry of the folder above, walked as any).
bool Below(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Called with the mutex held: an entry whose folder has been removed is
// let go (a folder made later under its name is another).
bool StillThere(const HeldWalkFolder& f) {
    struct stat st;
    return ::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

// Called with the mutex held: the entries of another root go (tests and a
// program that changes its root start anew).
void KeepToRoot(HeldWalkFolders& h, const std::string& root) {
    if (h.root == root) return;
    for (HeldWalkFolder& f : h.folders) ::close(f.fd);
    h.folders.clear();
    h.root = root;
}

// A duplicate of the held folder deepest above the path, where it lies
// (links spelt out) and how much of the path it stands for; -1 when none
// holds it.
int HeldStartFor(const std::string& path, std::string& at, size_t& taken) {
    // This thread's operation holds its folder whether or not it is still
    // there (a removed one leads nowhere else), and reaches the folder
    // itself from it too.
    const OperationFolder* mine = nullptr;
    for (auto it = t_operationFolders.rbegin(); it != t_operationFolders.rend(); ++it)
        if ((Below(path, it->path) || Unslashed(path) == it->path) && (!mine || it->path.size() > mine->path.size()))
            mine = &*it;
    if (mine) {
        at = mine->spelt;
        taken = mine->path.size();
        return ::fcntl(mine->fd, F_DUPFD_CLOEXEC, 0);
    }
    HeldWalkFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.m);
    KeepToRoot(h, RootPath());
    int best = -1;
    for (size_t i = 0; i < h.folders.size();) {
        if (!StillThere(h.folders[i])) {
            ::close(h.folders[i].fd);
            h.folders.erase(h.folders.begin() + long(i));
            best = -1;
            i = 0;
            continue;
        }
        if (Below(path, h.folders[i].path) &&
            (best < 0 || h.folders[i].path.size() > h.folders[size_t(best)].path.size()))
            best = int(i);
        ++i;
    }
    if (best < 0) return -1;
    at = h.folders[size_t(best)].spelt;
    taken = h.folders[size_t(best)].path.size();
    return ::fcntl(h.folders[size_t(best)].fd, F_DUPFD_CLOEXEC, 0);
}

// Where the folder open at fd lies, as the system spells it.
std::string SpeltOf(int fd, const std::string& otherwise) {
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0 || buf[0] != '/') return otherwise;
    std::string spelt(buf, size_t(n));
    return spelt == "/" ? std::string() : spelt;
}

// Where a walk to an absolute path begins: a folder held above it, the
// data root (held now) for a path below it, else "/". at: where that
// folder lies ("" for "/"); taken: how much of the path it stands for.
int StartFor(const std::string& path, std::string& at, size_t& taken) {
    int fd = HeldStartFor(path, at, taken);
    if (fd >= 0) return fd;
    if (!t_openingRoot && Below(path, RootPath())) {
        const int root = OpenDataRoot();
        if (root >= 0) {
            ::close(root);
            fd = HeldStartFor(path, at, taken);
            if (fd >= 0) return fd;
        }
    }
    at.clear();
    taken = 0;
    return OpenStart(true);
}

bool WalkFrom(int cur, std::string at, const std::string& rest, LastLink last, WalkedName& out);

}  // namespace

void HoldFolderForWalks(const std::string& linuxPath, int fd) {
    const std::string path = Unslashed(linuxPath);
    if (fd < 0 || path.empty() || path[0] != '/') return;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    std::string spelt = SpeltOf(own, path);
    HeldWalkFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.m);
    KeepToRoot(h, RootPath());
    for (HeldWalkFolder& f : h.folders) {
        if (f.path != path) continue;
        ::close(f.fd);
        f.fd = own;
        f.spelt = std::move(spelt);
        return;
    }
    h.folders.push_back({path, std::move(spelt), own});
}

void LetGoFolderForWalks(const std::string& linuxPath) {
    const std::string path = Unslashed(linuxPath);
    HeldWalkFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.m);
    for (auto it = h.folders.begin(); it != h.folders.end(); ++it) {
        if (it->path != path) continue;
        ::close(it->fd);
        h.folders.erase(it);
        return;
    }
}

FolderHeldForOperation::FolderHeldForOperation(const std::string& linuxPath, int fd) {
    const std::string path = Unslashed(linuxPath);
    if (fd < 0 || path.empty() || path[0] != '/') return;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    OperationFolder f;
    f.id = NextOperationHold();
    f.path = path;
    f.spelt = SpeltOf(own, path);
    f.fd = own;
    id_ = f.id;
    t_operationFolders.push_back(std::move(f));
}

FolderHeldForOperation::~FolderHeldForOperation() {
    for (auto it = t_operationFolders.begin(); it != t_operationFolders.end(); ++it) {
        if (it->id != id_) continue;
        ::close(it->fd);
        t_operationFolders.erase(it);
        return;
    }
}

int OperationFolderAt(const std::string& linuxPath, std::string& heldPath) {
    if (t_operationFolders.empty()) return -1;
    const std::string path = Unslashed(linuxPath);
    const auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    };
    for (auto it = t_operationFolders.rbegin(); it != t_operationFolders.rend(); ++it) {
        if (!same(it->path, path)) continue;
        heldPath = it->path;
        return ::fcntl(it->fd, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

int HeldFolderAt(const std::string& linuxPath) {
    const std::string path = Unslashed(linuxPath);
    HeldWalkFolders& h = Held();
    std::lock_guard<std::mutex> lock(h.m);
    KeepToRoot(h, RootPath());
    for (const HeldWalkFolder& f : h.folders)
        if (f.path == path && StillThere(f)) return ::fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
    return -1;
}

int OpenDataRoot() {
    const std::string root = RootPath();
    if (const int held = HeldFolderAt(root); held >= 0) return held;
    // Walked from "/", each level judged; a missing one is made, as the
    // drive map makes a drive's folder on demand.
    std::vector<std::string> steps;
    for (size_t at = 1; at < root.size();) {
        size_t next = root.find('/', at);
        if (next == std::string::npos) next = root.size();
        steps.push_back(root.substr(0, next));
        at = next + 1;
    }
    int fd = -1;
    t_openingRoot = true;
    for (const std::string& level : steps) {
        WalkedName w;
        const int start = OpenStart(true);
        if (start < 0 || !WalkFrom(start, "", level, LastLink::Follow, w) ||
            (::mkdirat(w.folder, w.name.c_str(), 0777) != 0 && errno != EEXIST)) {
            t_openingRoot = false;
            return -1;
        }
        if (&level == &steps.back())
            fd = ::openat(w.folder, w.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    t_openingRoot = false;
    if (steps.empty()) fd = OpenStart(true);
    if (fd < 0) return -1;
    HoldFolderForWalks(root, fd);
    return fd;
}

void PushPathSteps(std::vector<std::string>& todo, const std::string& path) {
    std::vector<std::string> steps;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        if (slash > from) steps.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    todo.insert(todo.end(), steps.rbegin(), steps.rend());
}

bool OthersMayAddNames(const struct stat& folder) {
    if (folder.st_mode & (S_IWGRP | S_IWOTH)) return true;
    return folder.st_uid != ::geteuid() && folder.st_uid != 0;
}

WalkedName::~WalkedName() {
    if (folder >= 0) ::close(folder);
}

WalkedName::WalkedName(WalkedName&& o) noexcept
    : folder(std::exchange(o.folder, -1)),
      name(std::move(o.name)),
      spelt(std::move(o.spelt)),
      lastWasLink(o.lastWasLink) {}

WalkedName& WalkedName::operator=(WalkedName&& o) noexcept {
    if (this != &o) {
        if (folder >= 0) ::close(folder);
        folder = std::exchange(o.folder, -1);
        name = std::move(o.name);
        spelt = std::move(o.spelt);
        lastWasLink = o.lastWasLink;
    }
    return *this;
}

bool WalkMetForeignLink() { return t_walkRefused; }
const std::string& LastRefusedLink() { return RefusedLinkHere(); }

std::string TakeForeignLinkCause() {
    if (RefusedLinkHere().empty()) return std::string();
    std::string cause = SJ("（他のユーザが置いたリンクです：") + Utf8ToCp932(RefusedLinkHere()) + SJ("）");
    KeepRefusedLink(std::string());
    return cause;
}

bool WalkTo(const std::string& linuxPath, LastLink last, WalkedName& out) {
    out = WalkedName();
    t_walkRefused = false;
    if (linuxPath.empty()) {
        errno = ENOENT;
        return false;
    }
    if (linuxPath[0] != '/') {
        const int cur = OpenStart(false);
        return cur >= 0 && WalkFrom(cur, ".", linuxPath, last, out);
    }
    std::string at;
    size_t taken = 0;
    const int cur = StartFor(linuxPath, at, taken);
    if (cur < 0) return false;
    return WalkFrom(cur, std::move(at), linuxPath.substr(taken), last, out);
}

bool WalkFromFolder(int from, const std::string& linuxPath, LastLink last, WalkedName& out) {
    if (!linuxPath.empty() && linuxPath[0] == '/') return WalkTo(linuxPath, last, out);
    out = WalkedName();
    t_walkRefused = false;
    if (linuxPath.empty()) {
        errno = ENOENT;
        return false;
    }
    const int cur = ::fcntl(from, F_DUPFD_CLOEXEC, 0);
    if (cur < 0) return false;
    return WalkFrom(cur, SpeltOf(cur, "."), linuxPath, last, out);
}

namespace {

// The walk itself, from cur (taken over) reached as `at` ("" for "/").
bool WalkFrom(int cur, std::string at, const std::string& rest, LastLink last, WalkedName& out) {
    out = WalkedName();
    t_walkRefused = false;
    std::vector<std::string> todo;
    PushPathSteps(todo, rest);
    int links = 0;
    bool viaLink = false;  // the steps left came from a link at the last name
    const auto fail = [&](int err) {
        ::close(cur);
        errno = err;
        return false;
    };
    std::string name;
    while (!todo.empty()) {
        std::string step = std::move(todo.back());
        todo.pop_back();
        if (step == ".") continue;
        if (step == "..") {
            // Up from the folder reached, as the kernel goes up from where a
            // link led.
            const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return fail(errno);
            ::close(cur);
            cur = up;
            if (at == "." || (at.size() >= 3 && at.compare(at.size() - 3, 3, "/..") == 0))
                at += "/..";
            else if (!at.empty())
                at.erase(at.rfind('/'));
            continue;
        }
        const bool isLast = todo.empty();
        // The name opened once, as it is, and judged and read through that
        // one descriptor: a member who exchanges two names in between
        // changes nothing of what was judged.
        const int here = ::openat(cur, step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (here < 0) {
            if (isLast && errno == ENOENT) {
                name = std::move(step);
                break;
            }
            return fail(errno);
        }
        struct stat st;
        if (::fstat(here, &st) != 0) {
            const int err = errno;
            ::close(here);
            return fail(err);
        }
        if (S_ISLNK(st.st_mode) && (!isLast || last == LastLink::Follow)) {
            struct stat folder;
            if (!IsOwnLink(st) && (::fstat(cur, &folder) != 0 || OthersMayAddNames(folder))) {
                ::close(here);
                KeepRefusedLink(Joined(at, step));
                t_walkRefused = true;
                return fail(EACCES);
            }
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(here, "", buf, sizeof buf - 1);
            const int err = errno;
            ::close(here);
            if (n <= 0) return fail(n == 0 ? ENOENT : err);
            if (++links > kMaxLinks) return fail(ELOOP);
            if (isLast) viaLink = true;
            std::string to(buf, size_t(n));
            if (to[0] == '/') {
                // From a folder held above where it leads, as any path.
                std::string from;
                size_t taken = 0;
                const int start = StartFor(to, from, taken);
                if (start < 0) return fail(errno);
                ::close(cur);
                cur = start;
                to.erase(0, taken);
                at = std::move(from);
            }
            PushPathSteps(todo, to);
            continue;
        }
        if (isLast) {
            ::close(here);
            name = std::move(step);
            break;
        }
        // The folder opened is the next level itself.
        if (!S_ISDIR(st.st_mode)) {
            ::close(here);
            return fail(ENOTDIR);
        }
        ::close(cur);
        cur = here;
        at = Joined(at, step);
    }
    if (name.empty()) name = ".";
    out.folder = cur;
    out.lastWasLink = viaLink;
    out.spelt = name == "." ? (at.empty() ? std::string("/") : at) : Joined(at, name);
    out.name = std::move(name);
    return true;
}

}  // namespace

int OpenFolderWalked(const std::string& linuxPath) {
    WalkedName w;
    if (!WalkTo(linuxPath, LastLink::Follow, w)) return -1;
    return ::openat(w.folder, w.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenWalked(const std::string& linuxPath, LastLink last, int flags) {
    WalkedName w;
    if (!WalkTo(linuxPath, last, w)) return -1;
    if (flags & O_CREAT) return MakeNewFileAt(w.folder, w.name.c_str(), flags);
    return ::openat(w.folder, w.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

int MakeFolderWalked(const std::string& linuxPath, mode_t mode) {
    WalkedName w;
    if (!WalkTo(linuxPath, LastLink::Keep, w)) return -1;
    return ::mkdirat(w.folder, w.name.c_str(), mode);
}

int UnlinkWalked(const std::string& linuxPath) {
    WalkedName w;
    if (!WalkTo(linuxPath, LastLink::Keep, w)) return -1;
    return ::unlinkat(w.folder, w.name.c_str(), 0);
}

bool StatWalked(const std::string& linuxPath, struct stat& st, LastLink last) {
    WalkedName w;
    return WalkTo(linuxPath, last, w) && ::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int OpenFolderToRead(const std::string& linuxPath) {
    WalkedName w;
    if (!WalkTo(linuxPath, LastLink::Follow, w)) return -1;
    return ::openat(w.folder, w.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool SpellWalked(const std::string& linuxPath, LastLink last, std::string& spelt) {
    WalkedName w;
    if (!WalkTo(linuxPath, last, w)) return false;
    spelt = std::move(w.spelt);
    return true;
}

bool LiesBelow(const std::string& linuxPath, LastLink last, const std::string& folderLinuxPath) {
    std::string path, folder;
    if (!SpellWalked(linuxPath, last, path) || !SpellWalked(folderLinuxPath, LastLink::Follow, folder)) return false;
    return Below(Unslashed(path), Unslashed(folder));
}

namespace {
size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
}  // namespace

int OpenWalkedQuick(const char* path, int flags, mode_t mode, bool followLast, int rootFd, const char* rootPath) {
    // What is left to walk, the next step first, in a buffer of its own.
    char left[2 * PATH_MAX];
    size_t len = Length(path);
    if (len == 0 || path[0] != '/' || len >= sizeof left) {
        errno = len == 0 || path[0] != '/' ? ENOENT : ENAMETOOLONG;
        return -1;
    }
    const size_t rootLen = rootPath ? Length(rootPath) : 0;
    int cur;
    size_t at = 0;
    if (rootFd >= 0 && rootLen > 1 && len > rootLen + 1 && __builtin_memcmp(path, rootPath, rootLen) == 0 &&
        path[rootLen] == '/') {
        cur = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
        at = rootLen;
    } else {
        cur = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (cur < 0) return -1;
    __builtin_memcpy(left, path + at, len - at + 1);
    len -= at;
    size_t pos = 0;
    int links = 0;
    const auto fail = [&cur](int err) {
        ::close(cur);
        errno = err;
        return -1;
    };
    for (;;) {
        while (pos < len && left[pos] == '/') ++pos;
        size_t end = pos;
        while (end < len && left[end] != '/') ++end;
        if (end == pos) {
            // The path names the folder reached itself.
            const int fd = ::openat(cur, ".", flags | O_CLOEXEC | O_NOCTTY, mode);
            const int err = errno;
            ::close(cur);
            errno = err;
            return fd;
        }
        char step[NAME_MAX + 1];
        if (end - pos > NAME_MAX) return fail(ENAMETOOLONG);
        __builtin_memcpy(step, left + pos, end - pos);
        step[end - pos] = '\0';
        size_t next = end;
        while (next < len && left[next] == '/') ++next;
        const bool isLast = next >= len;
        pos = end;
        if (step[0] == '.' && step[1] == '\0') continue;
        if (step[0] == '.' && step[1] == '.' && step[2] == '\0') {
            const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return fail(errno);
            ::close(cur);
            cur = up;
            continue;
        }
        // Opened once, judged and read through the one descriptor, as
        // WalkFrom does.
        const int here = ::openat(cur, step, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (here < 0 && !(isLast && errno == ENOENT)) return fail(errno);
        struct stat st;
        if (here >= 0 && ::fstat(here, &st) != 0) {
            const int err = errno;
            ::close(here);
            return fail(err);
        }
        if (here >= 0 && S_ISLNK(st.st_mode) && (!isLast || followLast)) {
            struct stat folder;
            if (!IsOwnLink(st) && (::fstat(cur, &folder) != 0 || OthersMayAddNames(folder))) {
                ::close(here);
                return fail(EACCES);
            }
            if (++links > kMaxLinks) {
                ::close(here);
                return fail(ELOOP);
            }
            char to[PATH_MAX];
            const ssize_t n = ::readlinkat(here, "", to, sizeof to - 1);
            const int err = errno;
            ::close(here);
            if (n <= 0) return fail(n == 0 ? ENOENT : err);
            // The link's path takes the step's place before what is left.
            const size_t rest = len - end;
            if (size_t(n) + 1 + rest >= sizeof left) return fail(ENAMETOOLONG);
            __builtin_memmove(left + n + 1, left + end, rest + 1);
            __builtin_memcpy(left, to, size_t(n));
            left[n] = '/';
            len = size_t(n) + 1 + rest;
            pos = 0;
            if (to[0] == '/') {
                const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (top < 0) return fail(errno);
                ::close(cur);
                cur = top;
            }
            continue;
        }
        if (isLast) {
            if (here >= 0) ::close(here);
            const int fd = ::openat(cur, step, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
            const int err = errno;
            ::close(cur);
            errno = err;
            return fd;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(here);
            return fail(ENOTDIR);
        }
        ::close(cur);
        cur = here;
    }
}

}  // namespace qrx
