// The font dialog's flags, size texts and OK checks, without the dialog.
#include <gtest/gtest.h>

#include "engine/common/ui/font_setup_state.h"
#include "engine/common/text/units.h"
#include "platform/cp932.h"

namespace {

// Checks the state behind the font dialog with plain values and no window. Cases start from one
// font record and flags that say which attributes are common to the selection. The state decides
// from them what is shown, edits raise further flags, and OK writes the flagged values to a
// record. The size unit is shared by the whole process and a typed suffix changes it, so the
// fixture saves it before a test and restores it afterwards.
class FontSetupStateTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = GetFontSizeUnit(); }
    void TearDown() override { SetFontSizeUnit(saved_); }
    // Bold, italic and strikeout are on, the opposite of what is shown while their flags are
    // clear, so a value leaking past a clear flag is caught. 240 twips are 12 points.
    static FontSetupRecord Record() {
        FontSetupRecord r;
        r.height = 240;
        r.strikeOut = true;
        r.underline = false;
        r.bold = true;
        r.italic = true;
        r.faceName = qrx::SJ("ＭＳ 明朝");
        r.color = 0x0000FF;
        return r;
    }

private:
    int saved_ = 4;
};

TEST_F(FontSetupStateTest, SizeTextsInEachUnit) {
    // Unit 4 is points of 20 twips, and 0 gives bare twips without a suffix. The metric rows come
    // out a tenth above the nearest value: 240 twips are 4.23 mm but read 4.3, and 1440 are 2.54
    // cm but read 2.6. Points are not raised: 199 twips are 9.95 and read 9.9.
    const struct {
        int unit, twips;
        const char* text;
    } cases[] = {
        {4, 240, "12.0pt"},     {4, 160, " 8.0pt"}, {4, 200, "10.0pt"}, {4, 199, " 9.9pt"},
        {4, 1440, "72.0pt"},    {1, 240, " 4.3mm"}, {1, 567, "10.1mm"}, {2, 1440, " 2.6cm"},
        {3, 1440, " 1.0inchi"}, {0, 240, "240.0"},  {4, 0, " 0.0pt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFontSize(c.unit, c.twips), c.text);
    }
}

TEST_F(FontSetupStateTest, WhatTheDialogShowsFollowsTheFlags) {
    // No flag, then one flag per row, then all values known in 0x40F. A clear flag hides the
    // record's value: empty size, style -1 with weight 400, kMixedColor. The label stands in for
    // an undecided colour, so it is shown exactly when the colour flag is clear.
    const struct {
        int flags;
        bool mixedEffects, labelShown;
        qrx::ColorRef color;
        const char* sizeText;
        int styleIndex, weight;
        bool italic, strike, faceSelected;
    } cases[] = {
        {0, true, true, kMixedColor, "", -1, 400, false, false, false},
        {FONT_FLAG_COLOR, true, false, 0x0000FF, "", -1, 400, false, false, false},
        {FONT_FLAG_SIZE, true, true, kMixedColor, "12.0pt", -1, 400, false, false, false},
        {FONT_FLAG_STYLE, true, true, kMixedColor, "", 3, 700, true, false, false},
        {FONT_FLAG_EFFECTS, false, true, kMixedColor, "", -1, 400, false, true, false},
        {FONT_FLAG_FACE, true, true, kMixedColor, "", -1, 400, false, false, true},
        {0x40F, false, false, 0x0000FF, "12.0pt", 3, 700, true, true, true},
    };
    SetFontSizeUnit(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        FontSetupState s(Record(), c.flags);
        EXPECT_EQ(s.EffectsMixed(), c.mixedEffects);
        EXPECT_EQ(s.ColorLabelShown(), c.labelShown);
        EXPECT_EQ(s.ShownColor(), c.color);
        EXPECT_EQ(s.SizeText(), c.sizeText);
        // An empty size text goes with 0 twips; the first character of the expected text tells
        // which case applies.
        EXPECT_EQ(s.SizeTwips(), *c.sizeText ? 240 : 0);
        EXPECT_EQ(s.StyleIndex(), c.styleIndex);
        EXPECT_EQ(s.ShownWeight(), c.weight);
        EXPECT_EQ(s.ShownItalic(), c.italic);
        EXPECT_EQ(s.ShownStrikeOut(), c.strike);
        EXPECT_FALSE(s.ShownUnderline());
        EXPECT_EQ(s.FaceSelected(), c.faceSelected);
        EXPECT_EQ(s.Flags(), c.flags);
    }
}

TEST_F(FontSetupStateTest, StyleEntries) {
    // Bold adds 2 and italic adds 1, so the index follows the order of the dialog's style list.
    EXPECT_EQ(FontStyleIndex(false, false), 0);
    EXPECT_EQ(FontStyleIndex(false, true), 1);
    EXPECT_EQ(FontStyleIndex(true, false), 2);
    EXPECT_EQ(FontStyleIndex(true, true), 3);
}

TEST_F(FontSetupStateTest, ChangesSetTheirFlags) {
    FontSetupState s(Record(), 0);
    s.FaceChanged();
    EXPECT_EQ(s.Flags(), FONT_FLAG_FACE);
    s.StyleChanged();
    EXPECT_EQ(s.Flags(), FONT_FLAG_FACE | FONT_FLAG_STYLE);
    EXPECT_TRUE(s.EffectClicked());  // the boxes become two-state boxes once
    EXPECT_FALSE(s.EffectClicked());
    EXPECT_EQ(s.Flags(), FONT_FLAG_FACE | FONT_FLAG_STYLE | FONT_FLAG_EFFECTS);

    // With the effects already common the boxes are two-state from the start, so even the first
    // click reports no switch.
    FontSetupState known(Record(), FONT_FLAG_EFFECTS);
    EXPECT_FALSE(known.EffectClicked());
}

TEST_F(FontSetupStateTest, TypedSizesSwitchTheUnitAndFeedTheSample) {
    // A bare number is read in the current unit and cut to whole twips: 10 mm are 566.9 twips and
    // give 566. 800 points are 16000 twips and still reach the sample; 900 would be 18000 and give
    // 0, as zero, negative and unreadable texts do.
    const struct {
        int unitBefore;
        const char* text;
        int sample, unitAfter;
    } cases[] = {
        {1, "12pt", 240, 4},                                            // typed in points while the unit was mm
        {4, "12.0pt", 240, 4},  {4, "5mm", 283, 1}, {1, "10", 566, 1},  // no unit: the current one
        {4, "800pt", 16000, 4}, {4, "900pt", 0, 4},                     // too large for the sample
        {4, "0", 0, 4},         {4, "-1pt", 0, 4},  {4, "abc", 0, 4},  {4, "", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Set again for each row, since the row before may have switched the unit.
        SetFontSizeUnit(c.unitBefore);
        FontSetupState s(Record(), 0);  // size not common: the text shown is empty
        EXPECT_EQ(s.SizeEdited(c.text), c.sample);
        EXPECT_EQ(GetFontSizeUnit(), c.unitAfter);
        // Only a text that differs from the one shown counts as a change.
        EXPECT_EQ((s.Flags() & FONT_FLAG_SIZE) != 0, c.text != std::string());
    }
}

TEST_F(FontSetupStateTest, OkWritesWhatTheFlagsSayAndRefusesBadValues) {
    // The inner braces hold size text, face, style index, strikeout and underline. The first row
    // fills them with values unlike the record's and expects none to be written, as no flag is
    // set. A size of 0 is accepted here although the sample gets nothing for it. A refused row
    // leaves the record as it was.
    const struct {
        const char* name;
        int flags;
        FontSetupState::Controls controls;
        bool accepted;
        int height;
        bool bold, italic, strike, underline;
        const char* face;  // UTF-8
    } cases[] = {
        {"nothing set keeps the record",
         0,
         {"1pt", "IPAGothic", 0, false, true},
         true,
         240,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"size in points",
         FONT_FLAG_SIZE,
         {"12pt", "", -1, false, false},
         true,
         240,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"size 16000 twips",
         FONT_FLAG_SIZE,
         {"800pt", "", -1, false, false},
         true,
         16000,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"size 0", FONT_FLAG_SIZE, {"0", "", -1, false, false}, true, 0, true, true, true, false, "ＭＳ 明朝"},
        {"size above 16000",
         FONT_FLAG_SIZE,
         {"900pt", "", -1, false, false},
         false,
         240,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"negative size",
         FONT_FLAG_SIZE,
         {"-1pt", "", -1, false, false},
         false,
         240,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"size far below zero",
         FONT_FLAG_SIZE,
         {"-100cm", "", -1, false, false},
         false,
         240,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"style regular",
         FONT_FLAG_STYLE,
         {"", "", 0, false, false},
         true,
         240,
         false,
         false,
         true,
         false,
         "ＭＳ 明朝"},
        {"style bold", FONT_FLAG_STYLE, {"", "", 2, false, false}, true, 240, true, false, true, false, "ＭＳ 明朝"},
        {"style italic", FONT_FLAG_STYLE, {"", "", 1, false, false}, true, 240, false, true, true, false, "ＭＳ 明朝"},
        {"no style chosen",
         FONT_FLAG_STYLE,
         {"", "", -1, false, false},
         false,
         240,
         true,
         true,
         true,
         false,
         "ＭＳ 明朝"},
        {"effects", FONT_FLAG_EFFECTS, {"", "", -1, false, true}, true, 240, true, true, false, true, "ＭＳ 明朝"},
        {"face", FONT_FLAG_FACE, {"", "IPAGothic", -1, false, false}, true, 240, true, true, true, false, "IPAGothic"},
        {"long face kept to 31 bytes",
         FONT_FLAG_FACE,
         {"", "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲ", -1, false, false},
         true,
         240,
         true,
         true,
         true,
         false,
         "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFontSizeUnit(4);
        FontSetupState s(Record(), c.flags);
        FontSetupState::Controls controls = c.controls;
        // The table is UTF-8 while the record holds CP932, and the face limit counts CP932 bytes.
        controls.faceName = qrx::Utf8ToCp932(controls.faceName);
        FontSetupRecord r = Record();
        EXPECT_EQ(s.Accept(controls, r), c.accepted);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.bold, c.bold);
        EXPECT_EQ(r.italic, c.italic);
        EXPECT_EQ(r.strikeOut, c.strike);
        EXPECT_EQ(r.underline, c.underline);
        // The cut never splits a character: 18 full-width letters take 36 bytes, 15 of them take
        // 30, and a sixteenth would end at 32, past the limit of 31.
        EXPECT_EQ(r.faceName, qrx::Utf8ToCp932(c.face));
        EXPECT_EQ(r.color, 0x0000FFu);
    }
}

}  // namespace
