/*
 * Checks the integer arithmetic beneath the drawing code: scaling with rounding, operations that
 * stop at the ends of the int range, and the points of a line. Most of the work is done by tables
 * whose rows hold the arguments or a computed value next to the expected result. Rows come in
 * mirrored signs where rounding direction matters, since truncation or rounding towards the top
 * would pass on one side only.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/muldiv.h"
#include "platform/safe_int.h"

namespace qrx {
namespace {

struct MulDivCase {
    int a, b, c, want;
};

TEST(GdiMulDiv, RoundsHalvesAwayFromZeroAndFailsWithMinusOne) {
    // Halves move away from zero, so 3/2 gives 2 and -3/2 gives -2. The failure value -1 is also a
    // proper result, as for -1 * 1 / 2, so a caller can't tell the two apart by the result alone.
    const MulDivCase cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {5, 1, 3, 2},
        {4, 1, 3, 1},
        {-4, 1, 3, -1},
        {-5, 1, 3, -2},
        {1, 1, -2, -1},
        {-1, -1, -2, -1},
        {-1, 1, -2, 1},
        {7, 0, 5, 0},
        {10, 1440, 254, 57},
        {-10, 1440, 254, -57},
        {100, 96, 1440, 7},
        {7, 96, 1440, 0},
        {8, 96, 1440, 1},
        {-8, 96, 1440, -1},
        {11906, 100, 567, 2100},
        // A zero divisor and results beyond int.
        {1, 1, 0, -1},
        {0, 5, 0, -1},
        {INT_MAX, 2, 1, -1},
        {INT_MIN, -1, 1, -1},
        // The product needs 64 bits.
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},
        {100000, 100000, 100000, 100000},
    };
    for (const MulDivCase& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << " * " << c.b << " / " << c.c;
}

// Collects the points of a line in the order they are reported. The callback captures nothing; the
// address of the vector travels through the integer argument and is cast back. This relies on
// LineDDA making its calls before it returns, while the vector is still in place.
std::vector<Point> Walk(int x1, int y1, int x2, int y2) {
    std::vector<Point> pts;
    LineDDA(
        x1, y1, x2, y2,
        [](int x, int y, std::intptr_t data) {
            reinterpret_cast<std::vector<Point>*>(data)->push_back({x, y});
        },
        reinterpret_cast<std::intptr_t>(&pts));
    return pts;
}

TEST(SafeInt, StoredValuesAtTheEndsOfTheRangeDoNotWrap) {
    struct Case {
        const char* what;
        int got, want;
    };
    // The results are worked out while the table is built, and the loop below only compares them.
    // INT_MAX / 2 * 3 is about 3.2 billion, past the top of int, so it is held at INT_MAX.
    const Case cases[] = {
        {"abs of INT_MIN", AbsInt(INT_MIN), INT_MAX},
        {"abs of -5", AbsInt(-5), 5},
        {"abs of INT_MAX", AbsInt(INT_MAX), INT_MAX},
        {"negated INT_MIN", NegInt(INT_MIN), INT_MAX},
        {"negated INT_MAX", NegInt(INT_MAX), -INT_MAX},
        {"sum past the top", AddInt(INT_MAX, 1), INT_MAX},
        {"sum past the bottom", AddInt(INT_MIN, -1), INT_MIN},
        {"difference past the top", SubInt(INT_MAX, INT_MIN), INT_MAX},
        {"difference past the bottom", SubInt(INT_MIN, 1), INT_MIN},
        {"small difference", SubInt(7, 10), -3},
        {"product past the top", MulInt(INT_MAX / 2, 3), INT_MAX},
        {"product past the bottom", MulInt(INT_MIN, 2), INT_MIN},
        {"small product", MulInt(-300, 200), -60000},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // A frame spanning the whole range has the largest size, not a wrapped one.
    const Rect whole{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_EQ(whole.Width(), INT_MAX);
    EXPECT_EQ(whole.Height(), INT_MAX);
    const Rect reversed{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // A reversed rectangle keeps its negative width, held at the bottom of the range.
    EXPECT_EQ(reversed.Width(), INT_MIN);
    EXPECT_EQ((Rect{10, 20, 110, 70}.Width()), 100);
}

TEST(GdiLineDda, WalksFromTheStartAndLeavesTheEndOut) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<Point> want;
    };
    // The longer axis advances by one and the other is rounded, halves away from the start:
    // towards 4,2 the heights 0.5 and 1.5 become 1 and 2, and the way to -4,-2 mirrors them. In
    // the last row y leads, and x goes 10, 10.33, 10.67, giving 10, 10, 11. Equal ends give no
    // points.
    const Case cases[] = {
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {5, 5, 5, 5, {}},
        {0, 0, 0, -2, {{0, 0}, {0, -1}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {0, 0, -4, -2, {{0, 0}, {-1, -1}, {-2, -1}, {-3, -2}}},
        {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        {10, 0, 11, 3, {{10, 0}, {10, 1}, {11, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Walk(c.x1, c.y1, c.x2, c.y2), c.want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

}  // namespace
}  // namespace qrx
