/*
 * Draws dashed lines and rectangles on a recording device context and compares the strokes that
 * come out. Strokes folds each MoveTo/LineTo pair into one item, so a whole pattern reads as a
 * single string. The tests go through DrawDashedLine and DrawDashedRect, except the last, which
 * feeds DrawDots one point at a time and watches the walk state between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/figures/dashes.h"
#include "platform/gdi/recording_dc.h"

namespace {

// The strokes a recording shows, "x,y-x,y" each, separated by blanks.
// Anything but MoveTo/LineTo pairs shows as itself.
std::string Strokes(const qrx::RecordingDc& dc) {
    std::string out;
    const auto& lines = dc.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string item = lines[i];
        // The bound on i + 1 is tested before that entry is read, so a MoveTo at the very end is
        // shown whole instead of reading past the log.
        if (lines[i].rfind("MoveTo ", 0) == 0 && i + 1 < lines.size() && lines[i + 1].rfind("LineTo ", 0) == 0) {
            item = lines[i].substr(7) + "-" + lines[i + 1].substr(7);
            ++i;
        }
        if (!out.empty()) out += ' ';
        out += item;
    }
    return out;
}

// The low byte of style picks the pattern: 0x107 acts as 7, and 0x300 acts as 0, which is solid.
struct SegmentCase {
    const char* what;
    int width, style;
    qrx::Point from, to;
    const char* strokes;
};

// A run of n units at factor f is drawn n*f long, and a gap of n units skips n*f + 2. Type 3 at
// width 15 has the units 10,3,2,3, so it draws 0 to 150, skips 47 and draws 197 to 227. The walk
// counts points, not length, so a diagonal run of 75 ends at 75,75.
TEST(DashedLine, SegmentsByTable) {
    const SegmentCase cases[] = {
        // Width 5 is walked with the factor 15: 75 drawn, 47 undrawn.
        {"type 1 width 5", 5, 1, {0, 0}, {300, 0}, "0,0-75,0 122,0-197,0 244,0-300,0"},
        // Factor 30: 30 drawn, 62 undrawn.
        {"type 2 width 30", 30, 2, {0, 0}, {200, 0}, "0,0-30,0 92,0-122,0 184,0-200,0"},
        {"type 3 width 15", 15, 3, {0, 0}, {300, 0}, "0,0-150,0 197,0-227,0 274,0-300,0"},
        {"type 4 width 15", 15, 4, {0, 0}, {500, 0}, "0,0-240,0 287,0-317,0 364,0-394,0 441,0-500,0"},
        // Unknown types take 2,3; this segment ends inside a gap.
        {"type 7 width 20", 20, 7, {0, 0}, {150, 0}, "0,0-40,0 102,0-142,0"},
        {"type 0x107 uses the low byte", 20, 0x107, {0, 0}, {150, 0}, "0,0-40,0 102,0-142,0"},
        {"shorter than the first run", 20, 1, {0, 0}, {50, 0}, "0,0-50,0"},
        // The last walked point (121) ends the gap: nothing more is drawn.
        {"ends where a gap ends", 15, 1, {0, 0}, {122, 0}, "0,0-75,0"},
        {"equal ends", 20, 1, {10, 10}, {10, 10}, ""},
        {"walked backwards", 15, 1, {300, 0}, {0, 0}, "300,0-225,0 178,0-103,0 56,0-0,0"},
        {"diagonal", 15, 1, {0, 0}, {100, 100}, "0,0-75,75"},
        {"vertical", 15, 2, {0, 0}, {0, 50}, "0,0-0,15 0,47-0,50"},
        {"width 1 type 1 is solid", 1, 1, {0, 0}, {300, 0}, "0,0-300,0"},
        {"width 1 type 4 is solid", 1, 4, {0, 0}, {300, 0}, "0,0-300,0"},
        {"type 0 is solid", 40, 0, {0, 0}, {300, 0}, "0,0-300,0"},
        {"arrow byte alone is solid", 40, 0x300, {0, 0}, {300, 0}, "0,0-300,0"},
    };
    for (const SegmentCase& c : cases) {
        qrx::RecordingDc dc;
        EXPECT_TRUE(DrawDashedLine(dc, c.from, c.to, c.width, c.style)) << c.what;
        EXPECT_EQ(Strokes(dc), c.strokes) << c.what;
    }
}

// Width 0 is refused whatever the type: even the solid type 0 returns false and leaves the log
// empty.
TEST(DashedLine, WidthZeroDrawsNothing) {
    for (int type : {0, 1, 2, 3, 4, 7}) {
        qrx::RecordingDc dc;
        EXPECT_FALSE(DrawDashedLine(dc, {0, 0}, {300, 0}, 0, type)) << type;
        qrx::Rect r{0, 0, 100, 50};
        EXPECT_FALSE(DrawDashedRect(dc, r, 0, type)) << type;
        EXPECT_TRUE(dc.Lines().empty()) << type;
    }
}

TEST(DashedLine, RectangleSolidIsOnePolyline) {
    for (auto [width, style] : {std::pair{40, 0}, std::pair{1, 1}, std::pair{1, 3}}) {
        qrx::RecordingDc dc;
        EXPECT_TRUE(DrawDashedRect(dc, qrx::Rect{10, 20, 110, 70}, width, style));
        EXPECT_EQ(dc.Text(), "Polyline 10,20 110,20 110,70 10,70 10,20\n") << width << "/" << style;
    }
}

// The pattern restarts at each corner, and each side counts from its own start: the bottom draws
// 100 to 85, skips 32 and resumes at 53.
TEST(DashedLine, RectangleSidesEachStartTheirPattern) {
    qrx::RecordingDc dc;
    EXPECT_TRUE(DrawDashedRect(dc, qrx::Rect{0, 0, 100, 50}, 15, 2));
    EXPECT_EQ(Strokes(dc),
              // top
              "0,0-15,0 47,0-62,0 94,0-100,0 "
              // right
              "100,0-100,15 100,47-100,50 "
              // bottom, right to left
              "100,50-85,50 53,50-38,50 6,50-0,50 "
              // left, bottom to top
              "0,50-0,35 0,3-0,0");
}

TEST(DashedLine, WalkStateFollowsTheRuns) {
    qrx::RecordingDc dc;
    DashPatternState s;
    InitDashPattern(s, dc, 2, 0x201);
    EXPECT_EQ(std::vector<int>(s.pattern, s.pattern + kDashPatternMax), (std::vector<int>{5, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.factor, 2);
    // DrawDots receives its state as an integer, so the address of s is cast, and s has to outlive
    // the calls.
    auto at = [&](int x) { DrawDots(x, 0, reinterpret_cast<std::intptr_t>(&s)); };
    // A run of 5 units at factor 2 takes 11 points.
    for (int x = 0; x < 10; ++x) at(x);
    EXPECT_EQ(s.step, 10);
    EXPECT_EQ(s.inGap, 0);
    EXPECT_TRUE(dc.Lines().empty());
    at(10);
    EXPECT_EQ(Strokes(dc), "0,0-10,0");
    EXPECT_EQ(s.inGap, 1);
    EXPECT_EQ(s.element, 1);
    EXPECT_EQ(s.step, 0);
    // The gap (3 units: 7 points) ends and the pattern wraps to its start.
    for (int x = 11; x <= 17; ++x) at(x);
    EXPECT_EQ(s.inGap, 0);
    EXPECT_EQ(s.element, 0);
    // Ending the gap adds no output; the log still holds the one MoveTo/LineTo pair of the first
    // run.
    EXPECT_EQ(dc.Lines().size(), 2u);
}

}  // namespace
