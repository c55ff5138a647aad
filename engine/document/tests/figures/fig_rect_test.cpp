#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"

namespace {

using figtest::Bytes;
using figtest::DrawEnv;
using figtest::Hex;

// Line and fill get different colours so that the recorded text tells them apart. CalcBounds
// follows SetFrame and the width because it needs both.
std::unique_ptr<GRCT_DATA> MakeRect(qrx::Rect frame, int width, int style, int fillKind) {
    auto r = std::make_unique<GRCT_DATA>();
    r->LineAttr()->color = 0x0000FF;
    r->LineAttr()->width = width;
    r->LineAttr()->style = style;
    r->FillAttr()->color = 0x00FF00;
    r->FillAttr()->kind = fillKind;
    r->SetFrame(frame);
    r->CalcBounds();
    return r;
}

// A frame figure of the pasted-picture kind, for the proportion-keeping resize.
class PictureLike : public GGG_RECT {
public:
    // Sets the frame directly and leaves the bounds alone; the tests use this class only for
    // ResizeRect, which is why drawing and picking are empty.
    explicit PictureLike(qrx::Rect f) : GGG_RECT(FIG_OLE) { frame_ = f; }
    void GetKindName(std::string& n) const override { n.clear(); }
    void Draw(qrx::Dc&, int, const qrx::Rect&) override {}
    int HitTest(qrx::Point, int, qrx::Point*) const override { return 0; }
    bool MeetsSelectRect(const qrx::Rect&, bool) const override { return false; }
    void CalcBounds() override { SetBounds(frame_); }
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<PictureLike>(*this); }
};

class RectTest : public ::testing::Test {
protected:
    // Clears the defaults on both sides of a test, since some tests change the width and fill that
    // new rectangles start with.
    void SetUp() override { FreeAttrDefaults(); }
    void TearDown() override { FreeAttrDefaults(); }
    DrawEnv env;
};

// Besides returning the bytes, fails when GetStoredSize does not match their number.
std::string Stored(GGG_DATA& f) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(f.Write(w), 0);
    EXPECT_EQ(f.GetStoredSize(), out.size());
    return out;
}

TEST_F(RectTest, StoredRecords) {
    auto r = MakeRect({10, 20, 1010, 520}, 20, 1, FILL_SOLID);
    // Flags 3 announce a line record (colour, width 14 00 = 20, style 1) and a fill record (colour
    // and kind), followed by the four frame edges: F2 03 is 1010 and 08 02 is 520.
    const char* bytes = "03 00 FF 00 00 00 14 00 01 00 00 FF 00 00 00 00 0A 00 14 00 F2 03 08 02";
    EXPECT_EQ(Hex(Stored(*r)), bytes);
    const std::string raw = Bytes(bytes);
    RecordReader in(raw);
    GRCT_DATA back(in);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(back.Frame(), (qrx::Rect{10, 20, 1010, 520}));
    // The bounds are not stored but worked out on reading: half of width 20 on each side turns 10
    // into 0 and 1010 into 1020.
    EXPECT_EQ(back.Bounds(), (qrx::Rect{0, 10, 1020, 530}));
    EXPECT_EQ(back.Kind(), FIG_RECT);

    // Without records: the frame alone, width 0.
    const std::string bare = Bytes("00 00 9C FF 9C FF 64 00 64 00");
    RecordReader in2(bare);
    GRCT_DATA plain(in2);
    EXPECT_TRUE(in2.ok());
    EXPECT_EQ(plain.Bounds(), (qrx::Rect{-100, -100, 100, 100}));
    EXPECT_FALSE(plain.LineAttr());
    qrx::Rect outline;
    // Without a line record there is no outline to hand out.
    EXPECT_FALSE(plain.GetOutlineRect(outline));
    EXPECT_EQ(Hex(Stored(plain)), "00 00 9C FF 9C FF 64 00 64 00");

    // Far coordinates stay at the edge of the stored range.
    plain.SetFrame({-40000, 0, 40000, 10});
    // -40000 becomes 00 80 = -32768 and 40000 becomes FF 7F = 32767. Cutting 40000 to 16 bits
    // instead would give -25536 and turn the frame inside out.
    EXPECT_EQ(Hex(Stored(plain)), "00 00 00 80 00 00 FF 7F 0A 00");

    // A record cut short leaves the reader failed.
    const std::string cut = Bytes("00 00 9C FF 9C FF 64");
    // Holds the flags, left, top and only half of right.
    RecordReader in3(cut);
    GRCT_DATA damaged(in3);
    EXPECT_FALSE(in3.ok());
}

