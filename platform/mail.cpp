#include "platform/mail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/cp932.h"
#include "platform/desktop_handlers.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/own_folders.h"
#include "platform/owner_mark.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace qrx {

namespace fs = std::filesystem;

namespace {

MailProgramCheck& Check() {
    static MailProgramCheck check;
    return check;
}

MailLauncher& Launcher() {
    static MailLauncher launcher;
    return launcher;
}

bool AddressChar(char c, bool local) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == '.' || c == '-' || c == '_' || c == '+') return true;
    return local && c == '\'';
}

// The marks of this process's mail folders, held while it lives: a mail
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

// A mail folder this program made and marked goes once the program that
// made it has ended and nothing in it has changed for a day: a mail
// program reads the attachments later, and is done with them by then. A
// folder without the mark is none of the program's, however old and
// whatever its name. Each is judged, emptied and removed through one
// descriptor, never through a link, whatever another member renames in a
// mail folder the group shares meanwhile.
void RemoveOldCopies(const fs::path& base) {
    const int dir = OpenFolderForCleanup(base.string());
    if (dir < 0) return;
    const time_t limit = ::time(nullptr) - 24 * 3600;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(dir))) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const int folder = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat st, now;
        const int mark = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && NewestIn(folder) < limit
                             ? TakeAbandonedMarkAt(folder)
                             : -1;
        if (mark >= 0 && MayChangeFileAt((base / name).string())) {
            EmptyOwnFolder(folder);
            // Removed only while its name is still this folder's.
            if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
                now.st_ino == st.st_ino)
                ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        }
        if (mark >= 0) ::close(mark);
        ::close(folder);
    }
    ::close(dir);
}

// A folder of its own for one mail's attachments, marked as this process's
// and held for the walks of the run: what goes into it goes into the folder
// made here, whatever another puts at its name.
bool MakeMailFolder(fs::path& out) {
    const fs::path base = fs::path(QrxRoot()) / "mail";
    if (!MayChangeFileAt(base.string())) return false;
    // One level in the data root, made from the root held for the run.
    (void)MakeFolderWalked(base.string(), 0777);
    // Old copies go, and new ones are made, only where the user's own links
    // lead: another's at the folder of a shared root would have them
    // removed from, and put into, a folder of its choosing.
    std::string reached;
    if (!WriteTargetAt(base.string(), reached)) return false;
    RemoveOldCopies(base);
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    for (int n = 0; n < 1000; ++n) {
        fs::path p = base / (std::to_string(ProcessId()) + "-" + std::to_string(stamp) + "-" + std::to_string(n));
        // Made here and now, the user's alone: nothing another put there
        // is written through.
        if (!CreatePrivateFolderAt(p.string())) continue;
        FolderFault fault;
        const int fd = OpenPrivateFolderAt(AT_FDCWD, p.string().c_str(), 0, fault);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || (st.st_mode & 0777) != 0700) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        HoldFolderForWalks(p.string(), fd);
        ::close(fd);
        const int mark = MakeOwnerMark(ToWindowsPath(p.string()));
        if (mark < 0) {
            EmptyAndRemoveOwnFolder(p.string());
            return false;
        }
        HeldMarks().push_back(mark);
        out = p;
        return true;
    }
    return false;
}

// The folder just made goes again, its mark let go.
void DropMailFolder(const fs::path& folder) {
    if (!HeldMarks().empty()) {
        FileClose(HeldMarks().back());
        HeldMarks().pop_back();
    }
    EmptyAndRemoveOwnFolder(folder.string());
}

// The attachment's bytes, read through the file layer (a held file as it
// is held), into a new file of the mail's own folder, made exclusively and
// never through a link. False (errno EEXIST when the name is taken) with
// nothing left at target.
bool CopyAttachment(const std::string& source, const fs::path& target, bool& readFailed) {
    readFailed = false;
    const int in = FileOpen(source, kOpenRead);
    if (in < 0) {
        readFailed = true;
        return false;
    }
    const int out = OpenWalked(target.string(), LastLink::Keep, O_WRONLY | O_CREAT | O_EXCL);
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
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) UnlinkWalked(target.string());
    errno = ok ? 0 : (err ? err : EIO);
    return ok;
}

