#include "platform/mail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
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

// Copies older than a day are no longer read by any mail program. Only a
// folder of the user's own goes, never through a link: a link at a copy's
// name, or in it, leads to files that are not the copy's.
void RemoveOldCopies(const fs::path& base) {
    const int dir = OpenFolderForCleanup(base.string());
    if (dir < 0) return;
    const time_t limit = ::time(nullptr) - 24 * 3600;
    std::vector<std::string> old;
    if (DIR* d = ::fdopendir(::dup(dir))) {
        while (dirent* e = ::readdir(d)) {
            struct stat st;
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
                ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                st.st_uid == ::geteuid() && st.st_mtime < limit)
                old.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    for (const std::string& name : old)
        if (MayChangeFileAt((base / name).string())) EmptyAndRemoveOwnFolderAt(dir, name.c_str());
    ::close(dir);
}

// A folder of its own for one mail's attachments.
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
        if (CreatePrivateFolderAt(p.string())) {
            out = p;
            return true;
        }
    }
    return false;
}

// The attachment's bytes, read through the file layer (a held file as it
// is held), into a new file of the mail's own folder, made exclusively and
// never through a link. False (errno EEXIST when the name is taken) with
// nothing left at target.
bool CopyAttachment(const std::string& source, const fs::path& target) {
    const int in = FileOpen(source, kOpenRead);
    if (in < 0) return false;
    const int out = OpenWalked(target.string(), LastLink::Keep, O_WRONLY | O_CREAT | O_EXCL);
    if (out < 0) {
        const int err = errno;
        FileClose(in);
        errno = err;
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    for (long n; ok && (n = FileRead(in, buf, sizeof buf)) != 0;) ok = n > 0 && FileWrite(out, buf, size_t(n)) == n;
    FileClose(in);
    if (::close(out) != 0) ok = false;
    if (!ok) UnlinkWalked(target.string());
    errno = ok ? 0 : EIO;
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

int ComposeMail(const MailDraft& draft) {
    if (draft.attachments.empty()) return -1;
    const bool installed = Check() ? Check()() : (Launcher() ? true : MailProgramInstalled());
    if (!installed) return -4;
    fs::path folder;
    if (!MakeMailFolder(folder)) return -2;
    std::vector<std::string> paths;
    for (const MailAttachment& a : draft.attachments) {
        const fs::path source = ToLinuxPath(a.path);
        std::string name =
            SafeBaseName(a.displayName.empty() ? source.filename().string() : Cp932ToUtf8(a.displayName));
        if (name.empty()) name = "attachment";
        fs::path target = folder / name;
        // Two attachments of one name each keep their own copy.
        bool copied = CopyAttachment(a.path, target);
        for (int n = 2; !copied && errno == EEXIST && n < 1000; ++n) {
            target = folder / (std::to_string(n) + "-" + name);
            copied = CopyAttachment(a.path, target);
        }
        if (!copied) {
            EmptyAndRemoveOwnFolder(folder.string());
            return -2;
        }
        paths.push_back(target.string());
    }
    const std::vector<std::string> argv =
        MailProgramArguments(Cp932ToUtf8(draft.recipient), Cp932ToUtf8(draft.subject), Cp932ToUtf8(draft.text), paths);
    const bool started =
        Launcher() ? Launcher()(argv) : StartDetached(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (started) return 0;
    EmptyAndRemoveOwnFolder(folder.string());
    return -3;
}

void SetMailLauncherForTest(MailLauncher launcher) { Launcher() = std::move(launcher); }
void SetMailProgramCheckForTest(MailProgramCheck check) { Check() = std::move(check); }

}  // namespace qrx
