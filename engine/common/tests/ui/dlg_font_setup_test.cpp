// The font dialog run by the dialog driver: sizes in the user's unit,
// refused values, the colour button's round trips, effects, style, face,
// help, and the record left alone on cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/common/env/desktop_open.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/common/ui/color_button.h"
#include "engine/common/ui/font_setup.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogRecord;

// Runs the font dialog as a user would and compares the record, the change flags and the driver's
// snapshots. A run blocks until the dialog closes, so a test first queues its clicks and typing on
// the driver under the dialog's number, then calls Run and looks at the results. The driver
// records the controls when the dialog opens, hence Records()[0], and again at a Snapshot. The
// colour button closes the font dialog and reopens it, so one run may need several queued scripts.
constexpr int kFont = 2505, kColor = 201, kSample = 202, kSize = 701, kMixed = 901, kStrike = 1040, kUnderline = 1041,
              kFaces = 1136, kStyles = 1137, kHelp = 1038;
constexpr int kAll = FONT_FLAG_COLOR | FONT_FLAG_SIZE | FONT_FLAG_STYLE | FONT_FLAG_EFFECTS | FONT_FLAG_FACE;

class FontSetupTest : public DlgTest {
protected:
    // A fatal failure in the base returns from the base alone; the macro makes this method return
    // too, so nothing goes on without an owner window. The unit is read before it is set to
    // points, or TearDown would restore 4 instead of the earlier unit.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        savedUnit_ = GetFontSizeUnit();
        SetFontSizeUnit(4);
        font.height = 240;
        font.bold = true;
        font.strikeOut = true;
        font.faceName = SJ("ＭＳ 明朝");
        font.color = 0x0000FF;
        data.logFont.faceName = font.faceName;
        custom.fill(0xFFFFFF);
    }
    void TearDown() override {
        SetFontSizeUnit(savedUnit_);
        DlgTest::TearDown();
    }
    // initialFlags says which attributes the selection has in common; on OK change receives them
    // plus those the user touched, on Cancel it is left alone. forSelection picks the caption, for
    // selected shapes or for the defaults. font is read and written in place, so a second run
    // starts from what the first one left.
    int Run(int initialFlags, int& change, bool forSelection = true) {
        return ExecuteFontSetup(Owner(), data, font, initialFlags, change, forSelection, custom);
    }

    ChooseFontSetup data;
    FontSetupRecord font;
    std::array<qrx::ColorRef, 16> custom{};

private:
    int savedUnit_ = 4;
};

TEST_F(FontSetupTest, OpensWithTheCommonValuesAndTakesASizeInAnotherUnit) {
    // Replaces the points set by SetUp, so 240 twips open as 4.3 mm while the list still offers
    // points. Typing 12pt then switches the unit back to 4.
    SetFontSizeUnit(1);  // mm
    DialogDriver driver;
    qrx::LogFont sampleFont;
    driver.When(kFont)
        .Type(kSize, "12pt")
        .Do([&](qrx::Dialog& d) { sampleFont = d.ItemAs<TSampleFontStatic>(kSample)->LogFont(); })
        .Press(qrx::IDOK);
    int change = 0;
    EXPECT_EQ(Run(kAll, change), qrx::IDOK);
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    EXPECT_EQ(font.height, 240);
    EXPECT_EQ(GetFontSizeUnit(), 4);
    EXPECT_EQ(change, kAll);
    // The typed size reaches the sample before OK. It is negated because a negative LOGFONT height
    // asks for the character height, not the cell height.
    EXPECT_EQ(sampleFont.height, -240);
    EXPECT_EQ(sampleFont.weight, 700);
    EXPECT_TRUE(sampleFont.strikeOut);
    EXPECT_FALSE(sampleFont.underline);
    EXPECT_TRUE(qrx::IsWindowEnabled(Owner()));

    ASSERT_EQ(driver.Records().size(), 1u);
    const DialogRecord& r = driver.Records()[0];
    EXPECT_EQ(r.caption, "QrxView : " + SJ("フォント設定(選択図形)"));
    EXPECT_EQ(r.texts.at(kSize), " 4.3mm");
    ASSERT_EQ(r.items.at(kSize).size(), 16u);
    EXPECT_EQ(r.items.at(kSize).front(), " 8.0pt");
    EXPECT_EQ(r.items.at(kSize).back(), "72.0pt");
    EXPECT_EQ(r.items.at(kStyles), (std::vector<std::string>{SJ("標準"), SJ("斜体"), SJ("太字"), SJ("太字 斜体")}));
    EXPECT_EQ(r.selections.at(kStyles), 2);
    // The record's face is offered and chosen even where it is not installed.
    int face = r.selections.at(kFaces);
    // Stops the test on -1, which as an index below would wrap to a huge value.
    ASSERT_GE(face, 0);
    EXPECT_EQ(r.items.at(kFaces)[size_t(face)], SJ("ＭＳ 明朝"));
    // A leading @ marks the Windows variant of a face for vertical text. substr also copes with an
    // empty name.
    for (const std::string& f : r.items.at(kFaces)) EXPECT_NE(f.substr(0, 1), "@");
    EXPECT_EQ(r.checks.at(kStrike), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(kUnderline), qrx::BST_UNCHECKED);
    EXPECT_FALSE(r.visible.at(kMixed));
}

