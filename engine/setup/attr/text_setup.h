#pragma once
// The text format dialog (2502): font, writing direction, alignments,
// spacing, pitch, margins and the two line options of a text attribute.
#include <array>
#include <string>

#include "engine/common/ui/dialog_base.h"

class GTXT_ATR;
namespace qrx {
class ButtonControl;
}

// Change and common mask bits of a text attribute.
enum : int {
    TEXT_MASK_COLOR = 0x1,
    TEXT_MASK_SIZE = 0x2,
    TEXT_MASK_STYLE = 0x4,    // bold, italic
    TEXT_MASK_EFFECTS = 0x8,  // underline and the spare effect bit
    TEXT_MASK_VERTICAL = 0x10,
    TEXT_MASK_CHAR_ALIGN = 0x20,
    TEXT_MASK_LINE_ALIGN = 0x40,
    TEXT_MASK_PITCH_PLACE = 0x80,
    TEXT_MASK_PITCH = 0x100,
    TEXT_MASK_SPACING = 0x200,
    TEXT_MASK_FACE = 0x400,
    TEXT_MASK_LEFT = 0x1000,
    TEXT_MASK_RIGHT = 0x2000,
    TEXT_MASK_TOP = 0x4000,
    TEXT_MASK_BOTTOM = 0x8000,
    TEXT_MASK_REVERSE = 0x10000,
    TEXT_MASK_NO_SHRINK = 0x20000,
};

// The percentage shown for a length at a character size: the length less
// 1/200 of the size, in per cent of the size; 0 for a length of 0 or less.
int SpacingPercentOfLength(int twips, int size);
// The length of a percentage of the size; 0 for 0 per cent or less.
int SpacingLengthOfPercent(int percent, int size);

class TTextSetup : public T3DDialog {
public:
    // text: the caller's record, changed groups written on OK; mask: the
    // common mask in, the change mask out on OK.
    TTextSetup(qrx::Hwnd parent, GTXT_ATR& text, int& mask, int count);
    ~TTextSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void ShowFace();
    void ShowSize();
    void ShowRatioOrLength(int check, int edit, int label, int value, int unit);
    void RatioClicked(int check, int edit, int label, int& unit, int bit);
    void BoxChanged(int index);
    void RunFontDialog();
    bool Refuse(const char* message, int box);

    GTXT_ATR& text_;
    int& callerMask_;
    int count_;
    int mask_ = 0;
    qrx::ColorRef color_;
    int size_;
    int flags_;
    int pitch_;
    int spacing_;
    std::string face_;
    std::array<std::string, 6> boxTexts_;  // 301-306 as last seen
    bool initialising_ = true;
    qrx::ButtonControl* noShrink_;
    qrx::ButtonControl* reverse_;
};

// Runs the text format dialog; true on OK, when the record holds the
// changed groups and mask the change mask. Anything else changes neither.
bool RunTextSetup(qrx::Hwnd parent, GTXT_ATR& text, int& mask, int count);
