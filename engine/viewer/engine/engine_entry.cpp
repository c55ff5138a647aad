/*
 * Carries out the host's calls on a single engine window, whose frame is kept in the shared engine
 * state. EngineCreate stores the frame there, and later calls fetch it through EngineFrame or
 * EnginePageView, then pass the work to the page view or to the document package. Both lookups
 * give null without a window, and the callers then skip the view's part or return a fixed answer.
 * Opening a document loads the package first and touches the view only if that succeeded.
 * EngineDelete clears the stored frame, after which a new create is possible.
 */
#include "engine/viewer/engine/engine_entry.h"

#include <cstring>
#include <string>
#include <string_view>

#include "engine/common/env/applog.h"
#include "engine/common/env/current_page.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/formula/formula_tkdats.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/setup/attach/attach_dialogs.h"
#include "engine/viewer/engine/dbg_lines.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/engine/package_ops.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/attachment_list.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"

namespace {

// Asks a window's own message pre-processing (dialog keys, accelerators).
struct PreProcessAccess : qrx::Window {
    static bool Ask(qrx::Window* w, qrx::Msg& m) {
        // Naming the member through the derived struct reaches it even where Window keeps it
        // protected; the call through the pointer still picks an override if the function is
        // virtual.
        bool (qrx::Window::*pre)(qrx::Msg&) = &PreProcessAccess::PreProcessMsg;
        return (w->*pre)(m);
    }
};

// The formula evaluator follows the shown document and its page.
void ConnectFormulaEvaluator() {
    SetFormulaDocumentItems(DocumentItems());
    // The view is looked up at each call instead of being captured, so the provider outlives the
    // window: with no view or no DataDoc it answers page 0.
    SetCurrentPageProvider([]() -> int {
        TGWinMain* view = EnginePageView();
        return view && view->DataDoc ? view->DataDoc->GetCurrentPage() : 0;
    });
}

// The attachment dialogs behind the hooks of the document model and the
// page view.
void ConnectAttachmentDialogs() {
    // The hook wants a bool, so just the dialog's answer 1 counts as accepted.
    SetAppendFileDialog([](qrx::Hwnd owner, TDicAry& list, bool infoAllowed) {
        return ExecuteAppendFileDlgBox(owner, list, infoAllowed) == 1;
    });
    SetAppVerDialog([](qrx::Hwnd owner, const std::string& ext, std::string& ver, std::string& title) {
        return ExecuteAppVerDlgBox(owner, ext, ver, title);
    });
    SetAuthInfoViewer([](qrx::Hwnd owner, const std::string& path, const std::string&) {
        ShowAuthInfoFileBox(owner, path);
    });
}

// By the Win32 convention a range with equal ends hides the bar, so 0 to 0 removes both.
void HideScrollBars(TGWinMain& view) {
    view.SetScrollRange(qrx::SB_HORZ, 0, 0);
    view.SetScrollRange(qrx::SB_VERT, 0, 0);
}

// The number names the exit taken: 1 is the early return without a window, 2 the end after the
// work. A missing view in EngineSaveMem logs "QeltoSaveMem End 1 (-1)".
void LogEndWithResult(const char* name, int which, int result) { DbgLinef("%s End %d (%d)", name, which, result); }

}  // namespace

TGWin* EngineFrame() { return GetEngineState().engineFrame; }

// Null without a frame as well as for a frame that has no page view, so callers need just this one
// test.
TGWinMain* EnginePageView() {
    TGWin* frame = EngineFrame();
    return frame ? frame->PageView : nullptr;
}

