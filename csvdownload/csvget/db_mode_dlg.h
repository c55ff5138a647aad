#pragma once
// Dialog 1000 of the download library: keep the changed local table,
// replace it with the server's, or merge the server's rows into it.
#include "platform/ui/dialog.h"

class CDbModeDlg : public qrx::Dialog {
public:
    enum { IDD = 1000, IDC_KEEP = 1000, IDC_REPLACE = 1001, IDC_MERGE = 1002 };
    CDbModeDlg();
    bool mergeAllowed = false;
    int mode = 0;  // 0 keep, 1 replace, 2 update by merging

    // Runs the dialog: the mode, or -1 when cancelled.
    static int Choose(bool mergeAllowed);

protected:
    void SetupWindow() override;
    void CmOk() override;
};
