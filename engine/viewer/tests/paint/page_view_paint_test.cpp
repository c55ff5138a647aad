// Painting of the page view, checked on the recording device context and on
// a few pixels of an image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/figures/text_layout.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/paint/view_math.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"

namespace {

using view_test::ViewTest;

// ColorRef keeps red in its low byte, so 0x0000CC below is red and not blue. The recording prints
// the same six digits, which lets a test search the lines for "0x00AA00" to find the form's box.
constexpr qrx::ColorRef kFormFill = 0x00AA00;  // green
constexpr qrx::ColorRef kDataFill = 0x0000CC;  // red

// Makes a solid box from a frame in twips. Either attribute getter may give null, so both results
// are tested before use. CalcBounds comes last, once the frame is set, and the box goes to the
// caller as a unique_ptr that the page's list then takes over.
std::unique_ptr<GRCT_DATA> Filled(int l, int t, int r, int b, qrx::ColorRef colour) {
    auto f = std::make_unique<GRCT_DATA>();
    f->SetFrame({l, t, r, b});
    if (GLIN_ATR* a = f->LineAttr()) a->width = 0;
    if (GFAS_ATR* a = f->FillAttr()) {
        a->kind = FILL_SOLID;
        a->color = colour;
    }
    f->CalcBounds();
    return f;
}

// A view that is not a window, showing a page of 2 x 1 inches (192 x 96
// pixels at actual size) with a green box on the form and a red box on
// the data layer.
class PaintTest : public ViewTest {
protected:
    // The base fixture has to be complete first, and a fatal failure there ends this setup as
    // well. After that the process-wide settings and seal lists are put into a known state,
    // because a seal left by an earlier test would add lines to the recordings.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        savedColored_ = GetSysSettings()->coloredDisplay;
        // With this setting at 0 the grid is not painted, which keeps it out of the exact line
        // comparisons. The grid test turns it on itself.
        GetSysSettings()->coloredDisplay = 0;
        GetDocumentSealList().Clear();
        GetEditingSealList().Clear();
        view = std::make_unique<TGWinMain>(nullptr);
        view->FormDoc = NewDoc(GFILE_DATA::MODE_EMBEDDED_FORM);
        view->DataDoc = NewDoc(GFILE_DATA::MODE_EMBEDDED_ENTRY);
        view->ActiveDoc = view->DataDoc;
        // The scale is 1440 twips to 96 pixels, 15 twips a pixel, so 150 / 15 = 10 and 450 / 15 =
        // 30, with the far edge left out.
        view->FormDoc->List1()->Append(Filled(150, 150, 450, 450, kFormFill));    // pixels 10..29
        view->DataDoc->List1()->Append(Filled(1500, 150, 1800, 450, kDataFill));  // pixels 100..119
        view->ShownKind = 0;
        view->ZoomPercent = 100;
        // The extents are written directly to match 100 percent, without going through the zoom
        // calculation. Painting takes its scale from them, as the half-size test shows by changing
        // just these two.
        view->ViewportExtX = view->ViewportExtY = 96;
    }
    // The view goes first, while the globals and the base fixture it was built on still exist. The
    // flags are cleared here so that a test which stops halfway does not leave printing or a
    // pending notice to the next one.
    void TearDown() override {
        view.reset();
        GetSysSettings()->coloredDisplay = savedColored_;
        PrintingFlag = 0;
        ConfirmationNoticePending = 0;
        ViewTest::TearDown();
    }
    // Makes a one-page document of 2880 x 1440 twips, which is 192 x 96 pixels at 15 twips a
    // pixel. The page is made current before its size is set, as SetPageSize names no page.
    static GFILE_DATA* NewDoc(int mode) {
        auto* doc = new GFILE_DATA(0, mode == GFILE_DATA::MODE_EMBEDDED_FORM ? "F.KFM" : "D.KFM", "", -1, mode);
        doc->GotoPage(0);
        GPageSize size;
        size.paper = 256;
        size.width = 2880;
        size.height = 1440;
        doc->SetPageSize(size);
        return doc;
    }
    // Each call paints on a fresh recording, so two results can be compared line by line as two
    // separate paints. The rectangle is the area to repaint in window pixels. Painting has side
    // effects too, such as showing a pending notice.
    std::string PaintLines(const qrx::Rect& r) {
        qrx::RecordingDc dc(300, 200);
        view->Paint(dc, true, r);
        return dc.Text();
    }

