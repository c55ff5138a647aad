/*
 * Edits the width, pen pattern, line ends and colour of a line attribute, for selected figures or
 * the default. As in the fill dialog, mask_ begins as the set of groups the selection shares,
 * decides in SetupWindow what is shown, is then cleared and collects the groups the user touches.
 * CmOk writes those groups to the working record and hands the change bits back through the
 * caller's mask. RunLineSetup wraps this in a copy of the caller's values, while the constructor
 * taking a window lets another dialog run it directly on its own working record.
 */
#include "engine/setup/attr/line_setup.h"

#include "engine/common/ui/color_button.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/common/bmp_combo.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"

namespace {

// The three width buttons must stay consecutive, since CheckRadioButton is given the range from
// ID_NO_LINE to ID_GIVEN.
enum : int {
    ID_WIDTH = 301,
    ID_NO_LINE = 601,
    ID_THINNEST = 602,
    ID_GIVEN = 603,
    ID_PATTERN = 701,
    ID_ENDS = 702,
    ID_COLOR = 201,
    ID_MIXED_PATTERN = 901,
    ID_MIXED_COLOR = 902,
    ID_MIXED_ENDS = 903,
    ID_HELP = 9,
};
constexpr unsigned long kHelpContext = 408;
constexpr int kLineTemplate = 2500;

// List positions: 実線, 点線, 短破線, 一点鎖線, 二点鎖線.
constexpr int kPatternOfPosition[] = {0, 2, 1, 3, 4};
// The order must match the AddItem calls for the ends list in SetupWindow, because the list
// position is used as the index here.
constexpr int kEndsOfPosition[] = {ARROW_NONE, ARROW_OPEN_FIRST, ARROW_OPEN_BOTH, ARROW_FILLED_FIRST,
                                   ARROW_FILLED_BOTH};

}  // namespace

// List order and pattern numbers differ: position 1 gives pattern 2, and PositionOfPenPattern(2)
// leads back to 1. A position outside 0 to 4, such as -1 for no selection, gives 0.
int PenPatternOfPosition(int position) { return position >= 0 && position < 5 ? kPatternOfPosition[position] : 0; }

int PositionOfPenPattern(int pattern) {
    for (int i = 0; i < 5; ++i)
        if (kPatternOfPosition[i] == pattern) return i;
    return 0;
}

int LineEndsOfPosition(int position) { return position >= 0 && position < 5 ? kEndsOfPosition[position] : 0; }

// Starts at 1 because position 0 is also the answer for ends that are not in the table.
int PositionOfLineEnds(int ends) {
    for (int i = 1; i < 5; ++i)
        if (kEndsOfPosition[i] == ends) return i;
    return 0;
}

// With count 0 the mask is filled with ones, so no group of the default appears as mixed.
// callerMask_ stays bound to the caller's variable and is written in CmOk.
TLineSetup::TLineSetup(qrx::Hwnd parent, GLIN_ATR& line, int& mask, int count)
    : T3DDialog(parent, kLineTemplate), line_(line), callerMask_(mask), count_(count), mask_(count ? mask : ~0) {
    MakeControls();
}

TLineSetup::TLineSetup(qrx::Window* parent, GLIN_ATR& line, int& mask, int count)
    : T3DDialog(parent, kLineTemplate), line_(line), callerMask_(mask), count_(count), mask_(count ? mask : ~0) {
    MakeControls();
}

TLineSetup::~TLineSetup() = default;

// Shared by both constructors, so that the controls are the same whichever kind of parent is
// given.
void TLineSetup::MakeControls() {
    pattern_ = new TBmpCombo(this, ID_PATTERN);
    ends_ = new TBmpCombo(this, ID_ENDS);
    color_ = new TColorButton(this, ID_COLOR);
    new qrx::EditControl(this, ID_WIDTH, kSetupLengthChars);
}

void TLineSetup::Hide(int id) { qrx::ShowWindow(ItemHandle(id), qrx::SW_HIDE); }

void TLineSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(SetupCaption(qrx::SJ("線の設定"), count_ != 0));

    // These entries must be added in the order of kPatternOfPosition, as selection and reading
    // back both go by position.
    pattern_->AddItem(qrx::SJ("実線"), BMP_PEN_SOLID);
    pattern_->AddItem(qrx::SJ("点線"), BMP_PEN_DOT);
    pattern_->AddItem(qrx::SJ("短破線"), BMP_PEN_DASH);
    pattern_->AddItem(qrx::SJ("一点鎖線"), BMP_PEN_DASH_DOT);
    pattern_->AddItem(qrx::SJ("二点鎖線"), BMP_PEN_DASH_DOT_DOT);
    pattern_->SetSelIndex(PositionOfPenPattern(line_.DashType()));
    ends_->AddItem(qrx::SJ("線端種なし"), BMP_ENDS_NONE);
    ends_->AddItem(qrx::SJ("片矢印A"), BMP_ENDS_OPEN_FIRST);
    ends_->AddItem(qrx::SJ("両矢印A"), BMP_ENDS_OPEN_BOTH);
    ends_->AddItem(qrx::SJ("片矢印B"), BMP_ENDS_FILLED_FIRST);
    ends_->AddItem(qrx::SJ("両矢印B"), BMP_ENDS_FILLED_BOTH);
    ends_->SetSelIndex(PositionOfLineEnds(line_.ArrowType()));

    if (mask_ & LINE_MASK_PATTERN) Hide(ID_MIXED_PATTERN);
    // An undecided colour is overwritten in the working record with the mixed colour; it stays out
    // of the result as long as the colour's change bit is not set.
    if (mask_ & LINE_MASK_COLOR)
        Hide(ID_MIXED_COLOR);
    else
        line_.color = kSetupMixedColor;
    color_->SetColor(line_.color);
    if (mask_ & LINE_MASK_ENDS) Hide(ID_MIXED_ENDS);

    // For a mixed width no button is checked and the box stays empty, which tells the user that
    // the figures differ.
    if (mask_ & LINE_MASK_WIDTH) {
        // Remembered before the box is filled, so that a change notification caused by SetItemText
        // finds the same text and is ignored by WidthTextChanged.
        widthText_ = FormatSetupLength(line_.width, LineWidthUnit);
        SetItemText(ID_WIDTH, widthText_);
        // Widths 0 and 1 have buttons of their own; anything else selects the typed width and puts
        // the focus in its box.
        if (line_.width == 0)
            CheckRadioButton(ID_NO_LINE, ID_GIVEN, ID_NO_LINE);
        else if (line_.width == 1)
            CheckRadioButton(ID_NO_LINE, ID_GIVEN, ID_THINNEST);
        else {
            CheckRadioButton(ID_NO_LINE, ID_GIVEN, ID_GIVEN);
            Item(ID_WIDTH)->SetFocus();
        }
    }
    // Ends the use as a common mask; from now on a set bit means a change, including any bit set
    // while the controls were being filled.
    mask_ = 0;
}

// The bit is set first and taken back at the end if none of the three buttons turns out to be
// checked.
void TLineSetup::WidthGroupChanged() {
    mask_ |= LINE_MASK_WIDTH;
    if (IsButtonChecked(ID_NO_LINE) == qrx::BST_CHECKED || IsButtonChecked(ID_THINNEST) == qrx::BST_CHECKED) return;
    if (IsButtonChecked(ID_GIVEN) == qrx::BST_CHECKED) {
        Item(ID_WIDTH)->SetFocus();
        return;
    }
    mask_ &= ~LINE_MASK_WIDTH;
}

void TLineSetup::WidthTextChanged() {
    std::string text = GetItemText(ID_WIDTH);
    // Compares with the last text seen, so a notification without a real difference does not mark
    // the width as changed.
    if (text == widthText_) return;
    widthText_ = text;
    // Typing a width chooses "指定" as a click on it would.
    if (IsButtonChecked(ID_GIVEN) != qrx::BST_CHECKED) {
        // The button is set by code here, so the follow-up of a click is called directly.
        CheckRadioButton(ID_NO_LINE, ID_GIVEN, ID_GIVEN);
        WidthGroupChanged();
    }
    mask_ |= LINE_MASK_WIDTH;
}