// Works without a window too: the package is still opened and the view steps are skipped. The
// answer is that of OpenDocumentFile, or 1000 when the opened package can be edited again.
int EngineOpenDoc(std::uintptr_t hInst, const char* file, char* dbuf, int docmode) {
    DbgLine("QeltoOpenDoc() Start");
    DbgArgHex("hInst", hInst);
    DbgArg("fname", file);
    DbgArgInt("docmode", docmode);
    SysEnvInit(0, nullptr, 0);

    // A null dbuf is replaced by an empty two-byte buffer, so the calls below need no null test of
    // their own.
    char scratch[2] = {0, 0};
    char* titles = dbuf ? dbuf : scratch;
    std::size_t titlesSize = dbuf ? kDocListBufferSize : sizeof scratch;
    // The host's buffer carries the option text in. It has to be read before OpenDocumentFile,
    // which gets the same memory for writing; strnlen keeps the scan inside the buffer when no
    // terminator is found.
    SetDocOptionText(std::string_view(titles, strnlen(titles, titlesSize)));

    int result = OpenDocumentFile(ModuleInstance(hInst), file ? file : "", titles, titlesSize);
    InitOpeLog();
    EngineState& st = GetEngineState();
    // The mode is read from the package's server information, hence after the open. A docmode of 0
    // forces mode 0; otherwise the mode is 1, 2 or 4.
    st.displayMode = docmode ? GetDocDisplayMode() : 0;

    TGWin* frame = EngineFrame();
    TGWinMain* view = EnginePageView();
    // Nothing of a package that failed to open is applied to the view.
    if (frame && view && result == 0) {
        view->ApplyDocumentOptions(true);
        if (frame->TextBar && !Package().SiteName.empty()) {
            frame->TextBar->SetCaptionSlot((qrx::SJ("現場名：") + Package().SiteName).c_str(), 0);
            if (frame->TextBar->IsCreated()) frame->TextBar->Invalidate(true);
        }
        // Modes 1 and 4 add a hand cursor and a background picture to the text pane layout, while
        // mode 2 takes the layout alone. Mode 0 keeps its scroll bars.
        if (st.displayMode == 1 || st.displayMode == 4) {
            frame->SetTextPaneLayout();
            HideScrollBars(*view);
            view->SetCursor(qrx::IDC_HAND);
            // The result is ignored: a document without a usable picture opens all the same.
            LoadBackgroundJpeg(view->Handle());
        } else if (st.displayMode == 2) {
            frame->SetTextPaneLayout();
            HideScrollBars(*view);
        }
        // Button 8 runs once the layout is set. Its own answer is dropped, and the host learns of
        // this case from the 1000.
        if (Package().ReEditAvailable) {
            EngineRunBtn(8);
            result = 1000;
        }
        if (st.displayMode == 0) frame->SetText("QRXMAIN");
    }
    // Done after a failed open as well, so the evaluator is handed the current document items in
    // either case.
    ConnectFormulaEvaluator();
    DbgLine("QeltoOpenDoc() End");
    return result;
}

// With check 1 the user edits the list first; if that yields 0, buf stays untouched and the answer
// is 0. Other values of check go straight to the copy. The size of buf is not passed, so it must
// hold kDocListBufferSize bytes; a null buf skips the copy and still gives 1.
int EngineGetDocList(char* buf, int check) {
    DbgLine("QeltoGetDocList() Start");
    DbgArgInt("check", check);
    if (check == 1) {
        TGWinMain* view = EnginePageView();
        TGWin* frame = EngineFrame();
        // The attachment list is edited through the page view; without one
        // there is nothing to edit it in.
        if (!view || view->EditAttachmentList(frame ? frame->Handle() : 0) == 0) {
            DbgLine("QeltoGetDocList() End (0)");
            return 0;
        }
    }
    if (buf) WriteDocList(buf, kDocListBufferSize);
    DbgLine("QeltoGetDocList() End (1)");
    return 1;
}

qrx::Hwnd EngineCreate(qrx::Hwnd parent, std::uintptr_t hInst) {
    DbgLine("QeltoCreate Start");
    DbgArgHex("parent", parent);
    DbgArgHex("hInst", hInst);
    EngineState& st = GetEngineState();
    // Set ahead of the test for an existing frame: a repeated create renews the instance but keeps
    // the first parent.
    st.hostInstance = hInst;
    DbgLine("1");
    if (st.engineFrame) {
        // One engine window at a time: a second create answers the first.
        DbgLine("QeltoCreate End");
        return st.engineFrame->Handle();
    }
    st.hostView = parent;
    DbgLine("2");
    auto* frame = new TGWin(parent);
    // The frame is stored before Create, so code that runs during window creation can already find
    // it through EngineFrame. A failed Create takes the pointer back before the object is freed.
    st.engineFrame = frame;
    if (!frame->Create()) {
        st.engineFrame = nullptr;
        delete frame;
        DbgLine("QeltoCreate End");
        return 0;
    }
    DbgLine("3");
    frame->Move(0, 0, 200, 200, false);
    ConnectAttachmentDialogs();
    DbgLine("4");
    ConnectFormulaEvaluator();
    DbgLine("QeltoCreate End");
    return frame->Handle();
}

