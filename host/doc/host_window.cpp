#include "host/doc/host_window.h"

#include <cstdlib>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/app/zerivo_app.h"
#include "host/doc/close_prompt.h"
#include "host/doc/direct_print.h"
#include "host/doc/download_progress.h"
#include "host/doc/open_failures.h"
#include "host/doc/save_copy.h"
#include "host/doc/save_to_server.h"
#include "host/doc/zerivo_doc.h"
#include "host/doc/zerivo_view.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

constexpr std::size_t kServerInfoSize = 2048;

std::unique_ptr<CZerivoDoc>& Document() {
    static std::unique_ptr<CZerivoDoc> doc;
    return doc;
}

std::string ServerInfoValue(const char* name) {
    std::vector<char> buf(kServerInfoSize + 1, '\0');
    if (!Qelto().GetSvrInfo) return {};
    Qelto().GetSvrInfo(buf.data());
    buf[kServerInfoSize] = '\0';
    CParamList list;
    list.Parse(buf.data());
    return list.GetValue(name);
}

// The browser's part: a document named by address is fetched first.
std::string DownloadedCopy(const std::string& url) {
    // Made anew under a name nobody can foresee; the download is renamed
    // over it once whole.
    std::string path;
    const int made = qrx::NewWorkFile(qrx::TempFolder() + "qrxget", ".wqd", path);
    if (made < 0) {
        SayDocumentNotReceivedNoTempFile(url);
        return {};
    }
    qrx::FileClose(made);
    std::string reply = "(GETFILE)";
    int rc;
    {
        CServerSession session;
        // A download that takes long shows what has arrived and can be
        // cancelled; its window goes before anything is said of the outcome.
        DownloadProgress progress;
        session.SetProgress([&progress](int64_t received, int64_t total) { return progress.Tick(received, total); });
        rc = session.Request(url, "", reply, nullptr, path.c_str());
    }
    if (rc != 0) {
        qrx::DeleteFileAt(path);
        // Cut short by an ending signal: the program ends, nothing to say.
        if (!qrx::EndingSignal()) SayDocumentNotReceived(url, rc);
        return {};
    }
    return path;
}

}  // namespace

int GetGdtmdFlags() { return std::atoi(ServerInfoValue("WQD_GDTMD").c_str()); }

CZerivoDoc* CurrentHostDocument() { return Document().get(); }

namespace {

// The hidden main frame beside an in-place frame.
std::unique_ptr<CMainFrame>& HiddenMainFrame() {
    static std::unique_ptr<CMainFrame> frame;
    return frame;
}

// A fetched copy goes once the document holds its own; the document keeps
// the name its address gives.
void ForgetFetched(const std::string& fetched, const std::string& address) {
    if (fetched.empty()) return;
    qrx::DeleteFileAt(fetched);
    if (Document()) Document()->SetDocumentPath(FileNameOfAddress(address));
}

}  // namespace

bool OpenHostDocument(const std::string& fileOrUrl, std::unique_ptr<CZerivoFrame>& frame, bool inPlace,
                      const std::string& shownName) {
    const std::string shown = shownName.empty() ? fileOrUrl : shownName;
    std::string path = fileOrUrl;
    // The desktop hands over Linux paths.
    if (!path.empty() && path[0] == '/') path = qrx::ToWindowsPath(path);
    std::string fetched;
    if (IsWebAddress(fileOrUrl)) {
        fetched = path = DownloadedCopy(fileOrUrl);
        if (path.empty()) return false;
        inPlace = true;
    }
    // The browser's order: the document is loaded before the in-place frame
    // and its view, so the engine opens it before its window exists and its
    // options (start-up macros, direct printing, display and seal options,
    // re-editing) do not apply; the window shows document 0 as it is.
    // Stand-alone order: the window first, then the document into it.
    if (inPlace) {
        HiddenMainFrame() = std::make_unique<CMainFrame>(false);
        HiddenMainFrame()->Create();
        Document() = std::make_unique<CZerivoDoc>();
        const bool opened = Document()->OnOpenDocument(path, shown);
        ForgetFetched(fetched, fileOrUrl);
        if (!opened) return false;
        frame = std::make_unique<CInPlaceFrame>();
        if (!frame->Create()) return false;
        Document()->ReadPageSize();
        static_cast<CInPlaceFrame*>(frame.get())->OnCreateControlBars();
        Document()->FillDialogBar();
    } else {
        frame = std::make_unique<CMainFrame>(true);
        if (!frame->Create()) return false;
        if (!static_cast<CMainFrame*>(frame.get())->CreatedBars()) return false;
        Document() = std::make_unique<CZerivoDoc>();
        const bool opened = Document()->OnOpenDocument(path, shown);
        ForgetFetched(fetched, fileOrUrl);
        if (!opened) return false;
        static_cast<CMainFrame*>(frame.get())->ShowEntryFields();
    }
    qrx::Rect r = frame->View()->GetClientRect();
    if (EngineWindow) Qelto().ReSize(r.right - r.left, r.bottom - r.top);
    MarkDocumentSaved();
    // The buttons were made before the engine had the document: what it
    // allows now shows at once, before any idle pass.
    frame->UpdateCommandStates();
    return true;
}

void CloseHostDocument(std::unique_ptr<CZerivoFrame>& frame) {
    if (frame && frame->IsCreated()) frame->Destroy();
    frame.reset();
    Document().reset();
    ForgetDocumentState();
    if (HiddenMainFrame() && HiddenMainFrame()->IsCreated()) HiddenMainFrame()->Destroy();
    HiddenMainFrame().reset();
}

int RunHostDocument(const HostCommandLine& cmd) {
    std::unique_ptr<CZerivoFrame> frame;
    {
        // The opening, and a print with its close, are one operation each
        // for the settings they write: a file another program keeps costs
        // one wait, and what was not written is said once.
        qrx::WriteOperation op(0, AppTitle());
        if (!OpenHostDocument(cmd.file, frame, cmd.embedding, cmd.fileAsGiven)) {
            CloseHostDocument(frame);
            return 1;
        }
        if (cmd.print) {
            const int rc = PrintOpenDocument(cmd);
            CloseHostDocument(frame);
            return rc;
        }
    }
    if (ReeditableDocument) frame->SetText(frame->GetText() + qrx::SJ(" [再編集可能ファイル]"));
    frame->SetQuitOnDestroy(true);
    frame->Show(qrx::SW_SHOW);
    qrx::RunMessageLoop();
    qrx::WriteOperation op(0, AppTitle());
    CloseHostDocument(frame);
    return 0;
}
