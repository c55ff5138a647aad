#include "host/doc/host_window.h"

#include <cstdlib>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/app/zerivo_app.h"
#include "host/clip/web_clip.h"
#include "host/doc/save_copy.h"
#include "host/doc/save_to_server.h"
#include "host/doc/zerivo_doc.h"
#include "host/doc/zerivo_view.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/winpath.h"

namespace {

constexpr std::size_t kServerInfoSize = 2048;
constexpr int kUploadAllowedCode = 33;

std::unique_ptr<CZerivoDoc>& Document() {
    static std::unique_ptr<CZerivoDoc> doc;
    return doc;
}

std::string ServerInfoValue(const char* name) {
    std::vector<char> buf(kServerInfoSize + 1, '\0');
    Qelto().GetSvrInfo(buf.data());
    buf[kServerInfoSize] = '\0';
    CParamList list;
    list.Parse(buf.data());
    return list.GetValue(name);
}

// The browser's part: a document named by address is fetched first.
std::string DownloadedCopy(const std::string& url) {
    std::string path = qrx::TempFolder() + "qrxget" + std::to_string(qrx::ProcessId()) + ".wqd";
    std::string reply = "(GETFILE)";
    CServerSession session;
    if (session.Request(url, "", reply, nullptr, path.c_str()) != 0) return {};
    return path;
}

}  // namespace

int GetGdtmdFlags() { return std::atoi(ServerInfoValue("WQD_GDTMD").c_str()); }

CZerivoFrame::CZerivoFrame() : qrx::FrameWindow(static_cast<qrx::Window*>(nullptr), "QRXWEB"), view_(nullptr) {
    Attr().style = qrx::WS_OVERLAPPEDWINDOW;
    Attr().w = 1000;
    Attr().h = 760;
    view_ = new CZerivoView(this);
    SetClientWindow(view_);
}

void CZerivoFrame::AddDocumentCommands(bool server) {
    auto menu = std::make_unique<qrx::Menu>();
    qrx::Menu* file = menu->AppendPopup(qrx::SJ("ファイル(&F)"));
    file->AppendItem(kCmdSaveCopyAs, qrx::SJ("名前を付けて保存(&A)..."));
    if (server) {
        menu->AppendItem(kCmdUpdate, qrx::SJ("更新"));
        if (GetGdtmdFlags() & 1) menu->AppendItem(kCmdEndEdit, qrx::SJ("更新中断"));
    }
    SetMenu(std::move(menu));
    DrawMenuBar();
}

int CZerivoFrame::OnSaveCopyAs() {
    if (!Document()) return -1;
    // No auto-save while the copy is chosen and written.
    ++autoSaveHolds_;
    int rc = Document()->OnSaveCopyAs(Handle());
    --autoSaveHolds_;
    return rc;
}

int CZerivoFrame::OnInetup() {
    AppendOpeLog(qrx::SJ("OnInetup 更新 ボタン"));
    if (UploadBusy) return -1;
    ++autoSaveHolds_;
    UploadBusy = true;
    int rc = SaveToServer(Handle(), 0);
    if (rc != 0) {
        AppendOpeLog(qrx::SJ("更新 中止"));
        UploadBusy = false;
        --autoSaveHolds_;
    }
    return rc;
}

int CZerivoFrame::OnInetret() {
    AppendOpeLog(qrx::SJ("OnInetret 更新中断 ボタン"));
    if ((GetGdtmdFlags() & 2) &&
        qrx::ShowMessageBox(Handle(), qrx::SJ("保存しないで、編集中の書類を閉じます"), qrx::SJ("更新中止"),
                            qrx::MB_YESNO | qrx::MB_ICONQUESTION) != qrx::IDYES)
        return -1;
    if (UploadBusy) return -1;
    ++autoSaveHolds_;
    UploadBusy = true;
    int rc = SaveToServer(Handle(), 1);
    if (rc != 0) {
        AppendOpeLog(qrx::SJ("更新中断 中止"));
        UploadBusy = false;
        // A failed end leaves the edit open: auto-save goes on as after a failed update.
        --autoSaveHolds_;
    }
    return rc;
}

