// The command and picture-frame setup dialogs run by the dialog driver:
// what a mixed selection shows, the format codes and the user's own code,
// the three-state check box, the fit rule, margins in the remembered unit
// and their refusals, and records left alone on Cancel.
#include "engine/setup/cmd/cmd_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/setup/common/setup_shared.h"
#include "platform/cp932.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

// Checks the contract that two setup dialogs share, one for command figures and one for picture
// frames. A group's bit in the entry mask means its value is common and may be displayed; on OK
// the mask is rewritten to the groups the user changed, and the record takes those values. Cancel
// leaves both alone. Picture-frame margins are displayed in PitchUnit, a global, which the fixture
// therefore saves and restores around the tests.
constexpr int kCmd = 2510, kGCmd = 2513;

class CmdSetupTest : public DlgTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        cmd.option = 1 | CMD_NO_NARROWING;
        cmd.formatCode = "2";
        cmd.prefix = SJ("金");
        cmd.suffix = SJ("円");
        // GCX_VIEWER_FRAME is set to show that edits to fit and placement leave other flag bits
        // alone.
        pic.flags = 0x1 | 0x4 | 0x20 | GCX_VIEWER_FRAME;
        pic.leftMargin = 560;
        pic.topMargin = 1134;
        savedPitch_ = PitchUnit;
    }
    void TearDown() override {
        PitchUnit = savedPitch_;
        DlgTest::TearDown();
    }
    GCMD_ATR cmd;
    GGCMD_ATR pic;

private:
    int savedPitch_ = 1;
};

// Radio 603 replaces option value 1 by 2 and keeps CMD_NO_NARROWING, which shares the field. The
// full entry mask comes back reduced to the two edited groups.
TEST_F(CmdSetupTest, ShowsTheCommonValuesAndTakesTheChangedGroupsOnly) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kCmd).Check(603, qrx::BST_CHECKED).Type(303, SJ("也")).Press(qrx::IDOK);
    int mask = CMDSET_ALL;
    ASSERT_TRUE(RunCmdSetup(Owner(), cmd, mask, 3));
    EXPECT_EQ(mask, CMDSET_ARRAY | CMDSET_SUFFIX);
    EXPECT_EQ(cmd.option, 2 | CMD_NO_NARROWING);
    EXPECT_EQ(cmd.formatCode, "2");
    EXPECT_EQ(cmd.prefix, SJ("金"));
    EXPECT_EQ(cmd.suffix, SJ("也"));

    const auto& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("ｺﾏﾝﾄﾞ属性の設定 (選択ｺﾏﾝﾄﾞ)"));
    EXPECT_EQ(r.checks.at(602), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(606), qrx::BST_CHECKED);
    EXPECT_EQ(r.texts.at(301), "2");
    EXPECT_EQ(r.checks.at(801), qrx::BST_CHECKED);
    EXPECT_EQ(r.texts.at(302), SJ("金"));
    EXPECT_FALSE(r.visible.at(901));
    EXPECT_FALSE(r.visible.at(902));
}

// OK returns true even with nothing edited; the mask of 0 is what tells the caller to apply
// nothing. The blanks displayed for a mixed selection are not written into the record.
TEST_F(CmdSetupTest, AMixedSelectionShowsNothingAndOkKeepsEveryGroup) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kCmd).Press(qrx::IDOK);
    int mask = 0;
    const GCMD_ATR before = cmd;
    ASSERT_TRUE(RunCmdSetup(Owner(), cmd, mask, 2));
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(cmd.option, before.option);
    EXPECT_EQ(cmd.formatCode, before.formatCode);
    const auto& r = driver.Records().at(0);
    for (int id = 601; id <= 609; ++id) EXPECT_EQ(r.checks.at(id), qrx::BST_UNCHECKED) << id;
    EXPECT_EQ(r.texts.at(301), "");
    EXPECT_EQ(r.checks.at(801), qrx::BST_INDETERMINATE);
    EXPECT_TRUE(r.visible.at(901));
    EXPECT_TRUE(r.visible.at(902));
}

