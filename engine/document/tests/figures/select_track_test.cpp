// Dragging the selection: the hit test that starts a drag (every handle),
// the bands (what they draw, that drawing them twice takes them back, and
// the devices that cannot), and moving, resizing and scaling.
#include <functional>
#include <vector>

#include "engine/document/tests/figures/select_fixture.h"
#include "platform/gdi/image_dc.h"

namespace {

using namespace seltest;

// The low five bits of each figure's state, in list order. TrackHitTest sets 0x10 on a figure
// whose handle was hit and puts the handle in the four bits below it. A selected figure without
// marks gives 0, so the selection flag lies outside the mask.
std::vector<unsigned> TrackBits(const GGG_LIST& l) {
    std::vector<unsigned> bits;
    for (int i = 0; i < l.Count(); ++i) bits.push_back(l.At(i)->State() & 0x1F);
    return bits;
}

// Takes the group starts and ends along with the members, as a group needs to be selected whole
// before its own handles answer.
void SelectAll(GGG_LIST& l) {
    for (int i = 0; i < l.Count(); ++i) Select(l.At(i));
}

class SelectTrack : public SelectTest {};

// In the rectangle rows the handle bits are 0x1 at both left corners, 0x2 at both top ones, 0x4 at
// both right ones and 0x8 at both bottom ones, so top-left gives 0x13 and bottom-right 0x1C. An
// ellipse counts its handles instead, clockwise from 2 at the top to 5 at the left.
TEST_F(SelectTrack, TrackHitTestAtEveryHandle) {
    const auto rect = [](GGG_LIST& l) { Select(AddRect(l, {100, 100, 300, 200})); };
    const auto line = [](GGG_LIST& l) { Select(AddLine(l, {100, 100}, {300, 300})); };
    const auto ellipse = [](GGG_LIST& l) { Select(AddEllipse(l, {200, 200}, 100, 50)); };
    // The group's rectangle runs from {100, 100} to {600, 300}. Its top-left corner is also a
    // corner of the first member, and the group's handle has to win there: the answer is
    // TRACK_SCALE. The marks go on the group end at index 3.
    const auto group = [](GGG_LIST& l) {
        StartGroup(l);
        AddRect(l, {100, 100, 300, 200});
        AddRect(l, {400, 100, 600, 300});
        EndGroup(l);
        SelectAll(l);
    };
    // The two rectangles meet at {200, 100}, so a single hit must mark both: the top-right corner
    // of the first and the top-left corner of the second.
    const auto shared = [](GGG_LIST& l) {
        Select(AddRect(l, {100, 100, 200, 200}));
        Select(AddRect(l, {200, 100, 300, 200}));
    };
    // Handed in as the anchor beforehand, so a row shows whether TrackHitTest wrote to it. A miss
    // leaves it alone, and so does a hit on a group's border.
    const qrx::Point kUntouched{-1, -1};
    // For a handle the anchor is the exact handle position, not the point clicked: {598, 302}
    // gives {600, 300}. For a move it is the figure's own reference point, such as the top-left
    // corner of a rectangle, the first end of a line or the centre of an ellipse.
    struct Case {
        const char* name;
        std::function<void(GGG_LIST&)> build;
        qrx::Point p;
        int answer;
        qrx::Point anchor;
        std::vector<unsigned> bits;
        int groupStart, groupEnd;
    } cases[] = {
        {"rect top-left", rect, {100, 100}, TRACK_RESIZE, {100, 100}, {0x13}, -1, -1},
        {"rect near top-left", rect, {103, 97}, TRACK_RESIZE, {100, 100}, {0x13}, -1, -1},
        {"rect top-right", rect, {300, 100}, TRACK_RESIZE, {300, 100}, {0x16}, -1, -1},
        {"rect bottom-right", rect, {300, 200}, TRACK_RESIZE, {300, 200}, {0x1C}, -1, -1},
        {"rect bottom-left", rect, {100, 200}, TRACK_RESIZE, {100, 200}, {0x19}, -1, -1},
        {"rect outline", rect, {200, 100}, TRACK_MOVE, {100, 100}, {0}, -1, -1},
        {"rect hollow inside", rect, {200, 150}, TRACK_NONE, kUntouched, {0}, -1, -1},
        {"line first end", line, {100, 100}, TRACK_RESIZE, {100, 100}, {0x13}, -1, -1},
        {"line second end", line, {300, 300}, TRACK_RESIZE, {300, 300}, {0x1C}, -1, -1},
        {"line middle", line, {200, 200}, TRACK_MOVE, {100, 100}, {0}, -1, -1},
        {"ellipse top", ellipse, {200, 150}, TRACK_RESIZE, {200, 150}, {0x12}, -1, -1},
        {"ellipse right", ellipse, {300, 200}, TRACK_RESIZE, {300, 200}, {0x13}, -1, -1},
        {"ellipse bottom", ellipse, {200, 250}, TRACK_RESIZE, {200, 250}, {0x14}, -1, -1},
        {"ellipse left", ellipse, {100, 200}, TRACK_RESIZE, {100, 200}, {0x15}, -1, -1},
        {"ellipse body", ellipse, {210, 210}, TRACK_MOVE, {200, 200}, {0}, -1, -1},
        {"group top-left", group, {100, 100}, TRACK_SCALE, {100, 100}, {0, 0, 0, 0x13}, 0, 3},
        {"group top-right", group, {600, 100}, TRACK_SCALE, {600, 100}, {0, 0, 0, 0x16}, 0, 3},
        {"group bottom-right", group, {598, 302}, TRACK_SCALE, {600, 300}, {0, 0, 0, 0x1C}, 0, 3},
        {"group bottom-left", group, {100, 300}, TRACK_SCALE, {100, 300}, {0, 0, 0, 0x19}, 0, 3},
        // A member's own handle resizes nothing: members change with their group.
        {"member's corner", group, {300, 200}, TRACK_RESIZE, {300, 200}, {0, 0, 0, 0}, -1, -1},
        {"group border", group, {350, 100}, TRACK_MOVE, kUntouched, {0, 0, 0, 0}, -1, -1},
        {"shared corner", shared, {200, 100}, TRACK_RESIZE, {200, 100}, {0x16, 0x13}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        c.build(l);
        qrx::Point anchor = kUntouched;
        EXPECT_EQ(l.TrackHitTest(dc, c.p, &anchor), c.answer);
        EXPECT_EQ(anchor, c.anchor);
        EXPECT_EQ(TrackBits(l), c.bits);
        EXPECT_EQ(l.trackedGroupStart, c.groupStart);
        EXPECT_EQ(l.trackedGroupEnd, c.groupEnd);
    }
}

TEST_F(SelectTrack, OnlySelectedEditableFiguresStartADrag) {
    AddRect(list, {100, 100, 300, 200});  // not selected
    GGG_DATA* fixed = AddRect(list, {400, 100, 600, 200});
    fixed->SetStoredFlags(FIG_FIXED);
    Select(fixed);
    qrx::Point anchor;
    EXPECT_EQ(list.TrackHitTest(dc, {100, 100}, &anchor), TRACK_NONE);
    EXPECT_EQ(list.TrackHitTest(dc, {400, 100}, &anchor), TRACK_NONE);
    // On the top edge of the fixed rectangle, away from its corners, so moving is refused as well
    // as resizing. The anchor is optional and may be nullptr.
    EXPECT_EQ(list.TrackHitTest(dc, {500, 100}, nullptr), TRACK_NONE);
}

TEST_F(SelectTrack, MarksStayUntilTheNextHandleHit) {
    GGG_DATA* a = AddRect(list, {100, 100, 200, 200});
    GGG_DATA* b = AddRect(list, {300, 300, 400, 400});
    Select(a);
    Select(b);
    // Left over from an imagined earlier drag; the list holds no group at these indices. A handle
    // hit on a plain figure has to reset them, or a later scale would look for a group that is not
    // there.
    list.trackedGroupStart = 5;
    list.trackedGroupEnd = 9;
    ASSERT_EQ(list.TrackHitTest(dc, {100, 100}, nullptr), TRACK_RESIZE);
    EXPECT_EQ(TrackBits(list), (std::vector<unsigned>{0x13, 0}));
    EXPECT_EQ(list.trackedGroupStart, -1);
    // A body hit leaves the marks for the drag under way.
    ASSERT_EQ(list.TrackHitTest(dc, {350, 300}, nullptr), TRACK_MOVE);
    EXPECT_EQ(TrackBits(list), (std::vector<unsigned>{0x13, 0}));
    // The next handle hit clears them.
    ASSERT_EQ(list.TrackHitTest(dc, {400, 400}, nullptr), TRACK_RESIZE);
    EXPECT_EQ(TrackBits(list), (std::vector<unsigned>{0, 0x1C}));
}

// ---- bands ----------------------------------------------------------------------

const std::vector<std::string> kBandStart = {"SaveDC", "SelectPen 0,1,0x000000", "SelectBrush hollow", "SetROP2 6"};

// The full record of one DrawTracking call: state saved, pen, brush and raster operation set, the
// outlines, state restored. The default operation, 6, is the one that inverts what is below.
std::vector<std::string> Band(std::vector<std::string> body, const char* rop = "SetROP2 6") {
    std::vector<std::string> lines = kBandStart;
    // The raster operation is the fourth entry of kBandStart, so this index has to change with the
    // order of that list.
    lines[3] = rop;
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("RestoreDC -1");
    return lines;
}

// Only figures taking part in the drag are drawn: the selected ones for a move, the marked ones
// for a resize, and the members, without an outline of the group itself, for a scale. Scaling
// divides the new size by the old one on each axis: a group 400 wide dragged by 400 gets a factor
// of 2. Without Shift the smaller factor serves both axes, so the offset {400, 0} gives 2 and 1
// and leaves the band at its old size.
TEST_F(SelectTrack, BandsOfEachKindOfDrag) {
    struct Case {
        const char* name;
        std::function<void(GGG_LIST&)> build;
        qrx::Point grab;
        int kind;
        qrx::Point offset;
        bool shift;
        std::vector<std::string> body;
    } cases[] = {
        {"move",
         [](GGG_LIST& l) {
             Select(AddRect(l, {100, 100, 300, 200}));
             AddRect(l, {0, 0, 50, 50});
         },
         {200, 100},
         TRACK_MOVE,
         {10, 20},
         false,
         {"Polyline 110,120 310,120 310,220 110,220 110,120"}},
        {"resize two figures sharing a corner",
         [](GGG_LIST& l) {
             Select(AddRect(l, {100, 100, 200, 200}));
             Select(AddRect(l, {200, 100, 300, 200}));
             Select(AddRect(l, {500, 500, 600, 600}));
         },
         {200, 100},
         TRACK_RESIZE,
         {50, 0},
         false,
         {"Polyline 100,100 250,100 250,200 100,200 100,100", "Polyline 250,100 300,100 300,200 250,200 250,100"}},
        {"scale a group",
         [](GGG_LIST& l) {
             StartGroup(l);
             AddRect(l, {0, 0, 200, 100});
             AddRect(l, {200, 100, 400, 200});
             EndGroup(l);
             SelectAll(l);
         },
         {400, 200},
         TRACK_SCALE,
         {400, 200},
         false,
         {"Polyline 0,0 400,0 400,200 0,200 0,0", "Polyline 400,200 800,200 800,400 400,400 400,200"}},
        {"scale keeps proportions without Shift",
         [](GGG_LIST& l) {
             StartGroup(l);
             AddRect(l, {0, 0, 400, 200});
             EndGroup(l);
             SelectAll(l);
         },
         {400, 200},
         TRACK_SCALE,
         {400, 0},
         false,
         {"Polyline 0,0 400,0 400,200 0,200 0,0"}},
        {"scale with Shift",
         [](GGG_LIST& l) {
             StartGroup(l);
             AddRect(l, {0, 0, 400, 200});
             EndGroup(l);
             SelectAll(l);
         },
         {400, 200},
         TRACK_SCALE,
         {400, 0},
         true,
         {"Polyline 0,0 800,0 800,200 0,200 0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        c.build(l);
        // DrawTracking works from the marks and the tracked group that this hit test leaves in the
        // list, so it has to come first.
        ASSERT_EQ(l.TrackHitTest(dc, c.grab, nullptr), c.kind);
        // Drops whatever the setup and the hit test recorded, so that the lines below come from
        // the drawing alone.
        dc.Clear();
        l.DrawTracking(dc, c.offset, c.kind, c.shift);
        const std::vector<std::string> once = dc.Lines();
        EXPECT_EQ(once, Band(c.body));
        // The second drawing inverts the same pixels back.
        l.DrawTracking(dc, c.offset, c.kind, c.shift);
        std::vector<std::string> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        EXPECT_EQ(dc.Lines(), twice);
        // Checks that the raster operation and the pen are back at their defaults, so later
        // drawing on the same device does not invert.
        EXPECT_EQ(dc.GetROP2(), qrx::R2_COPYPEN);
        EXPECT_EQ(dc.GetPen(), qrx::Pen{});
    }
}

TEST_F(SelectTrack, BandsOnDevicesWithoutRasterOperations) {
    Select(AddRect(list, {100, 100, 300, 200}));
    // Paper cannot take a band back: nothing at all.
    dc.SetCapabilities(false, true);
    list.DrawTracking(dc, {10, 20}, TRACK_MOVE, false);
    EXPECT_TRUE(dc.Lines().empty());
    // A surface its owner repaints gets a plain outline.
    dc.SetCapabilities(false, false);
    list.DrawTracking(dc, {10, 20}, TRACK_MOVE, false);
    // Operation 13 copies the pen instead of inverting, so drawing the outline again would not
    // take it away; removing it is left to the owner's repaint.
    EXPECT_EQ(dc.Lines(), Band({"Polyline 110,120 310,120 310,220 110,220 110,120"}, "SetROP2 13"));
    TrackingBand band(dc);
    EXPECT_TRUE(band.Active());
    // Active and erasable are separate answers: this device may be drawn on, but the one who draws
    // cannot count on a second pass to restore it.
    EXPECT_FALSE(band.Erasable());
}

// Colours laid out so that a pixel inverted once shows.
void PaintBackground(qrx::ImageDc& img) {
    img.FillRect({0, 0, 200, 160}, qrx::Brush::Solid(0x30C0F0));
    img.FillRect({40, 30, 120, 90}, qrx::Brush::Solid(0x102080));
    img.FillRect({100, 70, 180, 150}, qrx::Brush::Solid(0xE0E0E0));
}

// Reads row by row at a fixed size of 200 by 160, which has to match the ImageDc of the test
// below.
std::vector<qrx::ColorRef> Pixels(const qrx::ImageDc& img) {
    std::vector<qrx::ColorRef> px;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) px.push_back(img.PixelAt(x, y));
    return px;
}

// Counts positions, not how far two colours are apart. It runs over the length of the first
// vector, so the second must be at least as long.
int Differences(const std::vector<qrx::ColorRef>& a, const std::vector<qrx::ColorRef>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Several kinds of figure overlap here, so bands may cross one another within one pass. That does
// no harm to the result: a pixel inverted k times by the first drawing is inverted k times again
// by the second, 2k in all, and ends as it began.
TEST_F(SelectTrack, BandsDrawnTwiceLeaveTheImageAsItWas) {
    struct Case {
        const char* name;
        qrx::Point grab;
        int kind;
        qrx::Point offset;
    } cases[] = {
        {"move", {20, 15}, TRACK_MOVE, {7, 5}},
        {"resize", {60, 50}, TRACK_RESIZE, {-9, 12}},
        {"scale", {170, 140}, TRACK_SCALE, {-30, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGG_LIST l(&doc);
        // The move row grabs at {20, 15}, five units above the top-left corner: past the handle,
        // but still within the band along the outline. The resize row grabs the bottom-right
        // corner, {60, 50}.
        AddRect(l, {20, 20, 60, 50}, FILL_NONE, 3);
        GLIN_DATA* arrow = AddLine(l, {30, 100}, {90, 140}, 2);
        arrow->LineAttr()->style = ARROW_FILLED_BOTH << 8;
        // The arrow style is written straight into the line's attributes, after AddLine has set
        // the figure up, so the bounds have to be computed again to take the arrow heads in.
        arrow->CalcBounds();
        AddEllipse(l, {150, 40}, 30, 20);
        AddFrame<GTXT_DATA>(l, {70, 10, 110, 30})->LineAttr()->width = 0;
        StartGroup(l);
        AddRect(l, {110, 90, 140, 120});
        // Its second end, {170, 140}, is the point the scale row grabs. The group's corner handle
        // lies within the tolerance there and takes precedence over the member's own.
        AddLine(l, {120, 100}, {170, 140});
        EndGroup(l);
        SelectAll(l);
        // The hit test runs on the recording device while the drawing goes to the image. This
        // works because the outcome of the hit is kept in the list and not in the device.
        ASSERT_EQ(l.TrackHitTest(dc, c.grab, nullptr), c.kind);

        qrx::ImageDc img(200, 160);
        PaintBackground(img);
        const std::vector<qrx::ColorRef> before = Pixels(img);
        l.DrawTracking(img, c.offset, c.kind, false);
        // Without this check the test would pass for a band that draws nothing at all, since the
        // image would also be unchanged at the end.
        EXPECT_GT(Differences(before, Pixels(img)), 40);
        l.DrawTracking(img, c.offset, c.kind, false);
        EXPECT_EQ(Differences(before, Pixels(img)), 0);
    }
}

// ---- applying a drag -------------------------------------------------------------

TEST_F(SelectTrack, MoveAppliesToTheSelection) {
    figtest::InvalidationRecorder inv;
    GRCT_DATA* r = AddRect(list, {100, 100, 300, 200});
    GLIN_DATA* l = AddLine(list, {0, 0}, {50, 50});
    GRCT_DATA* other = AddRect(list, {500, 500, 600, 600});
    StartGroup(list);
    GRCT_DATA* member = AddRect(list, {700, 700, 800, 800});
    GRPE_DATA* end = EndGroup(list);
    Select(r);
    Select(l);
    // Indices 3 to 5 are the group start, its member and the group end. All three are selected, so
    // the group's rectangle moves along with the member.
    for (int i = 3; i < 6; ++i) Select(list.At(i));
    list.ApplyTracking(kWindow, dc, {10, 20}, TRACK_MOVE, false);
    EXPECT_EQ(r->Frame(), (qrx::Rect{110, 120, 310, 220}));
    EXPECT_EQ(l->First(), (qrx::Point{10, 20}));
    EXPECT_EQ(l->Second(), (qrx::Point{60, 70}));
    EXPECT_EQ(other->Frame(), (qrx::Rect{500, 500, 600, 600}));
    EXPECT_EQ(member->Frame(), (qrx::Rect{710, 720, 810, 820}));
    EXPECT_EQ(end->GroupRect(), (qrx::Rect{710, 720, 810, 820}));
    // The selection survives the move, so the same figures can be dragged again.
    EXPECT_EQ(Layout(list), "R* L* R (* R* )*");
    EXPECT_GT(doc.marks, 0);
    // Old and new places of the rectangle, 5 pixels around its bounds.
    ASSERT_GE(inv.calls.size(), 2u);
    EXPECT_EQ(inv.calls[0].window, kWindow);
    EXPECT_EQ(inv.calls[0].rect, (qrx::Rect{95, 95, 305, 205}));
    EXPECT_EQ(inv.calls[1].rect, (qrx::Rect{105, 115, 315, 225}));
}

// The drag goes by the marks and not by the selection: the third rectangle is selected but was not
// hit, so it keeps its frame. The right edge of the first and the left edge of the second both
// move from 200 to 250, and the two stay joined. Shift makes no difference to a resize here, hence
// the equal rows.
TEST_F(SelectTrack, ResizeAppliesToEveryTrackedFigure) {
    struct Case {
        bool shift;
        qrx::Rect first, second;
    } cases[] = {
        {false, {100, 100, 250, 200}, {250, 100, 300, 200}},
        {true, {100, 100, 250, 200}, {250, 100, 300, 200}},
    };
    for (const Case& c : cases) {
        GGG_LIST l(&doc);
        GRCT_DATA* a = AddRect(l, {100, 100, 200, 200});
        GRCT_DATA* b = AddRect(l, {200, 100, 300, 200});
        GRCT_DATA* untracked = AddRect(l, {400, 100, 500, 200});
        Select(a);
        Select(b);
        Select(untracked);
        ASSERT_EQ(l.TrackHitTest(dc, {200, 100}, nullptr), TRACK_RESIZE);
        l.ApplyTracking(kWindow, dc, {50, 0}, TRACK_RESIZE, c.shift);
        EXPECT_EQ(a->Frame(), c.first);
        EXPECT_EQ(b->Frame(), c.second);
        EXPECT_EQ(untracked->Frame(), (qrx::Rect{400, 100, 500, 200}));
    }
}

TEST_F(SelectTrack, ResizeDeletesACollapsedFigureAndGoesOn) {
    GLIN_DATA* line = AddLine(list, {100, 100}, {200, 100});
    GRCT_DATA* rect = AddRect(list, {200, 100, 300, 200});
    Select(line);
    Select(rect);
    ASSERT_EQ(list.TrackHitTest(dc, {200, 100}, nullptr), TRACK_RESIZE);
    // The line is horizontal, so its second end is at the top and at the bottom at once: 0x4 for
    // right with 0x2 and 0x8 gives 0x1E.
    ASSERT_EQ(TrackBits(list), (std::vector<unsigned>{0x1E, 0x13}));
    // Cleared so that the check at the end sees marks from the drag alone.
    doc.marks = 0;
    // Moves the line's second end onto its first, and the line is removed from the list. The
    // rectangle then slips from index 1 to 0 while the figures are being walked: passing over it
    // would leave its left edge at 200, and taking it twice would put it at 0, where 100 is
    // expected.
    list.ApplyTracking(kWindow, dc, {-100, 0}, TRACK_RESIZE, true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), rect);
    EXPECT_EQ(rect->Frame(), (qrx::Rect{100, 100, 300, 200}));  // resized exactly once
    EXPECT_GT(doc.marks, 0);
}

// The corner opposite the handle, here {0, 0}, stays in place and every member's coordinates are
// multiplied from there. With factors of 2 and 2, {200, 100, 400, 200} becomes {400, 200, 800,
// 400}. The inner group is fitted to its member again and the outer one to everything inside it.
TEST_F(SelectTrack, ScaleMapsTheMembersAndFitsTheGroup) {
    struct Case {
        qrx::Point offset;
        bool shift;
        qrx::Rect first, second, group;
    } cases[] = {
        {{400, 200}, false, {0, 0, 400, 200}, {400, 200, 800, 400}, {0, 0, 800, 400}},
        {{400, 0}, false, {0, 0, 200, 100}, {200, 100, 400, 200}, {0, 0, 400, 200}},  // the smaller scale wins
        {{400, 0}, true, {0, 0, 400, 100}, {400, 100, 800, 200}, {0, 0, 800, 200}},
    };
    for (const Case& c : cases) {
        GGG_LIST l(&doc);
        AddRect(l, {1000, 1000, 1100, 1100});
        StartGroup(l);
        GRCT_DATA* a = AddRect(l, {0, 0, 200, 100});
        StartGroup(l);
        GRCT_DATA* b = AddRect(l, {200, 100, 400, 200});
        GRPE_DATA* inner = EndGroup(l, 0);
        GRPE_DATA* outer = EndGroup(l, 1);
        // Starts at 1 to leave the far rectangle out; the layout below shows that it remains
        // unselected.
        for (int i = 1; i < l.Count(); ++i) Select(l.At(i));
        // {400, 200} is a corner of the member, of the inner group and of the outer group alike.
        // The outer one is taken, as the tracked indices 1 and 6 confirm.
        ASSERT_EQ(l.TrackHitTest(dc, {400, 200}, nullptr), TRACK_SCALE);
        l.ApplyTracking(kWindow, dc, c.offset, TRACK_SCALE, c.shift);
        EXPECT_EQ(a->Frame(), c.first);
        EXPECT_EQ(b->Frame(), c.second);
        EXPECT_EQ(inner->GroupRect(), c.second);
        EXPECT_EQ(outer->GroupRect(), c.group);
        EXPECT_EQ(outer->Bounds(), c.group);
        EXPECT_EQ(Layout(l), "R (* R* (* R* )* )*");
        // The tracked range stays valid after a scale that keeps the group.
        EXPECT_EQ(l.trackedGroupStart, 1);
        EXPECT_EQ(l.trackedGroupEnd, 6);
    }
}

TEST_F(SelectTrack, ScaleToNothingDeletesTheGroup) {
    AddRect(list, {1000, 1000, 1100, 1100});
    StartGroup(list);
    AddLine(list, {0, 0}, {400, 0});
    AddLine(list, {0, 100}, {400, 100});
    GRPE_DATA* end = EndGroup(list);
    // A line's bounds reach one unit beyond its ends on every side, which makes the group 402 wide
    // instead of 400. The handle to grab is therefore at {401, 101}, and the offset that brings
    // the width to nothing is -402.
    ASSERT_EQ(end->GroupRect(), (qrx::Rect{-1, -1, 401, 101}));
    for (int i = 1; i < list.Count(); ++i) Select(list.At(i));
    ASSERT_EQ(list.TrackHitTest(dc, {401, 101}, nullptr), TRACK_SCALE);
    // The x factor is (402 - 402) / 402 = 0, so both ends of each line fall together and the lines
    // are removed. A group left without members goes too, start and end included, and the tracked
    // indices must not point at its old place.
    list.ApplyTracking(kWindow, dc, {-402, 0}, TRACK_SCALE, true);
    EXPECT_EQ(Layout(list), "R");
    EXPECT_EQ(list.trackedGroupStart, -1);
    EXPECT_EQ(list.trackedGroupEnd, -1);
    // Nothing is left to scale or to band.
    list.ApplyTracking(kWindow, dc, {10, 10}, TRACK_SCALE, false);
    dc.Clear();
    list.DrawTracking(dc, {10, 10}, TRACK_SCALE, false);
    // The device state is still saved and restored, with no outline in between.
    EXPECT_EQ(dc.Lines(), Band({}));
    EXPECT_EQ(Layout(list), "R");
}

TEST_F(SelectTrack, StaleTrackedGroupIsLeftAlone) {
    AddRect(list, {0, 0, 100, 100});
    AddRect(list, {200, 0, 300, 100});
    SelectAll(list);
    list.trackedGroupStart = 0;
    // Both indices are within the list but name plain rectangles. ApplyTracking has to check that
    // a group start and end are really there before it scales; both rectangles are selected, so
    // that alone must not be enough.
    list.trackedGroupEnd = 1;  // no group there
    list.ApplyTracking(kWindow, dc, {50, 50}, TRACK_SCALE, false);
    EXPECT_EQ(static_cast<GRCT_DATA*>(list.At(0))->Frame(), (qrx::Rect{0, 0, 100, 100}));
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(SelectTrack, MoveSelectedDoesNotRedraw) {
    figtest::InvalidationRecorder inv;
    GRCT_DATA* a = AddRect(list, {100, 100, 200, 200});
    GRCT_DATA* b = AddRect(list, {300, 100, 400, 200});
    Select(a);
    // Takes neither window nor device, unlike ApplyTracking, so a caller that wants the change on
    // screen has to invalidate the old and new places itself. The document is still marked as
    // changed.
    list.MoveSelected({-100, 50});
    EXPECT_EQ(a->Frame(), (qrx::Rect{0, 150, 100, 250}));
    EXPECT_EQ(b->Frame(), (qrx::Rect{300, 100, 400, 200}));
    EXPECT_TRUE(inv.calls.empty());
    EXPECT_EQ(doc.marks, 1);
}

}  // namespace
