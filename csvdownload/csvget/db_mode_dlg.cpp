/*
 * Turns the user's choice among three buttons into a number: Choose stores mergeAllowed before
 * Execute, SetupWindow reads it to enable or disable the merge button, and CmOk leaves the result
 * in mode for Choose to return.
 */
#include "csvdownload/csvget/db_mode_dlg.h"

CDbModeDlg::CDbModeDlg() : qrx::Dialog(qrx::Hwnd(0), qrx::ResId(IDD), "qrxcsv") {}

void CDbModeDlg::SetupWindow() {
    qrx::Dialog::SetupWindow();
    if (!mergeAllowed) qrx::EnableWindow(ItemHandle(IDC_MERGE), false);
    CheckButton(IDC_KEEP, qrx::BST_CHECKED);
    CheckButton(IDC_REPLACE, qrx::BST_UNCHECKED);
    CheckButton(IDC_MERGE, qrx::BST_UNCHECKED);
}

void CDbModeDlg::CmOk() {
    if (IsButtonChecked(IDC_KEEP) == qrx::BST_CHECKED)
        mode = 0;
    else if (IsButtonChecked(IDC_REPLACE) == qrx::BST_CHECKED)
        mode = 1;
    else if (IsButtonChecked(IDC_MERGE) == qrx::BST_CHECKED)
        mode = 2;
    else
        mode = 0;
    EndDialog(qrx::IDOK);
}

int CDbModeDlg::Choose(bool mergeAllowed) {
    CDbModeDlg dlg;
    dlg.mergeAllowed = mergeAllowed;
    // A cancelled dialog leaves mode at its initial 0, which also means keep, so only Execute's
    // result tells the two apart.
    return dlg.Execute() == qrx::IDOK ? dlg.mode : -1;
}
