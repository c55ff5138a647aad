/*
 * Runs the seal login dialog over variables that belong to the caller. SetupWindow puts them on
 * the controls, then applies the viewer settings and after those the document's seal options, so
 * the options have the last word. CmOk writes everything back, while CmCancel writes only the
 * flags for the password lock and the hidden dialog. FreeDateText is shared with the code that
 * places seals: it is emptied at set-up and filled on OK. With direct sealing Execute goes through
 * set-up and OK without showing the dialog.
 */
#include "engine/document/seals/seal_login_dialog.h"

#include "engine/document/seals/seal_login.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace {

constexpr int kTextLimit = int(kSealLoginTextMax);

const std::string& ConfirmationLine() { return qrx::SJ("確認印　：　押印しても固定化しないので追記が可能です。"); }

}  // namespace

// References are kept, not copies, so the caller's variables must outlive the dialog.
THanGetID::THanGetID(qrx::Hwnd parent, std::string& sealId, std::string& password, int32_t& sealType, int32_t& kind,
                     int& passwordLock, int& noTime, int& hideDialog, int explanationMode, const qrx::ResId& resId,
                     const char* module)
    : T3DDialog(parent, resId, module),
      sealId_(sealId),
      password_(password),
      sealType_(sealType),
      kind_(kind),
      passwordLock_(passwordLock),
      noTime_(noTime),
      hideDialog_(hideDialog),
      explanationMode_(explanationMode) {
    // What the remembered values can hold, and no more.
    new qrx::EditControl(this, IDC_SEAL_ID, kTextLimit);
    new qrx::EditControl(this, IDC_PASSWORD, kTextLimit);
    // Up to 127 bytes can be typed here, but PlaceSeal keeps at most kSealFreeDateMax (115) of
    // them as the seal time.
    new qrx::EditControl(this, IDC_FREE_DATE, kTextLimit);
}

std::string THanGetID::ExplanationText(int mode) {
    std::string t;
    switch (mode) {
        case 0:
            t = qrx::SJ("承認印　：　押印しても固定化しないので追記が可能です。") + "\r\n";
            break;
        case 1:
            t = qrx::SJ("承認印　：　押印後、書類を固定化します。") + "\r\n";
            break;
        case 2:
            t = qrx::SJ("承認印　：　押印後、書類を記録します。") + "\r\n";
            break;
        case 3:
            t = qrx::SJ("承認印　：　押印後、書類を固定化します。") + "\r\n" +
                qrx::SJ("　　　　　　　　（ただし、テキストボックスでの追記は可能）") + "\r\n";
            break;
        // An unknown mode adds no approval text, so the result is the confirmation line alone.
        default:
            break;
    }
    return t + ConfirmationLine();
}

int THanGetID::Execute() {
    if (!CurrentSealOptions().directSealing) return T3DDialog::Execute();
    // Made without being shown; OK takes the values it was set up with.
    if (!Create()) return -1;
    qrx::SendCommand(Handle(), qrx::IDOK, qrx::BN_CLICKED, ItemHandle(qrx::IDOK));
    if (IsCreated()) Destroy();
    return qrx::IDOK;
}

void THanGetID::Select(int id, bool on) { CheckButton(id, on ? qrx::BST_CHECKED : qrx::BST_UNCHECKED); }

// Unlocking also takes the hide tick off, so CmOk and CmCancel do not report a hidden dialog
// without a password lock.
void THanGetID::FollowPasswordLock() {
    const bool locked = IsButtonChecked(IDC_PASSWORD_LOCK) == qrx::BST_CHECKED;
    if (qrx::Window* hide = Item(IDC_HIDE_DIALOG)) hide->Enable(locked);
    if (!locked) Select(IDC_HIDE_DIALOG, false);
}

