/*
 * Pins down the ellipse figure GCIR_DATA: its stored bytes, bounds, dragging, hit testing, band
 * selection and drawing. MakeEllipse builds one with known colours, and the drag, hit and draw
 * tables run each row on a fresh ellipse. Handles are numbered 2 top, 3 right, 4 bottom and 5
 * left, while 1 moves the whole figure and 0 sets the radii from the drag offset. Drawing is
 * compared as the text of a recording device context. Attribute defaults and display settings live
 * outside the figures, so the fixture and the draw loop set them anew.
 */
#include "engine/document/figures/fig_ellipse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/common/items/record_io.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"

namespace {

using figtest::Bytes;
using figtest::DrawEnv;
using figtest::Hex;

// The width has to be set before CalcBounds, since the bounds reach half a line width beyond the
// radii. Both attribute records are used straight after default construction, so that constructor
// must supply them.
std::unique_ptr<GCIR_DATA> MakeEllipse(qrx::Point c, int rx, int ry, int width, int fillKind) {
    auto e = std::make_unique<GCIR_DATA>();
    e->LineAttr()->color = 0x0000FF;
    e->LineAttr()->width = width;
    e->FillAttr()->color = 0x00FF00;
    e->FillAttr()->kind = fillKind;
    e->SetShape(c, rx, ry);
    e->CalcBounds();
    return e;
}

// Writes the whole record, shape included, and checks that the announced size equals the bytes
// produced. A field added to Write but not to GetStoredSize fails here.
std::string Stored(GGG_DATA& f) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(f.Write(w), 0);
    EXPECT_EQ(f.GetStoredSize(), out.size());
    return out;
}

// The defaults outlive a single test, so they are freed on both sides: a test neither inherits
// values nor leaves its own behind, such as the width 0 that NewEllipses sets.
class EllipseTest : public ::testing::Test {
protected:
    void SetUp() override { FreeAttrDefaults(); }
    void TearDown() override { FreeAttrDefaults(); }
    DrawEnv env;
};

TEST_F(EllipseTest, StoredRecordAndBounds) {
    auto e = MakeEllipse({0, 0}, 100, 60, 9, FILL_NONE);
    e->LineAttr()->color = 0;
    e->FillAttr()->color = 0xFFFFFF;
    // Little-endian: flags 3 for line and fill, 8 bytes of line record with the width 09 00, 6
    // bytes of fill record ending in FF FF for FILL_NONE, the centre, then the radii 64 00 = 100
    // and 3C 00 = 60.
    const char* bytes = "03 00 00 00 00 00 09 00 00 00 FF FF FF 00 FF FF 00 00 00 00 64 00 3C 00";
    EXPECT_EQ(Hex(Stored(*e)), bytes);
    // Half the width is 9 / 2 = 4 in whole numbers, so 100 and 60 grow to 104 and 64.
    EXPECT_EQ(e->Bounds(), (qrx::Rect{-104, -64, 104, 64}));
    const std::string raw = Bytes(bytes);
    RecordReader in(raw);
    GCIR_DATA back(in);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back.Centre(), (qrx::Point{0, 0}));
    EXPECT_EQ(back.RadiusX(), 100);
    EXPECT_EQ(back.RadiusY(), 60);
    // Bounds are not among the stored bytes, so the reading constructor has to work them out
    // itself.
    EXPECT_EQ(back.Bounds(), e->Bounds());
    // Flags 0 announce no attribute records, so the shape follows at once: centre 1,2 and then
    // only one byte of the first radius.
    const std::string cut = Bytes("00 00 01 00 02 00 03");
    RecordReader in2(cut);
    GCIR_DATA damaged(in2);
    EXPECT_FALSE(in2.ok());
}

