/*
 * Edits a text attribute: font, character spacing, line pitch, margins, direction, alignment and
 * two check options. Here the two masks stay apart: callerMask_ keeps the groups common to the
 * selection until OK, while mask_ holds what the user changed. Font dialog results wait in member
 * copies, and the other controls are read in CmOk. That method checks the typed values first, then
 * writes the changed groups into the working record and returns the change bits. SpacingUnit and
 * PitchUnit are shared beyond the dialog, so a refused OK restores them.
 */
#include "engine/setup/attr/text_setup.h"

#include <cstdio>

#include "engine/common/text/units.h"
#include "engine/common/ui/font_setup.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/gdi/muldiv.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"

namespace {

// Several ranges are used for arithmetic and must stay consecutive: the boxes 301 to 306 index
// kBoxBits and boxTexts_, and the radio groups from 603, 608 and 612 are turned into offsets.
enum : int {
    ID_FONT = 201,
    ID_SPACING = 301,
    ID_PITCH = 302,
    ID_TOP = 303,
    ID_BOTTOM = 304,
    ID_LEFT = 305,
    ID_RIGHT = 306,
    ID_HORIZONTAL = 601,
    ID_VERTICAL = 602,
    ID_CHAR_FIRST = 603,
    ID_CHAR_LAST = 607,
    ID_LINE_FIRST = 608,
    ID_LINE_LAST = 611,
    ID_PLACE_FIRST = 612,
    ID_PLACE_LAST = 614,
    ID_SPACING_RATIO = 801,
    ID_PITCH_RATIO = 802,
    ID_NO_SHRINK = 803,
    ID_REVERSE = 805,
    ID_FACE = 901,
    ID_POINTS = 902,
    ID_MILLIMETRES = 903,
    ID_SPACING_PERCENT = 904,
    ID_PITCH_PERCENT = 905,
    ID_HELP = 9,
};
constexpr unsigned long kHelpContext = 410;
constexpr int kTextTemplate = 2502;
constexpr int kPointUnit = 4;
constexpr int kMillimetreUnit = 1;
// Highest ratio that CmOk accepts for spacing and pitch.
constexpr int kMaxPercent = 1000;

// Change bits of the boxes 301-306.
constexpr int kBoxBits[6] = {TEXT_MASK_SPACING, TEXT_MASK_PITCH, TEXT_MASK_TOP,
                             TEXT_MASK_BOTTOM,  TEXT_MASK_LEFT,  TEXT_MASK_RIGHT};
// Flag value for each line alignment button, by its offset in the group. SetupWindow goes the
// other way by dividing by 0x08: 0x18 gives 3, button 611.
constexpr int kLineAlign[4] = {0x00, 0x08, 0x10, 0x18};
constexpr int kPitchPlace[3] = {0x20, 0x40, 0x60};

// A record stores this face as an empty name; SetupWindow fills the name in and CmOk turns it
// back.
const std::string& DefaultFace() { return qrx::SJ("ＭＳ 明朝"); }

// A length typed into a checked box: false for a negative length and for
// one beyond what a length can hold (it would come back cut to the limit).
bool ReadCheckedLength(const std::string& text, int& unit, int& twips) {
    // ParseLength puts the unit index and the limit flags together in word. The caller's unit is
    // replaced only once the length is accepted, with the flags masked off.
    int word = 0;
    twips = ParseLength(text, word, unit);
    if (twips < 0 || (word & (UNIT_BELOW_MIN | UNIT_ABOVE_MAX))) return false;
    unit = word & UNIT_INDEX_MASK;
    return true;
}

// The first checked radio button of the range, as an offset; -1 for none.
int CheckedOffset(const qrx::Dialog& d, int first, int last) {
    // The first id counts as offset 0, so the offset can index the flag tables directly.
    for (int id = first; id <= last; ++id)
        if (d.IsButtonChecked(id) == qrx::BST_CHECKED) return id - first;
    return -1;
}

}  // namespace

// Taking off size / 200, half a percent, offsets the rounding of MulDiv so that parts of a percent
// are dropped. For size 400 and length 203, 201 * 100 / 400 is 50.25 and gives 50, where the plain
// 50.75 would give 51. A length or size of zero or less gives 0.
int SpacingPercentOfLength(int twips, int size) {
    if (twips <= 0 || size <= 0) return 0;
    return qrx::MulDiv(twips - size / 200, 100, size);
}

