#include "engine/viewer/view/page_view.h"

#include <algorithm>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/mail/confirmation.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/extdata/dbget/db_get_dlg.h"
#include "engine/common/ui/long_edit.h"
#include "engine/viewer/frame/choice_combo.h"
#include "engine/viewer/items/entry_frame_open.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/print/printer_x.h"
#include "engine/viewer/switching/document_switch.h"
#include "engine/viewer/textbar/text_bar_model.h"
#include "platform/ui/messages.h"

int OpenDocCount = 0;
int OpenDocKind = -1;
uint8_t PrintForbidden = 0;
int DropMode = 0;
std::string TransMacroText;
std::string ClipOptionText;
std::vector<uint8_t> DisplayPicture;
int SealOptionX = 0, SealOptionSR = 0, SealOptionSB = 0, SealOptionSD = 0, SealOptionSZ = 0;
int BatchPrintPending = 0;
int SwitchCountdown = -1;
uint8_t SwitchOnEdit = 0;
uint8_t AddinHandedOff = 0;

namespace {

// The page views alive: their layers are the open document's.
std::vector<const TGWinMain*>& LiveViews() {
    static std::vector<const TGWinMain*> views;
    return views;
}

bool IsLayerOfAView(const FigureListDocument* document) {
    for (const TGWinMain* v : LiveViews())
        if (document == v->DataDoc || document == v->FormDoc) return true;
    return false;
}

}  // namespace

TGWinMain::TGWinMain(TGWin* frame)
    : TWindowX(static_cast<qrx::Window*>(frame)), Frame(frame), DocumentCount(OpenDocCount), ShownKind(OpenDocKind) {
    LiveViews().push_back(this);
    SetOpenLayerQuery(IsLayerOfAView);
    SetClassName("TGWinMain");
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_HSCROLL | qrx::WS_VSCROLL;
    Scroller = new TGScroller(this, frame, kViewScrollLine, kViewScrollLine);
    Printer = new TPrinterX;  // printing
    ReadGridSettings(GridSnapChoice, GridShownChoice);
}

TGWinMain::~TGWinMain() {
    std::erase(LiveViews(), this);
    if (IsCreated()) {
        KillTimer(kSwitchTimerId);
        KillTimer(kConfirmationTimerId);
    }
    CloseEntryFrameOf(*this);
    ReleaseDocuments();
    ForgetCachedDocuments();
    delete Scroller;
    Scroller = nullptr;
    delete Printer;  // printing
    Printer = nullptr;
    AttachmentIcon = 0;
    DeleteExtractedAttachments();
}

void TGWinMain::UnbindFieldLinks() {
    // Walks the live figures of the shown form page, never the links' own
    // figure pointers, which a page move may have left behind.
    if (GGG_LIST* list = FormDoc ? FormDoc->List1() : nullptr)
        for (int i = 0; i < list->Count(); ++i)
            if (auto* figure = dynamic_cast<GCMD_ROOT*>(list->At(i))) figure->SetLink(nullptr);
    FieldLinks.clear();
}

void TGWinMain::ReleaseDocuments() {
    // The figures point at the links: both go together.
    UnbindFieldLinks();
    ForgetPageFigures();
    ActiveDoc = nullptr;
    delete FormDoc;
    FormDoc = nullptr;
    delete DataDoc;
    DataDoc = nullptr;
    ReleaseAppendedFiles();
}

void TGWinMain::SetupWindow() {
    ChoiceCombo = new TCmbWin(this);
    TWindowX::SetupWindow();
    ShownKind = -1;
    ChangeDocument(0);
    DragAcceptFiles(true);
}

void TGWinMain::CleanupWindow() {
    // The long-text editor works on this view's item: it goes with the view
    // rather than stay on screen after the document has closed.
    if (LongTextEditor && qrx::IsWindow(LongTextEditor)) qrx::DestroyWindow(LongTextEditor);
    LongTextEditor = 0;
    // So does the external database window, without telling its owner.
    CloseDBGetDlg();
    DragAcceptFiles(false);
    TWindowX::CleanupWindow();
}

void TGWinMain::OnSetFocus(qrx::Hwnd lost) {
    // Options /T and /TR: the sixth focus arrival before the timer switches
    // to the second document.
    if (SwitchCountdown != -1) {
        --SwitchCountdown;
        if (SwitchCountdown < 0) qrx::PostCommand(Handle(), CM_SWITCH_TO_DOC1);
    }
    TWindowX::OnSetFocus(lost);
}

void TGWinMain::OnTimer(unsigned id) { EvTimer(id); }

void TGWinMain::EvTimer(unsigned id) {
    if (id == kConfirmationTimerId) {
        KillTimer(kConfirmationTimerId);
        // The flag goes first: the box lets another paint in while it is
        // open. A document opened since has a flag of its own.
        if (ConfirmationNoticePending != 2) return;
        ConfirmationNoticePending = 0;
        ShowConfirmationNotice(Handle());
        return;
    }
    if (id != kSwitchTimerId) return;
    KillTimer(kSwitchTimerId);
    if (SwitchCountdown < 0) return;
    SwitchCountdown = -1;
    ChangeDocument(1);
}

void TGWinMain::OnHScroll(unsigned code, int pos, qrx::Hwnd ctl) {
    if (Scroller) Scroller->HScroll(code, pos);
}

void TGWinMain::OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) {
    if (CrossPageScroll(code)) return;
    if (Scroller) Scroller->VScroll(code, pos);
}

bool TGWinMain::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case CM_SWITCH_TO_DOC1:
            ChangeDocument(1);
            return true;
        case CM_ATTACHMENT_ICON_FEEDBACK:
            return true;
        case CM_OPEN_SHOWN_ATTACHMENT:
            CmOpenShownAttachment();
            return true;
        case 13009:
            CmPrevPage();
            return true;
        case 13010:
            CmNextPage();
            return true;
        case 12101:
            CmActualSize();
            return true;
        case 12102:
            CmWholePage();
            return true;
        case 13100:
            CmZoomIn();
            return true;
        case 13101:
            CmZoomOut();
            return true;
        case 12103:
            CmEmphasizeFields();
            return true;
        case 991:
            CmAbout();
            return true;
        case 11701:  // printing
            CmPrint();
            return true;
        // ---- input item editing
        case kChoiceComboId:
            if (notify == qrx::CBN_SELCHANGE) EvChoiceComboChanged();
            return true;
        case kCmdLongTextStored:
            LongTextAccepted();
            return true;
        case kCmdLongTextClosed:
            LongTextClosed();
            return true;
        case CM_TEXTBAR_COMMIT:
            CommitTextBarEdit();
            return true;
        case kCmdEntryFrameClosed:
            EntryFrameClosed();
            return true;
        default:
            break;
    }
    if (SealCommand(id)) return true;
    if (HandleEditCommand(id)) return true;
    return TWindowX::OnCommand(id, notify, ctl);
}
