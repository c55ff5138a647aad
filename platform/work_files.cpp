#include "platform/work_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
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

#include "platform/app.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/new_files.h"
#include "platform/own_folders.h"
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
// Every file is reached from a descriptor held here (the temporary
// folder, the lists' folder, the data root), never by its path.
struct QuickList {
    volatile sig_atomic_t fd = -1;
    pid_t pid = 0;
    int tempFd = -1;  // the temporary folder
    int dirFd = -1;   // the lists' folder
    int rootFd = -1;  // the data root, for work files beside files there
    char folder[PATH_MAX] = {};
    char root[PATH_MAX] = {};
    char name[NAME_MAX + 1] = {};  // the list's name in its folder
};
QuickList quickList;

constexpr int kHeldFolders = 16;
struct HeldFolder {
    volatile sig_atomic_t used = 0;
    pid_t pid = 0;      // a forked child never removes its parent's
    int parentFd = -1;  // the folder that holds it
    char name[NAME_MAX + 1] = {};
    char path[PATH_MAX] = {};
    // Its way out: a listed name of this process's in the temporary folder
    // (the Linux path and its last name), which it takes before anything
    // of it is removed; empty for a folder elsewhere.
    char out[PATH_MAX] = {};
    char outName[NAME_MAX + 1] = {};
};
HeldFolder heldFolders[kHeldFolders];

