#include "host/frames/host_frames.h"

#include <vector>

#include "host/app/host_dialogs.h"
#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/app/qelto_api.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/doc/save_copy.h"
#include "host/doc/save_to_server.h"
#include "host/doc/zerivo_doc.h"
#include "host/doc/zerivo_view.h"
#include "host/frames/store_link.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "host/settings/env_set_dlg.h"
#include "host/version/version_check.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/write_operation.h"

namespace {

constexpr const char* kModule = "qrxweb";
constexpr int kEngineCodeFrozen = 11;  // bit 0: the document takes no edits of the host
constexpr int kCmdEditUndo = 57643;    // Ctrl+Z and Alt+Backspace
constexpr int kCmdAbout = 57664;
constexpr int kCmdAppExit = 57665;
// Status-bar indicators of the stand-alone frame.
constexpr int kIndicatorKana = 0xE700, kIndicatorCaps = 0xE701, kIndicatorNum = 0xE702, kIndicatorScrl = 0xE703;

CMainFrame*& MainFrameSlot() {
    static CMainFrame* frame = nullptr;
    return frame;
}

std::string PictureFile(int id) {
    const qrx::ImageResource* img = qrx::ModuleResources(kModule).Bitmap(id);
    return img ? img->file : std::string();
}

std::string ServerInfoText() {
    std::vector<char> buf(2049, '\0');
    if (Qelto().GetSvrInfo) Qelto().GetSvrInfo(buf.data());
    buf[2048] = '\0';
    return buf.data();
}

// The frame's undo is the edit control's own: the one with the focus (the
// text bar's editor) takes back its last change. The page keeps no undo of
// its own, and a read-only editor (a locked item) has nothing to take back.
void UndoInTheFocusedEdit(qrx::Hwnd frame) {
    const qrx::Hwnd focus = qrx::GetFocus();
    if (!focus || focus == frame || qrx::GetTopLevel(focus) != frame) return;
    auto* edit = dynamic_cast<qrx::EditControl*>(qrx::WindowFromHandle(focus));
    if (edit && !edit->IsReadOnly() && edit->CanUndo()) edit->Undo();
}

// The dialog bar is never shown; its combo selection is what the user picked last.
int SelectedDocument(const CDocDialogBar& bar) { return bar.selection; }

}  // namespace

CMainFrame* TheMainFrame() { return MainFrameSlot(); }

CHostFrame::CHostFrame(bool inPlace, bool withView)
    : qrx::FrameWindow(static_cast<qrx::Window*>(nullptr), "QRXWEB"), inPlace_(inPlace) {
    Attr().style = qrx::WS_OVERLAPPEDWINDOW;
    Attr().w = 1000;
    Attr().h = 760;
    SetHintModule(kModule);
    if (withView) {
        view_ = new CZerivoView(this);
        SetClientWindow(view_);
    }
    LinkInitStoreFolder();
    CheckFenraInstalled();
    SetLastDialogBar(&dialogBar_);
}

CHostFrame::~CHostFrame() {
    if (LastDialogBar() == &dialogBar_) SetLastDialogBar(nullptr);
}

void CHostFrame::SuspendAutoSave() {
    ++autoSaveHolds_;
    LinkSuspendAutoSave();
}

void CHostFrame::ResumeAutoSave() {
    --autoSaveHolds_;
    LinkResumeAutoSave();
}

bool CHostFrame::RunCommand(int id) {
    const HostCommand* cmd = FindHostCommand(id);
    if (!cmd || !(cmd->frames & (inPlace_ ? kInPlaceFrame : kStandAloneFrame))) return false;
    // The in-place frame logs every command; a few handlers write their own line.
    const bool ownLine = cmd->action == CommandAction::InetUp || cmd->action == CommandAction::InetRet ||
                         cmd->action == CommandAction::ColOn;
    if (inPlace_ && !ownLine && *cmd->logText) AppendOpeLog(CommandLogText(*cmd));
    switch (cmd->action) {
    case CommandAction::RunBtn:
        RunEngineButton(cmd->code);
        break;
    case CommandAction::ColOn:
        OnColOn();
        break;
    case CommandAction::ProductPopup:
        ShowProductPopup();
        break;
    case CommandAction::PagePopup:
        ShowPagePopup();
        break;
    case CommandAction::AttachDoc:
        OnApDoc();
        break;
    case CommandAction::ChangeDoc:
        OnChgDoc();
        break;
    case CommandAction::Stamp:
        OnStamp();
        break;
    case CommandAction::InetUp:
        OnInetup();
        break;
    case CommandAction::InetRet:
        OnInetret();
        break;
    case CommandAction::TempSave:
        LinkTempSave(Handle(), inPlace_);
        break;
    case CommandAction::TempLoad:
        LinkLoadTempSave(Handle(), inPlace_);
        break;
    case CommandAction::AutoSaveInterval:
        SetAutoSaveInterval(cmd->minutes);
        break;
    case CommandAction::EnvSet:
        RunSettingsCommand();
        break;
    case CommandAction::RelayUpdate:
        // The relay goes to another engine frame of the same browser page;
        // no browser hosts the frames here, so there is none to reach.
        break;
    case CommandAction::CheckVersion:
        CheckViewerVersion(Handle());
        break;
    }
    return true;
}