bool TLineSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_NO_LINE:
        case ID_THINNEST:
        case ID_GIVEN:
            if (notify == qrx::BN_CLICKED) WidthGroupChanged();
            return true;
        case ID_WIDTH:
            if (notify == qrx::EN_CHANGE) WidthTextChanged();
            return true;
        case ID_PATTERN:
            if (notify == qrx::CBN_SELCHANGE) {
                mask_ |= LINE_MASK_PATTERN;
                Hide(ID_MIXED_PATTERN);
            }
            return true;
        case ID_ENDS:
            if (notify == qrx::CBN_SELCHANGE) {
                mask_ |= LINE_MASK_ENDS;
                Hide(ID_MIXED_ENDS);
            }
            return true;
        case ID_COLOR:
            if (notify == qrx::BN_CLICKED) {
                qrx::ColorRef c = color_->GetColor();
                // A cancelled picker leaves the colour, its mixed label and the change bit as they
                // were.
                if (ChooseSetupColor(Handle(), c)) {
                    mask_ |= LINE_MASK_COLOR;
                    Hide(ID_MIXED_COLOR);
                    color_->SetColor(c);
                }
            }
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), kHelpContext);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TLineSetup::OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) {
    // Bitmap combos are tried first; a request that DrawBmpComboRequest does not take goes to the
    // button drawing.
    if (!DrawBmpComboRequest(item, dc)) DrawOwnerDrawnButton(item, dc);
}

// Stores the changed groups only; values of mixed groups remain in the record unread.
void TLineSetup::CmOk() {
    if (mask_ & LINE_MASK_WIDTH) {
        if (IsButtonChecked(ID_NO_LINE) == qrx::BST_CHECKED)
            line_.width = 0;
        else if (IsButtonChecked(ID_THINNEST) == qrx::BST_CHECKED)
            line_.width = 1;
        else
            line_.width = ReadSetupLength(GetItemText(ID_WIDTH), LineWidthUnit);
    }
    // Replaces the low byte and keeps the rest: style 0x0203 with position 1 chosen (pattern 2)
    // becomes 0x0202.
    if (mask_ & LINE_MASK_PATTERN) line_.style = (line_.style & ~0xFF) | PenPatternOfPosition(pattern_->GetSelIndex());
    // Keeps the low byte, which already has the new pattern if that changed too, and puts the ends
    // in the byte above it.
    if (mask_ & LINE_MASK_ENDS) line_.style = (line_.style & 0xFF) | (LineEndsOfPosition(ends_->GetSelIndex()) << 8);
    if (mask_ & LINE_MASK_COLOR) line_.color = color_->GetColor();
    callerMask_ = mask_;
    T3DDialog::CmOk();
}

bool RunLineSetup(qrx::Hwnd parent, GLIN_ATR& line, int& mask, int count) {
    GLIN_ATR work(AttrInit::BuiltIn);
    work.color = line.color;
    work.width = line.width;
    work.style = line.style;
    // Goes in as the common mask and comes back as the change mask. Being a copy, it leaves the
    // caller's mask intact when the dialog is cancelled.
    int change = mask;
    TLineSetup dlg(parent, work, change, count);
    if (dlg.Execute() != qrx::IDOK) return false;
    // Only what was changed goes back: a group shown as mixed keeps the
    // caller's value whatever the dialog showed for it.
    if (change & LINE_MASK_COLOR) line.color = work.color;
    if (change & LINE_MASK_WIDTH) line.width = work.width;
    // One bit is enough to copy the style, as CmOk left the other part at the caller's value.
    if (change & (LINE_MASK_PATTERN | LINE_MASK_ENDS)) line.style = work.style;
    mask = change;
    return true;
}
