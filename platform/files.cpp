#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp932.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace qrx {

namespace {

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

int64_t ToFileTime(const struct timespec& ts) {
    return kUnixEpochAsFileTime + int64_t(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}
struct timespec FromFileTime(int64_t ft) {
    int64_t t = ft - kUnixEpochAsFileTime;
    struct timespec ts;
    ts.tv_sec = time_t(t / 10000000LL);
    ts.tv_nsec = long((t % 10000000LL) * 100);
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000L;
        ts.tv_sec -= 1;
    }
    return ts;
}

FileTimes TimesOf(const std::string& linuxPath, const struct stat& st) {
    FileTimes t;
    t.access = ToFileTime(st.st_atim);
    t.write = ToFileTime(st.st_mtim);
    t.creation = t.write;
    struct statx sx;
    if (::statx(AT_FDCWD, linuxPath.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec b {
            sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec
        };
        int64_t birth = ToFileTime(b);
        if (birth < t.creation) t.creation = birth;
    }
    return t;
}

bool StatWin(std::string_view winPath, struct stat& st, std::string* linux = nullptr) {
    std::string p = ToLinuxPath(winPath);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (linux) *linux = p;
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

int FileOpen(std::string_view winPath, unsigned flags, FileShare share) {
    int of = O_CLOEXEC;
    if ((flags & kOpenReadWrite) == kOpenReadWrite)
        of |= O_RDWR;
    else if (flags & kOpenWrite)
        of |= O_WRONLY;
    else
        of |= O_RDONLY;
    if (flags & kOpenCreate) of |= O_CREAT;
    if (flags & kOpenTruncate) of |= O_TRUNC;
    if (flags & kOpenAppend) of |= O_APPEND;
    if ((flags & kOpenCreateNew) && (flags & kOpenCreate)) of |= O_EXCL;
    std::string p = ToLinuxPath(winPath);
    if (flags & (kOpenWrite | kOpenTruncate)) {
        // A read-only file refuses writers, as on Windows.
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return -1;
        }
    }
    int fd = ::open(p.c_str(), of, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    if (share != FileShare::All && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    return fd;
}

long FileRead(int fd, void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, static_cast<char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += size_t(r);
    }
    return long(done);
}

long FileWrite(int fd, const void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, static_cast<const char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return done ? long(done) : -1;
        }
        done += size_t(r);
    }
    return long(done);
}

int64_t FileSeek(int fd, int64_t offset, int whence) { return ::lseek(fd, offset, whence); }

int64_t FileSize(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

int FileClose(int fd) { return fd >= 0 ? ::close(fd) : -1; }

bool FileTruncate(int fd, int64_t size) { return ::ftruncate(fd, off_t(size)) == 0; }

namespace {
bool SetOfdLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file, however it grows
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}
}  // namespace

bool TryLockFile(int fd, FileLockKind kind) {
    return fd >= 0 && SetOfdLock(fd, kind == FileLockKind::Write ? F_WRLCK : F_RDLCK);
}
bool UnlockFile(int fd) { return fd >= 0 && SetOfdLock(fd, F_UNLCK); }

bool IsSameFile(int fd, std::string_view winPath) {
    struct stat a, b;
    if (fd < 0 || ::fstat(fd, &a) != 0 || !StatWin(winPath, b)) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- text-mode streams ----
namespace {
struct TextCookie {
    FILE* f;
    bool pendingCr = false;  // a CR read at the end of a chunk
    bool eof = false;
};

ssize_t TextRead(void* c, char* buf, size_t size) {
    auto* t = static_cast<TextCookie*>(c);
    size_t out = 0;
    while (out < size && !t->eof) {
        int ch;
        if (t->pendingCr) {
            t->pendingCr = false;
            ch = '\r';
        } else {
            ch = std::fgetc(t->f);
        }
        if (ch == EOF) break;
        if (ch == 0x1A) {
            t->eof = true;
            break;
        }
        if (ch == '\r') {
            int next = std::fgetc(t->f);
            if (next == '\n') {
                buf[out++] = '\n';
                continue;
            }
            if (next != EOF) std::ungetc(next, t->f);
        }
        buf[out++] = char(ch);
    }
    if (out == 0 && std::ferror(t->f)) return -1;
    return ssize_t(out);
}

ssize_t TextWrite(void* c, const char* buf, size_t size) {
    auto* t = static_cast<TextCookie*>(c);
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n' && std::fputc('\r', t->f) == EOF) return i ? ssize_t(i) : -1;
        if (std::fputc(buf[i], t->f) == EOF) return i ? ssize_t(i) : -1;
    }
    return ssize_t(size);
}

int TextSeek(void* c, off64_t* pos, int whence) {
    auto* t = static_cast<TextCookie*>(c);
    t->pendingCr = false;
    t->eof = false;
    if (std::fseek(t->f, long(*pos), whence) != 0) return -1;
    *pos = std::ftell(t->f);
    return 0;
}

int TextClose(void* c) {
    auto* t = static_cast<TextCookie*>(c);
    int r = std::fclose(t->f);
    delete t;
    return r;
}
}  // namespace

FILE* StreamOpen(std::string_view winPath, const char* mode) {
    std::string m(mode);
    bool binary = m.find('b') != std::string::npos;
    std::string plain;
    for (char ch : m)
        if (ch != 'b' && ch != 't') plain.push_back(ch);
    std::string p = ToLinuxPath(winPath);
    if (plain[0] != 'r' || plain.find('+') != std::string::npos) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return nullptr;
        }
    }
    FILE* f = std::fopen(p.c_str(), (plain + "b").c_str());
    if (!f || binary) return f;
    auto* cookie = new TextCookie{f};
    cookie_io_functions_t io{TextRead, TextWrite, TextSeek, TextClose};
    FILE* wrapped = fopencookie(cookie, plain.c_str(), io);
    if (!wrapped) {
        std::fclose(f);
        delete cookie;
    }
    return wrapped;
}

