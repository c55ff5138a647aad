// The entry-item binding and macro dialogs run by the dialog driver: the
// element number both ways, the refusals, "nothing changed" on existing
// figures, and the macro label's line breaks.
#include "engine/setup/binding/binding_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "platform/cp932.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

// Runs two dialogs that edit the caller's strings and numbers in place, checking the values, the
// mask and the return flag. On entry the mask names fields with one common value; fields outside
// it open empty. After an accepted OK it names the changed fields, while Cancel leaves both data
// and mask as they were. Scripts are queued before the Run call, which returns when the script has
// closed the dialog.
constexpr int kKK = 2509, kMacro = 2514;

class BindingSetupTest : public DlgTest {
protected:
    // The number is zero-based and the flag carries the sign, so 2 with flag 1 is displayed as -3.
    ItemBinding Sample() const {
        ItemBinding b;
        b.name = SJ("工事名");
        b.parameter = SJ("数量");
        b.number = 2;
        b.flag = 1;
        return b;
    }
};

// The entry mask lacks the element bit, so that box opens empty although the binding holds a
// parameter. Typing there returns the element bit alone.
TEST_F(BindingSetupTest, ShowsTheBindingAndTakesTheChangedFields) {
    ItemBinding b = Sample();
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kKK).Type(302, SJ("単価")).Press(qrx::IDOK);
    int mask = KKSET_ITEM | KKSET_NUMBER;
    ASSERT_TRUE(RunKKSetup(Owner(), b, mask, 1));
    EXPECT_EQ(mask, KKSET_ELEMENT);
    EXPECT_EQ(b.parameter, SJ("単価"));
    EXPECT_EQ(b.name, SJ("工事名"));
    EXPECT_EQ(b.number, 2);
    const auto& r = driver.Records().at(0);
    EXPECT_EQ(r.caption, "QrxView : " + SJ("コマンド名称の変更 (一つ）"));
    EXPECT_EQ(r.texts.at(301), SJ("工事名"));
    EXPECT_EQ(r.texts.at(302), "");  // not common: empty with its label
    EXPECT_EQ(r.texts.at(303), "-3");
    EXPECT_FALSE(r.visible.at(901));
    EXPECT_TRUE(r.visible.at(902));
    EXPECT_FALSE(r.visible.at(903));
}

// The box counts elements from 1 and turns the sign into the flag: 1 is number 0 with flag 0, -1
// is number 0 with flag 1, and -9999 is number 9998 with flag 1. Zero names no element and is
// refused, as are 10000, a lone sign and an empty text.
TEST_F(BindingSetupTest, ElementNumbers) {
    const struct {
        const char* typed;
        bool accepted;
        int number, flag;
    } cases[] = {
        {"1", true, 0, 0},        {"-1", true, 0, 1}, {"9999", true, 9998, 0},
        {"-9999", true, 9998, 1}, {"+7", true, 6, 0}, {"0", false, 0, 0},
        {"10000", false, 0, 0},   {"-", false, 0, 0}, {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ItemBinding b = Sample();
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        qrx::Hwnd focus = 0, box = 0;
        auto& s = driver.When(kKK).Type(303, "5").Type(303, c.typed).Press(qrx::IDOK);
        if (!c.accepted)
            s.Do([&](qrx::Dialog& d) {
                 // Both handles are read while the dialog is still open, after the refusal has
                 // moved the focus.
                 focus = qrx::GetFocus();
                 box = d.ItemHandle(303);
             }).Press(qrx::IDCANCEL);
        int mask = KKSET_ITEM | KKSET_ELEMENT | KKSET_NUMBER;
        EXPECT_EQ(RunKKSetup(Owner(), b, mask, 2), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(b.number, c.number);
            EXPECT_EQ(b.flag, c.flag);
            EXPECT_EQ(mask, KKSET_NUMBER);
        } else {
            EXPECT_EQ(b.number, 2);
            EXPECT_EQ(mask, KKSET_ITEM | KKSET_ELEMENT | KKSET_NUMBER);
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text,
                      SJ("配列要素の番号が正しくありません\n1～9999又は-1～-9999までを記入してください"));
            EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("コマンド名称設定"));
            EXPECT_EQ(focus, box);
        }
    }
}

