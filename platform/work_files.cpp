#include "platform/work_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// What an end at once needs, in plain storage a signal handler may read:
// the open list (its descriptor last set, first cleared) and the folders
// held for such an end.
struct QuickList {
    volatile sig_atomic_t fd = -1;
    pid_t pid = 0;
    char folder[PATH_MAX] = {};
    char path[PATH_MAX] = {};
};
QuickList quickList;

constexpr int kHeldFolders = 16;
struct HeldFolder {
    volatile sig_atomic_t used = 0;
    pid_t pid = 0;  // a forked child never removes its parent's
    char path[PATH_MAX] = {};
};
HeldFolder heldFolders[kHeldFolders];

void (*createdHookForTest)(const char* linuxPath) = nullptr;

bool CopyPath(char (&to)[PATH_MAX], std::string_view from) {
    if (from.size() >= sizeof to) return false;
    std::memcpy(to, from.data(), from.size());
    to[from.size()] = '\0';
    return true;
}

struct OwnList {
    std::mutex m;
    pid_t pid = 0;       // the process the list belongs to (a forked child starts its own)
    int fd = -1;         // the list, locked while open
    std::string folder;  // Linux temporary folder, no trailing slash
    std::string path;
    std::vector<std::string> files;  // Linux paths

    void Forget() {
        quickList.fd = -1;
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

// The helpers below allocate nothing: an end at once runs them from a
// signal handler.
std::string_view FolderOfPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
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
        const std::string in(FolderOfPath(path));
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

std::string_view BaseOfPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool IsHexDigit(char c) {
    const char l = LowerAscii(c);
    return (c >= '0' && c <= '9') || (l >= 'a' && l <= 'f');
}

bool StartsNoCase(std::string_view s, std::string_view head) {
    if (s.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (LowerAscii(s[i]) != LowerAscii(head[i])) return false;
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
        std::all_of(base.begin() + 3, base.begin() + 11, IsHexDigit))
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

// An absolute path with no "." or ".." step, no empty one and no control
// byte. A NUL in particular would end the name the checks did not see: a
// torn list line "<docs>/report.wqd", NUL, ".~cp" would take report.wqd.
bool IsPlainPath(std::string_view path) {
    if (path.size() < 2 || path.size() >= PATH_MAX || path[0] != '/' || path.back() == '/') return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    for (size_t at = 1; at <= path.size();) {
        size_t next = path.find('/', at);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view step(path.data() + at, next - at);
        if (step.empty() || step == "." || step == "..") return false;
        at = next + 1;
    }
    return true;
}

// Empties a folder of its plain files and removes it; answers how many
// files went. Directory entries are read by the system call itself, as
// opendir() allocates.
int EmptyAndRemoveFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    int gone = 0;
    alignas(8) char entries[4096];
    // A pass that deletes may step over entries; the next one takes them.
    for (int pass = 0; pass < 16; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) != 0) break;
        bool deleted = false;
        for (ssize_t n; (n = ::getdents64(fd, entries, sizeof entries)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                struct stat st;
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    ::unlinkat(fd, name, 0) == 0) {
                    ++gone;
                    deleted = true;
                }
            }
        }
        if (!deleted) break;
    }
    ::close(fd);
    ::rmdir(path);
    return gone;
}

// Deletes what one line of a list names: a plain file directly in the
// temporary folder, a work file of a work file's name anywhere, or the web
// clip's work folder with its plain files. Answers how many files went.
int DeleteListedPath(std::string_view path, bool inTemp) {
    if (!IsPlainPath(path)) return 0;
    char p[PATH_MAX];
    if (!CopyPath(p, path)) return 0;
    struct stat st;
    if (::lstat(p, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return inTemp && IsWorkFolderName(BaseOfPath(path)) ? EmptyAndRemoveFolder(p) : 0;
    if (!S_ISREG(st.st_mode) || (!inTemp && !IsWorkFileName(BaseOfPath(path)))) return 0;
    return ::unlink(p) == 0 ? 1 : 0;
}

// Deletes what a list names. A line cut short by a crash (no line end) is
// not a name.
int DeleteListed(const std::string& text, const std::string& folder) {
    TempFolderNames temp(folder);
    int gone = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view path = std::string_view(text).substr(start, end - start);
        gone += DeleteListedPath(path, temp.Holds(std::string(path)));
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
        if (CopyPath(quickList.folder, folder) && CopyPath(quickList.path, path)) {
            quickList.pid = l.pid;
            quickList.fd = fd;
        }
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
    if (!IsWorkFileName(BaseOfPath(path)) && !TempFolderNames(folder).Holds(std::string(path))) return false;
    EndingSignalsHeld held;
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

int CreateListedWorkFile(std::string& linuxPath, const std::function<int(std::string& linuxPath)>& create) {
    EndingSignalsHeld held;
    const int fd = create(linuxPath);
    if (fd < 0) return -1;
    if (createdHookForTest) createdHookForTest(linuxPath.c_str());
    if (ClaimWorkFileAt(linuxPath)) return fd;
    // Unlisted, a kill would leave it for good.
    const int err = errno;
    ::unlink(linuxPath.c_str());
    ::close(fd);
    errno = err != 0 && err != EEXIST ? err : EIO;
    return -1;
}

void SetWorkFileCreatedHookForTest(void (*hook)(const char* linuxPath)) { createdHookForTest = hook; }

bool MakeWorkFile(std::string_view winPath) {
    std::string path = ToLinuxPath(winPath);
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
    const int fd = CreateListedWorkFile(path, [](std::string& p) {
        return ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void ReleaseWorkFile(std::string_view winPath) { ReleaseWorkFileAt(ToLinuxPath(winPath)); }

void ReleaseWorkFileAt(std::string_view linuxPath) {
    EndingSignalsHeld held;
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
    int gone = 0;
    for (HeldFolder& f : heldFolders)
        if (f.used && f.pid == ::getpid()) gone += EmptyAndRemoveFolder(f.path);
    const int fd = quickList.fd;
    if (fd < 0 || quickList.pid != ::getpid()) return gone;
    // The list as it stands on disk, a line at a time.
    char chunk[4096], line[PATH_MAX];
    size_t len = 0;
    bool tooLong = false;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (len < sizeof line)
                    line[len++] = chunk[i];
                else
                    tooLong = true;
                continue;
            }
            const std::string_view listed(line, len);
            if (!tooLong) gone += DeleteListedPath(listed, FolderOfPath(listed) == quickList.folder);
            len = 0;
            tooLong = false;
        }
    }
    // Nothing left to sweep: the list goes too.
    struct stat a, b;
    if (::fstat(fd, &a) == 0 && ::stat(quickList.path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        ::unlink(quickList.path);
    return gone;
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&s, sig);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool HoldWorkFolder(std::string_view linuxPath) {
    if (!IsPlainPath(linuxPath)) return false;
    const pid_t self = ::getpid();
    HeldFolder* free = nullptr;
    for (HeldFolder& f : heldFolders) {
        if (f.used && f.pid == self && linuxPath == f.path) return true;
        // A parent's entry, copied into a forked child, is a free place.
        if ((!f.used || f.pid != self) && !free) free = &f;
    }
    if (!free) return false;
    free->used = 0;
    if (!CopyPath(free->path, linuxPath)) return false;
    free->pid = self;
    free->used = 1;
    return true;
}

void LetGoWorkFolder(std::string_view linuxPath) {
    for (HeldFolder& f : heldFolders)
        if (f.used && f.pid == ::getpid() && linuxPath == f.path) f.used = 0;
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
