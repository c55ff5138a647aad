/*
 * Ends an edit on the server, by sending a freshly made package or by a cancel request, then sends
 * the browser to the next page and asks the frame window to close. The engine's server information
 * supplies the receiving address, the session and the pairs passed on to that page. The reply
 * supplies the stored file name and, if the information named no page, the page to open. A failed
 * step shows a message or leaves that to the engine, and the document stays open.
 */
#include "host/doc/save_to_server.h"

#include <vector>

#include "host/app/host_dialogs.h"
#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/work_files.h"

namespace {

constexpr int kUpdateCheckCode = 41;
constexpr std::size_t kServerInfoSize = 2048;

void Say(qrx::Hwnd window, const char* text, const char* caption) {
    qrx::ShowMessageBox(window, qrx::SJ(text), caption, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

std::string ServerInfoText() {
    // One byte more than the size, so that the last can be forced to NUL and the text ends
    // whatever the engine wrote before it.
    std::vector<char> buf(kServerInfoSize + 1, '\0');
    Qelto().GetSvrInfo(buf.data());
    buf[kServerInfoSize] = '\0';
    return buf.data();
}

std::string FallbackReceiver() {
    std::string address = qrx::GetProfileStr("ZERIVO", "KSETRCV", "", UserIniPath, 256);
    if (address.empty())
        address = qrx::GetProfileStr("ZERIVO", "KSETRCV", "", qrx::WindowsFolder() + "\\xxxQRXWEB.INI", 256);
    return address;
}

}  // namespace

// With stored name "a1" and query "K=2" the tail is "WQDFNAME=a1&K=2". Only the name is encoded
// here; query must arrive encoded.
std::string NextPageAddress(const std::string& target, const std::string& storedName, const std::string& query) {
    std::string tail = "WQDFNAME=" + UrlEncode(storedName);
    if (!query.empty()) tail += "&" + query;
    return AppendQueryTo(target, tail);
}

int SendWqdFile(const std::string& file, const std::string& url, CParamList& list, const std::string& sid) {
    std::string form = "CMD=SENDWQD";
    if (!sid.empty()) AppendFormField(form, "SID", sid);
    std::string reply;
    BeginUploadingNotice(HostFrameWindow);
    CServerSession session;
    int rc = session.Request(url, form, reply, file.c_str(), nullptr);
    // The notice ends before the result is judged, so a failed transfer does not leave it
    // standing.
    EndUploadingNotice();
    // A completed exchange is not enough: the reply must also begin with "SAVED". On failure list
    // is left untouched.
    if (rc != 0 || reply.compare(0, 5, "SAVED") != 0) return -1;
    list.Parse(reply);
    return 0;
}

// Works like SendWqdFile, but sends no file and shows no notice.
int CancelWqdEdit(const std::string& url, CParamList& list, const std::string& sid) {
    std::string form = "CMD=CANWQD";
    if (!sid.empty()) AppendFormField(form, "SID", sid);
    std::string reply;
    CServerSession session;
    int rc = session.Request(url, form, reply, nullptr, nullptr);
    if (rc != 0 || reply.compare(0, 6, "CANCEL") != 0) return -1;
    list.Parse(reply);
    return 0;
}

int SaveToServer(qrx::Hwnd window, int mode) {
    CParamList info;
    info.Parse(ServerInfoText());
    std::string address = info.Take("WQD_RCV");
    std::string rurl = info.Take("RURL");
    std::string frame = info.Take("RURL_FRAME");
    std::string sid = info.Take("SID");
    info.RemoveStarred();
    // The settings are a fallback only: an address in the server information wins.
    if (address.empty()) address = FallbackReceiver();
    std::string query = info.ToQuery();
    if (address.empty()) {
        Say(window, "WQDファイルの転送先が設定されていません", "QRXWEB");
        return -1;
    }
    // The engine has said why when its update macro or entry check refuses.
    if (mode == 0 && (Qelto().ChkBtn(kUpdateCheckCode) & 1)) return -1;

    // The update's package, made anew for this update under a name nobody
    // can foresee; the engine writes it and renames it over this file.
    std::string path;
    // Made in both modes, though only the update fills and sends it. Each way out below has to
    // delete it.
    const int made = qrx::NewWorkFile(qrx::TempFolder() + "qrxwrk", ".wqd", path);
    if (made < 0) {
        Say(window, "WQDファイルの作成に失敗しました", "QRXVIEW");
        return -1;
    }
    // Only the name is needed from here on, as the engine writes the package by path.
    qrx::FileClose(made);
    CParamList reply;
    if (mode == 0) {
        std::vector<char> name(path.begin(), path.end());
        name.resize(260, '\0');
        if (Qelto().MakeFile(name.data(), 0) != 0) {
            qrx::DeleteFileAt(path);
            Say(window, "WQDファイルの作成に失敗しました", "QRXVIEW");
            return -1;
        }
        // Has to come while the package still exists: it is deleted after the transfer, whether
        // that succeeds or not.
        CopyOpeLogAfter(path);
        if (SendWqdFile(path, address, reply, sid) != 0) {
            qrx::DeleteFileAt(path);
            Say(window, "WQDファイルの転送に失敗しました", "QRXVIEW");
            return -1;
        }
    } else if (CancelWqdEdit(address, reply, sid) != 0) {
        qrx::DeleteFileAt(path);
        Say(window, "WQDファイルの中断に失敗しました", "QRXVIEW");
        return -1;
    }
    qrx::DeleteFileAt(path);

    std::string storedName = reply.GetValue("WQDFNAME");
    // RURL from the server information outranks the redirect in the reply. The server has already
    // accepted the update or the cancel by now, so a -1 below means only that no next page could
    // be opened.
    std::string target = !rurl.empty() ? rurl : reply.GetValue("WQD_REDIRECT");
    // Only a web address is opened: the reply could name a local program.
    if (target.empty() || !IsWebAddress(target)) {
        Say(window, "リダイレクトアドレスが異常です", "QRXVIEW");
        return -1;
    }
    // Set before the browser is called and the close is posted, so that whatever runs because of
    // them finds it already true. The close is posted, not sent, and this function returns first.
    LeavingPage = true;
    NavigateBrowser(window, NextPageAddress(target, storedName, query), frame);
    // The page is left: the program ends as the browser's page change would end it.
    if (HostFrameWindow) qrx::PostMessage(HostFrameWindow, qrx::WM_CLOSE);
    return 0;
}

int CallbackRetOnly() {
    UploadBusy = true;
    // After success the flag stays set, because the program is closing; a failure clears it. The
    // caller gets 0 either way.
    if (SaveToServer(HostFrameWindow, 1) != 0) UploadBusy = false;
    return 0;
}

int UpdateCmdUIFromEngine(qrx::CommandEnabler& ce, int code) {
    // Without an engine every command is off, as the engine answers without its window.
    int bits = Qelto().ChkBtn ? Qelto().ChkBtn(code) : 1;
    // Bits 3 disable and check the command. With both 2 and 4 set the later uncheck wins, and with
    // neither the check mark is left alone.
    ce.Enable((bits & 1) == 0);
    if (bits & 2) ce.SetCheck(qrx::BST_CHECKED);
    if (bits & 4) ce.SetCheck(qrx::BST_UNCHECKED);
    return bits;
}
