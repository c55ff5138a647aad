/*
 * Checks the two marker figures that open and close a group, by stored bytes, hit codes and
 * recorded drawing calls. The start marker ignores drawing, picking and moving, so the group's
 * rectangle and its word live in the end marker. Ends used for drawing, resizing and picking come
 * from GroupEnd, which fills in both values and then computes the bounds. Stored records go
 * through one helper that also compares the announced size with the bytes written.
 */
#include "engine/document/figures/fig_group.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/items/record_io.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"

namespace {

using figtest::Bytes;
using figtest::Hex;

// Compares GetStoredSize with the bytes Write really produced, so a size that drifts from the
// format fails here as well as a wrong byte.
std::string Stored(GGG_DATA& f) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(f.Write(w), 0);
    EXPECT_EQ(f.GetStoredSize(), out.size());
    return out;
}

// CalcBounds comes last because the bounds are kept apart from the rectangle: an end made from a
// point has the rectangle {7, 9, 7, 9} and still has empty bounds.
GRPE_DATA GroupEnd(qrx::Rect r, unsigned word) {
    GRPE_DATA g;
    g.SetGroupRect(r);
    g.SetGroupWord(word);
    g.CalcBounds();
    return g;
}

// Puts 1440 page units on 96 pixels, so one pixel is 15 units.
void PageMapping(qrx::Dc& dc) {
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
}

TEST(GroupMarkers, StoredRecords) {
    GRPS_DATA start;
    EXPECT_EQ(Hex(Stored(start)), "00 00");
    EXPECT_FALSE(start.LineAttr());

    // Little-endian: two bytes of flags, four 16-bit edges (90 01 is 400, C8 00 is 200), then the
    // 32-bit group word, 14 bytes in all.
    const std::string endBytes = Bytes("00 00 00 00 00 00 90 01 C8 00 01 00 00 80");
    RecordReader in(endBytes);
    GRPE_DATA end(in);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(end.GroupRect(), (qrx::Rect{0, 0, 400, 200}));
    EXPECT_EQ(end.GroupWord(), 0x80000001u);  // other bits kept
    EXPECT_EQ(end.Bounds(), end.GroupRect());
    EXPECT_EQ(Hex(Stored(end)), "00 00 00 00 00 00 90 01 C8 00 01 00 00 80");
    EXPECT_EQ(end.GetStoredSize(), 14u);

    // A start read from a stream owns what its head announces, bounds empty.
    const std::string startBytes = Bytes("01 00 01 02 03 00 0A 00 00 00");
    // Flag bit 0 announces a line record: four bytes of colour, width 0A 00 = 10, then two bytes
    // of style. With the flags that makes 10 bytes.
    RecordReader in2(startBytes);
    GRPS_DATA withLine(in2);
    EXPECT_TRUE(in2.ok());
    ASSERT_TRUE(withLine.LineAttr());
    EXPECT_EQ(withLine.LineAttr()->width, 10);
    EXPECT_EQ(withLine.GetStoredSize(), 10u);
    EXPECT_EQ(withLine.Bounds(), qrx::Rect{});

    // Ends after the first of the word's four bytes; the constructor still returns, and only the
    // reader tells of the failure.
    const std::string cut = Bytes("00 00 00 00 00 00 90 01 C8 00 01");
    RecordReader in3(cut);
    GRPE_DATA damaged(in3);
    EXPECT_FALSE(in3.ok());
}

TEST(GroupMarkers, Constructors) {
    GRPE_DATA at(qrx::Point{7, 9});
    EXPECT_EQ(at.GroupRect(), (qrx::Rect{7, 9, 7, 9}));
    EXPECT_EQ(at.GroupWord(), 0u);
    EXPECT_EQ(at.Bounds(), qrx::Rect{});
    EXPECT_EQ(at.StoredFlags(), 0u);
    GRPE_DATA g = GroupEnd({1, 2, 3, 4}, 1);
    GRPE_DATA copy(g);
    EXPECT_EQ(copy.GroupRect(), g.GroupRect());
    EXPECT_EQ(copy.GroupWord(), 1u);
    std::string name;
    copy.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("グループ終了"));
    // The string still holds the other marker's name, so this also shows that GetKindName replaces
    // the text instead of appending to it.
    GRPS_DATA start(qrx::Point{5, 5});
    start.GetKindName(name);
    EXPECT_EQ(name, qrx::SJ("グループ開始"));
    EXPECT_EQ(start.Clone()->Kind(), FIG_GROUP_START);
    EXPECT_EQ(copy.Clone()->Bounds(), (qrx::Rect{1, 2, 3, 4}));
}

