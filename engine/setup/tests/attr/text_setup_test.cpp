// The text format dialog run by the dialog driver: what it shows for the
// record and for a mixed selection, percent and length conversions with
// the unit memories, the OK checks and their messages, three-state boxes,
// the font dialog's changes, and the record left alone on Cancel.
#include "engine/setup/attr/text_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/common/ui/font_setup.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "platform/ui/fonts.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogRecord;
using qrx::testing::MessageBoxRecorder;

// Scripts the modal text dialog and then compares the record, the mask and what was displayed.
// Steps are queued with When before RunTextSetup is called, since that call returns only once the
// script has closed the dialog. The mask works both ways: bits set on entry mark attribute groups
// with one common value, and bits set after OK mark groups the user changed. Records() starts with
// the display at opening, followed by entries from Snapshot or from a nested dialog. SpacingUnit
// and PitchUnit are globals shared with the dialog, so the fixture fixes and restores them.
constexpr int kText = 2502, kFontDlg = 2505;
constexpr int kSpacing = 301, kPitch = 302, kTop = 303, kBottom = 304, kLeft = 305, kRight = 306;
constexpr int kSpacingRatio = 801, kPitchRatio = 802, kNoShrink = 803, kReverse = 805;
constexpr int kFaceLabel = 901, kPoints = 902, kMillimetres = 903, kSpacingPercent = 904, kPitchPercent = 905;
constexpr int kFontButton = 201, kStyles = 1137, kFaces = 1136;

class TextSetupTest : public DlgTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        // The globals are saved before being overwritten. Unit 1 is millimetres, 2 centimetres and
        // 4 points, so with 1 the record's 113 twips reads 2.0mm.
        savedSpacing_ = SpacingUnit;
        savedPitch_ = PitchUnit;
        SpacingUnit = PitchUnit = 1;
        text.size = 200;
        text.flags = TXT_VERTICAL | 2 | 0x10 | 0x60 | TXT_NO_SHRINK;
        // A negative pitch is a percentage of the character size, a positive one a length in
        // twips.
        text.linePitch = -150;
        text.charSpacing = 113;  // 2.0mm
        text.topMargin = 283;    // 5.0mm
        text.leftMargin = 0;
        // An empty face stands for the default face, which the dialog still displays by name.
        text.faceName = "";
        text.color = 0x000080;
    }
    void TearDown() override {
        SpacingUnit = savedSpacing_;
        PitchUnit = savedPitch_;
        DlgTest::TearDown();
    }
    // Compares field by field; a field added to the record has to be added here too, or the checks
    // for an unchanged record will not notice it.
    static bool Same(const GTXT_ATR& a, const GTXT_ATR& b) {
        return a.color == b.color && a.size == b.size && a.flags == b.flags && a.linePitch == b.linePitch &&
               a.charSpacing == b.charSpacing && a.leftMargin == b.leftMargin && a.rightMargin == b.rightMargin &&
               a.topMargin == b.topMargin && a.bottomMargin == b.bottomMargin && a.faceName == b.faceName;
    }
    GTXT_ATR text{AttrInit::BuiltIn};

private:
    // GoogleTest runs TearDown even when SetUp stopped on a fatal failure, so these start at 1 to
    // give it a usable unit to restore.
    int savedSpacing_ = 1, savedPitch_ = 1;
};

// Both conversions drop the fraction and give 0 for a negative input or a zero size. 113 twips of
// 200 is 56.5 per cent and gives 56, while 56 per cent of 200 is 112, so a round trip can lose a
// twip.
TEST(SpacingPercent, LengthAndPercentOfTheCharacterSize) {
    const struct {
        int twips, size, percent;
    } toPercent[] = {{113, 200, 56}, {0, 200, 0}, {-20, 200, 0}, {200, 200, 100}, {113, 0, 0}, {50, 2000, 2}};
    for (const auto& c : toPercent) EXPECT_EQ(SpacingPercentOfLength(c.twips, c.size), c.percent) << c.twips;
    const struct {
        int percent, size, twips;
    } toLength[] = {{56, 200, 112}, {0, 200, 0}, {-5, 200, 0}, {125, 240, 300}, {50, 0, 0}};
    for (const auto& c : toLength) EXPECT_EQ(SpacingLengthOfPercent(c.percent, c.size), c.twips) << c.percent;
}

