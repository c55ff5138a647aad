/*
 * Connects the macro interpreter to the page view and starts macros for buttons, updates and
 * printing. InstallMacroSupport fills the operations table with functions that capture nothing and
 * look the view up through ViewOf at each call, so no view pointer is stored here. The Run
 * functions pass the window handle on to the interpreter.
 */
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

// Answers the view only while its handle is the one asked for; a handle of another window gives
// null, and the operations then do nothing or answer false.
TGWinMain* ViewOf(qrx::Hwnd h) {
    TGWinMain* v = EnginePageView();
    return v && v->Handle() == h ? v : nullptr;
}

}  // namespace

void InstallMacroSupport() {
    InstallMacroInterpreter();
    MacroViewerOps& ops = GetMacroViewerOps();
    ops.items = [] { return DocumentItems(); };
    ops.refreshAfterCalc = [](qrx::Hwnd h) {
        TGWinMain* v = ViewOf(h);
        if (!v) return;
        // Needs both documents, as the data figures take their settings from the form's first
        // list. The page count and field links are rebuilt afterwards, and the repaint comes last.
        if (v->DataDoc && v->FormDoc && v->FormDoc->List1()) v->DataDoc->LoadDataFigureSettings(*v->FormDoc->List1());
        v->ListPageCount = v->CountListPages();
        if (v->DataDoc) v->BuildFieldLinks(v->DataDoc->GetCurrentPage());
        v->Invalidate(true);
    };
    ops.selectItemByName = [](qrx::Hwnd h, const std::string& name, int mode) {
        TGWinMain* v = ViewOf(h);
        return v && v->SelectItemByName(name.c_str(), mode);
    };
    ops.openTableForSelection = [](qrx::Hwnd h) {
        if (TGWinMain* v = ViewOf(h)) v->OpenTableForSelection();
    };
    ops.chooseItemValue = [](qrx::Hwnd h) {
        if (TGWinMain* v = ViewOf(h)) v->ChooseItemValue();
    };
    ops.commitTextBarEdit = [](qrx::Hwnd h) {
        if (TGWinMain* v = ViewOf(h)) v->CommitTextBarEdit();
    };
}

void RunMacroButton(qrx::Hwnd view, const char* macroText, int left, int top, int right, int bottom) {
    // A click during a run starts nothing and must not move the rectangle.
    if (MacroRunning()) return;
    // Set before RunMacro, so the rectangle is already this button's when the macro starts.
    GetMacroButtonRect() = MacroButtonRect{left, top, right, bottom};
    // Roomy enough: the fixed text takes 22 bytes in CP932 and four numbers of at most 11
    // characters add 44.
    char line[128];
    std::snprintf(line, sizeof line, qrx::SJ("マクロボタン 選択(%d,%d,%d,%d)").c_str(), left, top, right, bottom);
    WriteOpeLog(line);
    RunMacro(view, macroText);
}

bool RunUpdateMacro(qrx::Hwnd view) {
    return RunEventMacro(view, DocumentItems(), "EVT_ONUP", qrx::SJ("更新時マクロ 実行").c_str());
}

bool RunPrintMacro(qrx::Hwnd view) {
    // Without editing allowed the print macro is skipped, and true lets the printing go on.
    if (!Package().EditingAllowed) return true;
    return RunEventMacro(view, DocumentItems(), "EVT_ONPRINT", qrx::SJ("印刷時マクロ 実行").c_str());
}