// The folders work files beside their targets were made in, for an end
// at once: such a file is removed from the folder it was made in, wherever
// that has gone since. A file that finds no place here is walked to.
constexpr int kQuickBeside = 32;
struct QuickBeside {
    volatile sig_atomic_t used = 0;
    pid_t pid = 0;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
    char path[PATH_MAX] = {};
};
QuickBeside quickBeside[kQuickBeside];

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
    int tempFd = -1;     // the temporary folder, held while the list is
    int dirFd = -1;      // the lists' folder
    int rootFd = -1;     // the data root
    std::string folder;  // Linux temporary folder, no trailing slash
    std::string path;
    std::string name;                // the list's name in its folder
    std::vector<std::string> files;  // Linux paths
    // A work file made beside a target, and the folder it was made in.
    struct Beside {
        std::string path;  // Linux, as listed
        std::string win;   // as NewWorkFile answered it; empty otherwise
        std::string name;  // its name in the folder
        int folder = -1;   // O_PATH, walked once when the file was made
    };
    std::vector<Beside> beside;

    void ForgetBeside() {
        for (QuickBeside& q : quickBeside)
            if (q.used && q.pid == pid) q.used = 0;
        for (Beside& b : beside) ::close(b.folder);
        beside.clear();
    }
    void Forget() {
        ForgetBeside();
        quickList.fd = -1;
        pid = 0;
        fd = -1;
        tempFd = dirFd = rootFd = -1;
        folder.clear();
        path.clear();
        name.clear();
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
size_t Length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::string_view FolderOfPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The folder with every link on its way spelt out, as a walk reaches it
// (folder_walk.h); empty when it cannot be reached.
std::string ResolvedFolder(const std::string& folder) {
    std::string spelt;
    return SpellWalked(folder, LastLink::Follow, spelt) ? spelt : std::string();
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

// Whether the entry `name` of the folder is the open file.
bool SameFileAt(int fd, int dir, const char* name) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::fstatat(dir, name, &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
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

// A work name: "<stem>.<pid>.<part><ending>", the part twelve letters and
// digits from the random source. Outside the temporary folder a list takes
// only a name of its own process's number and one of these endings, so no
// list, damaged or planted as it may be, takes a document, nor a work file
// of another process.
constexpr const char* kWorkEndings[] = {".~wr", ".~cp", ".NEW", ".part", ".TMP", ".WRK"};
constexpr size_t kPartLength = 12;
constexpr char kPartLetters[] = "0123456789abcdefghijklmnopqrstuv";

bool IsPartLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'); }

// The decimal digits of a process id, without allocating.
std::string_view PidDigits(pid_t pid, char (&buf)[24]) {
    size_t at = sizeof buf;
    unsigned long v = pid > 0 ? static_cast<unsigned long>(pid) : 0;
    do {
        buf[--at] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && at > 0);
    return std::string_view(buf + at, sizeof buf - at);
}

bool IsWorkNameOf(std::string_view base, pid_t pid) {
    if (pid <= 0) return false;
    for (const char* e : kWorkEndings) {
        const std::string_view ending(e);
        if (!EndsNoCase(base, ending)) continue;
        std::string_view rest = base.substr(0, base.size() - ending.size());
        if (rest.size() < kPartLength + 1) return false;
        const std::string_view part = rest.substr(rest.size() - kPartLength);
        if (!std::all_of(part.begin(), part.end(), IsPartLetter)) return false;
        rest.remove_suffix(kPartLength);
        if (rest.back() != '.') return false;
        rest.remove_suffix(1);
        char buf[24];
        const std::string_view digits = PidDigits(pid, buf);
        // A stem of at least one byte, a dot, the number.
        return rest.size() >= digits.size() + 2 && rest.substr(rest.size() - digits.size()) == digits &&
               rest[rest.size() - digits.size() - 1] == '.';
    }
    return false;
}

// The web clip's folder, the folder of attached files handed out to the
// desktop's programs, or a working folder being made, of the list's
// process in the temporary folder: "<prefix><pid>", or
// "<prefix><pid>.<part>" made when that name was taken.
bool IsWorkFolderOf(std::string_view base, pid_t pid) {
    char buf[24];
    if (pid <= 0 || !(StartsNoCase(base, "WQDC") || StartsNoCase(base, "WQDA") || StartsNoCase(base, "WQDN")))
        return false;
    const std::string_view digits = PidDigits(pid, buf);
    std::string_view rest = base.substr(4);
    if (rest.substr(0, digits.size()) != digits) return false;
    rest.remove_prefix(digits.size());
    return rest.empty() || (rest.size() == kPartLength + 1 && rest[0] == '.' &&
                            std::all_of(rest.begin() + 1, rest.end(), IsPartLetter));
}

// The process id a list's name carries ("QRXP<pid>.OWN"); 0 when none.
pid_t ListPidOf(std::string_view name) {
    constexpr std::string_view prefix(kListPrefix), suffix(kListSuffix);
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!AllDigits(digits) || digits.size() > 9 || digits[0] == '0') return 0;
    pid_t pid = 0;
    for (const char c : digits) pid = pid * 10 + (c - '0');
    return pid;
}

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

// The folder that holds a path's last name, walked as every file call's
// is (folder_walk.h) in the async-signal-safe way of an end at once; -1
// when it cannot be reached (the next start's sweep walks to it then).
int QuickFolderOf(std::string_view path, const char* root, int rootFd) {
    char folder[PATH_MAX];
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash >= sizeof folder) return -1;
    std::memcpy(folder, path.data(), slash);
    folder[slash] = '\0';
    if (slash == 0) {
        folder[0] = '/';
        folder[1] = '\0';
    }
    return OpenWalkedQuick(folder, O_PATH | O_DIRECTORY, 0, true, rootFd, root);
}

// Deletes what one line of the list of process pid names, the entry `base`
// of the folder `dir` (the temporary folder when inTemp): a plain file
// directly in the temporary folder, a work file of that process's work
// name anywhere, that process's web clip folder (or another of its
// folders of the temporary folder) with all it holds, or a folder of that
// process's work name elsewhere (a mail's folder on its way in or out)
// with all it holds. Answers how many entries went. Allocates nothing.
int DeleteListedEntry(int dir, const char* base, bool inTemp, pid_t pid) {
    struct stat st;
    if (dir < 0 || ::fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISDIR(st.st_mode)) {
        if (inTemp) return IsWorkFolderOf(base, pid) ? EmptyAndRemoveOwnFolderAt(dir, base) : 0;
        // Elsewhere only from a folder nobody else may add names to (the
        // mail folders' are so): in another, the name could have been
        // given to a folder of the user's meanwhile.
        struct stat in;
        if (!IsWorkNameOf(base, pid) || ::fstat(dir, &in) != 0 || OthersMayAddNames(in)) return 0;
        return EmptyAndRemoveOwnFolderAt(dir, base);
    }
    if (!S_ISREG(st.st_mode) || (!inTemp && !IsWorkNameOf(base, pid))) return 0;
    return ::unlinkat(dir, base, 0) == 0 ? 1 : 0;
}

// The same for a line read by a signal handler: from the held temporary
// folder, or the quick walk.
int DeleteListedPath(std::string_view path, bool inTemp, pid_t pid) {
    if (!IsPlainPath(path)) return 0;
    char base[NAME_MAX + 1];
    const std::string_view b = BaseOfPath(path);
    if (b.size() > NAME_MAX) return 0;
    std::memcpy(base, b.data(), b.size());
    base[b.size()] = '\0';
    if (inTemp) return DeleteListedEntry(quickList.tempFd, base, true, pid);
    // From the folder it was made in, when that is held.
    for (const QuickBeside& q : quickBeside) {
        if (!q.used || q.pid != pid || q.folder < 0) continue;
        const size_t n = Length(q.path);
        if (n == path.size() && __builtin_memcmp(q.path, path.data(), n) == 0)
            return DeleteListedEntry(q.folder, q.name, false, pid);
    }
    const int dir = QuickFolderOf(path, quickList.root, quickList.rootFd);
    const int gone = DeleteListedEntry(dir, base, false, pid);
    if (dir >= 0) ::close(dir);
    return gone;
}

// Deletes what a list names: what lies directly in the temporary folder
// from its descriptor, a work name elsewhere from its walked folder. A
// line cut short by a crash (no line end) is not a name.
int DeleteListed(const std::string& text, const std::string& folder, int tempFd, pid_t pid) {
    TempFolderNames temp(folder);
    int gone = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string path = text.substr(start, end - start);
        if (!IsPlainPath(path)) continue;
        const std::string base(BaseOfPath(path));
        if (temp.Holds(path)) {
            gone += DeleteListedEntry(tempFd, base.c_str(), true, pid);
            continue;
        }
        WalkedName w;
        if (WalkTo(path, LastLink::Keep, w)) gone += DeleteListedEntry(w.folder, w.name.c_str(), false, pid);
    }
    return gone;
}

int listFullForTest = 0;

bool WriteList(OwnList& l) {
    std::string text;
    for (const std::string& f : l.files) text += f + '\n';
    struct stat st;
    if (listFullForTest != 0 && ::fstat(l.fd, &st) == 0 && off_t(text.size()) > st.st_size) {
        errno = listFullForTest;
        return false;
    }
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
        if (l.files.empty() && SameFileAt(l.fd, l.dirFd, l.name.c_str())) ::unlinkat(l.dirFd, l.name.c_str(), 0);
    }
    quickList.fd = -1;
    for (int fd : {l.fd, l.tempFd, l.dirFd, l.rootFd})
        if (fd >= 0) ::close(fd);
    l.Forget();
}

