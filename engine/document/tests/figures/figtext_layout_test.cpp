// Text layout of figures: line breaking, alignment, pitch, shrinking,
// clipping and vertical writing, checked call by call on a recording
// device context in pixel units. The fixed-pitch mincho gives every
// half-width glyph half the character height and every full-width glyph
// the whole of it, so positions are exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/text_layout.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

// One glyph as the device context was asked to draw it. The defaulted comparison lets whole
// vectors of expected and drawn glyphs go through a single EXPECT_EQ, so order counts as well as
// position and text.
struct Drawn {
    int x, y;
    std::string text;  // UTF-8 as the recording shows it
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

// GoogleTest picks this up when a comparison fails and prints "10,25 D" instead of the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const Drawn& d) { return os << d.x << "," << d.y << " " << d.text; }

// What a layout drew, picked from the recorded lines.
struct Trace {
    // Has one entry per ExtTextOut line, in drawing order; clips grows in step with it, so the
    // same index in both belongs to the same call.
    std::vector<Drawn> glyphs;
    std::vector<int> fontHeights;  // every font selected, in order
    std::vector<std::string> clips;
    std::vector<std::string> lines;
};

// Reads back the text form of the recording: ExtTextOut lines give a glyph and its clip,
// SelectFont lines a height. Other lines are kept only in lines, where tests look at them by
// index.
Trace Parse(const qrx::RecordingDc& dc) {
    Trace t;
    t.lines = dc.Lines();
    for (const std::string& l : dc.Lines()) {
        int x, y, o, n = 0;
        char clip[64];
        // %n stores the offset of the quoted text and does not count towards the 4 conversions.
        // Since n starts at 0, n > 0 shows that the scan got as far as the text.
        if (std::sscanf(l.c_str(), "ExtTextOut %d,%d %d %63s %n", &x, &y, &o, clip, &n) == 4 && n > 0) {
            std::string text = l.substr(size_t(n));
            // Cuts off the quotes around the text, which lets a drawn space come out as " " rather
            // than as nothing.
            t.glyphs.push_back(Drawn{x, y, text.substr(1, text.size() - 2)});
            t.clips.emplace_back(clip);
        } else if (l.rfind("SelectFont ", 0) == 0) {
            // Finds the closing quote of the face name. The height follows one comma later, hence
            // q + 2: in "ＭＳ 明朝",20,0 the number read is 20. Searching from the quotes keeps the
            // face name itself from being parsed.
            const size_t q = l.find('"', l.find('"') + 1);
            t.fontHeights.push_back(std::atoi(l.c_str() + q + 2));
        }
    }
    return t;
}

// With the defaults a half-width glyph is 10 units wide, a full-width one 20, and lines are 25
// apart. A positive pitch is in units, a negative one in per cent of the character height: -125 at
// size 200 makes 250.
FigureTextStyle Style(unsigned flags = 0, int pitch = 25, int size = 20) {
    FigureTextStyle s;
    s.size = size;
    s.flags = flags;
    s.linePitch = pitch;
    return s;
}

// Keeps the two globals the layout depends on, PrintingFlag and TextMeasureDC, at a known state
// around the tests, and runs a layout on the recording context to return its parsed trace.
class FigTextLayoutTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A plain call would let this function go on after a fatal failure in the base set-up; the
        // macro returns from it.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        PrintingFlag = 0;
        TextMeasureDC = nullptr;
    }
    void TearDown() override {
        // Tests change both globals, and one points TextMeasureDC at a local object, so they are
        // put back here for whatever runs next.
        PrintingFlag = 0;
        TextMeasureDC = nullptr;
        QrxTest::TearDown();
    }
    // Clears the recording first, so that the trace holds this one call and cases in a loop do not
    // add up. dc_ keeps the recording afterwards for tests that look at raw lines.
    Trace Draw(const FigureTextStyle& st, qrx::Rect frame, std::string_view text, int flags = 0) {
        dc_.Clear();
        DrawFigureText(st, dc_, frame.left, frame.top, frame.right, frame.bottom, text, flags);
        return Parse(dc_);
    }
    qrx::RecordingDc dc_;
};

