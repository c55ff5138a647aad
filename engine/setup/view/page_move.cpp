// The page dialog: a page number box kept in step with a scroll bar.
#include <algorithm>
#include <cstdio>

#include "engine/common/text/units.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/setup/view/view_dialogs.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/validators.h"

namespace {
// Lets the user pick a page by typing its number or by moving a scroll bar, each change in one
// being copied to the other. A single flag, inStep_, is lowered around those copies so that they
// do not trigger each other. Pages are counted from 1 on screen and from 0 in the caller's
// variable, which is written on an accepted OK only.
enum : int { ID_PAGE = 301, ID_BAR = 199, ID_RANGE = 901, ID_HELP = 9 };
}

TPageMove::TPageMove(qrx::Hwnd parent, int pageCount, int& page, const qrx::ResId& resId)
    : T3DDialog(parent, resId), count_(pageCount), page_(page) {
    auto* edit = new qrx::EditControl(this, ID_PAGE, 4);
    edit->SetValidator(std::make_unique<qrx::FilterValidator>("0123456789+"));
    bar_ = new qrx::ScrollBarControl(this, ID_BAR);
}

TPageMove::~TPageMove() = default;

// inStep_ is still false here, so filling the box does not move the bar before its range is set;
// the flag goes up last.
void TPageMove::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetCaption(qrx::SJ("ページ移動"));
    char buf[32];
    std::snprintf(buf, sizeof buf, qrx::SJ("1 ～ %d").c_str(), count_);
    SetItemText(ID_RANGE, buf);
    SetItemInt(ID_PAGE, page_ + 1);
    // A count of 0 would give a range that ends before it starts.
    bar_->SetRange(1, std::max(1, count_));
    bar_->SetLineMagnitude(1);
    bar_->SetPageMagnitude(10);
    bar_->SetPosition(page_ + 1);
    inStep_ = true;
}

bool TPageMove::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_PAGE) {
        if (inStep_ && notify == qrx::EN_CHANGE) {
            bool ok = false;
            int n = GetItemInt(ID_PAGE, &ok);
            // A number out of range leaves the bar at the last valid page, which CmOk relies on to
            // restore the box.
            if (ok && n >= 1 && n <= count_) {
                inStep_ = false;
                bar_->SetPosition(n);
                inStep_ = true;
            }
        }
        return true;
    }
    if (id == ID_HELP) {
        if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 400);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TPageMove::OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) {
    if (ctl != bar_->Handle() || !inStep_) return T3DDialog::OnVScroll(code, pos, ctl);
    // The bar has moved itself already (one step per arrow, ten per page).
    int p = code == qrx::SB_THUMBTRACK ? pos : bar_->GetPosition();
    p = std::clamp(p, 1, std::max(1, count_));
    inStep_ = false;
    bar_->SetPosition(p);
    SetItemInt(ID_PAGE, p);
    inStep_ = true;
}

void TPageMove::CmOk() {
    std::string text = GetItemText(ID_PAGE);
    if (text.size() > 4) text.resize(4);
    // An empty box is neither accepted nor reported; the dialog just stays open.
    if (text.empty()) return;
    int n = ParsePlainNumber(text);
    if (n < 1 || n > count_) {
        MessageBox(qrx::SJ("正しく入力してください").c_str(), qrx::SJ("ページ移動").c_str(),
                   qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        inStep_ = false;
        SetItemInt(ID_PAGE, bar_->GetPosition());
        inStep_ = true;
        return;
    }
    page_ = n - 1;
    EndDialog(qrx::IDOK);
}

// The dialog works on a copy of currentPage, so a choice can be compared with the page already
// shown.
int RunPageMove(qrx::Hwnd parent, int pageCount, int currentPage) {
    int page = currentPage;
    TPageMove dlg(parent, pageCount, page);
    if (dlg.Execute() != qrx::IDOK || page == currentPage) return -1;
    return page;
}
