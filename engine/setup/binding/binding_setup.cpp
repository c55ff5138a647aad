/*
 * Runs two modal dialogs that edit a caller's data in place: one for the entry item a command
 * figure is bound to, one for a macro button's label and macro text. The caller's mask says on
 * entry which boxes to fill; the rest stay blank because the selected values differ or are
 * unknown. Edit notifications collect bits in change_, while busy_ keeps the filling of the boxes
 * from counting as edits. CmOk writes back just the groups marked in change_ and then replaces the
 * mask with it. The Run functions build a dialog, execute it and report whether it ended with OK.
 */
#include "engine/setup/binding/binding_setup.h"

#include <cstdio>
#include <cstdlib>

#include "engine/common/text/linebreaks.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/validators.h"

namespace {

// The mixed ids run parallel to the box ids, so OnCommand can reach one from the other: 302 - 301
// + 901 = 902. ID_LABEL and ID_MACRO repeat 301 and 302 because they belong to the other dialog.
enum : int {
    ID_NAME = 301,
    ID_ELEMENT = 302,
    ID_NUMBER = 303,
    ID_NAME_MIXED = 901,
    ID_ELEMENT_MIXED = 902,
    ID_NUMBER_MIXED = 903,
    ID_HELP = 9,
    ID_LABEL = 301,
    ID_MACRO = 302,
};
constexpr int kMaxElement = 9999;

// A signed whole number; a text that is none reads as 0 and one too long
// for the box reads beyond the range.
long ReadSigned(const std::string& text) {
    // strtol stops at the first character that does not fit, so "12-3" reads as 12 and "--5" as 0,
    // which CmOk refuses. Overflow gives LONG_MAX or LONG_MIN, both outside the range.
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : v;
}

}  // namespace

// Adding 1 before the sign keeps the first and last elements apart: number 0 shows as 1 with flag
// 0 and as -1 with flag 1. CmOk holds the inverse, so change both together.
int ShownElementNumber(const ItemBinding& b) { return b.flag ? -(b.number + 1) : b.number + 1; }

TKKSetup::TKKSetup(qrx::Hwnd parent, ItemBinding& binding, int& mask, int mode, const qrx::ResId& resId)
    : T3DDialog(parent, resId), binding_(binding), mask_(mask), mode_(mode) {
    new qrx::EditControl(this, ID_NAME, 80);
    new qrx::EditControl(this, ID_ELEMENT, 80);
    auto* number = new qrx::EditControl(this, ID_NUMBER, 5);
    number->SetValidator(std::make_unique<qrx::FilterValidator>("0123456789+-"));
}

TKKSetup::~TKKSetup() = default;

void TKKSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    busy_ = true;
    CenterDialog(Handle());
    const char* which = mode_ == 0 ? "新規作成" : mode_ == 1 ? "一つ" : "複数";
    SetCaption(qrx::SJ("コマンド名称の変更 (") + qrx::SJ(which) + qrx::SJ("）"));
    if (mask_ & KKSET_ITEM) {
        SetItemText(ID_NAME, binding_.name);
        qrx::ShowWindow(ItemHandle(ID_NAME_MIXED), qrx::SW_HIDE);
    }
    if (mask_ & KKSET_ELEMENT) {
        SetItemText(ID_ELEMENT, binding_.parameter);
        qrx::ShowWindow(ItemHandle(ID_ELEMENT_MIXED), qrx::SW_HIDE);
    }
    if (mask_ & KKSET_NUMBER) {
        SetItemInt(ID_NUMBER, ShownElementNumber(binding_));
        qrx::ShowWindow(ItemHandle(ID_NUMBER_MIXED), qrx::SW_HIDE);
    }
    // OnCommand counts a change only when the box also reports itself modified, so the flags are
    // cleared once the boxes are filled.
    for (int id : {ID_NAME, ID_ELEMENT, ID_NUMBER}) ItemAs<qrx::EditControl>(id)->SetModified(false);
    change_ = 0;
    busy_ = false;
}