using G = std::vector<Drawn>;

// Expected positions follow from the space left over. Centring "AB" in 100 leaves 80, half of it
// before A: 40. Justifying five glyphs in 90 leaves 40 for four gaps, so the step is 20. Spreading
// two lines of 25 over 100 puts the second at 75, and a lone line at (100 - 25) / 2 = 37, rounded
// down. In reverse order the first line sits one character height above the bottom, 80, and the
// next a pitch higher, 55.
TEST_F(FigTextLayoutTest, HorizontalPlacement) {
    const qrx::Rect box{0, 0, 100, 100};
    struct Case {
        const char* name;
        FigureTextStyle style;
        qrx::Rect frame;
        std::string text;
        G expect;
    } cases[] = {
        {"0x1F breaks the line", Style(), box,
         "AB\x1F"
         "CD",
         G{{0, 0, "A"}, {10, 0, "B"}, {0, 25, "C"}, {10, 25, "D"}}},
        {"CR LF are skipped", Style(), box, "AB\r\nCD", G{{0, 0, "A"}, {10, 0, "B"}, {20, 0, "C"}, {30, 0, "D"}}},
        {"broken by width at any character",
         Style(),
         {0, 0, 30, 100},
         "A BCD",
         G{{0, 0, "A"}, {10, 0, " "}, {20, 0, "B"}, {0, 25, "C"}, {10, 25, "D"}}},
        {"full-width glyphs", Style(), box, qrx::SJ("漢字"), G{{0, 0, "漢"}, {20, 0, "字"}}},
        {"centred characters", Style(1), box, "AB", G{{40, 0, "A"}, {50, 0, "B"}}},
        {"characters at the end", Style(2), box, "AB", G{{80, 0, "A"}, {90, 0, "B"}}},
        {"justified spreads the rest",
         Style(3),
         {0, 0, 90, 100},
         "ABCDE",
         G{{0, 0, "A"}, {20, 0, "B"}, {40, 0, "C"}, {60, 0, "D"}, {80, 0, "E"}}},
        {"justified single character is centred", Style(3), {0, 0, 90, 100}, "A", G{{40, 0, "A"}}},
        {"alignment 4 is the start", Style(4), box, "A", G{{0, 0, "A"}}},
        {"lines centred", Style(8), box,
         "A\x1F"
         "B",
         G{{0, 25, "A"}, {0, 50, "B"}}},
        {"lines at the bottom", Style(16), box,
         "A\x1F"
         "B",
         G{{0, 50, "A"}, {0, 75, "B"}}},
        {"lines spread", Style(24), box,
         "A\x1F"
         "B",
         G{{0, 0, "A"}, {0, 75, "B"}}},
        {"one line spread is centred", Style(24), box, "A", G{{0, 37, "A"}}},
        {"glyphs centred in the pitch", Style(0x40), box, "A", G{{0, 2, "A"}}},
        {"glyphs at the end of the pitch", Style(0x60), box, "A", G{{0, 5, "A"}}},
        {"0x20 placement is the start", Style(0x20), box, "A", G{{0, 0, "A"}}},
        {"reverse line order starts at the bottom", Style(0x1000), box,
         "A\x1F"
         "B",
         G{{0, 80, "A"}, {0, 55, "B"}}},
        {"italic narrows the area by a quarter size", Style(0x200 | 2), box, "A", G{{85, 0, "A"}}},
        {"margins move the area",
         [] {
             // Alignment at the end makes the right margin visible: 100 - 20 is the end of the
             // area, less 10 for the glyph gives 70. The top margin moves the line to 5.
             FigureTextStyle s = Style(2);
             s.leftMargin = 10;
             s.rightMargin = 20;
             s.topMargin = 5;
             return s;
         }(),
         box, "A", G{{70, 5, "A"}}},
        {"positive spacing",
         [] {
             FigureTextStyle s = Style();
             // A positive spacing is added in units, so the step is 10 + 5 = 15.
             s.charSpacing = 5;
             return s;
         }(),
         box, "ABC", G{{0, 0, "A"}, {15, 0, "B"}, {30, 0, "C"}}},
        {"spacing in per cent of the height",
         [] {
             FigureTextStyle s = Style();
             // A negative spacing is a percentage of the character height, not of the glyph width:
             // 50 per cent of 20 adds 10, and the step becomes 20.
             s.charSpacing = -50;
             return s;
         }(),
         box, "ABC", G{{0, 0, "A"}, {20, 0, "B"}, {40, 0, "C"}}},
        {"justified ignores the spacing",
         [] {
             FigureTextStyle s = Style(3);
             // Two glyphs leave 20 of the 40 units, which all go into the one gap, so B lands at
             // 10 + 20 = 30 and ends exactly at the edge whatever the spacing says.
             s.charSpacing = 7;
             return s;
         }(),
         {0, 0, 40, 100},
         "AB",
         G{{0, 0, "A"}, {30, 0, "B"}}},
        {"pitch in per cent",
         Style(0, -125, 200),
         {0, 0, 2000, 2000},
         "A\x1F"
         "B",
         G{{0, 0, "A"}, {0, 250, "B"}}},
        {"a pitch of 0 still moves on", Style(0, 0), box,
         "A\x1F"
         "B",
         G{{0, 0, "A"}, {0, 1, "B"}}},
        {"area lower than the pitch: its height", Style(0x60), {0, 0, 100, 22}, "A", G{{0, 2, "A"}}},
        {"but never below the character height", Style(0x60 | 0x2000), {0, 0, 100, 15}, "A", G{{0, 0, "A"}}},
    };
    for (const Case& c : cases) {
        const Trace t = Draw(c.style, c.frame, c.text);
        std::vector<Drawn> expect = c.expect;
        // Takes the literals through code page 932 and back, so the expected text has the form
        // that conversion gives. The cases are const, which is why a copy is changed.
        for (Drawn& d : expect) d.text = qrx::Cp932ToUtf8(qrx::Utf8ToCp932(d.text));
        EXPECT_EQ(t.glyphs, expect) << c.name;
    }
}