TEST_F(FontSetupTest, MixedValuesAreShownUndecided) {
    DialogDriver driver;
    driver.When(kFont).Press(qrx::IDCANCEL);
    int change = 0;
    // With no flags the record's 12 points, bold and strikeout must stay hidden.
    EXPECT_EQ(Run(0, change, false), qrx::IDCANCEL);
    const DialogRecord& r = driver.Records()[0];
    EXPECT_EQ(r.caption, "QrxView : " + SJ("フォント設定(ﾃﾞﾌｫﾙﾄ)"));
    EXPECT_EQ(r.texts.at(kSize), "");
    EXPECT_EQ(r.selections.at(kStyles), -1);
    EXPECT_EQ(r.selections.at(kFaces), -1);
    EXPECT_EQ(r.checks.at(kStrike), qrx::BST_INDETERMINATE);
    EXPECT_EQ(r.checks.at(kUnderline), qrx::BST_INDETERMINATE);
    EXPECT_TRUE(r.visible.at(kMixed));
    EXPECT_EQ(r.texts.at(kMixed), SJ("(不定)"));
    EXPECT_EQ(change, 0);
}

TEST_F(FontSetupTest, SizesOutOfRangeKeepTheDialogOpen) {
    // 800 points are exactly 16000 twips, the highest accepted here; 900 would be 18000. 10.5
    // points show that fractions are kept, as 210 twips.
    const struct {
        const char* text;
        bool accepted;
        int height;
    } cases[] = {
        {"900pt", false, 240},  {"-1pt", false, 240}, {"-100cm", false, 240},
        {"800pt", true, 16000}, {"0", true, 0},       {"10.5pt", true, 210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        font.height = 240;
        DialogDriver driver;
        // An accepted OK closes the dialog, so the snapshot and the Cancel are reached only after
        // a refusal.
        driver.When(kFont).Type(kSize, c.text).Press(qrx::IDOK).Snapshot().Press(qrx::IDCANCEL);
        int change = 0;
        int result = Run(FONT_FLAG_SIZE, change);
        EXPECT_EQ(result, c.accepted ? qrx::IDOK : qrx::IDCANCEL);
        EXPECT_EQ(font.height, c.height);
        // A refused size leaves the dialog open for the snapshot.
        EXPECT_EQ(driver.Records().size(), c.accepted ? 1u : 2u);
        EXPECT_EQ(change, c.accepted ? FONT_FLAG_SIZE : 0);
    }
}

TEST_F(FontSetupTest, ColourButtonRunsTheColourDialogAndReopens) {
    DialogDriver driver;
    // The answers for the colour dialogs are used in the order queued: the first is cancelled, the
    // second returns green. Three font scripts follow because the font dialog opens three times.
    driver.CancelNext();
    driver.AnswerColor(0x00FF00);
    driver.When(kFont).Type(kSize, "9pt").Press(kColor);  // the colour dialog is cancelled
    driver.When(kFont).Press(kColor);                     // green is chosen
    driver.When(kFont).Press(qrx::IDOK);
    int change = 0;
    // Starts without the colour flag, so the label for an undecided colour stays up until green is
    // chosen, which then adds the missing flag.
    EXPECT_EQ(Run(kAll & ~FONT_FLAG_COLOR, change), qrx::IDOK);
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    EXPECT_EQ(font.color, 0x00FF00u);
    EXPECT_EQ(font.height, 180);  // the size typed before the first colour run is kept
    EXPECT_EQ(change, kAll);
    ASSERT_EQ(driver.Records().size(), 3u);
    EXPECT_TRUE(driver.Records()[0].visible.at(kMixed));
    EXPECT_TRUE(driver.Records()[1].visible.at(kMixed));  // cancelled: still undecided
    EXPECT_EQ(driver.Records()[1].texts.at(kSize), " 9.0pt");
    EXPECT_FALSE(driver.Records()[2].visible.at(kMixed));
    ASSERT_EQ(driver.CommonCalls().size(), 2u);
    EXPECT_EQ(driver.CommonCalls()[0].kind, qrx::CommonDialogCall::kColor);
}

TEST_F(FontSetupTest, ColourCancelledThenFontOkLeavesTheColourFlag) {
    DialogDriver driver;
    driver.CancelNext();
    driver.When(kFont).Press(kColor);
    driver.When(kFont).Press(qrx::IDOK);
    int change = 0;
    // Pressing the colour button does not decide the colour by itself: after a cancelled colour
    // dialog the flags come back as they went in.
    EXPECT_EQ(Run(FONT_FLAG_SIZE, change), qrx::IDOK);
    EXPECT_EQ(font.color, 0x0000FFu);
    EXPECT_EQ(change, FONT_FLAG_SIZE);
}

TEST_F(FontSetupTest, CancelAfterAColourRunRestoresTheRecord) {
    DialogDriver driver;
    driver.AnswerColor(0x00FF00);
    driver.When(kFont).Type(kSize, "20pt").Press(kColor);
    driver.When(kFont).Press(qrx::IDCANCEL);
    // Neither 0 nor the initial flag, so any write to change on Cancel would show.
    int change = 0x10;
    // By the time of Cancel the colour button has already taken 20pt, which is 400 twips, and the
    // colour dialog has returned green; both have to be undone.
    EXPECT_EQ(Run(FONT_FLAG_SIZE, change), qrx::IDCANCEL);
    EXPECT_EQ(font.color, 0x0000FFu);
    EXPECT_EQ(font.height, 240);
    EXPECT_EQ(change, 0x10);
}

TEST_F(FontSetupTest, ColourButtonWithARefusedSizeStaysOpenAndForgetsTheRequest) {
    DialogDriver driver;
    // The colour button checks the size as OK does. 900pt is refused and the dialog stays open, so
    // the pending colour request has to be dropped, or the later OK would open the colour dialog.
    driver.When(kFont).Type(kSize, "900pt").Press(kColor).Type(kSize, "10pt").Press(qrx::IDOK);
    int change = 0;
    EXPECT_EQ(Run(FONT_FLAG_SIZE, change), qrx::IDOK);
    EXPECT_TRUE(driver.CommonCalls().empty());  // no colour dialog: OK closed for good
    EXPECT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(font.height, 200);
}

TEST_F(FontSetupTest, FirstEffectClickMakesBothBoxesTwoState) {
    DialogDriver driver;
    driver.When(kFont).Check(kStrike, qrx::BST_CHECKED).Snapshot().Press(qrx::IDOK);
    // Both boxes open undecided. The click on strikeout also turns underline into a plain empty
    // box, so OK writes that too and the record's underline goes from true to false.
    font.strikeOut = false;
    font.underline = true;
    int change = 0;
    EXPECT_EQ(Run(0, change), qrx::IDOK);
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    EXPECT_EQ(change, FONT_FLAG_EFFECTS);
    EXPECT_TRUE(font.strikeOut);
    EXPECT_FALSE(font.underline);
    EXPECT_EQ(driver.Records()[1].checks.at(kUnderline), qrx::BST_UNCHECKED);
}

TEST_F(FontSetupTest, StyleAndFaceChosen) {
    std::vector<std::string> faces = FontDialogFaces(qrx::FontFaceNames());
    // Entries 2 and 4 are picked below. The four document faces come first, so 4 is the first of
    // the other installed ones.
    ASSERT_GT(faces.size(), 4u);
    DialogDriver driver;
    driver.When(kFont).Pick(kStyles, 1).Pick(kFaces, 2).Press(qrx::IDOK);
    int change = 0;
    EXPECT_EQ(Run(0, change), qrx::IDOK);
    EXPECT_EQ(change, FONT_FLAG_STYLE | FONT_FLAG_FACE);
    EXPECT_FALSE(font.bold);
    EXPECT_TRUE(font.italic);
    // Stored by the name other clients know, not by the font drawing it here.
    EXPECT_EQ(font.faceName, SJ("ＭＳ Ｐゴシック"));
    EXPECT_EQ(font.height, 240);
    EXPECT_TRUE(font.strikeOut);

    // Another installed face is stored under its own name.
    driver.When(kFont).Pick(kFaces, 4).Press(qrx::IDOK);
    EXPECT_EQ(Run(0, change), qrx::IDOK);
    EXPECT_EQ(font.faceName, faces[4].substr(0, qrx::SafeCutLength(faces[4], kFaceNameMax)));
}

TEST_F(FontSetupTest, DocumentFacesComeFirstDrawnInTheirFonts) {
    DialogDriver driver;
    std::vector<std::string> families;
    driver.When(kFont)
        .Do([&](qrx::Dialog& d) {
            auto* list = d.ItemAs<qrx::ComboBoxControl>(kFaces);
            // A failure here leaves the lambda alone; the queued Cancel still closes the dialog.
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < 5 && i < list->GetCount(); ++i) families.push_back(list->ItemFontFamily(i));
        })
        .Press(qrx::IDCANCEL);
    int change = 0;
    EXPECT_EQ(Run(kAll, change), qrx::IDCANCEL);
    ASSERT_EQ(driver.Records().size(), 1u);
    const std::vector<std::string>& items = driver.Records()[0].items.at(kFaces);
    ASSERT_GT(items.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(items.begin(), items.begin() + 4),
        (std::vector<std::string>{SJ("ＭＳ 明朝"), SJ("ＭＳ ゴシック"), SJ("ＭＳ Ｐゴシック"), SJ("ＭＳ Ｐ明朝")}));
    // The fonts standing in for them are not offered under their own names.
    for (const char* standIn : {"IPAMincho", "IPAGothic", "IPAPMincho", "IPAPGothic"})
        EXPECT_EQ(std::count(items.begin(), items.end(), standIn), 0) << standIn;
    // The record's face is chosen without a copy being added.
    EXPECT_EQ(driver.Records()[0].selections.at(kFaces), 0);
    EXPECT_EQ(std::count(items.begin(), items.end(), SJ("ＭＳ 明朝")), 1);
    // Each document face is drawn in the font standing in for it. The fifth item, an ordinary
    // installed face, reports an empty family.
    EXPECT_EQ(families, (std::vector<std::string>{"IPAMincho", "IPAGothic", "IPAPGothic", "IPAPMincho", ""}));
}

