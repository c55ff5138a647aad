/*
 * Two modal dialogs edit attribute records: one sets a command's array handling, narrowing, format
 * code, prefix and suffix, the other a picture's fit, alignment and margins. In both, the caller's
 * mask first tells which groups have a common value to show, and after OK it tells which groups
 * were changed. SetupWindow fills the controls while busy_ is set, OnCommand then gathers change
 * bits, and CmOk applies those groups to a copy before assigning it to the caller's record.
 * Cancelling therefore leaves record and mask alone. The Run functions wrap construction and
 * execution.
 */
#include "engine/setup/cmd/cmd_setup.h"

#include "engine/common/text/units.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"

namespace {

enum : int {
    ID_FORMAT = 301,
    ID_PREFIX = 302,
    ID_SUFFIX = 303,
    ID_ARRAY_NONE = 601,
    ID_ARRAY_BLANKS = 602,
    ID_ARRAY_BREAKS = 603,
    ID_FORMAT_FIRST = 604,  // 604-608: the fixed codes
    ID_FORMAT_USER = 609,
    ID_NO_NARROWING = 801,
    ID_PREFIX_MIXED = 901,
    ID_SUFFIX_MIXED = 902,
    ID_HELP = 9,
};
// The position in this table gives the radio button: entry 3, "31", belongs to button 604 + 3 =
// 607. A further code needs kFormatCount raised and a button id of its own, since 609 is already
// the user's choice.
const char* const kFormatCodes[] = {"", "1", "2", "31", "32"};
constexpr int kFormatCount = 5;

// Ids of the picture dialog. They reuse numbers of the command dialog, such as 301 for both
// ID_FORMAT and ID_TOP, so each set is valid only within its own dialog; ID_HELP serves both.
enum : int {
    ID_TOP = 301,
    ID_BOTTOM = 302,
    ID_LEFT = 303,
    ID_RIGHT = 304,
    ID_GROUP_VERT = 502,
    ID_GROUP_HORZ = 503,
    ID_FIT_NONE = 601,
    ID_FIT_ASPECT = 602,
    ID_FIT_STRETCH = 603,
    ID_VERT_TOP = 604,
    ID_VERT_CENTRE = 605,
    ID_VERT_BOTTOM = 606,
    ID_HORZ_LEFT = 607,
    ID_HORZ_CENTRE = 608,
    ID_HORZ_RIGHT = 609,
};

bool Checked(const qrx::Dialog& d, int id) { return d.IsButtonChecked(id) == qrx::BST_CHECKED; }

// The margin boxes in the order OK checks them, with their bits and messages.
struct MarginBox {
    int id;
    int bit;
    // A pointer to member lets one loop read or write whichever margin the entry stands for.
    int GGCMD_ATR::*field;
    const char* message;
};
const MarginBox kMargins[] = {
    {ID_TOP, GCMDSET_TOP, &GGCMD_ATR::topMargin, "上マージンの指定が正しくありません。"},
    {ID_BOTTOM, GCMDSET_BOTTOM, &GGCMD_ATR::bottomMargin, "下マージンの指定が正しくありません。"},
    {ID_LEFT, GCMDSET_LEFT, &GGCMD_ATR::leftMargin, "左マージンの指定が正しくありません。"},
    {ID_RIGHT, GCMDSET_RIGHT, &GGCMD_ATR::rightMargin, "右マージンの指定が正しくありません。"},
};

}  // namespace

// ---- command record -----------------------------------------------------------

TCmdSetup::TCmdSetup(qrx::Hwnd parent, GCMD_ATR& record, int& mask, int count, const qrx::ResId& resId)
    : T3DDialog(parent, resId), record_(record), mask_(mask), count_(count) {
    value_ = record.option;
    format_ = record.formatCode;
    prefix_ = record.prefix;
    suffix_ = record.suffix;
    new qrx::EditControl(this, ID_FORMAT);
    new qrx::EditControl(this, ID_PREFIX, 511);
    new qrx::EditControl(this, ID_SUFFIX, 511);
}

TCmdSetup::~TCmdSetup() = default;

void TCmdSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    busy_ = true;
    CenterDialog(Handle());
    SetCaption(qrx::SJ(count_ ? "ｺﾏﾝﾄﾞ属性の設定 (選択ｺﾏﾝﾄﾞ)" : "ｺﾏﾝﾄﾞ属性の設定 (ﾃﾞﾌｫﾙﾄ)"));
    if (mask_ & CMDSET_ARRAY) {
        // Values other than 1 and 2 show as no conversion. With a mixed selection no button is
        // checked at all.
        int a = value_ & CMD_ARRAY_CONVERT;
        CheckButton(a == 1 ? ID_ARRAY_BLANKS : a == 2 ? ID_ARRAY_BREAKS : ID_ARRAY_NONE, qrx::BST_CHECKED);
    }
    auto* narrowing = ItemAs<qrx::ButtonControl>(ID_NO_NARROWING);
    if (mask_ & CMDSET_NO_NARROWING) {
        narrowing->SetCheck(value_ & CMD_NO_NARROWING ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    } else {
        // A two-state box cannot show the indeterminate state, so the button type has to change
        // before the state is set.
        narrowing->SetButtonType(qrx::BS_AUTO3STATE);
        narrowing->SetCheck(qrx::BST_INDETERMINATE);
    }
    if (mask_ & CMDSET_FORMAT) {
        // Look the code up among the fixed ones: "2" is found at 2 and checks button 606, an empty
        // code is found at 0 and checks 604, and an unlisted one leaves -1 and checks the user's
        // choice.
        int found = -1;
        for (int i = 0; i < kFormatCount && found < 0; ++i)
            if (format_ == kFormatCodes[i]) found = i;
        shownFormat_ = found >= 0 ? std::string(kFormatCodes[found]) : format_;
        SetItemText(ID_FORMAT, shownFormat_);
        CheckButton(found >= 0 ? ID_FORMAT_FIRST + found : ID_FORMAT_USER, qrx::BST_CHECKED);
    }
    if (mask_ & CMDSET_PREFIX) {
        qrx::ShowWindow(ItemHandle(ID_PREFIX_MIXED), qrx::SW_HIDE);
        SetItemText(ID_PREFIX, prefix_);
    }
    if (mask_ & CMDSET_SUFFIX) {
        qrx::ShowWindow(ItemHandle(ID_SUFFIX_MIXED), qrx::SW_HIDE);
        SetItemText(ID_SUFFIX, suffix_);
    }
    change_ = 0;
    busy_ = false;
}

bool TCmdSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    // While the window is being filled, notifications go straight to the base class, so neither
    // the change bits nor the mixed marks react to the initial texts.
    if (busy_) return T3DDialog::OnCommand(id, notify, ctl);
    switch (id) {
        case ID_ARRAY_NONE:
        case ID_ARRAY_BLANKS:
        case ID_ARRAY_BREAKS:
            if (notify == qrx::BN_CLICKED) change_ |= CMDSET_ARRAY;
            return true;
        case ID_FORMAT_USER:
            // No change bit is set here: this button only leads to the box, and it is the text in
            // the box that CmOk stores.
            if (notify == qrx::BN_CLICKED) qrx::SetFocus(ItemHandle(ID_FORMAT));
            return true;
        case ID_FORMAT:
            if (notify == qrx::EN_CHANGE) {
                change_ |= CMDSET_FORMAT;
                std::string text = GetItemText(ID_FORMAT);
                // Equal text means a fixed-code button has just filled the box, so the button must
                // stay selected. Different text was typed: after "31" from button 607, typing
                // "310" moves the selection to the user's choice, whose click also puts the focus
                // in the box.
                if (text != shownFormat_) {
                    shownFormat_ = text;
                    // A code of one's own selects the user's choice by itself.
                    if (!Checked(*this, ID_FORMAT_USER)) ItemAs<qrx::ButtonControl>(ID_FORMAT_USER)->Click();
                }
            }
            return true;
        case ID_PREFIX:
        case ID_SUFFIX:
            if (notify == qrx::EN_CHANGE) {
                change_ |= id == ID_PREFIX ? CMDSET_PREFIX : CMDSET_SUFFIX;
                qrx::ShowWindow(ItemHandle(id == ID_PREFIX ? ID_PREFIX_MIXED : ID_SUFFIX_MIXED), qrx::SW_HIDE);
            }
            return true;
        case ID_NO_NARROWING:
            if (notify == qrx::BN_CLICKED) change_ |= CMDSET_NO_NARROWING;
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 413);
            return true;
        default:
            // The fixed-code buttons, 604 to 608, are recognised by range, and their offset from
            // 604 picks the code.
            if (id >= ID_FORMAT_FIRST && id < ID_FORMAT_FIRST + kFormatCount) {
                if (notify == qrx::BN_CLICKED) {
                    change_ |= CMDSET_FORMAT;
                    // Remembered first, so the box's change does not count as typing.
                    shownFormat_ = kFormatCodes[id - ID_FORMAT_FIRST];
                    SetItemText(ID_FORMAT, shownFormat_);
                }
                return true;
            }
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TCmdSetup::CmOk() {
    // A local copy, because a bit may still be dropped below before the mask goes back to the
    // caller.
    int change = change_;
    GCMD_ATR out = record_;
    if (change & CMDSET_ARRAY) {
        // Only the conversion bits are replaced; the other option bits of the record are kept.
        int a = Checked(*this, ID_ARRAY_BLANKS) ? 1 : Checked(*this, ID_ARRAY_BREAKS) ? 2 : 0;
        out.option = (out.option & ~CMD_ARRAY_CONVERT) | a;
    }
    if (change & CMDSET_NO_NARROWING) {
        // A three-state box can be clicked round to indeterminate again. That means leaving each
        // figure's own setting, so the change bit is taken back and the option stays as it was.
        int s = IsButtonChecked(ID_NO_NARROWING);
        if (s == qrx::BST_CHECKED)
            out.option |= CMD_NO_NARROWING;
        else if (s == qrx::BST_UNCHECKED)
            out.option &= ~CMD_NO_NARROWING;
        else
            change &= ~CMDSET_NO_NARROWING;
    }
    // The box holds the code whichever button is selected, since the fixed-code buttons write
    // theirs into it.
    if (change & CMDSET_FORMAT) out.formatCode = GetItemText(ID_FORMAT);
    if (change & CMDSET_PREFIX) out.prefix = GetItemText(ID_PREFIX);
    if (change & CMDSET_SUFFIX) out.suffix = GetItemText(ID_SUFFIX);
    record_ = out;
    mask_ = change;
    EndDialog(qrx::IDOK);
}

