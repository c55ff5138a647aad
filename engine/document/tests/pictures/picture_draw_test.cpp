// Drawing pasted pictures on the recording device context: the picture of
// each kind in its frame, the drawing passes, the mapping an object leaves
// behind put right, and the inverted previews of moves and resizes.
#include <gtest/gtest.h>

#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/gdi/recording_dc.h"

namespace {

using namespace pictest;

class PictureDrawTest : public PictureTest {
protected:
    // Pictures go before the library they hold objects of.
    void TearDown() override {
        list_.reset();
        PictureTest::TearDown();
    }
    GOLE_DATA* Read(int type, const std::string& data, unsigned flags = 0) {
        list_ = ReadList(U16(1) + PictureRecord(flags, type, 100, 200, 175, 245, data));
        EXPECT_EQ(list_->Count(), 1);
        return list_->Count() == 1 ? static_cast<GOLE_DATA*>(list_->At(0)) : nullptr;
    }
    std::unique_ptr<GGG_LIST> list_;
    figtest::DrawEnv env_;
};

TEST_F(PictureDrawTest, PhotoIsStretchedOntoItsFrame) {
    GOLE_DATA* pic = Read(8, Fixture("colour_5x3.jpg"));
    qrx::RecordingDc dc;
    pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
    EXPECT_EQ(dc.Text(),
              "SaveDC\n"
              "SetStretchBltMode 3\n"
              "StretchDIBits 100,200,75,45 0,0,5,3 5x3x24 0xCC0020\n"
              "RestoreDC -1\n");

    // Selected: drawn in the selection pass only, inverted, with the selection mark.
    pic->SetState(FIG_STATE_SELECTED);
    dc.Clear();
    pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
    EXPECT_TRUE(dc.Lines().empty());
    pic->Draw(dc, FIG_DRAW_SELECTED_PASS, qrx::Rect{0, 0, 1024, 768});
    ASSERT_GE(dc.Lines().size(), 6u);
    EXPECT_EQ(dc.Lines()[3], "RestoreDC -1");
    EXPECT_EQ(dc.Lines()[4], "InvertRect 100,200,175,245");
    EXPECT_EQ(dc.Lines()[5], "SaveDC") << "the selection mark follows";
}

TEST_F(PictureDrawTest, PassesThatDrawNothing) {
    GOLE_DATA* pic = Read(8, Fixture("colour_5x3.jpg"));
    auto fill = std::make_unique<GFAS_ATR>(AttrInit::BuiltIn);
    fill->kind = FILL_SCREEN_ONLY;
    pic->SetFillAttr(std::move(fill));
    struct Case {
        const char* what;
        int flags;
        bool printing;
        bool colored;
        bool draws;
    };
    const Case cases[] = {
        {"data-only pass", FIG_DRAW_DATA_ONLY, false, true, false},
        {"screen-only picture on paper", 0, true, true, false},
        {"screen-only picture, coloured display off", 0, false, false, false},
        {"screen-only picture, coloured display on", 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env_.Printing(c.printing);
        env_.Colored(c.colored);
        qrx::RecordingDc dc;
        pic->Draw(dc, c.flags, qrx::Rect{0, 0, 1024, 768});
        EXPECT_EQ(!dc.Lines().empty(), c.draws);
    }
}

TEST_F(PictureDrawTest, ObjectDrawsItsPresentationAndTheMappingIsPutBack) {
    GOLE_DATA* pic = Read(0, StaticObject(DibPresentation(4, 2, 2540, 1270)));
    qrx::RecordingDc dc;
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    dc.SetViewportOrg(-5, -7);
    dc.Clear();
    pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
    const std::string text = dc.Text();
    EXPECT_EQ(text.substr(0, text.find("StretchDIBits")), "SaveDC\nSetTextColor 0x1000000\n");
    EXPECT_NE(text.find("StretchDIBits 100,200,75,45 0,0,4,2 4x2x24 0xCC0020\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.find("SetMapMode 8\nSetMapMode 8\n")),
              "SetMapMode 8\nSetMapMode 8\n"
              "SetWindowExt 1440,1440\n"
              "SetViewportExt 96,96\n"
              "SetWindowOrg 0,0\n"
              "SetViewportOrg -5,-7\n"
              "SelectClipRgn none\n"
              "RestoreDC -1\n");
}

TEST_F(PictureDrawTest, MetafileIsPlayedOnWhite) {
    GOLE_DATA* pic = Read(32, Emf(2540, 1270));
    qrx::RecordingDc dc;
    pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
    ASSERT_GE(dc.Lines().size(), 3u);
    EXPECT_EQ(dc.Lines()[0], "SaveDC");
    EXPECT_EQ(dc.Lines()[1], "FillRect 100,200,175,245 solid,0xFFFFFF");
    EXPECT_EQ(dc.Lines().back(), "RestoreDC -1");
}

TEST_F(PictureDrawTest, FillAndOutlineComeFromTheRecords) {
    GOLE_DATA* pic = Read(8, Fixture("colour_5x3.jpg"));
    auto line = std::make_unique<GLIN_ATR>(AttrInit::BuiltIn);
    line->width = 20;
    line->color = 0x0000FF;
    pic->SetLineAttr(std::move(line));
    auto fill = std::make_unique<GFAS_ATR>(AttrInit::BuiltIn);
    fill->color = 0x00FFFF;
    pic->SetFillAttr(std::move(fill));
    qrx::RecordingDc dc;
    pic->Draw(dc, 0, qrx::Rect{0, 0, 1024, 768});
    const std::string text = dc.Text();
    const size_t fillAt = text.find("0x00FFFF"), picAt = text.find("StretchDIBits"), penAt = text.find(",0x0000FF");
    ASSERT_NE(fillAt, std::string::npos);
    ASSERT_NE(penAt, std::string::npos);
    EXPECT_LT(fillAt, picAt);
    EXPECT_LT(picAt, penAt) << "fill, picture, outline";
}

TEST_F(PictureDrawTest, MoveAndResizePreviewsAreInverted) {
    GOLE_DATA* photo = Read(8, Fixture("colour_5x3.jpg"));
    qrx::RecordingDc dc;
    photo->DrawMoveBand(dc, qrx::Point{10, 20}, FIG_HANDLE_BODY, false);
    EXPECT_EQ(dc.Text(),
              "SaveDC\n"
              "SetMapMode 1\n"
              "SetWindowOrg 0,0\n"
              "SetViewportOrg 0,0\n"
              "StretchDIBits 110,220,75,45 0,0,5,3 5x3x24 0x660046\n"
              "RestoreDC -1\n");

    // Without raster operations (a printer) the outline band is drawn instead.
    dc.Clear();
    dc.SetCapabilities(false, true);
    photo->DrawMoveBand(dc, qrx::Point{10, 20}, FIG_HANDLE_BODY, false);
    EXPECT_EQ(dc.Text().find("StretchDIBits"), std::string::npos);
    EXPECT_NE(dc.Text().find("Polyline"), std::string::npos);

    GOLE_DATA* object = Read(0, StaticObject(DibPresentation(4, 2)));
    qrx::RecordingDc screen;
    object->DrawResizeBand(screen, qrx::Point{25, 0}, 4, true);
    EXPECT_NE(screen.Text().find("BitBlt 100,200,100,45 0,0 0x660046\n"), std::string::npos);
}

}  // namespace
