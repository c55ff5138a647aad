// The line and face setup dialogs run by the dialog driver: what a mixed
// selection shows, the pattern and line-end tables, the width radios and
// the remembered width unit, the nested frame-line dialog, and records and
// masks left alone on Cancel.
#include "engine/setup/attr/line_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/attr/face_setup.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogRecord;

// Template ids of the two dialogs. The face dialog opens the line dialog from its frame-line
// button, so some tests queue scripts for both.
constexpr int kLine = 2500, kFace = 2501;
constexpr int kWidth = 301, kNoLine = 601, kThinnest = 602, kGiven = 603, kPattern = 701, kEnds = 702, kColor = 201,
              kMixedPattern = 901, kMixedColor = 902, kMixedEnds = 903;
// These overlap the line dialog's ids: 701 is the pattern list there and the fill kind here, and
// 901 to 903 mark other groups. Read each record with the constants of its own dialog.
constexpr int kKind = 701, kFrameLine = 202, kMixedKind = 901, kMixedFill = 902, kMixedLine = 903;

// Gives each test a known line and a known width unit. The unit is a global that the dialog
// rewrites when a width is typed in another unit, so it is saved and put back to keep tests
// independent of their order.
class LineSetupTest : public DlgTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        savedUnit_ = LineWidthUnit;
        LineWidthUnit = 1;
        line.color = 0x0000FF;
        // A millimetre is about 56.7 twips and is cut down to 56, which the dialog shows as
        // "1.0mm" again.
        line.width = 56;                          // 1.0mm
        // The style packs two values: the line ends in the high byte and the pen pattern in the
        // low byte.
        line.style = (ARROW_OPEN_BOTH << 8) | 2;  // dots, open heads at both ends
    }
    void TearDown() override {
        LineWidthUnit = savedUnit_;
        DlgTest::TearDown();
    }
    GLIN_ATR line{AttrInit::BuiltIn};

private:
    // GoogleTest calls TearDown even when SetUp stopped early, so this needs a usable value before
    // the real one is saved.
    int savedUnit_ = 1;
};

TEST_F(LineSetupTest, MixedGroupsShowUndecidedAndOkWithoutTouchingChangesNothing) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kLine).Press(qrx::IDOK);
    // The mask works both ways. Going in, a set bit says that the selected figures agree on that
    // group; coming back, it says that the user changed the group.
    int mask = LINE_MASK_WIDTH | LINE_MASK_ENDS;  // colour and pattern differ
    const GLIN_ATR before = line;
    ASSERT_TRUE(RunLineSetup(Owner(), line, mask, 3));
    // Confirming untouched returns an empty mask, so the groups that differ among the figures are
    // not levelled to the values of this record.
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(line.color, before.color);
    EXPECT_EQ(line.width, before.width);
    EXPECT_EQ(line.style, before.style);

    const DialogRecord& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("線の設定 (選択図形）"));
    EXPECT_TRUE(r.visible.at(kMixedPattern));
    EXPECT_TRUE(r.visible.at(kMixedColor));
    EXPECT_FALSE(r.visible.at(kMixedEnds));
    EXPECT_FALSE(r.visible.at(9));  // help stays hidden
    EXPECT_EQ(r.texts.at(kWidth), "1.0mm");
    EXPECT_EQ(r.checks.at(kGiven), qrx::BST_CHECKED);
    EXPECT_EQ(r.items.at(kPattern),
              (std::vector<std::string>{SJ("実線"), SJ("点線"), SJ("短破線"), SJ("一点鎖線"), SJ("二点鎖線")}));
    EXPECT_EQ(r.items.at(kEnds),
              (std::vector<std::string>{SJ("線端種なし"), SJ("片矢印A"), SJ("両矢印A"), SJ("片矢印B"), SJ("両矢印B")}));
    // The list order is not the style order: pattern 2 stands at position 1. A mixed group still
    // selects the value from the record, and the marker beside it tells that the figures differ.
    EXPECT_EQ(r.selections.at(kPattern), 1);
    EXPECT_EQ(r.selections.at(kEnds), 2);
}

