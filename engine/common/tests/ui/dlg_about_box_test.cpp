// The about box: version texts of its module and the display switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/common/ui/about_box.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/common/env/version_texts.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;

// kAbout is both the number the driver waits for and the dialog number of the template the last
// test builds; kLcd is the check box in it.
constexpr int kAbout = 2040, kLcd = 801;

class AboutBoxTest : public DlgTest {};

// RunAboutDialog returns after the box has closed, so the script has to be registered first and
// the texts have to be read from the driver's record, not from live controls.
TEST_F(AboutBoxTest, ShowsTheEngineVersionTexts) {
    DialogDriver driver;
    driver.When(kAbout).Press(qrx::IDOK);
    std::uint8_t lcd = 0;
    RunAboutDialog(Owner(), &lcd);
    ASSERT_EQ(driver.Records().size(), 1u);
    const auto& r = driver.Records()[0];
    EXPECT_EQ(r.caption, SJ("QrxView について"));
    // The expected texts are read from the engine's own version resource, so a new version number
    // does not break the test. The string s is reused for the six texts; the assert on each getter
    // stops the test before a stale text could be compared.
    ProjectRCVersion v(kEngineResModule);
    std::string s;
    ASSERT_TRUE(v.GetProductName(s));
    EXPECT_EQ(r.texts.at(901), s);
    ASSERT_TRUE(v.GetProductVersion(s));
    EXPECT_EQ(r.texts.at(902), s);
    ASSERT_TRUE(v.GetCopyright(s));
    EXPECT_EQ(r.texts.at(903), s);
    ASSERT_TRUE(v.GetCompanyName(s));
    EXPECT_EQ(r.texts.at(904), s);
    ASSERT_TRUE(v.GetFileDescription(s));
    EXPECT_EQ(r.texts.at(905), s);
    ASSERT_TRUE(v.GetFileVersion(s));
    EXPECT_EQ(r.texts.at(906), s);
    // No version getter stands behind these two fields, and with the engine's module they have to
    // show nothing.
    EXPECT_EQ(r.texts.at(907), "");
    EXPECT_EQ(r.texts.at(908), "");
    EXPECT_EQ(r.texts.at(kLcd), SJ("液晶画面用の表示(&D)"));
    // The owner must be usable again once the call has returned.
    EXPECT_TRUE(qrx::IsWindowEnabled(Owner()));
}

TEST_F(AboutBoxTest, ShowsItsIcon) {
    DialogDriver driver;
    // The size is copied out while the box is open, because the icon control is gone by the time
    // RunAboutDialog returns.
    qrx::Size shown;
    driver.When(kAbout)
        .Do([&](qrx::Dialog& d) {
            // If 909 is missing or is not a static control, shown keeps its initial value and the
            // compare at the end decides.
            if (auto* icon = d.ItemAs<qrx::StaticControl>(909)) shown = icon->IconSize();
        })
        .Press(qrx::IDOK);
    std::uint8_t lcd = 0;
    RunAboutDialog(Owner(), &lcd);
    EXPECT_EQ(shown, (qrx::Size{32, 32}));
}

TEST_F(AboutBoxTest, TheSwitchChangesOnlyByOk) {
    // The byte goes through the box in two steps: 1 shows as checked and any other value as
    // unchecked, then OK stores the box as 1 or 0. So 7 opens unchecked and becomes 0 by OK, while
    // cancel leaves the 7 as it was.
    const struct {
        const char* name;
        std::uint8_t before;
        // State of the box on opening, before the script touches it.
        int shown;
        int set;  // -1: leave the box
        bool cancel;
        std::uint8_t after;
    } cases[] = {
        {"on shown and kept", 1, qrx::BST_CHECKED, -1, false, 1},
        {"off shown and kept", 0, qrx::BST_UNCHECKED, -1, false, 0},
        {"other value shows off and becomes 0", 7, qrx::BST_UNCHECKED, -1, false, 0},
        {"switched on", 0, qrx::BST_UNCHECKED, qrx::BST_CHECKED, false, 1},
        {"switched off", 1, qrx::BST_CHECKED, qrx::BST_UNCHECKED, false, 0},
        {"cancel keeps the byte", 0, qrx::BST_UNCHECKED, qrx::BST_CHECKED, true, 0},
        {"cancel keeps another value", 7, qrx::BST_UNCHECKED, qrx::BST_CHECKED, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver driver;
        auto& s = driver.When(kAbout);
        // Unchecked is 0 and a real setting, which is why "leave the box" needs a negative value.
        if (c.set >= 0) s.Check(kLcd, c.set);
        if (c.cancel)
            s.Key(qrx::VK_ESCAPE);
        else
            s.Press(qrx::IDOK);
        std::uint8_t lcd = c.before;
        RunAboutDialog(Owner(), &lcd);
        EXPECT_EQ(lcd, c.after);
        // The first record is taken on opening, ahead of the script's steps. For "switched on" it
        // therefore holds unchecked although the byte ends as 1.
        EXPECT_EQ(driver.Records()[0].checks.at(kLcd), c.shown);
        EXPECT_TRUE(driver.Errors().empty());
    }
}

TEST_F(AboutBoxTest, ModuleWithoutVersionTextsShowsEmptyTexts) {
    std::string err;
    // This module has dialog 2040 but no version texts. The fields 901 to 908 start with the text
    // "a", so finding them empty later proves that the dialog cleared them; with empty fields in
    // the template the test would pass even if nothing was set.
    ASSERT_TRUE(qrx::AddResourceText("dlg_noversion",
                                     "dialog 2040 200 100\n"
                                     "  static -1 \"x:\" 5 5 40 8\n"
                                     "  static 901 \"a\" 50 5 100 8\n  static 902 \"a\" 50 15 100 8\n"
                                     "  static 903 \"a\" 50 25 100 8\n  static 904 \"a\" 50 35 100 8\n"
                                     "  static 905 \"a\" 50 45 100 8\n  static 906 \"a\" 50 55 100 8\n"
                                     "  static 907 \"a\" 50 65 100 8\n  static 908 \"a\" 50 75 100 8\n"
                                     "  check 801 \"d\" 5 85 50 10 auto\n"
                                     "  button 1 \"OK\" 150 85 40 14 default\n"
                                     "end\n",
                                     &err))
        << err;
    DialogDriver driver;
    driver.When(kAbout).Press(qrx::IDOK);
    std::uint8_t lcd = 1;
    // The dialog class is used directly because it takes the module name, which RunAboutDialog has
    // no parameter for.
    AboutDlg dlg(Owner(), &lcd, kAbout, "dlg_noversion");
    EXPECT_EQ(dlg.Execute(), qrx::IDOK);
    const auto& r = driver.Records()[0];
    for (int id = 901; id <= 908; ++id) EXPECT_EQ(r.texts.at(id), "") << id;
    // The label with id -1 cannot be looked up by id and is recorded in statics instead. It is no
    // version field, so its "x:" has to survive.
    ASSERT_EQ(r.statics.size(), 1u);
    EXPECT_EQ(r.statics[0].text, "x:");
    // The byte 1 checks the box, and OK writes the checked box back as 1, with or without version
    // texts.
    EXPECT_EQ(lcd, 1);
}

}  // namespace
