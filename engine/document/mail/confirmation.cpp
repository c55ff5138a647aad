/*
 * Drives both ends of a mailed confirmation through message boxes, working from the mail header
 * kept in the shared package state. On display, a notice is chosen by whether a seal list came
 * along and whether the sender is the user. Registering runs in order: the user agrees,
 * StampConfirmationReply writes the stamp and yields a section index, and that index goes to the
 * library program if the user wants the document opened. Mail subject and program arguments are
 * built from the same header fields.
 */
#include "engine/document/mail/confirmation.h"

#include "engine/common/env/sysenv.h"
#include "engine/document/mail/document_mail.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

const std::string& RequestCaption() { return qrx::SJ("[ポルナビュア] 確認要求メール"); }
const std::string& ReplyCaption() { return qrx::SJ("[ポルナビュア] 確認返信メール"); }

// Splits at the last backslash; without one both parts are the whole text.
void SplitAtLastBackslash(const std::string& text, std::string& folder, std::string& name) {
    // Steps by whole characters because the second byte of a CP932 character can equal a
    // backslash; a bytewise search could cut a character in two. "C:\A\NOTE" gives "C:\A" and
    // "NOTE".
    size_t cut = std::string::npos;
    for (size_t i = 0; i < text.size(); i += qrx::CharLenAt(text, i))
        if (text[i] == '\\') cut = i;
    if (cut == std::string::npos) {
        folder = name = text;
        return;
    }
    folder = text.substr(0, cut);
    name = text.substr(cut + 1);
}

}  // namespace

void ShowConfirmationNotice(qrx::Hwnd window) {
    PackageState& p = Package();
    const std::string& sender = p.MailHeader.sender;
    const std::string& own = p.OwnMailAddress;
    // An unset own address never matches: an empty sender is nobody's.
    const bool fromSelf = !own.empty() && sender == own;
    if (p.SealListReceived) {
        if (fromSelf) {
            qrx::ShowMessageBox(window,
                                qrx::SJ("確認要求メールが返送されました。\n\n[認]ボタンを押して、確認情報を指定の書類に"
                                        "登録してください。"),
                                ReplyCaption(), qrx::MB_OK);
            // Leaves before the flag is set at the end: a reply that is back with its sender asks
            // for no further seal.
            return;
        }
        qrx::ShowMessageBox(window, qrx::SJ("確認要求メールの回覧です。\n\n押印して、返送してください。"),
                            RequestCaption(), qrx::MB_OK);
    } else if (fromSelf) {
        qrx::ShowMessageBox(window, qrx::SJ("自分自身への確認要求メールです"), RequestCaption(), qrx::MB_OK);
    } else {
        qrx::ShowMessageBox(window, qrx::SJ("確認要求が付加されています。\n\n押印して、返送してください。"),
                            RequestCaption(), qrx::MB_OK);
    }
    p.ConfirmationWanted = 1;
}

// False also covers a stamp that was written but whose document the user chose not to open, so it
// does not mean that nothing was registered.
bool RegisterConfirmationReply(qrx::Hwnd window) {
    if (qrx::ShowMessageBox(window, qrx::SJ("確認情報の登録作業を行います。"), ReplyCaption(), qrx::MB_OKCANCEL) !=
        qrx::IDOK)
        return false;
    int index = 0;
    const int result = StampConfirmationReply(index);
    const char* question = nullptr;
    // An earlier registration (-2) still leads to the offer to open, as index then points at the
    // found section. Other failures leave question null and end in the error box.
    if (result == -2)
        question = "指定の確認メールは登録済みです\n\n登録後の書類を開きますか";
    else if (result == 0)
        question = "[登録完了]\n\n登録後の書類を開きますか";
    if (!question) {
        qrx::ShowMessageBox(window, qrx::SJ("[登録不能] 指定の書類は存在しません。"), ReplyCaption(),
                            qrx::MB_OK | qrx::MB_ICONERROR);
        return false;
    }
    if (qrx::ShowMessageBox(window, qrx::SJ(question), ReplyCaption(), qrx::MB_YESNO) != qrx::IDYES) return false;
    std::string refused;
    if (RunConfirmationRegistration(index, &refused)) return true;
    // An empty cause stays silent, as when the system folder is unknown or the program is not
    // installed there.
    if (!refused.empty()) qrx::ShowMessageBox(window, refused, ReplyCaption(), qrx::MB_OK | qrx::MB_ICONERROR);
    return false;
}

void MailToSender(qrx::Hwnd window, const char* path) {
    SendDocumentMail(window, path, Package().MailHeader.sender.c_str());
}

void BuildMailSubject(std::string& out) {
    const MailHeaderFields& h = Package().MailHeader;
    std::string comment = h.docCmnt;
    // "[ab]cd" becomes "cd". With no closing bracket the whole comment is dropped, and the subject
    // ends in a blank. The search goes by characters, since a CP932 second byte can equal ']'.
    if (!comment.empty() && comment[0] == '[') {
        size_t close = std::string::npos;
        for (size_t i = 0; i < comment.size(); i += qrx::CharLenAt(comment, i))
            if (comment[i] == ']') {
                close = i;
                break;
            }
        comment = close == std::string::npos ? std::string() : comment.substr(close + 1);
    }
    out = " " + h.docName + " " + comment;
}

std::vector<std::string> ConfirmationRegistrationArgs(int sectionIndex) {
    const MailHeaderFields& h = Package().MailHeader;
    std::string folder, name;
    SplitAtLastBackslash(h.usrDir, folder, name);
    // The index is zero-based: a target with two earlier sections of the same document name is
    // passed as "-K2".
    return {"-R" + folder, "-U" + name, "-L" + h.libName, "-D" + h.docName, "-K" + std::to_string(sectionIndex), "-v"};
}

bool RunConfirmationRegistration(int sectionIndex, std::string* refused) {
    // Cleared first, so that the early returns below leave no cause from an earlier call.
    if (refused) refused->clear();
    std::string program = GetSystemPath();
    if (program.empty()) return false;
    AppendBackslashStr(program);
    program += "TALVEX.EXE";
    // The library program belongs to the family, not to this system: it is
    // started only where it is installed.
    if (!qrx::FileExists(program)) return false;
    std::vector<std::string> args;
    for (const std::string& a : ConfirmationRegistrationArgs(sectionIndex)) args.push_back(qrx::Cp932ToUtf8(a));
    std::string cause;
    const bool started = StartProgramNamedIn(GetSystemPathSource(), program, args, cause);
    if (refused) *refused = cause;
    return started;
}