TEST_F(RectTest, NewRectanglesAreNeverInvisible) {
    CreateMissingAttrDefaults();
    // These settings must precede the constructions below, as a rectangle takes over the defaults
    // when it is made.
    CurrentAttrDefaults().line->width = 0;
    CurrentAttrDefaults().fill->kind = FILL_NONE;
    GRCT_DATA hollow;
    EXPECT_EQ(hollow.StoredFlags(), 3u);
    // With no fill, a width of 0 would leave nothing to see, so it is raised to 1. The filled one
    // below keeps its 0.
    EXPECT_EQ(hollow.LineAttr()->width, 1);
    CurrentAttrDefaults().fill->kind = FILL_SOLID;
    GRCT_DATA filled;
    EXPECT_EQ(filled.LineAttr()->width, 0);
    GRCT_DATA at(qrx::Point{30, 40});
    EXPECT_EQ(at.Frame(), (qrx::Rect{30, 40, 30, 40}));
    // A rectangle made from a point has a frame of no size, and its bounds stay empty until
    // computed.
    EXPECT_EQ(at.Bounds(), qrx::Rect{});
    std::string name;
    at.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("四角"));
    qrx::Point ref;
    at.GetRefPoint(ref);
    EXPECT_EQ(ref, (qrx::Point{30, 40}));
}

TEST_F(RectTest, BoundsGrowByHalfTheLine) {
    // Half the width is rounded down: 7 adds 3 and 1 adds 0. Unlike a line figure, a rectangle
    // gets no extra unit.
    EXPECT_EQ(MakeRect({0, 0, 100, 100}, 7, 0, FILL_SOLID)->Bounds(), (qrx::Rect{-3, -3, 103, 103}));
    EXPECT_EQ(MakeRect({0, 0, 100, 100}, 1, 0, FILL_SOLID)->Bounds(), (qrx::Rect{0, 0, 100, 100}));
}

TEST_F(RectTest, EdgeMasks) {
    auto r = MakeRect({0, 0, 100, 50}, 1, 0, FILL_SOLID);
    // Each edge the point lies on adds its bit: 1 left, 2 top, 4 right, 8 bottom. A corner gives a
    // sum such as 4 + 8 = 12, and a point off the edges gives 0.
    const struct {
        qrx::Point p;
        int mask;
    } cases[] = {{{0, 0}, 3}, {{100, 0}, 6}, {{100, 50}, 12}, {{0, 50}, 9}, {{0, 20}, 1}, {{50, 50}, 8}, {{1, 1}, 0}};
    for (const auto& c : cases) EXPECT_EQ(r->EdgeMaskAt(c.p), c.mask) << c.p.x << "," << c.p.y;
    r->SetFrame({5, 5, 5, 5});
    // All four edges meet in a frame of no size, so every bit is set.
    EXPECT_EQ(r->EdgeMaskAt(qrx::Point{5, 5}), 15);
}