int CHostFrame::OnInetup() {
    if (!inPlace_) {
        // Stand-alone: the send alone, without the busy mark or a log line.
        if (UploadBusy) return -1;
        return SaveToServer(Handle(), 0);
    }
    AppendOpeLog(qrx::SJ("OnInetup 更新 ボタン"));
    if (UploadBusy) return -1;
    SuspendAutoSave();
    UploadBusy = true;
    int rc = SaveToServer(Handle(), 0);
    if (rc != 0) {
        AppendOpeLog(qrx::SJ("更新 中止"));
        UploadBusy = false;
        ResumeAutoSave();
    }
    return rc;
}

int CHostFrame::OnInetret() {
    AppendOpeLog(qrx::SJ("OnInetret 更新中断 ボタン"));
    if ((GetGdtmdFlags() & 2) &&
        qrx::ShowMessageBox(Handle(), qrx::SJ("保存しないで、編集中の書類を閉じます"), qrx::SJ("更新中止"),
                            qrx::MB_YESNO | qrx::MB_ICONQUESTION) != qrx::IDYES)
        return -1;
    if (UploadBusy) return -1;
    SuspendAutoSave();
    UploadBusy = true;
    int rc = SaveToServer(Handle(), 1);
    if (rc != 0) {
        AppendOpeLog(qrx::SJ("更新中断 中止"));
        UploadBusy = false;
        // The edit stays open: auto-save goes on, as after a failed update.
        ResumeAutoSave();
    }
    return rc;
}

int CHostFrame::OnSaveCopyAs() {
    if (!CurrentHostDocument()) return -1;
    SuspendAutoSave();
    int rc = CurrentHostDocument()->OnSaveCopyAs(Handle());
    ResumeAutoSave();
    // On the file road the copy keeps the edits, so closing no longer loses
    // them. A document from the server still waits for its update: a local
    // copy never reaches the server.
    if (rc == 0 && !inPlace_) MarkDocumentSaved();
    return rc;
}

void CHostFrame::OnColOn() {
    if (inPlace_) AppendOpeLog(qrx::SJ("OnColOn 記入欄強調表示"));
    const int before = EngineButtonState(8);
    if (before & 1) return;
    RunEngineButton(8);
    if (EngineButtonState(kEngineCodeFrozen) & 1) return;
    qrx::ToolBar* second = SecondToolBar();
    if (!second) return;
    if (before & 2) {
        // No floating bars here: the bar goes out of sight.
        second->Show(false);
    } else {
        MoveToolBar(kSecondToolBarId, qrx::BarEdge::Bottom);
        second->Show(true);
    }
}

void CHostFrame::OnStamp() {
    RunEngineButton(27);
    stampPicture_ = (EngineButtonState(27) & 2) ? 142 : 141;
    if (qrx::ToolBar* tb = FirstToolBar()) {
        // Image 15 of tool bars 4 and 128 is the stamp button's.
        const std::string file = PictureFile(stampPicture_);
        if (!file.empty()) tb->ReplaceImage(15, file);
    }
}

void CHostFrame::OnApDoc() {
    if (!Qelto().GetDocList) return;
    if (Qelto().GetDocList(OptionBuffer, 1) == 0) return;
    FillDocumentNames();
}