bool TKKSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_NAME || id == ID_ELEMENT || id == ID_NUMBER) {
        if (!busy_ && notify == qrx::EN_CHANGE && ItemAs<qrx::EditControl>(id)->IsModified()) {
            change_ |= id == ID_NAME ? KKSET_ITEM : id == ID_ELEMENT ? KKSET_ELEMENT : KKSET_NUMBER;
            // Once the user types, one value will apply to all the figures, so the mark for
            // differing values goes away.
            qrx::ShowWindow(ItemHandle(id - ID_NAME + ID_NAME_MIXED), qrx::SW_HIDE);
        }
        return true;
    }
    if (id == ID_HELP) {
        if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 412);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TKKSetup::Refuse(const std::string& text, int focusId) {
    MessageBox(text.c_str(), qrx::SJ("コマンド名称設定").c_str(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    qrx::SetFocus(ItemHandle(focusId));
}

void TKKSetup::CmOk() {
    // Work on a copy, so that a refusal halfway leaves the caller's binding as it was.
    ItemBinding out = binding_;
    if (change_ & KKSET_ITEM) {
        out.name = GetItemText(ID_NAME);
        if (out.name.empty()) return Refuse(qrx::SJ("項目名が正しくありません"), ID_NAME);
    }
    // Unlike the item name, an empty element name is accepted.
    if (change_ & KKSET_ELEMENT) out.parameter = GetItemText(ID_ELEMENT);
    if (change_ & KKSET_NUMBER) {
        long v = ReadSigned(GetItemText(ID_NUMBER));
        if (v < -kMaxElement || v > kMaxElement || v == 0) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          qrx::SJ("配列要素の番号が正しくありません\n1～%d又は-1～-%dまでを記入してください").c_str(),
                          kMaxElement, kMaxElement);
            return Refuse(buf, ID_NUMBER);
        }
        // Zero is already refused, so the sign alone decides the direction: -3 becomes flag 1 with
        // number 2, and 3 becomes flag 0 with number 2.
        out.flag = v < 0 ? 1 : 0;
        out.number = v < 0 ? int(-v - 1) : int(v - 1);
    }
    // Nothing changed on existing figures: as if cancelled, and then the
    // caller's records stay as they were.
    if (change_ == 0 && mode_ != 0) return EndDialog(qrx::IDCANCEL);
    // A new figure gets here even with no edits, and then OK is reported with a change mask of 0.
    binding_ = out;
    mask_ = change_;
    EndDialog(qrx::IDOK);
}

bool RunKKSetup(qrx::Hwnd parent, ItemBinding& binding, int& mask, int mode) {
    TKKSetup dlg(parent, binding, mask, mode);
    return dlg.Execute() == qrx::IDOK;
}

// ---- macro buttons ----------------------------------------------------------

TMacroSetup::TMacroSetup(qrx::Hwnd parent, std::string& label, std::string& macro, int& mask, int count,
                         const qrx::ResId& resId)
    : T3DDialog(parent, resId), label_(label), macro_(macro), mask_(mask), count_(count) {}

TMacroSetup::~TMacroSetup() = default;

void TMacroSetup::SetupWindow() {
    T3DDialog::SetupWindow();
    busy_ = true;
    CenterDialog(Handle());
    SetCaption(qrx::SJ(count_ ? "マクロ属性の設定 (選択ｺﾏﾝﾄﾞ)" : "マクロ属性の設定 (ﾃﾞﾌｫﾙﾄ)"));
    // The label is unpacked for display and packed again in CmOk; the macro text passes through
    // unconverted.
    if (mask_ & MACROSET_LABEL) SetItemText(ID_LABEL, UnpackLineBreaksStr(label_, 1));
    if (mask_ & MACROSET_MACRO) SetItemText(ID_MACRO, macro_);
    change_ = 0;
    busy_ = false;
}

bool TMacroSetup::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_LABEL || id == ID_MACRO) {
        if (!busy_ && notify == qrx::EN_CHANGE) change_ |= id == ID_LABEL ? MACROSET_LABEL : MACROSET_MACRO;
        return true;
    }
    if (id == ID_HELP) {
        if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 414);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TMacroSetup::CmOk() {
    if (change_ & MACROSET_LABEL) label_ = PackLineBreaksStr(GetItemText(ID_LABEL), 1);
    if (change_ & MACROSET_MACRO) macro_ = GetItemText(ID_MACRO);
    // OK without edits still ends as OK here, with a mask of 0, so callers must look at the mask
    // and not just at the result.
    mask_ = change_;
    EndDialog(qrx::IDOK);
}

bool RunMacroSetup(qrx::Hwnd parent, std::string& label, std::string& macro, int& mask, int count) {
    TMacroSetup dlg(parent, label, macro, mask, count);
    return dlg.Execute() == qrx::IDOK;
}