// A default width of 0 together with no fill comes out as width 1 in the new ellipse. The radii
// are still 0 and 1 / 2 is 0, so the bounds shrink to the given point.
TEST_F(EllipseTest, NewEllipses) {
    CreateMissingAttrDefaults();
    CurrentAttrDefaults().line->width = 0;
    CurrentAttrDefaults().fill->kind = FILL_NONE;
    GCIR_DATA at(qrx::Point{100, 100});
    EXPECT_EQ(at.StoredFlags(), 3u);
    EXPECT_EQ(at.LineAttr()->width, 1);
    EXPECT_EQ(at.RadiusX(), 0);
    EXPECT_EQ(at.Bounds(), (qrx::Rect{100, 100, 100, 100}));
    std::string name;
    at.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("楕円"));
    qrx::Point ref;
    at.GetRefPoint(ref);
    EXPECT_EQ(ref, (qrx::Point{100, 100}));
}

// Without shift an edge handle keeps the proportions: the right one moved by 100 on radii 100,50
// gives 200 and 50 * 200 / 100 = 100. With shift only the dragged axis changes. For handle 0 shift
// makes a circle of the smaller size and keeps the signs, so -50,20 becomes -20,20.
TEST_F(EllipseTest, DragsByHandle) {
    const struct {
        qrx::Point c;
        int rx, ry;
        qrx::Point offset;
        int handle;
        bool shift;
        int dragRx, dragRy;  // as DragShape gives them
        // False when a radius ends at 0, although the radii are stored all the same.
        bool applies;
        // Signs are dropped on storing: the top handle pulled 100 down from radii 100,50 gives
        // -100,-50, kept as 100,50.
        int rx2, ry2;  // stored after ApplyMove
    } cases[] = {
        {{100, 100}, 0, 0, {40, -70}, 0, false, 40, -70, true, 40, 70},
        {{100, 100}, 0, 0, {40, -70}, 0, true, 40, -40, true, 40, 40},
        {{100, 100}, 0, 0, {-50, 20}, 0, true, -20, 20, true, 20, 20},
        {{100, 100}, 0, 0, {40, 0}, 0, false, 40, 0, false, 40, 0},
        {{0, 0}, 100, 50, {100, 0}, 3, false, 200, 100, true, 200, 100},
        {{0, 0}, 100, 50, {100, 0}, 3, true, 200, 50, true, 200, 50},
        {{0, 0}, 100, 50, {-100, 0}, 5, false, 200, 100, true, 200, 100},
        {{0, 0}, 100, 50, {0, -50}, 2, false, 200, 100, true, 200, 100},
        {{0, 0}, 100, 50, {0, 50}, 4, true, 100, 100, true, 100, 100},
        {{0, 0}, 100, 50, {0, 100}, 2, false, -100, -50, true, 100, 50},  // top past the centre
        {{0, 0}, 100, 50, {0, 50}, 2, false, 0, 0, false, 0, 0},
        {{0, 0}, 100, 50, {3, 7}, 6, false, 100, 50, true, 100, 50},
        // A radius of 0 from a record is not divided by.
        {{0, 0}, 0, 50, {10, 0}, 3, false, 10, 50, true, 10, 50},
        {{0, 0}, 0, 50, {0, -10}, 2, false, 0, 60, false, 0, 60},
    };
    for (const auto& c : cases) {
        auto e = MakeEllipse(c.c, c.rx, c.ry, 1, FILL_SOLID);
        // DragShape is asked before ApplyMove, because ApplyMove replaces the radii that the drag
        // starts from.
        GCIR_DATA::Shape s = e->DragShape(c.offset, c.handle, c.shift);
        EXPECT_EQ(s.rx, c.dragRx) << c.handle << " " << c.offset.x << "," << c.offset.y << " " << c.shift;
        EXPECT_EQ(s.ry, c.dragRy) << c.handle << " " << c.offset.x << "," << c.offset.y << " " << c.shift;
        EXPECT_EQ(e->ApplyMove(c.offset, c.handle, c.shift), c.applies) << c.handle;
        EXPECT_EQ(e->RadiusX(), c.rx2) << c.handle;
        EXPECT_EQ(e->RadiusY(), c.ry2) << c.handle;
    }
    auto e = MakeEllipse({0, 0}, 100, 50, 1, FILL_SOLID);
    // Handle 1 shifts the centre and refreshes the bounds: 10 - 100 = -90 and 20 - 50 = -30, with
    // width 1 adding nothing.
    EXPECT_TRUE(e->ApplyMove(qrx::Point{10, 20}, 1, false));
    EXPECT_EQ(e->Centre(), (qrx::Point{10, 20}));
    EXPECT_EQ(e->Bounds(), (qrx::Rect{-90, -30, 110, 70}));
}