// Counterpart of SpacingPercentOfLength: 50 percent of size 400 is 200. Zero and negative
// percentages give 0.
int SpacingLengthOfPercent(int percent, int size) {
    if (percent <= 0) return 0;
    return qrx::MulDiv(size, percent, 100);
}

// The font values, spacing and pitch are copied into members, so the font dialog can change them
// without touching the record before OK.
TTextSetup::TTextSetup(qrx::Hwnd parent, GTXT_ATR& text, int& mask, int count)
    : T3DDialog(parent, kTextTemplate),
      text_(text),
      callerMask_(mask),
      count_(count),
      color_(text.color),
      size_(text.size),
      flags_(text.flags),
      pitch_(text.linePitch),
      spacing_(text.charSpacing),
      face_(text.faceName) {
    for (int id = ID_SPACING; id <= ID_RIGHT; ++id) new qrx::EditControl(this, id, kSetupLengthChars);
    noShrink_ = new qrx::ButtonControl(this, ID_NO_SHRINK);
    reverse_ = new qrx::ButtonControl(this, ID_REVERSE);
}

TTextSetup::~TTextSetup() = default;

// A face the selection does not share is still shown once the user has chosen one, hence the test
// of both masks.
void TTextSetup::ShowFace() { SetItemText(ID_FACE, (callerMask_ | mask_) & TEXT_MASK_FACE ? face_ : MixedLabelText()); }

void TTextSetup::ShowSize() {
    // The same rule as for the face; one size is shown in two units, and both are blank while the
    // size is undecided.
    if ((callerMask_ | mask_) & TEXT_MASK_SIZE) {
        SetItemText(ID_POINTS, FormatSetupLength(size_, kPointUnit));
        SetItemText(ID_MILLIMETRES, FormatSetupLength(size_, kMillimetreUnit));
    } else {
        SetItemText(ID_POINTS, "");
        SetItemText(ID_MILLIMETRES, "");
    }
}

// The sign tells the two meanings apart: a negative value is a percentage, so -150 shows 150 with
// the box checked and the percent label visible; zero and above is a length.
void TTextSetup::ShowRatioOrLength(int check, int edit, int label, int value, int unit) {
    if (value < 0) {
        CheckButton(check, qrx::BST_CHECKED);
        SetItemInt(edit, -value);
        qrx::ShowWindow(ItemHandle(label), qrx::SW_SHOW);
    } else {
        SetItemText(edit, FormatSetupLength(value, unit));
        qrx::ShowWindow(ItemHandle(label), qrx::SW_HIDE);
    }
}

void TTextSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    // While this is set, OnCommand passes notifications on to the base class, so filling the
    // controls does not mark groups as changed.
    initialising_ = true;
    CenterDialog(Handle());
    SetCaption(SetupCaption(qrx::SJ("文字の設定"), count_ != 0));
    if (face_.empty()) face_ = DefaultFace();
    // count_ does not widen this mask, so a caller editing the default has to pass every bit, or
    // groups appear as mixed.
    const int m = callerMask_;

    ShowFace();
    ShowSize();
    if (m & TEXT_MASK_VERTICAL)
        CheckRadioButton(ID_HORIZONTAL, ID_VERTICAL, flags_ & TXT_VERTICAL ? ID_VERTICAL : ID_HORIZONTAL);
    if (m & TEXT_MASK_CHAR_ALIGN) {
        int a = flags_ & TXT_CHAR_ALIGN;
        // There are five buttons for the values 0 to 4; a larger value in the flags falls back to
        // the first.
        CheckRadioButton(ID_CHAR_FIRST, ID_CHAR_LAST, ID_CHAR_FIRST + (a <= 4 ? a : 0));
    }
    if (m & TEXT_MASK_LINE_ALIGN)
        CheckRadioButton(ID_LINE_FIRST, ID_LINE_LAST, ID_LINE_FIRST + (flags_ & TXT_LINE_ALIGN) / 0x08);
    if (m & TEXT_MASK_PITCH_PLACE) {
        int p = (flags_ & TXT_PITCH_PLACE) / 0x20;
        // Place values start at 0x20, so 0x20, 0x40 and 0x60 give offsets 0, 1 and 2; an unset
        // place also chooses the first button.
        CheckRadioButton(ID_PLACE_FIRST, ID_PLACE_LAST, ID_PLACE_FIRST + (p == 0 ? 0 : p - 1));
    }
    if (m & TEXT_MASK_SPACING)
        ShowRatioOrLength(ID_SPACING_RATIO, ID_SPACING, ID_SPACING_PERCENT, spacing_, SpacingUnit);
    if (m & TEXT_MASK_PITCH) ShowRatioOrLength(ID_PITCH_RATIO, ID_PITCH, ID_PITCH_PERCENT, pitch_, PitchUnit);

    const struct {
        qrx::ButtonControl* box;
        int bit, flag;
    } checks[] = {{noShrink_, TEXT_MASK_NO_SHRINK, TXT_NO_SHRINK}, {reverse_, TEXT_MASK_REVERSE, TXT_REVERSE_LINES}};
    for (const auto& c : checks) {
        if (m & c.bit) {
            c.box->SetCheck(flags_ & c.flag ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
        } else {
            // A mixed option needs the third state to be shown at all; a common one keeps its
            // button type.
            c.box->SetButtonType(qrx::BS_AUTO3STATE);
            c.box->SetCheck(qrx::BST_INDETERMINATE);
        }
    }
    if (m & TEXT_MASK_TOP) SetItemText(ID_TOP, FormatSetupLength(text_.topMargin, PitchUnit));
    if (m & TEXT_MASK_BOTTOM) SetItemText(ID_BOTTOM, FormatSetupLength(text_.bottomMargin, PitchUnit));
    if (m & TEXT_MASK_LEFT) SetItemText(ID_LEFT, FormatSetupLength(text_.leftMargin, PitchUnit));
    if (m & TEXT_MASK_RIGHT) SetItemText(ID_RIGHT, FormatSetupLength(text_.rightMargin, PitchUnit));
    // Taken after every box has its text, as the reference against which BoxChanged detects an
    // edit.
    for (int i = 0; i < 6; ++i) boxTexts_[size_t(i)] = GetItemText(ID_SPACING + i);
    mask_ = 0;
    initialising_ = false;
}

// Once the group is marked, later edits need no tracking, because CmOk reads the box itself.
void TTextSetup::BoxChanged(int index) {
    const int bit = kBoxBits[index];
    if (mask_ & bit) return;
    std::string text = GetItemText(ID_SPACING + index);
    if (text == boxTexts_[size_t(index)]) return;
    boxTexts_[size_t(index)] = text;
    mask_ |= bit;
}

void TTextSetup::RatioClicked(int check, int edit, int label, int& unit, int bit) {
    // Marked before the box is rewritten, so that the change notification of the new text ends at
    // the first test of BoxChanged.
    mask_ |= bit;
    // The value is converted rather than cleared. At size 400, a length of 200 becomes 50 percent,
    // and unchecking turns the 50 back into a length of 200. It uses size_, which includes a size
    // just chosen in the font dialog.
    if (IsButtonChecked(check) == qrx::BST_CHECKED) {
        qrx::ShowWindow(ItemHandle(label), qrx::SW_SHOW);
        int twips = ReadSetupLengthFixed(GetItemText(edit), unit);
        SetItemInt(edit, SpacingPercentOfLength(twips, size_));
    } else {
        qrx::ShowWindow(ItemHandle(label), qrx::SW_HIDE);
        int percent = ParsePlainNumber(GetItemText(edit));
        SetItemText(edit, FormatSetupLength(SpacingLengthOfPercent(percent, size_), unit));
    }
}

