#include "platform/mail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/desktop_handlers.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/new_files.h"
#include "platform/own_folders.h"
#include "platform/owner_mark.h"
#include "platform/process.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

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

// The folder that holds the mails' folders, reached once and held: its
// descriptor and the path handed on, links spelt out.
struct MailBase {
    int fd = -1;
    std::string path;
    ~MailBase() {
        if (fd >= 0) ::close(fd);
    }
};

// Where the mails' folders may lie, in the order they are tried: the data
// root's own, then the user's cache and runtime folders (XDG), for a root
// others may rename entries of.
std::vector<std::string> MailBaseCandidates() {
    std::vector<std::string> places{AbsoluteLinuxPath(QrxRoot()) + "/mail"};
    const auto absolute = [](const char* name) {
        const char* v = std::getenv(name);
        return v && v[0] == '/' ? std::string(v) : std::string();
    };
    std::string cache = absolute("XDG_CACHE_HOME");
    if (cache.empty() && !absolute("HOME").empty()) cache = absolute("HOME") + "/.cache";
    if (!cache.empty()) places.push_back(cache + "/qrx/mail");
    if (const std::string run = absolute("XDG_RUNTIME_DIR"); !run.empty()) places.push_back(run + "/qrx/mail");
    for (std::string& p : places)
        while (p.size() > 1 && p.back() == '/') p.pop_back();
    return places;
}

// The failure of a place whose way others may change: the place, and the
// folder or link where they may.
Failure OthersOnTheWay(const std::string& place, const std::string& at) {
    Failure f;
    f.file = ToWindowsPath(place);
    f.cause = Cause::OthersMayRename;
    f.at = at;
    return f;
}

// Takes the place as the mails' folder when nobody but the user or the
// system may rename an entry on its way from "/" (trusted_start.h): what
// is handed to the mail program is then reached through nothing another
// could exchange. Its missing levels are made the user's alone, only
// below a folder that passes; the folder itself is opened as one of the
// user's alone and judged again as opened. False with why.
bool TakeMailBase(const std::string& place, MailBase& base, Failure& why) {
    std::string reason, at;
    // The deepest folder there: what is made below it is the user's.
    std::string there = place;
    for (;;) {
        struct stat st;
        if (StatWalked(there, st, LastLink::Follow)) break;
        const int err = WalkMetForeignLink() ? EACCES : errno;
        const size_t slash = there.rfind('/');
        if (err != ENOENT || slash == std::string::npos || slash == 0) {
            why = FailureOf(ToWindowsPath(place), err, true);
            return false;
        }
        there.erase(slash);
    }
    if (!OnlyOwnCanChange(there, reason, nullptr, nullptr, &at)) {
        why = OthersOnTheWay(place, at);
        return false;
    }
    for (size_t from = there.size(); from < place.size();) {
        const size_t slash = place.find('/', from + 1);
        const std::string level = place.substr(0, slash);
        if (MakeFolderWalked(level, 0700) != 0 && errno != EEXIST) {
            why = FailureOf(ToWindowsPath(level), errno, true);
            return false;
        }
        from = slash == std::string::npos ? place.size() : slash;
    }
    FolderFault fault;
    base.fd = OpenPrivateFolderAt(AT_FDCWD, place.c_str(), kTakeOwnLink, fault);
    if (base.fd < 0) {
        // Another's, or open to others: they may rename what is in it.
        why = fault == FolderFault::Foreign || fault == FolderFault::OpenToOthers
                  ? OthersOnTheWay(place, place)
                  : FailureOf(ToWindowsPath(place), errno, true);
        return false;
    }
    struct stat held, judged;
    if (!OnlyOwnCanChange(place, reason, &base.path, &judged, &at) || ::fstat(base.fd, &held) != 0 ||
        held.st_dev != judged.st_dev || held.st_ino != judged.st_ino) {
        why = OthersOnTheWay(place, at.empty() ? place : at);
        ::close(base.fd);
        base.fd = -1;
        return false;
    }
    return true;
}

// The first place that may hold the mails' folders; false with why the
// last one tried may not.
bool FindMailBase(MailBase& base, Failure& why) {
    for (const std::string& place : MailBaseCandidates())
        if (TakeMailBase(place, base, why)) return true;
    return false;
}

// A mail folder this program made and marked goes once the program that
// made it has ended and nothing in it has changed for a day: a mail
// program reads the attachments later, and is done with them by then. A
// folder without the mark is none of the program's, however old and
// whatever its name. Each is judged and removed through one descriptor,
// never through a link, by way of a listed name of this process's, so a
// kill at any moment leaves it marked or listed.
void RemoveOldCopies(const MailBase& base) {
    const time_t limit = ::time(nullptr) - 24 * 3600;
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(base.fd))) {
        ::rewinddir(d);
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        if (EndingSignal()) return;
        const int folder = ::openat(base.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat st;
        const int mark = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && NewestIn(folder) < limit
                             ? TakeAbandonedMarkAt(folder)
                             : -1;
        if (mark >= 0) RemoveFolderByWayOut(base.fd, base.path, name, folder);
        if (mark >= 0) ::close(mark);
        ::close(folder);
    }
}