// ApplyResize goes by the handle number in the state and not by its argument, which differs in
// each call here. With state 5 an offset of -100 widens 200 to 300, where handle 3 would have
// shrunk it to 100.
TEST_F(EllipseTest, ResizeTakesTheHandleFromTheState) {
    auto e = MakeEllipse({0, 0}, 100, 50, 1, FILL_SOLID);
    EXPECT_EQ(e->EdgeMaskAt(qrx::Point{100, 0}), 3);
    EXPECT_EQ(e->EdgeMaskAt(qrx::Point{0, -50}), 2);
    EXPECT_EQ(e->EdgeMaskAt(qrx::Point{0, 50}), 4);
    EXPECT_EQ(e->EdgeMaskAt(qrx::Point{-100, 0}), 5);
    // There is no tolerance here: one unit off the handle point already gives 0.
    EXPECT_EQ(e->EdgeMaskAt(qrx::Point{99, 0}), 0);
    e->SetState(FIG_STATE_TRACKED | 3);
    EXPECT_TRUE(e->ApplyResize(qrx::Point{100, 0}, 12, false));
    EXPECT_EQ(e->RadiusX(), 200);
    EXPECT_EQ(e->RadiusY(), 100);
    e->SetState(FIG_STATE_TRACKED | 5);
    EXPECT_TRUE(e->ApplyResize(qrx::Point{-100, 0}, 3, false));
    EXPECT_EQ(e->RadiusX(), 300);
    EXPECT_EQ(e->RadiusY(), 150);
    e->SetState(6);  // no handle of an ellipse: nothing moves
    // The result is true though the radii stay as they were, so it does not tell whether anything
    // changed.
    EXPECT_TRUE(e->ApplyResize(qrx::Point{100, 0}, 12, false));
    EXPECT_EQ(e->RadiusX(), 300);
}

// The curve is hit to both sides: with width 10 and tolerance 20, points 15 outside and 10 inside
// count, 30 away misses. A filled ellipse is hit inside too, but not in the corners of its bounds:
// for 900,400 the sum 0.81 + 0.64 is above 1. A selected one answers with the handle number
// instead of 1.
TEST_F(EllipseTest, HitTests) {
    const struct {
        int rx, ry, width, fill, tol;
        bool selected;
        qrx::Point p;
        int hit;
    } cases[] = {
        {1000, 500, 10, FILL_NONE, 20, false, {0, 0}, 0},
        {1000, 500, 10, FILL_NONE, 20, false, {1000, 0}, 1},
        {1000, 500, 10, FILL_NONE, 20, false, {0, -500}, 1},
        {1000, 500, 10, FILL_NONE, 20, false, {1015, 0}, 1},
        {1000, 500, 10, FILL_NONE, 20, false, {1030, 0}, 0},
        {1000, 500, 10, FILL_NONE, 20, false, {0, 530}, 0},
        {1000, 500, 10, FILL_NONE, 20, false, {970, 0}, 0},
        {1000, 500, 10, FILL_NONE, 20, false, {990, 0}, 1},
        {1000, 500, 10, FILL_NONE, 20, false, {900, 400}, 0},  // outside the curve, inside the bounds
        {1000, 500, 10, FILL_SOLID, 20, false, {0, 0}, 1},
        {1000, 500, 10, FILL_SOLID, 20, false, {900, 400}, 0},
        {1000, 500, 10, FILL_NONE, 20, true, {0, -500}, 2},
        {1000, 500, 10, FILL_NONE, 20, true, {1000, 0}, 3},
        {1000, 500, 10, FILL_NONE, 20, true, {0, 500}, 4},
        {1000, 500, 10, FILL_NONE, 20, true, {-1000, 0}, 5},
        // A small hollow circle is hit at its centre.
        {10, 10, 0, FILL_NONE, 20, false, {0, 0}, 1},
        {30, 10, 0, FILL_NONE, 20, false, {0, 0}, 1},
    };
    for (const auto& c : cases) {
        auto e = MakeEllipse({0, 0}, c.rx, c.ry, c.width, c.fill);
        if (c.selected) e->SetState(FIG_STATE_SELECTED);
        // No handle in the table lies at -1,-1, so the comparison below fails if HitTest leaves
        // the point unwritten.
        qrx::Point h{-1, -1};
        EXPECT_EQ(e->HitTest(c.p, c.tol, &h), c.hit) << c.rx << " " << c.p.x << "," << c.p.y;
        if (c.hit >= 2) {
            EXPECT_EQ(h, c.p);
        }
    }
}