void EngineDelete() {
    DbgLine("QeltoDelete Start");
    EngineState& st = GetEngineState();
    // The window goes before the object, and the stored pointer remains set meanwhile, so code run
    // by Destroy can still reach the frame. Without a frame just the log lines are written.
    if (TGWin* frame = st.engineFrame) {
        frame->Destroy();
        delete frame;
        st.engineFrame = nullptr;
    }
    DbgLine("QeltoDelete End");
}

void EngineReSize(int width, int height) {
    DbgLine("QeltoReSize Start");
    DbgArgInt("width", width);
    DbgArgInt("height", height);
    if (TGWin* frame = EngineFrame()) frame->Move(0, 0, width, height, false);
    DbgLine("QeltoReSize End");
}

// A negative index is a query: it returns the current document, or -1 without a view, and switches
// nothing. For other indexes 0 means switched and -1 not switched.
int EngineChgDoc(int index) {
    DbgLine("QeltoChgDoc Start");
    DbgArgInt("index", index);
    TGWinMain* view = EnginePageView();
    if (index < 0) return view ? view->CurrentDocument : -1;
    // The view answers 1 when it switched.
    int result = view && view->ChangeDocument(index) != 0 ? 0 : -1;
    SetFormulaDocumentItems(DocumentItems());
    DbgLinef("QeltoChgDoc End (%d)", result);
    return result;
}

// Without a view the answer is 1, the value EngineRunBtn logs as BCDX_DISABLE.
int EngineChkBtn(int code) {
    TGWinMain* view = EnginePageView();
    return view ? view->GetButtonState(code) : 1;
}

int EngineRunBtn(int code) {
    DbgLine("QeltoRunBtn Start");
    DbgArgInt("btn_code", code);
    TGWinMain* view = EnginePageView();
    if (!view) {
        DbgLine("QeltoRunBtn End (BCDX_DISABLE)");
        return 1;
    }
    // Written before the button runs, so whatever the command itself logs appears after this end
    // line.
    DbgLine("QeltoRunBtn End (btn_code)");
    return view->RunButton(code);
}

// A missing view is reported to the user in a message box, not just in the log. A null dc draws
// nothing and still ends with "End 2".
void EngineDrawPage(qrx::Dc* dc, int wx, int wy, int vx, int vy) {
    DbgLine("QeltoDrawPage Start");
    DbgArgHex("hdc", std::uintptr_t(dc));
    DbgArgInt("wx", wx);
    DbgArgInt("wy", wy);
    DbgArgInt("vx", vx);
    DbgArgInt("vy", vy);
    TGWinMain* view = EnginePageView();
    if (!view) {
        qrx::ShowMessageBox(0, qrx::SJ("ウィンドウがオープンしていません"), "dbg", qrx::MB_OK);
        DbgLine("QeltoDrawPage End 1");
        return;
    }
    if (dc) view->DrawPageTo(*dc, wx, wy, vx, vy);
    DbgLine("QeltoDrawPage End 2");
}

// Each non-null output is written on every path; 0 by 0 stands for no view or no form document,
// and the end number in the log tells which.
void EngineGetPGSize(int* width, int* height) {
    DbgLine("QeltoGetPGSize Start");
    int w = 0, h = 0;
    TGWinMain* view = EnginePageView();
    if (!view) {
        DbgLine("QeltoGetPGSize End 1");
    } else if (!view->FormDoc) {
        DbgLine("QeltoGetPGSize End 2");
    } else {
        GPageSize size;
        view->FormDoc->GetPageSize(size);
        w = size.width;
        h = size.height;
        DbgLine("QeltoGetPGSize End 3");
    }
    if (width) *width = w;
    if (height) *height = h;
}

int EngineMakeFile(char* file, int mode) {
    DbgLine("QeltoMakeFile Start");
    DbgArg("file", file);
    DbgArgInt("mode", mode);
    TGWinMain* view = EnginePageView();
    int ret = view ? MakeDocumentFile(*view, file, mode) : -1;
    DbgLinef("QeltoMakeFile End ret:%d", ret);
    return ret;
}