// The limit explains the numbers. A frame from -2000000000 to 2000000000 is held evenly on both
// sides, so its centre stays 0 and a glyph of 10 starts at -5. A right margin of kMin would push
// the edge past int; it stops at 2^27, and the glyph starts 10 before that. The huge pitch is cut
// to the area height of 100, so the second line would start at the bottom edge and B is not drawn.
TEST_F(FigTextLayoutTest, FramesAndStylesBeyondAnyPageAreHeldWithinReach) {
    // Such values come from stored layouts and styles; the layout holds the
    // area and the spacing within 2^27 units, so no sum of them wraps.
    constexpr int kMin = std::numeric_limits<int>::min();
    // Returns a changed copy of a style inside an initializer. The lambdas passed in must capture
    // nothing, since only then do they convert to a plain function pointer.
    auto with = [](FigureTextStyle s, void (*set)(FigureTextStyle&)) {
        set(s);
        return s;
    };
    struct Case {
        const char* name;
        FigureTextStyle style;
        qrx::Rect frame;
        std::string text;
        G expect;
    } cases[] = {
        {"a frame wider than int centres within reach",
         Style(1),
         {-2000000000, 0, 2000000000, 100},
         "A",
         G{{-5, 0, "A"}}},
        {"a column longer than int", Style(0x80 | 1), {0, -2000000000, 100, 2000000000}, "A", G{{100, -5, "A"}}},
        {"a right margin past int ends the area at reach",
         with(Style(2), [](FigureTextStyle& s) { s.rightMargin = kMin; }),
         {0, 0, 100, 100},
         "A",
         G{{(1 << 27) - 10, 0, "A"}}},
        {"spacing of the lowest per cent puts each glyph on a line of its own",
         with(Style(), [](FigureTextStyle& s) { s.charSpacing = kMin; }),
         {0, 0, 100, 100},
         "AB",
         G{{0, 0, "A"}, {0, 25, "B"}}},
        {"a pitch of the lowest per cent takes the whole area",
         Style(0, kMin),
         {0, 0, 100, 100},
         "A\x1F"
         "B",
         G{{0, 0, "A"}}},
    };
    for (const Case& c : cases) {
        // Shrinking is off so that glyphs stay at 20 units even where the text overflows, as it
        // does with the huge pitch.
        const Trace t = Draw(c.style, c.frame, c.text, FTD_NO_SHRINK);
        EXPECT_EQ(t.glyphs, c.expect) << c.name;
    }
}

