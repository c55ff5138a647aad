// The page view's side of the button codes: the snapshot the state rules
// read, and the commands each code runs.
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/document/figures/fig_command.h"
#include "engine/entry/check/entry_check.h"
#include "engine/entry/rules/db_import.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/document/package/edit_lock.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/items/item_editing_p.h"
#include "engine/viewer/links/field_links.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/view/macro_wiring.h"
#include "engine/viewer/view/page_view.h"

namespace {

ButtonStateInputs GatherInputs(const TGWinMain& v) {
    ButtonStateInputs in;
    const PackageState& p = Package();
    in.serverInfoEmpty = p.ServerInfoText.empty();
    std::string rurl;
    GetSvrInfoValue("RURL=", rurl);
    in.rurlNoUp = rurl == "NOUP";
    in.editingAllowed = p.EditingAllowed != 0;
    in.confirmationDocument = p.ConfirmationWanted != 0;
    in.mailHeaderPresent = p.MailHeaderPresent != 0;
    in.confirmationReturned = p.SealListReceived != 0;
    in.editingSealListHasSeal = GetEditingSealList().Count() > 0;
    in.anySealListHasSeal = in.editingSealListHasSeal || GetDocumentSealList().Count() > 0;
    in.sealOptionX = (SealOptionX & 1) != 0;
    in.printForbidden = PrintForbidden != 0;
    in.stampLock = GetStampLockState();

    in.shownKind = v.ShownKind;
    in.toolMode = v.ToolMode;
    in.hasFormDoc = v.FormDoc != nullptr;
    in.hasDataDoc = v.DataDoc != nullptr;
    if (v.DataDoc) {
        in.dataPage = v.DataDoc->GetCurrentPage();
        in.dataHasNextPage = in.dataPage + 1 < v.DataDoc->GetPageCount();
    }
    if (v.FormDoc) {
        in.formPage = v.FormDoc->GetCurrentPage();
        in.formPageCount = v.FormDoc->GetPageCount();
    }
    in.listForm = ListFormFlag != 0;
    in.listPageCount = v.ListPageCount;
    if (const SysSettings* s = GetSysSettings()) in.coloredDisplay = (s->coloredDisplay & 1) != 0;
    return in;
}

// Grid display (bit 0) and grid fit (bit 1) of the edited document.
void ChangeGridFlag(TGWinMain& v, int bit, bool on, bool redraw) {
    if (!v.ActiveDoc) return;
    // The user's choice, for the pages shown later too.
    (bit == 1 ? v.GridShownChoice : v.GridSnapChoice) = on ? 1 : 0;
    GViewSettings vs;
    v.ActiveDoc->GetViewSettings(vs);
    vs.displayFlags = on ? (vs.displayFlags | bit) : (vs.displayFlags & ~bit);
    v.ActiveDoc->SetViewSettings(vs);
    if (redraw && v.IsCreated()) v.Invalidate(true);
}

}  // namespace

int TGWinMain::GetButtonState(int code) {
    ButtonStateInputs in = GatherInputs(*this);
    // The clipboard is asked only for the codes that need it.
    if (code == 12) in.canPaste = CanPaste();
    if (code == 13) in.canCut = CanCut();
    if (code == 14) in.canCopy = CanCopy();
    if (code == 35) in.canEnterDate = CanEnterDate();
    if (code == 40) {
        // The import needs the engine's external-database window.
        if (!GetDbImportWindow().open) return BCDX_DISABLE;
        const CMD_OBJ* link = LinkOf(EditedFigure);
        in.currentItemHasDbLink = link && (link->flags & LNK_EXTERNAL);
    }
    // Seals, confirmation and mail: the update macro runs before every
    // upload, only where a document is shown.
    if (code == 41 && (in.shownKind == 0 || in.shownKind == 2)) {
        in.updateMacroRefuses = !RunUpdateMacro();
        // Required, numeric and date items: the upload waits for the user's
        // answer to every finding, and numbers and dates go up normalised.
        if (!in.updateMacroRefuses) {
            // The dialogs of the check, and the page drawn again from the
            // items once a value was rewritten.
            struct PageReporter : EntryCheckReporter {
                bool rewritten = false;
                int AskFailure(qrx::Hwnd w, const std::string& t, const std::string& m, bool c) override {
                    return DefaultEntryCheckReporter().AskFailure(w, t, m, c);
                }
                void TellNumberDeleted(qrx::Hwnd w, const std::string& t, const std::string& m) override {
                    DefaultEntryCheckReporter().TellNumberDeleted(w, t, m);
                }
                void Repaint(qrx::Hwnd) override { rewritten = true; }
            } reporter;
            in.entryCheckRefuses = !CheckEntryItems(true, Handle(), *DocumentItems(), reporter);
            if (reporter.rewritten && DataDoc) {
                BuildFieldLinks(DataDoc->GetCurrentPage());
                if (IsCreated()) Invalidate(true);
            }
        }
    }
    return ButtonStateFor(code, in);
}