// The lists' folder in the temporary folder, both the user's alone: made
// so, or of the user's own and written by nobody else (own_folders.h). Its
// descriptor and the temporary folder's, or -1 (errno) for any other
// (another user's, a link, a file in its place, one others may write):
// lists in a folder others can write could be planted there, and would be
// swept as this user's.
int OpenListFolder(int& temp) {
    FolderFault fault;
    std::string faulty;
    temp = OpenTempFolderForOwnWork(fault, faulty);
    if (temp < 0) return -1;
    const int dir = OpenPrivateFolderAt(temp, kListFolder, kMakeMissing, fault);
    if (dir < 0) {
        const int err = errno;
        ::close(temp);
        temp = -1;
        errno = err;
    }
    return dir;
}

// Makes and locks this process's list in the folder, exclusively and never
// through a link. A list of the same name left by an ended process of the
// same pid is swept first (its files carry that number too).
bool OpenList(OwnList& l, const std::string& folder) {
    const std::string lists = folder + "/" + kListFolder;
    int temp = -1;
    const int dir = OpenListFolder(temp);
    if (dir < 0) return false;
    const std::string name = kListPrefix + std::to_string(::getpid()) + kListSuffix;
    const std::string path = lists + "/" + name;
    int fd = -1, err = EIO;
    for (int attempt = 0; attempt < 50 && fd < 0; ++attempt) {
        fd = MakeNewFileAt(dir, name.c_str(), O_RDWR);
        if (fd >= 0) {
            // A sweeper may take a list the moment it is made, and delete it.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFileAt(fd, dir, name.c_str())) break;
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        err = errno;
        if (err != EEXIST) break;
        const int old = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (old < 0 && errno == ELOOP) {
            ::unlinkat(dir, name.c_str(), 0);
            continue;
        }
        if (old >= 0 && ::flock(old, LOCK_EX | LOCK_NB) == 0 && SameFileAt(old, dir, name.c_str())) {
            DeleteListed(ReadAll(old), folder, temp, ::getpid());
            ::unlinkat(dir, name.c_str(), 0);
        } else {
            // A sweeper holds it for a moment, or has just deleted it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (old >= 0) ::close(old);
    }
    if (fd < 0) {
        ::close(dir);
        ::close(temp);
        errno = err != EEXIST && err != 0 ? err : EIO;
        return false;
    }
    l.pid = ::getpid();
    l.fd = fd;
    l.tempFd = temp;
    l.dirFd = dir;
    l.rootFd = OpenDataRoot();
    l.folder = folder;
    l.path = path;
    l.name = name;
    std::string root = AbsoluteLinuxPath(QrxRoot());
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (CopyPath(quickList.folder, folder) && CopyPath(quickList.root, root) && name.size() < sizeof quickList.name) {
        std::memcpy(quickList.name, name.c_str(), name.size() + 1);
        quickList.pid = l.pid;
        quickList.tempFd = temp;
        quickList.dirFd = dir;
        quickList.rootFd = l.rootFd;
        quickList.fd = fd;
    }
    return true;
}

// How many names a new work file tries before it gives up.
constexpr int kNameAttempts = 64;

thread_local bool listFailed = false;

std::mutex partsMutex;
std::vector<std::string> partsForTest;

// The random part of a new work name: the test seam's, else from the
// system's random source, which nobody can foresee.
bool NamePart(std::string& part, int attempt) {
    {
        std::lock_guard<std::mutex> lock(partsMutex);
        if (!partsForTest.empty()) {
            part = partsForTest[std::min(size_t(attempt), partsForTest.size() - 1)];
            return true;
        }
    }
    unsigned char raw[kPartLength];
    for (size_t got = 0; got < sizeof raw;) {
        const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    part.resize(kPartLength);
    for (size_t i = 0; i < kPartLength; ++i) part[i] = kPartLetters[raw[i] & 31];
    return true;
}

}  // namespace

bool ClaimWorkFile(std::string_view winPath) { return ClaimWorkFileAt(ToLinuxPath(winPath)); }

bool ClaimWorkFileAt(std::string_view linuxPath) {
    const std::string path(linuxPath);
    const std::string folder = LinuxTempFolder();
    listFailed = false;
    // Only what a sweep would take is listed.
    if (!IsPlainPath(path) ||
        (!IsWorkNameOf(BaseOfPath(path), ::getpid()) && !TempFolderNames(folder).Holds(std::string(path)))) {
        errno = EINVAL;
        return false;
    }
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
    if (l.fd < 0 && !OpenList(l, folder)) {
        listFailed = true;
        return false;
    }
    const bool added = std::find(l.files.begin(), l.files.end(), path) == l.files.end();
    if (added) l.files.push_back(path);
    if (WriteList(l)) return true;
    const int err = errno != 0 ? errno : EIO;
    if (added) l.files.pop_back();
    // A list that lists nothing is no list to keep.
    if (l.files.empty()) CloseList(l);
    listFailed = true;
    errno = err;
    return false;
}

namespace {

// Called with the list's mutex held: the file's folder is let go.
void LetGoFolderOf(OwnList& l, const std::string& linuxPath) {
    for (auto it = l.beside.begin(); it != l.beside.end(); ++it) {
        if (it->path != linuxPath) continue;
        for (QuickBeside& q : quickBeside)
            if (q.used && q.pid == l.pid && q.folder == it->folder) q.used = 0;
        ::close(it->folder);
        l.beside.erase(it);
        return;
    }
}

// Keeps the folder a work file was made in for its later rename or
// removal, ending signals held so the handler never sees half a place.
void KeepFolderOf(const std::string& linuxPath, int folder, const std::string& name) {
    EndingSignalsHeld held;
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    if (l.fd < 0 || l.pid != ::getpid()) return;
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;  // walked to by its path then
    LetGoFolderOf(l, linuxPath);
    l.beside.push_back({linuxPath, std::string(), name, fd});
    if (name.size() > NAME_MAX) return;
    for (QuickBeside& q : quickBeside) {
        if (q.used && q.pid == l.pid) continue;
        q.used = 0;
        if (!CopyPath(q.path, linuxPath)) return;
        std::memcpy(q.name, name.c_str(), name.size() + 1);
        q.folder = fd;
        q.pid = l.pid;
        q.used = 1;
        return;
    }
}

// Lists the path and makes its file; taken: a file already stands at it.
// A file made in a walked folder (folder, not -1) keeps that folder.
int ListAndCreate(std::string& linuxPath, bool taken, const std::function<int(std::string& linuxPath)>& create,
                  int folder = -1, const std::string& name = std::string()) {
    EndingSignalsHeld held;
    listFailed = false;
    // Listed before it is made: a kill, which no mask holds, may come the
    // moment the file exists. A name already taken is left alone and off
    // the list, so a sweep never takes another's file.
    if (taken) {
        errno = EEXIST;
        return -1;
    }
    const bool listedBefore = IsListedWorkFileAt(linuxPath);
    if (!ClaimWorkFileAt(linuxPath)) {
        if (errno == 0 || errno == EEXIST) errno = EIO;
        return -1;
    }
    const int fd = create(linuxPath);
    if (fd < 0) {
        const int err = errno;
        if (!listedBefore) ReleaseWorkFileAt(linuxPath);
        errno = err;
        return -1;
    }
    if (folder >= 0) KeepFolderOf(linuxPath, folder, name);
    if (createdHookForTest) createdHookForTest(linuxPath.c_str());
    return fd;
}

}  // namespace

int CreateListedWorkFile(std::string& linuxPath, const std::function<int(std::string& linuxPath)>& create) {
    struct stat st;
    return ListAndCreate(linuxPath, StatWalked(linuxPath, st, LastLink::Keep), create);
}

bool WorkFileListFailed() { return listFailed; }

int NewWorkFolder(std::string_view prefix, std::string& linuxPath) {
    linuxPath.clear();
    if (EndingSignal()) {
        errno = ECANCELED;
        return -1;
    }
    // Made in the temporary folder as held, by its descriptor.
    FolderFault fault;
    std::string faulty;
    const int temp = OpenTempFolderForOwnWork(fault, faulty);
    if (temp < 0) return -1;
    const std::string folder = LinuxTempFolder();
    const std::string first = std::string(prefix) + std::to_string(::getpid());
    int made = -1;
    errno = EEXIST;
    for (int attempt = 0; attempt <= kNameAttempts && made < 0; ++attempt) {
        std::string part;
        if (attempt > 0 && !NamePart(part, attempt - 1)) break;
        const std::string name = attempt == 0 ? first : first + "." + part;
        std::string path = folder + "/" + name;
        // Only a folder made here and now is this process's: one of the
        // same name, whoever made it, is left alone and off the list.
        made = CreateListedWorkFile(path, [temp, &name](std::string&) {
            if (::mkdirat(temp, name.c_str(), 0700) != 0) return -1;
            const int dir = ::openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            // Exactly 0700, whatever the umask kept.
            if (dir < 0 || ::fstat(dir, &st) != 0 || ((st.st_mode & 07777) != 0700 && ::fchmod(dir, 0700) != 0)) {
                const int err = dir < 0 ? errno : EACCES;
                if (dir >= 0) ::close(dir);
                ::unlinkat(temp, name.c_str(), AT_REMOVEDIR);
                errno = err;
                return -1;
            }
            return dir;
        });
        if (made >= 0) {
            linuxPath = path;
            // What lies in it is reached from it from now on.
            HoldFolderForWalks(path, made);
        } else if (errno != EEXIST) {
            break;
        }
    }
    const int err = errno;
    ::close(temp);
    errno = err;
    return made;
}

namespace {
bool Within(std::string_view path, std::string_view folder) {
    return !folder.empty() && path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// A path with its folder's links spelt out ("." and ".." steps too), as a
// walk reaches it; empty when the folder cannot be reached.
std::string ResolvedPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    std::string spelt;
    return SpellWalked(std::string(path), LastLink::Keep, spelt) ? spelt : std::string();
}

// The folders held and the paths listed, as they were spelt.
std::vector<std::string> OwnWorkRoots() {
    std::vector<std::string> roots;
    const pid_t self = ::getpid();
    for (const HeldFolder& f : heldFolders)
        if (f.used && f.pid == self) roots.emplace_back(f.path);
    {
        OwnList& l = List();
        std::lock_guard<std::mutex> lock(l.m);
        if (l.fd >= 0 && l.pid == self) roots.insert(roots.end(), l.files.begin(), l.files.end());
    }
    return roots;
}
}  // namespace

bool IsOwnWorkAt(std::string_view linuxPath) {
    const std::vector<std::string> roots = OwnWorkRoots();
    if (IsPlainPath(linuxPath))
        for (const std::string& r : roots)
            if (Within(linuxPath, r)) return true;
    const std::string resolved = ResolvedPath(linuxPath);
    if (resolved.empty()) return false;
    for (const std::string& r : roots) {
        const std::string root = ResolvedPath(r);
        if (!root.empty() && Within(resolved, root)) return true;
    }
    return false;
}

bool InTempFolderAt(std::string_view linuxPath) {
    std::string folder = ToLinuxPath(TempFolderName());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (IsPlainPath(linuxPath) && Within(linuxPath, folder)) return true;
    if (IsOwnWorkAt(linuxPath)) return true;
    const std::string resolved = ResolvedPath(linuxPath);
    const std::string root = ResolvedFolder(folder);
    return !resolved.empty() && !root.empty() && Within(resolved, root);
}

bool IsOwnWorkFile(int fd) {
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    const std::string_view path(buf, size_t(n));
    constexpr std::string_view kGone = " (deleted)";
    struct stat st;
    if (path.size() > kGone.size() && path.substr(path.size() - kGone.size()) == kGone && ::fstat(fd, &st) == 0 &&
        st.st_nlink == 0)
        return true;
    return IsOwnWorkAt(path);
}

bool IsListedWorkFileAt(std::string_view linuxPath) {
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    return l.fd >= 0 && l.pid == ::getpid() && std::find(l.files.begin(), l.files.end(), linuxPath) != l.files.end();
}

std::string WorkNameFor(std::string_view stem, std::string_view ending, std::string_view part) {
    return std::string(stem) + "." + std::to_string(::getpid()) + "." + std::string(part) + std::string(ending);
}

namespace {

// The work file in the stem's folder: the one walked to (folder < 0), or
// the one given, which the caller holds.
int MakeWorkFile(int given, std::string_view linuxStem, std::string_view ending, std::string& made,
                 const std::function<int(int folder, const std::string& name)>& make) {
    made.clear();
    // A relative target (a path a program was given) lies in the current
    // folder: the list takes absolute names only.
    std::string stem = linuxStem.starts_with('/') ? std::string(linuxStem) : AbsoluteLinuxPath(linuxStem);
    // A long name of the target's gives up its tail, so the work name fits
    // the file system's bound; the work name's own tail stays whole.
    const size_t tail = 1 + 10 + 1 + kPartLength + ending.size();
    const size_t slash = stem.rfind('/');
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    if (stem.size() - baseStart + tail > NAME_MAX) {
        size_t keep = NAME_MAX > tail ? NAME_MAX - tail : 0;
        // Never inside a character.
        while (keep > 0 && (static_cast<unsigned char>(stem[baseStart + keep]) & 0xC0) == 0x80) --keep;
        if (keep == 0) {
            errno = ENAMETOOLONG;
            return -1;
        }
        stem.resize(baseStart + keep);
    }
    // Told to end, the program makes no new file outside its working
    // folders (files.h).
    if (EndingSignal() && !IsOwnWorkAt(stem)) {
        errno = ECANCELED;
        return -1;
    }
    // The folder is walked once, never through another's link (files.h),
    // and the file made, put in place and removed from it alone.
    WalkedName w;
    int folder = given;
    // One made in the temporary folder goes into the folder judged the
    // user's alone and held, never into what another has put at its name.
    int temp = -1;
    if (folder < 0) {
        std::string tempPath = ToLinuxPath(TempFolderName());
        while (tempPath.size() > 1 && tempPath.back() == '/') tempPath.pop_back();
        const size_t cut = stem.rfind('/');
        if (cut != std::string::npos && stem.compare(0, cut, tempPath) == 0 && cut == tempPath.size()) {
            FolderFault fault;
            std::string faulty;
            temp = OpenTempFolderForOwnWork(fault, faulty);
            if (temp < 0) return -1;
            folder = temp;
        }
    }
    struct CloseTemp {
        int& fd;
        ~CloseTemp() {
            if (fd >= 0) ::close(fd);
        }
    } closeTemp{temp};
    if (folder < 0) {
        if (!WalkTo(stem, LastLink::Keep, w)) return -1;
        if (w.name == "." || w.name == "..") {
            errno = EISDIR;
            return -1;
        }
        folder = w.folder;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string part;
        if (!NamePart(part, attempt)) return -1;
        std::string path = WorkNameFor(stem, ending, part);
        const std::string name(BaseOfPath(path));
        struct stat st;
        const bool taken = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const int fd = ListAndCreate(
            path, taken, [&](std::string&) { return make(folder, name); }, folder, name);
        if (fd >= 0) {
            made = path;
            return fd;
        }
        // A name taken, by a file or a link, gives way to another.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int NewWorkFileMadeBy(std::string_view linuxStem, std::string_view ending, std::string& made,
                      const std::function<int(int folder, const std::string& name)>& make) {
    return MakeWorkFile(-1, linuxStem, ending, made, make);
}

int NewWorkFileAt(std::string_view linuxStem, std::string_view ending, std::string& made) {
    // Born the user's alone: its final mode comes as it takes its place
    // (ReplaceFileWith, MoveFileTo), once written.
    const int fd = NewWorkFileMadeBy(linuxStem, ending, made, [](int folder, const std::string& name) {
        return MakeNewFileAt(folder, name.c_str(), O_RDWR);
    });
    ClearCapOf(fd);
    return fd;
}

int NewWorkFile(std::string_view stem, std::string_view ending, std::string& made) {
    return NewWorkFileIn(-1, stem, ending, made);
}

int NewWorkFileIn(int folder, std::string_view stem, std::string_view ending, std::string& made) {
    made.clear();
    const std::string linuxStem = ToLinuxPath(stem);
    std::string linuxMade;
    // Born the user's alone: its final mode comes as it takes its place.
    const int fd = MakeWorkFile(folder, linuxStem, ending, linuxMade, [](int in, const std::string& name) {
        return MakeNewFileAt(in, name.c_str(), O_RDWR);
    });
    ClearCapOf(fd);
    if (fd < 0) return -1;
    // The Windows form as the caller spelt it, unless the name was cut.
    const std::string_view suffix = std::string_view(linuxMade).substr(std::min(linuxStem.size(), linuxMade.size()));
    made = linuxMade.compare(0, linuxStem.size(), linuxStem) == 0 && suffix.find('/') == std::string_view::npos
               ? std::string(stem) + std::string(suffix)
               : ToWindowsPath(linuxMade);
    // Found again by the name the caller was given, however the folders
    // on its way are spelt by then.
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    for (OwnList::Beside& b : l.beside)
        if (b.path == linuxMade) b.win = made;
    return fd;
}

int NewWorkFolderIn(int folder, std::string_view linuxStem, std::string& made) {
    return MakeWorkFile(folder, linuxStem, ".WRK", made, [](int in, const std::string& name) {
        if (::mkdirat(in, name.c_str(), 0700) != 0) return -1;
        const int dir = ::openat(in, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        // Exactly 0700, whatever the umask kept.
        if (dir < 0 || ::fstat(dir, &st) != 0 || ((st.st_mode & 07777) != 0700 && ::fchmod(dir, 0700) != 0)) {
            const int err = dir < 0 ? errno : EACCES;
            if (dir >= 0) ::close(dir);
            ::unlinkat(in, name.c_str(), AT_REMOVEDIR);
            errno = err;
            return -1;
        }
        return dir;
    });
}

int WorkFileFolderAt(std::string_view linuxPath, std::string& name) {
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    if (l.fd < 0 || l.pid != ::getpid()) return -1;
    for (const OwnList::Beside& b : l.beside) {
        if (b.path != linuxPath) continue;
        name = b.name;
        return ::fcntl(b.folder, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

int WorkFileFolder(std::string_view winPath, std::string& name, std::string& linuxPath) {
    {
        OwnList& l = List();
        std::lock_guard<std::mutex> lock(l.m);
        for (const OwnList::Beside& b : l.beside) {
            if (l.fd < 0 || l.pid != ::getpid()) break;
            if (b.win.empty() || b.win != winPath) continue;
            name = b.name;
            linuxPath = b.path;
            return ::fcntl(b.folder, F_DUPFD_CLOEXEC, 0);
        }
    }
    linuxPath = ToLinuxPath(winPath);
    return WorkFileFolderAt(linuxPath, name);
}

bool DeleteWorkFileAt(std::string_view linuxPath) {
    const std::string path(linuxPath);
    std::string name;
    int folder = WorkFileFolderAt(path, name);
    if (folder < 0) {
        WalkedName w;
        // A folder missing on the way says nothing of the file: it stays
        // listed.
        if (!WalkTo(path, LastLink::Keep, w)) return false;
        folder = std::exchange(w.folder, -1);
        name = w.name;
    }
    const bool gone = ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    const int err = errno;
    ::close(folder);
    if (gone) ReleaseWorkFileAt(path);
    errno = err;
    return gone;
}

bool DeleteWorkFile(std::string_view winPath) {
    std::string name, linuxPath;
    const int folder = WorkFileFolder(winPath, name, linuxPath);
    if (folder >= 0) ::close(folder);
    return DeleteWorkFileAt(linuxPath);
}

void SetWorkNamePartsForTest(std::vector<std::string> parts) {
    std::lock_guard<std::mutex> lock(partsMutex);
    partsForTest = std::move(parts);
}

void SetWorkFileCreatedHookForTest(void (*hook)(const char* linuxPath)) { createdHookForTest = hook; }

void SetWorkFileListFullForTest(int error) { listFullForTest = error; }

bool MakeWorkFile(std::string_view winPath) {
    std::string path = ToLinuxPath(winPath);
    {
        OwnList& l = List();
        std::lock_guard<std::mutex> lock(l.m);
        struct stat st;
        if (l.fd >= 0 && l.pid == ::getpid() && std::find(l.files.begin(), l.files.end(), path) != l.files.end() &&
            StatWalked(path, st, LastLink::Keep) && S_ISREG(st.st_mode))
            return true;
    }
    if (EndingSignal() && !IsOwnWorkAt(path)) {
        errno = ECANCELED;
        return false;
    }
    // Off the list, a file of that name is not this process's: only one
    // made here and now is.
    const int fd = CreateListedWorkFile(
        path, [](std::string& p) { return OpenWalked(p, LastLink::Keep, O_RDWR | O_CREAT | O_EXCL); });
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void ReleaseWorkFile(std::string_view winPath) {
    std::string name, linuxPath;
    const int folder = WorkFileFolder(winPath, name, linuxPath);
    if (folder >= 0) ::close(folder);
    ReleaseWorkFileAt(linuxPath);
}

void ReleaseWorkFileAt(std::string_view linuxPath) {
    EndingSignalsHeld held;
    OwnList& l = List();
    std::lock_guard<std::mutex> lock(l.m);
    if (l.fd < 0 || l.pid != ::getpid() || l.files.empty()) return;
    const std::string path(linuxPath);
    auto it = std::find(l.files.begin(), l.files.end(), path);
    if (it == l.files.end()) return;
    l.files.erase(it);
    LetGoFolderOf(l, path);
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
    for (HeldFolder& f : heldFolders) {
        if (!f.used || f.pid != ::getpid()) continue;
        if (!f.outName[0]) {
            gone += EmptyAndRemoveOwnFolderAt(f.parentFd, f.name);
            continue;
        }
        // Under its listed name before anything of it goes: a kill from
        // here on leaves it listed, before here marked. One that cannot
        // move stays marked, for the next start.
        BeforeRemoval(f.name);
        if (::renameat2(f.parentFd, f.name, f.parentFd, f.outName, RENAME_NOREPLACE) == 0)
            gone += EmptyAndRemoveOwnFolderAt(f.parentFd, f.outName);
    }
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
            if (!tooLong) gone += DeleteListedPath(listed, FolderOfPath(listed) == quickList.folder, quickList.pid);
            len = 0;
            tooLong = false;
        }
    }
    // Nothing left to sweep: the list goes too.
    if (SameFileAt(fd, quickList.dirFd, quickList.name)) ::unlinkat(quickList.dirFd, quickList.name, 0);
    return gone;
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&s, sig);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

namespace {

// A listed name of this process's with nothing at it in the folder open
// at `in`: head, a random part, tail. Its Linux path, or empty when no name
// could be listed.
std::string ClaimListedName(int in, const std::string& head, const std::string& tail) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string part;
        if (!NamePart(part, attempt)) break;
        const std::string path = head + part + tail;
        struct stat st;
        if (::fstatat(in, std::string(BaseOfPath(path)).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (IsListedWorkFileAt(path)) continue;
        if (ClaimWorkFileAt(path)) return path;
        break;
    }
    return std::string();
}

// A way out for a folder of the temporary folder: a listed name of this
// process's ("WQDN<pid>.<part>", as a working folder being made has) with
// nothing at it, which a sweep of the list takes as a whole. Its Linux
// path, or empty when no name could be listed.
std::string ClaimWayOut(int temp) {
    return ClaimListedName(temp, LinuxTempFolder() + "/WQDN" + std::to_string(::getpid()) + ".", "");
}

// Moves the entry `name` of the folder open at `in` to a listed name of
// this process's: `out` when one was claimed before, else one `claim`
// lists (empty: none could be), ending signals held, so at every moment it
// stands under its own name or listed under the new one, whatever ends the
// process. Tried only while `still` says the entry is the one meant.
// Whether it moved (out then names where); `missing`: nothing was there.
bool MoveToListedName(int in, const std::string& name, std::string& out, const std::function<std::string()>& claim,
                      const std::function<bool()>& still, bool& missing) {
    missing = false;
    EndingSignalsHeld held;
    for (int attempt = 0; attempt < kNameAttempts && still(); ++attempt) {
        if (out.empty()) out = claim();
        if (out.empty()) break;
        BeforeRemoval(name.c_str());
        if (::renameat2(in, name.c_str(), in, std::string(BaseOfPath(out)).c_str(), RENAME_NOREPLACE) == 0) return true;
        const int err = errno;
        ReleaseWorkFileAt(out);
        out.clear();
        missing = err == ENOENT;
        if (err != EEXIST) break;
    }
    return false;
}

// The held folder's way out, taken over from the hold, which is let go:
// the caller moves the folder there itself. Empty when it is not held so.
std::string TakeOverWayOut(std::string_view linuxPath) {
    std::string out;
    EndingSignalsHeld held;
    for (HeldFolder& f : heldFolders) {
        if (!f.used || f.pid != ::getpid() || linuxPath != f.path) continue;
        f.used = 0;
        ::close(f.parentFd);
        f.parentFd = -1;
        if (out.empty()) out = f.out;
        f.out[0] = f.outName[0] = '\0';
    }
    return out;
}

}  // namespace

bool RemoveWorkFolder(std::string_view linuxPath) {
    std::string path(linuxPath);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Asked while it is still held: told to end, the process still removes
    // its own.
    const bool mayChange = MayChangeFileAt(path);
    std::string out = TakeOverWayOut(path);
    const auto giveUp = [&out](bool gone) {
        if (!out.empty()) ReleaseWorkFileAt(out);
        return gone;
    };
    if (!mayChange) return giveUp(false);
    if (std::string(FolderOfPath(path)) != LinuxTempFolder() || !IsPlainPath(path)) {
        giveUp(false);
        return EmptyAndRemoveOwnFolder(path);
    }
    FolderFault fault;
    std::string faulty;
    const int temp = OpenTempFolderForOwnWork(fault, faulty);
    if (temp < 0) return giveUp(false);
    const std::string name(BaseOfPath(path));
    LetGoFolderForWalks(path);
    // Under a listed name of this process's before anything of it goes:
    // until the move it is marked under its own name (or its process's
    // list names it), from then on listed, whatever ends the process.
    bool missing = false;
    const bool moved = MoveToListedName(
        temp, name, out, [temp] { return ClaimWayOut(temp); }, [] { return true; }, missing);
    if (!moved) {
        ::close(temp);
        return missing;
    }
    const std::string outName(BaseOfPath(out));
    EmptyAndRemoveOwnFolderAt(temp, outName.c_str());
    struct stat st;
    const bool gone = ::fstatat(temp, outName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    ::close(temp);
    // What could not go (a folder in it) stays listed, for the next start.
    if (gone) ReleaseWorkFileAt(out);
    return gone;
}

bool RemoveFolderByWayOut(int in, std::string_view inPath, const std::string& name, int folder) {
    std::string at(inPath);
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    struct stat self;
    if (in < 0 || folder < 0 || ::fstat(folder, &self) != 0 || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string::npos || !MayChangeFileAt(at + "/" + name))
        return false;
    // Whether the entry of `in` is the folder the caller holds.
    const auto isHeld = [&](const char* entry) {
        struct stat st;
        return ::fstatat(in, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == self.st_dev &&
               st.st_ino == self.st_ino;
    };
    // Its way out, a work name of this process's beside it, carries the
    // folder's own name as far as a name holds ("<name>.<pid>.<part>.WRK").
    const std::string head = WorkNameFor(at + "/" + (name.size() <= 64 ? name : std::string("folder")), "", "");
    std::string out;
    bool missing = false;
    if (!MoveToListedName(
            in, name, out, [&] { return ClaimListedName(in, head, ".WRK"); }, [&] { return isHeld(name.c_str()); },
            missing))
        return false;
    const std::string outName(BaseOfPath(out));
    // Emptied through the folder held, whatever stands at either name.
    EmptyOwnFolder(folder);
    BeforeRemoval(outName.c_str());
    if (isHeld(outName.c_str())) ::unlinkat(in, outName.c_str(), AT_REMOVEDIR);
    struct stat st;
    const bool gone = ::fstatat(in, outName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    // What could not go stays listed, for the next start.
    if (gone) ReleaseWorkFileAt(out);
    return gone;
}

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
    // The folder that holds it, held too: an end at once removes it from
    // there, and what lies in it is reached from the folder itself.
    const std::string path(linuxPath);
    WalkedName w;
    if (!WalkTo(path, LastLink::Keep, w) || w.name.size() > NAME_MAX) return false;
    const int folder = ::openat(w.folder, w.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    HoldFolderForWalks(path, folder);
    ::close(folder);
    // A folder of the temporary folder takes a listed name on its way out.
    std::string out;
    if (FolderOfPath(path) == LinuxTempFolder()) {
        FolderFault fault;
        std::string faulty;
        const int temp = OpenTempFolderForOwnWork(fault, faulty);
        if (temp >= 0) {
            out = ClaimWayOut(temp);
            ::close(temp);
        }
    }
    EndingSignalsHeld held;
    free->used = 0;
    if (!CopyPath(free->path, linuxPath) || (!out.empty() && !CopyPath(free->out, out))) {
        if (!out.empty()) ReleaseWorkFileAt(out);
        return false;
    }
    if (free->parentFd >= 0 && free->pid == self) ::close(free->parentFd);
    free->parentFd = std::exchange(w.folder, -1);
    std::memcpy(free->name, w.name.c_str(), w.name.size() + 1);
    const std::string_view outName = out.empty() ? std::string_view() : BaseOfPath(out);
    std::memcpy(free->outName, outName.data(), outName.size());
    free->outName[outName.size()] = '\0';
    if (out.empty()) free->out[0] = '\0';
    free->pid = self;
    free->used = 1;
    return true;
}

void LetGoWorkFolder(std::string_view linuxPath) {
    const std::string out = TakeOverWayOut(linuxPath);
    if (!out.empty()) ReleaseWorkFileAt(out);
    LetGoFolderForWalks(std::string(linuxPath));
}

int SweepDeadWorkFiles() {
    const std::string folder = LinuxTempFolder();
    std::string own;
    {
        OwnList& l = List();
        std::lock_guard<std::mutex> lock(l.m);
        if (l.fd >= 0 && l.pid == ::getpid()) own = l.path;
    }
    std::vector<std::pair<std::string, pid_t>> lists;
    const std::string listFolder = folder + "/" + kListFolder;
    // Lists in a folder that is not the user's alone, or in a temporary
    // folder that is not, are nobody's to trust. Both are held from here
    // on: the lists are read and removed from the lists' folder as opened,
    // and what they name in the temporary folder from that folder.
    FolderFault fault;
    std::string faulty;
    const int temp = OpenTempFolder(fault, faulty);
    if (temp < 0) return 0;
    const int dir = OpenPrivateFolderAt(temp, kListFolder, 0, fault);
    if (dir < 0) {
        ::close(temp);
        return 0;
    }
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            const size_t p = std::char_traits<char>::length(kListPrefix),
                         s = std::char_traits<char>::length(kListSuffix);
            if (name.size() > p + s && name.compare(0, p, kListPrefix) == 0 &&
                name.compare(name.size() - s, s, kListSuffix) == 0)
                lists.emplace_back(name, ListPidOf(name));
        }
        ::closedir(d);
    } else if (listing >= 0) {
        ::close(listing);
    }
    int gone = 0;
    for (const auto& [name, pid] : lists) {
        if (listFolder + "/" + name == own) continue;
        int fd = ::openat(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        // Held: its process runs. Taken: it has ended, and while this lock
        // is held no process can take the list up again.
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            SameFileAt(fd, dir, name.c_str())) {
            gone += DeleteListed(ReadAll(fd), folder, temp, pid);
            ::unlinkat(dir, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::close(dir);
    ::close(temp);
    return gone;
}

}  // namespace qrx
