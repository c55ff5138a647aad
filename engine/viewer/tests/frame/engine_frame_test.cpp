// The engine frame as a window inside a host view: its children, their
// places with and without rulers, the view-only layout and the scroller
// that keeps the rulers in step with the page.
#include <gtest/gtest.h>

#include <memory>

#include "engine/common/env/engine_state.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/package/package.h"
#include "engine/viewer/frame/choice_combo.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/rulers.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/view/page_view.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/message_loop.h"
#include "testing/qrx_test.h"

namespace {

// Builds a real engine frame inside a host window and checks where its children lie, how the
// rulers follow the page's scrolling, where the focus goes and what a ruler paints. The fixture
// creates the host, and a test then calls MakeFrame with the ruler flags it wants. Place gives a
// child's rectangle in the frame's coordinates, so expected positions do not depend on where the
// host stands on the screen. Window changes are followed by a message pump before results are
// read. The ruler flags live in the shared engine state and are set back to 0 at the end.
class EngineFrame : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageState();
        host = std::make_unique<qrx::Window>();
        host->Attr().w = 640;
        host->Attr().h = 480;
        ASSERT_TRUE(host->Create());
        host->Show(qrx::SW_SHOW);
        qrx::PumpMessages();
    }
    void TearDown() override {
        // The frame goes before the host window it lives in. The pointer is null when a test
        // stopped before making a frame, and delete accepts that.
        delete frame;
        frame = nullptr;
        host.reset();
        qrx::PumpMessages();
        GetEngineState().rulerFlags = 0;
        QrxTest::TearDown();
    }
    // The flags are stored before the frame is constructed, so that they are in place when it sets
    // itself up. The ASSERT in here only leaves this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The size of 400 by 300 is the base of the rectangles the tests
    // expect.
    void MakeFrame(int rulerFlags) {
        GetEngineState().rulerFlags = rulerFlags;
        frame = new TGWin(host->Handle());
        ASSERT_TRUE(frame->Create());
        frame->Move(0, 0, 400, 300, false);
        qrx::PumpMessages();
    }
    // A child's rectangle in the frame's client coordinates.
    qrx::Rect Place(qrx::Window* w) {
        const qrx::Rect s = w->GetWindowRect();
        // Only the corner is converted from screen coordinates. Width and height are the same in
        // both systems and are added to it.
        const qrx::Point o = frame->ScreenToClient(qrx::Point{s.left, s.top});
        return qrx::Rect{o.x, o.y, o.x + s.Width(), o.y + s.Height()};
    }

    std::unique_ptr<qrx::Window> host;
    TGWin* frame = nullptr;
};

TEST_F(EngineFrame, WithoutRulersThePageStartsUnderTheTextBar) {
    ASSERT_NO_FATAL_FAILURE(MakeFrame(0));
    EXPECT_EQ(frame->ClassName(), "TFrameX");
    EXPECT_EQ(frame->RulersShown, 0);
    EXPECT_EQ(frame->RulerSize, 16);
    EXPECT_EQ(frame->LineHeight, GetUiLineHeight());
    ASSERT_NE(frame->PageView, nullptr);
    EXPECT_EQ(frame->PageView->Frame, frame);
    // The text bar takes LineHeight pixels and one more row, and the page fills the rest of the
    // 400 by 300 frame.
    const int top = frame->LineHeight + 1;
    EXPECT_EQ(Place(frame->PageView), (qrx::Rect{0, top, 400, 300}));
    EXPECT_FALSE(frame->HRuler->IsVisible());
    EXPECT_FALSE(frame->VRuler->IsVisible());
    EXPECT_FALSE(frame->CornerBox->IsVisible());
}