int TGWinMain::RunButton(int code) {
    const ButtonCode* row = FindButtonCode(code);
    // The entry screen, the database import and the library fill write
    // values: while their state says disabled they run nothing, whoever
    // sends them, as a command runs only while its enabler lets it.
    if ((code == 32 || code == 39 || code == 40) && (GetButtonState(code) & BCDX_DISABLE)) return 0;
    // The entry frame lives on after the command: it blocks the host's
    // operation lock itself for as long as it is open.
    if (code == 39 && row && row->available) return OpenEntryFrame(EntryTargetOfSelection(), 0);
    // The host's auto-save waits while a command runs, its dialogs included.
    LockBlock block;
    if (!row || !row->available) return 0;
    switch (code) {
        case 40:
            if (IsItemFigure(EditedFigure)) OpenEntryFrame(EntryTargetOfSelection(), 1);
            break;
        case 1:
            CmPrint();
            break;
        case 2:
            CmPrevPage();
            break;
        case 3:
            CmNextPage();
            break;
        case 4:
            CmActualSize();
            break;
        case 5:
            CmWholePage();
            break;
        case 6:
            CmZoomIn();
            break;
        case 7:
            CmZoomOut();
            break;
        case 8:
            CmEmphasizeFields();
            break;
        case 12:
            CmPaste();
            break;
        case 13:
            CmCut();
            break;
        case 14:
            CmCopy();
            break;
        case 15:
            CmSelectMode();
            break;
        case 16:
            CmZoomMode();
            break;
        case 17:
            CmLineMode();
            break;
        case 18:
            CmRectMode();
            break;
        case 19:
            CmTextMode();
            break;
        case 20:
            CmLineSetup();
            break;
        case 21:
            CmFaceSetup();
            break;
        case 22:
            CmTextSetup();
            break;
        case 23:
            CmCmdSetup();
            break;
        case 24:
            CmGCmdSetup();
            break;
        case 25:
            CmCircleMode();
            break;
        // Seals, confirmation and mail
        case 26:
            CmSendMail();
            break;
        case 27:
            CmStampMode();
            break;
        case 28:
            CmDeleteStamps();
            break;
        case 9:
            CmSaveToLibrary();
            break;
        case 32:
            CmFillFromLibrary();
            break;
        case 29:
            CmStoreInBox();
            break;
        case 30:
            CmStartTrayProgram();
            break;
        case 31:
            CmRegisterConfirmation();
            break;
        case 34:
            CmPageMove();
            break;
        case 35:
            CmEnterDate();
            break;
        case 36:
            CmGroup();
            break;
        case 37:
            CmRemoveGroup();
            break;
        case 38:
            CmToggleLayoutMode();
            break;
        case 50:
            BatchPrint();
            break;
        case 51:
            ChangeGridFlag(*this, 1, true, true);
            break;
        case 52:
            ChangeGridFlag(*this, 1, false, true);
            break;
        case 53:
            ChangeGridFlag(*this, 2, true, false);
            break;
        case 54:
            ChangeGridFlag(*this, 2, false, false);
            break;
        case 55:
            if (ActiveDoc) {
                GViewSettings vs;
                ShownGridSettings(vs);
                WriteGridSettings((vs.displayFlags >> 1) & 1, vs.displayFlags & 1);
            }
            break;
        default:
            break;
    }
    return 0;
}