TEST_F(LineSetupTest, TheDefaultShowsEveryGroup) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kLine).Press(qrx::IDOK);
    int mask = 0;  // ignored for the default
    // Width 0 means no line, so the dialog opens with that radio checked.
    line.width = 0;
    ASSERT_TRUE(RunLineSetup(Owner(), line, mask, 0));
    const DialogRecord& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("線の設定 (ﾃﾞﾌｫﾙﾄ）"));
    for (int id : {kMixedPattern, kMixedColor, kMixedEnds}) EXPECT_FALSE(r.visible.at(id)) << id;
    EXPECT_EQ(r.checks.at(kNoLine), qrx::BST_CHECKED);
    EXPECT_EQ(mask, 0);
}

TEST_F(LineSetupTest, PatternAndEndTablesBothWays) {
    // List position -> style byte, and the style byte that selects it.
    const int patterns[] = {0, 2, 1, 3, 4};
    // Line-end value 1 has no place in the list, which is why positions and values part after the
    // first entry.
    const int ends[] = {0, 2, 3, 4, 5};
    for (int pos = 0; pos < 5; ++pos) {
        SCOPED_TRACE(pos);
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kLine).Pick(kPattern, pos).Pick(kEnds, pos).Press(qrx::IDOK);
        GLIN_ATR l{AttrInit::BuiltIn};
        // High byte 3 is position 2 of the ends; pattern 7 is unknown and falls back to position
        // 0. The records checked below are from the opening, before the picks.
        l.style = 0x0307;  // unknown pattern 7 shows solid
        int mask = kLineAttrFullMask;
        ASSERT_TRUE(RunLineSetup(Owner(), l, mask, 1));
        // Picking an entry counts as a change even if the value stays the same: at position 2 the
        // ends are 3 before and after, and the bit is still set.
        EXPECT_EQ(mask, LINE_MASK_PATTERN | LINE_MASK_ENDS);
        // For position 1 this is (2 << 8) | 2, or 0x0202.
        EXPECT_EQ(l.style, (ends[pos] << 8) | patterns[pos]);
        EXPECT_EQ(driver.Records().at(0).selections.at(kPattern), 0);
        EXPECT_EQ(driver.Records().at(0).selections.at(kEnds), 2);
        EXPECT_EQ(PositionOfPenPattern(patterns[pos]), pos);
        EXPECT_EQ(PositionOfLineEnds(ends[pos]), pos);
    }
    // Values outside the tables fall back to the first entry in both functions.
    EXPECT_EQ(PositionOfLineEnds(1), 0);
    EXPECT_EQ(PositionOfPenPattern(9), 0);
}

TEST_F(LineSetupTest, TypedWidthChoosesGivenAndItsUnitIsRemembered) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    line.width = 1;
    // Two scripts for the same template are used up one per run. The first types 2 points, which
    // is 40 twips and switches the remembered unit to 4; the second types a number with no unit.
    driver.When(kLine).Type(kWidth, "2pt").Snapshot().Press(qrx::IDOK);
    driver.When(kLine).Type(kWidth, "3").Press(qrx::IDOK);
    int mask = kLineAttrFullMask;
    ASSERT_TRUE(RunLineSetup(Owner(), line, mask, 2));
    EXPECT_EQ(mask, LINE_MASK_WIDTH);
    EXPECT_EQ(line.width, 40);
    EXPECT_EQ(LineWidthUnit, 4);
    ASSERT_EQ(driver.Records().size(), 2u);
    // Width 1 opens with the thinnest radio checked. Typing a width moves the choice to the given
    // width, as the snapshot shows.
    EXPECT_EQ(driver.Records()[0].checks.at(kThinnest), qrx::BST_CHECKED);
    EXPECT_EQ(driver.Records()[1].checks.at(kGiven), qrx::BST_CHECKED);

    // The first run left just the changed bits in the mask, so it has to be filled again before
    // the next run.
    mask = kLineAttrFullMask;
    ASSERT_TRUE(RunLineSetup(Owner(), line, mask, 2));
    EXPECT_EQ(line.width, 60);  // a bare 3 is 3 points now
    // Record 2 is the opening of the second run: the 40 twips appear in points because the unit
    // was remembered.
    EXPECT_EQ(driver.Records()[2].texts.at(kWidth), "2.0pt");
}