bool RunCmdSetup(qrx::Hwnd parent, GCMD_ATR& record, int& mask, int count) {
    TCmdSetup dlg(parent, record, mask, count);
    return dlg.Execute() == qrx::IDOK;
}

// ---- picture placement ------------------------------------------------------

TGCmdSetup::TGCmdSetup(qrx::Hwnd parent, GGCMD_ATR& record, int& mask, int count, const qrx::ResId& resId)
    : T3DDialog(parent, resId), record_(record), mask_(mask), count_(count) {
    for (const MarginBox& m : kMargins) new qrx::EditControl(this, m.id, 23);
}

TGCmdSetup::~TGCmdSetup() = default;

void TGCmdSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    busy_ = true;
    CenterDialog(Handle());
    SetCaption(qrx::SJ(count_ ? "図形コマンド属性の設定 (選択ｺﾏﾝﾄﾞ)" : "図形コマンド属性の設定 (ﾃﾞﾌｫﾙﾄ)"));
    int flags = record_.flags;
    if (mask_ & GCMDSET_FIT) {
        // Zero stands for keeping the aspect ratio, not for no fitting; CmOk writes 2 for the
        // latter, and any value other than 0 and 1 shows as it.
        int fit = flags & GCX_FIT;
        CheckButton(fit == 0 ? ID_FIT_ASPECT : fit == 1 ? ID_FIT_STRETCH : ID_FIT_NONE, qrx::BST_CHECKED);
    }
    if (mask_ & GCMDSET_VERT) {
        // Centre is the absence of both edge bits, here and in the horizontal group, so it is also
        // the choice for values that match neither edge.
        int v = flags & GCX_VERT;
        CheckButton(v == 0x10 ? ID_VERT_TOP : v == 0x20 ? ID_VERT_BOTTOM : ID_VERT_CENTRE, qrx::BST_CHECKED);
    }
    if (mask_ & GCMDSET_HORZ) {
        int h = flags & GCX_HORZ;
        CheckButton(h == 0x4 ? ID_HORZ_LEFT : h == 0x8 ? ID_HORZ_RIGHT : ID_HORZ_CENTRE, qrx::BST_CHECKED);
    }
    const int unit = PitchUnit;  // only read here
    for (const MarginBox& m : kMargins)
        if (mask_ & m.bit) SetItemText(m.id, FormatSetupLength(record_.*m.field, unit));
    // Checking a button from code sends no click, so the rule is applied by hand, and only after
    // the fit button is set because it reads that button.
    ApplyFitRule();
    change_ = 0;
    busy_ = false;
}

