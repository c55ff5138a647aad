// The page view's tool modes and the switch between entry and layout.
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/package/edit_lock.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"

namespace {

constexpr qrx::ColorRef kEntryTitleColour = 0x800000;   // RGB(0, 0, 128)
constexpr qrx::ColorRef kLayoutTitleColour = 0x008080;  // RGB(128, 128, 0)

void SetDrawingMode(TGWinMain& v, int mode) {
    // A drawing tool makes figures: none on a page that takes no edits.
    if (v.ToolMode == mode || !PageTakesEdits()) return;
    AbandonTextBarEdit(v);
    {
        PreparedViewDc dc(v);
        const qrx::Hwnd window = ViewHandle(v);
        if (v.ActiveDoc && v.ActiveDoc->List1()) v.ActiveDoc->List1()->SetAllSelected(window, dc, false);
        if (v.FormDoc && v.FormDoc->List1()) v.FormDoc->List1()->SetAllSelected(window, dc, false);
    }
    v.ToolMode = mode;
    v.UpdateCursor();
}

}  // namespace

void TGWinMain::CmSelectMode() {
    // The mouse handling's Alt cursor state goes with the mode.
    RestoreToolCursor();
    if (ToolMode == 0) return;
    ToolMode = 0;
    UpdateCursor();
}

void TGWinMain::EndToolMode() {
    if (ToolMode != 0) CmSelectMode();
}

void TGWinMain::CmZoomMode() {
    if (ToolMode == 1) return;
    ToolMode = 1;
    UpdateCursor();
}

void TGWinMain::CmLineMode() { SetDrawingMode(*this, 2); }
void TGWinMain::CmRectMode() { SetDrawingMode(*this, 3); }
void TGWinMain::CmTextMode() { SetDrawingMode(*this, 4); }
void TGWinMain::CmCircleMode() { SetDrawingMode(*this, 7); }

void TGWinMain::CmToggleLayoutMode() {
    AbandonTextBarEdit(*this);
    // The documents are the ones this view holds; the bar's title names the
    // working mode.
    TTxWin* bar = Frame ? Frame->TextBar : nullptr;
    GFILE_DATA* active;
    if (LayoutMode) {
        LayoutMode = 0;
        active = DataDoc;
        if (bar) {
            bar->SetBkColor(kEntryTitleColour);
            bar->SetTitleText(qrx::SJ("書類作成").c_str());
        }
    } else {
        LayoutMode = 1;
        active = FormDoc;
        if (bar) {
            bar->SetBkColor(kLayoutTitleColour);
            bar->SetTitleText(qrx::SJ("書類ﾚｲｱｳﾄ").c_str());
        }
    }
    ActiveDoc = active;
    {
        PreparedViewDc dc(*this);
        const qrx::Hwnd window = ViewHandle(*this);
        if (FormDoc && FormDoc->List1()) FormDoc->List1()->SetAllSelected(window, dc, false);
        if (DataDoc && DataDoc->List1()) DataDoc->List1()->SetAllSelected(window, dc, false);
    }
    if (IsCreated()) Invalidate(true);
}
