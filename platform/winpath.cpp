#include "platform/winpath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cp932.h"

namespace qrx {

std::string QrxRoot() {
    if (const char* r = std::getenv("QRX_ROOT"); r && *r) {
        std::string s = r;
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/qrx";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.local/share/qrx";
}

namespace {

void MakeDirs(const std::string& path) {
    // Nearly always there already: one look rather than a make per level
    // on every path the program names.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty()) ::mkdir(cur.c_str(), 0777);
        }
        if (i < path.size()) cur.push_back(path[i]);
    }
}

// Finds an entry of dir whose name equals name ignoring ASCII case.
bool FindNoCase(const std::string& dir, const std::string& name, std::string& found) {
    struct stat st;
    std::string direct = dir + "/" + name;
    if (::lstat(direct.c_str(), &st) == 0) {
        found = name;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.size() != name.size()) continue;
        bool eq = true;
        for (size_t i = 0; i < n.size() && eq; ++i) {
            char a = n[i], b = name[i];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
            eq = a == b;
        }
        if (eq) {
            found = n;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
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

}  // namespace

std::string AbsoluteLinuxPath(std::string_view linuxPath) {
    std::string whole(linuxPath);
    if (whole.empty() || whole[0] != '/') {
        const std::string cwd = CurrentFolder();
        if (cwd.empty()) return whole;
        whole = cwd + "/" + whole;
    }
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
    if (!rooted) {
        // The current folder, on Z: as any Linux path; "." only when it
        // cannot be told.
        const std::string cwd = CurrentFolder();
        base = cwd.empty() ? "." : "";
        out = cwd.empty() ? base : cwd == "/" ? "" : cwd;
    } else if (drive == 'z') {
        base = "";
    } else {
        base = QrxRoot() + "/drive_" + std::string(1, drive);
        MakeDirs(base);
    }
    if (rooted) out = base;
    bool exists = true;
    for (const std::string& p : parts) {
        std::string name = Cp932ToUtf8(p);
        // A byte that did not convert stands as itself after a "?": a
        // separator there would put this name into a folder of its own.
        for (char& c : name)
            if (c == '/' || c == '\\') c = '?';
        if (name == ".") continue;
        if (name == "..") {
            size_t slash = out.rfind('/');
            if (slash != std::string::npos && out.size() > base.size()) out.erase(slash);
            continue;
        }
        std::string found;
        if (exists && FindNoCase(out, name, found)) {
            out += "/" + found;
        } else {
            exists = false;
            out += "/" + name;
        }
    }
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
