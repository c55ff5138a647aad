/*
 * Checks the code page 932 helpers on the point that makes this encoding awkward: the second byte
 * of a two-byte character may have the value of an ASCII letter or a backslash. The tests go from
 * telling lead and trail bytes apart, through validity, cutting and case folding, to conversion
 * from and to UTF-8 and between half and full width. Expected texts are written as UTF-8 literals
 * and turned into code page bytes by SJ; where the exact bytes matter, they are asserted first.
 */
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include "platform/cp932_check.h"

namespace {

using qrx::SJ;

// Lead bytes lie in 0x81..0x9F and 0xE0..0xFC, so the checks take the ends of both ranges and
// values outside them. The byte 0x5C alone cannot tell whether it is a trail byte; its position in
// the string decides.
TEST(Cp932, LeadAndTrailBytes) {
    EXPECT_TRUE(qrx::IsLeadByte(char(0x81)));
    EXPECT_TRUE(qrx::IsLeadByte(char(0x9F)));
    EXPECT_TRUE(qrx::IsLeadByte(char(0xE0)));
    EXPECT_TRUE(qrx::IsLeadByte(char(0xFC)));
    EXPECT_FALSE(qrx::IsLeadByte(char(0x80)));
    EXPECT_FALSE(qrx::IsLeadByte(char(0xA0)));
    EXPECT_FALSE(qrx::IsLeadByte(char(0xB1)));  // half-width katakana
    EXPECT_FALSE(qrx::IsLeadByte('A'));
    // 表 is 0x95 0x5C: its trail byte is a backslash.
    const std::string hyo = SJ("表");
    ASSERT_EQ(hyo, std::string("\x95\x5C"));
    EXPECT_TRUE(qrx::IsTrailPosition(hyo, 1));
    EXPECT_FALSE(qrx::IsTrailPosition(hyo, 0));
}

// The pair 0x85 0x5C has bytes in the right ranges but no character, so a range check alone would
// accept it. Its literal is split because "\x5C" followed directly by "b" would be read as one
// longer hex escape.
TEST(Cp932, ValidTextOfTheCodePage) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "a.txt", true},
        {"kanji", SJ("作業日報.txt"), true},
        {"a trail byte 0x5C", SJ("表") + ".txt", true},
        {"half-width katakana", "\xB1\xB2.txt", true},
        {"a lead byte before a slash", std::string("\x81/x.txt"), false},
        {"a lead byte before a control byte", std::string("a\x81\x01"), false},
        {"a lead byte at the end", std::string("a\x81"), false},
        {"an unassigned pair ending in 0x5C",
         std::string("a\x85\x5C"
                     "b.txt"),
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(qrx::IsValidCp932(c.bytes), c.valid) << c.what;
}

// The cut is the longest whole-character prefix within the limit. A limit of 2 falls inside 日,
// which takes bytes 1 and 2, and gives 1; a limit of 9 is past the end and gives the length, 5.
TEST(Cp932, SafeCutNeverSplitsACharacter) {
    const std::string s = "a" + SJ("日本");  // 1 + 2 + 2 bytes
    struct Case { size_t max, want; } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {9, 5}};
    for (const auto& c : cases) EXPECT_EQ(qrx::SafeCutLength(s, c.max), c.want) << c.max;
    // A lead byte at the very end is one character of its own.
    EXPECT_EQ(qrx::CharLenAt(std::string("\x95"), 0), 1u);
}

TEST(Cp932, CaseFoldingNeverTouchesTrailBytes) {
    // ソ is 0x83 0x5C, 能 0x94 0x5C; a trail byte 0x41..0x5A would be an ASCII capital.
    const std::string ja = SJ("ア");  // 0x83 0x41: trail byte 'A'
    ASSERT_EQ(ja, std::string("\x83\x41"));
    EXPECT_EQ(qrx::LowerAscii("AbC" + ja + "Z"), "abc" + ja + "z");
    EXPECT_EQ(qrx::UpperAscii("ab" + SJ("ぁ")), "AB" + SJ("ぁ"));
    EXPECT_TRUE(qrx::EqualsNoCase("Qrx" + ja, "qRX" + ja));
    // Folding byte by byte would turn the trail byte 0x41 into 0x61 and make these two different
    // characters equal.
    EXPECT_FALSE(qrx::EqualsNoCase(ja, std::string("\x83\x61")));
    EXPECT_LT(qrx::CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(qrx::CompareNoCase("abcd", "ABC"), 0);
}

TEST(Cp932, Utf8RoundTrip) {
    const char* texts[] = {"", "ASCII", "工事名", "ﾊﾝｶｸｶﾀｶﾅ", "①②", "表ソ能"};
    for (const char* t : texts) {
        std::string sj = qrx::Utf8ToCp932(t);
        EXPECT_EQ(qrx::Cp932ToUtf8(sj), t);
    }
    // A conversion that did nothing would also survive the round trip; two bytes instead of
    // UTF-8's three show that it took place.
    EXPECT_EQ(qrx::Utf8ToCp932("工").size(), 2u);
    // Invalid input is replaced, never dropped silently or over-read.
    EXPECT_EQ(qrx::Cp932ToUtf8(std::string("a\x81")), "a?");
}

// Each pair is checked in both directions. A half-width voiced kana is a letter plus a mark, so
// ｶﾞｷﾞﾊﾟ has six characters and ガギパ three: the conversion has to join and split them.
TEST(Cp932, WidthConversion) {
    struct Case { const char* half; const char* full; } cases[] = {
        {"ABC123", "ＡＢＣ１２３"},
        {"a b", "ａ　ｂ"},
        {"ｶﾞｷﾞﾊﾟ", "ガギパ"},
        {"ｳﾞｯ", "ヴッ"},
        {"ｱｲｳｴｵ", "アイウエオ"},
        {"ｰ｢｣", "ー「」"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qrx::ToFullWidth(SJ(c.half)), SJ(c.full)) << c.half;
        EXPECT_EQ(qrx::ToHalfWidth(SJ(c.full)), SJ(c.half)) << c.full;
    }
    // Kanji have no other width.
    EXPECT_EQ(qrx::ToHalfWidth(SJ("漢字")), SJ("漢字"));
    EXPECT_EQ(qrx::ToFullWidth(SJ("漢字")), SJ("漢字"));
}

}  // namespace