// OK without an edit still returns true but clears the mask, which tells the caller that no group
// was changed.
TEST_F(TextSetupTest, ShowsTheRecord) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText).Press(qrx::IDOK);
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 0));
    EXPECT_EQ(mask, 0);
    const DialogRecord& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("文字の設定 (ﾃﾞﾌｫﾙﾄ）"));
    EXPECT_EQ(r.texts.at(kFaceLabel), SJ("ＭＳ 明朝"));
    EXPECT_EQ(r.texts.at(kPoints), "10.0pt");
    // The tenth is rounded up: 200 twips is about 3.53mm.
    EXPECT_EQ(r.texts.at(kMillimetres), "3.6mm");
    EXPECT_EQ(r.checks.at(602), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(605), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(610), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(614), qrx::BST_CHECKED);
    EXPECT_EQ(r.texts.at(kSpacing), "2.0mm");
    EXPECT_EQ(r.checks.at(kSpacingRatio), qrx::BST_UNCHECKED);
    EXPECT_FALSE(r.visible.at(kSpacingPercent));
    EXPECT_EQ(r.texts.at(kPitch), "150");
    EXPECT_EQ(r.checks.at(kPitchRatio), qrx::BST_CHECKED);
    EXPECT_TRUE(r.visible.at(kPitchPercent));
    EXPECT_EQ(r.texts.at(kTop), "5.0mm");
    EXPECT_EQ(r.texts.at(kLeft), "0.0mm");
    EXPECT_EQ(r.checks.at(kNoShrink), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(kReverse), qrx::BST_UNCHECKED);
    EXPECT_FALSE(r.visible.at(804));
    EXPECT_FALSE(r.visible.at(9));
}

// Groups whose bit is missing from the entry mask open without a value: empty edit boxes, an
// indeterminate check box, no radio chosen. OK must not take those blanks as input, so the record
// keeps its values.
TEST_F(TextSetupTest, MixedGroupsStayEmptyAndUndecidedBoxesChangeNothing) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText).Press(qrx::IDOK);
    const int mask0 = kTextAttrFullMask & ~(TEXT_MASK_FACE | TEXT_MASK_SIZE | TEXT_MASK_SPACING | TEXT_MASK_TOP |
                                            TEXT_MASK_NO_SHRINK | TEXT_MASK_LINE_ALIGN);
    int mask = mask0;
    const GTXT_ATR before = text;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 5));
    EXPECT_EQ(mask, 0);
    EXPECT_TRUE(Same(text, before));
    const DialogRecord& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("文字の設定 (選択図形）"));
    EXPECT_EQ(r.texts.at(kFaceLabel), SJ("(不定)"));
    EXPECT_EQ(r.texts.at(kPoints), "");
    EXPECT_EQ(r.texts.at(kSpacing), "");
    EXPECT_TRUE(r.visible.at(kSpacingPercent));
    EXPECT_EQ(r.texts.at(kTop), "");
    EXPECT_EQ(r.checks.at(kNoShrink), qrx::BST_INDETERMINATE);
    for (int id = 608; id <= 611; ++id) EXPECT_EQ(r.checks.at(id), qrx::BST_UNCHECKED) << id;

    // A click that leaves the box undecided again applies nothing.
    DialogDriver again(DialogDriver::Mode::Strict);
    again.When(kText).Check(kNoShrink, qrx::BST_UNCHECKED).Check(kNoShrink, qrx::BST_INDETERMINATE).Press(qrx::IDOK);
    // The first run left the mask at 0, so it is refilled before the second.
    mask = mask0;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 5));
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(text.flags, before.flags);
}

// Switching the ratio box rewrites the text: 113 twips of 200 becomes 56, and 56 per cent is 112
// twips, about 1.98mm, shown as 2.0mm. OK reads that text as 113 again. The spacing bit is set
// although the number ends where it began, because the group was touched.
TEST_F(TextSetupTest, RatioSwitchConvertsAndOkStoresWhatIsShown) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText)
        .Check(kSpacingRatio, qrx::BST_CHECKED)
        .Snapshot()
        .Check(kSpacingRatio, qrx::BST_UNCHECKED)
        .Snapshot()
        .Press(qrx::IDOK);
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(driver.Records().at(1).texts.at(kSpacing), "56");
    EXPECT_TRUE(driver.Records().at(1).visible.at(kSpacingPercent));
    EXPECT_EQ(driver.Records().at(2).texts.at(kSpacing), "2.0mm");
    EXPECT_FALSE(driver.Records().at(2).visible.at(kSpacingPercent));
    EXPECT_EQ(mask, TEXT_MASK_SPACING);
    EXPECT_EQ(text.charSpacing, 113);

    // Pitch the other way: 150 per cent of 10pt is 300 twips, in points.
    PitchUnit = 4;
    DialogDriver pitch(DialogDriver::Mode::Strict);
    pitch.When(kText).Check(kPitchRatio, qrx::BST_UNCHECKED).Snapshot().Press(qrx::IDOK);
    mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(pitch.Records().at(1).texts.at(kPitch), "15.0pt");
    EXPECT_EQ(text.linePitch, 300);
    EXPECT_EQ(mask, TEXT_MASK_PITCH);
}