void THanGetID::SetupWindow() {
    T3DDialog::SetupWindow();
    SealLoginState& st = GetSealLoginState();
    st.dateFree = qrx::EqualsNoCase(ReadSealViewerSetting("DATEFREE"), "TRUE") ? 1 : 0;
    const bool redOnly = qrx::EqualsNoCase(ReadSealViewerSetting("TypeRedOnly"), "TRUE");

    CenterDialog(Handle());
    // Approval seals are red and confirmation seals blue, as the kinds' texts.
    qrx::SetControlTextColor(ItemHandle(IDC_KIND_APPROVAL), 0x0000FF);
    // Red is the low byte of a colour value and blue the high one, so 0xFF0000 is blue.
    qrx::SetControlTextColor(ItemHandle(IDC_KIND_CONFIRMATION), 0xFF0000);
    SetItemText(IDC_SEAL_ID, sealId_);
    SetItemText(IDC_PASSWORD, password_);

    Select(IDC_PASSWORD_LOCK, passwordLock_ != 0);
    Select(IDC_NO_TIME, noTime_ != 0);
    Select(IDC_HIDE_DIALOG, hideDialog_ != 0);
    // Runs after both ticks are set: with passwordLock_ 0 and hideDialog_ 1 it disables the hide
    // box and takes its tick off again.
    FollowPasswordLock();

    Select(IDC_SIZE_MEDIUM, true);

    if (st.dateFree) {
        Select(IDC_WITH_DATE, true);
    } else {
        qrx::ShowWindow(ItemHandle(IDC_FREE_DATE), qrx::SW_HIDE);
        qrx::ShowWindow(ItemHandle(IDC_FREE_DATE_LABEL), qrx::SW_HIDE);
        Select(IDC_WITH_DATE, false);
    }
    // Emptied before the user answers: after Cancel no typed date is left, and PlaceSeal then
    // takes the clock's time.
    FreeDateText.clear();

    if (redOnly) {
        qrx::ShowWindow(ItemHandle(IDC_KIND_CONFIRMATION), qrx::SW_HIDE);
        Select(IDC_KIND_APPROVAL, true);
    } else {
        Select(IDC_KIND_CONFIRMATION, true);
    }
    SetItemText(IDC_EXPLANATION, redOnly ? qrx::SJ("承認印が押印されます。") : ExplanationText(explanationMode_));

    // The document's presets; each change is made on its own, so a button
    // selected here leaves the others of its group as they are.
    const SealOptions& opt = CurrentSealOptions();
    switch (opt.kindPreset) {
        case 1:
            qrx::ShowWindow(ItemHandle(IDC_KIND_APPROVAL), qrx::SW_HIDE);
            break;
        case 2:
            Select(IDC_KIND_APPROVAL, true);
            // CmOk decides the kind by the confirmation button alone, so its tick must come off or
            // the preset would still give a confirmation seal.
            Select(IDC_KIND_CONFIRMATION, false);
            break;
        case 3:
            Select(IDC_KIND_APPROVAL, true);
            Select(IDC_KIND_CONFIRMATION, false);
            qrx::ShowWindow(ItemHandle(IDC_KIND_CONFIRMATION), qrx::SW_HIDE);
            break;
        default:
            break;
    }
    if (opt.sizePreset == 1) {
        Select(IDC_SIZE_MEDIUM, false);
        Select(IDC_SIZE_SMALL, true);
    } else if (opt.sizePreset == 2) {
        Select(IDC_SIZE_MEDIUM, false);
        Select(IDC_SIZE_LARGE, true);
    }
}

bool THanGetID::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == IDC_PASSWORD_LOCK && notify == qrx::BN_CLICKED) {
        FollowPasswordLock();
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void THanGetID::CmOk() {
    sealId_ = GetItemText(IDC_SEAL_ID);
    password_ = GetItemText(IDC_PASSWORD);
    // Large is tested first, then small, and anything else is medium. A large square seal with a
    // date becomes 0x02 | 0x10 | 0x20 = 0x32.
    int32_t type = IsButtonChecked(IDC_SIZE_LARGE)   ? SEAL_SIZE_LARGE
                   : IsButtonChecked(IDC_SIZE_SMALL) ? SEAL_SIZE_SMALL
                                                     : SEAL_SIZE_MEDIUM;
    if (IsButtonChecked(IDC_WITH_DATE)) type |= SEAL_WITH_DATE;
    if (CurrentSealOptions().squareSeals) type |= SEAL_SQUARE;
    sealType_ = type;
    passwordLock_ = IsButtonChecked(IDC_PASSWORD_LOCK) == qrx::BST_CHECKED ? 1 : 0;
    noTime_ = IsButtonChecked(IDC_NO_TIME) == qrx::BST_CHECKED ? 1 : 0;
    hideDialog_ = IsButtonChecked(IDC_HIDE_DIALOG) == qrx::BST_CHECKED ? 1 : 0;
    FreeDateText = GetItemText(IDC_FREE_DATE);
    kind_ = IsButtonChecked(IDC_KIND_CONFIRMATION) == qrx::BST_CHECKED ? SEAL_CONFIRMATION : SEAL_APPROVAL;
    EndDialog(qrx::IDOK);
}

void THanGetID::CmCancel() {
    // The ID, password, size, kind and no-time flag are not written, so the caller's values for
    // them stay as they were.
    passwordLock_ = IsButtonChecked(IDC_PASSWORD_LOCK) == qrx::BST_CHECKED ? 1 : 0;
    hideDialog_ = IsButtonChecked(IDC_HIDE_DIALOG) == qrx::BST_CHECKED ? 1 : 0;
    EndDialog(qrx::IDCANCEL);
}
