#pragma once
// The question how copied table rows are pasted.
#include "engine/common/ui/dialog_base.h"

class TAryPasteModeDlg : public T3DDialog {
public:
    explicit TAryPasteModeDlg(qrx::Hwnd parent);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
};

// 1 insert, 2 overwrite, 3 detail, 0 cancel.
int ExecuteAryPasteModeDlg(qrx::Hwnd parent);
