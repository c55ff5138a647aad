/*
 * Records in keyFlags_ whether Shift and Ctrl are held, from the key messages this window
 * receives, and still passes each key on to default processing. OnKeyDown and OnKeyUp only forward
 * to the Ev handlers, where the flags change.
 */
#include "engine/common/ui/window_x.h"

TWindowX::TWindowX(qrx::Window* parent, std::string_view title) : qrx::Window(parent, title) {
    SetClassName("TWindowX");
}

TWindowX::TWindowX(qrx::Hwnd parent, std::string_view title) : qrx::Window(parent, title) { SetClassName("TWindowX"); }

void TWindowX::SetupWindow() {
    qrx::Window::SetupWindow();
    // The window paints its whole area itself.
    SetNoBackground();
}

void TWindowX::EvKeyDown(unsigned key, unsigned, unsigned) {
    if (key == qrx::VK_SHIFT) keyFlags_ |= kShiftHeld;
    if (key == qrx::VK_CONTROL) keyFlags_ |= kCtrlHeld;
    DefaultProcessing();
}

void TWindowX::EvKeyUp(unsigned key, unsigned, unsigned) {
    // Clears this one bit, so Ctrl still counts as held when Shift is released first.
    if (key == qrx::VK_SHIFT) keyFlags_ &= ~unsigned(kShiftHeld);
    if (key == qrx::VK_CONTROL) keyFlags_ &= ~unsigned(kCtrlHeld);
    DefaultProcessing();
}

void TWindowX::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) { EvKeyDown(key, repeat, flags); }
void TWindowX::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) { EvKeyUp(key, repeat, flags); }
