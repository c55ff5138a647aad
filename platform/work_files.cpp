#include "platform/work_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/winpath.h"

namespace qrx {
namespace {

// The lists lie in a folder of their own: a listing of the temporary
// folder's files never meets them.
constexpr const char* kListFolder = "QRXOWN";
constexpr const char* kListPrefix = "QRXP";
constexpr const char* kListSuffix = ".OWN";

struct OwnList {
    std::mutex m;
    pid_t pid = 0;       // the process the list belongs to (a forked child starts its own)
    int fd = -1;         // the list, locked while open
    std::string folder;  // Linux temporary folder, no trailing slash
    std::string path;
    std::vector<std::string> files;  // Linux paths

    void Forget() {
        pid = 0;
        fd = -1;
        folder.clear();
        path.clear();
        files.clear();
    }
};
// Never destroyed: files are deleted until the very end of the process.
OwnList& List() {
    static OwnList* l = new OwnList;
    return *l;
}

std::string LinuxTempFolder() {
    std::string f = ToLinuxPath(TempFolder());
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The folder with every link resolved; empty when it cannot be.
std::string ResolvedFolder(const std::string& folder) {
    char buf[PATH_MAX];
    return ::realpath(folder.c_str(), buf) ? std::string(buf) : std::string();
}

// The temporary folder, as this process spells it and with its links
// resolved: a list may hold paths of a process whose QRX_ROOT spelled the
// same folder otherwise (through a link, or the link's target).
class TempFolderNames {
public:
    explicit TempFolderNames(std::string folder) : spelled_(std::move(folder)) {}
    bool Holds(const std::string& path) {
        const std::string in = FolderOfPath(path);
        if (in == spelled_) return true;
        if (!resolvedYet_) {
            resolved_ = ResolvedFolder(spelled_);
            resolvedYet_ = true;
        }
        if (resolved_.empty()) return false;
        const std::string real = ResolvedFolder(in);
        return !real.empty() && real == resolved_;
    }

private:
    std::string spelled_, resolved_;
    bool resolvedYet_ = false;
};

bool SameFile(int fd, const std::string& path) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
        at += n;
    }
    return out;
}

std::string BaseOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsNoCase(std::string_view s, std::string_view head) {
    if (s.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(head[i])))
            return false;
    return true;
}
bool EndsNoCase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && StartsNoCase(s.substr(s.size() - tail.size()), tail);
}
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names of the work files this system makes beside a file of the user's:
// the package rewriter's, the figure copies', a library container's, a
// copy's, a settings file's, a rewritten index's or registry store's and a
// download's. Only such names are swept outside the temporary folder, so no
// list, damaged as it may be, takes a document.
bool IsWorkFileName(std::string_view base) {
    for (const char* head : {"~WQ", "CPF", "KFW"})
        if (StartsNoCase(base, head) && EndsNoCase(base, ".TMP") && base.size() > 7) return true;
    // A library container's rewrite in the system folder: "SSD" and eight hex digits.
    if (StartsNoCase(base, "SSD") && EndsNoCase(base, ".WRK") && base.size() == 15 &&
        std::all_of(base.begin() + 3, base.begin() + 11,
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return true;
    if (EndsNoCase(base, ".~cp") && base.size() > 4) return true;
    // A settings file's rewrite.
    if (EndsNoCase(base, ".~wr") && base.size() > 4) return true;
    if (EndsNoCase(base, ".NEW")) {
        const std::string_view stem = base.substr(0, base.size() - 4);
        const size_t dot = stem.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && AllDigits(stem.substr(dot + 1))) return true;
    }
    const size_t part = base.rfind(".part");
    return part != std::string_view::npos && part > 0 && base.size() == part + 5 + 6;
}

// A folder of work files the web clip keeps in the temporary folder.
bool IsWorkFolderName(std::string_view base) { return StartsNoCase(base, "WQDC") && AllDigits(base.substr(4)); }

// An absolute path with no "." or ".." step and no empty one.
bool IsPlainPath(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    for (size_t at = 1; at <= path.size();) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string_view step(path.data() + at, next - at);
        if (step.empty() || step == "." || step == "..") return false;
        at = next + 1;
    }
    return true;
}

// Deletes what a list names: plain files directly in the temporary folder,
// work files of a work file's name anywhere, and the web clip's work
// folders with their plain files. A line cut short by a crash (no line end)
// is not a name.
int DeleteListed(const std::string& text, const std::string& folder) {
    TempFolderNames temp(folder);
    int gone = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string path = text.substr(start, end - start);
        if (!IsPlainPath(path)) continue;
        const bool inTemp = temp.Holds(path);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!inTemp || !IsWorkFolderName(BaseOfPath(path))) continue;
            if (DIR* d = ::opendir(path.c_str())) {
                while (dirent* e = ::readdir(d)) {
                    const std::string inner = path + "/" + e->d_name;
                    struct stat ist;
                    if (::lstat(inner.c_str(), &ist) == 0 && S_ISREG(ist.st_mode) && ::unlink(inner.c_str()) == 0)
                        ++gone;
                }
                ::closedir(d);
            }
            ::rmdir(path.c_str());
            continue;
        }
        if (!S_ISREG(st.st_mode) || (!inTemp && !IsWorkFileName(BaseOfPath(path)))) continue;
        if (::unlink(path.c_str()) == 0) ++gone;
    }
    return gone;
}