// The attribute is returned whether or not out is given, so a null out asks for it alone.
// Otherwise out must hold kServerInfoBufferSize bytes.
int EngineGetSvrInfo(char* out) {
    DbgLine("QeltoGetSvrInfo Start");
    if (out && !CopyServerInfo(out, kServerInfoBufferSize))
        DbgLinef("server information cut to %zu bytes", kServerInfoBufferSize - 1);
    DbgLine("QeltoGetSvrInfo End");
    return ServerInfoAttribute();
}

int EngineIdleAction(int) {
    // The window layer keeps no idle work per window (enablers run from the
    // host's own idle pass), so the engine never asks for more idle time.
    return 0;
}

bool EnginePPMsg(qrx::Msg* msg) {
    TGWin* frame = EngineFrame();
    if (!msg || !frame || !frame->Handle()) return false;
    // Only windows at or below the engine frame are the engine's; the
    // walk stops at the frame, before the host's windows.
    qrx::Hwnd top = frame->Handle();
    // Membership is settled in a walk of its own, before any window is asked; otherwise a message
    // for one of the host's windows could be handled here.
    bool inEngine = false;
    for (qrx::Hwnd h = msg->hwnd; h; h = qrx::GetParent(h))
        if (h == top) {
            inEngine = true;
            break;
        }
    if (!inEngine) return false;
    // Asks from the target window outwards, so a control comes before the view and the frame.
    // Handles without a Window object are passed over, and the first window that takes the message
    // ends the walk.
    for (qrx::Hwnd h = msg->hwnd; h; h = qrx::GetParent(h)) {
        if (qrx::Window* w = qrx::WindowFromHandle(h))
            if (PreProcessAccess::Ask(w, *msg)) return true;
        if (h == top) break;
    }
    return false;
}

void EnginePrintDirect(const char* printer, const char* driver, const char* port, const char* options) {
    DbgLine("QeltoPrintDirect Start");
    DbgArg("printer", printer);
    DbgArg("driver", driver);
    DbgArg("port", port);
    DbgArg("options", options);
    if (!EngineFrame()) {
        DbgLine("QeltoPrintDirect End 1");
        return;
    }
    EngineState& st = GetEngineState();
    // A 'U' anywhere in the options marks this one print as an upload. The flag must stay set
    // until PrintDirect returns and is then cleared; without a 'U' it is left as it was.
    const bool upload = options && std::strchr(options, 'U');
    if (upload) st.uploadPrint = 1;
    if (TGWinMain* view = EnginePageView()) view->PrintDirect(false, printer, driver, port);
    if (upload) st.uploadPrint = 0;
    DbgLine("QeltoPrintDirect End 2");
}

int EngineGetGDInfo(char* out1, char* out2) {
    DbgLine("QeltoGetGDInfo Start");
    if (!EngineFrame()) {
        LogEndWithResult("QeltoGetGDInfo", 1, -1);
        return -1;
    }
    int result = GetDocumentInfo(out1, out2);
    LogEndWithResult("QeltoGetGDInfo", 2, result);
    return result;
}

// EngineDigestMem, EngineLoadMem and EngineSaveFile follow the same pattern: -1 without a view,
// otherwise the result of the call they forward to. A -1 logged with "End 2" therefore comes from
// the work itself.
int EngineSaveMem(char* out) {
    DbgLine("QeltoSaveMem Start");
    TGWinMain* view = EnginePageView();
    if (!view) {
        LogEndWithResult("QeltoSaveMem", 1, -1);
        return -1;
    }
    int result = view->SaveToMemory(out);
    LogEndWithResult("QeltoSaveMem", 2, result);
    return result;
}

int EngineDigestMem(unsigned char* out) {
    DbgLine("QeltoDigestMem Start");
    TGWinMain* view = EnginePageView();
    if (!view) {
        LogEndWithResult("QeltoDigestMem", 1, -1);
        return -1;
    }
    int result = view->DigestWorkingState(out);
    LogEndWithResult("QeltoDigestMem", 2, result);
    return result;
}

