/*
 * Joins the dialog's logic to a window on screen. The constructor gives the logic this window as
 * its view and the destructor sets the view back to null, so the logic object must outlive the
 * window. Browse clicks, OK and Cancel are passed to the logic, and the view's methods give it the
 * path text, the file dialog and the way to end the dialog.
 */
#include "idlookup/xwidcnfg/xwidcnfg_window.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_icon.h"

namespace {
// The file dialog's name buffer holds this many bytes, NUL included.
constexpr size_t kFileNameBuffer = 32768;
}  // namespace

XwidcnfgWindow::XwidcnfgWindow(qrx::Hwnd parent, CXwidcnfgDlg& logic)
    : qrx::Dialog(parent, CXwidcnfgDlg::IDD, kXwidcnfgResModule), logic_(logic) {
    logic_.SetView(this);
}

XwidcnfgWindow::~XwidcnfgWindow() { logic_.SetView(nullptr); }

std::string XwidcnfgWindow::PathText() const { return GetItemText(CXwidcnfgDlg::IDC_PATH); }

void XwidcnfgWindow::SetPathText(const std::string& text) { SetItemText(CXwidcnfgDlg::IDC_PATH, text); }

bool XwidcnfgWindow::ChooseFile(const std::string& filter, const std::string& initialName, std::string& chosen) {
    qrx::FileDialogRequest req;
    req.owner = Handle();
    req.filter = filter;
    req.fileName = initialName;
    // One existing list file; the current folder stays where it was.
    req.flags = qrx::OFN_HIDEREADONLY | qrx::OFN_NOCHANGEDIR;
    if (!qrx::RunOpenFileDialog(req)) return false;
    std::string_view name(req.fileName);
    // The name ends at its first NUL; without one, find gives npos and the whole text stays. After
    // a cancel, chosen keeps its old value.
    name = name.substr(0, name.find('\0'));
    chosen.assign(name.substr(0, qrx::SafeCutLength(name, kFileNameBuffer - 1)));
    return true;
}

void XwidcnfgWindow::SetupWindow() {
    qrx::Dialog::SetupWindow();
    qrx::SetWindowIcon(Handle(), kXwidcnfgResModule, kXwidcnfgIconId);
    // Last, so the logic starts on a window whose base set-up and icon are done.
    logic_.OnInitDialog();
}

bool XwidcnfgWindow::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == CXwidcnfgDlg::IDC_BROWSE && notify == qrx::BN_CLICKED) {
        logic_.OnBrowse();
        return true;
    }
    return qrx::Dialog::OnCommand(id, notify, ctl);
}

// Neither this nor CmCancel calls the base class: ending the dialog is left to the logic.
void XwidcnfgWindow::CmOk() { logic_.OnOK(); }

void XwidcnfgWindow::CmCancel() { logic_.OnCancel(); }

XwidcnfgDialogRunner XwidcnfgWindowRunner() {
    return [](CXwidcnfgDlg& dlg) {
        XwidcnfgWindow window(qrx::Hwnd(0), dlg);
        return window.Execute();
    };
}