// Drawing nothing means that not even a font or a colour is recorded.
TEST_F(FigTextLayoutTest, EmptyTextDrawsNothing) {
    EXPECT_TRUE(Draw(Style(), {0, 0, 100, 100}, "").lines.empty());
    // A NUL ends the text before the length of the view does, so with one in front the AB behind
    // it is not drawn.
    EXPECT_TRUE(Draw(Style(), {0, 0, 100, 100}, std::string_view("\0AB", 3)).lines.empty());
}

// Horizontal text moves in by the margin, to x = 10, yet the clip stays the whole frame. Vertical
// text differs: it clips to the area inside the margins.
TEST_F(FigTextLayoutTest, ClippedToTheFrameAsPassed) {
    FigureTextStyle s = Style();
    s.leftMargin = 10;
    const Trace t = Draw(s, {0, 0, 100, 50}, "A");
    ASSERT_EQ(t.clips.size(), 1u);
    EXPECT_EQ(t.clips[0], "0,0,100,50");
    EXPECT_EQ(t.glyphs, (G{{10, 0, "A"}}));
}

// At a pitch of 125 per cent the lines are 250, 200 and then 160 apart, so 500 holds two, two and
// three of them. The fixed pitch goes through the same steps as the font: 300, 240, 192. In both
// cases 128 is the first height that takes the 25 glyphs.
TEST_F(FigTextLayoutTest, ShrinksInStepsOfFourFifths) {
    // 25 glyphs in a 1000 x 500 area: 200 fits 20 of them (two lines of 10),
    // 160 fits 24, 128 fits all (lines of 15).
    const std::string text(25, 'A');
    struct Case {
        const char* name;
        int pitch;
        std::vector<int> heights;
        int secondLineY;
        int glyphStep;
    } cases[] = {
        {"percent pitch follows the height", -125, {200, 160, 128}, 160, 64},
        {"fixed pitch shrinks with it", 300, {200, 160, 128}, 192, 64},
    };
    for (const Case& c : cases) {
        const Trace t = Draw(Style(0, c.pitch, 200), {0, 0, 1000, 500}, text);
        // The last font recorded is the old one being put back, not a size that was tried, so it
        // is left out of the comparison.
        EXPECT_EQ(std::vector<int>(t.fontHeights.begin(), t.fontHeights.end() - 1), c.heights) << c.name;
        ASSERT_EQ(t.glyphs.size(), 25u) << c.name;
        EXPECT_EQ(t.glyphs[1].x, c.glyphStep) << c.name;
        // At height 128 a glyph is 64 wide and 15 of them fit in 1000, so index 15 is the first
        // glyph of the second line.
        EXPECT_EQ(t.glyphs[15], (Drawn{0, c.secondLineY, "A"})) << c.name;
    }
}

// Each step rounds down: 128 gives 102, and 102 gives 81. After the fourth shrink the text is
// drawn even though it does not fit. The second line would start at 100, the bottom edge, so only
// 2 of the 50 glyphs appear.
TEST_F(FigTextLayoutTest, OverflowAfterFourShrinksStartsAtTheTopAndIsCut) {
    // Lines at the bottom would move the text down; overflow ignores that.
    const Trace t = Draw(Style(16, -125, 200), {0, 0, 100, 100}, std::string(50, 'A'));
    EXPECT_EQ(std::vector<int>(t.fontHeights.begin(), t.fontHeights.end() - 1),
              (std::vector<int>{200, 160, 128, 102, 81}));
    // At 81 two glyphs of 41 fit a line, and the pitch (101) is cut to the area.
    EXPECT_EQ(t.glyphs, (G{{0, 0, "A"}, {41, 0, "A"}}));
}

