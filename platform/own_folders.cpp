#include "platform/own_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace qrx {

namespace {

constexpr const char* kListFolder = "QRXOWN";

int Refuse(FolderFault& fault, FolderFault why, int err) {
    fault = why;
    errno = err;
    return -1;
}

// The folder's Linux path without a trailing slash.
std::string Unslashed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

bool IsOwnLink(const struct stat& link) { return S_ISLNK(link.st_mode) && link.st_uid == ::geteuid(); }

int OpenPrivateFolderAt(int at, const char* name, unsigned how, FolderFault& fault) {
    fault = FolderFault::None;
    const bool make = (how & kMakeMissing) != 0;
    // A path from here: its folders walked by descriptor, each link on the
    // way judged (folder_walk.h), and the last level taken from the folder
    // reached.
    WalkedName walked;
    if (at == AT_FDCWD) {
        if (!WalkTo(name, LastLink::Keep, walked))
            return Refuse(fault,
                          WalkMetForeignLink()       ? FolderFault::ForeignLinkOnWay
                          : errno == ENOENT && !make ? FolderFault::Missing
                                                     : FolderFault::CannotMake,
                          errno);
        at = walked.folder;
        name = walked.name.c_str();
    }
    bool made = false;
    if (make) {
        if (::mkdirat(at, name, 0700) == 0)
            made = true;
        else if (errno != EEXIST)
            return Refuse(fault, FolderFault::CannotMake, errno);
    }
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // What stands at the name, opened as it is: the link judged is the
        // link read and followed, whatever is put at the name meanwhile.
        const int here = ::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat ln;
        if (here < 0 || ::fstat(here, &ln) != 0) {
            const int why = errno;
            if (here >= 0) ::close(here);
            return Refuse(fault, why == ENOENT && !make ? FolderFault::Missing : FolderFault::CannotMake, why);
        }
        char to[PATH_MAX];
        const ssize_t n = S_ISLNK(ln.st_mode) ? ::readlinkat(here, "", to, sizeof to - 1) : 0;
        const int readErr = n < 0 ? errno : ENOENT;
        ::close(here);
        // Another's folder that this user may not even open is another's
        // all the same, and said so.
        if (S_ISDIR(ln.st_mode) && ln.st_uid != ::geteuid()) return Refuse(fault, FolderFault::Foreign, EACCES);
        if (!S_ISLNK(ln.st_mode))
            return Refuse(fault, S_ISDIR(ln.st_mode) ? FolderFault::CannotMake : FolderFault::NotFolder,
                          S_ISDIR(ln.st_mode) ? err : ENOTDIR);
        // Another's link could lead anywhere, a folder of the user's own
        // among them, where this process would then write and delete.
        if (!IsOwnLink(ln)) return Refuse(fault, FolderFault::ForeignLink, EACCES);
        if (!(how & kTakeOwnLink)) return Refuse(fault, FolderFault::Link, EACCES);
        if (n <= 0) return Refuse(fault, FolderFault::CannotMake, readErr);
        // Where it leads walked as every path is, from the folder that
        // holds it.
        WalkedName led;
        if (!WalkFromFolder(at, std::string(to, size_t(n)), LastLink::Follow, led))
            return Refuse(fault, WalkMetForeignLink() ? FolderFault::ForeignLinkOnWay : FolderFault::CannotMake, errno);
        fd = ::openat(led.folder, led.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return Refuse(fault, errno == ENOTDIR ? FolderFault::NotFolder : FolderFault::CannotMake, errno);
    }
    struct stat st;
    FolderFault why = FolderFault::None;
    if (::fstat(fd, &st) != 0)
        why = FolderFault::CannotMake;
    else if (st.st_uid != ::geteuid())
        why = FolderFault::Foreign;
    else if ((st.st_mode & 022) != 0)
        // Tightened now, it could still hold what others put there.
        why = FolderFault::OpenToOthers;
    else if (made ? (st.st_mode & 07777) != 0700 : (st.st_mode & 077) != 0)
        (void)::fchmod(fd, made ? 0700 : (st.st_mode & 0700));
    if (why != FolderFault::None) {
        ::close(fd);
        return Refuse(fault, why, EACCES);
    }
    return fd;
}

bool CreatePrivateFolderAt(const std::string& linuxPath) {
    const std::string p = Unslashed(linuxPath);
    if (!MayChangeFileAt(p)) return false;
    WalkedName w;
    if (!WalkTo(p, LastLink::Keep, w) || ::mkdirat(w.folder, w.name.c_str(), 0700) != 0) return false;
    // Exactly 0700: a umask that keeps more than it should changes nothing.
    const int fd = ::openat(w.folder, w.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                    ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    if (fd >= 0) ::close(fd);
    if (!ok) ::unlinkat(w.folder, w.name.c_str(), AT_REMOVEDIR);
    return ok;
}

namespace {

// The temporary folder by its name; its missing last level made when make
// says so. Asks nothing of the work-file list, whose lock may be held.
int OpenTempFolderNamed(bool make, FolderFault& fault, std::string& faulty) {
    faulty = Unslashed(ToLinuxPath(TempFolderName()));
    // The folder held for the run is the temporary folder, whatever has
    // taken its name since, while it stays the user's alone.
    fault = FolderFault::None;
    int temp = HeldFolderAt(faulty);
    struct stat st;
    if (temp >= 0 && (::fstat(temp, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)) {
        ::close(temp);
        temp = -1;
    }
    if (temp < 0)
        temp =
            OpenPrivateFolderAt(AT_FDCWD, faulty.c_str(), kTakeOwnLink | (make ? unsigned(kMakeMissing) : 0u), fault);
    if (temp < 0) {
        // The link that stands on the way is the one to name.
        if (fault == FolderFault::ForeignLinkOnWay) faulty = LastRefusedLink();
        return -1;
    }
    // Held for the run: what lies in it is reached from it, whatever is
    // renamed above it.
    HoldFolderForWalks(faulty, temp);
    FolderFault lists = FolderFault::None;
    const int fd = OpenPrivateFolderAt(temp, kListFolder, 0, lists);
    if (fd >= 0 || lists == FolderFault::Missing) {
        if (fd >= 0) ::close(fd);
        faulty.clear();
        return temp;
    }
    const int err = errno;
    ::close(temp);
    faulty += std::string("/") + kListFolder;
    fault = lists;
    errno = err;
    return -1;
}

}  // namespace

int OpenTempFolder(FolderFault& fault, std::string& faulty) {
    // Made when missing (not once the program is ending), its last level
    // the user's alone.
    TempFolder();
    return OpenTempFolderNamed(false, fault, faulty);
}

int OpenTempFolderForOwnWork(FolderFault& fault, std::string& faulty) {
    return OpenTempFolderNamed(true, fault, faulty);
}

bool TempFolderIsUsersAlone() {
    FolderFault fault;
    std::string faulty;
    const int fd = OpenTempFolder(fault, faulty);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string TempFolderFaultText() {
    FolderFault fault;
    std::string faulty;
    const int fd = OpenTempFolder(fault, faulty);
    if (fd >= 0) {
        ::close(fd);
        return std::string();
    }
    const bool lists = faulty.size() > std::strlen(kListFolder) &&
                       faulty.compare(faulty.size() - std::strlen(kListFolder), std::string::npos, kListFolder) == 0;
    return FolderFaultText(fault, lists ? SJ("一時フォルダの作業ファイル一覧のフォルダ") : SJ("一時フォルダ"), faulty);
}

std::string WithTempFolderFault(std::string text) {
    if (const std::string cause = TempFolderFaultText(); !cause.empty()) text += "\n\n" + cause;
    return text;
}

std::string FolderFaultText(FolderFault fault, std::string_view what, const std::string& linuxPath) {
    const char* why = nullptr;
    switch (fault) {
        case FolderFault::None:
            return std::string();
        case FolderFault::Missing:
        case FolderFault::CannotMake:
            why = "を作成できません。";
            break;
        case FolderFault::NotFolder:
            why = "がフォルダではないため使えません。";
            break;
        case FolderFault::ForeignLink:
            why = "が他のユーザのリンクのため使えません。";
            break;
        case FolderFault::ForeignLinkOnWay:
            why = "に至る途中のフォルダが他のユーザの置いたリンクのため使えません。";
            break;
        case FolderFault::Link:
            why = "がリンクのため使えません。";
            break;
        case FolderFault::Foreign:
            why = "が他のユーザのフォルダのため使えません。";
            break;
        case FolderFault::OpenToOthers:
            why = "に他のユーザも書き込めるため使えません。";
            break;
    }
    std::string text = std::string(what) + SJ(why) + "\n" + Utf8ToCp932(linuxPath);
    if (fault == FolderFault::Missing || fault == FolderFault::CannotMake) {
        // What stands on its way is why it cannot be made: a missing or
        // closed folder, a file where a folder must be. Not there alone says nothing more.
        const Failure f = FailureOf(ToWindowsPath(linuxPath), 0, true);
        if (f && f.cause != Cause::NotThere) text += CauseText(f);
    }
    return text;
}

std::string LogFolderFor(const std::string& winFolder, std::string& cause) {
    cause.clear();
    std::string named = winFolder;
    while (named.size() > 3 && (named.back() == '\\' || named.back() == '/')) named.pop_back();
    for (const std::string& win : {named, named + "." + std::to_string(::geteuid())}) {
        std::string linux = Unslashed(ToLinuxPath(win));
        FolderFault fault;
        // The folder taken before in the run, while it stays the user's
        // alone, whatever has taken its name since.
        int fd = HeldFolderAt(linux);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) fd = OpenPrivateFolderAt(AT_FDCWD, linux.c_str(), kMakeMissing | kTakeOwnLink, fault);
        if (fd >= 0) {
            // Held for the run: every line and copy goes into the folder
            // judged here, never to what another puts at its name later.
            HoldFolderForWalks(linux, fd);
            ::close(fd);
            cause.clear();
            return win;
        }
        if (fault == FolderFault::ForeignLinkOnWay) linux = LastRefusedLink();
        // Each folder tried is said, with its own cause.
        if (!cause.empty()) cause += "\n";
        cause += FolderFaultText(fault, SJ("ログフォルダ"), linux);
        // A folder that cannot be made (its folder missing) has nothing
        // beside it either.
        if (fault == FolderFault::CannotMake || fault == FolderFault::Missing) break;
    }
    return std::string();
}

std::string OperationLogFolder(const std::string& winFolder) {
    std::string cause;
    const std::string folder = LogFolderFor(winFolder, cause);
    if (folder.empty()) NoteCannotUse(SJ("操作ログを書き込めません。\n") + cause);
    return folder;
}

std::string OperationLogFolderNamedIn(std::string_view settingsFile) {
    std::string folder = GetProfileStr("OPTION", "OpeLog_Path", "", settingsFile, 260);
    const std::string standard = SplitPath(SystemFolder()).drive + "\\JOV\\OPELOG";
    std::string named = folder;
    while (named.size() > 3 && (named.back() == '\\' || named.back() == '/')) named.pop_back();
    // Another member's choice of a folder elsewhere, or of one they could
    // not write into themselves, reads as no choice; the standard folder
    // named is no choice of theirs.
    if (!SamePath(named, standard) && !MayNamePlace(settingsFile, "OPTION", "OpeLog_Path", folder, PlaceUse::Write))
        folder.clear();
    if (folder.empty()) folder = standard;
    return OperationLogFolder(folder);
}

namespace {
void (*removalHookForTest)(const char* name) = nullptr;
}  // namespace

void SetRemovalHookForTest(void (*hook)(const char* name)) { removalHookForTest = hook; }

void BeforeRemoval(const char* name) {
    if (removalHookForTest) removalHookForTest(name);
}

namespace {

// How deep a removal goes into folders in folders: far past what an
// unpacked archive holds, and a bound on the stack a signal handler uses.
constexpr int kRemovalDepth = 32;

// Empties the folder open at fd (O_RDONLY) of all it holds: files, links
// (as links), and folders of the user's own on the same file system with
// all they hold, up to `depth` levels further down. A link is never
// followed and a mount never entered: what stands there stays, and so does
// its folder. Allocates nothing: an ending signal's handler runs it.
int EmptyTree(int fd, dev_t dev, int depth) {
    struct stat self;
    if (::fstat(fd, &self) != 0 || !S_ISDIR(self.st_mode) || self.st_uid != ::geteuid() || self.st_dev != dev) return 0;
    // What an unpacked archive made read-only is the user's to empty still.
    if ((self.st_mode & 0700) != 0700) (void)::fchmod(fd, (self.st_mode & 07777) | 0700);
    int gone = 0;
    alignas(8) char entries[2048];
    // A pass that deletes may step over entries; the next one takes them.
    for (int pass = 0; pass < 16; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) != 0) break;
        bool deleted = false;
        for (ssize_t n; (n = ::getdents64(fd, entries, sizeof entries)) > 0;) {
            for (ssize_t pos = 0; pos < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(entries + pos);
                pos += e->d_reclen;
                const char* entry = e->d_name;
                if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
                struct stat st;
                if (::fstatat(fd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    // Another's folder, or a mount (its root has another
                    // device), is none of the removal's.
                    if (depth <= 0 || st.st_uid != ::geteuid() || st.st_dev != dev) continue;
                    const int sub = ::openat(fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (sub < 0) continue;
                    struct stat opened;
                    // The folder looked at is the one emptied: one put at
                    // its name meanwhile is left.
                    const bool same =
                        ::fstat(sub, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
                    if (same) gone += EmptyTree(sub, dev, depth - 1);
                    ::close(sub);
                    if (!same) continue;
                    BeforeRemoval(entry);
                    if (::unlinkat(fd, entry, AT_REMOVEDIR) == 0) {
                        ++gone;
                        deleted = true;
                    }
                    continue;
                }
                // A file, a link, a pipe or a socket: its name goes, and
                // nothing is opened.
                BeforeRemoval(entry);
                if (::unlinkat(fd, entry, 0) == 0) {
                    ++gone;
                    deleted = true;
                }
            }
        }
        if (!deleted) break;
    }
    return gone;
}

}  // namespace

int EmptyOwnFolder(int fd) {
    struct stat self;
    if (fd < 0 || ::fstat(fd, &self) != 0) return 0;
    return EmptyTree(fd, self.st_dev, kRemovalDepth);
}

int EmptyAndRemoveOwnFolderAt(int at, const char* name) {
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat self, there;
    // Never into another file system: a mount at the name is no folder of
    // the program's.
    if (::fstat(fd, &self) != 0 || self.st_uid != ::geteuid() ||
        (at == AT_FDCWD ? ::stat(".", &there) : ::fstat(at, &there)) != 0 || there.st_dev != self.st_dev) {
        ::close(fd);
        return 0;
    }
    const int gone = EmptyTree(fd, self.st_dev, kRemovalDepth);
    ::close(fd);
    // A link put at the name meanwhile is no folder: it stays.
    BeforeRemoval(name);
    ::unlinkat(at, name, AT_REMOVEDIR);
    return gone;
}

bool EmptyAndRemoveOwnFolder(const std::string& linuxPath) {
    const std::string p = Unslashed(linuxPath);
    if (!MayChangeFileAt(p)) return false;
    // Another's link on the way leads to no folder of the user's to empty.
    WalkedName w;
    if (!WalkTo(p, LastLink::Keep, w)) return false;
    EmptyAndRemoveOwnFolderAt(w.folder, w.name.c_str());
    LetGoFolderForWalks(p);
    struct stat st;
    return ::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool IsOwnFolderNoLinkAt(const std::string& linuxPath) {
    WalkedName w;
    struct stat st;
    return WalkTo(Unslashed(linuxPath), LastLink::Keep, w) &&
           ::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

int OpenFolderForCleanup(const std::string& linuxPath) {
    const std::string p = Unslashed(linuxPath);
    WalkedName w;
    if (!WalkTo(p, LastLink::Keep, w)) {
        if (WalkMetForeignLink()) errno = ELOOP;
        return -1;
    }
    const int fd = ::openat(w.folder, w.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link at the name fails as "not a folder" (ELOOP on some systems).
    if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
    const int err = errno;
    struct stat ln;
    if (::fstatat(w.folder, w.name.c_str(), &ln, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(ln.st_mode)) {
        errno = err;
        return -1;
    }
    if (!IsOwnLink(ln)) {
        errno = ELOOP;
        return -1;
    }
    // The user's own link: where it leads is walked as any path.
    WalkedName to;
    if (!WalkTo(p, LastLink::Follow, to)) {
        if (WalkMetForeignLink()) errno = ELOOP;
        return -1;
    }
    return ::openat(to.folder, to.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool DeleteEntryAt(int folder, const std::string& folderLinuxPath, const std::string& name) {
    if (folder < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return false;
    const std::string path = Unslashed(folderLinuxPath) + "/" + name;
    if (!MayChangeFileAt(path) || ::unlinkat(folder, name.c_str(), 0) != 0) return false;
    ReleaseWorkFileAt(path);
    return true;
}

bool DeleteFileForCleanup(std::string_view winPath) {
    const std::string p = Unslashed(ToLinuxPath(winPath));
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash + 1 >= p.size()) return false;
    const std::string folder = slash == 0 ? std::string("/") : p.substr(0, slash);
    const int dir = OpenFolderForCleanup(folder);
    if (dir < 0) return false;
    const bool gone = DeleteEntryAt(dir, folder, p.substr(slash + 1));
    ::close(dir);
    return gone;
}

}  // namespace qrx
