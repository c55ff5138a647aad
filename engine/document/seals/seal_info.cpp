/*
 * Shows the stored details of one placed seal in a dialog. ShowInfo picks the entry and the
 * wording of its kind, hands the texts to THanInfo and runs it; SetupWindow then fills the
 * controls from the dialog's own strings. Nothing is written back to the entry.
 */
#include "engine/document/seals/seal_info.h"

#include <utility>

#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace {
// The values count up from 101, so ID_KIND is 106; they must match the controls in the dialog
// resource.
enum : int { ID_UID = 101, ID_NAME, ID_CMNT1, ID_CMNT2, ID_PTIME, ID_KIND, ID_PTIME_LABEL = 901 };
}  // namespace

THanInfo::THanInfo(qrx::Hwnd parent, std::string uid, std::string name, std::string cmnt1, std::string cmnt2,
                   std::string ptime, std::string kindText, const qrx::ResId& resId, const char* module)
    : T3DDialog(parent, resId, module),
      uid_(std::move(uid)),
      name_(std::move(name)),
      cmnt1_(std::move(cmnt1)),
      cmnt2_(std::move(cmnt2)),
      ptime_(std::move(ptime)),
      kind_(std::move(kindText)) {}

void THanInfo::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetItemText(ID_UID, uid_);
    SetItemText(ID_NAME, name_);
    SetItemText(ID_CMNT1, cmnt1_);
    SetItemText(ID_CMNT2, cmnt2_);
    SetItemText(ID_PTIME, ptime_);
    SetItemText(ID_KIND, kind_);
    if (ptime_.empty()) {
        // No seal time: neither the field nor its label shows.
        qrx::ShowWindow(ItemHandle(ID_PTIME), qrx::SW_HIDE);
        qrx::ShowWindow(ItemHandle(ID_PTIME_LABEL), qrx::SW_HIDE);
    }
}

void XHanAry::ShowInfo(qrx::Hwnd parent, int index) const {
    if (index < 0 || index >= Count()) return;
    const XHan& h = entries[size_t(index)];
    // A kind other than SEAL_CONFIRMATION is shown as an approval seal.
    const std::string kind = qrx::SJ(h.HKIND == SEAL_CONFIRMATION ? "確認印" : "承認印");
    THanInfo dlg(parent, h.UID, h.NAME, h.CMNT1, h.CMNT2, h.PTIME, kind);
    dlg.Execute();
}
