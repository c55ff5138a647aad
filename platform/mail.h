#pragma once
// Handing a mail to the user's own mail program: the program's compose
// window opens with recipient, subject, text and attachments filled in, and
// the user checks and sends it from there (xdg-email).
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace qrx {

struct MailAttachment {
    std::string path;         // Windows path (CP932) of the file to attach
    std::string displayName;  // name the file carries in the mail; empty: its own
};

struct MailDraft {
    std::string recipient;  // CP932; empty: the user fills it in
    std::string subject;    // CP932
    std::string text;       // CP932, LF line breaks
    std::vector<MailAttachment> attachments;
};

// Opens the compose window: 0 handed over, -1 without attachments, -2 when
// an attachment cannot be copied, -3 when the mail program cannot be
// started, -4 when the desktop has no mail program (MailProgramInstalled).
// Each attachment is copied first into a folder of its own, because the
// caller may delete its file as soon as this returns while the mail program
// reads it later. What the mail program is handed lies where nobody but
// the user or the system may rename an entry of any folder on the way from
// "/" (OnlyOwnCanChange, trusted_start.h), so nobody else can put a file of
// theirs at its name meanwhile: under QRX_ROOT ("mail") where that holds,
// else under the user's cache folder ($XDG_CACHE_HOME or ~/.cache,
// "qrx/mail"), else the user's runtime folder ($XDG_RUNTIME_DIR,
// "qrx/mail"); none: -2, the cause OthersMayRename. The folder is marked as
// this process's (owner_mark.h); a later mail removes it, with all it
// holds, once this process has ended and nothing in it has changed for a
// day, and never a folder there without the mark. A mail's folder is made
// and removed by way of a listed name of this process's (work_files.h), so
// at every moment it is marked or listed.
// With `why`, a -2 says which file or folder could not be made ready and
// its cause. The hand-over program runs on after this returns; where it
// ends saying it could not hand the mail over (its own failures, exit
// 1-4), `notHandedOver` gets its exit code from the message loop.
int ComposeMail(const MailDraft& draft, Failure* why = nullptr, std::function<void(int code)> notHandedOver = {});

// The argument vector ComposeMail starts (program name first); a
// recipient that is not a plain address is left out.
std::vector<std::string> MailProgramArguments(const std::string& recipientUtf8, const std::string& subjectUtf8,
                                              const std::string& textUtf8,
                                              const std::vector<std::string>& attachmentLinuxPaths);

// A plain address: local part and domain of letters, digits and ".-_+"
// (local part also "'"), one "@". Anything else could carry options or
// mailto headers into the mail program.
bool IsPlainMailAddress(const std::string& address);

// The desktop can hand a mail over: the hand-over tool (xdg-email) is on
// the path and the desktop names a program for mailto addresses.
bool MailProgramInstalled();

// Tests record the argument vector instead of starting the program (that
// stand-in counts as an installed mail program unless a check is set too);
// an empty launcher restores real starts.
using MailLauncher = std::function<bool(const std::vector<std::string>& argv)>;
void SetMailLauncherForTest(MailLauncher launcher);
using MailProgramCheck = std::function<bool()>;
void SetMailProgramCheckForTest(MailProgramCheck check);

}  // namespace qrx
