#pragma once
// The about box: the engine's version texts and the switch for the display
// on liquid-crystal screens.
#include <cstdint>
#include <string>

#include "engine/common/ui/dialog_base.h"

class AboutDlg : public T3DDialog {
public:
    // lcdSwitch: the caller's switch byte (1 on); changed only by OK.
    AboutDlg(qrx::Hwnd parent, std::uint8_t* lcdSwitch, const qrx::ResId& resId = 2040, const char* module = nullptr);
    ~AboutDlg() override;

protected:
    void SetupWindow() override;
    void CmOk() override;

private:
    std::uint8_t* switch_;
    std::string module_;
};

// Runs the about box modally.
void RunAboutDialog(qrx::Hwnd parent, std::uint8_t* lcdSwitch);