void CHostFrame::OnChgDoc() {
    int index = SelectedDocument(dialogBar_);
    if (index < 0 || !Qelto().ChgDoc) return;
    int current = Qelto().ChgDoc(-1);
    // A refused switch puts the combo back.
    if (Qelto().ChgDoc(index) != 0 && current >= 0) dialogBar_.selection = current;
}

void CHostFrame::FillDocumentNames() { dialogBar_.FillDocumentNames(OptionBuffer, sizeof OptionBuffer); }

void CHostFrame::PopupUnderButton(qrx::Menu& menu, int cmd) {
    qrx::ToolBar* tb = FirstToolBar();
    qrx::Rect r = tb ? tb->ButtonRect(cmd) : qrx::Rect{};
    // An empty rectangle (the button is not on the bar): under the frame's corner.
    if (r.right <= r.left) r = GetWindowRect();
    qrx::TrackPopupMenu(menu, qrx::TPM_LEFTALIGN | qrx::TPM_LEFTBUTTON, r.left, r.bottom, Handle());
}

void CHostFrame::ShowProductPopup() {
    qrx::Menu menu;
    menu.AppendItem(1010, qrx::SJ("ポルナへの保存"));
    menu.AppendItem(1017, qrx::SJ("ポルナからの流込み"));
    menu.AppendItem(32804, qrx::SJ("使用中のパソコンに一時保存"));
    menu.AppendItem(32806, qrx::SJ("一時保存からの流込み"));
    qrx::Menu* sub = menu.AppendPopup(qrx::SJ("自動ﾊﾞｯｸｱｯﾌﾟ間隔"));
    sub->AppendItem(kCmdAutoSaveOff, qrx::SJ("オフ"));
    sub->AppendItem(kCmdAutoSave10, qrx::SJ("10分間隔"));
    sub->AppendItem(kCmdAutoSave30, qrx::SJ("30分間隔"));
    sub->AppendItem(kCmdAutoSave60, qrx::SJ("60分間隔"));
    if (inPlace_) sub->AppendItem(kCmdEnvSet, qrx::SJ("詳細設定"));
    CMainFrame* mf = AutoSaveFrame();
    int marked = AutoSaveMarkedCommand(inPlace_, mf != nullptr, mf ? mf->AutoSaveInterval() : 0);
    if (marked) {
        sub->CheckItem(marked, true);
        sub->CheckRadioItem(kCmdAutoSaveOff, kCmdEnvSet, marked);
    }
    PopupUnderButton(menu, kCmdProductPopup);
}

void CHostFrame::ShowPagePopup() {
    qrx::Menu menu;
    menu.AppendItem(1003, qrx::SJ("前ページ"));
    menu.AppendItem(1004, qrx::SJ("次ページ"));
    menu.AppendItem(32816, qrx::SJ("ページ指定"));
    PopupUnderButton(menu, kCmdPagePopup);
}

void CHostFrame::SetAutoSaveInterval(int minutes) {
    // In place the interval is the main frame's; nothing without one.
    if (CMainFrame* mf = AutoSaveFrame()) mf->SetAutoSaveInterval(minutes);
}

bool CHostFrame::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    // Each command is one operation for the settings it writes: a file
    // another program keeps costs one wait, and what was not written is
    // said once.
    qrx::WriteOperation op(Handle(), AppTitle());
    if (id == kCmdDocCombo) {
        // Only the selection change is a command of the combo.
        if (notify == qrx::CBN_SELCHANGE) RunCommand(id);
        return true;
    }
    if (RunCommand(id)) return true;
    if (id == kCmdSaveCopyAs) {
        OnSaveCopyAs();
        return true;
    }
    if (id == kCmdEditUndo) {
        UndoInTheFocusedEdit(Handle());
        return true;
    }
    if (id == kCmdAbout) {
        OnAppAbout(GetHelpUrl(ServerInfoText()));
        return true;
    }
    if (id == kCmdAppExit) {
        PostMessage(qrx::WM_CLOSE);
        return true;
    }
    return qrx::FrameWindow::OnCommand(id, notify, ctl);
}

void CHostFrame::DisableHandlerless(qrx::CommandEnabler& ce) {
    // As the framework does: a bar button without a handler shows disabled.
    if (ce.Id() == kCmdNoHandler || ce.Id() == kCmdEditModePopup) ce.Enable(false);
    const HostCommand* cmd = FindHostCommand(ce.Id());
    if (cmd && !(cmd->frames & (inPlace_ ? kInPlaceFrame : kStandAloneFrame))) ce.Enable(false);
}

