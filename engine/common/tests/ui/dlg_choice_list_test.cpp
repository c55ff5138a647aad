// Separators, choice lists, preselection, joining and the cut of a chosen
// value, without the dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/ui/choice_list.h"
#include "engine/common/text/linebreaks.h"
#include "platform/cp932.h"

namespace {

using qrx::SJ;

// Indexes 0 to 9 are the fixed separators. Index 10 stands for the item's own separator: it has a
// label, but its text is empty because the table cannot know it. Index 11 is past the end and
// gives an empty label.
TEST(ChoiceListTest, SeparatorTableKeepsItsTexts) {
    EXPECT_EQ(ChoiceSeparatorText(0), "");
    EXPECT_EQ(ChoiceSeparatorText(2), "\x81\x43");  // ，
    EXPECT_EQ(ChoiceSeparatorText(7), "\r\n");
    EXPECT_EQ(ChoiceSeparatorText(9), "\x81\x7c");  // －
    EXPECT_EQ(ChoiceSeparatorText(10), "");
    EXPECT_EQ(ChoiceSeparatorLabel(0), SJ("(区切り文字なし)"));
    EXPECT_EQ(ChoiceSeparatorLabel(2), SJ("ｶﾝﾏ   (，)"));
    EXPECT_EQ(ChoiceSeparatorLabel(7), SJ("改行"));
    EXPECT_EQ(ChoiceSeparatorLabel(10), SJ("専用区切り文字"));
    EXPECT_EQ(ChoiceSeparatorLabel(11), "");
    // Starts at 1 because index 0 means "no separator" and is the one fixed entry whose text is
    // rightly empty.
    for (int i = 1; i < kFixedSeparatorCount; ++i) EXPECT_FALSE(ChoiceSeparatorText(i).empty()) << i;
}

// The match is byte for byte: a half-width "," is not the full-width "，", and a doubled "，，" is
// not the single one. What does not match becomes index 10 and is cut to at most 7 bytes; ＡＢＣＤ has
// 8, and since the seventh would be half of Ｄ, 6 bytes remain.
TEST(ChoiceListTest, SeparatorsMatchExactlyOrBecomeTheItemsOwn) {
    const struct {
        std::string separator;
        int index;
        std::string own;
    } cases[] = {
        {"", 0, ""},
        {SJ("　"), 1, ""},
        {SJ("，"), 2, ""},
        {SJ("・"), 6, ""},
        {"\r\n", 7, ""},
        {SJ("－"), 9, ""},
        {"\n\r", 10, "\n\r"},  // LF CR is no fixed separator
        {"\n", 10, "\n"},
        {",", 10, ","},
        {SJ("，，"), 10, SJ("，，")},
        {"abcdefghij", 10, "abcdefg"},       // kept to 7 bytes
        {SJ("ＡＢＣＤ"), 10, SJ("ＡＢＣ")},  // 8 bytes: never half a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qrx::Cp932ToUtf8(c.separator));
        // A marker text that shows whether the function wrote to own. It must do so only for index
        // 10 and leave the string alone for a fixed separator.
        std::string own = "untouched";
        EXPECT_EQ(MatchChoiceSeparator(c.separator, own), c.index);
        EXPECT_EQ(own, c.index == 10 ? c.own : "untouched");
    }
}

// A blank at the start of an entry ends the list there, so "a", " b", "c" gives just "a", and a
// list that begins with a blank gives none. A blank further inside an entry is kept. Two
// separators in a row make an empty choice, but one at the end adds nothing.
TEST(ChoiceListTest, ListsEndAtTheirEndOrAtABlank) {
    const struct {
        std::string list;
        std::vector<std::string> choices;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\x02"
         "b",
         {"a", "b"}},
        {"a\x02"
         "b\x02",
         {"a", "b"}},
        {"a\x02\x02"
         "b",
         {"a", "", "b"}},
        {"a\x02 b\x02"
         "c",
         {"a"}},
        {" a\x02"
         "b",
         {}},
        {"a b\x02"
         "c",
         {"a b", "c"}},
        {SJ("表\x02ソ"), {SJ("表"), SJ("ソ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SplitChoiceList(c.list), c.choices);
    }
}

// The value comes with CR LF as in an edit field, and the choices are converted to that form for
// the compare. The value itself is not converted, so "x%ny" does not find the choice "x%ny". Case
// counts, an empty value finds nothing, and of the two "b" entries the first one wins.
TEST(ChoiceListTest, PreselectionComparesInEditForm) {
    const std::vector<std::string> choices = {"a", "b", "x%ny", "p\x1Fq", "b"};
    const struct {
        std::string value;
        int index;
    } cases[] = {
        {"a", 0}, {"b", 1}, {"x\r\ny", 2}, {"p\r\nq", 3}, {"c", -1}, {"", -1}, {"x%ny", -1}, {"A", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FindChoice(choices, c.value), c.index);
    }
    // For display a line break, in either spelling, becomes one two-byte character so that the
    // choice stays on one line of the list.
    EXPECT_EQ(ChoiceDisplayText("x%ny"), "x\x84\xADy");
    EXPECT_EQ(ChoiceDisplayText("p\x1Fq"), "p\x84\xADq");
}

TEST(ChoiceListTest, JoiningPutsTheSeparatorBetweenValues) {
    // No separator goes before the first value; otherwise every result would start with one.
    EXPECT_EQ(AppendChoiceValue("", SJ("，"), "a"), "a");
    EXPECT_EQ(AppendChoiceValue("a", SJ("，"), "b"), SJ("a，b"));
    EXPECT_EQ(AppendChoiceValue("a", "", "b"), "ab");
    std::string lines = AppendChoiceValue("a", "\r\n", "b");
    EXPECT_EQ(lines, "a\r\nb");
    // Joining keeps the CR LF, and packing reduces it to 1F in a separate step, from four bytes to
    // three.
    EXPECT_EQ(PackLineBreaksStr(lines, 1),
              "a\x1F"
              "b");
}

TEST(ChoiceListTest, CutWalksCharactersFromTheStart) {
    const std::string kanaSmallA = "\x82\x9F";  // ぁ: its trail byte is in the lead range
    const struct {
        const char* name;
        std::string text;
        size_t length;
    } cases[] = {
        {"short", "abc", 3},
        {"2047 bytes", std::string(2047, 'a'), 2047},
        {"2048 bytes", std::string(2048, 'a'), 2048},
        {"3000 single bytes", std::string(3000, 'a'), 2048},
        {"a double-byte character across byte 2048", std::string(2047, 'a') + SJ("漢字"), 2047},
        // Byte 2047 is a trail byte that looks like a lead byte: the cut
        // stays after the whole character.
        {"trail byte in the lead range at 2047",
         [&] {
             std::string s;
             // 1024 of these characters fill exactly 2048 bytes, so nothing has to be given up at
             // the limit.
             for (int i = 0; i < 1500; ++i) s += kanaSmallA;
             return s;
         }(),
         2048},
        {"lead byte at 2047 after an odd start",
         [&] {
             std::string s = "x";
             // The "x" moves the characters to odd offsets. After 1023 of them 2047 bytes are
             // used, and the next one no longer fits.
             for (int i = 0; i < 1500; ++i) s += kanaSmallA;
             return s;
         }(),
         2047},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t n = ChoiceResultLength(c.text);
        EXPECT_EQ(n, c.length);
        // Independent of the expected lengths, the first byte left out must not be the second half
        // of a character. An uncut text has no such byte, hence the size check.
        EXPECT_FALSE(qrx::IsTrailPosition(c.text, n) && n < c.text.size()) << "cut inside a character";
    }
}

}  // namespace
