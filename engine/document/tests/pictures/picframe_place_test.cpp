// Picture frames: the stored record, fitting and aligning a picture by the
// placement record, the placeholder's hit area, the label, drawing, and the
// frame settings of a two-list document.
#include <gtest/gtest.h>

#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"

namespace {

using namespace pictest;
using figtest::Bytes;
using figtest::Hex;
using qrx::SJ;

GGCMD_ATR Placement(int flags, int left = 0, int right = 0, int top = 0, int bottom = 0) {
    GGCMD_ATR a(AttrInit::BuiltIn);
    a.flags = flags;
    a.leftMargin = left;
    a.rightMargin = right;
    a.topMargin = top;
    a.bottomMargin = bottom;
    return a;
}

class PicframePlaceTest : public PictureTest {
protected:
    // A bare frame (no line or fill record) of the document.
    std::unique_ptr<GGCX_DATA> Frame(const qrx::Rect& r, const GGCMD_ATR& placement) {
        auto f = std::make_unique<GGCX_DATA>(doc.get());
        f->SetLineAttr(nullptr);
        f->SetFillAttr(nullptr);
        f->SetStoredFlags(0);
        f->SetFrame(r);
        f->Placement() = placement;
        f->CalcBounds();
        return f;
    }
    figtest::DrawEnv env_;
};

TEST_F(PicframePlaceTest, RecordRoundTripsByteForByte) {
    const std::string record =
        "03 19 03 00 00 00 00 00 01 00 00 00 FF FF FF 00 00 00"
        " 64 00 64 00 E8 03 E8 03 05 80 0A 00 14 00 1E 00 28 00"
        " 06 00 'Photo' 00 03 00 'ID' 00 03 80";
    const std::string stream = Bytes("01 00 " + record);
    int result = -2;
    std::unique_ptr<GGG_LIST> list = ReadList(stream, &result);
    ASSERT_EQ(result, FIGLIST_OK);
    auto* f = dynamic_cast<GGCX_DATA*>(list->At(0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Frame(), (qrx::Rect{100, 100, 1000, 1000}));
    EXPECT_EQ(f->Placement().flags & 0xFFFF, 0x8005);
    EXPECT_EQ(f->Placement().leftMargin, 10);
    EXPECT_EQ(f->Placement().rightMargin, 20);
    EXPECT_EQ(f->Placement().topMargin, 30);
    EXPECT_EQ(f->Placement().bottomMargin, 40);
    EXPECT_EQ(f->CommandName(), "Photo");
    EXPECT_EQ(f->Parameter(), "ID");
    EXPECT_EQ(f->Number(), 3);
    EXPECT_EQ(f->Flag(), 1);
    EXPECT_EQ(f->OwnerDocument(), doc.get());
    EXPECT_EQ(Hex(Written(*list)), Hex(stream));
    EXPECT_EQ(list->GetStoredSize(), stream.size());
    std::string kind;
    f->GetKindName(kind);
    EXPECT_EQ(kind, SJ("コマンド図形"));
}

TEST_F(PicframePlaceTest, NewFramesTakeTheDefaults) {
    CreateMissingAttrDefaults();
    CurrentAttrDefaults().placement->flags = 0x0011;
    std::unique_ptr<GGG_LIST> list = ReadList(U16(0));
    auto* f = static_cast<GGCX_DATA*>(list->CreateFigure(FIG_PICTURE_FRAME, qrx::Point{40, 50}));
    EXPECT_EQ(f->Frame(), (qrx::Rect{40, 50, 40, 50}));
    EXPECT_EQ(f->CommandName(), "Command");
    EXPECT_EQ(f->Placement().flags, 0x0011);
    EXPECT_EQ(f->StoredFlags(), unsigned(FIG_HAS_LINE | FIG_HAS_FILL));
    EXPECT_EQ(f->OwnerDocument(), doc.get());
    EXPECT_EQ(f->Link(), nullptr);
}

TEST_F(PicframePlaceTest, PictureRectangleByFitAndAlignment) {
    WriteFile(W() + "\\scan.bmp", BitmapFile(400, 200));
    struct Case {
        const char* what;
        GGCMD_ATR placement;
        qrx::Rect picture;
        qrx::Rect bounds;
    };
    const qrx::Rect frame{0, 0, 300, 300};
    const Case cases[] = {
        {"keep aspect, centred", Placement(0), {0, 75, 300, 225}, frame},
        {"keep aspect, left and top", Placement(0x4 | 0x10), {0, 0, 300, 150}, frame},
        {"keep aspect, right and bottom", Placement(0x8 | 0x20), {0, 150, 300, 300}, frame},
        {"keep aspect inside the margins", Placement(0, 50, 50), {50, 100, 250, 200}, frame},
        {"stretched inside the margins", Placement(1, 10, 20, 30, 40), {10, 30, 280, 260}, frame},
        {"natural size, centred", Placement(2), {-50, 50, 350, 250}, {-50, 0, 350, 300}},
        {"natural size, alignment left alone", Placement(2 | 0xC | 0x30), frame, frame},
        {"natural size, left and bottom", Placement(3 | 0x4 | 0x20), {0, 100, 400, 300}, {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GGCX_DATA> f = Frame(frame, c.placement);
        CMD_OBJ link;
        link.value = "scan.bmp";
        f->SetLink(&link);
        f->LoadPicture();
        ASSERT_NE(f->DibPicture(), nullptr);
        EXPECT_EQ(f->PictureRect(), c.picture);
        EXPECT_EQ(f->Bounds(), c.bounds);
        f->SetLink(nullptr);
        f->CalcPictureRect();
        EXPECT_EQ(f->PictureRect(), frame) << "unbound: the whole frame";
    }

    // A viewer frame has no size of its own; nothing divides by zero.
    std::unique_ptr<GGCX_DATA> viewer = Frame(frame, Placement(GCX_VIEWER_FRAME));
    CMD_OBJ link;
    link.value = "123";
    viewer->SetLink(&link);
    viewer->CalcPictureRect();
    EXPECT_EQ(viewer->PictureRect(), (qrx::Rect{0, 150, 300, 149}));
}

TEST_F(PicframePlaceTest, FitFigurePlacesPastedPictures) {
    qrx::testing::MakeFolders("C:\\IN");
    WriteFile("C:\\IN\\photo.jpg", Fixture("colour_5x3.jpg"));  // 75 x 45 page units
    WriteFile("C:\\IN\\plan.emf", Emf(2540, 1270));             // 1440 x 720
    const qrx::Rect frame{1000, 1000, 2000, 2000};
    struct Case {
        const char* what;
        const char* file;
        GGCMD_ATR placement;
        qrx::Rect placed;
    };
    const Case cases[] = {
        {"photo, keep aspect", "C:\\IN\\photo.jpg", Placement(0), {1000, 1200, 2000, 1800}},
        {"photo, stretched", "C:\\IN\\photo.jpg", Placement(1, 10, 20, 30, 40), {1010, 1030, 1980, 1960}},
        {"photo, natural, right and bottom", "C:\\IN\\photo.jpg", Placement(2 | 0x8 | 0x20), {1925, 1955, 2000, 2000}},
        {"photo, natural, left and top", "C:\\IN\\photo.jpg", Placement(3 | 0x4 | 0x10), {1000, 1000, 1075, 1045}},
        {"metafile, natural, centred", "C:\\IN\\plan.emf", Placement(2), {780, 1140, 2220, 1860}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GOLE_DATA> pic = GOLE_DATA::FromFile(doc.get(), qrx::Point{7, 7}, c.file);
        ASSERT_GE(pic->PictureType(), 0);
        Frame(frame, c.placement)->FitFigure(*pic);
        EXPECT_EQ(pic->Frame(), c.placed);
        EXPECT_EQ(pic->Bounds(), c.placed);
    }
    // An object by its bounds: 5080 x 2540 (0.01 mm) is 2880 x 1440.
    std::unique_ptr<GGG_LIST> list =
        ReadList(U16(1) + PictureRecord(0, 0, 0, 0, 1, 1, StaticObject(DibPresentation(4, 2, 5080, 2540))));
    auto* object = static_cast<GOLE_DATA*>(list->At(0));
    Frame(frame, Placement(0))->FitFigure(*object);
    EXPECT_EQ(object->Frame(), (qrx::Rect{1000, 1250, 2000, 1750}));
}

TEST_F(PicframePlaceTest, PlaceholderHitArea) {
    const qrx::Rect frame{0, 0, 1000, 800};
    struct Case {
        int flags;
        qrx::Point p;
        bool hit;
    };
    const Case cases[] = {
        {0, {500, 400}, false},      // no placeholder
        {0x8000, {500, 400}, true},  // the 600 x 600 square (200,100)-(800,700)
        {0x8000, {200, 100}, true},  {0x8000, {799, 699}, true},
        {0x8000, {800, 400}, false},  // right edge of the square
        {0x8000, {500, 700}, false},  // bottom edge
        {0x8000, {199, 400}, false}, {0x8000, {50, 50}, false},
        {0xC000, {50, 50}, true},                                   // a stamp frame: the whole frame
        {0xC000, {999, 799}, true},  {0xC000, {1000, 400}, false},  // right edge of the frame
        {0xC000, {500, 800}, false}, {0xC000, {-1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frame(frame, Placement(c.flags))->HitPlaceholder(c.p), c.hit)
            << std::hex << c.flags << " " << std::dec << c.p.x << "," << c.p.y;
    }
    // Integer division toward zero for odd and negative frames.
    EXPECT_TRUE(Frame(qrx::Rect{-1001, -801, 0, 0}, Placement(0x8000))->HitPlaceholder(qrx::Point{-800, -700}));
    EXPECT_FALSE(Frame(qrx::Rect{-1001, -801, 0, 0}, Placement(0x8000))->HitPlaceholder(qrx::Point{-801, -700}));
}

TEST_F(PicframePlaceTest, LabelOfAnUnboundFrame) {
    std::unique_ptr<GGCX_DATA> f = Frame(qrx::Rect{0, 0, 100, 100}, Placement(0));
    f->SetNaming(GCMD_NAME_ATR{"Photo", "ID", 0, 0});
    EXPECT_EQ(f->LabelText(), SJ("▲Photo:ID(1)▲"));
    f->SetNaming(GCMD_NAME_ATR{"Photo", "ID", 0, 1});
    EXPECT_EQ(f->LabelText(), SJ("▲Photo:ID(-1)▲"));
    f->SetNaming(GCMD_NAME_ATR{"Photo", "", 5, 1});
    EXPECT_EQ(f->LabelText(), SJ("▲Photo▲"));
}

TEST_F(PicframePlaceTest, DrawingByState) {
    WriteFile(W() + "\\scan.bmp", BitmapFile(400, 200));
    const qrx::Rect frame{0, 0, 1000, 800};
    const qrx::Rect paint{0, 0, 1024, 768};
    auto draw = [&](GGCX_DATA& f) {
        qrx::RecordingDc dc;
        f.Draw(dc, 0, paint);
        return dc.Text();
    };
    // Placeholders of unbound frames.
    EXPECT_EQ(draw(*Frame(frame, Placement(0x8000))), "StretchDIBits 200,100,600,600 0,0,20,20 20x20x24 0xCC0020\n");
    EXPECT_EQ(draw(*Frame(frame, Placement(0x9000))), "StretchDIBits 200,100,600,600 0,0,20,20 20x20x24 0xCC0020\n");
    EXPECT_EQ(draw(*Frame(frame, Placement(0xC000))), "StretchDIBits 0,0,1000,800 0,0,20,20 20x20x24 0xCC0020\n");
    env_.Printing(true);
    EXPECT_EQ(draw(*Frame(frame, Placement(0x8000))), "") << "placeholders are not printed";
    env_.Printing(false);

    // The label of an unbound frame, bold, a twentieth of the frame's width high.
    std::unique_ptr<GGCX_DATA> unbound = Frame(frame, Placement(0));
    unbound->SetNaming(GCMD_NAME_ATR{"P", "", 0, 0});
    const std::string label = draw(*unbound);
    EXPECT_NE(label.find("SelectFont"), std::string::npos);
    EXPECT_NE(label.find(",50,0,0,700,"), std::string::npos) << label;
    EXPECT_NE(label.find("TextOut"), std::string::npos);

    // A bound frame draws its picture into the picture rectangle.
    std::unique_ptr<GGCX_DATA> bound = Frame(frame, Placement(0));
    CMD_OBJ link;
    link.value = "scan.bmp";
    bound->SetLink(&link);
    bound->LoadPicture();
    EXPECT_EQ(draw(*bound),
              "SaveDC\n"
              "SetStretchBltMode 3\n"
              "StretchDIBits 0,150,1000,500 0,0,400,200 400x200x24 0xCC0020\n"
              "RestoreDC -1\n");

    // A bound photo list without a value, and a frame of no width, draw nothing.
    std::unique_ptr<GGCX_DATA> list = Frame(frame, Placement(0));
    list->SetNaming(GCMD_NAME_ATR{SJ("写真リスト"), SJ("ＩＤ番号"), 0, 0});
    CMD_OBJ empty;
    list->SetLink(&empty);
    EXPECT_EQ(draw(*list), "");
    EXPECT_EQ(draw(*Frame(qrx::Rect{5, 0, 5, 800}, Placement(0x8000))), "");

    // A viewer frame shows only whether a photo is bound.
    std::unique_ptr<GGCX_DATA> viewer = Frame(frame, Placement(GCX_VIEWER_FRAME));
    viewer->SetLink(&empty);
    EXPECT_EQ(draw(*viewer), "FillRect 0,0,1000,800 solid,0xFFFFFF\n");

    // A bound frame with a reference: a grey tint and the raised border.
    env_.Colored(true);
    std::unique_ptr<GGCX_DATA> referenced = Frame(frame, Placement(0));
    CMD_OBJ ref;
    ref.value = "x";
    ref.reference = "R1";
    referenced->SetLink(&ref);
    const std::string tinted = draw(*referenced);
    EXPECT_EQ(tinted.substr(0, tinted.find("Rectangle")),
              "SelectPen 0,1,0xFFFFFF\nSelectBrush solid,0xE0E0E0\nSetROP2 9\n");
    EXPECT_NE(tinted.find("Rectangle 0,0,1000,800\nSetROP2 13\n"), std::string::npos);
    EXPECT_NE(tinted.find("SelectPen 0,30,0xFFFFFF"), std::string::npos) << "the bevel";
}

TEST_F(PicframePlaceTest, SettingsLayerCopiesFrames) {
    GFILE_DATA entry(0, "C:\\DOC\\E.KFM", 0, "", "", false);
    ASSERT_NE(entry.List2(), nullptr);
    GGG_LIST form(nullptr);
    auto* f = static_cast<GGCX_DATA*>(form.Append(Frame(qrx::Rect{0, 0, 500, 500}, Placement(0x11, 5, 6, 7, 8))));
    f->SetNaming(GCMD_NAME_ATR{"Photo", "ID", 2, 0});
    CMD_OBJ link;
    f->SetLink(&link);
    f->SetState(FIG_STATE_SELECTED);

    entry.StoreDataFigureSettings(form);
    ASSERT_EQ(entry.List2()->Count(), 1);
    auto* s = dynamic_cast<GGCX_DATA*>(entry.List2()->At(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Frame(), f->Frame());
    EXPECT_EQ(s->Placement().flags, 0x11);
    EXPECT_EQ(s->Placement().bottomMargin, 8);
    EXPECT_EQ(s->Parameter(), "ID");
    EXPECT_EQ(s->Link(), nullptr) << "the settings figure is never bound";
    EXPECT_EQ(s->OwnerDocument(), &entry);

    s->Placement().flags = 0x22;
    entry.LoadDataFigureSettings(form);
    EXPECT_EQ(f->Placement().flags, 0x22);
    EXPECT_EQ(f->Link(), &link) << "the form figure keeps its link";
}

}  // namespace