// Three lines of 10 need 75 units and the frame has 60. The third line starts at 50, inside the
// frame, and is drawn even though it reaches beyond it; the clip cuts the rest.
TEST_F(FigTextLayoutTest, NoShrinkKeepsTheSizeAndDrawsLinesStartingInside) {
    const std::string text(30, 'A');
    // Shrinking can be turned off by the style (0x2000) or by the caller (FTD_NO_SHRINK), and both
    // must give the same result.
    for (int how : {0, 1}) {
        const FigureTextStyle s = Style(how ? 0x2000 : 0);
        const Trace t = Draw(s, {0, 0, 100, 60}, text, how ? 0 : FTD_NO_SHRINK);
        EXPECT_EQ(t.fontHeights.front(), 20);
        EXPECT_EQ(t.fontHeights.size(), 2u);  // one size, then the old font back
        ASSERT_EQ(t.glyphs.size(), 30u);
        EXPECT_EQ(t.glyphs[29], (Drawn{90, 50, "A"}));
    }
}

// A width of 3 never takes a glyph of 10, so measuring alone would not move forward in the text.
// Forcing a glyph after ten empty lines makes the layout end. A is at 10 * 25 = 250; its own line
// ends at 275, and ten more empty ones put B at 525.
TEST_F(FigTextLayoutTest, GlyphWiderThanTheLineIsForcedAfterTenEmptyLines) {
    // 10 empty lines of pitch 25, then the glyph on a line of its own.
    const Trace t = Draw(Style(), {0, 0, 3, 1000}, "AB", FTD_NO_SHRINK);
    EXPECT_EQ(t.glyphs, (G{{0, 250, "A"}, {0, 525, "B"}}));
}

TEST_F(FigTextLayoutTest, LeadByteAtTheEndIsOneGlyph) {
    // The byte after the lead byte is the end of the text (or a NUL): never
    // taken as a trail byte, nothing behind it is read.
    const std::string buf("A\x82\0ZZ", 5);
    // The first view ends right after the lead byte, the second goes on with a NUL and ZZ. Two
    // glyphs in both cases show that neither the NUL nor ZZ is taken in.
    for (std::string_view text : {std::string_view(buf.data(), 2), std::string_view(buf)}) {
        const Trace t = Draw(Style(), {0, 0, 100, 100}, text);
        ASSERT_EQ(t.glyphs.size(), 2u);
        EXPECT_EQ(t.glyphs[0], (Drawn{0, 0, "A"}));
        // The last recorded line is the old font coming back, so the one before it is the drawing
        // of the lone lead byte. Only its closing quote is checked, not what the byte looks like
        // in UTF-8.
        EXPECT_EQ(dc_.Lines()[dc_.Lines().size() - 2].back(), '"');
    }
    // pos is both input and output: the byte offset to start from, and afterwards the offset where
    // the next line begins.
    int pos = 0, chars = 0, spaces = 0;
    MeasureFigureTextLine(dc_, 1000, std::string_view(buf.data(), 2), &pos, 0, &chars, &spaces);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(chars, 2);
}

