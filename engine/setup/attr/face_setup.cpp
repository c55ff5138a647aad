/*
 * Lets the user edit a fill's kind and colour and, for a selection, the frame line through the
 * line dialog. RunFaceSetup copies the caller's values into working records, runs the dialog on
 * them and copies back just the groups whose change bit is set. A mask first says which groups the
 * selection has in common; SetupWindow uses it to show or hide the mixed labels, then clears it,
 * and from there on it collects changes. Line changes are gathered apart from fill changes, over
 * any number of line dialog runs.
 */
#include "engine/setup/attr/face_setup.h"

#include "engine/common/ui/color_button.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/attr/line_setup.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"

namespace {

enum : int {
    ID_KIND = 701,
    ID_COLOR = 201,
    ID_LINE = 202,
    ID_MIXED_KIND = 901,
    ID_MIXED_COLOR = 902,
    ID_MIXED_LINE = 903,
    ID_HELP = 9,
};
constexpr unsigned long kHelpContext = 409;
constexpr int kFaceTemplate = 2501;

}  // namespace

// With count 0 the defaults are edited, so mask_ starts full and no group appears as mixed.
// lineMask comes in by value because the line's changes go out through lineChanges.
TFaceSetup::TFaceSetup(qrx::Hwnd parent, GFAS_ATR& fill, int& fillMask, GLIN_ATR& line, int lineMask, int& lineChanges,
                       int count)
    : T3DDialog(parent, kFaceTemplate),
      fill_(fill),
      fillMask_(fillMask),
      line_(line),
      lineMask_(lineMask),
      lineChanges_(lineChanges),
      count_(count),
      mask_(count ? fillMask : kFillAttrFullMask) {
    kind_ = new qrx::ComboBoxControl(this, ID_KIND);
    color_ = new TColorButton(this, ID_COLOR);
}

TFaceSetup::~TFaceSetup() = default;

void TFaceSetup::Hide(int id) { qrx::ShowWindow(ItemHandle(id), qrx::SW_HIDE); }

void TFaceSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(SetupCaption(qrx::SJ("面の設定"), count_ != 0));
    // The frame line is offered for a selection only, so RunLineDialog is reached with a nonzero
    // count.
    if (count_ == 0) Hide(ID_LINE);
    Hide(ID_MIXED_LINE);

    const struct {
        const char* text;
        int kind;
    } kinds[] = {{"なし", FILL_NONE},
                 {"べた", FILL_SOLID},
                 {"非印刷 (色)", FILL_SCREEN_COLOR},
                 {"非印刷 (全体)", FILL_SCREEN_ONLY}};
    // Position 0 stays chosen when the record's kind matches none of the entries.
    int chosen = 0;
    for (const auto& k : kinds) {
        int i = kind_->AddString(qrx::SJ(k.text));
        // The kind travels as item data, so CmOk does not depend on the order of the entries.
        kind_->SetItemData(i, k.kind);
        if (k.kind == fill_.kind) chosen = i;
    }
    kind_->SetSelIndex(chosen);

    if (mask_ & FACE_MASK_KIND) Hide(ID_MIXED_KIND);
    // An undecided colour is replaced in the working record by the mixed colour. That value must
    // not reach the caller, which is why RunFaceSetup tests the change bit before copying the
    // colour.
    if (mask_ & FACE_MASK_COLOR)
        Hide(ID_MIXED_COLOR);
    else
        fill_.color = kSetupMixedColor;
    color_->SetColor(fill_.color);
    // From here mask_ means "changed by the user" instead of "common to the selection".
    mask_ = 0;
}

void TFaceSetup::RunLineDialog() {
    // Groups changed by an earlier run are shown as they now stand.
    int mask = lineMask_ | lineChanges_;
    // On OK the line dialog replaces mask with its own change bits, and these are added up: colour
    // (1) in one run and width (2) in the next give 3. A cancelled run adds nothing.
    TLineSetup dlg(this, line_, mask, count_);
    if (dlg.Execute() == qrx::IDOK) lineChanges_ |= mask;
}

bool TFaceSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_KIND:
            if (notify == qrx::CBN_SELCHANGE) {
                mask_ |= FACE_MASK_KIND;
                Hide(ID_MIXED_KIND);
            }
            return true;
        case ID_COLOR:
            if (notify == qrx::BN_CLICKED) {
                qrx::ColorRef c = color_->GetColor();
                // The picker starts from the colour shown, and the group counts as changed only
                // when a choice was confirmed.
                if (ChooseSetupColor(Handle(), c)) {
                    color_->SetColor(c);
                    mask_ |= FACE_MASK_COLOR;
                    Hide(ID_MIXED_COLOR);
                }
            }
            return true;
        case ID_LINE:
            if (notify == qrx::BN_CLICKED) RunLineDialog();
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), kHelpContext);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TFaceSetup::OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) { DrawOwnerDrawnButton(item, dc); }

void TFaceSetup::CmOk() {
    if (mask_ & FACE_MASK_COLOR) fill_.color = color_->GetColor();
    if (mask_ & FACE_MASK_KIND) {
        int i = kind_->GetSelIndex();
        // A list without a selection gives an index below 0, which has no item data to read.
        fill_.kind = i < 0 ? FILL_NONE : int(kind_->GetItemData(i));
    }
    // The caller's common mask is overwritten by the change mask, on OK only.
    fillMask_ = mask_;
    T3DDialog::CmOk();
}

bool RunFaceSetup(qrx::Hwnd parent, GFAS_ATR& fill, int& fillMask, GLIN_ATR& line, int& lineMask, int count) {
    // Just the colour and kind are taken from the caller; the remaining fields keep their built-in
    // values and are not copied back.
    GFAS_ATR workFill(AttrInit::BuiltIn);
    workFill.color = fill.color;
    workFill.kind = fill.kind;
    GLIN_ATR workLine(AttrInit::BuiltIn);
    workLine.color = line.color;
    workLine.width = line.width;
    workLine.style = line.style;
    int fillChange = fillMask;
    int lineChange = 0;
    TFaceSetup dlg(parent, workFill, fillChange, workLine, lineMask, lineChange, count);
    if (dlg.Execute() != qrx::IDOK) return false;
    if (fillChange & FACE_MASK_COLOR) fill.color = workFill.color;
    if (fillChange & FACE_MASK_KIND) fill.kind = workFill.kind;
    if (lineChange & LINE_MASK_COLOR) line.color = workLine.color;
    if (lineChange & LINE_MASK_WIDTH) line.width = workLine.width;
    // Pattern and ends share the style value, so either bit brings back the whole of it; the half
    // that was not changed still holds the caller's value.
    if (lineChange & (LINE_MASK_PATTERN | LINE_MASK_ENDS)) line.style = workLine.style;
    fillMask = fillChange;
    lineMask = lineChange;
    return true;
}