bool CZerivoFrame::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == kCmdUpdate) {
        OnInetup();
        return true;
    }
    if (id == kCmdEndEdit) {
        OnInetret();
        return true;
    }
    if (id == kCmdSaveCopyAs) {
        OnSaveCopyAs();
        return true;
    }
    return qrx::FrameWindow::OnCommand(id, notify, ctl);
}

void CZerivoFrame::OnCommandEnable(qrx::CommandEnabler& ce) {
    if (ce.Id() == kCmdUpdate || ce.Id() == kCmdEndEdit) {
        if (UploadBusy)
            ce.Enable(false);
        else
            UpdateCmdUIFromEngine(ce, kUploadAllowedCode);
        return;
    }
    if (ce.Id() == kCmdSaveCopyAs) {
        ce.Enable(!UploadBusy && Document() != nullptr);
        return;
    }
    qrx::FrameWindow::OnCommandEnable(ce);
}

void CZerivoFrame::OnDestroy() {
    if (HostFrameWindow == Handle()) HostFrameWindow = 0;
    qrx::FrameWindow::OnDestroy();
    if (quitOnDestroy_) qrx::PostQuitMessage(0);
}

bool OpenHostDocument(const std::string& fileOrUrl, std::unique_ptr<CZerivoFrame>& frame) {
    std::string path = fileOrUrl;
    // The desktop hands over Linux paths.
    if (!path.empty() && path[0] == '/') path = qrx::ToWindowsPath(path);
    std::string fetched;
    if (IsWebAddress(fileOrUrl)) {
        fetched = path = DownloadedCopy(fileOrUrl);
        if (path.empty()) return false;
    }
    // Stand-alone order: the window first, then the document into it.
    frame = std::make_unique<CZerivoFrame>();
    frame->Create();
    HostFrameWindow = frame->Handle();
    Document() = std::make_unique<CZerivoDoc>();
    bool opened = Document()->OnOpenDocument(path);
    if (!fetched.empty()) qrx::DeleteFileAt(fetched);
    if (!opened) return false;
    // The page may ask for its document to be copied to the clip, or for the clip.
    ProcessWebClip(frame->Handle());
    bool hasReceiver = !ServerInfoValue("WQD_RCV").empty();
    frame->AddDocumentCommands(hasReceiver && !ViewOnlyDocument && (Qelto().ChkBtn(kUploadAllowedCode) & 1) == 0);
    qrx::Rect r = frame->View()->GetClientRect();
    if (EngineWindow) Qelto().ReSize(r.right - r.left, r.bottom - r.top);
    return true;
}

void CloseHostDocument(std::unique_ptr<CZerivoFrame>& frame) {
    if (frame && frame->IsCreated()) frame->Destroy();
    frame.reset();
    Document().reset();
}

int RunHostDocument(const HostCommandLine& cmd) {
    std::unique_ptr<CZerivoFrame> frame;
    if (!OpenHostDocument(cmd.file, frame)) {
        CloseHostDocument(frame);
        return 1;
    }
    if (cmd.print) {
        Qelto().PrintDirect(cmd.printer.empty() ? nullptr : cmd.printer.c_str(),
                            cmd.driver.empty() ? nullptr : cmd.driver.c_str(),
                            cmd.port.empty() ? nullptr : cmd.port.c_str(), PrintOptionText.c_str());
        CloseHostDocument(frame);
        return 0;
    }
    if (ReeditableDocument) frame->SetText(frame->GetText() + qrx::SJ(" [再編集可能ファイル]"));
    frame->SetQuitOnDestroy(true);
    frame->Show(qrx::SW_SHOW);
    qrx::RunMessageLoop();
    CloseHostDocument(frame);
    return 0;
}