TEST_F(EngineFrame, RulersAlongThePageAndTheViewOnlyLayout) {
    ASSERT_NO_FATAL_FAILURE(MakeFrame(1));
    EXPECT_EQ(frame->RulersShown, 1);
    const int lh = frame->LineHeight;
    EXPECT_TRUE(frame->HRuler->IsVisible());
    EXPECT_TRUE(frame->VRuler->IsVisible());
    EXPECT_TRUE(frame->CornerBox->IsVisible());
    EXPECT_EQ(Place(frame->CornerBox), (qrx::Rect{0, lh + 1, 16, lh + 17}));
    // Starts at lh + 16, one row above the page, and so shares the last row of the corner box,
    // which covers lh + 1 to lh + 16.
    EXPECT_EQ(Place(frame->VRuler), (qrx::Rect{0, lh + 16, 16, 300}));
    EXPECT_EQ(Place(frame->PageView), (qrx::Rect{16, lh + 17, 400, 300}));
    EXPECT_EQ(Place(frame->HRuler).top, lh + 1);
    EXPECT_EQ(Place(frame->HRuler).left, 16);

    // A new size keeps the constraints.
    frame->Move(0, 0, 500, 350, false);
    qrx::PumpMessages();
    // Only the right and bottom edges follow the new size. The left and top edges stay fixed by
    // the rulers and the text bar.
    EXPECT_EQ(Place(frame->PageView), (qrx::Rect{16, lh + 17, 500, 350}));

    frame->SetTextPaneLayout();
    qrx::PumpMessages();
    EXPECT_EQ(Place(frame->PageView), (qrx::Rect{0, 0, 500, 350}));
    EXPECT_EQ(frame->LayoutKind(), FrameLayoutKind::TextPane);
}

TEST_F(EngineFrame, ScrollerKeepsTheRulersInStep) {
    ASSERT_NO_FATAL_FAILURE(MakeFrame(1));
    TGScroller* s = frame->PageView->Scroller;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->XUnit, 20);
    // Each ruler takes the range of its own direction and keeps 0 in the other, so it cannot be
    // scrolled across its length.
    s->SetRange(40, 60);
    EXPECT_EQ(frame->HRuler->Scroller()->XRange, 40);
    EXPECT_EQ(frame->HRuler->Scroller()->YRange, 0);
    EXPECT_EQ(frame->VRuler->Scroller()->XRange, 0);
    EXPECT_EQ(frame->VRuler->Scroller()->YRange, 60);
    // The view's bars show the range with its page (client size in units).
    int lo = 0, hi = 0;
    frame->PageView->GetScrollRange(qrx::SB_HORZ, lo, hi);
    EXPECT_EQ(lo, 0);
    const int page = frame->PageView->GetScrollPage(qrx::SB_HORZ);
    EXPECT_GT(page, 1);
    // A scroll bar's last reachable position is its maximum less the page plus 1. Adding page - 1
    // to the maximum therefore lets the thumb reach exactly 40.
    EXPECT_EQ(hi, 40 + page - 1);

    s->ScrollTo(7, 9);
    EXPECT_EQ(frame->HRuler->Scroller()->XPos, 7);
    EXPECT_EQ(frame->HRuler->Scroller()->YPos, 0);
    EXPECT_EQ(frame->VRuler->Scroller()->YPos, 9);
    EXPECT_EQ(frame->PageView->GetScrollPos(qrx::SB_HORZ), 7);
    EXPECT_EQ(frame->PageView->GetScrollPos(qrx::SB_VERT), 9);
    s->VScroll(qrx::SB_BOTTOM, 0);
    EXPECT_EQ(frame->VRuler->Scroller()->YPos, 60);

    // A range of 0 gives a bar without range.
    s->SetRange(0, 0);
    frame->PageView->GetScrollRange(qrx::SB_VERT, lo, hi);
    // Here page - 1 is not added, or an empty range would still leave something to scroll. The
    // position, 60 after the jump to the bottom, falls back to 0 with the range.
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(s->YPos, 0);
    EXPECT_EQ(frame->VRuler->Scroller()->YPos, 0);
}