// Keys are filtered one character at a time, so of the three sent only the sign arrives and the
// box holds 12-, which is no number. Whether the whole text makes sense is judged at OK.
TEST_F(BindingSetupTest, TheNumberBoxTakesDigitsAndSignsOnly) {
    ItemBinding b = Sample();
    DialogDriver driver(DialogDriver::Mode::Strict);
    std::string shown;
    driver.When(kKK)
        .Type(303, "12")
        .Do([](qrx::Dialog& d) {
            for (char c : {'a', '-', 'x'}) qrx::SendMessage(d.ItemHandle(303), qrx::WM_CHAR, qrx::WParam(c), 0);
        })
        .Do([&](qrx::Dialog& d) { shown = d.GetItemText(303); })
        .Press(qrx::IDCANCEL);
    int mask = 0;
    EXPECT_FALSE(RunKKSetup(Owner(), b, mask, 1));
    EXPECT_EQ(shown, "12-");
}

// The refusal leaves the dialog open, so Cancel is needed to end the run.
TEST_F(BindingSetupTest, AnEmptyItemNameIsRefused) {
    ItemBinding b = Sample();
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kKK).Type(301, "").Press(qrx::IDOK).Press(qrx::IDCANCEL);
    int mask = KKSET_ITEM;
    EXPECT_FALSE(RunKKSetup(Owner(), b, mask, 1));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("項目名が正しくありません"));
    EXPECT_EQ(b.name, SJ("工事名"));
}

// On existing figures an unchanged OK returns false and leaves the mask as passed in, so the
// caller has nothing to apply. A new figure, mode 0, may be accepted with its defaults, so there
// the result is true with a mask of 0.
TEST_F(BindingSetupTest, OkWithoutChangesClosesAsCancelExceptForANewFigure) {
    const struct {
        int mode;
        bool ok;
        const char* caption;
    } cases[] = {{0, true, "新規作成"}, {1, false, "一つ"}, {2, false, "複数"}};
    for (const auto& c : cases) {
        ItemBinding b = Sample();
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kKK).Press(qrx::IDOK);
        int mask = KKSET_ITEM | KKSET_ELEMENT | KKSET_NUMBER;
        EXPECT_EQ(RunKKSetup(Owner(), b, mask, c.mode), c.ok) << c.mode;
        EXPECT_EQ(mask, c.ok ? 0 : KKSET_ITEM | KKSET_ELEMENT | KKSET_NUMBER);
        EXPECT_EQ(b.name, SJ("工事名"));
        EXPECT_EQ(driver.Records().at(0).caption, "QrxView : " + SJ("コマンド名称の変更 (") + SJ(c.caption) + SJ("）"));
    }
}

// A label is stored with 0x1F for a line break and a blank for a tab, and is shown with CR LF
// again. The macro text keeps real line breaks, a typed LF being stored as CR LF. The second run
// displays the label stored by the first, so the blocks depend on their order.
TEST_F(BindingSetupTest, MacroLabelLineBreaksRoundTrip) {
    std::string label = "a";
    std::string macro = "MSG x";
    {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kMacro).Type(301, SJ("上段\n下段\tX")).Press(qrx::IDOK);
        int mask = MACROSET_LABEL | MACROSET_MACRO;
        ASSERT_TRUE(RunMacroSetup(Owner(), label, macro, mask, 1));
        EXPECT_EQ(mask, MACROSET_LABEL);
        EXPECT_EQ(label, SJ("上段") + "\x1F" + SJ("下段") + " X");
        EXPECT_EQ(macro, "MSG x");
        EXPECT_EQ(driver.Records().at(0).caption, "QrxView : " + SJ("マクロ属性の設定 (選択ｺﾏﾝﾄﾞ)"));
    }
    {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kMacro).Type(302, "A\nB").Press(qrx::IDOK);
        int mask = MACROSET_LABEL | MACROSET_MACRO;
        ASSERT_TRUE(RunMacroSetup(Owner(), label, macro, mask, 0));
        EXPECT_EQ(mask, MACROSET_MACRO);
        EXPECT_EQ(macro, "A\r\nB");
        const auto& r = driver.Records().at(0);
        EXPECT_EQ(r.texts.at(301), SJ("上段") + "\r\n" + SJ("下段") + " X");
        EXPECT_EQ(r.caption, "QrxView : " + SJ("マクロ属性の設定 (ﾃﾞﾌｫﾙﾄ)"));
    }
}

// With a mask of 0 both boxes open empty although the strings are L and M, and Cancel discards
// what was typed.
TEST_F(BindingSetupTest, MacroCancelAndMixedFields) {
    std::string label = "L", macro = "M";
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kMacro).Type(301, "x").Type(302, "y").Press(qrx::IDCANCEL);
    int mask = 0;
    EXPECT_FALSE(RunMacroSetup(Owner(), label, macro, mask, 2));
    EXPECT_EQ(label, "L");
    EXPECT_EQ(macro, "M");
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(driver.Records().at(0).texts.at(301), "");
    EXPECT_EQ(driver.Records().at(0).texts.at(302), "");
}

}  // namespace
