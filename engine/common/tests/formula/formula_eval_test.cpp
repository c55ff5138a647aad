/*
 * Feeds formula texts to EvaluateFormula and compares both the return code and the text it hands
 * back. Tests that need named items fill the fixture's in-memory set first, because names are
 * looked up while the formula runs. Three outcomes recur: code 1 with a value, code 1 with an
 * empty text when the formula is malformed or a name has no value, and code 0 with an error
 * message in place of the value. Nested formulas share one token array and a limit on runs, which
 * the last cases of the nesting test press against.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/formula/formula.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/tests/formula/formula_fake_items.h"
#include "platform/clock.h"
#include "platform/cp932.h"

namespace {

using qrx::SJ;

// The expected text holds the value when rc is 1 and the error message when rc is 0, so both have
// to be set for a failing formula too.
struct Case {
    std::string formula;
    int rc;
    std::string expected;
};

// Uses EXPECT rather than ASSERT so that a failing row does not stop the rows after it, and
// streams the formula because the reported line is the same for the whole table. The output string
// is new for each row, so no text carries over.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(EvaluateFormula(c.formula, out), c.rc) << c.formula;
        EXPECT_EQ(out, c.expected) << c.formula;
    }
}

// A count of zero or less gives an empty text.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(FormulaTest, OperatorsPrecedenceAndNumberText) {
    // Numbers print with at most six decimals and without trailing zeros, so 1/3 gives 0.333333
    // and 100.000 gives 100. A result that rounds to zero loses its sign. The byte 0x1F is skipped
    // between tokens just like a tab.
    RunCases({
        {"1+2*3", 1, "7"},
        {"(1+2)*3", 1, "9"},
        {"-2*3", 1, "-6"},
        {"-2+3", 1, "1"},  // the sign takes the term 2 only
        {"+5", 1, "5"},
        {"2-3-4", 1, "-5"},
        {"100/4/5", 1, "5"},
        {"10/4", 1, "2.5"},
        {"1/3", 1, "0.333333"},
        {"2/3", 1, "0.666667"},
        {"100.000", 1, "100"},
        {"1.2.3", 1, "1.2"},
        {"0-0.0000001", 1, "0"},
        {"1000000*1000000", 1, "1000000000000"},
        {" 1 \x1F+\t2 ", 1, "3"},
        {"1 2", 1, "1"},  // tokens after a complete expression are ignored
    });
}

TEST_F(FormulaTest, TextsInArithmeticAndJoining) {
    // The & operator joins when a side is a text but adds two numbers, so 1&2 is 3. It binds more
    // loosely than division: "A"&1/4 joins A with 0.25. In arithmetic a text counts as the number
    // read from it, or 0 if it has none. The expected line-break text is split into pieces because
    // \x1F followed directly by b or c would be read as one longer hex escape.
    RunCases({
        {"\"12\"+3", 1, "15"},
        {"\"abc\"+1", 1, "1"},
        {"\"3\"*\"4\"", 1, "12"},
        {"\"x\"-1", 1, "-1"},
        {"-\"5\"", 1, "-5"},
        {"\"1,234\"+0", 1, "1234"},
        {"1&2", 1, "3"},
        {"\"A\"&1", 1, "A1"},
        {"1&\"A\"", 1, "1A"},
        {"\"A\"&1/4", 1, "A0.25"},
        {"'a'&\"b\"", 1, "ab"},
        {"'say \"hi\"'", 1, "say \"hi\""},
        {"\"a\\nb\\nc\"", 1,
         "a\x1F"
         "b\x1F"
         "c"},
        {"\"abc", 1, "abc"},  // unterminated: the formula ends with the string
        {"\"\"", 1, ""},
    });
}

TEST_F(FormulaTest, LargeNumbersFormatInFull) {
    std::string out;
    ASSERT_EQ(EvaluateFormula("1" + std::string(300, '0'), out), 1);
    EXPECT_EQ(out.size(), 301u);
    // Just the leading 16 digits are compared, since a double does not hold 10^300 exactly and the
    // later digits differ from zeros. The size is 301 digits, and 302 once the minus sign is
    // added.
    EXPECT_EQ(out.compare(0, 16, "1000000000000000"), 0) << out;
    ASSERT_EQ(EvaluateFormula("0-1" + std::string(300, '0'), out), 1);
    EXPECT_EQ(out.size(), 302u);
}

TEST_F(FormulaTest, ErrorTexts) {
    const std::string div0 = SJ("0での割り算");
    // The "+1" rows measure the token array: 499 repeats make 1 + 499*2 = 999 tokens, one too
    // many. The "1+(" rows stay far below that, 401 tokens for 100 levels, so there the value
    // stack is what runs out. Dividing by "abc" reports a division by zero because that text
    // counts as 0.
    RunCases({
        {"10/0", 0, div0},
        {"1/(2-2)", 0, div0},
        {"1/\"abc\"", 0, div0},
        {"FOO(1)", 0, SJ("不正な関数名")},
        {"1+FOO(1)", 0, SJ("不正な関数名")},
        {"1 # 2", 0, "error char"},
        {"a_b", 0, "error char"},
        {"1\\2", 0, "error char"},
        {"{1}", 0, "error char"},
        {"1" + std::string(1, '\x7F'), 0, "error char"},
        {"\"#_\\\"", 1, "#_\\"},  // any byte inside a string
        // 998 tokens and the end fit; one more fills the array.
        {"1" + Repeat("+1", 498), 1, "499"},
        {"1" + Repeat("+1", 499), 0, "STK OVER"},
        // 100 values wait on the stack; the innermost one is the 101st.
        {Repeat("1+(", 99) + "1" + Repeat(")", 99), 1, "100"},
        {Repeat("1+(", 100) + "1" + Repeat(")", 100), 0, "Push over"},
        // Nesting as deep as the token array allows.
        {Repeat("(", 498) + "1" + Repeat(")", 498), 1, "1"},
        {Repeat("-", 997) + "1", 1, "-1"},
    });
}

TEST_F(FormulaTest, GrammarFaultsGiveEmptySuccess) {
    // Malformed input answers 1 with an empty text, unlike the faults that answer 0 with a
    // message, so a caller cannot tell it from an empty result by the code. A leading = is a fault
    // here; it belongs to item and cell contents, not to the text given to EvaluateFormula.
    RunCases({
        {"", 1, ""},
        {"1+", 1, ""},
        {"(1+2", 1, ""},
        {"*3", 1, ""},
        {"=1", 1, ""},
        {".5", 1, ""},
        {"SUM(1,2", 1, ""},
        {"SUM()", 1, ""},
        {"CINT(1,2)", 1, ""},
        {"REPLACE(\"a\",\"\",\"b\")", 1, ""},
    });
}

TEST_F(FormulaTest, Functions) {
    // Column c mixes numbers, an empty cell and a plain text, so COUNT is 2 and AVERAGE is (1+2)/2
    // = 1.5. Column e needs item B: =B*2 gives 4, and 4+3 makes the expected 7.
    items.AddTable("T", {{"c", {"1", "", "abc", "2"}}, {"e", {"=B*2", "3", "", ""}}});
    items.Add("B", "2");
    // CSTR with a width turns a zero or empty value into that many blanks, while other values
    // ignore the width; widths 0 and 300 leave the 0 as it is. REPLACE does not search its own
    // insertions again, so "aaa" with a to aa ends at six letters. It also matches whole
    // characters: the second byte of a two-byte character may equal a backslash and must not be
    // replaced.
    RunCases({
        {"CINT(2.9)", 1, "2"},
        {"CINT(-2.9)", 1, "-2"},
        {"CINT(\"7.9kg\")", 1, "7"},
        {"CINT(\"x\")", 1, "0"},
        {"CINT(99999999999)", 1, "2147483647"},
        {"CSTR(0,3)", 1, "   "},
        {"CSTR(\"\",2)", 1, "  "},
        {"CSTR(5,3)", 1, "5"},
        {"CSTR(0,300)", 1, "0"},
        {"CSTR(0,0)", 1, "0"},
        {"CSTR(2.50)&\"|\"", 1, "2.5|"},
        {"CDBL(\"" + SJ("１２３") + "\")", 1, "123"},
        {"CDBL(\"1,234\")", 1, "1234"},
        {"ABS(-3.5)", 1, "3.5"},
        {"ABS(\"-2\")", 1, "2"},
        {"sum(1,2)", 1, "3"},
        {"SUM(T:c)", 1, "3"},
        {"COUNT(T:c)", 1, "2"},
        {"AVERAGE(T:c)", 1, "1.5"},
        {"MIN(T:c)", 1, "1"},
        {"MAX(T:c)", 1, "2"},
        {"SUM(1,\"x\",T:c:*)", 1, "4"},
        {"COUNT(T:c,5,\"x\")", 1, "3"},
        {"SUM(T:c:2:4)", 1, "2"},
        {"SUM(T:c:4:1)", 1, "0"},
        {"SUM(T:c:0:1)", 1, "1"},
        {"SUM(T:c:4)", 1, "2"},  // a single cell is an ordinary argument
        {"SUM(T:e)", 1, "7"},    // formula cells count and are evaluated
        {"MAX(-1,-5)", 1, "-1"},
        {"MIN(3,T:c)", 1, "1"},
        {"MIN(\"a\")", 1, "0"},
        {"AVERAGE(\"x\")", 1, "0"},
        {"SUM(T:zz)", 1, ""},
        {"SUM(Nope:c)", 1, ""},
        {"REPLACE(\"abcabc\",\"b\",\"XY\")", 1, "aXYcaXYc"},
        {"REPLACE(\"aaa\",\"a\",\"aa\")", 1, "aaaaaa"},
        {"REPLACE(1234,23,\"-\")", 1, "1-4"},
        {"REPLACE(\"" + SJ("表示") + "\",\"\\\",\"x\")", 1, SJ("表示")},
        {"REPLACE(\"" + SJ("表示表") + "\",\"" + SJ("表") + "\",\"a\")", 1, "a" + SJ("示") + "a"},
    });
}

TEST_F(FormulaTest, RangeEndIsClampedToTheCells) {
    items.AddTable("T", {{"c", {"1", "", "abc", "2"}}});
    // The second end is the largest int, so a loop that counted up to it and stepped once more
    // would overflow. Clamped to the four cells, the sum is 1+2 = 3.
    RunCases({
        {"SUM(T:c:1:2000000000)", 1, "3"},
        {"COUNT(T:c:1:2147483647)", 1, "2"},
    });
}

TEST_F(FormulaTest, Weekday) {
    // The clock has to be fixed before the cases run, because a date without a year and the
    // full-width asterisk take their missing parts from it. tm_mon counts from 0, so 4 is May, and
    // tm_isdst = -1 lets mktime work out daylight saving itself.
    struct tm tm {};
    tm.tm_year = 2013 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 7;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    qrx::SetFixedTimeForTest(std::mktime(&tm));  // Tuesday 2013-05-07
    // The result carries a day name and a number at once: used as a text it gives the name, and +0
    // brings out the number, with Monday 1 and Sunday 7. "5/10" becomes 2013-05-10, a Friday.
    // Something that is not a date gives an empty name and 0.
    RunCases({
        {"WEEKDAY(\"2013/05/07\")", 1, SJ("火")},
        {"WEEKDAY(\"2013/05/07\")+0", 1, "2"},
        {"WEEKDAY(\"2013/05/07\")&\"" + SJ("曜") + "\"", 1, SJ("火曜")},
        {"WEEKDAY(\"" + SJ("２０１３年５月１２日") + "\")+0", 1, "7"},
        {"WEEKDAY(\"H25.5.13\")", 1, SJ("月")},
        {"WEEKDAY(\"" + SJ("平成２５年５月１３日") + "\")", 1, SJ("月")},
        {"WEEKDAY(\"5/10\")", 1, SJ("金")},
        {"WEEKDAY(\"" + SJ("＊") + "\")", 1, SJ("火")},
        {"WEEKDAY(\"13/5/11\")", 1, SJ("土")},
        {"WEEKDAY(\"x\")", 1, ""},
        {"WEEKDAY(\"x\")+0", 1, "0"},
        {"WEEKDAY(\"2013/2/30\")+0", 1, "0"},  // no such day
        {"WEEKDAY(\"" + SJ("平成5年") + "\")+0", 1, "0"},
    });
}

TEST_F(FormulaTest, ItemAndCellReferences) {
    items.Add("A", "=B+1");
    items.Add("B", "2");
    items.Add("C", "abc");
    items.Add("H", "9", kFormulaItemNotEntry);
    items.Add(SJ("金額"), "1000");
    items.Add("Q", "=1 2");
    items.Add("N", "=1/0");
    items.AddTable("T", {{"c", {"1", "=B*10", "abc"}}});
    items.AddTable("T", {{"e", {"second"}}});
    items.AddTable("U", {{"c", {"hidden"}}}, kFormulaItemTable | kFormulaItemNotEntry);
    // References evaluate the contents they reach: T:c:2 holds =B*10, so T:c:2+1 is 20+1 = 21. A
    // row past the end is merely empty and the join still yields x, but row 0 or an unknown column
    // empties the whole result. An error inside an item, such as N, passes to the formula that
    // names it.
    RunCases({
        {"B", 1, "2"},
        {"A", 1, "3"},
        {"A*2", 1, "6"},
        {"A&\"x\"", 1, "3x"},
        {"C", 1, "abc"},
        {SJ("金額") + "*2", 1, "2000"},
        {"Q", 1, "1"},
        {"N+1", 0, SJ("0での割り算")},
        {"Z", 1, ""},
        {"b", 1, ""},  // names match exactly
        {"H", 1, ""},
        {"T", 1, ""},
        {"T:c", 1, ""},
        {"T:c:1", 1, "1"},
        {"T:c:2+1", 1, "21"},
        {"T:c:3", 1, "abc"},
        {"T:c:9&\"x\"", 1, "x"},  // past the end: empty
        {"T:c:0&\"x\"", 1, ""},   // no such row
        {"T:zz:1&\"x\"", 1, ""},
        {"T:e:1", 1, "second"},  // the first table that shows the column
        {"U:c:1", 1, ""},
    });
}

TEST_F(FormulaTest, NestedFormulasTerminate) {
    items.Add("S", "=S");
    items.Add("M1", "=M2+1");
    items.Add("M2", "=M1");
    items.AddTable("R", {{"c", {"=SUM(R:c)"}}});
    // Each item names the next twice: 2^n nested runs.
    for (int i = 0; i < 40; ++i)
        items.Add("X" + std::to_string(i), "=X" + std::to_string(i + 1) + "+X" + std::to_string(i + 1));
    items.Add("X40", "1");
    // S, M1 and R call themselves until the shared token array is full, which ends them with an
    // error instead of endless recursion. X30 doubles ten times down to X40, giving 2^10 = 1024.
    // X0 is only about 40 levels deep, so it is the number of runs, about 2^41, that gets it
    // refused.
    RunCases({
        {"S", 0, "STK OVER"},
        {"M1", 0, "STK OVER"},
        {"SUM(R:c)", 0, "STK OVER"},
        {"X30", 1, "1024"},
        {"X26", 1, "16384"},  // 32767 nested runs
        {"X0", 0, "STK OVER"},
    });
    // Tokens of a nested formula are released once it has its value.
    std::string dump;
    ASSERT_EQ(EvaluateFormula("X38", dump), 1);
    DumpTokens(dump);
    // The dump lists the name and the end mark of the outer formula alone, although X39 and X40
    // were also evaluated on the way.
    EXPECT_EQ(dump, "4000 X38\r\n0200 \r\n");
}

TEST_F(FormulaTest, PageNumber) {
    RunCases({{"@page", 1, "1"}});
    SetCurrentPageProvider([] { return 2; });
    // The provider counts pages from 0 and @page from 1, so 2 becomes 3. The name matches in any
    // letter case.
    RunCases({{"@page", 1, "3"}, {"@PAGE*10", 1, "30"}, {"\"p\"&@Page", 1, "p3"}});
    EXPECT_EQ(GetCurrentPage(1), 0);
    EXPECT_EQ(GetCurrentPage(0), 2);
}

TEST_F(FormulaTest, WithoutDocumentNamesResolveToNothing) {
    // Replaces the source that SetUp installed. @page does not depend on it, so @page+1 still
    // gives 2.
    SetFormulaItemSource(nullptr);
    RunCases({{"A", 1, ""}, {"SUM(T:c)", 1, ""}, {"T:c:1", 1, ""}, {"@page+1", 1, "2"}});
}

TEST_F(FormulaTest, SilentFaultsAreLogged) {
    ResetSysEnvForTest();
    WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=C:\\LOG\\dbg.txt\r\n");
    qrx::testing::MakeFolders("C:\\LOG\\");
    // The setting is taken from the INI file at this call, so the file must be written first, and
    // the log folder has to exist before anything is logged.
    ReadDbgLogSetting();
    ASSERT_TRUE(IsDbgLogOn());
    // The four formulas cover a success, a fault with a message and two faults that answer 1 with
    // an empty text. Just the last two should reach the log, since the caller sees nothing wrong
    // with them.
    RunCases({{"1+2", 1, "3"}, {"10/0", 0, SJ("0での割り算")}, {"Nope*2", 1, ""}, {"(1+", 1, ""}});
    const std::string log = ReadFile("C:\\LOG\\dbg.txt");
    EXPECT_EQ(log.find("1+2"), std::string::npos);
    EXPECT_EQ(log.find("10/0"), std::string::npos);
    EXPECT_NE(log.find("unknown name at \"Nope\"): Nope*2"), std::string::npos) << log;
    EXPECT_NE(log.find("): (1+"), std::string::npos) << log;
    // Empties the INI file and reads it again, so that logging does not stay switched on for later
    // tests.
    WriteFile("C:\\JOV\\QRXWEB.INI", "");
    ReadDbgLogSetting();
}

}  // namespace
