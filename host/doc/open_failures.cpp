/*
 * Turns a failed open into the text the user reads. Each entry point builds a CP932 message from
 * the cause it is handed and passes it to one local routine, which shows it in a box and may echo
 * it to the terminal.
 */
#include "host/doc/open_failures.h"

#include <cerrno>
#include <cstdio>

#include "host/app/host_state.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace {

void Say(const std::string& text) {
    // The echo is skipped when the boxes themselves go to standard error, or the text would appear
    // there twice. It is converted because the text is CP932.
    if (!qrx::MessageBoxesGoToStandardError()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(text).c_str());
    qrx::ShowMessageBox(0, text, AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

}  // namespace

void SayDocumentFileUnreadable(const qrx::Failure& failure, const std::string& refused) {
    if (!refused.empty())
        Say(qrx::SJ("書類ファイルを開けません。\n\n") + refused);
    else
        Say(qrx::FailureText(qrx::SJ("書類ファイルを開けません。"), failure));
}

void SayNoDocumentCopy(int err) {
    std::string text = qrx::SJ("書類を開けません。一時フォルダに書類の作業ファイルを作成できません。\n") +
                       qrx::Utf8ToCp932(qrx::ToLinuxPath(qrx::TempFolder()));
    // A used-up quota (EDQUOT) reads to the user as a full disk, like ENOSPC.
    if (err == ENOSPC || err == EDQUOT) text += qrx::SJ("（ディスクの空きが足りません）");
    // A temporary folder that is not the user's alone is said as such.
    Say(qrx::WithTempFolderFault(text));
}

std::string DocumentNotReceivedText(const std::string& address, int result) {
    // Tested before the number ranges, so that a cancel is never reported as a server status or an
    // error number.
    if (result == kRequestCancelled)
        return qrx::SJ("書類の受信を取り消しました。書類は開いていません。\n\nアドレス: ") + address;
    std::string why;
    if (result == 2) {
        why = qrx::SJ("サーバーに接続できないか、応答がありません。");
    } else if (result >= 100) {
        why = qrx::SJ("サーバーの応答: ") + std::to_string(result);
        // The number is always given and a phrase only for some: 404, 403 and 500 upward get one,
        // while 302 stands as the bare number.
        if (result == 404)
            why += qrx::SJ("（書類が見つかりません）");
        else if (result == 403)
            why += qrx::SJ("（読み取りが許可されていません）");
        else if (result >= 500)
            why += qrx::SJ("（サーバーの内部エラー）");
    } else {
        why = qrx::SJ("エラー番号: ") + std::to_string(result);
    }
    return qrx::SJ("書類を受け取れませんでした。\n\nアドレス: ") + address + "\n" + why;
}

void SayDocumentNotReceived(const std::string& address, int result) { Say(DocumentNotReceivedText(address, result)); }

void SayDocumentNotReceivedNoTempFile(const std::string& address) {
    // A temporary folder that may not be used says why.
    std::string why = qrx::TempFolderFaultText();
    if (why.empty())
        why = qrx::SJ("一時フォルダに書き込めません: ") + qrx::Utf8ToCp932(qrx::ToLinuxPath(qrx::TempFolder()));
    Say(qrx::SJ("書類を受け取れませんでした。\n\nアドレス: ") + address + "\n" + why);
}
