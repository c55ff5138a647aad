#include "engine/viewer/frame/choice_combo.h"

TCmbWin::TCmbWin(qrx::Window* view)
    : qrx::ComboBoxControl(view, kCmbWinControlId, -100, -100, 0, 0, qrx::CBS_DROPDOWNLIST, kChoiceComboTextLimit) {}

void TCmbWin::OnKillFocus(qrx::Hwnd gaining) {
    // Out of sight again until the next choice item is opened.
    ClearList();
    Move(-100, -100, 0, 0, false);
    qrx::ComboBoxControl::OnKillFocus(gaining);
}
