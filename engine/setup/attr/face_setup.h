#pragma once
// The face setup dialog (2501): fill kind and colour, and for a selection
// the frame line through the line dialog.
#include "engine/common/ui/dialog_base.h"

class GFAS_ATR;
class GLIN_ATR;
class TColorButton;
namespace qrx {
class ComboBoxControl;
}

// Change and common mask bits of a fill attribute.
enum : int {
    FACE_MASK_COLOR = 1,
    FACE_MASK_KIND = 2,
};

class TFaceSetup : public T3DDialog {
public:
    // fill, line: working records; fillMask: common mask in, change mask
    // out on OK; lineMask: the line's common mask; the line dialog's changes
    // are added to lineChanges.
    TFaceSetup(qrx::Hwnd parent, GFAS_ATR& fill, int& fillMask, GLIN_ATR& line, int lineMask, int& lineChanges,
               int count);
    ~TFaceSetup() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) override;
    void CmOk() override;

private:
    void Hide(int id);
    void RunLineDialog();

    GFAS_ATR& fill_;
    int& fillMask_;
    GLIN_ATR& line_;
    int lineMask_;
    int& lineChanges_;
    int count_;
    int mask_;
    qrx::ComboBoxControl* kind_;
    TColorButton* color_;
};

// Runs the face dialog on copies; true on OK, when the changed groups are
// in the records and the change masks in the masks (the line mask holds
// what the frame line dialogs changed, 0 when none was confirmed).
// Anything else leaves all four as they were.
bool RunFaceSetup(qrx::Hwnd parent, GFAS_ATR& fill, int& fillMask, GLIN_ATR& line, int& lineMask, int count);
