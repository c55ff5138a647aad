/*
 * Hands a mail draft to xdg-email, with copies of its attachments in a folder made for that one
 * mail. ComposeMail settles the cheap questions first, so a draft without attachments, a desktop
 * without a mail program or an ending process leaves nothing on the disk. Then it makes the
 * folder, copies the files, builds the arguments from the copies' paths and starts the program. A
 * failure after the folder exists drops it again, while a start that succeeds leaves it in place.
 */
#include "platform/mail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/desktop_handlers.h"
#include "platform/hand_over.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace qrx {

namespace fs = std::filesystem;

namespace {

// Made on first use and returned by reference, so the setter at the end and ComposeMail share one
// object; empty means the real check or a set launcher decides.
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

// The base name a file may carry: no folders, nothing hidden.
std::string SafeBaseName(const std::string& name) {
    std::string base = fs::path(name).filename().string();
    // The empty result is the caller's sign to use a name of its own; a path ending in "/" comes
    // here with an empty base.
    if (base.empty() || base == "." || base == ".." || base[0] == '.') return {};
    return base;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
    const size_t at = address.find('@');
    // Both sides need at least one character: "@x" stops at position 0, "a@" because 1 + 1 reaches
    // the size 2.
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
    // Only the -2 returns pass through here; the others leave *why untouched.
    const auto fail = [&](int rc) {
        if (why) *why = met;
        return rc;
    };
    // Told to end, the program starts nothing.
    if (EndingSignal()) return -3;
    HandOverPlace base;
    if (!FindHandOverPlace("mail", base, met)) return fail(-2);
    RemoveOldHandOvers(base);
    int folder = -1;
    std::string name;
    if (!MakeHandOverFolder(base, folder, name, met)) return fail(-2);
    const std::string handed = base.path + "/" + name;
    std::vector<std::string> paths;
    for (const MailAttachment& a : draft.attachments) {
        const fs::path source = ToLinuxPath(a.path);
        std::string file =
            SafeBaseName(a.displayName.empty() ? source.filename().string() : Cp932ToUtf8(a.displayName));
        if (file.empty()) file = "attachment";
        // Each attempt starts from the unchanged file, so prefixes don't pile up.
        std::string target = file;
        // Two attachments of one name each keep their own copy.
        bool readFailed = false;
        bool copied = CopyIntoHandOver(a.path, folder, target, S_IRUSR | S_IWUSR, readFailed);
        // Only a name already taken is tried again; other errors end the loop at once. Three
        // attachments "a.pdf" become "a.pdf", "2-a.pdf" and "3-a.pdf".
        for (int n = 2; !copied && errno == EEXIST && n < 1000; ++n) {
            target = std::to_string(n) + "-" + file;
            copied = CopyIntoHandOver(a.path, folder, target, S_IRUSR | S_IWUSR, readFailed);
        }
        if (!copied) {
            // Saved first, since the calls below may overwrite errno.
            const int err = errno;
            // A failed read names the user's own file, any other failure the copy.
            met = readFailed ? FailureFor(a.path) : FailureOf(ToWindowsPath(handed + "/" + target), err, true);
            DropHandOverFolder(base, folder, name);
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
    DropHandOverFolder(base, folder, name);
    return -3;
}

void SetMailLauncherForTest(MailLauncher launcher) { Launcher() = std::move(launcher); }
// An empty check gives the decision back to the launcher if one is set, else to
// MailProgramInstalled.
void SetMailProgramCheckForTest(MailProgramCheck check) { Check() = std::move(check); }

}  // namespace qrx
