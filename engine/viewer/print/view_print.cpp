// Printing the document of the page view: with the print dialog, directly
// on a named printer, and the page moves and drawing of the printout.
#include <cstdlib>
#include <memory>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/items/items.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/print/print_view.h"
#include "engine/viewer/print/printer_x.h"
#include "engine/viewer/print/printout.h"
#include "engine/viewer/view/page_view.h"
#include "platform/msgbox.h"

namespace {

bool ItemShown(const Tkdat& k) { return (k.flags & 0x10) == 0; }

// The first shown table item named PRINT_SORT.
const Tkdat* PrintSortItem() {
    Tkdats* items = DocumentItems();
    if (!items) return nullptr;
    for (const Tkdat& k : items->items)
        if (ItemShown(k) && (k.flags & ITEM_TABLE) && k.name == "PRINT_SORT") return &k;
    return nullptr;
}

// Sets the flags a job raises and clears them on every way out.
class PrintingGuard {
public:
    explicit PrintingGuard(TGWinMain& v) : v_(v) { v_.Printing = 1; }
    ~PrintingGuard() {
        PrintingFlag = 0;
        v_.Printing = 0;
    }

private:
    TGWinMain& v_;
};

// Runs the printer object; its printer error is told and the job ends.
void RunPrinter(TGWinMain& v, TPrintoutX& printout) {
    if (v.IsCreated()) v.UpdateWindow();
    PrintingFlag = 1;
    try {
        v.Printer->Print(&v, printout);
    } catch (const TPrinterX::TXPrinter& e) {
        qrx::ShowMessageBox(v.Handle(), e.what(), qrx::LoadResString(kEngineResModule, IDS_PRINT_CAPTION),
                            qrx::MB_OK | qrx::MB_ICONERROR);
    }
    PrintingFlag = 0;
}

// The form goes to page k (its page index, then the page's figures).
void FormToPage(GFILE_DATA* form, int k) {
    if (!form || k < 0 || k >= form->GetPageCount()) return;
    form->GotoPage(k);
}

// Moves form and data to the page as printing and the return to the shown
// page both do. False when the page does not exist.
bool MoveToDataPage(TGWinMain& v, int k) {
    if (!v.FormDoc || !v.DataDoc) return false;
    v.LeaveShownPage();
    const int dataPage = v.DataDoc->GetCurrentPage();
    if (!ListFormFlag) {
        if (v.FormDoc->GetPageCount() <= 1) return true;
        FormToPage(v.FormDoc, k);
    } else if (dataPage == 0 && k > 0 && v.FormDoc->GetPageCount() > 1) {
        FormToPage(v.FormDoc, 1);
    } else if (dataPage != 0 && k == 0) {
        FormToPage(v.FormDoc, 0);
    }
    // A page past the data's table is drawn from a fresh page.
    if (k >= v.DataDoc->GetPageCount()) AppendEmptyViewPages(*v.DataDoc, k + 1 - v.DataDoc->GetPageCount());
    v.DataDoc->GotoPage(k);
    if (v.FormDoc->List1()) v.DataDoc->LoadDataFigureSettings(*v.FormDoc->List1());
    v.BuildFieldLinks(k);
    return true;
}

}  // namespace

int CountListPrintPages(const TGWinMain& v) {
    if (!ListFormFlag) return v.FormDoc ? v.FormDoc->GetPageCount() : 0;
    int result = 1;
    Tkdats* items = DocumentItems();
    if (!items) return result;
    for (const Tkdat& k : items->items) {
        if (!(k.flags & ITEM_TABLE) || !ItemShown(k)) continue;
        const int r = k.table.contRows;
        if (r <= 0) continue;
        int m = 0;
        for (int c = 0; c < k.table.DisplayCount(); ++c) m = std::max(m, k.table.UsedRowCountNoEq(c, true));
        const int f = k.table.firstPageRows;
        const int c = (m + r - f - 1) / r + 1;
        result = std::max(result, c);
    }
    return result;
}

int TGWinMain::ReadPrintItems() {
    PrintSorted = 0;
    int limit = 0;
    Tkdats* items = DocumentItems();
    if (!items) return 0;
    for (const Tkdat& k : items->items) {
        if (!ItemShown(k)) continue;
        if (k.name == "PRINT_MAXPAGE") limit = int(std::atol(k.content.c_str()));
        if (k.name == "PRINT_SORT" && (k.flags & ITEM_TABLE) && k.table.DisplayCount() > 0 &&
            !k.table.GetCell(0, 0, true).empty())
            PrintSorted = 1;
    }
    return limit;
}

