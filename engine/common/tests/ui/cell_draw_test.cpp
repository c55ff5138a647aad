// Cell captions, raised and sunken cells, status text and the UI fonts.
#include "engine/common/ui/cell_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

using Lines = std::vector<std::string>;

class CellDrawTest : public qrx::testing::QrxTest {};

// The recording device turns each drawing call into a line of text, so position and clip can be
// compared exactly. Text wider than the cell would be centred to the left of it, so it starts one
// unit inside instead.
TEST_F(CellDrawTest, CaptionPlacement) {
    qrx::RecordingDc dc;
    const std::string wide(60, 'W');  // far wider than the cell
    struct Case {
        const char* name;
        std::string text;
        bool centred;
        int expectX;  // -1: centred by the text's own width
    } cases[] = {
        {"left", "AB", false, 11},
        {"centred", "AB", true, -1},
        {"centred too wide keeps one unit", wide, true, 11},
        {"left too wide", wide, false, 11},
    };
    for (const Case& c : cases) {
        // The device is shared by all rows, so the calls of the row before must go first.
        dc.Clear();
        DrawCellCaption(dc, 10, 20, 50, 16, c.text, c.centred);
        const int x = c.expectX >= 0 ? c.expectX : 10 + (50 - dc.GetTextExtent(c.text).cx) / 2;
        ASSERT_EQ(dc.Lines().size(), 1u) << c.name;
        // For the cell at 10,20 of size 50 by 16 the text starts at y 20 + 2, and the clip leaves
        // one unit on each side: 11,21 to 59,35.
        EXPECT_EQ(dc.Lines()[0], "ExtTextOut " + std::to_string(x) + ",22 4 11,21,59,35 \"" + c.text + "\"") << c.name;
    }
}

TEST_F(CellDrawTest, CentredCaptionIsCentred) {
    // The centring formula against a text of known, even width.
    qrx::RecordingDc dc;
    const int w = dc.GetTextExtent("ABCD").cx;
    ASSERT_GT(w, 0);
    dc.Clear();
    // The cell is 40 wider than the text, so the start is 20 whatever the font measures.
    DrawCellCaption(dc, 0, 0, w + 40, 20, "ABCD", true);
    // Only the start of the line is compared, as the clip that follows depends on the measured
    // width.
    EXPECT_EQ(dc.Lines()[0].rfind("ExtTextOut 20,2 ", 0), 0u) << dc.Lines()[0];
}

// The button covers x 10 to 99 and y 10 to 29. LineTo leaves out its end point, so the last line
// runs to 9 in order to paint x 10. Sunken swaps the two pens and changes no coordinate. Fill and
// text follow the edges, and each is left out when its pointer is null.
TEST_F(CellDrawTest, ButtonEdges) {
    const qrx::Brush face = qrx::Brush::Solid(0xC0C0C0);
    struct Case {
        const char* name;
        bool sunken;
        const qrx::Brush* brush;
        const char* text;
        Lines expect;
    } cases[] = {
        {"raised, bare",
         false,
         nullptr,
         nullptr,
         {"SelectPen 0,1,0xFFFFFF", "MoveTo 98,10", "LineTo 10,10", "LineTo 10,29", "SelectPen 0,1,0x000000",
          "MoveTo 99,10", "LineTo 99,29", "LineTo 9,29", "SelectPen 0,0,0x000000"}},
        {"sunken, filled, with text",
         true,
         &face,
         "X",
         {"SelectPen 0,1,0x000000", "MoveTo 98,10", "LineTo 10,10", "LineTo 10,29", "SelectPen 0,1,0xFFFFFF",
          "MoveTo 99,10", "LineTo 99,29", "LineTo 9,29", "SelectPen 0,0,0x000000",
          "FillRect 11,11,99,29 solid,0xC0C0C0", "ExtTextOut 11,12 4 11,11,99,29 \"X\""}},
    };
    for (const Case& c : cases) {
        qrx::RecordingDc dc;
        DrawCellButton(dc, 10, 10, 90, 20, c.brush, c.sunken, c.text, false);
        EXPECT_EQ(dc.Lines(), c.expect) << c.name;
        EXPECT_EQ(dc.GetPen(), qrx::Pen{}) << c.name;  // the caller's pen is back
    }
}

TEST_F(CellDrawTest, ButtonPixels) {
    // Edges land on the pixels the calls name: white top-left, black bottom-right.
    qrx::ImageDc dc(40, 30);
    // Grey tells the inside apart from both edge colours and from the white background.
    const qrx::Brush face = qrx::Brush::Solid(0x808080);
    DrawCellButton(dc, 5, 5, 20, 10, &face, false, nullptr, false);
    EXPECT_EQ(dc.PixelAt(5, 5), 0xFFFFFFu);    // top-left corner (white)
    EXPECT_EQ(dc.PixelAt(24, 5), 0x000000u);   // right edge starts at the top
    EXPECT_EQ(dc.PixelAt(24, 13), 0x000000u);  // right edge
    EXPECT_EQ(dc.PixelAt(23, 14), 0x000000u);  // bottom edge
    EXPECT_EQ(dc.PixelAt(5, 14), 0x000000u);   // the bottom edge runs to the left
    EXPECT_EQ(dc.PixelAt(10, 10), 0x808080u);  // inside filled
    EXPECT_EQ(dc.PixelAt(4, 10), 0xFFFFFFu);   // nothing outside
}

TEST_F(CellDrawTest, StatusTextGoesToTheRegisteredSink) {
    std::vector<std::string> seen;
    SetStatusBarText("before");  // no frame yet: nothing, no crash
    // The sink is handed a view, so the text is copied into a string to be kept.
    SetStatusTextSink([&](std::string_view t) { seen.emplace_back(t); });
    SetStatusBarText(qrx::SJ("入力中").c_str());
    // A null text reaches the sink as an empty one.
    SetStatusBarText(nullptr);
    // The sink refers to the local vector and must be removed before that goes out of scope.
    SetStatusTextSink(nullptr);
    SetStatusBarText("after");
    EXPECT_EQ(seen, (std::vector<std::string>{qrx::SJ("入力中"), ""}));
}

TEST_F(CellDrawTest, UiFontsAndLineHeight) {
    // Settings changed by an earlier test would alter the fonts, so they are reset before the
    // fonts are made.
    ResetUiSettingsForTest();
    CreateUiFonts();
    EXPECT_EQ(GetUiFont().faceName, qrx::SJ("ＭＳ ゴシック"));
    EXPECT_EQ(GetUiFont().height, 16);
    EXPECT_EQ(GetUiFont().weight, 400);
    EXPECT_EQ(GetUiBoldFont().weight, 700);
    EXPECT_EQ(GetUiBoldFont().faceName, GetUiFont().faceName);

    // Nothing is drawn on this one-pixel image; it only measures the font, and the line height
    // must be that measure plus 6.
    qrx::ImageDc screen(1, 1);
    screen.SelectFont(GetUiFont());
    const int textHeight = screen.GetTextMetrics().height;
    ASSERT_GT(textHeight, 0);
    EXPECT_EQ(GetUiLineHeight(), textHeight + 6);
}

}  // namespace