    // The tests build their pages as an open builds a document's: no edit
    // a lock would refuse.
    EditLockExempt building_;
    std::unique_ptr<TGWinMain> view;

private:
    int savedColored_ = 0;
};

// Map mode 8 is the anisotropic one, in which window and viewport extents set the scale: 1440
// units on 96 pixels. It opens the paint and comes again before the layers, because the page frame
// is drawn in mode 1, where a unit is a pixel.
const char* const kMapping =
    "SetMapMode 8\n"
    "SetWindowExt 1440,1440\n"
    "SetViewportExt 96,96\n";

TEST_F(PaintTest, PageMarginShadowAndEdgesOnTheRecording) {
    // Without the two boxes the recording holds just the frame of the page, so the lines can be
    // compared exactly.
    view->FormDoc->List1()->DeleteFigure(view->FormDoc->List1()->At(0), false);
    view->DataDoc->List1()->DeleteFigure(view->DataDoc->List1()->At(0), false);
    // The shadow is the page moved by 5 pixels: it reaches 192 + 5 = 197 and 96 + 5 = 101. The
    // order matters. Filling the bottom margin paints over the lowest rows of the right shadow, 96
    // to 100, so the bottom shadow runs on to 197 and restores the corner.
    const std::string expected = std::string(kMapping) +
                                 "SetViewportOrg 0,0\n"
                                 "SetMapMode 1\n"
                                 "FillRect 0,0,192,96 solid,0xFFFFFF\n"
                                 "SelectPen 0,0,0x000000\n"
                                 "FillRect 192,0,300,200 solid,0xABABAB\n"
                                 "FillRect 192,5,197,101 solid,0x555555\n"
                                 "MoveTo 192,0\n"
                                 "LineTo 192,96\n"
                                 "FillRect 0,96,300,200 solid,0xABABAB\n"
                                 "FillRect 5,96,197,101 solid,0x555555\n"
                                 "MoveTo 0,96\n"
                                 "LineTo 192,96\n"
                                 "SelectPen 0,0,0x000000\n" +
                                 kMapping +
                                 "SetViewportOrg 0,0\n"
                                 "SetBkMode 1\n";
    // The empty layers only select and give back their pen and brush.
    const std::string lines = PaintLines({0, 0, 300, 200});
    // The layers still add lines for their pens and brushes, so the frame is compared as a prefix,
    // and the next check makes sure that nothing is filled after it.
    EXPECT_EQ(lines.substr(0, expected.size()), expected);
    EXPECT_EQ(lines.find("FillRect", expected.size()), std::string::npos) << lines;
}

TEST_F(PaintTest, AnAreaInsideThePageHasNoMargin) {
    const std::string lines = PaintLines({10, 10, 50, 50});
    // The page is whitened in full, 192 x 96, even when a smaller area is asked for. It is the
    // margin, shadow and edge lines that drop out when the area does not reach them.
    EXPECT_NE(lines.find("FillRect 0,0,192,96 solid,0xFFFFFF\n"), std::string::npos);
    EXPECT_EQ(lines.find("0xABABAB"), std::string::npos);
    EXPECT_EQ(lines.find("LineTo"), std::string::npos);
}