// Reads the state from the buttons, so it can be called at any time after they are set. With a
// mixed fit nothing is checked and placement stays enabled. Disabling does not clear change_: an
// alignment picked before switching to stretch is still stored on OK.
void TGCmdSetup::ApplyFitRule() {
    // Placement means nothing for a picture stretched to its frame.
    bool enable = !Checked(*this, ID_FIT_STRETCH);
    for (int id : {ID_GROUP_VERT, ID_GROUP_HORZ, ID_VERT_TOP, ID_VERT_CENTRE, ID_VERT_BOTTOM, ID_HORZ_LEFT,
                   ID_HORZ_CENTRE, ID_HORZ_RIGHT})
        qrx::EnableWindow(ItemHandle(id), enable);
}

bool TGCmdSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (busy_) return T3DDialog::OnCommand(id, notify, ctl);
    switch (id) {
        case ID_FIT_NONE:
        case ID_FIT_ASPECT:
        case ID_FIT_STRETCH:
            if (notify == qrx::BN_CLICKED) {
                change_ |= GCMDSET_FIT;
                ApplyFitRule();
            }
            return true;
        case ID_VERT_TOP:
        case ID_VERT_CENTRE:
        case ID_VERT_BOTTOM:
            if (notify == qrx::BN_CLICKED) change_ |= GCMDSET_VERT;
            return true;
        case ID_HORZ_LEFT:
        case ID_HORZ_CENTRE:
        case ID_HORZ_RIGHT:
            if (notify == qrx::BN_CLICKED) change_ |= GCMDSET_HORZ;
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 414);
            return true;
        default:
            // The margin boxes are found through the table, so their ids need no cases of their
            // own.
            for (const MarginBox& m : kMargins)
                if (id == m.id) {
                    if (notify == qrx::EN_CHANGE) change_ |= m.bit;
                    return true;
                }
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

void TGCmdSetup::CmOk() {
    // Every margin is checked before anything is stored, so a refusal
    // leaves the record as it was.
    int margins[4] = {};
    for (int i = 0; i < 4; ++i) {
        const MarginBox& m = kMargins[i];
        // Unedited boxes are not parsed: with a mixed selection they are blank, and their margins
        // must stay as they are.
        if (!(change_ & m.bit)) continue;
        // Starts from 0 for each box, so a flag reported for one margin cannot carry over to the
        // next.
        int unit = 0;
        margins[i] = ParseLength(GetItemText(m.id), unit, 1);
        // A length below the smallest that reads comes back as 0: refused too.
        if (margins[i] < 0 || (unit & UNIT_BELOW_MIN)) {
            MessageBox(qrx::SJ(m.message).c_str(), qrx::SJ("図形コマンド属性").c_str(),
                       qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            // The loop stops at the first bad margin, puts the focus there and keeps the dialog
            // open for correction.
            qrx::SetFocus(ItemHandle(m.id));
            return;
        }
    }
    GGCMD_ATR out = record_;
    if (change_ & GCMDSET_FIT) {
        int fit = Checked(*this, ID_FIT_ASPECT) ? 0 : Checked(*this, ID_FIT_STRETCH) ? 1 : 2;
        out.flags = (out.flags & ~GCX_FIT) | fit;
    }
    if (change_ & GCMDSET_VERT) {
        // Centre needs no bit. Changing top to bottom in flags 0x14 clears 0x10 and sets 0x20,
        // giving 0x24, with the horizontal 0x4 untouched.
        int v = Checked(*this, ID_VERT_TOP) ? 0x10 : Checked(*this, ID_VERT_BOTTOM) ? 0x20 : 0;
        out.flags = (out.flags & ~GCX_VERT) | v;
    }
    if (change_ & GCMDSET_HORZ) {
        int h = Checked(*this, ID_HORZ_LEFT) ? 0x4 : Checked(*this, ID_HORZ_RIGHT) ? 0x8 : 0;
        out.flags = (out.flags & ~GCX_HORZ) | h;
    }
    for (int i = 0; i < 4; ++i)
        if (change_ & kMargins[i].bit) out.*kMargins[i].field = margins[i];
    // The record is assigned whole, but only the groups named in the mask differ from before; a
    // caller with several figures needs the mask to know which groups to apply.
    record_ = out;
    mask_ = change_;
    EndDialog(qrx::IDOK);
}

bool RunGCmdSetup(qrx::Hwnd parent, GGCMD_ATR& record, int& mask, int count) {
    TGCmdSetup dlg(parent, record, mask, count);
    return dlg.Execute() == qrx::IDOK;
}
