/*
 * Checks the straight line figure from its stored bytes through creation, dragging, resizing and
 * picking to its drawing calls. A line is two ends plus a line record whose style holds the dash
 * kind in the low byte and the arrow type in the high byte. DragEnds computes where the ends would
 * go, and ApplyMove stores that result and reports false when the ends meet. The attribute
 * defaults are shared by all figures, so the fixture frees them before and after each test.
 * Expected drawing is compared as the text a recording device context collects.
 */
#include "engine/document/figures/fig_line.h"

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

// Ends and width have to be set before CalcBounds, since the bounds are derived from both and from
// the arrow style.
std::unique_ptr<GLIN_DATA> MakeLine(qrx::Point a, qrx::Point b, int width, int style) {
    auto l = std::make_unique<GLIN_DATA>();
    l->LineAttr()->color = 0x0000FF;
    l->LineAttr()->width = width;
    l->LineAttr()->style = style;
    l->SetEnds(a, b);
    l->CalcBounds();
    return l;
}

// Size and content are checked together: the announced size must equal the number of bytes Write
// appended.
std::string Stored(GGG_DATA& f) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(f.Write(w), 0);
    EXPECT_EQ(f.GetStoredSize(), out.size());
    return out;
}

class LineTest : public ::testing::Test {
protected:
    // Defaults changed by one test would otherwise decide the width and style of lines made in the
    // next.
    void SetUp() override { FreeAttrDefaults(); }
    void TearDown() override { FreeAttrDefaults(); }
    DrawEnv env;
};

TEST_F(LineTest, StoredRecord) {
    auto l = MakeLine({10, 20}, {300, -40}, 20, 0x0301);
    l->LineAttr()->color = 0xFF0000;
    // Flags 01 00, colour 00 00 FF 00, width 14 00 = 20, style 01 03 = 0x0301, then the ends as
    // signed 16-bit values: 2C 01 is 300 and D8 FF is -40.
    const char* bytes = "01 00 00 00 FF 00 14 00 01 03 0A 00 14 00 2C 01 D8 FF";
    EXPECT_EQ(Hex(Stored(*l)), bytes);
    const std::string raw = Bytes(bytes);
    RecordReader in(raw);
    GLIN_DATA back(in);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back.First(), (qrx::Point{10, 20}));
    EXPECT_EQ(back.Second(), (qrx::Point{300, -40}));
    EXPECT_EQ(back.Bounds(), l->Bounds());
    EXPECT_EQ(Hex(Stored(back)), bytes);

    // Stops after the x of the first end, so three of the four coordinates cannot be read.
    const std::string cut = Bytes("01 00 00 00 FF 00 14 00 01 03 0A 00");
    RecordReader in2(cut);
    GLIN_DATA damaged(in2);
    EXPECT_FALSE(in2.ok());
}

TEST_F(LineTest, NewLines) {
    // SetUp has freed the defaults, so they must be created before the pointers below are used.
    CreateMissingAttrDefaults();
    CurrentAttrDefaults().line->width = 0;
    CurrentAttrDefaults().line->style = 0x0200;
    GLIN_DATA at(qrx::Point{50, 60});
    EXPECT_EQ(at.StoredFlags(), 1u);
    EXPECT_FALSE(at.FillAttr());
    // A default width of 0 is raised to 1, as a line of no width would draw neither segment nor
    // heads.
    EXPECT_EQ(at.LineAttr()->width, 1);
    EXPECT_EQ(at.First(), (qrx::Point{50, 60}));
    EXPECT_EQ(at.Second(), (qrx::Point{50, 60}));
    // Both ends coincide, so the box is the arrow's reach of 201 around one point.
    EXPECT_EQ(at.Bounds(), (qrx::Rect{50 - 201, 60 - 201, 50 + 201, 60 + 201}));
    std::string name;
    at.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("直線"));
    qrx::Point ref;
    at.GetRefPoint(ref);
    EXPECT_EQ(ref, (qrx::Point{50, 60}));
}

