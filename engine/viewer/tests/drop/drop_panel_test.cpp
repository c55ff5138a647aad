// The drop panel: option text, layout and painting; the field splitting
// and folder test it relies on.
#include "engine/viewer/drop/drop_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/env/engine_state.h"
#include "engine/viewer/drop/drop_fields.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// Checks the drop panel from its text helpers up to its pixels, mostly with tables of input and
// expected result. Field splitting and the folder test come first, then the parsing of option text
// into DropPanelOptions, then the layout and painting that rest on those options. The layout rows
// pass their text through ParseDropPanelOptions, while the painting test hands it over in the
// global ClipOptionText with the engine's displayMode set, and puts both back at the end. Table
// rows run under SCOPED_TRACE, so a failure names its row.
struct FieldCase {
    std::string text;
    char sep;
    // Empty stands for no double-byte separator: the loop then passes a null pointer instead of an
    // empty string.
    std::string dbcsSep;
    int count;
    // Counted from 0 and allowed to lie past the last field, as in the row that asks for field 5
    // of two.
    int n;
    std::string field;
};

TEST(DropFields, CountAndGetFollowDoubleByteCharacters) {
    // "表" is 0x95 0x5C: its trail byte is a backslash and must not split.
    const std::string hyo = SJ("表");
    const std::string ten = SJ("、");
    // An empty text has 0 fields, yet an empty stretch between separators counts: "a,,c" has 3 and
    // field 1 is "".
    const FieldCase cases[] = {
        {"", ',', "", 0, 0, ""},
        {"a,b", ',', "", 2, 1, "b"},
        {"a,,c", ',', "", 3, 1, ""},
        {"a,b", ',', "", 2, 5, ""},
        {hyo + "\\x", '\\', "", 2, 0, hyo},
        {hyo + "\\x", '\\', "", 2, 1, "x"},
        {"a" + ten + "b" + ten + "c", ',', ten, 3, 2, "c"},
        {"a" + ten + "b", ',', "", 1, 0, "a" + ten + "b"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(qrx::Cp932ToUtf8(c.text));
        const char* s = c.dbcsSep.empty() ? nullptr : c.dbcsSep.c_str();
        EXPECT_EQ(drop::CountFields(c.text.c_str(), c.sep, s), c.count);
        // Starts with other text so that a missing field must be cleared by GetField: a call that
        // left the string alone would fail.
        std::string out = "junk";
        drop::GetField(c.text.c_str(), out, c.n, c.sep, s);
        EXPECT_EQ(out, c.field);
    }
}

TEST(DropFields, LongFieldIsCutAtACharacterBoundary) {
    std::string text = "a";
    // With the leading "a" this makes 1 + 150 * 2 = 301 bytes before the comma, more than the 255
    // that come out.
    for (int i = 0; i < 150; ++i) text += SJ("表");
    text += ",z";
    std::string out;
    drop::GetField(text.c_str(), out, 0, ',', nullptr);
    EXPECT_EQ(out.size(), 255u);  // "a" and 127 whole characters
    // Bytes 253 and 254 must form one whole character; a cut inside one would leave a lone lead
    // byte at the end.
    EXPECT_EQ(out.substr(253), SJ("表"));
}

class DropPanelFs : public qrx::testing::QrxTest {};

TEST_F(DropPanelFs, IsDirectoryTellsFolderFileAndMissing) {
    qrx::testing::MakeFolders("C:\\IN\\SUB");
    WriteFile("C:\\IN\\f.txt", "x");
    // The result has three values, and -1 for a missing path is also true in a plain condition, so
    // callers must compare with 1.
    EXPECT_EQ(IsDirectory("C:\\IN\\SUB"), 1);
    EXPECT_EQ(IsDirectory("C:\\IN\\f.txt"), 0);
    EXPECT_EQ(IsDirectory("C:\\IN\\none"), -1);
    EXPECT_EQ(IsDirectory(""), -1);
}

TEST(DropPanelOptions, DefaultsWithoutOptionText) {
    const DropPanelOptions o = ParseDropPanelOptions("");
    EXPECT_TRUE(o.frame);
    EXPECT_EQ(o.frameWidth, 2);
    EXPECT_EQ(o.frameColor1, 0xFFFFFFu);
    EXPECT_EQ(o.frameColor2, 0x000000u);
    EXPECT_EQ(o.bgColor, 0xDFDFDFu);
    EXPECT_EQ(o.text, SJ("NorVel ﾌｧｲﾙ転送"));
    EXPECT_EQ(o.font, SJ("ＭＳ ゴシック"));
    EXPECT_EQ(o.fontSize, 16);
    EXPECT_TRUE(o.icon);
    EXPECT_EQ(o.iconAdjust, PanelIconAdjust::IconFix);
    EXPECT_EQ(DropPanelTextStyle(o), 0x48);
}

TEST(DropPanelOptions, KeysValuesAndOddFields) {
    // Keys and values are taken in either case, and "junk", which has no equals sign, is passed
    // over without harming the fields after it.
    const DropPanelOptions o = ParseDropPanelOptions(
        "frametype=off,BGCOLOR=102030,TEXT=a=b,junk,TextAlign=right,FONTSIZE=5000,fontbold=on,FONTUNDER=ON,"
        "ICONALIGN=center,ICONADJUST=frame_keep_ratio,ICONADJUST=whatever,TEXTCOLOR=zz0000,FRAMEWIDTH=7,"
        "FRAMEWIDTH=3");
    EXPECT_FALSE(o.frame);
    EXPECT_EQ(o.bgColor, 0x302010u);  // red in the low byte
    // The value ends at the second equals sign, so "a=b" gives only "a".
    EXPECT_EQ(o.text, "a");
    EXPECT_EQ(o.textAlign, 2);
    // 5000 is refused and not clamped, so the default of 16 stays; below, 0 is refused in the same
    // way and 1000 is still taken.
    EXPECT_EQ(o.fontSize, 16);
    EXPECT_EQ(o.fontStyle, 0x500);
    // The default style 0x48 joined with the font style 0x500 and the alignment 2 gives 0x54A.
    EXPECT_EQ(DropPanelTextStyle(o), 0x54A);
    EXPECT_EQ(o.iconAlign, 1);
    EXPECT_EQ(o.iconAdjust, PanelIconAdjust::FrameKeepRatio);  // an unknown value keeps it
    EXPECT_EQ(o.textColor, 0u);                                // a bad colour keeps the default
    EXPECT_EQ(o.frameWidth, 3);                                // the later one wins
    EXPECT_EQ(ParseDropPanelOptions("FONTSIZE=0").fontSize, 16);
    EXPECT_EQ(ParseDropPanelOptions("FONTSIZE=1000").fontSize, 1000);
    // An empty value replaces the default text; it does not bring it back.
    EXPECT_EQ(ParseDropPanelOptions("TEXT=").text, "");
    EXPECT_FALSE(ParseDropPanelOptions("ICON=OFF").icon);
    const qrx::LogFont f = DropPanelFont(o);
    EXPECT_EQ(f.weight, 700);
    EXPECT_TRUE(f.underline);
    EXPECT_FALSE(f.italic);
}

struct LayoutCase {
    const char* options;
    qrx::Size bitmap;
    // Given by the row, so the result depends on no font. In the centred row 32 + 68 = 100 of 200
    // pixels are used, which puts the bitmap at 50 and the text at 82.
    int textWidth;
    bool frameLines;
    qrx::Rect inner;
    bool icon;
    qrx::Rect iconRect;
    qrx::Rect textRect;
    bool hasText;
};

TEST(DropPanelLayout, FrameIconAndTextRectangles) {
    const qrx::Rect client{0, 0, 200, 100};
    // The keep-ratio rows compare whole-number ratios. A 32 x 20 bitmap gives 200 / 32 = 6 and 100
    // / 20 = 5, so the height decides and the icon becomes 160 x 100. For 100 x 10 the ratios are
    // 2 and 10, so the width decides and the icon is 200 x 20, from 40 to 60.
    const LayoutCase cases[] = {
        // Default: a 2-pixel frame, the bitmap left and centred vertically.
        {"", {32, 20}, 50, true, {2, 2, 198, 98}, true, {2, 40, 34, 60}, {34, 2, 198, 98}, true},
        // No frame lines for a width of 0 or below.
        {"FRAMEWIDTH=0", {32, 20}, 50, false, client, true, {0, 40, 32, 60}, {32, 0, 200, 100}, true},
        {"FRAMEWIDTH=-4", {}, 0, false, client, false, {}, client, true},
        {"FRAMETYPE=NO,ICONALIGN=RIGHT", {32, 20}, 0, false, client, true, {168, 40, 200, 60}, {0, 0, 168, 100}, true},
        // Centre: bitmap and text centred together.
        {"FRAMETYPE=NO,ICONALIGN=CENTER", {32, 20}, 68, false, client, true, {50, 40, 82, 60}, {82, 0, 200, 100}, true},
        {"FRAMETYPE=NO,ICONALIGN=CENTER,TEXT=",
         {32, 20},
         0,
         false,
         client,
         true,
         {84, 40, 116, 60},
         {116, 0, 200, 100},
         false},
        // FRAME covers the inner area and drops the text.
        {"ICONADJUST=FRAME,TEXT=hello",
         {32, 20},
         0,
         true,
         {2, 2, 198, 98},
         true,
         {2, 2, 198, 98},
         {2, 2, 198, 98},
         false},
        // Keep ratio, full height (rx 6 >= ry 5): 20 x 100 at the left.
        {"FRAMETYPE=NO,ICONADJUST=FRAME_KEEP_RATIO",
         {32, 20},
         0,
         false,
         client,
         true,
         {0, 0, 160, 100},
         {160, 0, 200, 100},
         true},
        {"FRAMETYPE=NO,ICONADJUST=FRAME_KEEP_RATIO,ICONALIGN=RIGHT",
         {10, 10},
         0,
         false,
         client,
         true,
         {100, 0, 200, 100},
         {0, 0, 100, 100},
         true},
        // Keep ratio, full width (rx 2 < ry 10): centred vertically, no text.
        {"FRAMETYPE=NO,ICONADJUST=FRAME_KEEP_RATIO",
         {100, 10},
         0,
         false,
         client,
         true,
         {0, 40, 200, 60},
         {0, 0, 200, 100},
         false},
        // Inner area smaller than the bitmap (both ratios 0): full height.
        {"FRAMETYPE=NO,ICONADJUST=FRAME_KEEP_RATIO",
         {400, 200},
         0,
         false,
         client,
         true,
         {0, 0, 200, 100},
         {200, 0, 200, 100},
         true},
        // ICON off: no bitmap, the text takes the inner area.
        {"ICON=OFF", {32, 20}, 0, true, {2, 2, 198, 98}, false, {}, {2, 2, 198, 98}, true},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.options);
        const DropPanelOptions o = ParseDropPanelOptions(c.options);
        const DropPanelLayout l = LayOutDropPanel(o, client, c.bitmap, c.textWidth);
        EXPECT_EQ(l.frameLines, c.frameLines);
        EXPECT_EQ(l.inner, c.inner);
        EXPECT_EQ(l.iconShown, c.icon);
        // The icon rectangle counts only when an icon is shown; the text rectangle is compared for
        // every row, even one without text.
        if (c.icon) {
            EXPECT_EQ(l.icon, c.iconRect);
        }
        EXPECT_EQ(l.text, c.textRect);
        EXPECT_EQ(!l.line.empty(), c.hasText);
        if (c.hasText) {
            // The layout puts a space before the text: the default text itself begins with "N".
            EXPECT_EQ(l.line[0], ' ');
        }
    }
}

