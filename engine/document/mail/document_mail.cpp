/*
 * Turns the current package into a mail draft and passes it to the platform's mail layer.
 * SendDocumentMail is the whole path: BuildMailItems lists title, file path and site name,
 * ComposeMailTexts makes subject and body from them, and RvSendMailInfo::Send fills the draft. The
 * items are found by position, so their order is a contract between these functions. Failures come
 * back as a result code or, later, through a callback, and both end in a message box.
 */
#include "engine/document/mail/document_mail.h"

#include <cstdio>

#include "engine/document/package/package.h"
#include "platform/cp932.h"
#include "platform/mail.h"
#include "platform/msgbox.h"

namespace {

// The number is the item's position, taken before it is appended, so the first item gets 0.
void Add(TDicAry& items, const std::string& key, const std::string& value) {
    TDic d;
    d.number = int32_t(items.size());
    d.key = key;
    d.value = value;
    items.push_back(std::move(d));
}

// Title of the first entry of the display order (the shown document).
std::string FirstTitle(const PackageState& p) {
    // Without a display order the first document is used. An index beyond the documents gives an
    // empty title instead of a read past the end.
    size_t index = 0;
    if (!p.AttachmentOrder.empty()) index = p.AttachmentOrder[0];
    return index < p.KDocAry.size() ? p.KDocAry[index].title : std::string();
}

// The hand-over program ended saying it could not pass the mail on. The
// window that asked may be gone by now: the box stands on its own.
void SayNotHandedOver(int code) {
    char cause[96];
    std::snprintf(cause, sizeof cause, qrx::SJ("（メールの受け渡しが終了コード %d で失敗しました）").c_str(), code);
    qrx::ShowMessageBox(0, qrx::SJ("メールソフトを起動できませんでした。\n") + cause, qrx::SJ("メール送信"),
                        qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

}  // namespace

void BuildMailItems(TDicAry& items, const std::string& packagePath) {
    const PackageState& p = Package();
    const size_t n = p.AttachmentOrder.size();
    std::string doc = FirstTitle(p);
    // The first entry is already named by its title, so only the others are counted: three entries
    // add " (添付-2)".
    if (n > 1) {
        char more[64];
        std::snprintf(more, sizeof more, qrx::SJ(" (添付-%d)").c_str(), int(n - 1));
        doc += more;
    }
    items.clear();
    // Keep this order: the mail code reads the title at 0, the path at 1 and the site name at 2.
    Add(items, qrx::SJ("書類"), doc);
    Add(items, "WQD", packagePath);
    Add(items, qrx::SJ("工事名"), p.SiteName);
}

bool ComposeMailTexts(const TDicAry& items, std::string& subject, std::string& text) {
    // Item 2 is read below, so three items are the least that will do. On false, subject and text
    // are left untouched.
    if (items.size() <= 2) return false;
    subject = qrx::SJ("[ポルナメール]") + items[0].value;
    text = " \n" + qrx::SJ("工事名:") + items[2].value + "\n\n";
    // Items after the third become "key:value" lines; a list straight from BuildMailItems has
    // none.
    for (size_t i = 3; i < items.size(); ++i) text += items[i].key + ":" + items[i].value + "\n";
    text += "\n:" + std::string(55, '-') + "\n\n";
    return true;
}

void ComposeAndSendMail(qrx::Hwnd window, const TDicAry& items, const char* recipient) {
    std::string subject, text;
    if (!ComposeMailTexts(items, subject, text)) return;
    RvSendMailInfo mail;
    // A mail not sent from the compose window is the user's choice; a
    // compose window that never opened is said.
    qrx::Failure why;
    // The callback is a plain function that holds nothing of this call, so it can still run after
    // the locals here are gone.
    const int rc =
        mail.Send(window, subject, recipient ? recipient : "", {items[1].value}, text, &why, SayNotHandedOver);
    if (rc == -4)
        qrx::ShowMessageBox(window,
                            qrx::SJ("メールソフトが設定されていません。\n書類をメールで送るには、"
                                    "メールソフト（メールの既定のアプリケーション）を設定してください。"),
                            qrx::SJ("メール送信"), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    else if (rc == -2)
        qrx::ShowMessageBox(window, qrx::FailureText(qrx::SJ("メールに添付するファイルを用意できませんでした。"), why),
                            qrx::SJ("メール送信"), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    else if (rc != 0)
        qrx::ShowMessageBox(window, qrx::SJ("メールソフトを起動できませんでした。"), qrx::SJ("メール送信"),
                            qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

int RvSendMailInfo::Send(qrx::Hwnd, const std::string& subject, const std::string& recipient,
                         const std::vector<std::string>& files, const std::string& text, qrx::Failure* why,
                         std::function<void(int code)> notHandedOver) {
    if (files.empty()) return -1;
    qrx::MailDraft draft;
    draft.recipient = recipient;
    draft.subject = subject;
    draft.text = text;
    // Every file gets the same display name, whatever it is called on disk.
    for (const std::string& f : files) draft.attachments.push_back({f, kMailFileName});
    return qrx::ComposeMail(draft, why, std::move(notHandedOver));
}

void SendDocumentMail(qrx::Hwnd window, const char* packagePath, const char* recipient) {
    TDicAry items;
    // A std::string must not be built from a null pointer, so a null path becomes an empty one.
    BuildMailItems(items, packagePath ? packagePath : "");
    ComposeAndSendMail(window, items, recipient);
}