TEST_F(LineTest, BoundsCoverWidthAndHeads) {
    // Plain lines grow by half the width, rounded down, plus 1: 20 gives 11 and 7 gives 4. An
    // arrow type from the table reaches farther, 201 at width 1 and 171 at width 20, but width 0
    // has no heads and grows by 1 only. Type 6 counts as no arrow.
    const struct {
        int width, style;
        qrx::Rect bounds;
    } cases[] = {
        {1, 0x0300, {-201, -201, 1201, 201}}, {0, 0x0300, {-1, -1, 1001, 1}},     {20, 0x0200, {-171, -171, 1171, 171}},
        {20, 0x0000, {-11, -11, 1011, 11}},   {20, 0x0600, {-11, -11, 1011, 11}},  // no such arrow
        {7, 0x0000, {-4, -4, 1004, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeLine({0, 0}, {1000, 0}, c.width, c.style)->Bounds(), c.bounds) << c.width << "/" << c.style;
}

TEST_F(LineTest, CreationDragSnapsWithShift) {
    // Handle 0 is the drag that creates the line. With shift, a smaller component of at most half
    // the larger one is dropped: {100, 50} becomes {100, 0}. Above that the line goes diagonal
    // with the smaller length and both signs kept: {51, 100} becomes {51, 51}.
    const struct {
        qrx::Point offset;
        bool shift;
        qrx::Point end;
    } cases[] = {
        {{100, 30}, true, {100, 0}},   {{100, 60}, true, {60, 60}},    {{30, 100}, true, {0, 100}},
        {{-100, 60}, true, {-60, 60}}, {{100, 50}, true, {100, 0}},    {{50, 100}, true, {0, 100}},
        {{51, 100}, true, {51, 51}},   {{-30, -100}, true, {0, -100}}, {{-100, -99}, true, {-99, -99}},
        {{0, 0}, true, {0, 0}},        {{100, 30}, false, {100, 30}},
    };
    for (const auto& c : cases) {
        auto l = MakeLine({0, 0}, {0, 0}, 1, 0);
        EXPECT_EQ(l->DragEnds(c.offset, 0, c.shift).second, c.end) << c.offset.x << "," << c.offset.y;
        // A line whose ends still coincide after the drag is reported as false.
        EXPECT_EQ(l->ApplyMove(c.offset, 0, c.shift), !(c.end == qrx::Point{0, 0}));
        EXPECT_EQ(l->First(), (qrx::Point{0, 0}));
        EXPECT_EQ(l->Second(), c.end);
    }
}

TEST_F(LineTest, HandleDrags) {
    // Handle 2 drags the first end, 3 the second, 1 both, and 4 neither. Shift matters only for
    // level or upright lines, where the other end follows across the line: dragging {0, 0} by {10,
    // 5} takes {100, 0} to {100, 5}.
    const struct {
        qrx::Point a, b, offset;
        int handle;
        bool shift;
        qrx::Point a2, b2;
    } cases[] = {
        {{0, 0}, {100, 0}, {10, 5}, 2, true, {10, 5}, {100, 5}},  // a horizontal line stays so
        {{0, 0}, {100, 0}, {10, 5}, 2, false, {10, 5}, {100, 0}},
        {{0, 0}, {0, 100}, {7, 3}, 3, true, {7, 0}, {7, 103}},  // a vertical one too
        {{0, 0}, {100, 50}, {7, 3}, 3, true, {0, 0}, {107, 53}},
        {{0, 0}, {100, 50}, {7, 3}, 1, false, {7, 3}, {107, 53}},
        {{0, 0}, {100, 50}, {7, 3}, 4, false, {0, 0}, {100, 50}},
    };
    for (const auto& c : cases) {
        auto l = MakeLine(c.a, c.b, 1, 0);
        GLIN_DATA::Ends e = l->DragEnds(c.offset, c.handle, c.shift);
        EXPECT_EQ(e.first, c.a2) << c.handle;
        EXPECT_EQ(e.second, c.b2) << c.handle;
    }
    auto l = MakeLine({0, 0}, {100, 0}, 1, 0);
    EXPECT_FALSE(l->ApplyMove(qrx::Point{100, 0}, 2, false));  // both ends together
}

TEST_F(LineTest, ResizesByEdgeMask) {
    // Mask 3 carries the first end and 12 the second. A mask that names no corner moves nothing
    // without shift, yet the call still reports true; with shift each named edge moves in its own
    // direction, so mask 10 changes only the y values.
    const struct {
        int mask;
        bool shift;
        qrx::Point a2, b2;
    } cases[] = {
        {3, false, {10, 20}, {100, 50}}, {12, false, {0, 0}, {110, 70}}, {15, false, {10, 20}, {110, 70}},
        {1, false, {0, 0}, {100, 50}},   {1, true, {10, 0}, {100, 50}},  {10, true, {0, 20}, {100, 70}},
    };
    for (const auto& c : cases) {
        auto l = MakeLine({0, 0}, {100, 50}, 1, 0);
        EXPECT_TRUE(l->ApplyResize(qrx::Point{10, 20}, c.mask, c.shift));
        EXPECT_EQ(l->First(), c.a2) << c.mask << c.shift;
        EXPECT_EQ(l->Second(), c.b2) << c.mask << c.shift;
    }
    auto l = MakeLine({0, 0}, {100, 50}, 1, 0);
    // The mask is taken from the box around the line, so {0, 50} and {100, 0} count as corners
    // although the line does not pass through them.
    const struct {
        qrx::Point p;
        int mask;
    } masks[] = {{{0, 0}, 3}, {{100, 50}, 12}, {{0, 50}, 9}, {{100, 0}, 6}, {{1, 1}, 0}};
    for (const auto& m : masks) EXPECT_EQ(l->EdgeMaskAt(m.p), m.mask);
    // The second end lands on the first, which leaves no line.
    EXPECT_FALSE(l->ApplyResize(qrx::Point{-100, -50}, 12, false));
}

TEST_F(LineTest, HitTests) {
    // A point must lie within the tolerance of the line and also within the bounds widened by it.
    // At width 1 the bounds end at 1001, so with tolerance 20 the limit is 1021: 1015 hits and
    // 1030 misses. The diagonal point {-500, -440} lies about 42 from its line and misses.
    const struct {
        qrx::Point a, b;
        int width;
        bool selected;
        qrx::Point p;
        int tol, hit;
    } cases[] = {
        // vertical
        {{100, 0}, {100, 1000}, 1, false, {110, 500}, 20, 1},
        {{100, 0}, {100, 1000}, 1, false, {121, 500}, 20, 0},
        {{100, 0}, {100, 1000}, 1, false, {100, 1030}, 20, 0},  // on the extension, past the bounds
        {{100, 0}, {100, 1000}, 1, false, {100, 1015}, 20, 1},  // within the bounds' tolerance
        // horizontal
        {{0, 50}, {1000, 50}, 1, false, {500, 31}, 20, 1},
        {{0, 50}, {1000, 50}, 1, false, {500, 29}, 20, 0},
        {{0, 50}, {1000, 50}, 1, false, {500, 70}, 20, 1},  // the box's top edge is in it
        {{0, 50}, {1000, 50}, 1, false, {500, 71}, 20, 0},
        // a thick line widens the tolerance to half its width
        {{0, 50}, {1000, 50}, 100, false, {500, 100}, 5, 1},
        {{0, 50}, {1000, 50}, 100, false, {500, 101}, 5, 0},
        // diagonal, negative coordinates
        {{-1000, -1000}, {0, 0}, 1, false, {-500, -490}, 20, 1},
        {{-1000, -1000}, {0, 0}, 1, false, {-500, -440}, 20, 0},
        {{-1000, 0}, {0, -1000}, 1, false, {-510, -500}, 20, 1},
        // handles of a selected line
        {{0, 0}, {1000, 500}, 1, true, {5, -5}, 10, 2},
        {{0, 0}, {1000, 500}, 1, true, {1000, 500}, 10, 3},
        {{0, 0}, {1000, 500}, 1, false, {0, 0}, 10, 1},
    };
    for (const auto& c : cases) {
        auto l = MakeLine(c.a, c.b, c.width, 0);
        if (c.selected) l->SetState(FIG_STATE_SELECTED);
        // No end in the table is {-1, -1}, so a handle position left unset would show. The result
        // must be the exact end, not the point tested: {5, -5} gives {0, 0}.
        qrx::Point h{-1, -1};
        EXPECT_EQ(l->HitTest(c.p, c.tol, &h), c.hit) << c.p.x << "," << c.p.y;
        if (c.hit == 2) {
            EXPECT_EQ(h, c.a);
        }
        if (c.hit == 3) {
            EXPECT_EQ(h, c.b);
        }
    }
}

TEST_F(LineTest, RubberBands) {
    auto l = MakeLine({0, 0}, {1000, 1000}, 1, 0);
    // The third band lies in the line's box but has x up to 300 and y from 600, so the line y = x
    // never enters it; testing boxes alone would accept it.
    const struct {
        qrx::Rect band;
        bool plain, touch;
    } cases[] = {
        {{-10, -10, 1010, 1010}, true, true},
        {{400, 400, 600, 600}, false, true},  // across the middle
        {{0, 600, 300, 1000}, false, false},  // beside it, within the bounds
        {{2000, 0, 3000, 100}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l->MeetsSelectRect(c.band, false), c.plain) << c.band.left << "," << c.band.top;
        EXPECT_EQ(l->MeetsSelectRect(c.band, true), c.touch) << c.band.left << "," << c.band.top;
    }
}

TEST_F(LineTest, ArrowGeometry) {
    // Coinciding points have no direction, so the start is returned. Otherwise the result lies the
    // given distance along the way: {300, 400} is 500 long, and 100 of it is {60, 80}. A negative
    // distance goes the opposite way.
    EXPECT_EQ(ArrowWingPoint({5, 5}, {5, 5}, 100), (qrx::Point{5, 5}));
    EXPECT_EQ(ArrowWingPoint({0, 0}, {300, 400}, 100), (qrx::Point{60, 80}));
    EXPECT_EQ(ArrowWingPoint({0, 0}, {-300, -400}, 100), (qrx::Point{-60, -80}));
    EXPECT_EQ(ArrowWingPoint({0, 0}, {300, 400}, -100), (qrx::Point{-60, -80}));
    EXPECT_EQ(ArrowWingPoint({10, 10}, {10, 500}, 50), (qrx::Point{10, 60}));
    // A wing is 200 long and runs twice as far along the line as across it: 178.9 and 89.4, cut to
    // 178 and 89. The middle point lies between the wings on the line itself.
    ArrowHead h = ArrowHeadPoints({0, 0}, {1000, 0}, 200);
    EXPECT_EQ(h.wing1, (qrx::Point{178, -89}));
    EXPECT_EQ(h.wing2, (qrx::Point{178, 89}));
    EXPECT_EQ(h.mid, (qrx::Point{178, 0}));
    h = ArrowHeadPoints({1000, 0}, {0, 0}, 200);
    EXPECT_EQ(h.wing1, (qrx::Point{822, 89}));
    EXPECT_EQ(h.wing2, (qrx::Point{822, -89}));
    h = ArrowHeadPoints({0, 0}, {0, 0}, 200);
    EXPECT_EQ(h.wing1, (qrx::Point{0, 0}));
}

TEST_F(LineTest, DrawsSegmentAndHeadsByPass) {
    const std::string restorePen = "SelectPen 0,0,0x000000\n";
    const std::string restoreBrush = "SelectBrush solid,0xFFFFFF\n";
    // Types 2 and 3 are open strokes, 4 and 5 filled triangles. The odd ones have heads at both
    // ends, the second end's first; the even ones only at the first end. The pen is put back here
    // only when no segment was drawn before; otherwise the segment's own restore follows the
    // brush.
    auto heads = [&](const char* colour, int type, bool penChanges) {
        std::string s = std::string("SelectPen 0,1,") + colour + "\nSelectBrush solid," + colour + "\n";
        if (type == 3) s += "MoveTo 1000,0\nLineTo 822,89\nMoveTo 1000,0\nLineTo 822,-89\n";
        if (type == 2 || type == 3) s += "MoveTo 0,0\nLineTo 178,-89\nMoveTo 0,0\nLineTo 178,89\n";
        if (type == 5) s += "Polygon 822,89 1000,0 822,-89\n";
        if (type == 4 || type == 5) s += "Polygon 178,-89 0,0 178,89\n";
        if (penChanges) s += restorePen;
        return s + restoreBrush;
    };
    const std::string segment = "SelectPen 0,1,0x0000FF\nMoveTo 0,0\nLineTo 1000,0\n";
    const std::string selSegment = "SelectPen 0,1,0xCC0000\nMoveTo 0,0\nLineTo 1000,0\n";
    // The segment belongs to the pass that matches the selected state, but heads are drawn in both
    // passes, in that pass's colour. When printing, a selected line keeps its own colour, and
    // flags of 2 draw nothing.
    const struct {
        int style;
        bool selected, printing;
        int flags;
        std::string drawn;
    } cases[] = {
        {0x0300, false, false, 0, segment + heads("0x0000FF", 3, false) + restorePen},
        {0x0200, false, false, 0, segment + heads("0x0000FF", 2, false) + restorePen},
        {0x0400, false, false, 0, segment + heads("0x0000FF", 4, false) + restorePen},
        {0x0500, false, false, 0, segment + heads("0x0000FF", 5, false) + restorePen},
        {0x0000, false, false, 0, segment + restorePen},
        // A selected line in the normal pass: heads only, in its own colour.
        {0x0300, true, false, 0, heads("0x0000FF", 3, true)},
        // An unselected one in the selection pass: heads in the selection colour.
        {0x0300, false, false, 1, heads("0xCC0000", 3, true)},
        {0x0300, true, false, 1, selSegment + heads("0xCC0000", 3, false) + restorePen},
        // On paper the heads keep the line colour.
        {0x0300, true, true, 1,
         "SelectPen 0,1,0x0000FF\nMoveTo 0,0\nLineTo 1000,0\n" + heads("0x0000FF", 3, false) + restorePen},
        {0x0300, false, false, 2, ""},
    };
    for (const auto& c : cases) {
        env.Printing(c.printing);
        auto l = MakeLine({0, 0}, {1000, 0}, 1, c.style);
        if (c.selected) l->SetState(FIG_STATE_SELECTED);
        qrx::RecordingDc dc;
        l->Draw(dc, c.flags, qrx::Rect{});
        EXPECT_EQ(dc.Text(), c.drawn) << std::hex << c.style << " sel " << c.selected << " flags " << c.flags;
        // Whichever branch ran, the context must come back with its initial pen and brush.
        EXPECT_EQ(dc.GetPen(), qrx::Pen{});
        EXPECT_EQ(dc.GetBrush(), qrx::Brush{});
    }
}

TEST_F(LineTest, DashedByDevicePenOrByPattern) {
    // At width 1 the device pen makes the dashes in one stroke. At width 20 the pattern is laid
    // out by hand, 100 on and 62 off: dashes start at 0 and 162, and the next would start at 324,
    // past the end at 300.
    auto thin = MakeLine({0, 0}, {300, 0}, 1, 1);
    qrx::RecordingDc dc;
    thin->Draw(dc, 0, qrx::Rect{});
    EXPECT_EQ(dc.Text(), "SelectPen 1,1,0x0000FF\nMoveTo 0,0\nLineTo 300,0\nSelectPen 0,0,0x000000\n");
    auto wide = MakeLine({0, 0}, {300, 0}, 20, 1);
    qrx::RecordingDc dc2;
    wide->Draw(dc2, 0, qrx::Rect{});
    EXPECT_EQ(dc2.Text(),
              "SelectPen 1,20,0x0000FF\nMoveTo 0,0\nLineTo 100,0\nMoveTo 162,0\nLineTo 262,0\n"
              "SelectPen 0,0,0x000000\n");
    auto none = MakeLine({0, 0}, {300, 0}, 0, 0x0300);
    qrx::RecordingDc dc3;
    none->Draw(dc3, 0, qrx::Rect{});
    EXPECT_EQ(dc3.Text(), "SelectPen 0,0,0x0000FF\nSelectPen 0,0,0x000000\n");  // no segment, no heads
}

TEST_F(LineTest, BandsUseTheLinePen) {
    auto l = MakeLine({0, 0}, {1000, 0}, 1, 0x0200);
    qrx::RecordingDc dc;
    dc.SetROP2(qrx::R2_XORPEN);
    dc.Clear();
    // Handle 1 shifts both ends by 100, and the wings follow to 100 - 89 = 11 and 100 + 89 = 189.
    // The caller's XOR mode must survive the drawing.
    l->DrawMoveBand(dc, qrx::Point{0, 100}, 1, false);
    EXPECT_EQ(dc.Text(),
              "SelectPen 0,1,0x0000FF\nMoveTo 0,100\nLineTo 1000,100\n"
              "SelectPen 0,1,0x0000FF\nSelectBrush solid,0x0000FF\n"
              "MoveTo 0,100\nLineTo 178,11\nMoveTo 0,100\nLineTo 178,189\n"
              "SelectBrush solid,0xFFFFFF\nSelectPen 0,0,0x000000\n");
    EXPECT_EQ(dc.GetROP2(), qrx::R2_XORPEN);
    dc.Clear();
    l->DrawResizeBand(dc, qrx::Point{0, 100}, 12, false);
    EXPECT_NE(dc.Text().find("MoveTo 0,0\nLineTo 1000,100\n"), std::string::npos) << dc.Text();
    dc.Clear();
    // Halving the width takes x from 1000 to 500. The band leaves the line as it was, or ApplyMap
    // below would reach 250 instead.
    l->DrawMapBand(dc, qrx::Rect{0, 0, 1000, 10}, qrx::Rect{0, 0, 500, 10});
    EXPECT_NE(dc.Text().find("MoveTo 0,0\nLineTo 500,0\n"), std::string::npos) << dc.Text();
    EXPECT_TRUE(l->ApplyMap(qrx::Rect{0, 0, 1000, 10}, qrx::Rect{0, 0, 500, 10}));
    EXPECT_EQ(l->Second(), (qrx::Point{500, 0}));
    // A target of no width puts both ends on x = 0, and the collapse is reported as false.
    EXPECT_FALSE(l->ApplyMap(qrx::Rect{0, 0, 500, 10}, qrx::Rect{0, 0, 0, 10}));
    qrx::Rect r;
    EXPECT_FALSE(l->GetOutlineRect(r));
}

TEST_F(LineTest, EndMarksInvertFivePixels) {
    auto l = MakeLine({0, 0}, {1440, 0}, 1, 0);
    qrx::RecordingDc dc;
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    dc.Clear();
    GLIN_DATA::InvertEndMarks(*l, dc);
    // Five pixels are 75 units, laid off on each side of an end, so the second mark runs from 1440
    // - 75 to 1440 + 75.
    EXPECT_EQ(dc.Text(), "InvertRect -75,-75,75,75\nInvertRect 1365,-75,1515,75\n");
}

}  // namespace
