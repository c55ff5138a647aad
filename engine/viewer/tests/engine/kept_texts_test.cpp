// The option text, the server information and the look-ups in them.
#include "engine/viewer/engine/kept_texts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/document/package/package.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "platform/cp932.h"
#include "platform/gdi/dib.h"

namespace {

using engine_test::EngineTest;
using KeptTexts = EngineTest;

// Checks the texts the engine keeps with a document and what is looked up in them: option lines by
// first character, server information by key, the display mode that follows from it, bounded
// copies into caller buffers, and the background picture taken from the second document. The
// look-ups read shared state, so a test sets it through SetDocOptionText or Package() before it
// calls them. Tables of cases run in loops, with a trace naming the row that failed. Outputs start
// with old text or 'X' bytes, so a stale result or a write past the end shows up.
TEST_F(KeptTexts, FindOptionLineSkipsLinesAndMatchesEitherFirstCharacter) {
    SetDocOptionText("/P\nOprinter=A\nx\noport=B\nO2\n");
    struct Case {
        char c1, c2;
        int skip;
        int line;
        const char* text;
    } cases[] = {
        {'O', 'o', 0, 2, "Oprinter=A"}, {'O', 'o', 2, 4, "oport=B"},  // line numbers count over the whole text
        {'O', 'o', 4, 5, "O2"},         {'O', 'o', 5, 0, ""},
        {'O', 'o', 9, 0, ""},  // more lines skipped than the text has
        {'/', '/', 0, 1, "/P"},         {'Z', 'z', 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.c1) + " skip " + std::to_string(c.skip));
        // A miss must empty the output, not leave the earlier text in it.
        std::string out = "left over";
        EXPECT_EQ(FindOptionLine(c.c1, c.c2, out, c.skip), c.line);
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(KeptTexts, FindOptionLineCutsLongLinesAtAWholeCharacter) {
    // 510 bytes, then a double-byte character across the 511-byte limit.
    std::string line = "O" + std::string(509, 'a') + qrx::SJ("日本");
    // "O" and 509 letters make 510 bytes. The next character would take bytes 511 and 512, so the
    // cut falls back to 510.
    SetDocOptionText(line + "\nO2");
    std::string out;
    EXPECT_EQ(FindOptionLine('O', 'o', out, 0), 1);
    EXPECT_EQ(out.size(), 510u);
    EXPECT_EQ(out, line.substr(0, 510));
    // Exactly at the limit nothing is lost.
    SetDocOptionText("O" + std::string(510, 'b'));
    EXPECT_EQ(FindOptionLine('O', 'o', out, 0), 1);
    // "O" and 510 letters make 511 bytes, the longest line that is kept whole.
    EXPECT_EQ(out.size(), kOptionLineMax);
}

TEST_F(KeptTexts, ServerInfoValueIsFoundAnywhereAndRunsToTheLineEnd) {
    // XRURL stands before RURL, so a search for "RURL=" ends inside it and gives "a" and not the
    // address. LAST has no line end, so its value runs to the end of the text.
    Package().ServerInfoText = "UID=u1\nWQDCMD=REMOTE\nXRURL=a\nRURL=http://h/p\nLAST=end";
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"UID=", "u1"},   {"WQDCMD=", "REMOTE"}, {"RURL=", "a"},  // the first occurrence, also inside another key
        {"LAST=", "end"}, {"NONE=", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string out = "old";
        GetSvrInfoValue(c.key, out);
        EXPECT_EQ(out, c.value);
    }
}

TEST_F(KeptTexts, DisplayModeFromTheCommandKey) {
    struct Case {
        const char* info;
        int mode;
    } cases[] = {
        {"WQDCMD=REMOTE\n", 4},  {"WQDCMD=DSPWMF\n", 2}, {"WQDCMD=remote\n", 1},
        {"WQDCMD=REMOTEX\n", 1}, {"UID=x\n", 1},         {"", 1},
    };
    // Mode 1 is the answer for everything that is not an exact match: "remote" fails on case,
    // "REMOTEX" on its extra letter, and a missing key or an empty text ends there too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        Package().ServerInfoText = c.info;
        EXPECT_EQ(GetDocDisplayMode(), c.mode);
    }
}

