#pragma once
// The combo box of the page view for choice-list input items. It waits out
// of sight until an item's choices are shown and goes back when it loses
// the focus.
#include "platform/ui/controls.h"

inline constexpr int kCmbWinControlId = 12;
inline constexpr int kChoiceComboTextLimit = 80;

class TCmbWin : public qrx::ComboBoxControl {
public:
    // A child of the page view at -100,-100, size 0 x 0, a drop-down list.
    explicit TCmbWin(qrx::Window* view);

protected:
    void OnKillFocus(qrx::Hwnd gaining) override;
};
