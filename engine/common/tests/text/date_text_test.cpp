/*
 * Checks typed Japanese and western dates on their way into a date record, out of it through a
 * pattern, and through both steps in one call, as well as the blank form a pattern leaves for an
 * empty date. The tables hold UTF-8, which is converted to CP932 before a call and back after it.
 * Parts missing from a typed date can come from today, so the clock is fixed. The date code also
 * remembers the era of the last parse and uses it to print year 0, so that state is reset before
 * each test.
 */
#include "engine/common/text/date_text.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using qrx::Cp932ToUtf8;
using qrx::Utf8ToCp932;

// Markers in the tables for "today's value".
constexpr int kTodayY = -100, kTodayM = -101, kTodayD = -102;

class DateTextTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // Noon UTC keeps the local date on the 15th in any zone from UTC-12 to just short of
        // UTC+12.
        qrx::SetFixedTimeForTest(1707998400);  // 2024-02-15 12:00 UTC
        // Must follow the fixed clock, or today_ would hold the real date and the rows built on
        // today's value would fail.
        today_ = qrx::GetLocalTime();
        ResetDateStateForTest();
    }
    // Swaps a marker for the matching part of today and passes other values through. The markers
    // start at -100, so -1, which stands for an unset part, is not mistaken for one.
    int Resolve(int v) const {
        return v == kTodayY ? today_.year : v == kTodayM ? today_.month : v == kTodayD ? today_.day : v;
    }
    qrx::LocalTime today_;
};

// Shared by the two parse tests, which mark an unset part differently: 255 for month and day in a
// DateRecord, -1 in a HostDate. The three numbers are ignored when ok is false.
struct ParseCase {
    const char* text;  // UTF-8
    bool ok;
    int year, month, day;
};

