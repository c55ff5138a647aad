// The line samples of the pattern lists, drawn by the line figure's own
// drawing into an image: each pen pattern covers the share of the line its
// pattern draws, and the line ends put heads where they belong.
#include "engine/setup/common/bmp_combo.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/image_dc.h"
#include "testing/qrx_test.h"

namespace {

constexpr int kW = kLineSampleWidth, kH = 24, kMid = kH / 2;

bool Dark(const qrx::ImageDc& dc, int x, int y) { return (dc.PixelAt(x, y) & 0xFFFFFF) < 0x808080; }

// Where the dark runs of the middle row start.
std::vector<int> RunStarts(int style) {
    qrx::ImageDc dc(kW, kH);
    DrawLineSample(dc, qrx::Rect{0, 0, kW, kH}, style);
    std::vector<int> starts;
    bool before = false;
    for (int x = 0; x < kW; ++x) {
        bool dark = Dark(dc, x, kMid);
        if (dark && !before) starts.push_back(x);
        before = dark;
    }
    return starts;
}

// Dark pixels off the middle row (heads) in the left and the right quarter.
struct Heads {
    int left = 0, right = 0;
};
Heads HeadPixels(int style) {
    qrx::ImageDc dc(kW, kH);
    DrawLineSample(dc, qrx::Rect{0, 0, kW, kH}, style);
    Heads h;
    for (int y = 0; y < kH; ++y) {
        if (y == kMid) continue;
        for (int x = 0; x < kW / 4; ++x) h.left += Dark(dc, x, y);
        for (int x = kW - kW / 4; x < kW; ++x) h.right += Dark(dc, x, y);
    }
    return h;
}

using SampleTest = qrx::testing::QrxTest;

// One pattern unit is one pixel, so the dashes repeat with the length of
// their pattern (5,3; 1,2; 10,3,2,3; 16,3,2,3,2,3), give or take a pixel.
TEST_F(SampleTest, PenPatternsRepeatWithTheirPatternLength) {
    const struct {
        int picture;
        int runsPerPeriod;  // dark runs in one pattern
        int period;         // pixels
    } cases[] = {
        {BMP_PEN_DASH, 1, 8},
        {BMP_PEN_DOT, 1, 3},
        {BMP_PEN_DASH_DOT, 2, 18},
        {BMP_PEN_DASH_DOT_DOT, 3, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const int style = LineSampleStyle(c.picture);
        ASSERT_GE(style, 0);
        const std::vector<int> starts = RunStarts(style);
        ASSERT_GT(starts.size(), size_t(c.runsPerPeriod));
        // Page units fall on pixels with a rounding step now and then.
        for (size_t i = 0; i + c.runsPerPeriod < starts.size(); ++i)
            EXPECT_NEAR(starts[i + c.runsPerPeriod] - starts[i], c.period, 1) << "run " << i;
        const size_t cycles = (starts.size() - 1) / size_t(c.runsPerPeriod);
        const double mean = double(starts[cycles * size_t(c.runsPerPeriod)] - starts[0]) / double(cycles);
        EXPECT_NEAR(mean, c.period, 0.6);
    }
    // Solid: one run from margin to margin.
    const std::vector<int> solid = RunStarts(LineSampleStyle(BMP_PEN_SOLID));
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_LE(solid[0], 5);
    EXPECT_EQ(LineSampleStyle(3070), -1);  // an ordinary bitmap resource
}

TEST_F(SampleTest, LineEndsPutHeadsAtTheirEnds) {
    const Heads none = HeadPixels(LineSampleStyle(BMP_ENDS_NONE));
    EXPECT_EQ(none.left + none.right, 0);
    const Heads openFirst = HeadPixels(LineSampleStyle(BMP_ENDS_OPEN_FIRST));
    EXPECT_GT(openFirst.left, 0);
    EXPECT_EQ(openFirst.right, 0);
    const Heads openBoth = HeadPixels(LineSampleStyle(BMP_ENDS_OPEN_BOTH));
    EXPECT_GT(openBoth.left, 0);
    EXPECT_GT(openBoth.right, 0);
    const Heads filledFirst = HeadPixels(LineSampleStyle(BMP_ENDS_FILLED_FIRST));
    EXPECT_GT(filledFirst.left, openFirst.left);  // a filled head covers more than its wings
    EXPECT_EQ(filledFirst.right, 0);
    const Heads filledBoth = HeadPixels(LineSampleStyle(BMP_ENDS_FILLED_BOTH));
    EXPECT_GT(filledBoth.right, openBoth.right);
}

TEST_F(SampleTest, SampleStaysInsideItsRectangle) {
    qrx::ImageDc dc(kW + 40, kH + 20);
    DrawLineSample(dc, qrx::Rect{20, 10, 20 + kW, 10 + kH}, LineSampleStyle(BMP_ENDS_FILLED_BOTH));
    for (int y = 0; y < kH + 20; ++y)
        for (int x = 0; x < kW + 40; ++x)
            if (x < 20 || x >= 20 + kW || y < 10 || y >= 10 + kH) {
                ASSERT_FALSE(Dark(dc, x, y)) << x << "," << y;
            }
    EXPECT_TRUE(Dark(dc, 20 + kW / 2, 10 + kMid));
}

}  // namespace
