/*
 * Checks the arithmetic behind the page view: zoom and viewport extents, ruler steps, scroll
 * ranges and positions, the grid, snapping and the number of list pages. No window or device
 * context is needed; small helpers build plain inputs, and the results are compared with values
 * worked out by hand. Page sizes are in twips, 1440 to the inch, while extents and clips are in
 * pixels. A positive grid pitch or origin is in twips and a negative one in tenths of a
 * millimetre. Many rows sit on both sides of a limit, so a change in rounding or clamping shows up
 * as one named case.
 */
#include "engine/viewer/paint/view_math.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"

namespace {

// A4 portrait in twips: 794 x 1123 pixels at 96 dpi.
constexpr qrx::Size kA4{11906, 16838};

// The defaults describe an A4 page with a form at 96 dpi, so most cases name just the client size.
ZoomInput Input(int cw, int ch, bool form = true, qrx::Size page = kA4, int dpiX = 96, int dpiY = 96) {
    ZoomInput in;
    in.dpiX = dpiX;
    in.dpiY = dpiY;
    in.client = {cw, ch};
    in.hasForm = form;
    in.page = page;
    return in;
}

TEST(ViewMath, ZoomTable) {
    struct Case {
        const char* what;
        ZoomState before;
        // A positive value is a fixed percentage, 0 fits the whole page, and a negative one scales
        // the present zoom: -125 takes 100 to 125 and -80 takes it to 80.
        int zoom;
        ZoomInput in;
        // False when a fit has no client area to work with. The state is then all zeros, which
        // leaves the fit to be computed later.
        bool applied;
        ZoomState after;
    };
    // Values are rounded to the nearest whole number. A fit of 53 is lowered to 52, and 96 x 52 /
    // 100 = 49.9 gives an extent of 50. Zooming in from that fit has no percentage to start from,
    // so the extent leads: 50 x 1.25 gives 63, and 63 / 96 is 66 percent. Extents stop at 1 and
    // percentages at 800, where the vertical extent of 960 still follows its own 120 dpi.
    const Case cases[] = {
        {"actual size", {0, 50, 50}, 100, Input(800, 600), true, {100, 96, 96}},
        {"actual size, unequal resolution", {0, 0, 0}, 100, Input(800, 600, true, kA4, 96, 120), true, {100, 96, 120}},
        {"fixed 150", {100, 96, 96}, 150, Input(800, 600), true, {150, 144, 144}},
        // fx = 80000/794 = 101, fy = 60000/1123 = 53: the smaller less one.
        {"whole page by height", {100, 96, 96}, 0, Input(800, 600), true, {0, 50, 50}},
        {"whole page by width", {100, 96, 96}, 0, Input(400, 2000), true, {0, 47, 47}},
        {"fit 57 becomes 56", {100, 96, 96}, 0, Input(800, 640), true, {0, 54, 54}},
        {"fit 7 becomes 6", {100, 96, 96}, 0, Input(56, 2000), true, {0, 6, 6}},
        {"fit 6 becomes 5", {100, 96, 96}, 0, Input(48, 2000), true, {0, 5, 5}},
        {"fit below 6 becomes 5", {100, 96, 96}, 0, Input(10, 10), true, {0, 5, 5}},
        {"zero-width page fits at 5", {100, 96, 96}, 0, Input(800, 600, true, {0, 16838}), true, {0, 5, 5}},
        {"whole page without a form", {50, 48, 48}, 0, Input(800, 600, false), true, {0, 96, 96}},
        {"whole page, no client width", {100, 96, 96}, 0, Input(0, 600), false, {0, 0, 0}},
        {"whole page, no client height", {100, 96, 96}, 0, Input(800, 0), false, {0, 0, 0}},
        {"zoom in from 100", {100, 96, 96}, -125, Input(800, 600), true, {125, 120, 120}},
        {"zoom out from 100", {100, 96, 96}, -80, Input(800, 600), true, {80, 77, 77}},
        {"zoom in from a fit", {0, 50, 50}, -125, Input(800, 600), true, {66, 63, 63}},
        {"zoom in from 700 stops at 800", {700, 672, 672}, -125, Input(800, 600), true, {800, 768, 768}},
        {"cap keeps the vertical resolution",
         {700, 672, 840},
         -125,
         Input(800, 600, true, kA4, 96, 120),
         true,
         {800, 768, 960}},
        {"zoom out never reaches 0", {1, 1, 1}, -80, Input(800, 600), true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        ZoomState z = c.before;
        EXPECT_EQ(ApplyZoom(z, c.zoom, c.in), c.applied) << c.what;
        EXPECT_EQ(z.zoomPercent, c.after.zoomPercent) << c.what;
        EXPECT_EQ(z.extX, c.after.extX) << c.what;
        EXPECT_EQ(z.extY, c.after.extY) << c.what;
    }
}

TEST(ViewMath, RepeatedZoomOutStaysPositive) {
    ZoomState z{100, 96, 96};
    // A hundred steps of 0.8 would shrink the extent to nothing. At 1 the product 0.8 has to come
    // back as 1, since an extent of 0 stands for a fit that is still to be computed.
    for (int i = 0; i < 100; ++i) ApplyZoom(z, -80, Input(800, 600));
    EXPECT_GE(z.extX, 1);
    EXPECT_GE(z.extY, 1);
}

TEST(ViewMath, RulerScaleTable) {
    struct Case {
        int ext;
        int step;
        int divisions;
    };
    // n = 762 / extent; the boundaries of each band on both sides.
    const Case cases[] = {
        {762, 10, 10}, {77, 10, 10},  {76, 20, 5},   {51, 20, 5},    {50, 20, 10}, {31, 20, 10},
        {30, 100, 5},  {20, 100, 5},  {19, 100, 10}, {8, 100, 10},   {7, 200, 10}, {4, 200, 10},
        {3, 1000, 10}, {1, 1000, 10}, {0, 1000, 10}, {2000, 10, 10},
    };
    for (const Case& c : cases) {
        const RulerTicks s = RulerTicksFor(c.ext);
        EXPECT_EQ(s.step, c.step) << c.ext;
        EXPECT_EQ(s.divisions, c.divisions) << c.ext;
    }
}

TEST(ViewMath, ScrollRangesInWholeUnits) {
    struct Case {
        int page, client, units;
    };
    // A unit is 20 pixels and a started unit counts in full: 620 - 600 = 20 needs one, 621 needs
    // two. A page no larger than the client area needs none.
    const Case cases[] = {{500, 600, 0}, {600, 600, 0}, {601, 600, 1}, {620, 600, 1},
                          {621, 600, 2}, {640, 600, 2}, {641, 600, 3}, {100, 0, 5}};
    for (const Case& c : cases) EXPECT_EQ(ScrollRangeUnits(c.page, c.client), c.units) << c.page << " " << c.client;
}

TEST(ViewMath, ScrollPositionForACentre) {
    struct Case {
        int centre, client, pos, range, expected;
    };
    // The centre is measured in the window, so the present position is added: pos + (centre -
    // client / 2) / 20, held between 0 and range - 1. In the last row that is 1 + 1800 / 20 = 91.
    // A range of 0 must give 0 and not -1.
    const Case cases[] = {
        {200, 400, 0, 5, 0},      // already in the middle
        {260, 400, 0, 5, 3},      // 60 pixels right: three units
        {1000, 400, 0, 5, 4},     // beyond the range: range - 1
        {0, 400, 0, 5, 0},        // left of the start
        {500, 400, 0, 0, 0},      // a page that fits never scrolls
        {181, 400, 2, 5, 2},      // -19 / 20 truncates toward zero
        {160, 400, 2, 5, 0},      // -40 / 20 = -2 from position 2
        {2000, 401, 1, 100, 91},  // client 401: half is 200
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPosForCentre(c.centre, c.client, c.pos, c.range), c.expected)
            << c.centre << " " << c.client << " " << c.pos << " " << c.range;
}

GViewSettings Grid(int flags, int pitch, int ox = 0, int oy = 0) {
    GViewSettings g;
    g.displayFlags = flags;
    g.gridPitch = pitch;
    g.gridOriginX = ox;
    g.gridOriginY = oy;
    return g;
}

TEST(ViewMath, GridPlanTable) {
    struct Case {
        const char* what;
        GViewSettings grid;
        int ext;
        qrx::Rect clip;
        bool shown;
        std::vector<int> xs, ys;
    };
    // Pixel positions are cut, not rounded: 2 mm is 7.56 pixels, giving 7 and then 15. In the
    // metric origin row the origin and the multiples of the pitch are cut separately. 5 mm is 18.9
    // and gives 18; 37.8 and 75.6 add 37 and 75, for 55 and 93. Cutting the sum would put the
    // second line at 56.
    const Case cases[] = {
        {"hidden", Grid(0x212, 1440), 96, {0, 0, 300, 200}, false, {}, {}},
        {"pitch 0", Grid(0x213, 0), 96, {0, 0, 300, 200}, false, {}, {}},
        {"one inch", Grid(0x213, 1440), 96, {0, 0, 300, 200}, true, {0, 96, 192, 288}, {0, 96, 192}},
        {"part of the window", Grid(0x213, 1440), 96, {100, 50, 300, 200}, true, {192, 288}, {96, 192}},
        // 1 mm at 96 dpi is about 4 pixels: every second line.
        {"1 mm, every second", Grid(0x213, -10), 96, {0, 0, 20, 20}, true, {0, 7, 15}, {0, 7, 15}},
        // 1 mm at 48 dpi is 2 pixels: every fifth line.
        {"1 mm, every fifth", Grid(0x213, -10), 48, {0, 0, 40, 20}, true, {0, 9, 18, 28, 37}, {0, 9, 18}},
        {"metric origin", Grid(0x213, -100, -50, 0), 96, {0, 0, 100, 40}, true, {18, 55, 93}, {0, 37}},
        // Lines at 90 + 96 n: a clip from 10 must still get the line at 90.
        {"large offset", Grid(0x213, 1440, 1350, 1350), 96, {10, 10, 200, 200}, true, {90, 186}, {90, 186}},
        {"offset, clip past it", Grid(0x213, 1440, 1350, 1350), 96, {100, 100, 200, 200}, true, {186}, {186}},
        {"no extent", Grid(0x213, 1440), 0, {0, 0, 300, 200}, false, {}, {}},
    };
    for (const Case& c : cases) {
        const GridPlan plan = PlanGrid(c.grid, c.ext, c.ext, c.clip);
        EXPECT_EQ(plan.shown, c.shown) << c.what;
        EXPECT_EQ(plan.xs, c.xs) << c.what;
        EXPECT_EQ(plan.ys, c.ys) << c.what;
    }
}

TEST(ViewMath, GridLookFromTheDisplayWord) {
    const qrx::Rect clip{0, 0, 100, 100};
    struct Case {
        int flags;
        bool lines;
        qrx::ColorRef colour;
    };
    // Bit 0x10 chooses lines over dots. For the colour, 0x100 gives black and 0x200 light grey,
    // while both bits together or neither give the middle grey.
    const Case cases[] = {
        {0x101, false, 0x000000}, {0x211, true, 0xC0C0C0}, {0x301, false, 0x808080}, {0x011, true, 0x808080}};
    for (const Case& c : cases) {
        const GridPlan plan = PlanGrid(Grid(c.flags, 1440), 96, 96, clip);
        EXPECT_TRUE(plan.shown);
        EXPECT_EQ(plan.lines, c.lines) << std::hex << c.flags;
        EXPECT_EQ(plan.colour, c.colour) << std::hex << c.flags;
    }
}

TEST(ViewMath, GridOfATinyZoomEnds) {
    // One-twip pitch at an extent of 1 pixel per inch: the loop must end and
    // give each pixel once.
    const GridPlan plan = PlanGrid(Grid(0x213, 1), 1, 1, {0, 0, 50, 50});
    ASSERT_TRUE(plan.shown);
    EXPECT_EQ(plan.xs.size(), 50u);
    EXPECT_EQ(plan.ys.size(), 50u);
}

TEST(ViewMath, SnapTable) {
    struct Case {
        const char* what;
        GViewSettings grid;
        qrx::Point in, out;
    };
    // Bit 2 of the flags turns fitting on, whether or not bit 1 shows the grid. Halves round away
    // from zero: 150 goes to 200 and -150 to -200. With a pitch of 1 mm, 56.7 twips, 100 is
    // nearest to the second line, and 113.4 is cut to 113. An origin beyond the point works too:
    // from 230, 149 is one step back, at 130.
    const Case cases[] = {
        {"fit off", Grid(0x211, 100), {149, 151}, {149, 151}},
        {"pitch 0", Grid(0x213, 0), {149, 151}, {149, 151}},
        {"twips, round down and up", Grid(0x212, 100), {149, 150}, {100, 200}},
        {"twips, negative", Grid(0x212, 100), {-149, -150}, {-100, -200}},
        {"twips, origin", Grid(0x212, 100, 30, 230), {149, 149}, {130, 130}},
        {"metric", Grid(0x212, -10), {100, 0}, {113, 0}},
        {"metric, negative", Grid(0x212, -10), {-100, 56}, {-113, 56}},
        // Origin -5 is 0.5 mm = 28 twips.
        {"metric, metric origin", Grid(0x212, -10, -5, -5), {100, 20}, {84, 28}},
        {"on the grid stays", Grid(0x212, 1440, 0, 0), {2880, -1440}, {2880, -1440}},
    };
    for (const Case& c : cases) {
        qrx::Point p = c.in;
        SnapPointToGrid(c.grid, p);
        EXPECT_EQ(p.x, c.out.x) << c.what;
        EXPECT_EQ(p.y, c.out.y) << c.what;
    }
}

TEST(ViewMath, SnapIsIdempotent) {
    // Metric lines fall between whole twips, so a snapped point is slightly off its true line: 113
    // stands for 113.4. Snapping again must find the same line, or a figure would creep each time
    // it is moved. The loop covers both signs with origins of both kinds.
    for (int pitch : {-10, -25, 100, 567}) {
        const GViewSettings g = Grid(0x212, pitch, -7, 13);
        for (int v = -3000; v <= 3000; v += 37) {
            qrx::Point p{v, -v};
            SnapPointToGrid(g, p);
            qrx::Point again = p;
            SnapPointToGrid(g, again);
            EXPECT_EQ(again.x, p.x) << pitch << " " << v;
            EXPECT_EQ(again.y, p.y) << pitch << " " << v;
        }
    }
}

// A table item: rows per following page R, first page F, fixed rows N and
// one column of used rows.
Tkdat Table(int R, int F, int N, int usedRows = 0, int flags = ITEM_TABLE) {
    // A fixed row count of -1 means an unlimited table. Used rows go into column 1, which leaves
    // column 0 free for the formula test below.
    Tkdat k;
    k.flags = flags;
    k.name = "T";
    k.table.contRows = R;
    k.table.firstPageRows = F;
    k.table.rowCount = N;
    k.table.columns.resize(2);
    k.table.order = {0, 1};
    for (int r = 0; r < usedRows; ++r) k.table.SetCell(1, r, "x", false);
    return k;
}

TEST(ViewMath, ListPageCountTable) {
    struct Case {
        const char* what;
        std::vector<Tkdat> items;
        bool listForm;
        bool editing;
        int expected;
    };
    // The first page holds F rows and each further page R, with a started page counted: 25 rows at
    // 5 and 10 make 1 + 20 / 10 = 3. The unlimited results fit a bound of 9999 rows: 9994 / 10
    // rounds up to 1000, plus the first page. Among fixed tables the largest count holds, among
    // unlimited ones the smallest. Without editing the rows in use are counted, so 23 rows need 3
    // pages.
    const Case cases[] = {
        {"not a list form", {Table(10, 5, -1)}, false, true, 3},
        {"no table", {}, true, true, 1},
        {"unlimited table", {Table(10, 5, -1)}, true, true, 1001},
        {"fixed rows", {Table(10, 5, 25)}, true, true, 3},
        {"fixed rows on the first page", {Table(10, 25, 25)}, true, true, 1},
        {"fixed rows capped", {Table(1, 0, 100000)}, true, true, 9999},
        {"the unlimited bound wins", {Table(10, 5, 200), Table(10, 5, -1)}, true, true, 1001},
        {"smallest unlimited bound", {Table(10, 5, -1), Table(20, 5, -1)}, true, true, 501},
        {"largest fixed", {Table(10, 5, 25), Table(5, 5, 25)}, true, true, 5},
        {"heading rows skipped", {Table(10, 5, 25, 0, ITEM_TABLE | ITEM_NOT_ENTRY)}, true, true, 1},
        {"plain items skipped", {Table(10, 5, 25, 0, 0)}, true, true, 1},
        {"no following rows", {Table(0, 5, 25)}, true, true, 1},
        {"negative following rows", {Table(-1, 5, 25)}, true, true, 1},
        {"unlimited, first page larger than a page count", {Table(10, 20000, -1)}, true, true, 1},
        {"used rows", {Table(10, 5, -1, 23)}, true, false, 3},
        {"used rows on the first page", {Table(10, 5, -1, 5)}, true, false, 1},
        {"used rows, largest item", {Table(10, 5, -1, 23), Table(10, 5, -1, 46)}, true, false, 6},
    };
    for (const Case& c : cases) {
        Tkdats items(0, 0, 5);
        items.items = c.items;
        // The last argument is the page count to fall back on when the form is not a list, which
        // is why the first case expects 3.
        EXPECT_EQ(CountListPagesOf(items, c.listForm, c.editing, 3), c.expected) << c.what;
    }
}

TEST(ViewMath, ListPageCountSkipsFormulaOnlyCells) {
    Tkdats items(0, 0, 5);
    items.items.push_back(Table(10, 5, -1, 23));
    // These cells carry on to row 39. If they counted as used, 40 rows would need 1 + 35 / 10
    // rounded up = 5 pages instead of 3.
    for (int r = 23; r < 40; ++r) items.items[0].table.SetCell(0, r, "=", false);
    EXPECT_EQ(CountListPagesOf(items, true, false, 1), 3);
}

TEST(ViewMath, ShadowHalvesTheMargin) {
    // Each colour byte is halved by itself and cut: 0xAB, 171, becomes 85, 0x55. In the second
    // value 0xFF gives 0x7F and 0x01 gives 0, with no bit passing into the neighbouring byte.
    EXPECT_EQ(ShadowColour(0xABABAB), 0x555555u);
    EXPECT_EQ(ShadowColour(0x80FF01), 0x407F00u);
}

}  // namespace
