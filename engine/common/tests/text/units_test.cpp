/*
 * Checks how typed lengths become twips, 1440 to the inch, and how twips, unit names and
 * full-width text are turned back or folded. The functions share one numbering of units: 0 for
 * none, 1 mm, 2 cm, 3 and 5 inches, 4 points. ParseLength also returns a word that joins the unit
 * number with flag bits for a defaulted unit and for a value out of range.
 */
#include "engine/common/text/units.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/cp932.h"

namespace {

using qrx::Utf8ToCp932;

// Results are cut toward zero: 10 mm are 566.9 twips and give 566. Too large a value is held at
// 32766, but one below -32766 gives 0. Default unit 5 is reported as 3, and an unknown one such as
// 9 counts as none.
TEST(UnitsTest, ParsesLengthsIntoTwips) {
    const struct {
        const char* text;  // UTF-8
        int defaultUnit;
        int twips;
        int unitWord;
    } cases[] = {
        {"10mm", 0, 566, 1},
        {"1inchi", 0, 1440, 3},
        {"1IN", 0, 1440, 3},
        {"0.5 in", 0, 720, 3},
        {"72pt", 0, 1440, 4},
        {"30cm", 0, 17007, 2},
        {"2.5CM", 0, 1417, 2},
        {"１０ｍｍ", 0, 566, 1},
        {"１０ＭＭ", 0, 566, 1},
        {" -1.5e1mm", 0, -850, 1},
        {"25", 1, 1417, UNIT_DEFAULTED | 1},
        {"25", 0, 25, UNIT_DEFAULTED},
        {"25", 5, 32766, UNIT_DEFAULTED | UNIT_ABOVE_MAX | 3},
        {"25", 9, 25, UNIT_DEFAULTED},
        {"abc", 1, 0, UNIT_DEFAULTED | 1},
        {"mm", 0, 0, 1},
        // limits
        {"32766", 0, 32766, UNIT_DEFAULTED},
        {"32767", 0, 32766, UNIT_DEFAULTED | UNIT_ABOVE_MAX},
        {"-32766", 0, -32766, UNIT_DEFAULTED},
        {"-32767", 0, 0, UNIT_DEFAULTED | UNIT_BELOW_MIN},
        {"60cm", 0, 32766, UNIT_ABOVE_MAX | 2},
        {"-100cm", 0, 0, UNIT_BELOW_MIN | 2},
        {"1e999mm", 0, 32766, UNIT_ABOVE_MAX | 1},
        {"1e-999mm", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int word = -1;
        EXPECT_EQ(ParseLength(Utf8ToCp932(c.text), word, c.defaultUnit), c.twips);
        EXPECT_EQ(word, c.unitWord);
    }
}

// Results in mm and cm lie 0.05 above the plain conversion: 567 twips are 10.00 mm and give 10.05,
// and -1440 are -2.54 cm and give -2.49. Zero stays zero.
TEST(UnitsTest, TwipsIntoEachUnit) {
    const struct {
        int unit, twips;
        double expected;
    } cases[] = {
        {1, 567, 10.05}, {2, 567, 1.05}, {3, 1440, 1.0}, {4, 1440, 72.0},   {5, 720, 0.5},
        {0, 1440, 1440}, {9, 100, 100},  {-1, 7, 7},     {1, 0, 0},         {2, -1440, -2.49},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TwipsToUnit(c.unit, c.twips), c.expected, 0.002) << c.unit << " " << c.twips;
}

TEST(UnitsTest, NamesAndSuffixSearch) {
    const char* names[] = {"", "mm", "cm", "inchi", "pt", "in"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(GetUnitName(i), names[i]);
    EXPECT_STREQ(GetUnitName(-1), "");
    EXPECT_STREQ(GetUnitName(6), "");

    const struct {
        const char* text;
        int index;
    } cases[] = {
        {"10MM", 1}, {"3cm", 2}, {"5 inches", 3}, {"1inchi", 3}, {"3pt", 4}, {"abc", 0}, {"１０ｍｍ", 0}, {"ptmm", 4},
    };
    // This search ignores case but does not fold full-width letters, so １０ｍｍ has no unit here
    // although ParseLength reads it.
    for (const auto& c : cases) EXPECT_EQ(UnitIndexOfText(Utf8ToCp932(c.text)), c.index) << c.text;
}

TEST(UnitsTest, NumberBeforeTheUnit) {
    const struct {
        const char* text;
        double value;
        int unit;
    } cases[] = {
        {"2.5cm", 2.5, 2}, {"12", 12, 0}, {"3in", 3, 3}, {"－４ｐｔ", -4, 4}, {"x5mm", 0, 1},
    };
    // The number stays in its own unit, and the unit is found even when no number can be read.
    for (const auto& c : cases) {
        int unit = -1;
        EXPECT_DOUBLE_EQ(ParseLengthValue(Utf8ToCp932(c.text), unit), c.value) << c.text;
        EXPECT_EQ(unit, c.unit) << c.text;
    }
}

// Only the upper side is held at 32766; -50000 passes, and -1e300 stops at INT_MIN.
TEST(UnitsTest, PlainNumbers) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"１２３", 123}, {"40000", 32766}, {"-50000", -50000}, {"12.9", 12}, {"-12.9", -12},
        {"abc", 0},      {"", 0},          {"-1e300", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePlainNumber(Utf8ToCp932(c.text)), c.value) << c.text;
}

TEST(UnitsTest, FoldsFullWidth) {
    const struct {
        const char* text;
        const char* folded;
        bool missing;
    } cases[] = {
        {"ＡＢ１．５", "AB1.5", false}, {"漢Ａ", "漢A", true}, {"abc", "abc", false},
        {"ガ", "ｶﾞ", false},           {"’＇”＂", "''\"\"", false},
    };
    for (const auto& c : cases) {
        std::string out;
        int r = FoldFullWidth(Utf8ToCp932(c.text), out);
        EXPECT_EQ(qrx::Cp932ToUtf8(out), c.folded);
        // The low byte of the result is nonzero when a character has no narrow form; such a
        // character is copied unchanged.
        EXPECT_EQ((r & 0xFF) != 0, c.missing) << c.text;
    }
}

}  // namespace
