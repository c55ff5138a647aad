#include "platform/winpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cp932.h"
#include "platform/folder_walk.h"

namespace qrx {

namespace {

// The drive's folder in the data root, made when missing: nearly always
// there already, one look rather than a make on every path the program
// names. Opened (O_PATH) from the root held for the run; -1 when it
// cannot be reached.
int OpenDriveFolder(char drive, const std::string& linuxPath) {
    const int root = OpenDataRoot();
    if (root < 0) return -1;
    const std::string name = std::string("drive_") + drive;
    int fd = ::openat(root, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && (::mkdirat(root, name.c_str(), 0777) == 0 || errno == EEXIST))
        fd = ::openat(root, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(root);
    // A link there (a drive the user put elsewhere) is walked, and judged.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) fd = OpenFolderWalked(linuxPath);
    return fd;
}

bool SameNoCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return !a[i] && i == b.size();
}

// Finds an entry of the folder (a descriptor) whose name equals name
// ignoring ASCII case.
bool FindNoCase(int dir, const std::string& name, std::string& found) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        found = name;
        return true;
    }
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return false;
    }
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        if (SameNoCase(e->d_name, name)) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

// The folder entry `name` of dir leads to, for the next step of a look-up
// (spelt as `path`): a folder is opened from dir, a link walked and judged
// as every file call's is; -1 when there is no folder to look in.
int StepInto(int dir, const std::string& name, const std::string& path) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (S_ISLNK(st.st_mode)) return OpenFolderWalked(path);
    return -1;
}

