#pragma once
// The seal login dialog (template 2042): seal ID, password, size, date,
// kind and the password lock. Its values are the caller's variables,
// read when it is set up and written back when it closes.
#include <cstdint>
#include <string>

#include "engine/common/ui/dialog_base.h"

class THanGetID : public T3DDialog {
public:
    enum {
        IDD = 2042,
        IDC_PASSWORD = 101,
        IDC_SIZE_LARGE = 102,
        IDC_SEAL_ID = 103,
        IDC_SIZE_MEDIUM = 104,
        IDC_SIZE_SMALL = 105,
        IDC_HIDE_DIALOG = 106,
        IDC_NO_TIME = 107,
        IDC_WITH_DATE = 108,
        IDC_FREE_DATE = 109,
        IDC_FREE_DATE_LABEL = 110,
        IDC_KIND_APPROVAL = 111,
        IDC_KIND_CONFIRMATION = 112,
        IDC_EXPLANATION = 113,
        IDC_PASSWORD_LOCK = 801,
        IDC_KIND_LABEL = 901,
    };

    // In and out: sealId, password, passwordLock, noTime, hideDialog;
    // out: sealType (TYPE bits), kind (HKIND). A flag is 0 or 1.
    THanGetID(qrx::Hwnd parent, std::string& sealId, std::string& password, int32_t& sealType, int32_t& kind,
              int& passwordLock, int& noTime, int& hideDialog, int explanationMode, const qrx::ResId& resId = IDD,
              const char* module = nullptr);

    // 1 for OK, 2 for Cancel, -1 when the dialog cannot be made. With
    // direct sealing the dialog is made hidden and OK pressed at once.
    int Execute();

    // The explanation of the kinds for a mode (CR LF between lines).
    static std::string ExplanationText(int mode);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;
    void CmCancel() override;

private:
    // 106 is usable only while 801 is ticked.
    void FollowPasswordLock();
    void Select(int id, bool on);

    std::string& sealId_;
    std::string& password_;
    int32_t& sealType_;
    int32_t& kind_;
    int& passwordLock_;
    int& noTime_;
    int& hideDialog_;
    int explanationMode_;
};