TEST_F(PaintTest, ScrolledViewMovesTheOriginAndTheArea) {
    // Positions count in units of 20 pixels, so 2 and 1 shift the page by 40 and 20. The ranges
    // are set along with them so that both positions lie inside.
    view->Scroller->XRange = view->Scroller->YRange = 10;
    view->Scroller->XPos = 2;
    view->Scroller->YPos = 1;
    // The window's (0, 0)-(200, 100) is the page's (40, 20)-(240, 120).
    const std::string lines = PaintLines({0, 0, 200, 100});
    EXPECT_NE(lines.find("SetViewportOrg -40,-20\nSetMapMode 1\n"), std::string::npos) << lines;
    // The margins are cut to the visible part of the page. The right one starts at the page's
    // edge, 192, and at the first visible row, 20, and ends at 200 + 40 = 240 and 100 + 20 = 120.
    EXPECT_NE(lines.find("FillRect 192,20,240,120 solid,0xABABAB\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("FillRect 40,96,240,120 solid,0xABABAB\n"), std::string::npos) << lines;
}

TEST_F(PaintTest, StatesThatDrawNoPage) {
    struct Case {
        const char* what;
        int shownKind;
        bool scrolling;
        bool printing;
        std::string expected;
    };
    // Printing whitens just the requested area, whether or not a page is shown. With nothing
    // shown, or during a scroll, not one call reaches the context.
    const Case cases[] = {
        {"nothing shown", -1, false, false, ""},
        {"scrolling", 0, true, false, ""},
        {"printing", 0, false, true, "FillRect 5,6,70,80 solid,0xFFFFFF\n"},
        {"printing, nothing shown", -1, false, true, "FillRect 5,6,70,80 solid,0xFFFFFF\n"},
    };
    for (const Case& c : cases) {
        // All three states are set on every round, so no case inherits a flag from the one before.
        view->ShownKind = c.shownKind;
        view->ScrollInProgress = c.scrolling ? 1 : 0;
        PrintingFlag = c.printing ? 1 : 0;
        EXPECT_EQ(PaintLines({5, 6, 70, 80}), c.expected) << c.what;
    }
}

TEST_F(PaintTest, DisplayModesOtherThanEditing) {
    struct Case {
        int mode;
        std::string expected;
    };
    // The drop panel (modes 1 and 4) paints itself; the picture view (2)
    // whitens the area and plays the display picture, here none.
    const Case cases[] = {{1, ""}, {4, ""}, {5, ""}, {2, "FillRect 5,6,70,80 solid,0xFFFFFF\n"}};
    for (const Case& c : cases) {
        GetEngineState().displayMode = c.mode;
        EXPECT_EQ(PaintLines({5, 6, 70, 80}), c.expected) << c.mode;
    }
    // The mode lives in the global engine state and this class's TearDown does not reset it, so
    // the test returns it to 0 itself.
    GetEngineState().displayMode = 0;
}

TEST_F(PaintTest, PixelsOfPageLayersMarginAndShadow) {
    qrx::ImageDc dc(300, 200);
    view->Paint(dc, true, {0, 0, 300, 200});
    EXPECT_EQ(dc.PixelAt(5, 5), 0xFFFFFFu);      // page
    EXPECT_EQ(dc.PixelAt(20, 20), kFormFill);    // form layer
    EXPECT_EQ(dc.PixelAt(110, 20), kDataFill);   // data layer
    EXPECT_EQ(dc.PixelAt(192, 50), 0x000000u);   // right edge
    EXPECT_EQ(dc.PixelAt(50, 96), 0x000000u);    // bottom edge
    EXPECT_EQ(dc.PixelAt(195, 50), 0x555555u);   // shadow
    // The shadow begins 5 pixels below the page's top, so at x = 195 row 2 still has the margin's
    // colour while row 50 is shadow.
    EXPECT_EQ(dc.PixelAt(195, 2), 0xABABABu);    // margin above the shadow
    EXPECT_EQ(dc.PixelAt(250, 150), 0xABABABu);  // margin
    EXPECT_EQ(dc.PixelAt(50, 99), 0x555555u);

    // Layout mode hides the data layer.
    view->LayoutMode = 1;
    // In layout mode the form is the document being edited, so the active document changes
    // together with the flag.
    view->ActiveDoc = view->FormDoc;
    qrx::ImageDc layout(300, 200);
    view->Paint(layout, true, {0, 0, 300, 200});
    EXPECT_EQ(layout.PixelAt(20, 20), kFormFill);
    EXPECT_EQ(layout.PixelAt(110, 20), 0xFFFFFFu);
}

TEST_F(PaintTest, HalfSizeScalesThePage) {
    // At 48 pixels to the inch a pixel is 30 twips. The form box covers 150 / 30 = 5 to 15 and the
    // page ends at 2880 / 30 = 96. The shadow stays 5 pixels wide, so 120 is clear of it.
    view->ViewportExtX = view->ViewportExtY = 48;
    qrx::ImageDc dc(300, 200);
    view->Paint(dc, true, {0, 0, 300, 200});
    EXPECT_EQ(dc.PixelAt(10, 10), kFormFill);
    EXPECT_EQ(dc.PixelAt(96, 30), 0x000000u);  // right edge at 96
    EXPECT_EQ(dc.PixelAt(120, 30), 0xABABABu);
}

TEST_F(PaintTest, TextsAreDrawnOnATransparentBackground) {
    auto text = std::make_unique<GTXT_DATA>();
    text->SetFrame({150, 600, 2700, 1300});
    text->SetText("ABC");
    text->CalcBounds();
    view->FormDoc->List1()->Append(std::move(text));
    const std::string lines = PaintLines({0, 0, 300, 200});
    const size_t at = lines.find("TextOut");
    ASSERT_NE(at, std::string::npos) << lines;
    // Searching backwards from the text finds the background mode in force when it is drawn. Mode
    // 1 is transparent; in the opaque mode the text would blot out the figures behind it.
    const size_t mode = lines.rfind("SetBkMode", at);
    ASSERT_NE(mode, std::string::npos);
    EXPECT_EQ(lines.substr(mode, 12), "SetBkMode 1\n");
}

TEST_F(PaintTest, WatermarkFirstAndSealsLast) {
    Package().SampleMark = 1;
    const std::string lines = PaintLines({0, 0, 300, 200});
    const size_t mark = lines.find("\"SAMPLE\"");
    const size_t form = lines.find("0x00AA00");
    ASSERT_NE(mark, std::string::npos) << lines;
    ASSERT_NE(form, std::string::npos);
    EXPECT_LT(mark, form);
    // The mark is taken off before the seal checks, so the recording without seals is a plain
    // page.
    Package().SampleMark = 0;

    // Seals of the data page come after every figure.
    const std::string noSeal = PaintLines({0, 0, 300, 200});
    GetDocumentSealList().PlaceSeal(0, 1000, 700);
    GetEditingSealList().PlaceSeal(1, 1000, 700);  // another page: not drawn
    const std::string withSeal = PaintLines({0, 0, 300, 200});
    ASSERT_GT(withSeal.size(), noSeal.size());
    // A recording that starts with the whole recording of the unsealed page proves that the seals
    // changed nothing before them and were drawn after the last figure.
    EXPECT_EQ(withSeal.substr(0, noSeal.size()), noSeal);
    GetEditingSealList().Clear();
    GetEditingSealList().PlaceSeal(0, 1000, 700);
    EXPECT_GT(PaintLines({0, 0, 300, 200}).size(), noSeal.size());
}

TEST_F(PaintTest, PendingConfirmationNoticeGoesWithTheFirstPaint) {
    const std::string notice = qrx::SJ("確認要求が付加されています。\n\n押印して、返送してください。");
    ConfirmationNoticePending = 1;
    Package().ConfirmationWanted = 0;
    // With nothing shown, a paint must leave the notice waiting. It appears with the first paint
    // that really shows a page, and that paint also marks the package as wanting a confirmation.
    view->ShownKind = -1;
    PaintLines({0, 0, 10, 10});
    EXPECT_EQ(ConfirmationNoticePending, 1);
    EXPECT_TRUE(boxes->Calls().empty());
    view->ShownKind = 0;
    PaintLines({0, 0, 10, 10});
    EXPECT_EQ(ConfirmationNoticePending, 0);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, notice);
    EXPECT_EQ(Package().ConfirmationWanted, 1);
    // Once only.
    PaintLines({0, 0, 10, 10});
    EXPECT_EQ(boxes->Calls().size(), 1u);

    // A page drawn for the host shows it as well, once.
    ConfirmationNoticePending = 1;
    qrx::RecordingDc rec(300, 200);
    // Drawing twice shows that the first call clears the flag: the box count goes from 1 to 2 and
    // not to 3.
    view->DrawPageTo(rec, 1440, 1440, 96, 96);
    view->DrawPageTo(rec, 1440, 1440, 96, 96);
    EXPECT_EQ(ConfirmationNoticePending, 0);
    ASSERT_EQ(boxes->Calls().size(), 2u);
    EXPECT_EQ(boxes->Calls()[1].text, notice);
}

TEST_F(PaintTest, GridOnlyWithTheEmphasisAndTheGridShown) {
    GViewSettings grid;
    grid.displayFlags = 0x211;  // shown, lines, light grey
    grid.gridPitch = 1440;
    view->DataDoc->SetViewSettings(grid);
    // The grid settings alone are not enough: SetUp left coloredDisplay at 0, so no grid colour
    // may appear.
    EXPECT_EQ(PaintLines({0, 0, 300, 200}).find("0xC0C0C0"), std::string::npos);

    GetSysSettings()->coloredDisplay = 1;
    std::string lines = PaintLines({0, 0, 300, 200});
    // Clipped to the page: lines at 0 and 96 across, 0 and 96 down.
    const std::string expected =
        "SelectPen 0,0,0xC0C0C0\n"
        "MoveTo 0,0\nLineTo 192,0\n"
        "MoveTo 0,0\nLineTo 0,96\n"
        "MoveTo 96,0\nLineTo 96,96\n"
        "SelectPen 0,0,0x000000\n";
    // The far edges of the 192 x 96 page do not count. A pitch of one inch therefore gives a
    // single row at y = 0 and two columns, at x = 0 and 96.
    EXPECT_NE(lines.find(expected), std::string::npos) << lines;

    grid.displayFlags = 0x101;  // dots, black
    view->DataDoc->SetViewSettings(grid);
    lines = PaintLines({0, 0, 300, 200});
    // In dot mode a pixel is set where a row and a column cross, which on this page is at (0, 0)
    // and (96, 0).
    EXPECT_NE(lines.find("SetPixel 0,0 0x000000\nSetPixel 96,0 0x000000\n"), std::string::npos) << lines;

    grid.displayFlags = 0x110;  // hidden
    view->DataDoc->SetViewSettings(grid);
    EXPECT_EQ(PaintLines({0, 0, 300, 200}).find("SetPixel"), std::string::npos);
}

TEST_F(PaintTest, SelectionBandIsDottedTwoOnTwoOff) {
    view->TrackState = 2;
    view->TrackEdges = -1;
    view->TrackOrigin = {3600, 2250};  // pixels (240, 150), dragged back to (230, 140)
    // Both sizes are negative: -150 / 15 = -10 pixels from the origin. The band must be drawn just
    // as if it had been dragged from the other corner.
    view->TrackSize = {-150, -150};
    qrx::ImageDc dc(300, 200);
    view->Paint(dc, true, {0, 0, 300, 200});
    // Top edge y = 140 from x = 230: on where bit 1 of x is clear.
    EXPECT_EQ(dc.PixelAt(231, 140), 0xABABABu);
    // The pattern hangs on the coordinate and not on the distance from the corner. 232 and 233
    // have bit 1 clear and are drawn; 234 and 235 have it set and are left out. The vertical edges
    // follow y in the same way: 144 is on, 146 is off.
    EXPECT_EQ(dc.PixelAt(232, 140), 0x000000u);
    EXPECT_EQ(dc.PixelAt(233, 140), 0x000000u);
    EXPECT_EQ(dc.PixelAt(234, 140), 0xABABABu);
    EXPECT_EQ(dc.PixelAt(235, 140), 0xABABABu);
    EXPECT_EQ(dc.PixelAt(236, 140), 0x000000u);
    // Left and right edges.
    EXPECT_EQ(dc.PixelAt(230, 144), 0x000000u);
    EXPECT_EQ(dc.PixelAt(230, 146), 0xABABABu);
    EXPECT_EQ(dc.PixelAt(240, 145), 0x000000u);
    EXPECT_EQ(dc.PixelAt(235, 145), 0xABABABu);  // inside stays

    // Scrolled, the band stays on the same page pixels.
    view->Scroller->XRange = view->Scroller->YRange = 10;
    view->Scroller->XPos = 1;
    qrx::ImageDc scrolled(300, 200);
    view->Paint(scrolled, true, {0, 0, 300, 200});
    // One unit moves the page by 20 pixels, so page pixel 232 is now at 212 and 234 at 214. Since
    // 20 is a multiple of the pattern's period of 4, the dots fall as before.
    EXPECT_EQ(scrolled.PixelAt(212, 140), 0x000000u);
    EXPECT_EQ(scrolled.PixelAt(214, 140), 0xABABABu);
}

TEST_F(PaintTest, AttachedFileShowsItsIconAndName) {
    PackageState& p = Package();
    p.KDocAry.resize(2);
    p.KDocAry[1].name = "report.xls";
    p.AttachmentOrder = {0, 1};
    view->ShownKind = 1;
    view->CurrentDocument = 1;
    const std::string lines = PaintLines({0, 0, 300, 200});
    // 35 is the length of the compared line. Being first in the recording, it shows that an
    // attachment gets a plain background over the whole area, with no page mapping before it.
    EXPECT_EQ(lines.substr(0, 35), "FillRect 0,0,300,200 solid,0xABABAB") << lines;
    const size_t name = lines.find("TextOut 20,60 \"report.xls\"");
    ASSERT_NE(name, std::string::npos) << lines;
    EXPECT_NE(lines.rfind("SetBkMode 1", name), std::string::npos);
    EXPECT_EQ(lines.find("0xFFFFFF solid"), std::string::npos);
}

TEST_F(PaintTest, PageIntoAForeignContext) {
    view->LayoutMode = 1;  // the host's copy has the data layer all the same
    // Cleared beforehand so that the check after the drawing can tell whether the call left its
    // own measuring context behind.
    TextMeasureDC = nullptr;
    qrx::RecordingDc rec(300, 200);
    view->DrawPageTo(rec, 1440, 1440, 96, 96);
    const std::string lines = rec.Text();
    // Here the frame stays in the twip mapping and is not switched to pixels. The page is 2880 x
    // 1440, the shadow is 5 twips wide instead of 5 pixels, and the margins run out to 30000
    // because no window size limits them.
    const std::string frame =
        "SetMapMode 8\n"
        "SetWindowExt 1440,1440\n"
        "SetViewportExt 96,96\n"
        "SetWindowOrg 0,0\n"
        "FillRect 0,0,2880,1440 solid,0xFFFFFF\n"
        "SelectPen 0,0,0x000000\n"
        "FillRect 2880,0,30000,30000 solid,0xABABAB\n"
        "FillRect 2880,5,2885,1445 solid,0x555555\n"
        "MoveTo 2880,0\n"
        "LineTo 2880,1440\n"
        "FillRect 0,1440,30000,30000 solid,0xABABAB\n"
        "FillRect 5,1440,2885,1445 solid,0x555555\n"
        "MoveTo 0,1440\n"
        "LineTo 2880,1440\n"
        "SelectPen 0,0,0x000000\n"
        "SetMapMode 8\n"
        "SetWindowExt 1440,1440\n"
        "SetViewportExt 96,96\n"
        "SetWindowOrg 0,0\n"
        "SetBkMode 1\n";
    EXPECT_EQ(lines.substr(0, frame.size()), frame);
    EXPECT_EQ(TextMeasureDC, nullptr);

    qrx::ImageDc img(300, 200);
    // Twice the window extent on the same 96 pixels makes 30 twips a pixel: the form box lies at 5
    // to 15, the data box at 50 to 60, and the page ends at 96.
    view->DrawPageTo(img, 2880, 2880, 96, 96);  // half size
    EXPECT_EQ(img.PixelAt(8, 8), kFormFill);
    EXPECT_EQ(img.PixelAt(55, 8), kDataFill);
    EXPECT_EQ(img.PixelAt(150, 30), 0xABABABu);
}

TEST_F(PaintTest, NothingForeignWithoutAPage) {
    view->ShownKind = -1;
    qrx::RecordingDc rec(300, 200);
    view->DrawPageTo(rec, 1440, 1440, 96, 96);
    // The mapping is set even without a page, but nothing is filled or drawn.
    EXPECT_EQ(rec.Text(), "SetMapMode 8\nSetWindowExt 1440,1440\nSetViewportExt 96,96\nSetWindowOrg 0,0\n");
}

}  // namespace