bool FileExists(std::string_view winPath) {
    struct stat st;
    return StatWin(winPath, st);
}

bool DirectoryExists(std::string_view winPath) {
    struct stat st;
    return StatWin(winPath, st) && S_ISDIR(st.st_mode);
}

bool IsFileReadOnly(std::string_view winPath) {
    struct stat st;
    return StatWin(winPath, st) && !(st.st_mode & S_IWUSR);
}

bool SetFileReadOnly(std::string_view winPath, bool readOnly) {
    struct stat st;
    std::string p;
    if (!StatWin(winPath, st, &p)) return false;
    mode_t m = st.st_mode & 07777;
    m = readOnly ? (m & ~mode_t(0222)) : (m | S_IWUSR);
    return ::chmod(p.c_str(), m) == 0;
}

bool DeleteFileAt(std::string_view winPath) {
    struct stat st;
    std::string p;
    if (!StatWin(winPath, st, &p) || S_ISDIR(st.st_mode)) return false;
    if (!(st.st_mode & S_IWUSR)) return false;
    if (::unlink(p.c_str()) != 0) return false;
    // Gone: no longer a working file this process could leave behind.
    ReleaseWorkFileAt(p);
    return true;
}

bool MoveFileTo(std::string_view from, std::string_view to) {
    struct stat st;
    std::string src;
    if (!StatWin(from, st, &src)) return false;
    if (FileExists(to)) return false;
    std::string dst = ToLinuxPath(to);
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool ReplaceFileWith(std::string_view from, std::string_view to) {
    struct stat st;
    std::string src;
    if (!StatWin(from, st, &src)) return false;
    std::string dst = ToLinuxPath(to);
    // The new copy was created with default permissions; a replaced file
    // keeps the mode its owner gave it (a private settings file stays
    // private). A failed chmod still lets the new content in.
    struct stat old;
    if (::stat(dst.c_str(), &old) == 0 && S_ISREG(old.st_mode) && (old.st_mode & 07777) != (st.st_mode & 07777))
        (void)::chmod(src.c_str(), old.st_mode & 07777);
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

bool CreateFolder(std::string_view winPath) {
    std::string p = ToLinuxPath(winPath);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return ::mkdir(p.c_str(), 0777) == 0;
}

bool RemoveFolder(std::string_view winPath) {
    std::string p = ToLinuxPath(winPath);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return ::rmdir(p.c_str()) == 0;
}

bool GetFileTimesAt(std::string_view winPath, FileTimes& out) {
    struct stat st;
    std::string p;
    if (!StatWin(winPath, st, &p)) return false;
    out = TimesOf(p, st);
    return true;
}

bool SetFileTimesAt(std::string_view winPath, const FileTimes& times) {
    struct stat st;
    std::string p;
    if (!StatWin(winPath, st, &p)) return false;
    int64_t write = times.write;
    if (times.creation != 0 && times.creation < write) write = times.creation;
    struct timespec ts[2] = {FromFileTime(times.access), FromFileTime(write)};
    if (times.access == 0) ts[0].tv_nsec = UTIME_OMIT;
    if (times.write == 0 && times.creation == 0) ts[1].tv_nsec = UTIME_OMIT;
    return ::utimensat(AT_FDCWD, p.c_str(), ts, 0) == 0;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative '*' matcher over bytes; letters compared without case.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '.')) ++p;
    return p == pattern.size();
}

std::vector<FindEntry> FindFiles(std::string_view winPattern) {
    std::vector<FindEntry> out;
    SplitPathResult sp = SplitPath(winPattern);
    std::string dirWin = sp.drive + sp.dir;
    std::string pattern = sp.fname + sp.ext;
    std::string dirLinux = dirWin.empty() ? "." : ToLinuxPath(dirWin);
    while (dirLinux.size() > 1 && dirLinux.back() == '/') dirLinux.pop_back();
    DIR* d = ::opendir(dirLinux.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = Utf8ToCp932(e->d_name);
        if (!WildcardMatch(pattern, name)) continue;
        std::string full = dirLinux + "/" + e->d_name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0) continue;
        FindEntry fe;
        fe.name = name;
        fe.isDirectory = S_ISDIR(st.st_mode);
        fe.readOnly = !(st.st_mode & S_IWUSR);
        fe.size = uint64_t(st.st_size);
        fe.times = TimesOf(full, st);
        out.push_back(std::move(fe));
    }
    ::closedir(d);
    return out;
}

}  // namespace qrx
