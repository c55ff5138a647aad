/*
 * Checks the layers beneath formula evaluation: how a text is cut into tokens, how a value changes
 * between text, number and integer, and where the value stack ends. Token tests evaluate a formula
 * and then dump the tokens it left behind, while the value tests call the conversions directly.
 * Errors are written to the state behind Formula(), which is shared, so the stack test clears it
 * between steps.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/common/formula/formula.h"
#include "engine/common/formula/formula_p.h"
#include "engine/common/formula/formula_value.h"
#include "engine/common/tests/formula/formula_fake_items.h"
#include "platform/cp932.h"

namespace {

using qrx::SJ;

// The return code is ignored on purpose: most of the dumped formulas are not valid expressions,
// but their tokens remain after the run. DumpTokens replaces the evaluated text in the same
// string.
std::string Dump(const std::string& formula) {
    std::string out;
    EvaluateFormula(formula, out);
    DumpTokens(out);
    return out;
}

// In the dump 4000 marks a name, 2000 a number, 1000 an operator or bracket, 7000 a string without
// its quotes and 0200 the end. A number token keeps its full spelling, such as 12.5.1, and is cut
// short only when its value is read.
TEST_F(FormulaTest, TokenKindsAndTexts) {
    struct Case {
        std::string formula, dump;
    } cases[] = {
        {"A:b 12.5.1+\"x y\"&('z')",
         "4000 A\r\n1000 :\r\n4000 b\r\n2000 12.5.1\r\n1000 +\r\n7000 x y\r\n1000 &\r\n1000 (\r\n7000 z\r\n1000 "
         ")\r\n0200 \r\n"},
        {"@x1.y`" + SJ("項目ｱ") + " z", "4000 @x1.y`" + SJ("項目ｱ") + "\r\n4000 z\r\n0200 \r\n"},
        {"\"abc", "7000 abc\r\n0200 \r\n"},
        {"", "0200 \r\n"},
        // A lead byte whose trail byte is 0x5C belongs to its character.
        {SJ("表") + "=" + SJ("ソ"), "4000 " + SJ("表") + "\r\n1000 =\r\n4000 " + SJ("ソ") + "\r\n0200 \r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Dump(c.formula), c.dump) << c.formula;
}

TEST_F(FormulaTest, BackslashNInStringsIsPerCharacter) {
    struct Case {
        std::string literal, value;
    } cases[] = {
        {"a\\nb\\n",
         "a\x1F"
         "b\x1F"},
        {"a\\Nb", "a\\Nb"},
        {SJ("表") + "n", SJ("表") + "n"},  // trail byte 0x5C then n
        {SJ("ソ") + "n" + SJ("能") + "n", SJ("ソ") + "n" + SJ("能") + "n"},
        {SJ("表") + "\\n", SJ("表") + "\x1F"},
        {"\\\\n", "\\\x1F"},
    };
    // The literal is wrapped in quotes and evaluated. Scanning byte by byte would take the second
    // byte of some characters, 0x5C, together with a following n for a line break and destroy the
    // character.
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(EvaluateFormula("\"" + c.literal + "\"", out), 1) << c.literal;
        EXPECT_EQ(out, c.value) << c.literal;
    }
}

// Reading skips ahead to the first sign or digit and stops where the number ends, so "x+3" is 3
// and "12-3" is 12. Full-width digits, signs and separators count too. A lone sign succeeds with
// 0, and 401 digits overflow to infinity.
TEST(FormulaVal, ToNumber) {
    struct Case {
        std::string text;
        bool ok;
        double number;
    } cases[] = {
        {SJ("１２３"), true, 123},
        {"1,234", true, 1234},
        {SJ("１，２３４．５"), true, 1234.5},
        {SJ("－５"), true, -5},
        {SJ("＋５"), true, 5},
        {"  -12.5kg", true, -12.5},
        {"x+3", true, 3},
        {SJ("漢字") + "12", true, 12},
        {"12" + SJ("円") + "3", true, 12},
        {"12-3", true, 12},
        {"-", true, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"1" + std::string(400, '0'), true, std::numeric_limits<double>::infinity()},
        {"0." + std::string(400, '0') + "1", true, 0},
    };
    for (const auto& c : cases) {
        Val v = Val::Txt(c.text);
        EXPECT_EQ(v.ToNumber(), c.ok) << c.text;
        EXPECT_EQ(v.kind, ValKind::Number) << c.text;
        EXPECT_DOUBLE_EQ(v.number, c.number) << c.text;
        // Even a failed conversion leaves a usable number value: 0 with the text "0".
        if (!c.ok) {
            EXPECT_EQ(v.text, "0");
        }
    }
}

// Cuts toward zero and clamps to the int range, so -2.9 gives -2 and 1e20 gives 2147483647. Unlike
// ToNumber's leading skip, a text starting with a point fails.
TEST(FormulaVal, ToInteger) {
    struct Case {
        Val in;
        bool ok;
        double number;
    } cases[] = {
        {Val::Num(2.9), true, 2},
        {Val::Num(-2.9), true, -2},
        {Val::Num(1e20), true, 2147483647},
        {Val::Num(-1e20), true, -2147483648.0},
        {Val::Txt("2.9"), true, 2},
        {Val::Txt("-2.9"), true, -2},
        {Val::Txt("1,000.5"), true, 1000},
        {Val::Txt(".5"), false, 0},
        {Val::Txt("99999999999"), true, 2147483647},
        {Val::Txt("x"), false, 0},
    };
    for (auto& c : cases) {
        // Converts a copy, so that the failure message can still show the input.
        Val v = c.in;
        EXPECT_EQ(v.ToInteger(), c.ok) << c.in.text << c.in.number;
        EXPECT_EQ(v.number, c.number) << c.in.text << c.in.number;
    }
}

TEST(FormulaVal, ToText) {
    struct Case {
        double number;
        std::string text;
    } cases[] = {
        {2.5, "2.5"},
        {100, "100"},
        {-3, "-3"},
        {0, "0"},
        {-0.0000001, "0"},
        {123456.7890123, "123456.789012"},
        {0.0000006, "0.000001"},
    };
    for (const auto& c : cases) {
        Val v = Val::Num(c.number);
        v.ToText();
        EXPECT_EQ(v.text, c.text) << c.number;
        EXPECT_EQ(v.kind, ValKind::Number);
    }
    Val t = Val::Txt("1.50");
    t.ToText();
    EXPECT_EQ(t.text, "1.50");  // a text stays as it is
}

TEST_F(FormulaTest, StackLimits) {
    Formula().error.clear();
    Stk stk;
    Val v;
    EXPECT_EQ(stk.Pop(v), 0);
    EXPECT_EQ(Formula().error, "Pop over");
    Formula().error.clear();
    // Pushes 0 to 99, filling the stack to its last place without an error.
    for (size_t i = 0; i < Stk::kCapacity; ++i) ASSERT_EQ(stk.Push(Val::Num(double(i))), 1);
    EXPECT_EQ(Formula().error, "");
    EXPECT_EQ(stk.Push(Val::Num(-1)), 0);
    EXPECT_EQ(Formula().error, "Push over");
    EXPECT_EQ(stk.Size(), Stk::kCapacity);
    // The refused -1 must not have been stored, so the top is still 99.
    ASSERT_EQ(stk.Pop(v), 1);
    EXPECT_EQ(v.number, 99);
}

}  // namespace
