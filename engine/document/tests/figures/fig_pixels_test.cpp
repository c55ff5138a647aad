/*
 * Draws filled and hollow rectangles and ellipses into a real image and samples single pixels
 * inside, on and outside the outline. The fixture maps 15 page units to a pixel, so shapes are set
 * in units and read back in pixels. Pixels that nothing painted are expected to be white.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/gdi/image_dc.h"

namespace {

// Colours keep red in the lowest byte and blue in the third, hence 0xFF0000 for blue.
constexpr qrx::ColorRef kWhite = 0xFFFFFF;
constexpr qrx::ColorRef kBlue = 0xFF0000;
constexpr qrx::ColorRef kRed = 0x0000FF;
constexpr qrx::ColorRef kGreen = 0x00FF00;
constexpr qrx::ColorRef kBlack = 0x000000;

// 200 x 160 pixels at 96 per inch, page units of 1/1440 inch: 15 per pixel.
class FigurePixels : public ::testing::Test {
protected:
    void SetUp() override {
        FreeAttrDefaults();
        dc_ = std::make_unique<qrx::ImageDc>(200, 160);
        dc_->SetMapMode(qrx::MM_ANISOTROPIC);
        dc_->SetWindowExt(1440, 1440);
        dc_->SetViewportExt(96, 96);
    }
    void TearDown() override { FreeAttrDefaults(); }
    qrx::ColorRef At(int x, int y) const { return dc_->PixelAt(x, y); }

    figtest::DrawEnv env_;
    std::unique_ptr<qrx::ImageDc> dc_;
};

TEST_F(FigurePixels, FilledRectangleWithOutline) {
    GRCT_DATA r;
    r.LineAttr()->color = kBlue;
    r.LineAttr()->width = 45;  // 3 pixels
    r.FillAttr()->color = kRed;
    r.FillAttr()->kind = FILL_SOLID;
    r.SetFrame({300, 300, 1500, 1200});  // pixels 20,20 - 100,80
    r.CalcBounds();
    r.Draw(*dc_, 0, qrx::Rect{0, 0, 200, 160});
    EXPECT_EQ(At(60, 50), kRed);    // inside
    // The 3-pixel line is centred on the frame's edge, so the sides are sampled exactly at 20 and
    // 100, and the outside at least five pixels away.
    EXPECT_EQ(At(20, 50), kBlue);   // on the left side
    EXPECT_EQ(At(60, 20), kBlue);   // on the top side
    EXPECT_EQ(At(100, 50), kBlue);  // on the right side
    EXPECT_EQ(At(15, 50), kWhite);  // outside
    EXPECT_EQ(At(60, 86), kWhite);
    EXPECT_EQ(At(150, 120), kWhite);
}

TEST_F(FigurePixels, HollowRectangleAndSelectedFill) {
    GRCT_DATA r;
    r.LineAttr()->color = kBlack;
    r.LineAttr()->width = 15;
    r.FillAttr()->kind = FILL_NONE;
    r.SetFrame({300, 300, 1500, 1200});
    r.CalcBounds();
    r.Draw(*dc_, 0, qrx::Rect{0, 0, 200, 160});
    EXPECT_EQ(At(60, 50), kWhite);
    EXPECT_EQ(At(20, 50), kBlack);
    // Selected, in the selection pass: the selected face and text colours.
    r.FillAttr()->kind = FILL_SOLID;
    r.SetState(FIG_STATE_SELECTED);
    // Drawn over the hollow picture on the same image; both samples must change, the inside to the
    // selected face and the side to the selected text colour.
    r.Draw(*dc_, FIG_DRAW_SELECTED_PASS, qrx::Rect{0, 0, 200, 160});
    EXPECT_EQ(At(60, 50), figtest::DrawEnv::kSelectedFace);
    EXPECT_EQ(At(20, 50), figtest::DrawEnv::kSelectedText);
}

TEST_F(FigurePixels, FilledEllipseWithOutline) {
    GCIR_DATA e;
    e.LineAttr()->color = kBlack;
    e.LineAttr()->width = 45;
    e.FillAttr()->color = kGreen;
    e.FillAttr()->kind = FILL_SOLID;
    e.SetShape({2250, 1500}, 600, 450);  // centre 150,100; radii 40 x 30 pixels
    e.CalcBounds();
    e.Draw(*dc_, 0, qrx::Rect{0, 0, 200, 160});
    EXPECT_EQ(At(150, 100), kGreen);  // inside
    EXPECT_EQ(At(130, 90), kGreen);
    EXPECT_EQ(At(110, 100), kBlack);  // on the curve, left
    EXPECT_EQ(At(150, 70), kBlack);   // top
    EXPECT_EQ(At(189, 100), kBlack);  // right
    EXPECT_EQ(At(104, 100), kWhite);  // outside
    // In the box of 110 to 190 by 70 to 130, but (36/40)² + (26/30)² is about 1.56, above 1 and so
    // beyond the curve. A fill of the whole box would show here.
    EXPECT_EQ(At(114, 74), kWhite);   // in the box, outside the curve
    EXPECT_EQ(At(150, 135), kWhite);
}

TEST_F(FigurePixels, HollowEllipseLeavesItsInside) {
    GCIR_DATA e;
    e.LineAttr()->color = kBlue;
    e.LineAttr()->width = 30;
    e.FillAttr()->kind = FILL_NONE;
    e.SetShape({1500, 1200}, 900, 600);  // centre 100,80; radii 60 x 40 pixels
    e.CalcBounds();
    e.Draw(*dc_, 0, qrx::Rect{0, 0, 200, 160});
    // The centre stays unpainted, while the left and top of the curve lie one radius away, at 100
    // - 60 = 40 and 80 - 40 = 40.
    EXPECT_EQ(At(100, 80), kWhite);
    EXPECT_EQ(At(40, 80), kBlue);
    EXPECT_EQ(At(100, 40), kBlue);
    EXPECT_EQ(At(30, 80), kWhite);
}

}  // namespace
