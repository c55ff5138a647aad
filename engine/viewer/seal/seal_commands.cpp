// The page view's commands on the document as a whole: the sealing mode,
// deleting seals, the returned confirmation, the mail back to the sender,
// the box and tray hand-offs and the macros before an update or a print.
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/mail/confirmation.h"
#include "engine/document/mail/document_mail.h"
#include "engine/document/mail/sibling_handoffs.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seal_login.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/seal/box_settings.h"
#include "engine/viewer/seal/seal_rules.h"
#include "engine/viewer/seal/stamp.h"
#include "engine/viewer/view/macro_wiring.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

class HostWindowDisabled {
public:
    HostWindowDisabled() { EnableHostWindow(false); }
    ~HostWindowDisabled() { EnableHostWindow(true); }
    HostWindowDisabled(const HostWindowDisabled&) = delete;
    HostWindowDisabled& operator=(const HostWindowDisabled&) = delete;
};

std::string WorkFile(const char* name, const char* ext) {
    std::string path;
    MakeSysPathStr(path, SP_DIR_TEMP, name, ext);
    return path;
}

}  // namespace

// ---- Seals, confirmation and mail

void TGWinMain::CmStampMode() {
    if (ToolMode == 8) {
        ToolMode = 0;
        UpdateCursor();
        return;
    }
    if (GetEngineState().electronicSeal) {
        HostWindowDisabled disabled;
        if (SelectStamp(*this) != 0) return;
    } else {
        XHanAry& editing = GetEditingSealList();
        if (!LoginSealUser(editing, Handle(), SealExplanationMode(SealLockMode))) {
            // Nobody is logged in: no later deletion may take anyone's seals.
            GetDocumentSealList().userId.clear();
            return;
        }
        GetDocumentSealList().userId = editing.userId;
    }
    ToolMode = 8;
    UpdateCursor();
}

void TGWinMain::CmDeleteStamps() {
    if (!MayDeleteSeals()) return;
    const bool own = (SealOptionSR & 1) != 0;
    const std::string& text = qrx::SJ(own ? "帳票上のあなたの全押印を削除します" : "帳票上の全押印を削除します");
    if (qrx::ShowMessageBox(Handle(), text, qrx::SJ("押印削除"), qrx::MB_OKCANCEL) != qrx::IDOK) return;
    // Only the logged-in seal user's seals go, in both lists: a seal is its
    // owner's to take back. The document list keeps who passed the last
    // login (emptied when a login fails).
    const std::string user = GetDocumentSealList().userId;
    if (!user.empty()) {
        GetDocumentSealList().DeleteUserEntries(user.c_str());
        GetEditingSealList().DeleteUserEntries(user.c_str());
    }
    if (IsCreated()) Invalidate(true);
}

void TGWinMain::CmRegisterConfirmation() {
    const PackageState& p = Package();
    if (p.MailHeaderPresent && p.SealListReceived) RegisterConfirmationReply(Handle());
}

void TGWinMain::CmSendMail() {
    // A value still being typed belongs in what is sent.
    CommitEdit();
    const PackageState& p = Package();
    if (MailsWorkingCopy(p.EditingAllowed != 0, p.MailHeaderPresent != 0)) {
        MailToSender(Handle(), CurrentPackagePath());
        return;
    }
    // The mail file is written as a save to a file is: a copy with the
    // seals placed, or the package rewritten with the current values.
    const std::string file = WorkFile("ZU_DOC", "WQD");
    if (SaveToFile(file.c_str()) != 0) return;
    MailToSender(Handle(), file.c_str());
    qrx::DeleteFileAt(file);
}

void TGWinMain::CmStoreInBox() {
    CommitEdit();
    const std::string file = WorkFile("ZU_BOXIN", "WQD");
    if (qrx::FileExists(file)) qrx::DeleteFileAt(file);
    // The whole document, as the host's own file writing gives it.
    if (MakeFile(file.c_str(), 1) != 0) return;
    StoreInBox(Handle(), file.c_str(), DocumentItems(), ReadBoxSettings);
    qrx::DeleteFileAt(file);
}

void TGWinMain::CmStartTrayProgram() { StartTrayProgram(Handle()); }

bool TGWinMain::MayDeleteSeals() const {
    const PackageState& p = Package();
    return SealEditingPermitted(p.EditingAllowed != 0, p.ConfirmationWanted != 0);
}

bool TGWinMain::RunUpdateMacro() { return ::RunUpdateMacro(Handle()); }

bool TGWinMain::RunPrintMacro() { return ::RunPrintMacro(Handle()); }

bool TGWinMain::SealCommand(int id) {
    switch (id) {
        case 5090:
            CmStampMode();
            return true;
        case 5091:
            CmRegisterConfirmation();
            return true;
        case 3140:  // answered, nothing to do
            return true;
        case 13102:
            CmStoreInBox();
            return true;
        case 13103:
            CmStartTrayProgram();
            return true;
        case 13104:
            CmSaveToLibrary();
            return true;
        default:
            return false;
    }
}

bool TGWinMain::EnableSealCommand(qrx::CommandEnabler& ce) const {
    const PackageState& p = Package();
    switch (ce.Id()) {
        case 5090:
            ce.Enable(p.MailHeaderPresent != 0);
            return true;
        case 5091:
            ce.Enable(p.MailHeaderPresent != 0 && p.SealListReceived != 0);
            return true;
        case 3140:
            ce.Enable(p.MailHeaderPresent != 0 && !GetEditingSealList().entries.empty());
            return true;
        default:
            return false;
    }
}