// The base name a file may carry: no folders, nothing hidden.
std::string SafeBaseName(const std::string& name) {
    std::string base = fs::path(name).filename().string();
    if (base.empty() || base == "." || base == ".." || base[0] == '.') return {};
    return base;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return false;
    if (address.find('@', at + 1) != std::string::npos) return false;
    for (size_t i = 0; i < address.size(); ++i)
        if (i != at && !AddressChar(address[i], i < at)) return false;
    // An option of the mail program begins with a hyphen.
    return address[0] != '-';
}

std::vector<std::string> MailProgramArguments(const std::string& recipientUtf8, const std::string& subjectUtf8,
                                              const std::string& textUtf8,
                                              const std::vector<std::string>& attachmentLinuxPaths) {
    std::vector<std::string> argv{"xdg-email", "--utf8", "--subject", subjectUtf8, "--body", textUtf8};
    for (const std::string& p : attachmentLinuxPaths) {
        argv.push_back("--attach");
        argv.push_back(p);
    }
    if (IsPlainMailAddress(recipientUtf8)) argv.push_back(recipientUtf8);
    return argv;
}

bool MailProgramInstalled() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) return false;
    return DesktopHandlerKnown("x-scheme-handler/mailto");
}

int ComposeMail(const MailDraft& draft, Failure* why, std::function<void(int code)> notHandedOver) {
    if (draft.attachments.empty()) return -1;
    const bool installed = Check() ? Check()() : (Launcher() ? true : MailProgramInstalled());
    if (!installed) return -4;
    fs::path folder;
    if (!MakeMailFolder(folder)) {
        if (why) *why = FailureFor(ToWindowsPath((fs::path(QrxRoot()) / "mail").string()), true);
        return -2;
    }
    std::vector<std::string> paths;
    for (const MailAttachment& a : draft.attachments) {
        const fs::path source = ToLinuxPath(a.path);
        std::string name =
            SafeBaseName(a.displayName.empty() ? source.filename().string() : Cp932ToUtf8(a.displayName));
        if (name.empty()) name = "attachment";
        fs::path target = folder / name;
        // Two attachments of one name each keep their own copy.
        bool readFailed = false;
        bool copied = CopyAttachment(a.path, target, readFailed);
        for (int n = 2; !copied && errno == EEXIST && n < 1000; ++n) {
            target = folder / (std::to_string(n) + "-" + name);
            copied = CopyAttachment(a.path, target, readFailed);
        }
        if (!copied) {
            if (why) {
                const int err = errno;
                *why = readFailed ? FailureFor(a.path) : FailureOf(ToWindowsPath(target.string()), err, true);
            }
            DropMailFolder(folder);
            return -2;
        }
        paths.push_back(target.string());
    }
    const std::vector<std::string> argv =
        MailProgramArguments(Cp932ToUtf8(draft.recipient), Cp932ToUtf8(draft.subject), Cp932ToUtf8(draft.text), paths);
    bool started;
    if (Launcher()) {
        started = Launcher()(argv);
    } else {
        // xdg-email's own failures: 1 bad use, 2 a file not there, 3 no tool
        // for the desktop, 4 the hand-over failed. The mail program it may
        // run in its place ends as it likes.
        started = StartWatched(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()),
                               [failed = std::move(notHandedOver)](int code) {
                                   if (code >= 1 && code <= 4 && failed) failed(code);
                               });
    }
    if (started) return 0;
    DropMailFolder(folder);
    return -3;
}

void SetMailLauncherForTest(MailLauncher launcher) { Launcher() = std::move(launcher); }
void SetMailProgramCheckForTest(MailProgramCheck check) { Check() = std::move(check); }

}  // namespace qrx