// Box 301 and the format radios are two views of one code and have to follow each other. A click
// on 607 stores 31, text typed afterwards moves the choice to 609, and a code without a radio of
// its own opens on 609 and is stored unchanged.
TEST_F(CmdSetupTest, FormatCodesAndTheUsersOwnCode) {
    const struct {
        const char* start;
        int click;  // 0: none
        const char* typed;
        int checked;
        const char* stored;
    } cases[] = {
        {"", 607, nullptr, 607, "31"},  // the era date
        {"", 607, "311", 609, "311"},   // typing after it chooses the user's code
        {"9X", 0, nullptr, 609, "9X"},  // not in the table: the user's code shown
        {"1", 604, nullptr, 604, ""},   // back to no conversion
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        cmd.formatCode = c.start;
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kCmd);
        if (c.click) s.Press(c.click);
        if (c.typed) s.Type(301, c.typed);
        s.Snapshot().Press(qrx::IDOK);
        int mask = CMDSET_ALL;
        ASSERT_TRUE(RunCmdSetup(Owner(), cmd, mask, 1));
        // The last record is the Snapshot taken after the click and the typing, not the opening
        // display.
        const auto& after = driver.Records().back();
        EXPECT_EQ(after.checks.at(c.checked), qrx::BST_CHECKED);
        EXPECT_EQ(cmd.formatCode, c.stored);
    }
}

// The final state decides, not the fact of clicking. Undecided leaves the group out of the mask.
// Unchecked keeps the option at 1 but still sets the bit, because the selected figures may differ
// and those with the flag have to lose it.
TEST_F(CmdSetupTest, TheUndecidedCheckBoxChangesNoFigure) {
    const struct {
        int state;
        int option;
        int mask;
    } cases[] = {
        {qrx::BST_INDETERMINATE, 1, 0},
        {qrx::BST_CHECKED, 1 | CMD_NO_NARROWING, CMDSET_NO_NARROWING},
        {qrx::BST_UNCHECKED, 1, CMDSET_NO_NARROWING},
    };
    for (const auto& c : cases) {
        cmd.option = 1;
        DialogDriver driver(DialogDriver::Mode::Strict);
        // Clicked round to the state, so the box has been touched.
        driver.When(kCmd).Check(801, qrx::BST_CHECKED).Check(801, c.state).Press(qrx::IDOK);
        int mask = CMDSET_ALL & ~CMDSET_NO_NARROWING;
        ASSERT_TRUE(RunCmdSetup(Owner(), cmd, mask, 2));
        EXPECT_EQ(cmd.option, c.option) << c.state;
        EXPECT_EQ(mask, c.mask) << c.state;
    }
}

TEST_F(CmdSetupTest, CancelLeavesRecordAndMask) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kCmd).Press(605).Type(302, "x").Press(qrx::IDCANCEL);
    int mask = CMDSET_ALL;
    EXPECT_FALSE(RunCmdSetup(Owner(), cmd, mask, 0));
    EXPECT_EQ(mask, CMDSET_ALL);
    EXPECT_EQ(cmd.formatCode, "2");
    EXPECT_EQ(cmd.prefix, SJ("金"));
    EXPECT_EQ(driver.Records().at(0).caption, "QrxView : " + SJ("ｺﾏﾝﾄﾞ属性の設定 (ﾃﾞﾌｫﾙﾄ)"));
}

// At 20 twips to the point, 1134 is shown as 56.7pt and 560 as 28.0pt. Radios 606 and 607 stay
// checked while disabled, so the stored placement can still be seen.
TEST_F(CmdSetupTest, PictureFrameShowsPlacementAndMarginsInThePitchUnit) {
    PitchUnit = 4;  // pt
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kGCmd).Press(qrx::IDCANCEL);
    int mask = GCMDSET_ALL;
    EXPECT_FALSE(RunGCmdSetup(Owner(), pic, mask, 1));
    const auto& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("図形コマンド属性の設定 (選択ｺﾏﾝﾄﾞ)"));
    EXPECT_EQ(r.checks.at(603), qrx::BST_CHECKED);  // stretched
    EXPECT_EQ(r.checks.at(606), qrx::BST_CHECKED);  // bottom
    EXPECT_EQ(r.checks.at(607), qrx::BST_CHECKED);  // left
    EXPECT_EQ(r.texts.at(301), "56.7pt");
    EXPECT_EQ(r.texts.at(303), "28.0pt");
    EXPECT_EQ(r.texts.at(302), "0.0pt");
    // Stretched: placement means nothing.
    for (int id : {502, 503, 604, 605, 606, 607, 608, 609}) EXPECT_FALSE(r.enabled.at(id)) << id;
    EXPECT_EQ(PitchUnit, 4);
}

