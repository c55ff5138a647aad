// Number templates, number reading and the display of item values by format code.
#include <gtest/gtest.h>

#include "engine/common/text/date_text.h"
#include "engine/common/text/field_format.h"
#include "engine/common/text/number_text.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using qrx::Cp932ToUtf8;
using qrx::Utf8ToCp932;

// The date codes go through the date parser, which fills in missing parts from today and remembers
// an era between calls. The fixed clock and the reset keep every row independent of the day of the
// run and of the test before it.
class FieldFormatTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp returns only from that function. The wrapper makes
        // this one return as well, so nothing below runs on a half-prepared environment.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::SetFixedTimeForTest(1707998400);  // 2024-02-15 12:00 UTC
        ResetDateStateForTest();
    }
};

// A template is text around "?", where the number goes, with an optional option list in brackets
// in front. Scaling and rounding come before the other choices: 0.4 rounds to 0 and so takes the
// Z0 text, and 1234 with "/2" becomes 12.34 and then 12. In "(D/3,K)?" the value 1234567 is
// rounded to whole thousands, 1235000, and then grouped. Z1 replaces both 1 and 0.
TEST_F(FieldFormatTest, NumberTemplates) {
    const struct {
        const char* tmpl;  // after "="
        const char* value;
        bool ok;
        const char* expected;  // full width, as written
    } cases[] = {
        {"?", "12", true, "１２"},
        {"?", "-5", true, "－５"},
        {"?", "12.5", true, "１３"},   // no decimals: rounded half up
        {"?", "abc", true, ""},         // no number: nothing written
        {"円?", "12", true, "円１２"},
        {"? 円", "12", true, "１２"},   // a blank ends the template
        {"?!Ａ", "1", true, "１\x04Ａ"},
        // D: width, decimals, rounding place, rounding direction
        {"(D.2,K)?", "1234567.891", true, "１，２３４，５６７．８９"},
        {"(D/3)?", "12345", true, "１２０００"},
        {"(D/3,K)?", "12345", true, "１２，０００"},
        {"(D/3,K)?", "1234567", true, "１，２３５，０００"},
        {"(D8)?", "12", true, "１２"},
        {"(D.3)?", "0.5", true, "０．５００"},
        {"(D.1)?", "1.25", true, "１．３"},
        {"(D.1-)?", "1.99", true, "１．９"},
        {"(D.1+)?", "1.01", true, "１．１"},
        {"(D/2-)?", "199", true, "１００"},
        {"(D/2+)?", "101", true, "２００"},
        {"(D.2)?", "-0.5", true, "－０．５０"},
        {"(D.2)?", "-0.001", true, "０"},  // what rounds to zero has no sign
        // K alone
        {"(K)?", "999", true, "９９９"},
        {"(K)?", "1000", true, "１，０００"},
        {"(K)?", "-1234567", true, "－１，２３４，５６７"},
        // scale
        {"(*2)?", "1.5", true, "１５０"},
        {"(/2)?", "1234", true, "１２"},
        {"(*9,K)?", "1", true, "１，０００，０００，０００"},
        // sign marks
        {"(-▲)?", "-5", true, "▲５"},
        {"(+＋)?", "5", true, "＋５"},
        {"(+＋)?", "0", true, "０"},
        // replacement modes
        {"(Z0なし)?", "0", true, "なし"},
        {"(Z0なし)?", "abc", true, "なし"},
        {"(Z0なし)?", "5", true, "５"},
        {"(Z0なし)?", "0.4", true, "なし"},
        {"(Z1ひとつ)?", "1", true, "ひとつ"},
        {"(Z1ひとつ)?", "0", true, "ひとつ"},
        {"(Z1ひとつ)?", "2", true, "２"},
        {"(Z1ひとつ,D.1)?", "1", true, "１．０"},
        {"(ZZZ)?", "abc", true, "abc"},
        {"(ZZ--)?", "abc", true, "--"},
        {"(ZZ--)?", "0", true, "０"},
        {"(ZZ--)円", "5", true, "--"},  // no number inserted
        {"(Z0Z)?", "0", true, "0"},       // "Z...": the raw value
        // malformed option lists
        {"(X)?", "1", false, ""},
        {"(D.2?", "1", false, ""},
        {"(D.2 )?", "1", false, ""},
        {"(+a)?", "1", false, ""},
        {"(*)?", "1", false, ""},
        {"(Z9)?", "1", false, ""},
        {"(K;D)?", "1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tmpl) + " / " + c.value);
        std::string out;
        // The formatter works on CP932 bytes, so template and value are converted on the way in
        // and the result on the way out.
        EXPECT_EQ(FormatNumberText(Utf8ToCp932(c.tmpl), Utf8ToCp932(c.value), out), c.ok);
        // After a refusal the output is not compared, so the empty text in the failing rows is
        // only a filler.
        if (c.ok) {
            EXPECT_EQ(Cp932ToUtf8(out), c.expected);
        }
    }
}

// Commas and leading characters that belong to no number are skipped, and reading stops at a
// second decimal point. At most 17 digits are accepted, counted on both sides of the point:
// 1234567890.12345678 has 10 + 8 = 18 and is refused.
TEST_F(FieldFormatTest, ReadsNumbers) {
    const struct {
        const char* text;
        int status;
        double value;
    } cases[] = {
        {"1,234.5", 0, 1234.5},
        {"￥－１，２３４円", 0, -1234},
        {"x-3", 0, -3},
        {".5", 0, 0.5},
        {"1.2.3", 0, 1.2},
        {"12345678901234567", 0, 12345678901234567.0},
        {"123456789012345678", -1, 0},
        {"1234567890.12345678", -1, 0},
        {"abc", -1, 0},
        {"-", -1, 0},
        {"", -1, 0},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a call that leaves the status unwritten fails.
        int status = 99;
        double v = ParseNumberText(Utf8ToCp932(c.text), status);
        EXPECT_EQ(status, c.status) << c.text;
        if (c.status == 0) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// The first character of the code picks the conversion: 1 or 2 a digit filter, 3 a date, "=" a
// number template, "-" a removal. The result is then narrowed, which is why the template that
// gives full-width digits above gives "1,234,567.89" here. When a date or number conversion fails,
// the text in square brackets is the result, narrowed too, and without brackets the value itself
// is.
TEST_F(FieldFormatTest, FieldValuesByCode) {
    const struct {
        const char* value;
        const char* code;
        unsigned flags;
        const char* expected;
    } cases[] = {
        // digit filters
        {"Ａ１２ｂ３", "1", 0, "123"},
        {"１，２３４．５円－", "2", 0, "1,234.5-"},
        {"12M34", "21", 0, "12"},
        {"12ｍ34", "21", 0, "12"},
        {"12M34", "2", 0, "1234"},
        {"12漢34", "1", 0, "1234"},
        // single bytes removed
        {"ab漢字12", "-(CLRHAN)", 0, "漢字"},
        {"ab漢字12", "-X", 0, "ab漢字12"},
        // narrowing, and keeping with flag 4 and no code
        {"ＡＢＣ　漢ガ", "", 0, "ABC 漢ｶﾞ"},
        {"ＡＢＣ　漢", "", FFV_KEEP_WIDE, "ＡＢＣ　漢"},
        {"ＡＢＣ", "X", FFV_KEEP_WIDE, "ABC"},
        // line breaks and blanks
        {"a\x1F" "b c", "", FFV_BREAKS_TO_BLANKS, "a b c"},
        {"a\x1F" "b c", "", FFV_BLANKS_TO_BREAKS, "a\x1F" "b\x1F" "c"},
        // dates
        {"H5.3.1", "31", 0, "平成 5年 3月 1日"},
        {"H5.3.1", "31Z", 0, "平成 5年 3月 1日"},
        {"2013/5/7", "32", 0, "2013年 5月 7日"},
        {"2020.3.4", "3Y／0m／0d", 0, "2020/03/04"},
        {"2020.3.4", "3ZY．0m", 0, "2020.03"},
        {"abc", "31", 0, "abc"},
        {"abc", "31[未定]", 0, "未定"},
        {"abc", "3[ゼ]1", 0, "ｾﾞ"},  // a trail byte '[' is no bracket
        // numbers through the code, with the escape byte
        {"1234567.891", "=(D.2,K)?", 0, "1,234,567.89"},
        {"1", "=!Ａ?", 0, "Ａ1"},
        {"1", "=?!", 0, "1"},
        {"1", "=(X)?", 0, "1"},
        {"1", "=(X)?[エラー]", 0, "ｴﾗｰ"},
        {"-0.001", "=(D.2)?", 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.value);
        // Old content must be replaced, never kept or appended to.
        std::string out = "junk";
        FormatFieldValue(Utf8ToCp932(c.value), out, Utf8ToCp932(c.code), c.flags);
        EXPECT_EQ(Cp932ToUtf8(out), c.expected);
    }
}

TEST_F(FieldFormatTest, LongValuesStayWhole) {
    // Far past the old 5000-byte work areas: nothing is cut or overrun.
    std::string digits(100000, '7');
    std::string wide;
    // Each full-width digit takes two CP932 bytes, so 100000 bytes go in and the filter leaves
    // 50000.
    for (int i = 0; i < 50000; ++i) wide += qrx::SJ("８");
    std::string out;
    FormatFieldValue(wide, out, "1", 0);
    EXPECT_EQ(out, std::string(50000, '8'));
    FormatFieldValue(digits, out, "", 0);
    EXPECT_EQ(out, digits);
    // Z0 also replaces a value that cannot be read as a number, so the long replacement text
    // itself comes out whole.
    FormatFieldValue(digits, out, "=(Z0" + std::string(10000, 'x') + ")?", 0);
    EXPECT_EQ(out, std::string(10000, 'x'));  // too many digits: no number
    FormatFieldValue("1", out, "=(D.99)?", 0);
    EXPECT_EQ(out, "1." + std::string(30, '0'));  // decimals are capped
    // Seventeen digits are the most that can be read, and the scale adds nine more places. Even 27
    // digits with 8 commas, a point and 30 decimals make only 66 bytes, well under the bound of
    // 80.
    FormatFieldValue("99999999999999999", out, "=(D.30,*9,K)?", 0);
    EXPECT_LT(out.size(), 80u);
    // The point stands 31 bytes from the end: itself and the 30 decimals.
    EXPECT_EQ(out.find('.'), out.size() - 31);
}

}  // namespace