// Spacing counts after the last glyph too: three glyphs of 10 with spacing 2 use 36. The break is
// consumed without being counted, which moves pos to 4. With 25 available, two glyphs use 24 and
// the third stays for the next call. Spaces are included in chars and also counted separately.
TEST_F(FigTextLayoutTest, MeasureLine) {
    qrx::LogFont f;
    f.height = 20;
    f.faceName = qrx::SJ("ＭＳ 明朝");
    // The measuring call takes no font, so a known one is selected first to make the widths exact.
    dc_.SelectFont(f);
    struct Case {
        const char* name;
        std::string text;
        int start, available, spacing;
        int used, pos, chars, spaces;
    } cases[] = {
        {"whole line up to the break",
         "A B\x1F"
         "C",
         0, 100, 2, 36, 4, 3, 1},
        {"stops before what does not fit",
         "A B\x1F"
         "C",
         0, 25, 2, 24, 2, 2, 1},
        {"control bytes are skipped, not counted", "\r\nAB", 0, 100, 0, 20, 4, 2, 0},
        {"from a position",
         "AB\x1F"
         "CD",
         3, 100, 0, 20, 5, 2, 0},
        {"nothing fits", "AB", 0, 5, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both counts are really written, even when nothing fits and
        // the result is 0.
        int pos = c.start, chars = -1, spaces = -1;
        const int used = MeasureFigureTextLine(dc_, c.available, c.text, &pos, c.spacing, &chars, &spaces);
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(pos, c.pos) << c.name;
        EXPECT_EQ(chars, c.chars) << c.name;
        EXPECT_EQ(spaces, c.spaces) << c.name;
    }
}

// The colour depends on several inputs. On screen, a selected item takes viewColors[2]; an entry
// item takes viewColors[0], but only if its own colour is black (0). When printing, selection has
// no effect: the print colour is used, or the style's colour if the print colour is 0xFFFFFFFF.
TEST_F(FigTextLayoutTest, FontAndColour) {
    GetSysSettings()->viewColors[0] = 0xFF0000;  // entry-item text
    GetSysSettings()->viewColors[2] = 0x0000FF;  // selected entry-item text
    struct Case {
        const char* name;
        unsigned styleFlags;
        qrx::ColorRef colour, printColour;
        int drawFlags;
        bool printing;
        std::string font;
        std::string colourLine;
    } cases[] = {
        {"plain", 0, 0x123456, 0xFFFFFFFF, 0, false, "\"ＭＳ 明朝\",20,0,0,400,0,0,0", "SetTextColor 0x123456"},
        {"bold italic underline", 0x700, 0x123456, 0xFFFFFFFF, 0, false, "\"ＭＳ 明朝\",20,0,0,700,1,1,0",
         "SetTextColor 0x123456"},
        {"selected", 0, 0x123456, 0xFFFFFFFF, FTD_SELECTED, false, "\"ＭＳ 明朝\",20,0,0,400,0,0,0",
         "SetTextColor 0x0000FF"},
        {"entry item in black", 0, 0, 0xFFFFFFFF, FTD_ENTRY_ITEM, false, "\"ＭＳ 明朝\",20,0,0,400,0,0,0",
         "SetTextColor 0xFF0000"},
        {"entry item in its colour", 0, 0x00AA00, 0xFFFFFFFF, FTD_ENTRY_ITEM, false, "\"ＭＳ 明朝\",20,0,0,400,0,0,0",
         "SetTextColor 0x00AA00"},
        {"printing takes the print colour", 0, 0x123456, 0x654321, FTD_SELECTED, true, "\"ＭＳ 明朝\",20,0,0,400,0,0,0",
         "SetTextColor 0x654321"},
        {"printing without one, the colour", 0, 0x123456, 0xFFFFFFFF, FTD_SELECTED, true,
         "\"ＭＳ 明朝\",20,0,0,400,0,0,0", "SetTextColor 0x123456"},
        {"vertical face and escapement", 0x80, 0, 0xFFFFFFFF, 0, false, "\"@ＭＳ 明朝\",20,0,2700,400,0,0,0",
         "SetTextColor 0x000000"},
    };
    for (const Case& c : cases) {
        FigureTextStyle s = Style(c.styleFlags);
        s.colour = c.colour;
        s.printColour = c.printColour;
        PrintingFlag = c.printing ? 1 : 0;
        const qrx::LogFont before = dc_.GetFont();
        const Trace t = Draw(s, {0, 0, 100, 100}, "A", c.drawFlags);
        ASSERT_GE(t.lines.size(), 4u) << c.name;
        // Checks the order as well as the values: font, colour and alignment are set before the
        // first glyph.
        EXPECT_EQ(t.lines[0], "SelectFont " + c.font) << c.name;
        EXPECT_EQ(t.lines[1], c.colourLine) << c.name;
        EXPECT_EQ(t.lines[2], "SetTextAlign 0") << c.name;
        EXPECT_EQ(dc_.GetFont(), before) << c.name;  // the old font is back
    }
}

// A face named in the style gets the "@" prefix for vertical writing just as the default face
// does. The 2700 is an escapement in tenths of a degree, so the text runs downwards.
TEST_F(FigTextLayoutTest, NamedFace) {
    FigureTextStyle s = Style(0x80);
    const std::string face = qrx::SJ("ＭＳ ゴシック");
    s.faceName = face;
    const Trace t = Draw(s, {0, 0, 100, 100}, "A");
    EXPECT_EQ(t.lines[0], "SelectFont \"@ＭＳ ゴシック\",20,0,2700,400,0,0,0");
}

// Glyphs advance in y and columns in x. The x recorded is the right-hand side of a column, so the
// first is at 100 and the next a pitch lower, at 75. In reverse order the first needs its
// character height from the left, 20, and the next is at 45. Two columns at the left end take 50,
// so they are at 50 and 25. In the 60-wide frame, columns at 60 and 35 are drawn; a third at 10
// would have less than a pitch left and is dropped.
TEST_F(FigTextLayoutTest, VerticalPlacement) {
    const qrx::Rect box{0, 0, 100, 100};
    struct Case {
        const char* name;
        FigureTextStyle style;
        qrx::Rect frame;
        std::string text;
        G expect;
    } cases[] = {
        {"columns from the right", Style(0x80), box,
         "AB\x1F"
         "C",
         G{{100, 0, "A"}, {100, 10, "B"}, {75, 0, "C"}}},
        {"reverse: columns from the left", Style(0x80 | 0x1000), box,
         "A\x1F"
         "B",
         G{{20, 0, "A"}, {45, 0, "B"}}},
        {"centred in the column", Style(0x80 | 1), box, "AB", G{{100, 40, "A"}, {100, 50, "B"}}},
        {"at the end of the column", Style(0x80 | 2), box, qrx::SJ("漢"), G{{100, 80, "漢"}}},
        {"columns at the left end", Style(0x80 | 16), box,
         "A\x1F"
         "B",
         G{{50, 0, "A"}, {25, 0, "B"}}},
        {"columns centred", Style(0x80 | 8), box, "A", G{{63, 0, "A"}}},
        {"broken by the column length",
         Style(0x80),
         {0, 0, 100, 30},
         qrx::SJ("漢字"),
         G{{100, 0, "漢"}, {75, 0, "字"}}},
        {"margins",
         [] {
             FigureTextStyle s = Style(0x80);
             // The right margin moves the first column, since columns are counted from the right:
             // 100 - 10 = 90. The top margin moves the start of the column to 4.
             s.rightMargin = 10;
             s.topMargin = 4;
             return s;
         }(),
         box, "A", G{{90, 4, "A"}}},
        {"columns stop where the next would pass the right edge",
         Style(0x80 | 0x2000),
         {0, 0, 60, 10},
         "A\x1F"
         "B\x1F"
         "C",
         G{{60, 0, "A"}, {35, 0, "B"}}},
    };
    for (const Case& c : cases) {
        const Trace t = Draw(c.style, c.frame, c.text);
        std::vector<Drawn> expect = c.expect;
        for (Drawn& d : expect) d.text = qrx::Cp932ToUtf8(qrx::Utf8ToCp932(d.text));
        EXPECT_EQ(t.glyphs, expect) << c.name;
    }
}

// Here the clip follows the margins: the left one moves its edge to 5 and the bottom one to 100 -
// 7 = 93.
TEST_F(FigTextLayoutTest, VerticalClipsToTheAreaAndRestoresTheFont) {
    FigureTextStyle s = Style(0x80);
    s.leftMargin = 5;
    s.bottomMargin = 7;
    const qrx::LogFont before = dc_.GetFont();
    const Trace t = Draw(s, {0, 0, 100, 100}, "A");
    ASSERT_EQ(t.clips.size(), 1u);
    EXPECT_EQ(t.clips[0], "5,0,100,93");
    EXPECT_EQ(dc_.GetFont(), before);
}

TEST_F(FigTextLayoutTest, VerticalPitchZeroWithAGlyphLongerThanTheColumnEnds) {
    // The column (5) is shorter than any size of the glyph; the fit pass must
    // still end, shrink four times and draw the glyph forced onto a column.
    const qrx::LogFont before = dc_.GetFont();
    const Trace t = Draw(Style(0x80, 0), {0, 0, 100, 5}, qrx::SJ("漢"));
    // The steps round down, 16 to 12, 12 to 9 and 9 to 7, and even at 7 the full-width glyph is
    // longer than the column of 5.
    EXPECT_EQ(std::vector<int>(t.fontHeights.begin(), t.fontHeights.end() - 1), (std::vector<int>{20, 16, 12, 9, 7}));
    ASSERT_EQ(t.glyphs.size(), 1u);
    // A pitch of 0 counts as 1, so ten empty columns take 10 units from the right edge at 100.
    EXPECT_EQ(t.glyphs[0].x, 90);  // after ten empty columns of pitch 1
    EXPECT_EQ(dc_.GetFont(), before);
}

TEST_F(FigTextLayoutTest, WidthsComeFromTheMeasuringContext) {
    // A measuring context 15 units to the pixel rounds every glyph to 15.
    qrx::RecordingDc measure;
    // In this mode the two extents set the scale: 1440 units over 96 pixels is 15 units to the
    // pixel.
    measure.SetMapMode(qrx::MM_ANISOTROPIC);
    measure.SetWindowExt(1440, 1440);
    measure.SetViewportExt(96, 96);
    const qrx::LogFont before = measure.GetFont();
    // From here on widths come from this context while drawing still goes to dc_. TearDown takes
    // the pointer out of the global again.
    TextMeasureDC = &measure;
    const Trace t = Draw(Style(), {0, 0, 1000, 100}, "AB");
    ASSERT_EQ(t.glyphs.size(), 2u);
    // A glyph of 10 units is less than a pixel there: one whole pixel, 15 units.
    EXPECT_EQ(t.glyphs[1].x, 15);
    EXPECT_EQ(measure.GetFont(), before);
    // Measuring leaves just a font selection and its undoing in the recording, and the font that
    // was there before is back at the end.
    EXPECT_EQ(measure.Lines().size(), 5u);  // mapping (3), the font, the old font
}

// The record's own methods must reach the same layout as the free functions. The area runs from
// the left margin, 10, to 110, so centring "AB" gives 10 + (100 - 20) / 2 = 50.
TEST_F(FigTextLayoutTest, TextRecordEntryPoints) {
    GTXT_ATR a{AttrInit::BuiltIn};
    a.size = 20;
    a.flags = 1;  // centred
    a.linePitch = 25;
    a.leftMargin = 10;
    dc_.Clear();
    a.DrawText(dc_, 0, 0, 110, 100, "AB", 0);
    EXPECT_EQ(Parse(dc_).glyphs, (G{{50, 0, "A"}, {60, 0, "B"}}));

    a.flags = 0x80;  // the record asks for vertical writing
    dc_.Clear();
    a.DrawText(dc_, 0, 0, 100, 100, "A", 0);
    EXPECT_EQ(Parse(dc_).glyphs, (G{{100, 0, "A"}}));

    // With the flag cleared, only the choice of DrawVerticalText makes the text vertical, and the
    // glyph lands where the flag put it before.
    a.flags = 0;  // vertical whatever the record says
    dc_.Clear();
    a.DrawVerticalText(dc_, 0, 0, 100, 100, "A", 0);
    EXPECT_EQ(Parse(dc_).glyphs, (G{{100, 0, "A"}}));

    dc_.Clear();
    // A null text counts as empty: nothing is recorded here, and measuring below returns a width
    // of 0.
    a.DrawText(dc_, 0, 0, 100, 100, nullptr, 0);
    EXPECT_TRUE(dc_.Lines().empty());

    int pos = 0, chars = 0, spaces = 0;
    EXPECT_EQ(a.MeasureLine(dc_, 1000, nullptr, &pos, 0, &chars, &spaces), 0);
}

}  // namespace