TEST_F(LineSetupTest, WidthRadiosWinOverTheText) {
    const struct {
        int radio;
        int width;
    } cases[] = {{kNoLine, 0}, {kThinnest, 1}, {kGiven, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The order matters: typing checks the given-width radio by itself, so the radio of the
        // case is checked afterwards to have the last word. Only kGiven then reads the text, and
        // 1mm becomes 56.
        driver.When(kLine).Type(kWidth, "1mm").Check(c.radio, qrx::BST_CHECKED).Press(qrx::IDOK);
        GLIN_ATR l = line;
        // No case ends at 300, so a width left alone cannot pass for a result.
        l.width = 300;
        int mask = kLineAttrFullMask;
        ASSERT_TRUE(RunLineSetup(Owner(), l, mask, 1));
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(mask, LINE_MASK_WIDTH);
    }
}

TEST_F(LineSetupTest, ColourChooserAndCancel) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Queues the answer for the colour chooser that the button opens, which is a common dialog and
    // has no script of its own.
    driver.AnswerColor(0x00FF00);
    driver.When(kLine).Press(kColor).Snapshot().Press(qrx::IDOK);
    int mask = LINE_MASK_WIDTH;  // colour mixed
    ASSERT_TRUE(RunLineSetup(Owner(), line, mask, 2));
    EXPECT_EQ(line.color, 0x00FF00u);
    // The width bit that went in is gone, since the width was not changed; colour alone comes
    // back.
    EXPECT_EQ(mask, LINE_MASK_COLOR);
    EXPECT_TRUE(driver.Records().at(0).visible.at(kMixedColor));
    EXPECT_FALSE(driver.Records().at(1).visible.at(kMixedColor));  // after the choice
    ASSERT_EQ(driver.CommonCalls().size(), 1u);

    // Cancel after changes: neither the record nor the mask moves.
    driver.AnswerColor(0x123456);
    driver.When(kLine).Press(kColor).Type(kWidth, "5mm").Pick(kPattern, 3).Press(qrx::IDCANCEL);
    const GLIN_ATR before = line;
    // Any value other than the one passed in would show that Cancel had written to the mask.
    mask = 7;
    EXPECT_FALSE(RunLineSetup(Owner(), line, mask, 2));
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(line.color, before.color);
    EXPECT_EQ(line.width, before.width);
    EXPECT_EQ(line.style, before.style);
}

// ---- face dialog

class FaceSetupTest : public LineSetupTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LineSetupTest::SetUp());
        fill.color = 0x00FFFF;
        fill.kind = FILL_SCREEN_COLOR;
    }
    GFAS_ATR fill{AttrInit::BuiltIn};
};

TEST_F(FaceSetupTest, DefaultHasNoFrameLineButtonAndTakesTheKindOfTheEntry) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kFace).Pick(kKind, 3).Press(qrx::IDOK);
    // Both masks are empty, which would mark the groups as mixed for a selection. The last
    // argument 0 asks for the default, and no marker shows.
    int fillMask = 0, lineMask = 0;
    ASSERT_TRUE(RunFaceSetup(Owner(), fill, fillMask, line, lineMask, 0));
    EXPECT_EQ(fillMask, FACE_MASK_KIND);
    EXPECT_EQ(fill.kind, FILL_SCREEN_ONLY);
    EXPECT_EQ(fill.color, 0x00FFFFu);
    EXPECT_EQ(lineMask, 0);
    const DialogRecord& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("面の設定 (ﾃﾞﾌｫﾙﾄ）"));
    EXPECT_FALSE(r.visible.at(kFrameLine));
    EXPECT_FALSE(r.visible.at(kMixedLine));
    EXPECT_FALSE(r.visible.at(kMixedKind));
    EXPECT_FALSE(r.visible.at(kMixedFill));
    EXPECT_EQ(r.items.at(kKind),
              (std::vector<std::string>{SJ("なし"), SJ("べた"), SJ("非印刷 (色)"), SJ("非印刷 (全体)")}));
    EXPECT_EQ(r.selections.at(kKind), 2);
}

