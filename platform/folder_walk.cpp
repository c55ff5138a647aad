#include "platform/folder_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "platform/own_folders.h"

namespace qrx {

namespace {

thread_local std::string t_refusedLink;
thread_local bool t_walkRefused = false;

constexpr int kMaxLinks = 40;
// A name that turns into a link between its look and its open is looked
// at again, a few times at most.
constexpr int kMaxRetries = 8;

// Pushes the steps of a path, the next one last.
void Take(std::vector<std::string>& todo, const std::string& path) {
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

int OpenStart(bool absolute) { return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

std::string Joined(const std::string& at, const std::string& name) {
    if (at.empty()) return "/" + name;
    return at + "/" + name;
}

}  // namespace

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
const std::string& LastRefusedLink() { return t_refusedLink; }

std::string TakeForeignLinkCause() {
    if (t_refusedLink.empty()) return std::string();
    std::string cause = SJ("（他のユーザが置いたリンクです：") + Utf8ToCp932(t_refusedLink) + SJ("）");
    t_refusedLink.clear();
    return cause;
}

bool WalkTo(const std::string& linuxPath, LastLink last, WalkedName& out) {
    out = WalkedName();
    t_walkRefused = false;
    if (linuxPath.empty()) {
        errno = ENOENT;
        return false;
    }
    const bool absolute = linuxPath[0] == '/';
    int cur = OpenStart(absolute);
    if (cur < 0) return false;
    // The path as reached so far, links spelt out; "" is the root.
    std::string at = absolute ? "" : ".";
    std::vector<std::string> todo;
    Take(todo, linuxPath);
    int links = 0, retries = 0;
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
        struct stat st;
        if (::fstatat(cur, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (isLast && errno == ENOENT) {
                name = std::move(step);
                break;
            }
            return fail(errno);
        }
        if (S_ISLNK(st.st_mode) && (!isLast || last == LastLink::Follow)) {
            struct stat folder;
            if (!IsOwnLink(st) && (::fstat(cur, &folder) != 0 || OthersMayAddNames(folder))) {
                t_refusedLink = Joined(at, step);
                t_walkRefused = true;
                return fail(EACCES);
            }
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(cur, step.c_str(), buf, sizeof buf - 1);
            if (n <= 0) return fail(n == 0 ? ENOENT : errno);
            if (++links > kMaxLinks) return fail(ELOOP);
            if (isLast) viaLink = true;
            if (buf[0] == '/') {
                const int root = OpenStart(true);
                if (root < 0) return fail(errno);
                ::close(cur);
                cur = root;
                at.clear();
            }
            Take(todo, std::string(buf, size_t(n)));
            continue;
        }
        if (isLast) {
            name = std::move(step);
            break;
        }
        const int next = ::openat(cur, step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A link put there since the look: looked at again.
            if ((errno == ELOOP || errno == ENOTDIR) && ++retries <= kMaxRetries) {
                struct stat again;
                if (::fstatat(cur, step.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(again.st_mode)) {
                    todo.push_back(std::move(step));
                    continue;
                }
            }
            return fail(errno);
        }
        ::close(cur);
        cur = next;
        at = Joined(at, step);
    }
    if (name.empty()) name = ".";
    out.folder = cur;
    out.lastWasLink = viaLink;
    out.spelt = name == "." ? (at.empty() ? std::string("/") : at) : Joined(at, name);
    out.name = std::move(name);
    return true;
}

int OpenFolderWalked(const std::string& linuxPath) {
    WalkedName w;
    if (!WalkTo(linuxPath, LastLink::Follow, w)) return -1;
    return ::openat(w.folder, w.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenWalked(const std::string& linuxPath, LastLink last, int flags, mode_t mode) {
    WalkedName w;
    if (!WalkTo(linuxPath, last, w)) return -1;
    return ::openat(w.folder, w.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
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

}  // namespace qrx