bool WriteList(OwnList& l) {
    std::string text;
    for (const std::string& f : l.files) text += f + '\n';
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(l.fd, text.data() + done, text.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return ::ftruncate(l.fd, off_t(text.size())) == 0;
}

void CloseList(OwnList& l) {
    if (l.fd >= 0 && l.pid == ::getpid()) {
        // Nothing left to sweep: the list goes with its last file.
        if (l.files.empty() && SameFile(l.fd, l.path)) ::unlink(l.path.c_str());
    }
    if (l.fd >= 0) ::close(l.fd);
    l.Forget();
}

// Opens and locks this process's list in the folder. A list of the same
// name left by an ended process of the same pid is swept first.
bool OpenList(OwnList& l, const std::string& folder) {
    const std::string lists = folder + "/" + kListFolder;
    if (::mkdir(lists.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const std::string path = lists + "/" + kListPrefix + std::to_string(::getpid()) + kListSuffix;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // A sweeper holds it for a moment, or has just deleted it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        DeleteListed(ReadAll(fd), folder);
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return false;
        }
        l.pid = ::getpid();
        l.fd = fd;
        l.folder = folder;
        l.path = path;
        return true;
    }
    return false;
}

}  // namespace

std::string OwnWorkFileFor(std::string_view target, std::string_view ending) {
    return std::string(target) + "." + std::to_string(::getpid()) + std::string(ending);
}

bool ClaimWorkFile(std::string_view winPath) { return ClaimWorkFileAt(ToLinuxPath(winPath)); }

bool ClaimWorkFileAt(std::string_view linuxPath) {
    const std::string path(linuxPath);
    const std::string folder = LinuxTempFolder();
    // Only what a sweep would take is listed.
    if (!IsPlainPath(path)) return false;
    if (!IsWorkFileName(BaseOfPath(path)) && !TempFolderNames(folder).Holds(path)) return false;
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    if (l.fd >= 0 && (l.pid != ::getpid() || l.folder != folder)) {
        // A forked child, or another temporary folder: a list of its own.
        if (l.pid != ::getpid()) {
            ::close(l.fd);
            l.Forget();
        } else {
            CloseList(l);
        }
    }
    if (l.fd < 0 && !OpenList(l, folder)) return false;
    if (std::find(l.files.begin(), l.files.end(), path) == l.files.end()) l.files.push_back(path);
    return WriteList(l);
}

bool MakeWorkFile(std::string_view winPath) {
    const std::string path = ToLinuxPath(winPath);
    {
        OwnList& l = List();
        std::lock_guard<std::mutex> lock(l.m);
        struct stat st;
        if (l.fd >= 0 && l.pid == ::getpid() && std::find(l.files.begin(), l.files.end(), path) != l.files.end() &&
            ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    // Off the list, a file of that name is not this process's: only one
    // made here and now is.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    if (ClaimWorkFileAt(path)) return true;
    // Unlisted, a kill would leave it for good.
    ::unlink(path.c_str());
    return false;
}

void ReleaseWorkFile(std::string_view winPath) { ReleaseWorkFileAt(ToLinuxPath(winPath)); }

void ReleaseWorkFileAt(std::string_view linuxPath) {
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    if (l.fd < 0 || l.pid != ::getpid() || l.files.empty()) return;
    const std::string path(linuxPath);
    auto it = std::find(l.files.begin(), l.files.end(), path);
    if (it == l.files.end()) return;
    l.files.erase(it);
    if (l.files.empty()) {
        // Nothing left to sweep: the list goes with its last file, so a
        // process that ends normally leaves none.
        CloseList(l);
        return;
    }
    WriteList(l);
}

int DeleteOwnWorkFiles() {
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    if (l.fd < 0 || l.pid != ::getpid()) return 0;
    std::string text;
    for (const std::string& f : l.files) text += f + '\n';
    const int gone = DeleteListed(text, l.folder);
    l.files.clear();
    CloseList(l);
    return gone;
}

int SweepDeadWorkFiles() {
    const std::string folder = LinuxTempFolder();
    std::string own;
    {
        OwnList& l = List();
        std::lock_guard<std::mutex> lock(l.m);
        if (l.fd >= 0 && l.pid == ::getpid()) own = l.path;
    }
    std::vector<std::string> lists;
    const std::string listFolder = folder + "/" + kListFolder;
    if (DIR* d = ::opendir(listFolder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            const size_t p = std::char_traits<char>::length(kListPrefix),
                         s = std::char_traits<char>::length(kListSuffix);
            if (name.size() > p + s && name.compare(0, p, kListPrefix) == 0 &&
                name.compare(name.size() - s, s, kListSuffix) == 0)
                lists.push_back(listFolder + "/" + name);
        }
        ::closedir(d);
    }
    int gone = 0;
    for (const std::string& path : lists) {
        if (path == own) continue;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Held: its process runs. Taken: it has ended, and while this lock
        // is held no process can take the list up again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) {
            gone += DeleteListed(ReadAll(fd), folder);
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    return gone;
}

}  // namespace qrx