void TTextSetup::RunFontDialog() {
    ChooseFontSetup data;
    data.flags = 0x20103;
    data.fontType = 0x2000;
    data.sizeMin = 10;
    data.sizeMax = 50;
    data.logFont.height = 50;
    data.logFont.charSet = 128;
    data.logFont.faceName = face_;
    FontSetupRecord font;
    font.height = size_;
    font.color = color_;
    font.faceName = face_;
    font.bold = flags_ & TXT_BOLD;
    font.italic = flags_ & TXT_ITALIC;
    // The page draws 0x400 as the underline; 0x800 is the other effect bit.
    font.underline = flags_ & TXT_UNDERLINE;
    font.strikeOut = flags_ & TXT_SPARE;
    // The font dialog answers every group it showed as set, changed or
    // not; a group counts as changed here only when it was undecided
    // before or its value moved, so that merely opening the dialog does
    // not re-apply (and re-round) the other groups.
    constexpr int kFontBits = TEXT_MASK_COLOR | TEXT_MASK_SIZE | TEXT_MASK_STYLE | TEXT_MASK_EFFECTS | TEXT_MASK_FACE;
    // A group changed in an earlier run counts as decided now and is shown with its new value.
    const int shown = (callerMask_ | mask_) & kFontBits;
    int answered = mask_ & kFontBits;
    // Any answer but OK returns before members or masks are touched.
    if (ExecuteFontSetup(Handle(), data, font, shown, answered, count_ != 0, CustomColors) != qrx::IDOK) return;
    answered &= kFontBits;
    // Groups that were undecided count as changed as soon as they are answered, even if the value
    // equals the one in the record, since the other figures may differ.
    int changes = answered & ~shown;
    if ((answered & TEXT_MASK_COLOR) && font.color != color_) changes |= TEXT_MASK_COLOR;
    // Compared in its stored form as well, so a record that spells out the default face is also
    // marked and gets the empty name on OK.
    const std::string storedFace = font.faceName == DefaultFace() ? std::string() : font.faceName;
    if ((answered & TEXT_MASK_FACE) && (font.faceName != face_ || storedFace != text_.faceName))
        changes |= TEXT_MASK_FACE;
    if ((answered & TEXT_MASK_SIZE) && font.height != size_) changes |= TEXT_MASK_SIZE;
    if ((answered & TEXT_MASK_STYLE) &&
        (font.bold != bool(flags_ & TXT_BOLD) || font.italic != bool(flags_ & TXT_ITALIC)))
        changes |= TEXT_MASK_STYLE;
    if ((answered & TEXT_MASK_EFFECTS) &&
        (font.underline != bool(flags_ & TXT_UNDERLINE) || font.strikeOut != bool(flags_ & TXT_SPARE)))
        changes |= TEXT_MASK_EFFECTS;
    // Values move into the members for changed groups only; the bits are added to those of earlier
    // runs.
    if (changes & TEXT_MASK_COLOR) color_ = font.color;
    if (changes & TEXT_MASK_FACE) face_ = font.faceName;
    if (changes & TEXT_MASK_SIZE) size_ = font.height;
    if (changes & TEXT_MASK_STYLE)
        flags_ = (flags_ & ~(TXT_BOLD | TXT_ITALIC)) | (font.bold ? TXT_BOLD : 0) | (font.italic ? TXT_ITALIC : 0);
    if (changes & TEXT_MASK_EFFECTS)
        flags_ = (flags_ & ~(TXT_UNDERLINE | TXT_SPARE)) | (font.underline ? TXT_UNDERLINE : 0) |
                 (font.strikeOut ? TXT_SPARE : 0);
    mask_ |= changes;
    // Shown again because an undecided face or size may be decided now.
    ShowFace();
    ShowSize();
}