// A folder of its own for one mail's attachments in the base: made under
// a listed name of this process's, marked, then given its name, so a kill
// at any moment leaves it listed or marked. Its descriptor and name; the
// mark is held for the run.
bool MakeMailFolder(const MailBase& base, int& folder, std::string& name, Failure& why) {
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string stem = std::to_string(ProcessId()) + "-" + std::to_string(stamp);
    std::string making;
    folder = NewWorkFolderIn(base.fd, base.path + "/" + stem, making);
    if (folder < 0) {
        why = FailureOf(ToWindowsPath(base.path + "/" + stem), errno, true);
        return false;
    }
    const std::string madeName = making.substr(making.rfind('/') + 1);
    const auto giveUp = [&](int err) {
        why = FailureOf(ToWindowsPath(making), err, true);
        // Still under its listed name: what cannot go stays listed.
        EmptyAndRemoveOwnFolderAt(base.fd, madeName.c_str());
        struct stat st;
        if (::fstatat(base.fd, madeName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ReleaseWorkFileAt(making);
        ::close(folder);
        folder = -1;
        return false;
    };
    const int mark = MakeOwnerMarkAt(folder);
    if (mark < 0) return giveUp(errno);
    for (int n = 0; n < 1000; ++n) {
        name = stem + "-" + std::to_string(n);
        if (::renameat2(base.fd, madeName.c_str(), base.fd, name.c_str(), RENAME_NOREPLACE) == 0) {
            ReleaseWorkFileAt(making);
            HeldMarks().push_back(mark);
            return true;
        }
        if (errno != EEXIST) break;
    }
    const int err = errno;
    ::close(mark);
    return giveUp(err);
}

// The folder just made goes again, by the way its old ones go, its mark
// let go once it is gone.
void DropMailFolder(const MailBase& base, int folder, const std::string& name) {
    RemoveFolderByWayOut(base.fd, base.path, name, folder);
    if (!HeldMarks().empty()) {
        ::close(HeldMarks().back());
        HeldMarks().pop_back();
    }
    ::close(folder);
}

// The attachment's bytes, read through the file layer (a held file as it
// is held), into a new file of the mail's own folder (open at folder),
// made exclusively and never through a link. False (errno EEXIST when the
// name is taken) with nothing left at the name.
bool CopyAttachment(const std::string& source, int folder, const std::string& name, bool& readFailed) {
    readFailed = false;
    const int in = FileOpen(source, kOpenRead);
    if (in < 0) {
        readFailed = true;
        return false;
    }
    const int out = MakeNewFileAt(folder, name.c_str(), O_WRONLY);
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
    if (!ok) ::unlinkat(folder, name.c_str(), 0);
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
    Failure met;
    const auto fail = [&](int rc) {
        if (why) *why = met;
        return rc;
    };
    // Told to end, the program starts nothing.
    if (EndingSignal()) return -3;
    MailBase base;
    if (!FindMailBase(base, met)) return fail(-2);
    RemoveOldCopies(base);
    int folder = -1;
    std::string name;
    if (!MakeMailFolder(base, folder, name, met)) return fail(-2);
    const std::string handed = base.path + "/" + name;
    std::vector<std::string> paths;
    for (const MailAttachment& a : draft.attachments) {
        const fs::path source = ToLinuxPath(a.path);
        std::string file =
            SafeBaseName(a.displayName.empty() ? source.filename().string() : Cp932ToUtf8(a.displayName));
        if (file.empty()) file = "attachment";
        std::string target = file;
        // Two attachments of one name each keep their own copy.
        bool readFailed = false;
        bool copied = CopyAttachment(a.path, folder, target, readFailed);
        for (int n = 2; !copied && errno == EEXIST && n < 1000; ++n) {
            target = std::to_string(n) + "-" + file;
            copied = CopyAttachment(a.path, folder, target, readFailed);
        }
        if (!copied) {
            const int err = errno;
            met = readFailed ? FailureFor(a.path) : FailureOf(ToWindowsPath(handed + "/" + target), err, true);
            DropMailFolder(base, folder, name);
            return fail(-2);
        }
        paths.push_back(handed + "/" + target);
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
    if (started) {
        ::close(folder);
        return 0;
    }
    DropMailFolder(base, folder, name);
    return -3;
}

void SetMailLauncherForTest(MailLauncher launcher) { Launcher() = std::move(launcher); }
void SetMailProgramCheckForTest(MailProgramCheck check) { Check() = std::move(check); }

}  // namespace qrx