int EngineLoadMem(const char* file) {
    DbgLine("QeltoLoadMem Start");
    DbgArg("file", file);
    TGWinMain* view = EnginePageView();
    if (!view) {
        LogEndWithResult("QeltoLoadMem", 1, -1);
        return -1;
    }
    int result = view->LoadFromMemory(file);
    LogEndWithResult("QeltoLoadMem", 2, result);
    return result;
}

int EngineSaveFile(char* file) {
    DbgLine("QeltoSaveFile Start");
    DbgArg("file", file);
    TGWinMain* view = EnginePageView();
    if (!view) {
        LogEndWithResult("QeltoSaveFile", 1, -1);
        return -1;
    }
    int result = SaveDocumentToFile(*view, file);
    LogEndWithResult("QeltoSaveFile", 2, result);
    return result;
}

// The argument is inverted against the name: 0 disables the host window, anything else enables it
// again.
int EngineOpeLock(int unlock) {
    DbgLine("QeltoOpeLock Start");
    DbgArgInt("unlock", unlock);
    if (!EngineFrame()) {
        DbgLine(qrx::SJ("QeltoOpeLock End 1 (0) Qelto が作られていないのでNG").c_str());
        return 0;
    }
    // A lock block refuses new locks only. Unlocking always passes, so a host window disabled
    // before the block was set can still be enabled.
    if (unlock == 0 && LockBlockCount() > 0) {
        DbgLine(qrx::SJ("QeltoOpeLock End 2 (0) OpeLock禁止フラグが立っている").c_str());
        return 0;
    }
    EnableHostWindow(unlock != 0);
    DbgLine(qrx::SJ("QeltoOpeLock End 3 (1) OpeLock 完了").c_str());
    return 1;
}

// The first command must match exactly, the second by its prefix: "SET_ShownFileName=a.txt" passes
// on "a.txt". A null or unknown command gives 0.
int EngineCommandCall(const char* command) {
    DbgLine("QeltoCommandCall Start");
    DbgArg("command", command);
    if (command && std::strcmp(command, "SET_DirectPrintMode") == 0) {
        GetEngineState().directPrintMode = 1;
        DbgLine("QeltoCommandCall End 1 (1)");
        return 1;
    }
    // The host opens a copy of the user's file: its messages name the file.
    constexpr std::string_view kShownName = "SET_ShownFileName=";
    if (command && std::string_view(command).starts_with(kShownName)) {
        SetShownNameOfNextOpen(command + kShownName.size());
        DbgLine("QeltoCommandCall End 3 (1)");
        return 1;
    }
    DbgLine("QeltoCommandCall End 2 (0)");
    return 0;
}

namespace {
// Fn is deduced from both the slot and the argument, so a call-back of the wrong type does not
// compile.
template <class Fn>
void SetSlot(const char* name, Fn& slot, Fn fn) {
    DbgLinef("QeltoSetAdr%s Start", name);
    DbgArgHex("adr", reinterpret_cast<std::uintptr_t>(fn));
    slot = fn;
    DbgLinef("QeltoSetAdr%s End", name);
}
}  // namespace

// The slots lie outside the engine frame, so the host can register before EngineCreate, and
// EngineDelete leaves them set.
void EngineSetAdrCPROG(HostCprogFn fn) { SetSlot("CPROG", GetHostCallbacks().cprog, fn); }
void EngineSetAdrCallSPROG(HostCallSprogFn fn) { SetSlot("CallSPROG", GetHostCallbacks().callSprog, fn); }
void EngineSetAdrPRTRUN(HostPrtrunFn fn) { SetSlot("PRTRUN", GetHostCallbacks().prtrun, fn); }
void EngineSetAdrMultiUp(HostMultiUpFn fn) { SetSlot("MultiUp", GetHostCallbacks().multiUp, fn); }
void EngineSetAdrCallInet(HostCallInetFn fn) { SetSlot("CallInet", GetHostCallbacks().callInet, fn); }
void EngineSetAdrRetOnly(HostRetOnlyFn fn) { SetSlot("RetOnly", GetHostCallbacks().retOnly, fn); }
void EngineSetAdrDateDlg(HostDateDlgFn fn) { SetSlot("DateDlg", GetHostCallbacks().dateDlg, fn); }
void EngineSetAdrGetFile(HostGetFileFn fn) { SetSlot("GetFile", GetHostCallbacks().getFile, fn); }