TEST_F(RectTest, HitTests) {
    // The inner rim is as deep as the larger of tolerance and half the line width: 30 here, so 975
    // hits and 969 misses. Outside, the bounds at -10 widened by 30 end at -40. With width 100 and
    // tolerance 10 the rim is 50 deep, so 45 hits. A solid fill makes the whole inside count.
    const struct {
        qrx::Rect frame;
        int width, fill, tol;
        bool selected;
        qrx::Point p;
        int hit;
    } cases[] = {
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, false, {500, 500}, 0},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, false, {25, 500}, 1},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, false, {975, 500}, 1},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, false, {969, 500}, 0},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, false, {-40, 500}, 1},  // bounds edge with the tolerance
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, false, {-41, 500}, 0},
        {{0, 0, 1000, 1000}, 20, FILL_SOLID, 30, false, {500, 500}, 1},
        {{0, 0, 1000, 1000}, 20, FILL_SOLID, 30, false, {25, 500}, 1},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, true, {0, 0}, 2},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, true, {1000, 0}, 3},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, true, {1000, 1000}, 4},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, true, {0, 1000}, 5},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, true, {30, 30}, 2},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, 30, true, {31, 31}, 0},
        {{0, 0, 1000, 1000}, 20, FILL_SOLID, 30, false, {0, 0}, 1},  // handles only when selected
        // Half the line width widens a small tolerance.
        {{0, 0, 1000, 1000}, 100, FILL_NONE, 10, false, {45, 500}, 1},
        // A thick line on a small frame leaves no hollow inside.
        {{0, 0, 40, 40}, 100, FILL_NONE, 0, false, {20, 20}, 1},
    };
    for (const auto& c : cases) {
        auto r = MakeRect(c.frame, c.width, 0, c.fill);
        if (c.selected) r->SetState(FIG_STATE_SELECTED);
        qrx::Point h{-1, -1};
        EXPECT_EQ(r->HitTest(c.p, c.tol, &h), c.hit) << c.p.x << "," << c.p.y << " w" << c.width;
        if (c.hit >= 2) {
            // Handles 2 to 5 run clockwise from the top left, so the code minus 2 is the index.
            // The position returned is the corner itself, even when the point tested was {30, 30}.
            const qrx::Point corners[4] = {{c.frame.left, c.frame.top},
                                           {c.frame.right, c.frame.top},
                                           {c.frame.right, c.frame.bottom},
                                           {c.frame.left, c.frame.bottom}};
            EXPECT_EQ(h, corners[c.hit - 2]);
        }
        // The corner output is optional, and leaving it out must not change the answer.
        EXPECT_EQ(r->HitTest(c.p, c.tol, nullptr), c.hit);
    }
}

TEST_F(RectTest, RubberBands) {
    // Without touch the band must enclose the figure. With touch an overlap is enough, except for
    // a band wholly inside a hollow frame; a line of 100 around a frame of 40 leaves no such
    // hollow.
    const struct {
        qrx::Rect frame;
        int width, fill;
        qrx::Rect band;
        bool plain, touch;
    } cases[] = {
        {{0, 0, 1000, 1000}, 20, FILL_NONE, {-20, -20, 1020, 1020}, true, true},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, {100, 100, 200, 200}, false, false},  // inside the hollow
        {{0, 0, 1000, 1000}, 20, FILL_NONE, {-50, 400, 50, 600}, false, true},    // across the border
        {{0, 0, 1000, 1000}, 20, FILL_SOLID, {100, 100, 200, 200}, false, true},
        {{0, 0, 1000, 1000}, 20, FILL_NONE, {2000, 0, 3000, 100}, false, false},
        {{0, 0, 40, 40}, 100, FILL_NONE, {10, 10, 20, 20}, false, true},  // no hollow to be inside
    };
    for (const auto& c : cases) {
        auto r = MakeRect(c.frame, c.width, 0, c.fill);
        EXPECT_EQ(r->MeetsSelectRect(c.band, false), c.plain) << c.band.left << "," << c.band.top;
        EXPECT_EQ(r->MeetsSelectRect(c.band, true), c.touch) << c.band.left << "," << c.band.top;
    }
}

