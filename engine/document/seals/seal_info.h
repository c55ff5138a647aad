#pragma once
// The seal information dialog: who placed a seal, when, and which kind.
#include <string>

#include "engine/common/ui/dialog_base.h"

class THanInfo : public T3DDialog {
public:
    THanInfo(qrx::Hwnd parent, std::string uid, std::string name, std::string cmnt1, std::string cmnt2,
             std::string ptime, std::string kindText, const qrx::ResId& resId = qrx::ResId(2043),
             const char* module = nullptr);

protected:
    void SetupWindow() override;

private:
    std::string uid_, name_, cmnt1_, cmnt2_, ptime_, kind_;
};