TEST_F(FontSetupTest, SizeChosenFromTheList) {
    DialogDriver driver;
    driver.When(kFont).Pick(kSize, 4).Snapshot().Press(qrx::IDOK);  // "12.0pt"
    font.height = 100;
    int change = 0;
    EXPECT_EQ(Run(0, change), qrx::IDOK);
    EXPECT_EQ(change, FONT_FLAG_SIZE);
    EXPECT_EQ(font.height, 240);
    EXPECT_EQ(driver.Records()[1].texts.at(kSize), "12.0pt");
}

TEST(FontDialogFacesTest, DocumentFacesFirstThenTheOthersWithoutVerticalOnes) {
    const std::vector<std::string> documentFaces = {SJ("ＭＳ 明朝"), SJ("ＭＳ ゴシック"), SJ("ＭＳ Ｐゴシック"),
                                                    SJ("ＭＳ Ｐ明朝")};
    struct Case {
        std::vector<std::string> installed;
        std::vector<std::string> after;  // what follows the document faces
    } cases[] = {
        {{}, {}},
        {{"IPAGothic", "@IPAGothic", "", "a@b"}, {"", "a@b"}},
        {{"DejaVu Sans", "ipapmincho", "IPAexGothic", SJ("ＭＳ 明朝"), "@DejaVu Sans"}, {"DejaVu Sans", "IPAexGothic"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want = documentFaces;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(FontDialogFaces(c.installed), want);
    }
}

TEST_F(FontSetupTest, HelpOpensTheHelpFileAndKeepsTheDialog) {
    WriteFile("C:\\WINDOWS\\RENDAK.HLP", "help");
    std::vector<std::string> opened;
    SetDesktopOpenerForTest([&](const std::string& p) {
        opened.push_back(p);
        return true;
    });
    DialogDriver driver;
    driver.When(kFont).Press(kHelp).Snapshot().Press(qrx::IDCANCEL);
    int change = 0;
    EXPECT_EQ(Run(kAll, change), qrx::IDCANCEL);
    // Removed before the first ASSERT, which may leave the test early: the opener refers to the
    // local vector.
    SetDesktopOpenerForTest(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("RENDAK.HLP"), std::string::npos);
    EXPECT_EQ(driver.Records().size(), 2u);
}

}  // namespace