TEST_F(RectTest, DragsByHandle) {
    // Handle 0 creates the rectangle from its start point, and shift makes it a square of the
    // larger side with the directions kept: {100, -30} becomes 100 by 100 upwards. Handle 1 moves
    // the whole, 2 to 5 one corner each, and 6 nothing. A corner dragged past the opposite one
    // swaps the edges: left 400 and right 300 become 300 to 400.
    const struct {
        qrx::Rect from;
        qrx::Point offset;
        int handle;
        bool shift;
        qrx::Rect to;
    } cases[] = {
        {{0, 0, 0, 0}, {100, -30}, 0, true, {0, -100, 100, 0}},
        {{0, 0, 0, 0}, {100, -30}, 0, false, {0, -30, 100, 0}},
        {{0, 0, 0, 0}, {-30, 100}, 0, true, {-100, 0, 0, 100}},
        {{0, 0, 0, 0}, {-50, -20}, 0, true, {-50, -50, 0, 0}},
        {{0, 0, 0, 0}, {40, 40}, 0, true, {0, 0, 40, 40}},
        {{100, 100, 300, 200}, {10, -20}, 1, false, {110, 80, 310, 180}},
        {{100, 100, 300, 200}, {10, 20}, 2, false, {110, 120, 300, 200}},
        {{100, 100, 300, 200}, {10, 20}, 3, false, {100, 120, 310, 200}},
        {{100, 100, 300, 200}, {10, 20}, 4, false, {100, 100, 310, 220}},
        {{100, 100, 300, 200}, {10, 20}, 5, false, {110, 100, 300, 220}},
        {{100, 100, 300, 200}, {10, 20}, 5, true, {110, 100, 300, 220}},
        {{100, 100, 300, 200}, {300, 200}, 2, false, {300, 200, 400, 300}},  // past the far corner
        {{100, 100, 300, 200}, {10, 20}, 6, false, {100, 100, 300, 200}},
    };
    for (const auto& c : cases) {
        auto r = MakeRect(c.from, 1, 0, FILL_SOLID);
        EXPECT_EQ(r->DragRect(c.offset, c.handle, c.shift), c.to) << c.handle << " " << c.offset.x;
        // DragRect has not changed the frame, so the same offset gives the same result here.
        // Reporting true does not mean a change: handle 6 moves nothing.
        EXPECT_TRUE(r->ApplyMove(c.offset, c.handle, c.shift));
        EXPECT_EQ(r->Frame(), c.to);
        // Width 1 adds nothing to the bounds, which is why they can be compared with the frame.
        EXPECT_EQ(r->Bounds(), c.to);
    }
    auto r = MakeRect({5, 5, 5, 5}, 1, 0, FILL_SOLID);
    // Only a frame with neither width nor height is refused; the next call gives it a height of 40
    // and passes although its width stays 0.
    EXPECT_FALSE(r->ApplyMove(qrx::Point{0, 0}, 0, false));
    EXPECT_TRUE(r->ApplyMove(qrx::Point{0, 40}, 0, false));
}