bool TTextSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (initialising_) return T3DDialog::OnCommand(id, notify, ctl);
    const bool click = notify == qrx::BN_CLICKED;
    if (id >= ID_HORIZONTAL && id <= ID_PLACE_LAST) {
        if (click) {
            // The radio ids ascend group by group, so testing the upper ends in this order is
            // enough to find the group. The chosen button itself is read in CmOk.
            if (id <= ID_VERTICAL)
                mask_ |= TEXT_MASK_VERTICAL;
            else if (id <= ID_CHAR_LAST)
                mask_ |= TEXT_MASK_CHAR_ALIGN;
            else if (id <= ID_LINE_LAST)
                mask_ |= TEXT_MASK_LINE_ALIGN;
            else
                mask_ |= TEXT_MASK_PITCH_PLACE;
        }
        return true;
    }
    if (id >= ID_SPACING && id <= ID_RIGHT) {
        // The offset from the first box is the index into kBoxBits and boxTexts_.
        if (notify == qrx::EN_CHANGE) BoxChanged(id - ID_SPACING);
        return true;
    }
    switch (id) {
        case ID_NO_SHRINK:
            if (click) mask_ |= TEXT_MASK_NO_SHRINK;
            return true;
        case ID_REVERSE:
            if (click) mask_ |= TEXT_MASK_REVERSE;
            return true;
        case ID_SPACING_RATIO:
            if (click) RatioClicked(ID_SPACING_RATIO, ID_SPACING, ID_SPACING_PERCENT, SpacingUnit, TEXT_MASK_SPACING);
            return true;
        case ID_PITCH_RATIO:
            if (click) RatioClicked(ID_PITCH_RATIO, ID_PITCH, ID_PITCH_PERCENT, PitchUnit, TEXT_MASK_PITCH);
            return true;
        case ID_FONT:
            if (click) RunFontDialog();
            return true;
        case ID_HELP:
            if (click) ShowHelpContext(Handle(), kHelpContext);
            return true;
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

// Leaves the dialog open with the focus on the box in question; it returns false so that a caller
// can pass the refusal on.
bool TTextSetup::Refuse(const char* message, int box) {
    MessageBox(qrx::SJ(message).c_str(), qrx::SJ("書式設定").c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    Item(box)->SetFocus();
    return false;
}

void TTextSetup::CmOk() {
    // Everything is checked before anything is stored, and a refused OK
    // takes back the units it read: Cancel after it then changes nothing.
    const int savedSpacingUnit = SpacingUnit, savedPitchUnit = PitchUnit;
    // A working copy: check boxes left undecided are removed from it below, and a later refusal
    // must leave mask_ as it was.
    int mask = mask_;
    int spacing = 0, pitch = 0;
    int margins[4] = {};  // top, bottom, left, right
    // Stores a percentage as a negative number, the form ShowRatioOrLength expects: 150 percent
    // becomes -150. Zero percent becomes 0 and so reads back as a length. Percentages below 0 or
    // above kMaxPercent are refused.
    auto readRatioOrLength = [&](int check, int edit, int& unit, int& value) {
        const std::string t = GetItemText(edit);
        if (IsButtonChecked(check) == qrx::BST_CHECKED) {
            int percent = ParsePlainNumber(t);
            if (percent < 0 || percent > kMaxPercent) return false;
            value = -percent;
            return true;
        }
        return ReadCheckedLength(t, unit, value);
    };
    auto refuse = [&](const char* message, int box) {
        SpacingUnit = savedSpacingUnit;
        PitchUnit = savedPitchUnit;
        Refuse(message, box);
    };
    if ((mask & TEXT_MASK_SPACING) && !readRatioOrLength(ID_SPACING_RATIO, ID_SPACING, SpacingUnit, spacing))
        return refuse("字間の指定が正しくありません。", ID_SPACING);
    if ((mask & TEXT_MASK_PITCH) && !readRatioOrLength(ID_PITCH_RATIO, ID_PITCH, PitchUnit, pitch))
        return refuse("行送りの指定が正しくありません。", ID_PITCH);

    int flags = flags_;
    const struct {
        qrx::ButtonControl* box;
        int bit, flag;
    } checks[] = {{noShrink_, TEXT_MASK_NO_SHRINK, TXT_NO_SHRINK}, {reverse_, TEXT_MASK_REVERSE, TXT_REVERSE_LINES}};
    for (const auto& c : checks) {
        if (!(mask & c.bit)) continue;
        int state = c.box->GetCheck();
        // Clicked back to the undecided state, the option drops out of the changes, so the figures
        // keep their own settings.
        if (state == qrx::BST_INDETERMINATE)
            mask &= ~c.bit;
        else
            flags = (flags & ~c.flag) | (state == qrx::BST_CHECKED ? c.flag : 0);
    }

    const struct {
        int bit, box;
        const char* message;
    } marginBoxes[] = {
        {TEXT_MASK_TOP, ID_TOP, "上マージンの指定が正しくありません。"},
        {TEXT_MASK_BOTTOM, ID_BOTTOM, "下マージンの指定が正しくありません。"},
        {TEXT_MASK_LEFT, ID_LEFT, "左マージンの指定が正しくありません。"},
        {TEXT_MASK_RIGHT, ID_RIGHT, "右マージンの指定が正しくありません。"},
    };
    // The table's order must be that of margins, as i indexes both.
    for (int i = 0; i < 4; ++i) {
        const auto& b = marginBoxes[i];
        if (!(mask & b.bit)) continue;
        int unit = kMillimetreUnit;  // margins do not change a remembered unit
        if (!ReadCheckedLength(GetItemText(b.box), unit, margins[i])) return refuse(b.message, b.box);
    }

    // No refusal can happen from here on, so the record is not left half written.
    if (mask & TEXT_MASK_SPACING) text_.charSpacing = spacing;
    if (mask & TEXT_MASK_PITCH) text_.linePitch = pitch;
    if (mask & TEXT_MASK_TOP) text_.topMargin = margins[0];
    if (mask & TEXT_MASK_BOTTOM) text_.bottomMargin = margins[1];
    if (mask & TEXT_MASK_LEFT) text_.leftMargin = margins[2];
    if (mask & TEXT_MASK_RIGHT) text_.rightMargin = margins[3];
    if (mask & TEXT_MASK_FACE) text_.faceName = face_ == DefaultFace() ? std::string() : face_;
    if (mask & TEXT_MASK_SIZE) text_.size = size_;
    // Starts from the record's flags, not the member copy, and replaces changed groups bit by bit;
    // everything else in the flags is carried through.
    int out = text_.flags;
    if (mask & TEXT_MASK_STYLE) out = (out & ~(TXT_BOLD | TXT_ITALIC)) | (flags & (TXT_BOLD | TXT_ITALIC));
    if (mask & TEXT_MASK_EFFECTS) out = (out & ~(TXT_UNDERLINE | TXT_SPARE)) | (flags & (TXT_UNDERLINE | TXT_SPARE));
    if (mask & TEXT_MASK_NO_SHRINK) out = (out & ~TXT_NO_SHRINK) | (flags & TXT_NO_SHRINK);
    if (mask & TEXT_MASK_REVERSE) out = (out & ~TXT_REVERSE_LINES) | (flags & TXT_REVERSE_LINES);
    if (mask & TEXT_MASK_COLOR) text_.color = color_;
    if (mask & TEXT_MASK_VERTICAL)
        out = (out & ~TXT_VERTICAL) | (IsButtonChecked(ID_VERTICAL) == qrx::BST_CHECKED ? TXT_VERTICAL : 0);
    if (mask & TEXT_MASK_CHAR_ALIGN) {
        int o = CheckedOffset(*this, ID_CHAR_FIRST, ID_CHAR_LAST);
        // For character alignment the button offset is itself the flag value; without a checked
        // button it is 0.
        out = (out & ~TXT_CHAR_ALIGN) | (o < 0 ? 0 : o);
    }
    if (mask & TEXT_MASK_LINE_ALIGN) {
        int o = CheckedOffset(*this, ID_LINE_FIRST, ID_LINE_LAST);
        out = (out & ~TXT_LINE_ALIGN) | (o < 0 ? 0 : kLineAlign[o]);
    }
    if (mask & TEXT_MASK_PITCH_PLACE) {
        int o = CheckedOffset(*this, ID_PLACE_FIRST, ID_PLACE_LAST);
        // Without a checked button the place becomes 0x40, the value of the second button, where
        // the alignments fall back to 0.
        out = (out & ~TXT_PITCH_PLACE) | (o < 0 ? 0x40 : kPitchPlace[o]);
    }
    text_.flags = out;
    mask_ = mask;
    // This reference leads to the variable in RunTextSetup, which now receives the change mask in
    // place of the common one.
    callerMask_ = mask;
    T3DDialog::CmOk();
}

bool RunTextSetup(qrx::Hwnd parent, GTXT_ATR& text, int& mask, int count) {
    // The dialog writes into a copy, so that nothing leaks into the
    // caller's record unless the dialog ends with OK.
    GTXT_ATR work = text;
    int change = mask;
    TTextSetup dlg(parent, work, change, count);
    if (dlg.Execute() != qrx::IDOK) return false;
    // The whole record is copied back without testing bits: the dialog wrote changed groups only,
    // so the others still hold the caller's values.
    text = work;
    mask = change;
    return true;
}