TEST_F(EngineFrame, FocusGoesOnToThePageView) {
    ASSERT_NO_FATAL_FAILURE(MakeFrame(0));
    // The focus is put on the host first, so that the frame really receives it in the next step.
    host->SetFocus();
    qrx::PumpMessages();
    frame->SetFocus();
    qrx::PumpMessages();
    EXPECT_EQ(qrx::GetFocus(), frame->PageView->Handle());
    // The choice entry key has no editing to go to yet: taken, nothing happens.
    EXPECT_NO_FATAL_FAILURE(qrx::SendCommand(frame->Handle(), kCmChooseItemValue));
}

TEST_F(EngineFrame, ChoiceComboWaitsOutOfSight) {
    ASSERT_NO_FATAL_FAILURE(MakeFrame(0));
    auto* combo = new TCmbWin(frame->PageView);
    ASSERT_TRUE(combo->Create());
    EXPECT_EQ(combo->Id(), 12);
    combo->AddString("a");
    combo->Move(10, 10, 100, 20, false);
    combo->SetFocus();
    qrx::PumpMessages();
    // Taking the focus away is the step under test: afterwards the entry is gone and the combo
    // lies at -100, -100, outside the page view's visible area.
    frame->PageView->SetFocus();
    qrx::PumpMessages();
    EXPECT_EQ(combo->GetCount(), 0);
    const qrx::Rect r = combo->GetWindowRect();
    const qrx::Point o = frame->PageView->ScreenToClient(qrx::Point{r.left, r.top});
    EXPECT_EQ(o.x, -100);
    EXPECT_EQ(o.y, -100);
}

TEST_F(EngineFrame, RulerPixelsAtActualSize) {
    ASSERT_NO_FATAL_FAILURE(MakeFrame(1));
    TGWinMain* v = frame->PageView;
    // At 96 pixels to the inch a centimetre is 96 / 2.54 = 37.8 pixels and a millimetre 3.78, so
    // the ticks checked below stand at x = 38 and x = 4.
    v->ViewportExtX = v->ViewportExtY = 96;
    v->RulerStep = 10;
    v->RulerDivisions = 10;
    // Paint the horizontal ruler into an image as its window would.
    qrx::ImageDc img(120, 16);
    img.FillRect(qrx::Rect{0, 0, 120, 16}, qrx::Brush::Solid(kRulerBackground));
    PaintRuler(img, qrx::Rect{0, 0, 120, 16}, false, 16, frame->HRuler->Scale(), frame->HRuler->Digits());
    EXPECT_EQ(img.PixelAt(60, 0), 0xFFFFFFu);   // white top edge
    EXPECT_EQ(img.PixelAt(60, 15), 0x000000u);  // black bottom edge
    // Ticks rise from the bottom of the 16 rows. One of 12 pixels covers rows 4 to 15, so row 5 is
    // black and row 3 is background; one of 6 begins at row 10, between the rows 9 and 11 tested
    // below.
    EXPECT_EQ(img.PixelAt(38, 5), 0x000000u);   // the 1 cm tick reaches 12 pixels up
    EXPECT_EQ(img.PixelAt(38, 3), kRulerBackground);
    EXPECT_EQ(img.PixelAt(4, 11), 0x000000u);  // a millimetre tick is 6 long
    EXPECT_EQ(img.PixelAt(4, 9), kRulerBackground);
    int ink = 0;  // the label "1" right of the centimetre tick
    // The area leaves out the white top row, the centimetre tick at 38 and the millimetre ticks,
    // which begin at row 10, so the ink counted belongs to the label. Only a minimum is asked for,
    // as the exact pixels depend on the font.
    for (int y = 1; y < 10; ++y)
        for (int x = 39; x < 45; ++x) ink += img.PixelAt(x, y) == 0 ? 1 : 0;
    EXPECT_GT(ink, 5);
}

}  // namespace