// For spacing and pitch a typed unit also becomes the remembered one: 3pt is 60 twips and sets
// SpacingUnit to 4, 0.5cm is 283 and sets PitchUnit to 2. Margins leave both memories alone.
// Fractions of a twip are dropped, so 1mm, 56.69 twips, is stored as 56.
TEST_F(TextSetupTest, TypedLengthsTakeTheirUnitMarginsKeepIt) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText)
        .Type(kSpacing, "3pt")
        .Check(kPitchRatio, qrx::BST_UNCHECKED)
        .Type(kPitch, "0.5cm")
        .Type(kBottom, "1")
        .Type(kRight, "2pt")
        .Press(qrx::IDOK);
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(mask, TEXT_MASK_SPACING | TEXT_MASK_PITCH | TEXT_MASK_BOTTOM | TEXT_MASK_RIGHT);
    EXPECT_EQ(text.charSpacing, 60);
    EXPECT_EQ(text.linePitch, 283);
    EXPECT_EQ(text.bottomMargin, 56);  // a bare number is mm
    EXPECT_EQ(text.rightMargin, 40);
    EXPECT_EQ(SpacingUnit, 4);
    EXPECT_EQ(PitchUnit, 2);
    EXPECT_EQ(text.topMargin, 283);
}

// A failed check shows one message and leaves the dialog open with the focus in the offending box,
// so the script still needs Cancel to finish.
TEST_F(TextSetupTest, RefusedValuesKeepTheDialogOpenAndLeaveEverythingOnCancel) {
    const struct {
        int ratioBox;  // 0: none
        int box;
        const char* typed;
        const char* message;
    } cases[] = {
        {kSpacingRatio, kSpacing, "1001", "字間の指定が正しくありません。"},
        {kSpacingRatio, kSpacing, "-1", "字間の指定が正しくありません。"},
        {0, kSpacing, "-1mm", "字間の指定が正しくありません。"},
        {0, kSpacing, "99999pt", "字間の指定が正しくありません。"},
        {0, kPitch, "-2pt", "行送りの指定が正しくありません。"},
        {0, kTop, "-1", "上マージンの指定が正しくありません。"},
        {0, kBottom, "-0.5cm", "下マージンの指定が正しくありません。"},
        {0, kLeft, "-3", "左マージンの指定が正しくありません。"},
        {0, kRight, "-3", "右マージンの指定が正しくありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kText);
        // Changes made before the refusal must not leak out either.
        s.Check(kNoShrink, qrx::BST_UNCHECKED).Type(kSpacing == c.box ? kPitch : kSpacing, "4pt");
        // Spacing starts out as a length, so the percent cases switch the box first; otherwise
        // 1001 would be read as a length.
        if (c.ratioBox) s.Check(c.ratioBox, qrx::BST_CHECKED);
        // Starts false, so the step after the refusal has to run for the test to pass. The focus
        // is compared inside that step because the item handles belong to the open dialog.
        bool focusInBox = false;
        s.Type(c.box, c.typed)
            .Press(qrx::IDOK)
            .Do([&](qrx::Dialog& d) { focusInBox = qrx::GetFocus() == d.ItemHandle(c.box); })
            .Press(qrx::IDCANCEL);
        GTXT_ATR t = text;
        int mask = kTextAttrFullMask;
        EXPECT_FALSE(RunTextSetup(Owner(), t, mask, 1));
        EXPECT_EQ(mask, kTextAttrFullMask);
        EXPECT_TRUE(Same(t, text));
        // The 4pt typed into the spacing box would set SpacingUnit to 4 on OK; Cancel has to
        // discard that as well.
        EXPECT_EQ(SpacingUnit, 1);
        EXPECT_EQ(PitchUnit, 1);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_NE(boxes.Calls()[0].text.find(SJ(c.message)), std::string::npos);
        EXPECT_EQ(boxes.Calls()[0].caption.find(SJ("書式設定")) != std::string::npos ||
                      boxes.Calls()[0].text.find(SJ("書式設定")) != std::string::npos,
                  true);
        EXPECT_TRUE(focusInBox);
    }
}

// A percentage is stored negated, so 1000 becomes -1000. 0 per cent is stored as plain 0 and
// cannot be told from a zero length afterwards.
TEST_F(TextSetupTest, ZeroPercentAndTheLimitsAreAccepted) {
    const struct {
        const char* typed;
        int stored;
    } cases[] = {{"0", 0}, {"1000", -1000}};
    for (const auto& c : cases) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kText).Check(kSpacingRatio, qrx::BST_CHECKED).Type(kSpacing, c.typed).Press(qrx::IDOK);
        GTXT_ATR t = text;
        int mask = kTextAttrFullMask;
        ASSERT_TRUE(RunTextSetup(Owner(), t, mask, 1));
        EXPECT_EQ(t.charSpacing, c.stored);
    }
}

