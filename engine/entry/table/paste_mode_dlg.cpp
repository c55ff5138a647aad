/*
 * Asks how copied rows are to be pasted and turns the pressed button into a number. OnCommand ends
 * the modal dialog with a private result, and ExecuteAryPasteModeDlg maps that to 1, 2 or 3; a
 * dialog that ends with another result gives 0.
 */
#include "engine/entry/table/paste_mode_dlg.h"

#include "platform/cp932.h"

using qrx::SJ;

namespace {
enum : int { ID_INSERT = 1, ID_OVERWRITE = 201, ID_DETAIL = 202, ID_CANCEL = 2 };
// Kept apart from the button ids 1 and 2, so a dialog ended with a plain button id is not taken
// for a choice.
enum : int { kInsertResult = 100, kOverwriteResult = 101, kDetailResult = 102 };
}  // namespace

TAryPasteModeDlg::TAryPasteModeDlg(qrx::Hwnd parent) : T3DDialog(parent, 3042) {}

void TAryPasteModeDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    SetCaption(SJ("行データのペースト指定"));
    CenterDialog(Handle());
}

bool TAryPasteModeDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_INSERT:
            EndDialog(kInsertResult);
            return true;
        case ID_OVERWRITE:
            EndDialog(kOverwriteResult);
            return true;
        case ID_DETAIL:
            EndDialog(kDetailResult);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

int ExecuteAryPasteModeDlg(qrx::Hwnd parent) {
    TAryPasteModeDlg dlg(parent);
    switch (dlg.Execute()) {
        case kInsertResult:
            return 1;
        case kOverwriteResult:
            return 2;
        case kDetailResult:
            return 3;
        default:
            return 0;
    }
}