TEST_F(RectTest, ResizesByEdgeMask) {
    // A plain rectangle follows the dragged corner freely. A picture keeps its proportions unless
    // shift is held: {100, 100} on 100 by 50 asks for scales 2 and 3, and the smaller gives 200 by
    // 100. The corner opposite the dragged one stays put, so mask 3 by {-100, -100} ends at {-100,
    // -50, 100, 50}. A single edge moves only with shift.
    const struct {
        bool picture;
        qrx::Rect from;
        qrx::Point offset;
        int mask;
        bool shift;
        qrx::Rect to;
    } cases[] = {
        {false, {0, 0, 100, 50}, {100, 100}, 12, false, {0, 0, 200, 150}},
        {false, {0, 0, 100, 50}, {100, 100}, 12, true, {0, 0, 200, 150}},
        {true, {0, 0, 100, 50}, {100, 100}, 12, false, {0, 0, 200, 100}},
        {true, {0, 0, 100, 50}, {100, 100}, 12, true, {0, 0, 200, 150}},
        {false, {0, 0, 100, 50}, {10, 0}, 1, false, {0, 0, 100, 50}},
        {false, {0, 0, 100, 50}, {10, 0}, 1, true, {10, 0, 100, 50}},
        {false, {0, 0, 100, 50}, {10, 10}, 3, false, {10, 10, 100, 50}},
        {false, {0, 0, 100, 50}, {10, 10}, 9, false, {10, 0, 100, 60}},
        {false, {0, 0, 100, 50}, {10, 10}, 6, false, {0, 10, 110, 50}},
        {false, {0, 0, 100, 50}, {10, 10}, 15, false, {10, 10, 100, 50}},  // top-left wins
        {false, {0, 0, 100, 50}, {200, 0}, 9, false, {100, 0, 200, 50}},   // past the right edge
        {true, {0, 0, 100, 50}, {-100, -100}, 3, false, {-100, -50, 100, 50}},
        {true, {0, 0, 100, 50}, {-100, 50}, 9, false, {-100, 0, 100, 100}},
        {true, {0, 0, 100, 50}, {100, -50}, 6, false, {0, -50, 200, 50}},
        {true, {0, 0, 100, 50}, {-100, 0}, 9, false, {0, 0, 100, 50}},  // the smaller scale wins
        {true, {0, 0, 0, 50}, {100, 100}, 12, false, {0, 0, 0, 150}},   // no width to keep
        {true, {0, 0, 100, 0}, {100, 100}, 12, false, {0, 0, 200, 0}},  // no height to keep
        {true, {0, 0, 100, 50}, {10, 0}, 1, false, {0, 0, 100, 50}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<GGG_RECT> f;
        if (c.picture)
            f = std::make_unique<PictureLike>(c.from);
        else
            f = MakeRect(c.from, 1, 0, FILL_SOLID);
        EXPECT_EQ(f->ResizeRect(c.offset, c.mask, c.shift), c.to)
            << c.picture << " mask " << c.mask << " " << c.offset.x << "," << c.offset.y << " " << c.shift;
    }
    auto r = MakeRect({0, 0, 100, 40}, 1, 0, FILL_SOLID);
    // The width is now 0 but the height of 40 remains, so the resize is accepted; the next one
    // takes the height as well and is refused.
    EXPECT_TRUE(r->ApplyResize(qrx::Point{-100, 0}, 12, false));
    EXPECT_EQ(r->Frame(), (qrx::Rect{0, 0, 0, 40}));
    EXPECT_FALSE(r->ApplyResize(qrx::Point{0, -40}, 12, false));
}

TEST_F(RectTest, MapsBetweenGroupRectangles) {
    auto r = MakeRect({100, 100, 300, 200}, 1, 0, FILL_SOLID);
    qrx::RecordingDc dc;
    // The target is twice the source, so each edge doubles. Drawing the band must leave the frame
    // alone, since ApplyMap below starts from the same edges.
    r->DrawMapBand(dc, qrx::Rect{0, 0, 400, 200}, qrx::Rect{0, 0, 800, 400});
    EXPECT_EQ(dc.Text(), "Polyline 200,200 600,200 600,400 200,400 200,200\n");
    EXPECT_TRUE(r->ApplyMap(qrx::Rect{0, 0, 400, 200}, qrx::Rect{0, 0, 800, 400}));
    EXPECT_EQ(r->Frame(), (qrx::Rect{200, 200, 600, 400}));
    // Mapping into a point leaves a frame of no size, which a rectangle refuses, while a group end
    // answers true to it.
    EXPECT_FALSE(r->ApplyMap(qrx::Rect{0, 0, 800, 400}, qrx::Rect{0, 0, 0, 0}));
}

TEST_F(RectTest, DrawsByPassFillAndDisplay) {
    // Dashed sides are drawn as four separate lines, solid ones as one closed polyline.
    const std::string dashedSides =
        "MoveTo 0,0\nLineTo 100,0\nMoveTo 100,0\nLineTo 100,50\nMoveTo 100,50\nLineTo 0,50\nMoveTo 0,50\nLineTo 0,0\n";
    const std::string solidSides = "Polyline 0,0 100,0 100,50 0,50 0,0\n";
    const std::string restore = "SelectPen 0,0,0x000000\n";
    // The fill comes before the sides so that the line lies on top. FILL_SCREEN_COLOR fills only
    // on a colour screen and otherwise leaves the outline, while FILL_SCREEN_ONLY drops the whole
    // figure there. Width 0 draws no sides. Selected figures appear only with flags of 1 and
    // unselected ones only with 0.
    const struct {
        int fill, width, style;
        bool selected, colored, printing;
        int flags;
        std::string drawn;
    } cases[] = {
        {FILL_SOLID, 20, 1, false, false, false, 0,
         "SelectPen 1,20,0x0000FF\nFillRect 0,0,100,50 solid,0x00FF00\n" + dashedSides + restore},
        {FILL_SOLID, 20, 0, true, false, false, 1,
         "SelectPen 0,20,0xCC0000\nFillRect 0,0,100,50 solid,0xDD00DD\n" + solidSides + restore},
        {FILL_NONE, 20, 0, false, false, false, 0, "SelectPen 0,20,0x0000FF\n" + solidSides + restore},
        {FILL_SCREEN_COLOR, 20, 0, false, true, false, 0,
         "SelectPen 0,20,0x0000FF\nFillRect 0,0,100,50 solid,0x00FF00\n" + solidSides + restore},
        {FILL_SCREEN_COLOR, 20, 0, false, false, false, 0, "SelectPen 0,20,0x0000FF\n" + solidSides + restore},
        {FILL_SCREEN_COLOR, 20, 0, false, true, true, 0, "SelectPen 0,20,0x0000FF\n" + solidSides + restore},
        {FILL_SCREEN_COLOR, 20, 0, true, false, false, 1, "SelectPen 0,20,0xCC0000\n" + solidSides + restore},
        {FILL_SCREEN_ONLY, 20, 0, false, true, false, 0,
         "SelectPen 0,20,0x0000FF\nFillRect 0,0,100,50 solid,0x00FF00\n" + solidSides + restore},
        {FILL_SCREEN_ONLY, 20, 0, false, false, false, 0, ""},
        {FILL_SCREEN_ONLY, 20, 0, false, true, true, 0, ""},
        {FILL_SOLID, 0, 0, false, false, false, 0,
         "SelectPen 0,0,0x0000FF\nFillRect 0,0,100,50 solid,0x00FF00\n" + restore},
        {FILL_SOLID, 20, 0, true, false, false, 0, ""},  // selected: left to the selection pass
        {FILL_SOLID, 20, 0, false, false, false, 1, ""},
        {FILL_SOLID, 20, 0, false, false, false, 2, ""},  // data only
    };
    for (const auto& c : cases) {
        env.Colored(c.colored);
        env.Printing(c.printing);
        auto r = MakeRect({0, 0, 100, 50}, c.width, c.style, c.fill);
        if (c.selected) r->SetState(FIG_STATE_SELECTED);
        qrx::RecordingDc dc;
        r->Draw(dc, c.flags, qrx::Rect{});
        EXPECT_EQ(dc.Text(), c.drawn) << "fill " << c.fill << " sel " << c.selected << " flags " << c.flags;
        // Holds for cases that draw nothing too: the pen must be the initial one again.
        EXPECT_EQ(dc.GetPen(), qrx::Pen{});
    }
}

TEST_F(RectTest, SelectionFrameLiesOnePixelInside) {
    auto r = MakeRect({0, 0, 1440, 720}, 0, 0, FILL_SOLID);
    qrx::RecordingDc dc;
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    dc.SetViewportOrg(10, 20);
    // An unusual pen, so that the check at the end can tell a restored pen from a default one.
    dc.SelectPen(qrx::Pen::Solid(0x123456, 7));
    dc.Clear();
    r->DrawSelectionFrame(dc, r->Frame());
    // The frame covers pixels 10 to 106 by 20 to 68, and one pixel inside gives 11 to 105 by 21 to
    // 67. It is drawn in plain pixel coordinates between save and restore, so mapping, origin and
    // pen all return to what they were.
    EXPECT_EQ(dc.Text(),
              "SaveDC\nSetMapMode 1\nSetWindowOrg 0,0\nSetViewportOrg 0,0\nSelectPen 0,1,0xCC0000\n"
              "Polyline 11,21 105,21 105,67 11,67 11,21\nRestoreDC -1\n");
    EXPECT_EQ(dc.GetMapMode(), qrx::MM_ANISOTROPIC);
    EXPECT_EQ(dc.GetViewportOrg(), (qrx::Point{10, 20}));
    EXPECT_EQ(dc.GetViewportExt(), (qrx::Size{96, 96}));
    EXPECT_EQ(dc.GetPen(), qrx::Pen::Solid(0x123456, 7));

    // Bands: the selection frame without a line, the outline with one.
    dc.Clear();
    r->DrawMoveBand(dc, qrx::Point{1440, 0}, 1, false);
    // 1440 units to the right are 96 pixels, taking 11 to 107 and 105 to 201.
    EXPECT_NE(dc.Text().find("Polyline 107,21 201,21 201,67 107,67 107,21\n"), std::string::npos) << dc.Text();
    auto lined = MakeRect({0, 0, 100, 50}, 20, 0, FILL_SOLID);
    qrx::RecordingDc dc2;
    lined->DrawMoveBand(dc2, qrx::Point{10, 10}, 1, false);
    // With a line the band is the bare outline in page units, and no pen is selected for it.
    EXPECT_EQ(dc2.Text(), "Polyline 10,10 110,10 110,60 10,60 10,10\n");
    dc2.Clear();
    lined->DrawResizeBand(dc2, qrx::Point{10, 10}, 12, false);
    EXPECT_EQ(dc2.Text(), "Polyline 0,0 110,0 110,60 0,60 0,0\n");
    qrx::Rect outline;
    EXPECT_TRUE(lined->GetOutlineRect(outline));
    EXPECT_EQ(outline, (qrx::Rect{0, 0, 100, 50}));
}

TEST_F(RectTest, BevelByStyle) {
    auto r = MakeRect({0, 0, 1000, 600}, 1, 0, FILL_SOLID);
    // Each stroke is 30 wide. The outer ones run 15 inside the frame, so they just reach its edge,
    // and the inner ones lie another 15 further in. Top and left are drawn first, then bottom and
    // right from the inside out; only the inner top and left stroke depends on the style.
    auto bevel = [](const char* light) {
        return std::string("SelectPen 0,30,0xC0C0C0\nMoveTo 15,15\nLineTo 985,15\nMoveTo 15,15\nLineTo 15,585\n") +
               "SelectPen 0,30," + light + "\nMoveTo 30,30\nLineTo 970,30\nMoveTo 30,30\nLineTo 30,570\n" +
               "SelectPen 0,30,0x808080\nMoveTo 970,570\nLineTo 30,570\nMoveTo 970,570\nLineTo 970,30\n" +
               "SelectPen 0,30,0x000000\nMoveTo 985,585\nLineTo 15,585\nMoveTo 985,585\nLineTo 985,15\n" +
               "SelectPen 0,0,0x000000\n";
    };
    // Style 3 looks like style 0, and -1 means no bevel, so not even a pen is selected.
    const struct {
        int style;
        std::string drawn;
    } cases[] = {
        {0, bevel("0xFFFFFF")}, {1, bevel("0xFF8080")}, {2, bevel("0x00FF00")}, {3, bevel("0xFFFFFF")}, {-1, ""}};
    for (const auto& c : cases) {
        qrx::RecordingDc dc;
        r->DrawBevel(dc, c.style);
        EXPECT_EQ(dc.Text(), c.drawn) << c.style;
    }
}

TEST_F(RectTest, InvalidatesItsBoundsAndAPixel) {
    figtest::InvalidationRecorder rec;
    auto r = MakeRect({0, 0, 1440, 1440}, 30, 0, FILL_SOLID);
    qrx::RecordingDc dc;
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    r->Invalidate(3, dc);
    // A first argument of 0 asks for nothing, so only the call before it is recorded.
    r->Invalidate(0, dc);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].rect, (qrx::Rect{-2, -2, 98, 98}));  // bounds -15..1455 are -1..97 pixels
    // Clone returns the base type; the cast holds because the source is a GRCT_DATA. The copy
    // brings its bounds along without a call to CalcBounds.
    std::unique_ptr<GGG_DATA> copy = r->Clone();
    EXPECT_EQ(static_cast<GRCT_DATA&>(*copy).Frame(), r->Frame());
    EXPECT_EQ(copy->Bounds(), r->Bounds());
}

}  // namespace
