// Zoom, scroll ranges and page stepping of a page view in its engine frame,
// on sample packages and on packages made to measure.
#include <gtest/gtest.h>

#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/paint/view_math.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "testing/dialog_driver.h"

namespace {

using view_test::DocSpec;
using view_test::ViewTest;

// Opens sample files in a real view, so these tests see the zoom commands, the scroller and the
// ruler working together and not just the arithmetic. The static helpers measure the window and
// the page afresh at each call, as both change with the zoom.
class ZoomTest : public ViewTest {
protected:
    // The view showing the first sample package.
    TGWinMain* OpenSample(const char* name = "sample1.wqd") {
        TGWinMain* v = Create();
        // The sample's bytes are written out as a file first, because the view is to go through
        // the same open as any package.
        WriteFile("C:\\S.WQD", engine_test::SampleBytes(name));
        EXPECT_EQ(Open("C:\\S.WQD"), 0);
        EXPECT_EQ(v->ShownKind, 0);
        return v;
    }
    static qrx::Size Client(TGWinMain* v) {
        const qrx::Rect r = v->GetClientRect();
        return {r.Width(), r.Height()};
    }
    static qrx::Size PagePixels(TGWinMain* v) {
        // PrepareDC sets the view's mapping on the measuring context. Without it the page size
        // would not be converted at the current zoom.
        ViewMeasureDc dc(v->GetClientRect());
        v->PrepareDC(dc);
        return v->PagePixels(dc);
    }
};

TEST_F(ZoomTest, OpenShowsActualSizeFromTheTopLeft) {
    TGWinMain* v = OpenSample();
    EXPECT_EQ(v->ZoomPercent, 100);
    EXPECT_EQ(v->ViewportExtX, 96);
    EXPECT_EQ(v->ViewportExtY, 96);
    EXPECT_EQ(v->RulerStep, 10);  // 762 / 96 = 7
    EXPECT_EQ(v->RulerDivisions, 10);
    EXPECT_EQ(v->Scroller->XPos, 0);
    EXPECT_EQ(v->Scroller->YPos, 0);
}

TEST_F(ZoomTest, WholePageFitsTheWindow) {
    TGWinMain* v = OpenSample();
    v->CmWholePage();
    const qrx::Size client = Client(v);  // the scroll bars are gone now
    ASSERT_GT(client.cx, 0);
    EXPECT_EQ(v->ZoomPercent, 0);
    const qrx::Size page = PagePixels(v);
    // The fit takes the smaller of the two percentages less one, so rounding cannot push the page
    // over the window's edge.
    EXPECT_LE(page.cx, client.cx);
    EXPECT_LE(page.cy, client.cy);
    // Fitted, nothing scrolls.
    EXPECT_EQ(v->Scroller->XRange, 0);
    EXPECT_EQ(v->Scroller->YRange, 0);
    const RulerTicks ticks = RulerTicksFor(v->ViewportExtX);
    EXPECT_EQ(v->RulerStep, ticks.step);
    EXPECT_EQ(v->RulerDivisions, ticks.divisions);
}

TEST_F(ZoomTest, ActualSizeScrollsOverThePageInWholeUnits) {
    TGWinMain* v = OpenSample();
    v->CmActualSize();
    const qrx::Size client = Client(v);
    const qrx::Size page = PagePixels(v);
    ASSERT_GT(page.cx, client.cx);  // A4 at 96 dpi is larger than the test window
    // Every pixel of the page can be reached, and not one unit more.
    EXPECT_GE(v->Scroller->XRange * kScrollUnit, page.cx - client.cx);
    EXPECT_LT((v->Scroller->XRange - 1) * kScrollUnit, page.cx - client.cx);
    EXPECT_GE(v->Scroller->YRange * kScrollUnit, page.cy - client.cy);
    EXPECT_LT((v->Scroller->YRange - 1) * kScrollUnit, page.cy - client.cy);

    // A centre beyond the page scrolls to the last position but one; the
    // origin back to the start.
    const qrx::Point far{100000, 100000};
    // The centre is handed over by pointer; the calls without one leave it out. This one lies far
    // beyond the page, so the position is held at the range less one.
    v->SetZoom(100, &far);
    EXPECT_EQ(v->Scroller->XPos, v->Scroller->XRange - 1);
    EXPECT_EQ(v->Scroller->YPos, v->Scroller->YRange - 1);
    // While this flag is set a paint draws nothing, so a zoom that scrolls must have cleared it
    // again by the time it returns.
    EXPECT_EQ(v->ScrollInProgress, 0);
    v->ResetZoom();
    EXPECT_EQ(v->Scroller->XPos, 0);
    EXPECT_EQ(v->Scroller->YPos, 0);
}

TEST_F(ZoomTest, ZoomInAndOutAroundTheMiddle) {
    TGWinMain* v = OpenSample();
    v->CmZoomIn();
    EXPECT_EQ(v->ZoomPercent, 125);
    EXPECT_EQ(v->ViewportExtX, 120);
    v->CmZoomOut();
    EXPECT_EQ(v->ZoomPercent, 100);
    EXPECT_EQ(v->ViewportExtX, 96);
    // Steps of 1.25 from 100 pass 744 and would then reach 930, so the zoom stops at 800 before
    // the twelve steps are used up. The remaining steps must leave it there.
    for (int i = 0; i < 12; ++i) v->CmZoomIn();
    EXPECT_EQ(v->ZoomPercent, 800);
    EXPECT_EQ(v->ViewportExtX, 768);
    // 762 / 768 is 0 in whole numbers, which still falls in the finest band.
    EXPECT_EQ(v->RulerStep, 10);

    // The zoom commands need a page.
    v->ShownKind = 1;
    v->CmActualSize();
    EXPECT_EQ(v->ZoomPercent, 800);
}

TEST_F(ZoomTest, SizeChangesFitAgainOnlyTheWholePage) {
    TGWinMain* v = OpenSample();
    v->CmWholePage();
    const int fitted = v->ViewportExtX;
    const qrx::Rect r = v->GetClientRect();
    // A ZoomPercent of 0 marks a fitted page, and only that is computed again when the window
    // changes. The larger window must give a larger extent.
    v->SetSize(r.Width() * 2, r.Height() * 2);
    EXPECT_EQ(v->ZoomPercent, 0);
    EXPECT_GT(v->ViewportExtX, fitted);

    // Zooming in from the fit gives a real percentage, so the next change of size leaves the
    // extent alone.
    v->CmZoomIn();
    const int fixed = v->ViewportExtX;
    v->SetSize(r.Width(), r.Height());
    EXPECT_EQ(v->ViewportExtX, fixed);
    // Minimised: nothing changes.
    v->EvSize(1, {0, 0});
    EXPECT_EQ(v->ViewportExtX, fixed);
}

TEST_F(ZoomTest, ZeroSizeWindowLeavesTheFitForTheNextPaint) {
    TGWinMain* v = OpenSample();
    const qrx::Rect r = v->GetClientRect();
    v->SetSize(0, r.Height());
    v->CmWholePage();
    // Zero extents mark a fit that could not be computed because the client area has no width.
    EXPECT_EQ(v->ViewportExtX, 0);
    EXPECT_EQ(v->ViewportExtY, 0);
    v->SetSize(r.Width(), r.Height());
    // The resize may already have worked out the fit. Setting the extents back to 0 makes sure
    // that it is PrepareDC that computes it.
    v->ViewportExtX = v->ViewportExtY = 0;
    ViewMeasureDc dc(v->GetClientRect());
    v->PrepareDC(dc);  // computes the fit first
    EXPECT_GT(v->ViewportExtX, 0);
    EXPECT_EQ(dc.GetViewportExt().cx, v->ViewportExtX);
}

TEST_F(ZoomTest, EmphasisTogglesAndDropsTheSelection) {
    TGWinMain* v = OpenSample();
    SysSettings* s = GetSysSettings();
    const int before = s->coloredDisplay;
    ViewMeasureDc dc(v->GetClientRect());
    v->PrepareDC(dc);
    v->FormDoc->List1()->SetAllSelected(0, dc, true);
    ASSERT_TRUE(v->FormDoc->List1()->HasSelection());
    // The command toggles, so it starts from a known value. Turning emphasis on keeps the
    // selection, turning it off drops it.
    s->coloredDisplay = 0;
    v->CmEmphasizeFields();
    EXPECT_EQ(s->coloredDisplay & 1, 1);
    EXPECT_TRUE(v->FormDoc->List1()->HasSelection());
    v->CmEmphasizeFields();
    EXPECT_EQ(s->coloredDisplay & 1, 0);
    EXPECT_FALSE(v->FormDoc->List1()->HasSelection());
    s->coloredDisplay = before;
}

TEST_F(ZoomTest, SnapFollowsTheEditedDocumentsGrid) {
    TGWinMain* v = OpenSample();
    GViewSettings g;
    g.displayFlags = 0x212;
    g.gridPitch = 100;
    // The grid is set on the document being edited, since that is the one snapping follows. With a
    // pitch of 100, 149 goes down to 100 and 251 up to 300.
    v->ActiveDoc->SetViewSettings(g);
    qrx::Point p{149, 251};
    v->SnapToGrid(p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 300);
    g.displayFlags = 0x210;  // fit off
    v->ActiveDoc->SetViewSettings(g);
    p = {149, 251};
    v->SnapToGrid(p);
    EXPECT_EQ(p.x, 149);
}

TEST_F(ZoomTest, AboutBoxSetsTheEntryAreaColourFromTheDisplaySwitch) {
    TGWinMain* v = OpenSample();
    EngineState& e = GetEngineState();
    SysSettings* s = GetSysSettings();
    const qrx::ColorRef before = s->viewColors[1];
    struct Case {
        int lcdBefore;
        int check;
        qrx::ColorRef colour;
    };
    // The box's check box turns the liquid-crystal switch; the colour follows.
    const Case cases[] = {{0, 1, 0xFFFF00}, {1, 0, 0xECECEC}, {1, 1, 0xFFFF00}};
    for (const Case& c : cases) {
        e.liquidCrystal = uint8_t(c.lcdBefore);
        qrx::testing::DialogDriver driver;
        // The answers are laid down before the command runs, because the box is modal and CmAbout
        // does not return until it is closed.
        driver.When(2040).Check(801, c.check).Press(qrx::IDOK);
        v->CmAbout();
        EXPECT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(e.liquidCrystal, c.check);
        EXPECT_EQ(s->viewColors[1], c.colour);
    }
    s->viewColors[1] = before;
    e.liquidCrystal = 0;
}

class PageStepTest : public ZoomTest {
protected:
    // Writes a package with a single document and opens it. The step tests then compare form and
    // data pages as a pair through At, since the two documents can stand on different pages.
    TGWinMain* OpenDocs(const DocSpec& d) {
        TGWinMain* v = Create();
        WritePackage("C:\\P.WQD", MakePackage({d}));
        EXPECT_EQ(Open("C:\\P.WQD"), 0);
        EXPECT_EQ(v->ShownKind, 0);
        return v;
    }
    struct Where {
        int form, data;
    };
    static Where At(TGWinMain* v) { return {v->FormDoc->GetCurrentPage(), v->DataDoc->GetCurrentPage()}; }
};

TEST_F(PageStepTest, OnePageSampleDoesNotStep) {
    TGWinMain* v = OpenSample();
    EXPECT_FALSE(v->CanPrevPage());
    EXPECT_FALSE(v->CanNextPage());
    // Both commands are run although neither is available: at either end they must do nothing, and
    // above all must not add a page to the entry document.
    v->CmNextPage();
    v->CmPrevPage();
    EXPECT_EQ(v->FormDoc->GetCurrentPage(), 0);
    EXPECT_EQ(v->DataDoc->GetCurrentPage(), 0);
    EXPECT_EQ(v->DataDoc->GetPageCount(), 1);
}

TEST_F(PageStepTest, FormPagesStepBothDocuments) {
    DocSpec d;
    d.formPages = 3;
    TGWinMain* v = OpenDocs(d);
    struct Step {
        bool next;
        int form, data, dataPages;
        bool canPrev, canNext;
    };
    // The entry document gets a page whenever the form steps past its end.
    const Step steps[] = {
        {true, 1, 1, 2, true, true},  {true, 2, 2, 3, true, false},  {true, 2, 2, 3, true, false},
        {false, 1, 1, 3, true, true}, {false, 0, 0, 3, false, true}, {false, 0, 0, 3, false, true},
        {true, 1, 1, 3, true, true},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.next ? v->CmNextPage() : v->CmPrevPage();
        EXPECT_EQ(At(v).form, s.form) << n;
        EXPECT_EQ(At(v).data, s.data) << n;
        EXPECT_EQ(v->DataDoc->GetPageCount(), s.dataPages) << n;
        // The total is the form's page count: after the first step the entry document has just 2
        // pages, yet the indicator must say 2 of 3.
        EXPECT_EQ(v->Frame->TextBar->PageText, FormatPageIndicator(s.data + 1, 3)) << "the form's pages, " << n;
        EXPECT_EQ(v->CanPrevPage(), s.canPrev) << n;
        EXPECT_EQ(v->CanNextPage(), s.canNext) << n;
        ++n;
    }
}

TEST_F(PageStepTest, APageOfAnotherHeightComesAtActualSize) {
    DocSpec d;
    d.formPages = 3;
    TGWinMain* v = OpenDocs(d);
    // Page 2 is landscape.
    v->FormDoc->GotoPage(2);
    GPageSize size;
    v->FormDoc->GetPageSize(size);
    // SetPageSize works on the current page, hence the visit to page 2 and the return. Swapping
    // the sides gives that page another height than the two before it.
    std::swap(size.width, size.height);
    v->FormDoc->SetPageSize(size);
    v->FormDoc->GotoPage(0);

    v->SetZoom(50);
    v->CmNextPage();  // same height: the zoom stays
    EXPECT_EQ(v->ZoomPercent, 50);
    v->CmNextPage();
    EXPECT_EQ(v->ZoomPercent, 100);
    EXPECT_EQ(v->Scroller->XPos, 0);
    EXPECT_EQ(v->Scroller->YPos, 0);
}

TEST_F(PageStepTest, ListFormStepsThroughItsTablesPages) {
    DocSpec d;
    d.listForm = 1;
    d.formPages = 2;  // first page and continuation page
    // A package without editing: the pages the 23 filled rows need.
    std::vector<std::vector<std::string>> rows(23, {"x"});
    Tkdat table = view_test::TableItem("T", {"A"}, rows);
    // The first page takes 5 rows and each further one 10, so 23 rows fill 5 + 10 + 8.
    table.table.firstPageRows = 5;
    table.table.contRows = 10;
    d.items.push_back(table);
    TGWinMain* v = OpenDocs(d);
    ASSERT_EQ(ListFormFlag, 1);
    // Without editing the count follows the rows in use. With editing it would follow the rows the
    // table may hold.
    ASSERT_EQ(::Package().EditingAllowed, 0);
    EXPECT_EQ(v->ListPageCount, 3);  // 5 + 10 + 8 rows

    struct Step {
        bool next;
        int form, data;
        bool canNext;
    };
    // The form has two pages but the list needs three, so the second form page serves every
    // continuation page. From data page 1 to 2 the form stays at 1, and it returns to 0 together
    // with the data.
    const Step steps[] = {
        {true, 1, 1, true},  {true, 1, 2, false}, {true, 1, 2, false},  // the last page stops
        {false, 1, 1, true}, {false, 0, 0, true}, {false, 0, 0, true},
    };
    int n = 0;
    for (const Step& s : steps) {
        s.next ? v->CmNextPage() : v->CmPrevPage();
        EXPECT_EQ(At(v).form, s.form) << n;
        EXPECT_EQ(At(v).data, s.data) << n;
        EXPECT_EQ(v->Frame->TextBar->PageText, FormatPageIndicator(s.data + 1, 3)) << "the list's pages, " << n;
        EXPECT_EQ(v->CanNextPage(), s.canNext) << n;
        ++n;
    }
    EXPECT_EQ(v->DataDoc->GetPageCount(), 3);
    EXPECT_EQ(v->CountListPages(), 3);
}

TEST_F(PageStepTest, ListFormWithFurtherDataPagesStepsOn) {
    DocSpec d;
    d.listForm = 1;
    d.formPages = 2;
    d.entryPages = 4;  // more pages than the table needs
    std::vector<std::vector<std::string>> rows(5, {"x"});
    Tkdat table = view_test::TableItem("T", {"A"}, rows);
    table.table.firstPageRows = 5;
    table.table.contRows = 10;
    d.items.push_back(table);
    TGWinMain* v = OpenDocs(d);
    EXPECT_EQ(v->CountListPages(), 1);
    // The table's 5 rows fit on the first page, so it needs 1 page, but the package holds 4. The
    // larger number counts, or the further data pages could not be reached.
    EXPECT_EQ(v->ListPageCount, 4);
    // Five steps from page 0 are two more than there are pages to go to. The view must stop at
    // page 3 without adding another.
    for (int i = 0; i < 5; ++i) v->CmNextPage();
    EXPECT_EQ(At(v).data, 3);
    EXPECT_EQ(v->DataDoc->GetPageCount(), 4);
}

TEST_F(PageStepTest, PreviousInLayoutModeFollowsTheForm) {
    DocSpec d;
    d.formPages = 2;
    TGWinMain* v = OpenDocs(d);
    v->CmNextPage();
    ASSERT_EQ(At(v).form, 1);
    // The edited document decides whether there is a page before.
    v->LayoutMode = 1;
    // With the form as the edited document, the command goes by the form's page, and the data page
    // must still move back along with it.
    v->ActiveDoc = v->FormDoc;
    v->CmPrevPage();
    EXPECT_EQ(At(v).form, 0);
    EXPECT_EQ(At(v).data, 0);
    v->CmPrevPage();
    EXPECT_EQ(At(v).form, 0);
}

}  // namespace

namespace {

TEST(ViewCursors, EveryToolModeHasItsPicture) {
    for (int id : {851, 852, 853, 854, 855, 5092, 5093}) {
        // A missing entry has to stop the test here, because the next line reads the file name and
        // hot spot through this pointer.
        const qrx::ImageResource* res = qrx::ModuleResources(kEngineResModule).Cursor(qrx::ResId(id));
        ASSERT_NE(res, nullptr) << id;
        EXPECT_NE(qrx::LoadCursorFromFile(res->file, res->hotX, res->hotY), 0) << id;
    }
}

}  // namespace

namespace {

// Each page command's hint names the page it moves to.
TEST(ViewCommandHints, PreviousAndNextPageSayWhereTheyGo) {
    // Each hint has two parts split by a line break: first the full sentence, then the short name
    // of the page.
    EXPECT_EQ(qrx::LoadResString(kEngineResModule, 13009), qrx::SJ("前ページに移動\n前ページ"));
    EXPECT_EQ(qrx::LoadResString(kEngineResModule, 13010), qrx::SJ("次ページに移動\n次ページ"));
}

}  // namespace