// The current folder, or empty when it cannot be told (removed meanwhile).
std::string CurrentFolder() {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// The folder the program started in, told as the library is loaded, before
// anything could change it.
const std::string& StartFolder() {
    static const std::string start = CurrentFolder();
    return start;
}
[[maybe_unused]] const std::string& startFolderAtLoad = StartFolder();

// An absolute path with "." and ".." steps gone by name, as Windows takes
// them (".." of "/" is "/"); a trailing separator kept.
std::string WithoutDotSteps(const std::string& whole) {
    std::string out;
    for (size_t at = 1; at <= whole.size();) {
        size_t next = whole.find('/', at);
        if (next == std::string::npos) next = whole.size();
        const std::string_view step(whole.data() + at, next - at);
        if (step == "..") {
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (!step.empty() && step != ".") {
            out += '/';
            out += step;
        }
        at = next + 1;
    }
    // A folder keeps its trailing separator, as ToLinuxPath keeps it.
    if (out.empty() || whole.back() == '/') out += '/';
    return out;
}

// The same, each ".." taken as the kernel takes it: up from where the steps
// before it lead, their links followed, so "lnk/.." is the folder above
// the link's target. A ".." after steps that lead to no folder (one the
// user may not enter, a file; a missing one unless missingByName) is left
// out: the path goes on from there, and its use meets what stands there
// and says why. After a missing folder, missingByName takes ".." by name,
// as "mkdir -p" makes such a path. The links that remain are judged where
// the path is used.
std::string WithDotStepsResolved(const std::string& whole, bool missingByName) {
    std::string out;  // "" for "/"
    bool stuck = false;
    bool resolved = false;
    for (size_t at = 1; at <= whole.size();) {
        size_t next = whole.find('/', at);
        if (next == std::string::npos) next = whole.size();
        const std::string step = whole.substr(at, next - at);
        at = next + 1;
        if (step.empty() || step == ".") continue;
        if (step != "..") {
            out += '/';
            out += step;
            continue;
        }
        resolved = true;
        if (stuck || out.empty()) continue;
        char* real = ::realpath(out.c_str(), nullptr);
        struct stat st;
        if (!real && errno == ENOENT && missingByName) {
            out.erase(out.rfind('/'));
            continue;
        }
        if (!real || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::free(real);
            stuck = true;
            continue;
        }
        out = real;
        std::free(real);
        out.erase(out.rfind('/'));
    }
    if (!resolved) return WithoutDotSteps(whole);
    if (out.empty() || whole.back() == '/') out += '/';
    return out;
}

}  // namespace

std::string QrxRoot() {
    std::string root;
    if (const char* r = std::getenv("QRX_ROOT"); r && *r) {
        root = r;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        root = std::string(x) + "/qrx";
    } else {
        const char* home = std::getenv("HOME");
        root = std::string(home && *home ? home : "/tmp") + "/.local/share/qrx";
    }
    // A relative root lies in the folder the program started in, as every
    // relative path it is given: the drive map, the folder walk and the
    // work-file lists all hold it absolute.
    if (root[0] != '/') {
        const std::string& start = StartFolder();
        if (start.empty()) return root;
        root = start + "/" + root;
    }
    // As the shell would go there: a ".." after a link goes up from where
    // the link leads.
    root = WithDotStepsResolved(root, true);
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string AbsoluteLinuxPath(std::string_view linuxPath) {
    std::string whole(linuxPath);
    if (whole.empty() || whole[0] != '/') {
        const std::string cwd = CurrentFolder();
        if (cwd.empty()) return whole;
        whole = cwd + "/" + whole;
    }
    return WithoutDotSteps(whole);
}

std::string ResolvedLinuxPath(std::string_view linuxPath) {
    std::string whole(linuxPath);
    if (whole.empty() || whole[0] != '/') {
        const std::string cwd = CurrentFolder();
        if (cwd.empty()) return whole;
        whole = cwd + "/" + whole;
    }
    return WithDotStepsResolved(whole, false);
}

std::string ToLinuxPath(std::string_view winPath) {
    // Split into components on either separator; a trail byte equal to '\' is not one.
    std::vector<std::string> parts;
    std::string cur;
    char drive = 0;
    size_t i = 0;
    bool rooted = false;
    if (winPath.size() >= 2 && winPath[1] == ':' &&
        ((winPath[0] >= 'A' && winPath[0] <= 'Z') || (winPath[0] >= 'a' && winPath[0] <= 'z'))) {
        drive = char(winPath[0] | 0x20);
        i = 2;
        rooted = true;  // "C:name" is taken as "C:\name"
    } else if (!winPath.empty() && (winPath[0] == '\\' || winPath[0] == '/')) {
        drive = 'c';
        rooted = true;
    }
    while (i < winPath.size()) {
        size_t n = CharLenAt(winPath, i);
        // A lead byte whose next byte is no trail byte stands alone: that
        // byte ("/" among them) is a character of its own.
        if (n == 2 && !IsTrailByte(static_cast<unsigned char>(winPath[i + 1]))) n = 1;
        if (n == 1 && (winPath[i] == '\\' || winPath[i] == '/')) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.append(winPath.substr(i, n));
        }
        i += n;
    }
    if (!cur.empty()) parts.push_back(cur);

    std::string base, out;
    // The folder reached so far, while every step was found: each name is
    // looked up from its folder's descriptor, never by a path.
    int folder = -1;
    if (!rooted) {
        // The current folder, on Z: as any Linux path; "." only when it
        // cannot be told.
        const std::string cwd = CurrentFolder();
        base = cwd.empty() ? "." : "";
        out = cwd.empty() ? base : cwd == "/" ? "" : cwd;
        folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else if (drive == 'z') {
        base = "";
        folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else {
        base = QrxRoot() + "/drive_" + std::string(1, drive);
        folder = OpenDriveFolder(drive, base);
    }
    if (rooted) out = base;
    bool exists = folder >= 0;
    const auto leave = [&folder](int next) {
        if (folder >= 0) ::close(folder);
        folder = next;
    };
    for (size_t at = 0; at < parts.size(); ++at) {
        const std::string& p = parts[at];
        std::string name = Cp932ToUtf8(p);
        // A byte that did not convert stands as itself after a "?": a
        // separator there would put this name into a folder of its own.
        for (char& c : name)
            if (c == '/' || c == '\\') c = '?';
        if (name == ".") continue;
        if (name == "..") {
            size_t slash = out.rfind('/');
            if (slash != std::string::npos && out.size() > base.size()) out.erase(slash);
            // Up by the name, as the path goes.
            if (exists) leave(OpenFolderWalked(out.empty() ? std::string("/") : out));
            exists = folder >= 0;
            continue;
        }
        // A folder this thread's operation holds is looked in for the names
        // below it, whatever stands at its name now.
        if (at + 1 < parts.size()) {
            std::string held;
            if (const int fd = OperationFolderAt(out + "/" + name, held); fd >= 0) {
                out = held;
                leave(fd);
                exists = true;
                continue;
            }
        }
        std::string found;
        if (exists && FindNoCase(folder, name, found)) {
            out += "/" + found;
            if (at + 1 < parts.size()) {
                leave(StepInto(folder, found, out));
                exists = folder >= 0;
            }
        } else {
            exists = false;
            out += "/" + name;
        }
    }
    leave(-1);
    if (out.empty()) out = "/";
    // Keep a trailing separator: callers such as folder paths rely on it.
    if (!winPath.empty() && (winPath.back() == '\\' || winPath.back() == '/') && out.back() != '/' &&
        !IsTrailPosition(winPath, winPath.size() - 1))
        out += "/";
    return out;
}

std::string ToWindowsPath(std::string_view linuxPath) {
    std::string p(linuxPath);
    if (p.empty() || p[0] != '/') p = AbsoluteLinuxPath(p);
    std::string root = QrxRoot() + "/drive_";
    std::string win;
    // Only the folders ToLinuxPath makes for a drive are one: a lower-case
    // letter, and never "z", which is "/". Any other folder there ("drive_.",
    // "drive_C") is a plain folder under Z:.
    const char d = p.size() > root.size() ? p[root.size()] : 0;
    if (p.compare(0, root.size(), root) == 0 && d >= 'a' && d < 'z' &&
        (p.size() == root.size() + 1 || p[root.size() + 1] == '/')) {
        win = std::string(1, char(d - 'a' + 'A')) + ":";
        std::string rest = p.substr(root.size() + 1);
        win += rest.empty() ? "\\" : rest;
    } else {
        win = "Z:" + p;
    }
    for (char& c : win)
        if (c == '/') c = '\\';
    return Utf8ToCp932(win);
}

SplitPathResult SplitPath(std::string_view path) {
    SplitPathResult r;
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        r.drive = std::string(path.substr(0, 2));
        start = 2;
    }
    // Last separator and last dot, walking characters so trail bytes never count.
    size_t lastSep = std::string_view::npos, lastDot = std::string_view::npos;
    for (size_t i = start; i < path.size();) {
        size_t n = CharLenAt(path, i);
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) lastSep = i;
        if (n == 1 && path[i] == '.') lastDot = i;
        i += n;
    }
    size_t nameStart = start;
    if (lastSep != std::string_view::npos) {
        r.dir = std::string(path.substr(start, lastSep + 1 - start));
        nameStart = lastSep + 1;
    }
    if (lastDot != std::string_view::npos && lastDot >= nameStart) {
        r.fname = std::string(path.substr(nameStart, lastDot - nameStart));
        r.ext = std::string(path.substr(lastDot));
    } else {
        r.fname = std::string(path.substr(nameStart));
    }
    return r;
}

bool SamePath(std::string_view a, std::string_view b) {
    auto norm = [](std::string_view s) {
        std::string o(s);
        for (size_t i = 0; i < o.size();) {
            size_t n = CharLenAt(o, i);
            if (n == 1 && o[i] == '/') o[i] = '\\';
            i += n;
        }
        return o;
    };
    return EqualsNoCase(norm(a), norm(b));
}

}  // namespace qrx
