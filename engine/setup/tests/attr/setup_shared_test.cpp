// What the setup dialogs share: the custom colours' grey ramp, the length
// texts and the remembered units.
#include "engine/setup/common/setup_shared.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace {

TEST(SetupShared, CustomColoursStartAsAGreyRamp) {
    // Fills in a value that is not in the ramp, so the greys checked below must come from
    // InitCustomColors().
    CustomColors.fill(0x123456);
    InitCustomColors();
    // Entry i repeats the byte i * 16 for all three channels, but entry 0 is 0x010101 instead of
    // black.
    EXPECT_EQ(CustomColors[0], 0x010101u);
    EXPECT_EQ(CustomColors[1], 0x101010u);
    EXPECT_EQ(CustomColors[8], 0x808080u);
    EXPECT_EQ(CustomColors[15], 0xF0F0F0u);
}

TEST(SetupShared, LengthsShowAndReadBackInTheRememberedUnit) {
    const struct {
        int twips, unit;
        const char* shown;
    } shown[] = {{113, 1, "2.0mm"}, {40, 4, "2.0pt"}, {1440, 2, "2.6cm"}, {0, 1, "0.0mm"}, {2880, 3, "2.0inchi"}};
    for (const auto& c : shown) EXPECT_EQ(FormatSetupLength(c.twips, c.unit), c.shown) << c.twips;

    const struct {
        const char* typed;
        int unitBefore, twips, unitAfter;
    } read[] = {{"3", 4, 60, 4}, {"2pt", 1, 40, 4}, {"1cm", 4, 566, 2}, {"", 1, 0, 1}};
    for (const auto& c : read) {
        // A copy, because reading a typed unit changes the variable: "1cm" turns 4 into 2, while a
        // bare or empty text leaves it alone.
        int unit = c.unitBefore;
        EXPECT_EQ(ReadSetupLength(c.typed, unit), c.twips) << c.typed;
        EXPECT_EQ(unit, c.unitAfter) << c.typed;
    }
    // Here the unit is passed as a plain number and cannot be updated; 2 mm is about 113.4 twips,
    // cut to 113.
    EXPECT_EQ(ReadSetupLengthFixed("2", 1), 113);
    EXPECT_EQ(SetupCaption(qrx::SJ("線の設定"), true), qrx::SJ("線の設定 (選択図形）"));
    EXPECT_EQ(SetupCaption(qrx::SJ("線の設定"), false), qrx::SJ("線の設定 (ﾃﾞﾌｫﾙﾄ）"));
}

}  // namespace