TEST_F(FaceSetupTest, FrameLineChangesCountOnlyWhenTheFaceDialogIsConfirmed) {
    for (int answer : {qrx::IDOK, qrx::IDCANCEL}) {
        SCOPED_TRACE(answer);
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The line dialog runs inside the frame-line press, and the face dialog is answered
        // afterwards. Record 0 is the face dialog and record 1 the line dialog.
        driver.When(kFace).Press(kFrameLine).Press(answer);
        driver.When(kLine).Check(kThinnest, qrx::BST_CHECKED).Press(qrx::IDOK);
        GLIN_ATR l = line;
        GFAS_ATR f = fill;
        // Only the width is common to the figures, so the nested dialog must mark the colour as
        // mixed.
        int fillMask = kFillAttrFullMask, lineMask = LINE_MASK_WIDTH;
        bool ok = RunFaceSetup(Owner(), f, fillMask, l, lineMask, 2);
        EXPECT_EQ(ok, answer == qrx::IDOK);
        if (ok) {
            EXPECT_EQ(lineMask, LINE_MASK_WIDTH);
            EXPECT_EQ(l.width, 1);
            EXPECT_EQ(fillMask, 0);
        } else {
            // The same mask is expected as after OK, for another reason: there it reports the
            // changed width, here it is the untouched input. The width tells them apart, 1 after
            // OK and still 56 after Cancel.
            EXPECT_EQ(lineMask, LINE_MASK_WIDTH);
            EXPECT_EQ(fillMask, kFillAttrFullMask);
            EXPECT_EQ(l.width, line.width);
        }
        EXPECT_EQ(f.kind, fill.kind);
        EXPECT_EQ(l.color, line.color);
        EXPECT_EQ(driver.Records().at(0).caption, "QrxView : " + SJ("面の設定 (選択図形）"));
        // The frame line dialog showed the line's mixed groups as such.
        EXPECT_TRUE(driver.Records().at(1).visible.at(kMixedColor));
    }
}

TEST_F(FaceSetupTest, SecondFrameLineRunShowsTheFirstRunsChangesAndAddsItsOwn) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    // One answer is enough, as only the first frame-line run presses the colour button.
    driver.AnswerColor(0x808000);
    driver.When(kFace).Press(kFrameLine).Press(kFrameLine).Press(qrx::IDOK);
    driver.When(kLine).Press(kColor).Press(qrx::IDOK);
    driver.When(kLine).Pick(kEnds, 4).Press(qrx::IDOK);
    int fillMask = kFillAttrFullMask, lineMask = LINE_MASK_WIDTH;
    ASSERT_TRUE(RunFaceSetup(Owner(), fill, fillMask, line, lineMask, 2));
    // The changes of both runs are joined: colour from the first, line ends from the second.
    // Position 4 of the ends gives filled heads on both sides, and the pattern byte keeps its 2.
    EXPECT_EQ(lineMask, LINE_MASK_COLOR | LINE_MASK_ENDS);
    EXPECT_EQ(line.color, 0x808000u);
    EXPECT_EQ(line.ArrowType(), ARROW_FILLED_BOTH);
    EXPECT_EQ(line.DashType(), 2);
    // Record 2 is the second line dialog. The colour chosen in the first run is no longer mixed
    // there, so the working copy and its mask carry over between runs.
    EXPECT_FALSE(driver.Records().at(2).visible.at(kMixedColor));
}

TEST_F(FaceSetupTest, MixedFillShowsGreyAndIsNotApplied) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kFace).Press(qrx::IDOK);
    // Without its bit the fill colour counts as mixed. OK must then report nothing changed, so
    // that the figures keep their own colours.
    int fillMask = FACE_MASK_KIND, lineMask = 0;
    ASSERT_TRUE(RunFaceSetup(Owner(), fill, fillMask, line, lineMask, 4));
    EXPECT_EQ(fillMask, 0);
    EXPECT_EQ(fill.color, 0x00FFFFu);
    EXPECT_TRUE(driver.Records().at(0).visible.at(kMixedFill));
    EXPECT_FALSE(driver.Records().at(0).visible.at(kMixedKind));
}

}  // namespace
