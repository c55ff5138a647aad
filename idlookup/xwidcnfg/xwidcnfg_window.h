#pragma once
// Dialog 102 of the set-up program on the window layer: the window that
// CXwidcnfgDlg's logic drives. Its template lives in the module
// "xwidcnfg" (resources/xwidcnfg.rsrc).
#include <string>

#include "idlookup/xwidcnfg/xwidcnfg_dlg.h"
#include "platform/ui/dialog.h"

inline constexpr const char* kXwidcnfgResModule = "xwidcnfg";
// The program's icon (32 x 32), carried by the dialog's title bar.
inline constexpr int kXwidcnfgIconId = 128;

class XwidcnfgWindow : public qrx::Dialog, public XwidcnfgDialogView {
public:
    XwidcnfgWindow(qrx::Hwnd parent, CXwidcnfgDlg& logic);
    ~XwidcnfgWindow() override;

    // XwidcnfgDialogView
    qrx::Hwnd Handle() const override { return qrx::Dialog::Handle(); }
    std::string PathText() const override;
    void SetPathText(const std::string& text) override;
    bool ChooseFile(const std::string& filter, const std::string& initialName, std::string& chosen) override;
    void EndDialog(int result) override { qrx::Dialog::EndDialog(result); }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;
    void CmCancel() override;

private:
    CXwidcnfgDlg& logic_;
};

// Shows dialog 102 modally over the logic; what CXwidcnfgApp::InitInstance
// runs.
XwidcnfgDialogRunner XwidcnfgWindowRunner();
