#pragma once
// The line setup dialog (2500): colour, width and pen pattern and line ends
// of a line attribute, for the selected figures or the default.
#include <string>

#include "engine/common/ui/dialog_base.h"

class GLIN_ATR;
class TBmpCombo;
class TColorButton;

// Change and common mask bits of a line attribute.
enum : int {
    LINE_MASK_COLOR = 1,
    LINE_MASK_WIDTH = 2,
    LINE_MASK_PATTERN = 4,
    LINE_MASK_ENDS = 8,
};

// Pen pattern (low byte of the style) of a list position and back; any
// other pattern shows as solid. The same for the line ends (high byte).
int PenPatternOfPosition(int position);
int PositionOfPenPattern(int pattern);
int LineEndsOfPosition(int position);
int PositionOfLineEnds(int ends);

class TLineSetup : public T3DDialog {
public:
    // line: the working record; mask: the common mask in, the change mask
    // out on OK; count: the number of selected figures (0: the default).
    TLineSetup(qrx::Hwnd parent, GLIN_ATR& line, int& mask, int count);
    TLineSetup(qrx::Window* parent, GLIN_ATR& line, int& mask, int count);
    ~TLineSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) override;
    void CmOk() override;

private:
    void MakeControls();
    void WidthGroupChanged();
    void WidthTextChanged();
    void Hide(int id);

    GLIN_ATR& line_;
    int& callerMask_;
    int count_;
    int mask_;
    std::string widthText_;
    TBmpCombo* pattern_;
    TBmpCombo* ends_;
    TColorButton* color_;
};

// Runs the line dialog on a copy of the record; true on OK, when the
// changed groups are in the record and the change mask in mask. Anything
// else leaves both as they were.
bool RunLineSetup(qrx::Hwnd parent, GLIN_ATR& line, int& mask, int count);
