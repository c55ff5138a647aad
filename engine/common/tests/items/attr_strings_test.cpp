// Attribute strings, width conversion, thousands separators, key=value texts.
#include "engine/common/items/attr_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/common/items/items.h"
#include "platform/cp932.h"

namespace {
// Attribute text with blanks inside entries written as '_' for readability.
std::string A(std::string s) {
    // Blanks separate entries, so one inside an entry is stored as the byte 0x1D.
    for (char& c : s)
        if (c == '_') c = 0x1D;
    return s;
}
}  // namespace

// The qualifier selects among entries with the same letter. An empty one takes only an entry
// without brackets, a name takes the entry with exactly that name and removes the brackets from
// the result, and nullptr takes the first entry as it stands. So "D(col1)abc Dxyz" gives Dxyz,
// Dabc or D(col1)abc.
TEST(AttrStrings, GetAttrEntry) {
    struct Case {
        std::string attr;
        char letter, letter2;
        const char* qualifier;
        int result;
        std::string out;
    };
    const std::string dd = "D(col1)abc Dxyz";
    const Case cases[] = {
        {dd, 'D', 'D', "", 0, "Dxyz"},
        {dd, 'D', 'D', "col1", 0, "Dabc"},
        {dd, 'D', 'D', nullptr, 0, "D(col1)abc"},
        {dd, 'D', 'D', "col", -1, ""},  // a prefix of another name
        {"D(col)1 D(col1)2", 'D', 'D', "col1", 0, "D2"},
        {A("  Ia_b  X"), 'I', 'I', nullptr, 0, "Ia b"},
        {"B1 R2", 'X', 'R', nullptr, 0, "R2"},  // either letter
        {"D(c)", 'D', 'D', "", -1, ""},
        {"D", 'D', 'D', "", 0, "D"},
        {"", 'D', 'D', nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        // Starts with old content to show that a failed search clears the output.
        std::string out = "stale";
        EXPECT_EQ(GetAttrEntry(c.attr, out, c.letter, c.letter2, c.qualifier), c.result);
        EXPECT_EQ(out, c.out);
    }
}

// The matching entry is taken out and the new one goes to the end, so the order changes: "A1
// D(col1)old B2" becomes "A1 B2 D(col1)new". An empty entry just removes. The qualifier is put
// into the new entry by the call, and blanks in it are stored as 0x1D.
TEST(AttrStrings, SetAttrEntry) {
    struct Case {
        std::string attr, entry;
        const char* qualifier;
        std::string result;
    };
    const Case cases[] = {
        {"A1 D(col1)old B2", "Dnew", "col1", "A1 B2 D(col1)new"},
        {"A1 D(col1)old B2", "", "col1", "A1 B2"},
        {"A1 D(col1)old B2", "Da b", "col1", A("A1 B2 D(col1)a_b")},
        {"A1 Dold", "Dnew", "", "A1 Dnew"},
        {"", "Dx", nullptr, "Dx"},
        {"A1", "Dx", nullptr, "A1 Dx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr + " <- " + c.entry);
        std::string s = c.attr;
        SetAttrEntry(s, c.entry, 'D', 'D', c.qualifier);
        EXPECT_EQ(s, c.result);
    }
}

TEST(AttrStrings, InputOptions) {
    struct Case {
        std::string attr;
        int width;
        bool hasS;
    };
    const Case cases[] = {
        {"IZH", 2, false},   {"IH", 1, false},   {"IS", 0, true},
        {"B1 IHS", 1, true}, {"IS IZ", 0, true},                       // only the first I entry counts
        {"", 0, false},      {"X1", 0, false},   {"I(HZ)S", 0, true},  // a qualifier holds no options
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        EXPECT_EQ(GetWidthOption(c.attr), c.width);
        EXPECT_EQ(AttrHasInputOption(c.attr, 'S'), c.hasS);
    }
    // A trail byte that looks like H is part of a character, not an option.
    EXPECT_EQ(GetWidthOption("I" + qrx::SJ("ヘ")), 0);  // 0x83 0x48
}

// Option 1 narrows and drops characters with no narrow form here, such as kanji and full-width
// katakana, so text can be lost. Option 2 widens and turns a separate voiced mark into its own
// wide character rather than merging it with the kana. Both keep 0x1F, which separates lines, and
// option 0 changes nothing.
TEST(AttrStrings, ConvertWidth) {
    struct Case {
        const char* in;  // UTF-8
        int option;
        const char* out;
    };
    const Case cases[] = {
        {"ＡＢ１", 1, "AB1"},
        {"Ａ漢カ\x1fｚ　", 1, "A\x1fz "},
        {"ab ｶ", 1, "ab ｶ"},
        {"a1 ~", 2, "ａ１　￣"},
        {"ｶﾞ\x1f漢\x01", 2, "カ゛\x1f漢"},
        {"a", 0, "a"},
        {"", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The table is written in UTF-8, but the conversion works on CP932 bytes, so both input
        // and expectation are converted.
        std::string s = qrx::Utf8ToCp932(c.in);
        ConvertWidth(s, c.option);
        EXPECT_EQ(s, qrx::Utf8ToCp932(c.out));
    }
}

TEST(AttrStrings, ApplyWidthFormat) {
    Tkdat plain;
    plain.flags = ITEM_HAS_I;
    plain.attr = "IH";
    plain.content = qrx::SJ("ＡＢ");
    plain.ApplyWidthFormat(0, 0);
    EXPECT_EQ(plain.content, "AB");

    Tkdat table;
    table.flags = ITEM_TABLE;
    Tarry c;
    c.flags = COL_HAS_I;
    c.attr = "IZ";
    c.cells = {"a", "b"};
    table.table.columns = {c, c};
    table.table.columns[1].flags = 0;  // no I flag: left alone
    table.table.order = {0, 1};
    // The arguments are column and row, counted from 0, so only the second cell of the first
    // column becomes wide. Passing -1 for both, as below, covers the whole table.
    table.ApplyWidthFormat(0, 1);
    EXPECT_EQ(table.table.columns[0].cells, (TstrsLarge{"a", qrx::SJ("ｂ")}));
    table.table.ApplyWidthFormat(-1, -1);
    EXPECT_EQ(table.table.columns[0].cells, (TstrsLarge{qrx::SJ("ａ"), qrx::SJ("ｂ")}));
    EXPECT_EQ(table.table.columns[1].cells, (TstrsLarge{"a", "b"}));
}

// The width is a minimum: shorter results get blanks on the left and longer ones are not cut.
// Separators already present are removed before grouping, so "12,34" is regrouped as 1,234 and
// then padded with 7 blanks to 12. Texts without digits are padded too, and a negative width acts
// like 0.
TEST(AttrStrings, ThousandsSeparators) {
    struct Case {
        int width;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {4, "12345", "12,345"},
        {8, "1234", "   1,234"},
        {12, "12,34", "       1,234"},
        {6, "abc", "   abc"},
        {3, "abcd", "abcd"},
        {10, "1234.5", "     1,234.5"},
        {0, "-1234567", "-1,234,567"},
        {0, "1,2,3,4", "1,234"},
        {4, ".5", "    .5"},
        {0, "", ""},
        {-5, "123", "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        InsertThousandsSeparators(c.width, s);
        EXPECT_EQ(s, c.out);
    }
    // A fixed buffer never overflows: a result that does not fit, padding
    // included, leaves the text alone and answers failure.
    struct BufferCase {
        int width;
        const char* in;
        bool ok;
        const char* out;
    };
    // Eight bytes hold seven characters and the terminator. Width 7 therefore fits, width 8 does
    // not, and 1,234,567 would need ten bytes.
    const BufferCase bufferCases[] = {
        {7, "1234", true, "  1,234"},      // exactly fills the 8 bytes
        {8, "1234", false, "1234"},        // one blank too many
        {32000, "1234", false, "1234"},    // padding far beyond the buffer
        {9, "abc", false, "abc"},          // no digits, still padded
        {0, "1234567", false, "1234567"},  // the separators alone do not fit
        {0, "123", true, "123"},
    };
    for (const BufferCase& c : bufferCases) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + c.in);
        // The buffer starts as zeros and at most seven bytes are copied, so it is terminated even
        // for a full-length input.
        char buf[8] = {};
        std::strncpy(buf, c.in, sizeof buf - 1);
        EXPECT_EQ(InsertThousandsSeparators(c.width, buf, sizeof buf), c.ok);
        EXPECT_STREQ(buf, c.out);
    }
    std::string huge = "1";
    // The string version has no buffer to fail against, so an enormous width is capped instead of
    // allocating a gigabyte of blanks.
    InsertThousandsSeparators(1 << 30, huge);
    EXPECT_LE(huge.size(), 32766u);
}

TEST(AttrStrings, KeyValueTexts) {
    // Parsing: separators, control bytes, empty keys.
    TDicAry list;
    // 0x1F ends an entry just as a line feed does, so "=skip" stands alone with an empty key and
    // is dropped. Only the first = splits, which keeps x=y as a value, and the byte 0x01 is
    // removed. A key without = is still an entry.
    ParseKeyValueText(list, "A=1\nB\x1f=skip\nC=x=y\x01\n\nD");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].key, "A");
    EXPECT_EQ(list[0].value, "1");
    EXPECT_EQ(list[1].key, "B");
    EXPECT_EQ(list[2].key, "C");
    EXPECT_EQ(list[2].value, "x=y");
    EXPECT_EQ(list[3].key, "D");
    EXPECT_EQ(list[3].number, 0);

    // The tail of an over-long value or key never becomes an entry.
    TDicAry longList;
    // Keys and values are cut at 255 bytes and the rest is discarded up to the separator. If
    // reading resumed at the cut, WQD_RCV=1 would turn into an entry of its own.
    ParseKeyValueText(longList, "V=" + std::string(300, 'x') + "WQD_RCV=1\n" + std::string(260, 'k') + "=v\nE=2");
    ASSERT_EQ(longList.size(), 3u);
    EXPECT_EQ(longList[0].value, std::string(255, 'x'));
    EXPECT_EQ(longList[1].key, std::string(255, 'k'));
    EXPECT_EQ(longList[1].value, "v");
    EXPECT_EQ(longList[2].key, "E");
    // Never half a character at the cut.
    std::string kanjis, kept = "a";
    for (int i = 0; i < 200; ++i) kanjis += qrx::SJ("漢");
    // One byte for a and 127 two-byte characters make 1 + 254 = 255, the longest value that is
    // kept.
    for (int i = 0; i < 127; ++i) kept += qrx::SJ("漢");
    TDicAry kanji;
    ParseKeyValueText(kanji, "K=a" + kanjis);
    EXPECT_EQ(kanji[0].value, kept);  // 255 bytes

    struct SetCase {
        const char* text;
        const char* key;
        const char* value;
        const char* result;
    };
    // The text is rebuilt from its entries, so an existing key keeps its place, a new one goes to
    // the end, and 0x1F separators come out as line feeds.
    const SetCase sets[] = {
        {"A=1\nB=2\n", "B", "3", "A=1\nB=3\n"},
        {"A=1\nB=2\n", "C", "4", "A=1\nB=2\nC=4\n"},
        {"A=1\x1f=x\x1f"
         "B",
         "A", "", "A\nB\n"},  // empty value: the key alone; empty keys dropped
    };
    for (const SetCase& c : sets) {
        std::string t = c.text;
        SetKeyValueText(t, c.key, c.value);
        EXPECT_EQ(t, c.result);
    }
    std::string v;
    EXPECT_TRUE(GetKeyValueText("A=1\nB=2", "B", v));
    EXPECT_EQ(v, "2");
    // Keys match by exact letter case, and a miss clears the value left by the previous lookup.
    EXPECT_FALSE(GetKeyValueText("A=1", "a", v));
    EXPECT_EQ(v, "");

    std::string s = "old";
    EXPECT_EQ(&AssignCStr(s, "new"), &s);
    EXPECT_EQ(s, "new");
    // A null pointer is accepted and empties the string, whereas assigning it to std::string
    // directly would be undefined behaviour.
    AssignCStr(s, nullptr);
    EXPECT_EQ(s, "");
}