void CHostFrame::OnCommandEnable(qrx::CommandEnabler& ce) {
    const HostCommand* cmd = FindHostCommand(ce.Id());
    if (cmd && (cmd->frames & (inPlace_ ? kInPlaceFrame : kStandAloneFrame))) {
        int bits = ApplyCommandEnabler(*cmd, inPlace_, ce);
        if (cmd->enabler == EnablerKind::Stamp) dialogBar_.ApplyStampState(bits);
        if (ce.Handled()) return;
        // A command without an enabler stays enabled.
        if (cmd->enabler == EnablerKind::None || cmd->enabler == EnablerKind::Sibling) return;
    }
    if (ce.Id() == kCmdSaveCopyAs) {
        ce.Enable(!UploadBusy && CurrentHostDocument() != nullptr);
        return;
    }
    DisableHandlerless(ce);
    if (ce.Handled()) return;
    qrx::FrameWindow::OnCommandEnable(ce);
}

bool CHostFrame::CanClose() {
    if (!view_) return qrx::FrameWindow::CanClose();
    if (!AgreedToClose()) return false;
    // The shut-down lock is taken while the window still stands: a name
    // that can never be the lock is said in a box the user sees, where
    // the teardown could show none.
    TakeEndingLock();
    return true;
}

bool CHostFrame::AgreedToClose() {
    switch (AskBeforeClosing(Handle(), inPlace_)) {
    case CloseAnswer::Close:
    case CloseAnswer::Discard:
        return true;
    case CloseAnswer::Stay:
        return false;
    case CloseAnswer::Save:
        break;
    }
    if (inPlace_) {
        // A sent update leaves the page and closes the window itself.
        OnInetup();
        return false;
    }
    if (OnSaveCopyAs() != 0) return false;
    MarkDocumentSaved();
    return true;
}

void CHostFrame::OnClose() {
    // The close and what the engine writes as it goes are one operation;
    // its message has no frame left to stand over.
    qrx::WriteOperation op(0, AppTitle());
    qrx::FrameWindow::OnClose();
}

void CHostFrame::OnDestroy() {
    if (HostFrameWindow == Handle()) HostFrameWindow = 0;
    qrx::FrameWindow::OnDestroy();
    if (quitOnDestroy_) qrx::PostQuitMessage(0);
}

// ---- in place

CInPlaceFrame::CInPlaceFrame() : CHostFrame(true, true) {}

CMainFrame* CInPlaceFrame::AutoSaveFrame() const { return TheMainFrame(); }

void CInPlaceFrame::SetupWindow() {
    CHostFrame::SetupWindow();
    RunningEmbedded = true;
    // Owner of the messages of the open, which comes before the bars.
    HostFrameWindow = Handle();
    SetMenu(qrx::Menu::Load(kModule, 4));
    SetAcceleratorTable(qrx::ModuleResources(kModule).Accelerators(4));
}

bool CInPlaceFrame::OnCreateControlBars() {
    HostFrameWindow = Handle();
    const qrx::ToolBarTemplate* tpl = qrx::ModuleResources(kModule).ToolBar(4);
    qrx::ToolBar* tb = tpl ? AddToolBar(kFirstToolBarId, qrx::BarEdge::Top) : nullptr;
    if (!tb) return false;
    if (!tpl->imageFile.empty()) tb->SetImageStrip(tpl->imageFile, tpl->imageW, tpl->imageH);

    // The upload buttons go first, at the bar's left end.
    upload_ = PlanUploadButtons(ViewOnlyDocument, EngineButtonState(33), GetGdtmdFlags());
    if (upload_.add) {
        updateButton_ = new qrx::ButtonControl(this, kCmdInetUp, qrx::SJ("更新"), 0, 0, 90, 24);
        updateButton_->Create();
        tb->AddWindow(updateButton_);
        if (upload_.endEdit) {
            endEditButton_ = new qrx::ButtonControl(this, kCmdInetRet, qrx::SJ("更新"), 90, 0, 90, 24);
            endEditButton_->Create();
            tb->AddWindow(endEditButton_);
        }
    }
    int image = 0;
    for (int cmd : tpl->buttons) {
        if (cmd == 0)
            tb->AddSeparator();
        else
            tb->AddButton(cmd, image++);
    }

    dialogBar_.id = 132;
    qrx::ToolBar* second = LoadToolBar(kSecondToolBarId, kModule, 133, qrx::BarEdge::Top);
    if (second) {
        second->Show(false);
        dialogBar_.dockHint = DialogBarDockHint(GetWindowRect(), qrx::ScreenSize().cx, true);
        if ((EngineButtonState(kEngineCodeFrozen) & 1) == 0) RunCommand(kCmdColOn);
        if (ViewOnlyDocument) {
            tb->Show(false);
            second->Show(false);
        }
        dialogBar_.visible = false;
        qrx::PostCommand(Handle(), kCmdCheckVersion);
    }
    return true;
}

