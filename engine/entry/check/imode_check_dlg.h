#pragma once
// The answer to one finding of the entry check: ignore, ignore all or
// cancel the save.
#include <string>

#include "engine/common/ui/dialog_base.h"

class TIModeChkDlg : public T3DDialog {
public:
    TIModeChkDlg(qrx::Hwnd parent, const char* title, const char* message, bool cancelAllowed);
    ~TIModeChkDlg() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    // Escape and the close box leave the dialog open: only its buttons answer.
    void CmCancel() override {}

private:
    std::string title_;
    std::string message_;
    bool cancelAllowed_;
};

// 0 ignore, 1 ignore all, -1 cancel the save.
int ExecuteIModeChkDlg(qrx::Hwnd parent, const char* title, const char* message, bool cancelAllowed);