// The button step opens the font dialog in the middle of the text dialog's script, and the second
// When supplies its steps. Picking a style marks the style group alone: the face stays empty and
// the size bit stays clear.
TEST_F(TextSetupTest, FontDialogAndCheckBoxesInOneRun) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText).Press(kFontButton).Check(kReverse, qrx::BST_CHECKED).Press(qrx::IDOK);
    driver.When(kFontDlg).Pick(kStyles, 2).Press(qrx::IDOK);  // 太字
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(mask, TEXT_MASK_STYLE | TEXT_MASK_REVERSE);
    EXPECT_EQ(text.flags & (TXT_BOLD | TXT_ITALIC | TXT_REVERSE_LINES | TXT_NO_SHRINK),
              TXT_BOLD | TXT_REVERSE_LINES | TXT_NO_SHRINK);
    EXPECT_EQ(text.faceName, "");
    EXPECT_EQ(driver.Records().at(1).caption, "QrxView : " + SJ("フォント設定(選択図形)"));
}

// OK in the font dialog must not mark the spacing as changed, or its text would be read back.
// Display rounds up and reading rounds down: 57 twips is 1.005mm and shows as 1.1mm, which is
// 62.36 twips.
TEST_F(TextSetupTest, FontDialogLeftAloneChangesNoOtherGroup) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText).Press(kFontButton).Press(qrx::IDOK);
    driver.When(kFontDlg).Press(qrx::IDOK);
    text.charSpacing = 57;  // shown as 1.1mm, which would read back as 62
    const GTXT_ATR before = text;
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(mask, 0);
    EXPECT_TRUE(Same(text, before));
}

// Choosing the default face by name stores the empty string, so a record that spells the name out
// counts as changed even when the same face is picked.
TEST_F(TextSetupTest, DefaultFaceChosenIsStoredEmpty) {
    text.faceName = SJ("ＭＳ 明朝");
    // The font dialog offers the record's face, first when not installed.
    const std::vector<std::string> faces = FontDialogFaces(qrx::FontFaceNames());
    auto it = std::find(faces.begin(), faces.end(), text.faceName);
    const int index = it == faces.end() ? 0 : int(it - faces.begin());
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText).Press(kFontButton).Press(qrx::IDOK);
    driver.When(kFontDlg).Pick(kFaces, index).Press(qrx::IDOK);
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(mask, TEXT_MASK_FACE);
    EXPECT_EQ(text.faceName, "");
}

// A radio replaces its own group's bits and nothing else: 601 clears TXT_VERTICAL, 607 turns 2
// into 4 and 612 turns 0x60 into 0x20, while 0x10 and TXT_NO_SHRINK remain.
TEST_F(TextSetupTest, RadiosSetOnlyTheirGroup) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kText)
        .Check(601, qrx::BST_CHECKED)
        .Check(607, qrx::BST_CHECKED)
        .Check(612, qrx::BST_CHECKED)
        .Press(qrx::IDOK);
    int mask = kTextAttrFullMask;
    ASSERT_TRUE(RunTextSetup(Owner(), text, mask, 1));
    EXPECT_EQ(mask, TEXT_MASK_VERTICAL | TEXT_MASK_CHAR_ALIGN | TEXT_MASK_PITCH_PLACE);
    EXPECT_EQ(text.flags, 4 | 0x10 | 0x20 | TXT_NO_SHRINK);
}

}  // namespace
