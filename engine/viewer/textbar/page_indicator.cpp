#include "engine/document/figdoc/gfile.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/page_view.h"

void TGWinMain::UpdatePageIndicator() {
    TTxWin* bar = Frame ? Frame->TextBar : nullptr;
    if (!bar) return;
    const int current = DataDoc ? DataDoc->GetCurrentPage() + 1 : 0;
    const int total = ListFormFlag ? ListPageCount : (FormDoc ? FormDoc->GetPageCount() : 0);
    const std::string before = bar->PageText;
    bar->SetPageIndicator(current, total);
    // The bar is a window of its own: a new text shows only when it repaints.
    if (bar->PageText != before && bar->IsCreated()) bar->Invalidate(true);
}
