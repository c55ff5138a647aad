/*
 * Checks the conversion of line breaks between CR LF in edit text, the byte 0x1F in stored text
 * and the double-byte box character on display. When packing and unpacking, the last argument
 * names the form on the unstored side: 1 for CR LF, 0 for the box. The text is CP932, so
 * conversion must step by whole characters. The last test covers item definition lines.
 */
#include <gtest/gtest.h>

#include "engine/common/text/linebreaks.h"
#include "platform/cp932.h"

namespace {

using qrx::SJ;

const std::string kBox = "\x84\xAD";  // ┓

// A tab is stored as one blank and does not come back.
TEST(LineBreaks, ThreeForms) {
    const std::string edit = "a\r\n\r\nb\tc";
    const std::string stored = "a\x1F\x1F" "b c";
    EXPECT_EQ(PackLineBreaksStr(edit, 1), stored);
    EXPECT_EQ(UnpackLineBreaksStr(stored, 0), "a" + kBox + kBox + "b c");
    EXPECT_EQ(UnpackLineBreaksStr(stored, 1), "a\r\n\r\nb c");
    EXPECT_EQ(PackLineBreaksStr("a" + kBox + "b", 0), "a\x1F" "b");
    // LF CR counts as one break, but LF LF as two.
    struct Case { std::string edit, stored; } cases[] = {
        {"a\rb", "a\x1F" "b"}, {"a\nb", "a\x1F" "b"}, {"a\n\rb", "a\x1F" "b"}, {"a\n\nb", "a\x1F\x1F" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(PackLineBreaksStr(c.edit, 1), c.stored);
}

TEST(LineBreaks, DoubleByteCharactersAreNeverBreaks) {
    // Lead byte followed by 0x1F, and 表 whose trail byte is '\'.
    const std::string odd = std::string("\x84\x1F", 2);
    // Here 0x1F is the second byte of a character; a plain byte scan would turn it into a break.
    EXPECT_EQ(PackLineBreaksStr(odd, 0), odd);
    EXPECT_EQ(UnpackLineBreaksStr(odd, 1), odd);
    EXPECT_EQ(PackLineBreaksStr(SJ("表"), 1), SJ("表"));
    std::string line;
    StoredToLineText(line, SJ("表") + kBox + "x", 1);
    EXPECT_EQ(line, SJ("表") + "%nx");
    std::string back;
    StoredToLineText(back, line, 0);
    EXPECT_EQ(back, SJ("表") + kBox + "x");
}

TEST(LineBreaks, CBuffersAndLengths) {
    char out[32];
    char* end = UnpackLineBreaks("ab\x1F" "c", out, 1);
    EXPECT_STREQ(out, "ab\r\nc");
    // The text has five characters, so the returned pointer lies one past the terminating NUL.
    EXPECT_EQ(end, out + 6);
    PackLineBreaks(out, "x\r\ny", 1);
    EXPECT_STREQ(out, "x\x1Fy");
    // The break counts as two bytes, the size of CR LF and of the box.
    EXPECT_EQ(StoredTextLength("ab\x1F" "c"), 5u);
    std::string disp;
    StoredToEditText(disp, "a\r\nb", 0);
    EXPECT_EQ(disp, "a" + kBox + "b");
    std::string edit;
    StoredToEditText(edit, disp, 1);
    EXPECT_EQ(edit, "a\r\nb");
}

TEST(LineBreaks, ItemDefinitionText) {
    // The name fills 16 characters; the marker is looked for after the blank that follows.
    const std::string name = "NAME456789012345";
    struct Case { std::string rest; unsigned char flag; const char* link; const char* text; } cases[] = {
        {"[Fabc]xyz", 1, "abc", "xyz"},
        {"[Fabc", 0, "", "[Fabc"},
        {"[F]txt", 1, "", "txt"},
        {"plain", 0, "", "plain"},
    };
    for (const auto& c : cases) {
        ItemDefText d;
        ParseItemDefText(name + " " + c.rest, d);
        EXPECT_EQ(d.name, name);
        EXPECT_EQ(d.flag, c.flag) << c.rest;
        EXPECT_EQ(d.link, c.link) << c.rest;
        EXPECT_EQ(d.text, c.text) << c.rest;
    }
    ItemDefText d;
    ParseItemDefText("short", d);
    EXPECT_EQ(d.name, "short");
    EXPECT_TRUE(d.text.empty());
    std::string out;
    d.flag = 1;
    d.text = "t";
    FormatItemDefMarker(d, true, out);
    EXPECT_EQ(out, "[S] short t");
    FormatItemDefMarker(d, false, out);
    EXPECT_EQ(out, "[F] short t");
    d.flag = 0;
    FormatItemDefMarker(d, false, out);
    EXPECT_EQ(out, "    short t");
}

}  // namespace
