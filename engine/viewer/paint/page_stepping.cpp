// Stepping through the pages of the shown document, and the page count of
// a list form that the steps depend on.
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/package.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/rulers.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/paint/view_math.h"
#include "engine/viewer/view/page_view.h"
#include "platform/ui/cursor.h"

void AppendEmptyViewPages(GFILE_DATA& doc, int count) {
    // The changed mark is read before the append and cleared again only if it was clear, so pages
    // added for viewing do not count as an edit and earlier changes keep their mark.
    const bool changed = doc.IsChanged();
    doc.AppendPages(count);
    if (!changed) doc.SetChanged(false);
}

namespace {

// The form's page again, so the attribute list's changes apply to it.
void ReloadFormPage(GFILE_DATA& form) {
    if (!Package().TADATRARY.empty()) form.LoadCurrentPage();
}

void TakeDataFigureSettings(GFILE_DATA& data, GFILE_DATA& form) {
    if (form.List1()) data.LoadDataFigureSettings(*form.List1());
}

}  // namespace

int TGWinMain::CountListPages() {
    const int formPages = FormDoc ? FormDoc->GetPageCount() : 0;
    const Tkdats* items = DocumentItems();
    // Without items there is nothing to count rows from, so a list form counts as one page and
    // another form has its own page count.
    if (!items) return ListFormFlag ? 1 : formPages;
    return CountListPagesOf(*items, ListFormFlag != 0, Package().EditingAllowed != 0, formPages);
}

bool TGWinMain::CanPrevPage() const { return FormDoc && DataDoc && DataDoc->GetCurrentPage() != 0; }

bool TGWinMain::CanNextPage() const {
    if (!FormDoc) return false;
    if (ListFormFlag) {
        if (!DataDoc) return false;
        const int page = DataDoc->GetCurrentPage();
        // Either count allows the step. With ListPageCount 3 and five data pages, page index 3 can
        // still go on to 4.
        return page + 1 < ListPageCount || page + 1 < DataDoc->GetPageCount();
    }
    return FormDoc->GetCurrentPage() + 1 < FormDoc->GetPageCount();
}

namespace {

// Steps 4 to 6 of both directions: links of the new page, scroll ranges
// and, for a page of another size, actual size from the top-left corner.
void AfterPageStep(TGWinMain& v, int formHeightBefore) {
    // The data page sets the row offset of list tables, so both layers must already stand on their
    // new page here.
    v.BuildFieldLinks(v.DataDoc->GetCurrentPage());
    v.UpdatePageIndicator();
    v.UpdateScrollBars();
    // The zoom is kept when the form's height equals the one read before the step and its width is
    // not 0; then the view and rulers only need repainting.
    if (v.FormDoc->PageSetting(3) != 0 && v.FormDoc->PageSetting(4) == formHeightBefore) {
        if (v.IsCreated()) v.Invalidate(true);
        if (v.Frame && v.Frame->HRuler && v.Frame->HRuler->IsCreated()) v.Frame->HRuler->Invalidate(true);
        if (v.Frame && v.Frame->VRuler && v.Frame->VRuler->IsCreated()) v.Frame->VRuler->Invalidate(true);
    } else {
        const qrx::Point topLeft{0, 0};
        v.SetZoom(100, &topLeft);
    }
    v.UpdateCursor();
}

}  // namespace

void TGWinMain::CmPrevPage() {
    if (!ActiveDoc || ActiveDoc->GetCurrentPage() == 0) return;
    if (!FormDoc || !DataDoc) return;
    qrx::WaitCursor wait;
    // This runs before either layer moves, while both still stand on the page being left.
    LeaveShownPage();
    const int height = FormDoc->PageSetting(4);
    const int dataPage = DataDoc->GetCurrentPage();
    if (ListFormFlag) {
        // Continuation pages share a form page, so the form goes back only when the step leads to
        // data page 0; from data page 3 to 2 it stays where it is.
        if (dataPage == 1) FormDoc->GotoPage(0);
        ReloadFormPage(*FormDoc);
        if (dataPage > 0) DataDoc->GotoPage(dataPage - 1);
        TakeDataFigureSettings(*DataDoc, *FormDoc);
    } else {
        if (FormDoc->GetPageCount() <= 1) {
            UpdateCursor();
            return;
        }
        const int formPage = FormDoc->GetCurrentPage();
        // The layers step separately and each stops at its own page 0.
        if (formPage > 0) FormDoc->GotoPage(formPage - 1);
        if (dataPage > 0) DataDoc->GotoPage(dataPage - 1);
        TakeDataFigureSettings(*DataDoc, *FormDoc);
    }
    AfterPageStep(*this, height);
}

void TGWinMain::CmNextPage() {
    if (!FormDoc || !DataDoc) return;
    qrx::WaitCursor wait;
    LeaveShownPage();
    const int height = FormDoc->PageSetting(4);
    const int dataPage = DataDoc->GetCurrentPage();
    // Taken before anything moves, because it decides both whether a list form stops here and
    // whether a data page must be appended.
    const bool dataOnLast = dataPage + 1 >= DataDoc->GetPageCount();
    if (ListFormFlag) {
        // Both counts must be used up. With ListPageCount 4 and two data pages, data page 1 still
        // steps on and a third data page is appended.
        if (dataPage + 1 >= ListPageCount && dataOnLast) {
            UpdateCursor();
            return;
        }
        // From the first page to the continuation page.
        if (dataPage == 0 && FormDoc->GetCurrentPage() + 1 < FormDoc->GetPageCount())
            FormDoc->GotoPage(FormDoc->GetCurrentPage() + 1);
        ReloadFormPage(*FormDoc);
    } else {
        const int formPage = FormDoc->GetCurrentPage();
        // Outside list mode the form's page count alone sets the end, however many data pages
        // there are.
        if (formPage + 1 >= FormDoc->GetPageCount()) {
            UpdateCursor();
            return;
        }
        FormDoc->GotoPage(formPage + 1);
    }
    // A page the data layer does not have yet is appended on the way; figure settings are taken
    // only for a data page that already existed.
    if (dataOnLast) {
        AppendEmptyViewPages(*DataDoc, 1);
    } else {
        DataDoc->GotoPage(dataPage + 1);
        TakeDataFigureSettings(*DataDoc, *FormDoc);
    }
    AfterPageStep(*this, height);
}