class DropPanelPaint : public view_test::ViewTest {};

TEST_F(DropPanelPaint, PanelFillsTheClientWithItsFrame) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    const qrx::Rect client = view->GetClientRect();
    // The middle probe lies 5 pixels inside the edges, so the client must be large enough to keep
    // it clear of the frame and the opposite side.
    ASSERT_GT(client.Width(), 20);
    ASSERT_GT(client.Height(), 20);
    struct Case {
        const char* options;
        qrx::ColorRef topLeftEdge, bottomRightEdge, middle;
    };
    // Options write red first while the pixels read back hold red in the low byte: BGCOLOR=0000FF
    // is expected as 0xFF0000. With a frame width of 0 the edges show the background too.
    const Case cases[] = {
        {"", 0xFFFFFF, 0x000000, 0xDFDFDF},
        {"BGCOLOR=0000FF,FRAMECOLOR1=FF0000,FRAMECOLOR2=00FF00,ICON=OFF,TEXT=", 0x0000FF, 0x00FF00, 0xFF0000},
        {"BGCOLOR=0000FF,FRAMEWIDTH=0,ICON=OFF,TEXT=", 0xFF0000, 0xFF0000, 0xFF0000},
    };
    GetEngineState().displayMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ClipOptionText = c.options;
        qrx::ImageDc dc(client.Width(), client.Height());
        // The rectangle passed is one pixel, yet the probes reach all four edges: the panel must
        // fill the whole client.
        view->Paint(dc, true, {0, 0, 1, 1});
        // Edges are probed at their midpoints, away from the corners where the two frame colours
        // meet.
        EXPECT_EQ(dc.PixelAt(0, client.Height() / 2), c.topLeftEdge);
        EXPECT_EQ(dc.PixelAt(client.Width() / 2, 0), c.topLeftEdge);
        EXPECT_EQ(dc.PixelAt(client.Width() - 1, client.Height() / 2), c.bottomRightEdge);
        EXPECT_EQ(dc.PixelAt(client.Width() / 2, client.Height() - 1), c.bottomRightEdge);
        EXPECT_EQ(dc.PixelAt(client.Width() - 5, 5), c.middle);
    }
    // The loop uses only EXPECT checks, so a failed row still gets here and the globals do not
    // leak into later tests.
    ClipOptionText.clear();
    GetEngineState().displayMode = 0;
}

}  // namespace