TEST(GroupMarkers, StartDoesNothing) {
    figtest::InvalidationRecorder rec;
    GRPS_DATA s;
    qrx::RecordingDc dc;
    // Selected state and draw flag 1 are what make an outermost group end draw its handles; the
    // start stays silent even then.
    s.SetState(FIG_STATE_SELECTED);
    s.Draw(dc, 1, qrx::Rect{});
    s.DrawMoveBand(dc, qrx::Point{1, 1}, 1, false);
    s.Invalidate(5, dc);
    EXPECT_TRUE(dc.Lines().empty());
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(s.HitTest(qrx::Point{0, 0}, 100, nullptr), 0);
    EXPECT_FALSE(s.MeetsSelectRect(qrx::Rect{-10, -10, 10, 10}, true));
    EXPECT_FALSE(s.ApplyMove(qrx::Point{1, 1}, 1, false));
    EXPECT_FALSE(s.ApplyResize(qrx::Point{1, 1}, 12, false));
    // Unlike move and resize, which report false, mapping reports true although the bounds stay
    // empty.
    EXPECT_TRUE(s.ApplyMap(qrx::Rect{0, 0, 1, 1}, qrx::Rect{0, 0, 2, 2}));
    qrx::Point p{3, 4};
    s.GetRefPoint(p);
    EXPECT_EQ(p, (qrx::Point{3, 4}));
    EXPECT_EQ(s.Bounds(), qrx::Rect{});
}

TEST(GroupMarkers, HandlesOnlyForOutermostInTheSelectionPass) {
    // Handles need all three: bit 0 of the word, the selected state, and flags of exactly 1 among
    // those tried. Word 3 still draws because its bit 0 is set, while flags 3 draws nothing
    // because bit 1 is added.
    const struct {
        unsigned word;
        int flags;
        bool selected;
        bool drawn;
    } cases[] = {
        {0, 1, true, false},  {1, 1, true, true},  {1, 0, true, false},
        {1, 0, false, false}, {1, 3, true, false}, {3, 1, true, true},
    };
    for (const auto& c : cases) {
        GRPE_DATA g = GroupEnd({0, 0, 1440, 720}, c.word);
        if (c.selected) g.SetState(FIG_STATE_SELECTED);
        qrx::RecordingDc dc;
        PageMapping(dc);
        // Drops the recorded mapping calls but keeps the mapping itself, so the text below holds
        // only what Draw did.
        dc.Clear();
        g.Draw(dc, c.flags, qrx::Rect{});
        EXPECT_EQ(dc.Text(), c.drawn ? "FillRect 0,0,74,74 solid,0xFF00FF\n"
                                       "FillRect 1366,0,1440,74 solid,0xFF00FF\n"
                                       "FillRect 1366,646,1440,720 solid,0xFF00FF\n"
                                       "FillRect 0,646,74,720 solid,0xFF00FF\n"
                                     : "")
            << c.word << "/" << c.flags;
    }
}

