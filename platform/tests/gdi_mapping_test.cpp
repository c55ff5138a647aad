/*
 * Checks how a device context turns logical coordinates into pixels and back, and how saved states
 * and clipping depend on that mapping. The tests set a mode, extents and origins on a RecordingDc,
 * then hand rows of point pairs to one helper for the forward direction and another for the
 * inverse. The context keeps its state between steps, so a row holds only for the mapping calls
 * above it. Regions are also tried on their own, as plain rectangles without a context.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/gdi/recording_dc.h"

namespace qrx {
namespace {

struct MapCase {
    const char* what;
    Point logical;
    Point device;
};

// Feeds in the logical side and compares the device side. A row that passes here need not pass in
// ExpectInverse, because rounding sends several logical points to one pixel: at 96 dpi both 0 and
// 7 twips land on pixel 0.
void ExpectMapping(const Dc& dc, std::initializer_list<MapCase> cases) {
    for (const MapCase& c : cases) {
        Point d = dc.LPtoDP(c.logical);
        EXPECT_EQ(d.x, c.device.x) << c.what;
        EXPECT_EQ(d.y, c.device.y) << c.what;
    }
}

void ExpectInverse(const Dc& dc, std::initializer_list<MapCase> cases) {
    for (const MapCase& c : cases) {
        Point l = dc.DPtoLP(c.device);
        EXPECT_EQ(l.x, c.logical.x) << c.what;
        EXPECT_EQ(l.y, c.logical.y) << c.what;
    }
}

TEST(GdiMapping, TextModeIsPixelsMovedByTheOrigins) {
    RecordingDc dc(1000, 1000, 96);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    ExpectMapping(dc, {{"plain", {5, -7}, {5, -7}}});
    // Extents are fixed in this mode.
    EXPECT_TRUE(dc.SetWindowExt(10, 10));
    EXPECT_TRUE(dc.SetViewportExt(3, 3));
    dc.SetWindowOrg(10, 20);
    dc.SetViewportOrg(1, 2);
    // The window origin is taken off and the viewport origin added: 15 - 10 + 1 = 6 and 25 - 20 +
    // 2 = 7. Had the extents above counted, the distances would have been scaled by 3/10.
    ExpectMapping(dc, {{"origins", {15, 25}, {6, 7}}, {"negative", {0, 0}, {-9, -18}}});
    ExpectInverse(dc, {{"origins", {15, 25}, {6, 7}}});
}

TEST(GdiMapping, PointsAtTheEndsOfTheRangeAreHeldThere) {
    // Coordinates of stored figures and records move by the origins without
    // wrapping around to the other side.
    RecordingDc dc(1000, 1000, 96);
    dc.SetWindowOrg(-10, 10);
    dc.SetViewportOrg(5, -5);
    // The origins move x by 10 + 5 and y by -10 - 5. The second row has room for that and must
    // come out exact, so holding at the ends may not disturb values close to them.
    ExpectMapping(dc, {{"top end", {INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}},
                       {"inside", {INT_MAX - 100, INT_MIN + 100}, {INT_MAX - 85, INT_MIN + 85}}});
    ExpectInverse(dc, {{"bottom end", {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX}}});
    dc.OffsetViewportOrg(INT_MAX, INT_MIN);
    EXPECT_EQ(dc.GetViewportOrg(), (Point{INT_MAX, INT_MIN}));
}

TEST(GdiMapping, TwipsUseTheDeviceResolutionWithYUp) {
    RecordingDc dc(1000, 1000, 96);
    EXPECT_EQ(dc.SetMapMode(MM_TWIPS), MM_TEXT);
    // 1440 twips to 96 pixels makes 15 twips a pixel, with the sign of y turned. 7/15 is below a
    // half and gives 0, 8/15 gives 1, and 188/15 = 12.53 gives 13, with the same size on the
    // negative side.
    ExpectMapping(dc, {
                          {"one inch", {1440, -1440}, {96, 96}},
                          {"one pixel", {15, -15}, {1, 1}},
                          {"below half", {7, -7}, {0, 0}},
                          {"above half", {8, -8}, {1, 1}},
                          {"negative above half", {-8, 8}, {-1, -1}},
                          {"twelve and a half", {-188, 188}, {-13, -13}},
                      });
    ExpectInverse(dc, {
                          {"one inch", {1440, -1440}, {96, 96}},
                          {"one pixel", {15, -15}, {1, 1}},
                          {"negative", {-30, 30}, {-2, -2}},
                      });
    // Fixed extents; switching to anisotropic keeps them until changed.
    EXPECT_TRUE(dc.SetWindowExt(1, 1));
    ExpectMapping(dc, {{"extents fixed", {1440, -1440}, {96, 96}}});
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TWIPS);
    ExpectMapping(dc, {{"kept", {1440, -1440}, {96, 96}}});
    dc.SetMapMode(MM_TEXT);
    ExpectMapping(dc, {{"back to pixels", {1440, -1440}, {1440, -1440}}});

    RecordingDc printer(5000, 7000, 600);
    printer.SetMapMode(MM_TWIPS);
    // Here a pixel is 2.4 twips: 13 / 2.4 = 5.42 goes down to 5 and 11 / 2.4 = 4.58 goes up to 5.
    ExpectMapping(printer, {{"600 dpi", {1440, -720}, {600, 300}}, {"600 dpi rounding", {13, -11}, {5, 5}}});
}

TEST(GdiMapping, AnisotropicScalesAndMovesLikeTheViewer) {
    RecordingDc dc(800, 600, 96);
    dc.SetMapMode(MM_ANISOTROPIC);
    EXPECT_TRUE(dc.SetWindowExt(1440, 1440));
    EXPECT_TRUE(dc.SetViewportExt(120, 120));  // 125 %
    dc.SetViewportOrg(-60, -40);               // scrolled by 3 and 2 units of 20 pixels
    // The scale is 120/1440, or 12 units a pixel. Rounding comes before the viewport origin is
    // added: 6/12 rounds to 1 and 1 - 60 = -59. Rounding the sum -59.5 away from zero would give
    // -60 instead.
    ExpectMapping(dc, {
                          {"page point", {1440, 720}, {60, 20}},
                          {"half pixel up", {6, 6}, {-59, -39}},
                          {"half pixel down", {-6, -6}, {-61, -41}},
                          {"just below half", {5, 5}, {-60, -40}},
                      });
    ExpectInverse(dc, {{"pixel", {12, 12}, {-59, -39}}, {"page point", {1440, 720}, {60, 20}}});
    dc.SetWindowOrg(100, 0);
    ExpectMapping(dc, {{"window origin", {100, 0}, {-60, -40}}});

    // Zero extents are refused and change nothing.
    EXPECT_FALSE(dc.SetWindowExt(0, 5));
    EXPECT_FALSE(dc.SetViewportExt(5, 0));
    EXPECT_EQ(dc.GetWindowExt(), (Size{1440, 1440}));
    EXPECT_EQ(dc.GetViewportExt(), (Size{120, 120}));
    // An unknown mode is refused.
    EXPECT_EQ(dc.SetMapMode(99), 0);
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);

    // Lengths for pen widths and font heights, and back.
    EXPECT_EQ(dc.LengthToDeviceX(30), 3);
    // Lengths use the scale alone and leave out the origins, which are not zero at this point:
    // 200/12 = 16.67 gives 17.
    EXPECT_EQ(dc.LengthToDeviceY(200), 17);
    EXPECT_EQ(dc.LengthToLogicalX(5), 60);
    Rect r = dc.LPtoDP(Rect{100, 0, 1540, 1440});
    EXPECT_EQ(r, (Rect{-60, -40, 60, 80}));
}

TEST(GdiMapping, SavedStatesComeBackByDepthOrRelative) {
    RecordingDc dc;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    dc.SelectPen(Pen::Solid(0x0000FF, 20));
    EXPECT_EQ(dc.SaveDC(), 1);
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(5, 5);
    dc.SelectPen(Pen::Null());
    dc.SetROP2(R2_NOT);
    dc.IntersectClipRect(0, 0, 10, 10);
    EXPECT_EQ(dc.SaveDC(), 2);
    dc.SetTextColor(0x123456);

    // Valid depths are 1 and 2 here, or -1 and -2 counted from the top. A refused call must leave
    // the stack as it was, or the restore by -1 below would fail.
    EXPECT_FALSE(dc.RestoreDC(0));
    EXPECT_FALSE(dc.RestoreDC(3));
    EXPECT_FALSE(dc.RestoreDC(-3));
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), 0u);
    // R2_NOT was set before the second save, so it belongs to that state; only the text colour
    // changed after it.
    EXPECT_EQ(dc.GetROP2(), R2_NOT);
    EXPECT_TRUE(dc.RestoreDC(1));
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(dc.GetViewportOrg(), (Point{0, 0}));
    EXPECT_EQ(dc.GetPen(), Pen::Solid(0x0000FF, 20));
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
    EXPECT_FALSE(dc.ClipRegion().has_value());
    EXPECT_EQ(dc.LPtoDP(Point{1440, 1440}), (Point{96, 96}));
    // The stack is empty again.
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST(GdiRegion, IntersectAndCutOut) {
    Region r(Rect{10, 0, 0, 10});  // normalised
    EXPECT_EQ(r.Kind(), SIMPLEREGION);
    EXPECT_EQ(r.Box(), (Rect{0, 0, 10, 10}));
    r.Subtract(Rect{3, 3, 6, 6});
    EXPECT_EQ(r.Kind(), COMPLEXREGION);
    int area = 0;
    for (const Rect& p : r.Rects()) area += p.Width() * p.Height();
    // The pieces are summed one by one, so overlapping pieces would push the total above 91.
    EXPECT_EQ(area, 100 - 9);
    EXPECT_TRUE(r.Contains({2, 3}));
    // Left and top edges belong to a rectangle, right and bottom edges do not. The cut therefore
    // takes 3 to 5 and leaves 6, and 10 lies outside the region.
    EXPECT_FALSE(r.Contains({3, 3}));
    EXPECT_FALSE(r.Contains({5, 5}));
    EXPECT_TRUE(r.Contains({6, 5}));
    EXPECT_FALSE(r.Contains({10, 5}));
    r.Intersect(Rect{4, 4, 5, 5});
    EXPECT_EQ(r.Kind(), NULLREGION);
    EXPECT_TRUE(r.Box().IsEmpty());
}

TEST(GdiClipping, ClipCallsAnswerKindAndBoxInLogicalUnits) {
    RecordingDc dc(200, 100, 96);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 200, 100}));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, 1);
    EXPECT_EQ(dc.IntersectClipRect(20, 20, 100, 60), SIMPLEREGION);
    // Two logical units make a pixel, so the stored region has half the numbers passed in, while
    // GetClipBox doubles them again.
    EXPECT_EQ(dc.ClipRegion()->Box(), (Rect{10, 10, 50, 30}));
    EXPECT_EQ(dc.GetClipBox(), (Rect{20, 20, 100, 60}));
    EXPECT_EQ(dc.ExcludeClipRect(40, 40, 60, 50), COMPLEXREGION);
    EXPECT_FALSE(dc.ClipRegion()->Contains({25, 22}));
    EXPECT_TRUE(dc.ClipRegion()->Contains({19, 22}));
    // In pixels this starts at 150,150, beyond the current clip, which ends at 50,30.
    EXPECT_EQ(dc.IntersectClipRect(300, 300, 400, 400), NULLREGION);
    EXPECT_EQ(dc.SelectClipRgn(nullptr), SIMPLEREGION);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 400, 200}));
    // A region handed to SelectClipRgn is already in device units and is not scaled, unlike the
    // rectangles above: 5 pixels read back as 10 logical units.
    Region device(Rect{0, 0, 5, 5});
    EXPECT_EQ(dc.SelectClipRgn(&device), SIMPLEREGION);
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 10, 10}));
}

}  // namespace
}  // namespace qrx