// Stretching, 603, disables the placement controls but keeps choices already made: 604 and 609 are
// pressed while 601 is active and are still stored after 603 and 602. In the flags fit 1 becomes
// 0, left 0x4 becomes right 0x8 and bottom 0x20 becomes top 0x10.
TEST_F(CmdSetupTest, FitRuleAndFlagsKeepOtherBits) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kGCmd).Press(601).Snapshot().Press(604).Press(609).Press(603).Snapshot().Press(602).Press(qrx::IDOK);
    int mask = 0;
    ASSERT_TRUE(RunGCmdSetup(Owner(), pic, mask, 2));
    const auto& r = driver.Records();
    EXPECT_TRUE(r.at(1).enabled.at(604));
    EXPECT_FALSE(r.at(2).enabled.at(604));
    EXPECT_FALSE(r.at(2).enabled.at(503));
    EXPECT_EQ(mask, GCMDSET_FIT | GCMDSET_VERT | GCMDSET_HORZ);
    EXPECT_EQ(pic.flags, 0 | 0x8 | 0x10 | GCX_VIEWER_FRAME);
    // No group left mixed: its bits are kept.
    for (int id = 601; id <= 609; ++id) EXPECT_EQ(r.at(0).checks.at(id), qrx::BST_UNCHECKED);
}

// The display unit does not affect input: with points shown, a bare 5 is still 5mm, 283 twips, and
// not 100. Fractions are dropped, so 2cm, 1133.86 twips, gives 1133. Too large a value is capped
// at 32766, whereas negative values are refused.
TEST_F(CmdSetupTest, MarginsReadWithMillimetresAsTheDefaultUnit) {
    PitchUnit = 4;  // pt shown
    const struct {
        const char* text;
        bool accepted;
        int twips;
    } cases[] = {
        {"2cm", true, 1133},      {"5", true, 283},   {"0", true, 0},
        {"40000mm", true, 32766}, {"-1mm", false, 0}, {"-99999mm", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reset for each round, because accepted rounds store into the same record. 77 differs
        // from the accepted results, so a missing write would show.
        pic.bottomMargin = 77;
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kGCmd).Type(302, c.text).Press(qrx::IDOK);
        if (!c.accepted) s.Press(qrx::IDCANCEL);
        int mask = GCMDSET_ALL;
        EXPECT_EQ(RunGCmdSetup(Owner(), pic, mask, 1), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(pic.bottomMargin, c.twips);
            EXPECT_EQ(mask, GCMDSET_BOTTOM);
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            EXPECT_EQ(pic.bottomMargin, 77);
            EXPECT_EQ(mask, GCMDSET_ALL);
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, SJ("下マージンの指定が正しくありません。"));
            EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("図形コマンド属性"));
        }
        // Typing 2cm does not change the remembered unit here, unlike a length typed as line pitch
        // in the text dialog.
        EXPECT_EQ(PitchUnit, 4);
    }
}

// Left is checked before right although right was typed first, and the first failure ends the
// check with a single message. Checking comes before storing, so the fit chosen with 602 is not
// written either and stays 1.
TEST_F(CmdSetupTest, TheFirstRefusedMarginIsReportedAndNothingIsStored) {
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    qrx::Hwnd focus = 0, box = 0;
    driver.When(kGCmd)
        .Press(602)
        .Type(304, "-2")
        .Type(303, "-3")
        .Press(qrx::IDOK)
        .Do([&](qrx::Dialog& d) {
            focus = qrx::GetFocus();
            box = d.ItemHandle(303);
        })
        .Press(qrx::IDCANCEL);
    int mask = GCMDSET_ALL;
    EXPECT_FALSE(RunGCmdSetup(Owner(), pic, mask, 1));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("左マージンの指定が正しくありません。"));
    EXPECT_EQ(focus, box);
    EXPECT_EQ(pic.flags & GCX_FIT, 1);
    EXPECT_EQ(pic.leftMargin, 560);
}

}  // namespace