// Plain selection needs the whole figure in the band, while touch needs contact with something
// painted. The middle band overlaps the bounds of the hollow ellipse yet meets nothing, so the
// bounds alone cannot decide.
TEST_F(EllipseTest, RubberBands) {
    auto hollow = MakeEllipse({0, 0}, 1000, 500, 20, FILL_NONE);
    auto filled = MakeEllipse({0, 0}, 1000, 500, 20, FILL_SOLID);
    const struct {
        qrx::Rect band;
        bool plain, touch, filledTouch;
    } cases[] = {
        {{-100, -100, 100, 100}, false, false, true},  // in the middle
        {{-1100, -600, 1100, 600}, true, true, true},
        {{900, -100, 1100, 100}, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hollow->MeetsSelectRect(c.band, false), c.plain) << c.band.left;
        EXPECT_EQ(hollow->MeetsSelectRect(c.band, true), c.touch) << c.band.left;
        EXPECT_EQ(filled->MeetsSelectRect(c.band, true), c.filledTouch) << c.band.left;
    }
}

TEST_F(EllipseTest, DrawsByPass) {
    // Draw puts back the context's earlier pen and brush, so these two lines close each drawing.
    const std::string restore = "SelectPen 0,0,0x000000\nSelectBrush solid,0xFFFFFF\n";
    // Handle boxes are 4 units across and lie inside the ellipse's rectangle, in the order top,
    // right, bottom, left: the right one spans 596 to 600.
    const std::string handles =
        "FillRect 498,450,502,454 solid,0xFF00FF\nFillRect 596,498,600,502 solid,0xFF00FF\n"
        "FillRect 498,546,502,550 solid,0xFF00FF\nFillRect 400,498,404,502 solid,0xFF00FF\n";
    // Flags 0 draw unselected figures and flags 1 selected ones; a figure outside its pass leaves
    // the log empty, without even a pen change. Width 0 selects pen style 5, the null pen.
    // FILL_SCREEN_COLOR fills only while the coloured display is on, and selection replaces the
    // colours but keeps the width.
    const struct {
        int width, fill;
        bool selected, colored, printing;
        int flags;
        std::string drawn;
    } cases[] = {
        {20, FILL_SOLID, false, false, false, 0,
         "SelectPen 0,20,0x0000FF\nSelectBrush solid,0x00FF00\nEllipse 400,450,600,550\n" + restore},
        {0, FILL_SOLID, false, false, false, 0,
         "SelectPen 5,0,0x000000\nSelectBrush solid,0x00FF00\nEllipse 400,450,600,550\n" + restore},
        {20, FILL_NONE, false, false, false, 0,
         "SelectPen 0,20,0x0000FF\nSelectBrush hollow\nEllipse 400,450,600,550\n" + restore},
        {20, FILL_SCREEN_COLOR, false, false, false, 0,
         "SelectPen 0,20,0x0000FF\nSelectBrush hollow\nEllipse 400,450,600,550\n" + restore},
        {20, FILL_SCREEN_COLOR, false, true, false, 0,
         "SelectPen 0,20,0x0000FF\nSelectBrush solid,0x00FF00\nEllipse 400,450,600,550\n" + restore},
        {20, FILL_SOLID, true, false, false, 1,
         "SelectPen 0,20,0xCC0000\nSelectBrush solid,0xDD00DD\nEllipse 400,450,600,550\n" + handles + restore},
        {20, FILL_SOLID, true, false, false, 0, ""},
        {20, FILL_SOLID, false, false, false, 2, ""},
        {20, FILL_SCREEN_ONLY, false, false, false, 0, ""},
        {20, FILL_SCREEN_ONLY, false, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        // env carries its settings from row to row, so both are set each time.
        env.Colored(c.colored);
        env.Printing(c.printing);
        auto e = MakeEllipse({500, 500}, 100, 50, c.width, c.fill);
        if (c.selected) e->SetState(FIG_STATE_SELECTED);
        qrx::RecordingDc dc;
        e->Draw(dc, c.flags, qrx::Rect{});
        EXPECT_EQ(dc.Text(), c.drawn) << "w" << c.width << " fill " << c.fill << " flags " << c.flags;
    }
}

// Bands select a brush but no pen, so the pen and drawing mode the caller chose stay in force. No
// band call stores its shape: each one starts again from radii 100,50.
TEST_F(EllipseTest, BandsUseTheCallersPen) {
    auto e = MakeEllipse({0, 0}, 100, 50, 20, FILL_SOLID);
    qrx::RecordingDc dc;
    dc.SelectPen(qrx::Pen::Solid(0, 1));
    dc.SetROP2(qrx::R2_NOT);
    // Drops the setup calls, so that the log begins with the band.
    dc.Clear();
    e->DrawMoveBand(dc, qrx::Point{0, -100}, 2, true);
    EXPECT_EQ(dc.Text(), "SelectBrush solid,0xDD00DD\nEllipse -100,-150,100,150\nSelectBrush solid,0xFFFFFF\n");
    dc.Clear();
    e->SetState(5);
    // The left handle goes 50 to the right: 100 - 50 = 50, and the other radius follows as 50 * 50
    // / 100 = 25.
    e->DrawResizeBand(dc, qrx::Point{50, 0}, 5, false);
    EXPECT_EQ(dc.Text(), "SelectBrush solid,0xDD00DD\nEllipse -50,-25,50,25\nSelectBrush solid,0xFFFFFF\n");
    dc.Clear();
    e->DrawMapBand(dc, qrx::Rect{0, 0, 400, 200}, qrx::Rect{0, 0, 800, 400});
    EXPECT_EQ(dc.Text(), "SelectBrush solid,0xDD00DD\nEllipse -200,-100,200,100\nSelectBrush solid,0xFFFFFF\n");
    EXPECT_EQ(dc.GetPen(), qrx::Pen::Solid(0, 1));
    auto m = MakeEllipse({100, 100}, 50, 20, 1, FILL_SOLID);
    // Both axes double: the centre goes from 100 to 200, the radii from 50 and 20 to 100 and 40.
    EXPECT_TRUE(m->ApplyMap(qrx::Rect{0, 0, 400, 200}, qrx::Rect{0, 0, 800, 400}));
    EXPECT_EQ(m->Centre(), (qrx::Point{200, 200}));
    EXPECT_EQ(m->RadiusX(), 100);
    EXPECT_EQ(m->RadiusY(), 40);
    // A target without width would leave a horizontal radius of 100 * 0 / 800 = 0, and the call
    // reports false.
    EXPECT_FALSE(m->ApplyMap(qrx::Rect{0, 0, 800, 400}, qrx::Rect{0, 0, 0, 400}));
    qrx::Rect r;
    EXPECT_FALSE(m->GetOutlineRect(r));
}

}  // namespace