// ---- stand-alone

CMainFrame::CMainFrame(bool withView) : CHostFrame(false, withView) { MainFrameSlot() = this; }

CMainFrame::~CMainFrame() {
    if (MainFrameSlot() == this) MainFrameSlot() = nullptr;
}

void CMainFrame::SetupWindow() {
    CHostFrame::SetupWindow();
    HostFrameWindow = Handle();
    SetMenu(qrx::Menu::Load(kModule, 128));
    SetAcceleratorTable(qrx::ModuleResources(kModule).Accelerators(128));
    qrx::ToolBar* tb = LoadToolBar(kFirstToolBarId, kModule, 128, qrx::BarEdge::Top);
    dialogBar_.id = 131;
    qrx::StatusBar* sb = CreateStatusBar(kStatusBarId);
    if (sb) {
        sb->AddPane(kIndicatorKana, 4);
        sb->AddPane(kIndicatorCaps, 4);
        sb->AddPane(kIndicatorNum, 4);
        sb->AddPane(kIndicatorScrl, 4);
    }
    if (tb && ViewOnlyDocument) {
        tb->Show(false);
        if (sb) sb->Show(false);
    }
    dialogBar_.visible = false;
    dialogBar_.dockHint = DialogBarDockHint(GetWindowRect(), qrx::ScreenSize().cx, false);
    qrx::ToolBar* second = LoadToolBar(kSecondToolBarId, kModule, 133, qrx::BarEdge::Top);
    if (second) second->Show(false);
    barsMade_ = tb && sb && second;

    FillDocumentNames();
    dialogBar_.At(1013).picture = 141;
    dialogBar_.At(1013).visible = false;
    dialogBar_.At(1014).picture = 143;
    dialogBar_.At(1015).picture = 144;
    dialogBar_.At(1016).picture = 145;
    if (!SiblingButtonsShown) {
        dialogBar_.At(1014).visible = dialogBar_.At(1015).visible = false;
        if (tb) {
            tb->ShowButton(1014, false);
            tb->ShowButton(1015, false);
        }
    }
    autoSave_ = LinkMakeAutoSave(Handle());
    autoSave_->StartUp();
}

void CMainFrame::ShowEntryFields() {
    // Code 8 answers 4 while the fields are hidden; the command toggles.
    if (EngineButtonState(8) & 4) RunCommand(kCmdColOn);
}

void CMainFrame::ShowReeditBar() {
    if (!SecondToolBar()) return;
    MoveToolBar(kSecondToolBarId, qrx::BarEdge::Bottom);
    SecondToolBar()->Show(true);
}

void CMainFrame::SetAutoSaveInterval(int minutes) {
    if (autoSave_) autoSave_->SetAutoSaveInterval(minutes);
}

void CMainFrame::RunAutoSaveInterval(int minutes) {
    if (autoSave_) autoSave_->RunAutoSaveInterval(minutes);
}

int CMainFrame::AutoSaveInterval() const { return autoSave_ ? autoSave_->Interval() : 0; }
int CMainFrame::AutoSaveKeepDays() const { return autoSave_ ? autoSave_->KeepDays() : 0; }
void CMainFrame::SetAutoSaveKeepDays(int days) {
    if (autoSave_) autoSave_->SetKeepDays(days);
}

void CMainFrame::OnTimer(unsigned id) {
    if (autoSave_) autoSave_->OnTimer(id);
    CHostFrame::OnTimer(id);
}

void CMainFrame::OnDestroy() {
    // The timer goes (while the window still has it) and a running auto-save is waited for.
    autoSave_.reset();
    CHostFrame::OnDestroy();
}
