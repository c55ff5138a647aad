#include "engine/viewer/view/macro_wiring.h"

#include <cstdint>
#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/figures/figure.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/package.h"
#include "engine/extdata/macro/macro_interpreter.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"

namespace {

TGWinMain* ViewOf(qrx::Hwnd h) {
    TGWinMain* v = EnginePageView();
    return v && v->Handle() == h ? v : nullptr;
}

// A left click on a macro button of the form runs its macro. The view has
// no left-button handling of its own yet; this hook stands in for the
// macro-button branch of it.
bool MacroButtonClick(qrx::Msg& m) {
    if (m.message != qrx::WM_LBUTTONDOWN) return false;
    TGWinMain* v = EnginePageView();
    if (!v || m.hwnd != v->Handle() || v->ToolMode != 0 || !Package().EditingAllowed || !v->FormDoc) return false;
    GGG_LIST* list = v->FormDoc->List1();
    if (!list) return false;
    qrx::ImageDc dc(1, 1);
    v->PrepareDC(dc);
    const auto lp = static_cast<std::uint32_t>(m.lParam);
    const qrx::Point client{int(static_cast<std::int16_t>(lp & 0xFFFF)), int(static_cast<std::int16_t>(lp >> 16))};
    GGG_DATA* f = list->FigureAtPoint(dc, dc.DPtoLP(client), nullptr);
    if (!f || f->Kind() != FIG_MACRO || (f->State() & FIG_STATE_HIDDEN)) return false;
    const qrx::Rect b = f->Bounds();
    const qrx::Point a = v->ClientToScreen(dc.LPtoDP(qrx::Point{b.left, b.top}));
    const qrx::Point c = v->ClientToScreen(dc.LPtoDP(qrx::Point{b.right, b.bottom}));
    const qrx::Rect r = qrx::Rect{a.x, a.y, c.x, c.y}.Normalized();
    const std::string macro = static_cast<GMCR_DATA*>(f)->MacroText();
    RunMacroButton(v->Handle(), macro.c_str(), r.left, r.top, r.right, r.bottom);
    return true;
}

}  // namespace

void InstallMacroSupport() {
    static int clickHook = 0;
    if (!clickHook) clickHook = qrx::AddPreTranslateHook(&MacroButtonClick);
    InstallMacroInterpreter();
    MacroViewerOps& ops = GetMacroViewerOps();
    ops.items = [] { return DocumentItems(); };
    ops.refreshAfterCalc = [](qrx::Hwnd h) {
        TGWinMain* v = ViewOf(h);
        if (!v) return;
        if (v->DataDoc && v->FormDoc && v->FormDoc->List1()) v->DataDoc->LoadDataFigureSettings(*v->FormDoc->List1());
        v->ListPageCount = v->CountListPages();
        if (v->DataDoc) v->BuildFieldLinks(v->DataDoc->GetCurrentPage());
        v->Invalidate(true);
    };
    // Selecting an input item by name, opening its entry frame or its choice
    // list, and committing the text bar are the view's own commands; they
    // are filled in here once the view has them.
}

void RunMacroButton(qrx::Hwnd view, const char* macroText, int left, int top, int right, int bottom) {
    // A click during a run starts nothing and must not move the rectangle.
    if (MacroRunning()) return;
    GetMacroButtonRect() = MacroButtonRect{left, top, right, bottom};
    char line[128];
    std::snprintf(line, sizeof line, qrx::SJ("マクロボタン 選択(%d,%d,%d,%d)").c_str(), left, top, right, bottom);
    WriteOpeLog(line);
    RunMacro(view, macroText);
}

bool RunUpdateMacro(qrx::Hwnd view) {
    return RunEventMacro(view, DocumentItems(), "EVT_ONUP", qrx::SJ("更新時マクロ 実行").c_str());
}

bool RunPrintMacro(qrx::Hwnd view) {
    if (!Package().EditingAllowed) return true;
    return RunEventMacro(view, DocumentItems(), "EVT_ONPRINT", qrx::SJ("印刷時マクロ 実行").c_str());
}