TEST(GroupMarkers, ResizeKeepsTheProportionsWithoutShift) {
    // Mask bits are 1 left, 2 top, 4 right, 8 bottom. Without shift the smaller scale is used for
    // both axes: {400, 200} doubles both, while {400, 0} gives 2 and 1, so nothing changes. A
    // single edge such as mask 8 moves only with shift.
    const struct {
        qrx::Point offset;
        int mask;
        bool shift;
        qrx::Rect to;
    } cases[] = {
        {{400, 200}, 12, false, {0, 0, 800, 400}}, {{400, 0}, 12, false, {0, 0, 400, 200}},
        {{400, 0}, 12, true, {0, 0, 800, 200}},    {{-200, -100}, 3, false, {-200, -100, 400, 200}},
        {{0, 100}, 8, true, {0, 0, 400, 300}},     {{0, 100}, 8, false, {0, 0, 400, 200}},
    };
    for (const auto& c : cases) {
        GRPE_DATA g = GroupEnd({0, 0, 400, 200}, 1);
        qrx::Rect out;
        g.GetResizedRect(out, c.offset, c.mask, c.shift);
        EXPECT_EQ(out, c.to) << c.offset.x << "," << c.offset.y << " " << c.mask << " " << c.shift;
        // GetResizedRect only computes; ApplyResize then starts from the same rectangle and must
        // reach the same result.
        EXPECT_EQ(g.GroupRect(), (qrx::Rect{0, 0, 400, 200}));
        EXPECT_TRUE(g.ApplyResize(c.offset, c.mask, c.shift));
        EXPECT_EQ(g.GroupRect(), c.to);
        EXPECT_EQ(g.Bounds(), c.to);
    }
    GRPE_DATA g = GroupEnd({0, 0, 400, 200}, 1);
    // Right and bottom land on left and top, and a group shrunk to a point is reported as false.
    EXPECT_FALSE(g.ApplyResize(qrx::Point{-400, -200}, 12, true));
    GRPE_DATA m = GroupEnd({0, 0, 400, 200}, 1);
    EXPECT_TRUE(m.ApplyMove(qrx::Point{10, 20}, 1, false));
    EXPECT_EQ(m.GroupRect(), (qrx::Rect{10, 20, 410, 220}));
    EXPECT_TRUE(m.ApplyMap(qrx::Rect{10, 20, 410, 220}, qrx::Rect{0, 0, 0, 0}));  // always true
    EXPECT_EQ(m.Bounds(), qrx::Rect{});
    // The bands of a group end draw nothing; the list draws the members'.
    qrx::RecordingDc dc;
    g.DrawMoveBand(dc, qrx::Point{5, 5}, 1, false);
    g.DrawResizeBand(dc, qrx::Point{5, 5}, 12, false);
    g.DrawMapBand(dc, qrx::Rect{0, 0, 1, 1}, qrx::Rect{0, 0, 2, 2});
    EXPECT_TRUE(dc.Lines().empty());
}

TEST(GroupMarkers, HitsOnTheBorderOnly) {
    // The border band reaches 50 units to both sides of an edge: 9950 and -50 hit, 9949 and -51
    // miss. When selected, corners answer 2 to 5 clockwise from the top left.
    const struct {
        qrx::Rect r;
        bool selected;
        qrx::Point p;
        int hit;
    } cases[] = {
        {{0, 0, 10000, 10000}, false, {5000, 5000}, 0},
        {{0, 0, 10000, 10000}, false, {25, 5000}, 1},
        {{0, 0, 10000, 10000}, false, {9950, 5000}, 1},
        {{0, 0, 10000, 10000}, false, {9949, 5000}, 0},
        {{0, 0, 10000, 10000}, false, {-50, 5000}, 1},
        {{0, 0, 10000, 10000}, false, {-51, 5000}, 0},
        {{0, 0, 10000, 10000}, true, {0, 0}, 2},
        {{0, 0, 10000, 10000}, true, {10000, 0}, 3},
        {{0, 0, 10000, 10000}, true, {10000, 10000}, 4},
        {{0, 0, 10000, 10000}, true, {0, 10000}, 5},
        {{0, 0, 60, 60}, false, {30, 30}, 1},  // smaller than the band: all border
    };
    for (const auto& c : cases) {
        GRPE_DATA g = GroupEnd(c.r, 1);
        if (c.selected) g.SetState(FIG_STATE_SELECTED);
        EXPECT_EQ(g.HitTest(c.p, 50, nullptr), c.hit) << c.p.x << "," << c.p.y;
    }
    GRPE_DATA g = GroupEnd({0, 0, 400, 200}, 1);
    const struct {
        qrx::Point p;
        int mask;
    } masks[] = {{{0, 0}, 3}, {{400, 200}, 12}, {{400, 0}, 6}, {{0, 100}, 1}, {{5, 5}, 0}};
    for (const auto& m : masks) EXPECT_EQ(g.EdgeMaskAt(m.p), m.mask);
}

TEST(GroupMarkers, RubberBands) {
    GRPE_DATA g = GroupEnd({0, 0, 1000, 1000}, 1);
    // Without touch the band must enclose the whole group; with it, crossing the border is enough,
    // but lying wholly inside is not.
    const struct {
        qrx::Rect band;
        bool plain, touch;
    } cases[] = {
        {{100, 100, 200, 200}, false, false},  // inside the group
        {{-10, -10, 1010, 1010}, true, true},  // around it
        {{-100, 400, 100, 600}, false, true},  // across its border
        {{2000, 0, 3000, 100}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.MeetsSelectRect(c.band, false), c.plain) << c.band.left;
        EXPECT_EQ(g.MeetsSelectRect(c.band, true), c.touch) << c.band.left;
    }
}

}  // namespace