// The numbers present decide what each one means. One number is a day of the current month, or a
// year if too large for a day, as 98 is; 30 is refused because the fixed month has 29 days. Two
// are month and day unless the first cannot be a month: 5/10 is 10 May, 13/5 is May 2013.
// Two-digit years up to 31 fall in the 2000s and from 32 in the 1900s. Era years count from 1, so
// H5 is 1988 + 5 = 1993.
TEST_F(DateTextTest, ParsesTypedForms) {
    const ParseCase cases[] = {
        // era letters and names, separators
        {"H5.3.1", true, 1993, 3, 1},
        {"平成5", true, 1993, 0, 0},
        {"平成5年", true, 1993, 255, 255},
        {"h5-3-1", true, 1993, 3, 1},
        {"Ｈ５／３／１", true, 1993, 3, 1},
        {"S5,3,1", true, 1930, 3, 1},
        {"ｓ５年３月１日", true, 1930, 3, 1},
        {"T1.7.30", true, 1912, 7, 30},
        {"t15、12。24", true, 1926, 12, 24},
        {"M45.7.29", true, 1912, 7, 29},
        {"明治1.1.1", true, 1868, 1, 1},
        {"大正15.12.24", true, 1926, 12, 24},
        {"昭和64.1.7", true, 1989, 1, 7},
        {"平成31.4.30", true, 2019, 4, 30},
        {"令和1.5.1", true, 2019, 5, 1},
        {"令和元", false, 0, 0, 0},
        {"R6.2.29", true, 2024, 2, 29},
        {"r2ー1‐1", true, 2020, 1, 1},
        {"令3.4.5", true, 2021, 4, 5},
        {"令和6年", true, 2024, 255, 255},
        // two-digit and short forms
        {"5/10", true, kTodayY, 5, 10},
        {"10", true, kTodayY, kTodayM, 10},
        {"98", true, 1998, 255, 255},
        {"98/5", true, 1998, 5, 255},
        {"13/5", true, 2013, 5, 255},
        {"2013/5", true, 2013, 5, 255},
        {"2013", true, 2013, 255, 255},
        {"13/5/7", true, 2013, 5, 7},
        {"98/5/7", true, 1998, 5, 7},
        {"31/5/7", true, 2031, 5, 7},
        {"32/5/7", true, 1932, 5, 7},
        {"0/5/7", true, 2000, 5, 7},
        {"13年5月7日", true, 2013, 5, 7},
        {"98年5月", true, 1998, 5, 255},
        {"5月7日", true, kTodayY, 5, 7},
        {"’05", true, 2005, 0, 0},
        // parts left out are 0: an era with a year and month, a separator
        // with no number, a 0 typed
        {"H5.3", true, 1993, 3, 0},
        {"2013//7", true, 2013, 0, 7},
        {"2013/5/0", true, 2013, 5, 0},
        {"2013/0/5", true, 2013, 0, 5},
        {"5/0", true, kTodayY, 5, 0},
        {"0", true, kTodayY, kTodayM, 0},
        {"2013/  /  ", true, 2013, 0, 255},  // nothing after the last separator: no day at all
        {"’98", true, 1998, 0, 0},
        {"'05.4.1", true, 2005, 4, 1},
        // today, full width, blanks
        {"＊", true, kTodayY, kTodayM, kTodayD},
        {" * ", true, kTodayY, kTodayM, kTodayD},
        {"２０１３ ／ ０５　／ ０７", true, 2013, 5, 7},
        {"\t2013/5/7\r\n", true, 2013, 5, 7},
        // limits kept as unset parts
        {"2101/1/1", true, -1, 1, 1},
        {"2013/13/1", true, 2013, 255, 1},
        // not dates
        {"", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},
        {"2013x5", false, 0, 0, 0},
        {"/5/7", false, 0, 0, 0},
        {"2013/2/29", false, 0, 0, 0},
        {"2012/2/29", true, 2012, 2, 29},
        {"2000/2/29", true, 2000, 2, 29},
        {"1900/2/29", false, 0, 0, 0},
        {"2013/4/31", false, 0, 0, 0},
        {"2013/1/32", false, 0, 0, 0},
        {"30", false, 0, 0, 0},  // today's month is February
        {"平成5年40日", false, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        DateRecord d;
        // A wrong status ends the whole test, since the fields compared below would mean nothing.
        ASSERT_EQ(ParseDateText(Utf8ToCp932(c.text), d), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(d.year, Resolve(c.year));
        // Month and day are bytes in the record; as int they are printed as numbers when a check
        // fails.
        EXPECT_EQ(int(d.month), Resolve(c.month));
        EXPECT_EQ(int(d.day), Resolve(c.day));
    }
}

TEST_F(DateTextTest, RefusesInputPastTheWorkArea) {
    DateRecord d;
    // What follows the third number is not read, but it must fit: 39
    // full-width characters (78 bytes) do, 40 do not. Blanks do not count.
    std::string fits = "2013/5/7" + std::string(31, '/');
    // The eight characters of the date and 31 slashes make the 39 that fit, and the next call adds
    // the 40th.
    EXPECT_TRUE(ParseDateText(fits, d));
    EXPECT_FALSE(ParseDateText(fits + "/", d));
    // Blanks are dropped before the length is measured, so a thousand of them do no harm.
    EXPECT_TRUE(ParseDateText("2013/5/7" + std::string(1000, ' '), d));
    EXPECT_FALSE(ParseDateText(std::string(100000, '1'), d));
}

// Year 0 stays 0 here, where the record form above turns 0/5/7 into 2000, and unset month and day
// are -1 instead of 255. Filling in from today and refusing impossible dates work the same in
// both.
TEST_F(DateTextTest, HostBuildKeepsYearZeroAndUsesMinusOne) {
    const ParseCase cases[] = {
        {"0/5/7", true, 0, 5, 7},
        {"’0.1.2", true, 0, 1, 2},
        {"平成5年", true, 1993, -1, -1},
        {"平成5", true, 1993, 0, 0},
        {"10", true, kTodayY, kTodayM, 10},
        {"2101/13/1", true, -1, -1, 1},
        {"2013/2/29", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        HostDate d;
        ASSERT_EQ(ParseDateTextHost(Utf8ToCp932(c.text), d), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(d.year, Resolve(c.year));
        EXPECT_EQ(d.month, Resolve(c.month));
        EXPECT_EQ(d.day, Resolve(c.day));
    }
}

// The parts are plain int so that a row can hold -1 or 255; the test narrows month and day when it
// fills the record.
struct FormatCase {
    int year, month, day;
    const char* pattern;  // UTF-8
    bool ok;
    const char* expected;  // UTF-8
};

// Small e, m and d pad to two places with a full-width blank, a 0 in front of m or d pads with
// zero, and E, M and D do not pad. A part that is 0 prints as blanks, but an unset part that the
// pattern asks for makes the whole call fail, and so does an era before 1868. The letter n writes
// the break byte 0x1F and t a single blank, while a real blank ends the pattern.
TEST_F(DateTextTest, FormatsByPattern) {
    const FormatCase cases[] = {
        // every era change, both sides
        {1868, 1, 1, "Ge年m月d日", true, "明治　１年　１月　１日"},
        {1912, 7, 29, "Ge年m月d日", true, "明治４５年　７月２９日"},
        {1912, 7, 30, "Ge年m月d日", true, "大正　１年　７月３０日"},
        {1926, 12, 24, "Ge年m月d日", true, "大正１５年１２月２４日"},
        {1926, 12, 25, "Ge年m月d日", true, "昭和　１年１２月２５日"},
        {1989, 1, 7, "Ge年m月d日", true, "昭和６４年　１月　７日"},
        {1989, 1, 8, "Ge年m月d日", true, "平成　１年　１月　８日"},
        {2019, 4, 30, "Ge年m月d日", true, "平成３１年　４月３０日"},
        {2019, 5, 1, "Ge年m月d日", true, "令和　１年　５月　１日"},
        {2024, 2, 15, "gE．M．D", true, "Ｒ６．２．１５"},
        {1989, 1, 8, "Ge年0m月0d日", true, "平成　１年０１月０８日"},
        {1912, 255, 255, "GE", true, "明治４５"},  // unset parts count as before the change
        {2019, 5, 255, "gE", true, "Ｒ１"},
        {1867, 12, 31, "G", false, ""},
        {1867, 12, 31, "E", false, ""},
        // western years
        {2013, 5, 7, "Y．0m．0d", true, "２０１３．０５．０７"},
        {2013, 5, 7, "Y/0m/0d", true, "２０１３０５０７"},  // single bytes are not copied
        {2005, 5, 7, "y", true, "０５"},
        {1998, 5, 7, "y", true, "９８"},
        {1899, 5, 7, "y", false, ""},
        {-1, 5, 7, "Y", false, ""},
        {12345, 1, 1, "Y", true, "１２３４５"},
        // zero and unset fields
        {0, 0, 0, "Y|y|E|e|M|m|D|d", true, "　　　　　　　　　　　　　　　　　　"},
        {2013, 255, 7, "Y年M月", false, ""},
        {2013, 5, 255, "d", false, ""},
        {2013, 0, 0, "Y年M月D日", true, "２０１３年　　月　　日"},
        // control letters and the end of the pattern
        {2013, 5, 7, "MnDtM", true, "５\x1F" "７ ５"},
        {2013, 5, 7, "M D", true, "５"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.year));
        DateRecord d;
        d.year = c.year;
        d.month = static_cast<unsigned char>(c.month);
        d.day = static_cast<unsigned char>(c.day);
        // The failing rows expect an empty text, so this start value shows that a refusal clears
        // the output.
        std::string out = "junk";
        EXPECT_EQ(FormatDateByPattern(out, d, Utf8ToCp932(c.pattern)), c.ok);
        EXPECT_EQ(Cp932ToUtf8(out), c.expected);
    }
}

// Year 0 has no era of its own, so G and g fall back on the era typed in the last parse. A text
// without an era sets it to 令和, whatever its year: 2013/1/1 does so although 2013 was 平成 25.
TEST_F(DateTextTest, EraOfYearZeroComesFromTheLastParse) {
    const struct {
        const char* parsed;
        const char* expected;
    } cases[] = {
        {"S5", "昭和Ｓ"}, {"明治3", "明治Ｍ"}, {"T2", "大正Ｔ"}, {"H2", "平成Ｈ"},
        {"令和2", "令和Ｒ"}, {"’05", "令和Ｒ"}, {"2013/1/1", "令和Ｒ"},
    };
    DateRecord zero;
    zero.year = 0;
    std::string out;
    // Has to run before the loop, whose first parse changes the remembered era.
    ASSERT_TRUE(FormatDateByPattern(out, zero, "Gg"));
    EXPECT_EQ(Cp932ToUtf8(out), "令和Ｒ");  // before any parse
    for (const auto& c : cases) {
        DateRecord d;
        // Called only for the era it leaves behind; d itself is not used.
        ASSERT_TRUE(ParseDateText(Utf8ToCp932(c.parsed), d)) << c.parsed;
        ASSERT_TRUE(FormatDateByPattern(out, zero, "Gg"));
        EXPECT_EQ(Cp932ToUtf8(out), c.expected) << c.parsed;
    }
}

// Either step can refuse. 平成5年 parses, but its month is unset and the pattern asks for it, while
// 2013/2/30 already fails in the parser.
TEST_F(DateTextTest, FormatsTypedTexts) {
    const struct {
        const char* pattern;
        const char* value;
        bool ok;
        const char* expected;
    } cases[] = {
        {"Y／0m／0d", "2020.3.4", true, "２０２０／０３／０４"},
        {"Ge年m月d日", "R1.5.1", true, "令和　１年　５月　１日"},
        {"Ge年m月d日", "平成31年4月30日", true, "平成３１年　４月３０日"},
        {"Ge年m月d日", "平成5年", false, ""},  // month unset
        {"Y．0m．0d", "2013/2/30", false, ""},
        {"Y", "nonsense", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(FormatDateText(Utf8ToCp932(c.pattern), Utf8ToCp932(c.value), out), c.ok) << c.value;
        EXPECT_EQ(Cp932ToUtf8(out), c.expected) << c.value;
    }
}

// Each field becomes as many single-byte blanks as it would fill, four for Y and two for a month
// or day, and the text between is kept but narrowed, so ／ turns into "/". A Z in the code gives an
// empty template, and a blank ends the pattern here too: "Y M" leaves only the four of the year.
TEST_F(DateTextTest, BlankTemplates) {
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"31", "    年  月  日"},  {"32", "    年  月  日"}, {"31Z", ""},         {"32Z", ""},
        {"3ZY/m/d", ""},            {"3Y／0m／0d", "    /  /  "}, {"3Ge年", "    年"}, {"gtn", "  \x1F"},
        {"Y M", "    "},            {"yDEMdem", "              "},
    };
    for (const auto& c : cases) {
        // Shows that the empty results are really written and not just left alone.
        std::string out = "junk";
        GetDateFormatTemplate(out, Utf8ToCp932(c.code));
        EXPECT_EQ(Cp932ToUtf8(out), c.expected) << c.code;
    }
}

}  // namespace