bool TGWinMain::GetPrintPageCount(std::string& title, int& count) {
    count = std::max(DataDoc ? DataDoc->GetPageCount() : 0, ListPageCount);
    const PackageState& p = Package();
    title = (GetEngineState().layerFlags & 1) ? p.CurrentDocName : p.CurrentDocTitle;
    return true;
}

bool TGWinMain::PrintPageInfo(int k) {
    if (k < 0) return true;
    if (PrintSorted) {
        if (const Tkdat* sort = PrintSortItem()) k = int(std::atol(sort->table.GetCell(0, k, true).c_str()));
        // A page number the document does not have is not printed.
        const int pages = std::max(DataDoc ? DataDoc->GetPageCount() : 0, CountListPrintPages(*this));
        if (k < 0 || k >= pages) return false;
    }
    return MoveToDataPage(*this, k);
}

void TGWinMain::PrintPage(qrx::Dc& dc, const qrx::Rect& clip) {
    const int saved = dc.SaveDC();
    dc.SetBkMode(qrx::TRANSPARENT);
    if (Package().SampleMark && FormDoc) FormDoc->DrawWatermark(dc);
    const bool noBackground = GetPrintBackgroundFlag() != 0 || GetEngineState().uploadPrint != 0;
    const qrx::Rect all{-0x3FFFFFF, -0x3FFFFFF, 0x3FFFFFF, 0x3FFFFFF};
    (void)clip;  // the whole page is drawn; the device clips to its paper
    if (FormDoc && FormDoc->List1()) FormDoc->List1()->Draw(dc, all, noBackground ? 2 : 0);
    if (DataDoc && DataDoc->List1()) DataDoc->List1()->Draw(dc, all, 0);
    const int page = DataDoc ? DataDoc->GetCurrentPage() : 0;
    GetDocumentSealList().DrawPage(dc, page);
    GetEditingSealList().DrawPage(dc, page);
    dc.RestoreDC(saved);
}

void TGWinMain::CmPrint() {
    if (ShownKind != 0 && ShownKind != 2) return;
    CommitEdit();
    Print();
}

void TGWinMain::Print() {
    if (Printing) return;
    // The document's print macro may refuse the job.
    if (!RunPrintMacro()) return;
    PrintingGuard guard(*this);
    if (!Printer || !FormDoc || !DataDoc) return;

    const int m = ReadPrintItems();
    int n = std::max(DataDoc->GetUsedPageCount(), CountListPrintPages(*this));
    const int s = DataDoc->GetCurrentPage();
    if (m != 0)
        n = std::min(n, m);
    else
        n = std::max(n, s + 1);
    TPrintoutX printout(this, n, s, (GetEngineState().layerFlags & 8) != 0);
    if (!Printer->SetupPageRange(this, printout, true)) return;

    {
        ViewMeasureDc dc(IsCreated() ? GetClientRect() : qrx::Rect{});
        PrepareDC(dc);
        FormDoc->SaveCurrentPage(false);
        if (GetEngineState().layerFlags & 1) DataDoc->SaveCurrentPage(false);
        if (FormDoc->List1()) FormDoc->List1()->SetAllSelected(Handle(), dc, false);
        if ((GetEngineState().layerFlags & 1) && DataDoc->List1())
            DataDoc->List1()->SetAllSelected(Handle(), dc, false);
    }
    RunPrinter(*this, printout);

    // Back to the page shown before.
    if (ListFormFlag || FormDoc->GetPageCount() > 1) {
        MoveToDataPage(*this, s);
        if (IsCreated()) Invalidate(true);
    }
}

void TGWinMain::PrintDirect(bool prompt, const char* printer, const char* driver, const char* port) {
    // A job running (its abort procedure lets requests in) keeps its printer.
    if (!Printer || Printing) return;
    PrintingGuard guard(*this);
    if (!FormDoc || !DataDoc) return;
    const int n = std::max({DataDoc->GetUsedPageCount(), CountListPrintPages(*this), DataDoc->GetCurrentPage() + 1});
    if (printer && *printer) {
        // The named printer is this job's (and the view's from now on);
        // the user's default printer stays as it is.
        auto named = std::make_unique<TPrinterX>();
        named->SetPrinter(driver, printer, port ? port : printer);
        delete Printer;
        Printer = named.release();
    }
    TPrintoutX printout(this, n, 0, false);
    if (Printer->SetupPageRange(this, printout, prompt)) RunPrinter(*this, printout);
}