TEST_F(KeptTexts, CopiesIntoCallerBuffersNeverOverflowOrSplitACharacter) {
    const std::string kanji = qrx::SJ("現場");  // two double-byte characters
    struct Case {
        std::string text;
        size_t size;
        std::string expect;
        bool whole;
    } cases[] = {
        {"abc", 4, "abc", true},
        {"abcd", 4, "abc", false},
        {"a" + kanji, 4, "a" + kanji.substr(0, 2), false},  // 3 bytes room: the second character goes
        {"ab" + kanji, 4, "ab", false},                     // never half a character
        {"", 1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[16];
        std::memset(buf, 'X', sizeof buf);
        // The result tells whether the whole text went in. "abc" just fits a size of 4 with its
        // NUL, while "abcd" loses its last letter and gives false.
        EXPECT_EQ(CopyTextBounded(buf, c.size, c.text), c.whole);
        EXPECT_EQ(std::string(buf), c.expect);
        EXPECT_EQ(buf[c.size], 'X') << "written past the buffer";
    }
}

TEST_F(KeptTexts, ServerInformationIsCutToTheHostBufferOnlyAtALineEnd) {
    // One byte is kept for the NUL. The text in exact is 2 + (max - 3) + 1 = max bytes long, so it
    // fills the buffer and a line after it has to go.
    const size_t max = kServerInfoBufferSize - 1;
    const std::string lines = "UID=x\nGID=g\n";
    // A line that ends exactly at the buffer's last byte.
    const std::string exact = "A=" + std::string(max - 3, 'a') + "\n";
    struct Case {
        const char* what;
        std::string info;
        std::string out;
    } cases[] = {
        {"fits", lines, lines},
        {"fits exactly without a line end", "K=" + std::string(max - 2, 'k'), "K=" + std::string(max - 2, 'k')},
        {"a long value is left out whole", lines + "SID=" + std::string(3000, 'v') + "\nX=1\n", lines},
        {"a line ending at the limit stays", exact + "SID=ABCDEFGHIJKL\n", exact},
        {"CR LF lines", "UID=x\r\nSID=" + std::string(3000, 'v'), "UID=x\r\n"},
        {"one line too long: nothing", std::string(3000, 'v'), ""},
    };
    // The attribute comes back as the result in each case, even where the text is cut to nothing,
    // so the result does not tell the host about a cut.
    Package().ServerInfoAttr = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Package().ServerInfoText = c.info;
        std::vector<char> out(kServerInfoBufferSize + 8, 'X');
        EXPECT_EQ(EngineGetSvrInfo(out.data()), 5);
        // Compared as a truth value, so a failure prints the length and not thousands of
        // characters.
        EXPECT_TRUE(std::string(out.data()) == c.out) << std::strlen(out.data());
        EXPECT_EQ(out[kServerInfoBufferSize], 'X');
    }
}

TEST_F(KeptTexts, BackgroundPictureOnlyFromASecondJpgDocument) {
    // Without a second document, or when it is no ".JPG", nothing loads.
    Package().KDocAry.resize(2);
    Package().AttachmentOrder = {0, 1};
    Package().KDocAry[1].name = "photo.txt";
    Package().KDocAry[1].tempName = "photo.txt";
    EXPECT_FALSE(LoadBackgroundJpeg(0));
    // A name that would leave the temporary folder is never read.
    Package().KDocAry[1].name = "photo.jpg";
    Package().KDocAry[1].tempName = "..\\photo.jpg";
    EXPECT_FALSE(LoadBackgroundJpeg(0));
    // A damaged picture leaves none, and shows no message.
    Package().KDocAry[1].tempName = "photo.jpg";
    WriteFile("C:\\TEMP\\photo.jpg", "not a jpeg");
    // Set up before the load, so that a box shown during it would be recorded.
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_FALSE(LoadBackgroundJpeg(0));
    EXPECT_EQ(BackgroundPicture(), nullptr);
    EXPECT_TRUE(boxes.Calls().empty());

    // A real picture under a lower-case ".jpg" name loads.
    qrx::Dib red = qrx::Dib::Create(8, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) red.SetPixel(x, y, qrx::Rgb(255, 0, 0));
    // Overwrites the damaged file under the same path. The document entry stays as it was, so the
    // load now succeeds because of the content alone.
    ASSERT_EQ(BitmapToJpegFile(0, "C:\\TEMP\\photo.jpg", 90, red), 1);
    EXPECT_TRUE(LoadBackgroundJpeg(0));
    ASSERT_NE(BackgroundPicture(), nullptr);
    EXPECT_EQ(BackgroundPicture()->width, 8);
    EXPECT_EQ(BackgroundPicture()->height, 4);
    FreeBackgroundPicture();
    EXPECT_EQ(BackgroundPicture(), nullptr);
}

}  // namespace
