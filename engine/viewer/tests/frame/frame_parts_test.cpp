// The engine frame's parts that need no page view: layout, ruler and
// corner painting, the scrollers, the file-open dialogs, the clipboard
// formats and the ruler pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/viewer/frame/clipboard_formats.h"
#include "engine/viewer/frame/file_open.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/rulers.h"
#include "engine/viewer/frame/scroller.h"
#include "platform/cp932.h"
#include "platform/gdi/muldiv.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialogs.h"
#include "testing/qrx_test.h"

namespace {

using qrx::Rect;

// The text bar comes out one pixel taller than the line height, 22 + 1 = 23, and whatever lies
// under it starts at y 23. The horizontal ruler is as wide as the whole frame although it starts
// 16 pixels in, so its right edge is 16 + 400 = 416, past the frame's own 400.
TEST(FrameLayout, RectanglesOfEachDisplay) {
    struct Case {
        const char* what;
        FrameLayoutKind kind;
        bool rulers;
        Rect textBar, cornerBox, hRuler, vRuler, pageView;
        bool rulersVisible;
    };
    // Frame 400 x 300, line height 22, rulers 16 pixels.
    const Case cases[] = {
        {"no rulers: the page right under the text bar",
         FrameLayoutKind::Editing,
         false,
         {0, 0, 400, 23},
         {},
         {},
         {},
         {0, 23, 400, 300},
         false},
        // The vertical ruler starts one pixel higher than the corner box and the page.
        {"rulers",
         FrameLayoutKind::Editing,
         true,
         {0, 0, 400, 23},
         {0, 23, 16, 39},
         {16, 23, 416, 39},
         {0, 38, 16, 300},
         {16, 39, 400, 300},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameLayout l = ComputeFrameLayout(c.kind, 400, 300, 22, 16, c.rulers);
        EXPECT_EQ(l.textBar, c.textBar);
        EXPECT_EQ(l.pageView, c.pageView);
        EXPECT_EQ(l.rulersVisible, c.rulersVisible);
        // The corner box and the rulers are compared just for rows that show rulers, so the empty
        // rectangles in the other row say nothing about what the layout returns there.
        if (c.rulers) {
            EXPECT_EQ(l.cornerBox, c.cornerBox);
            EXPECT_EQ(l.hRuler, c.hRuler);
            EXPECT_EQ(l.vRuler, c.vRuler);
        }
    }
    // The view-only display gives the page the whole frame; the rulers keep theirs.
    FrameLayout editing = ComputeFrameLayout(FrameLayoutKind::Editing, 400, 300, 22, 16, true);
    // The frame is larger here than for the editing layout on purpose. Ruler rectangles worked out
    // afresh would end at 516 instead of 416, so equal ones show that they were taken over from
    // the layout passed last.
    FrameLayout pane = ComputeFrameLayout(FrameLayoutKind::TextPane, 500, 350, 22, 16, true, editing);
    // The bar keeps the frame's full width and loses its height, which lets the page start at y 0.
    EXPECT_EQ(pane.textBar, (Rect{0, 0, 500, 0}));
    EXPECT_EQ(pane.pageView, (Rect{0, 0, 500, 350}));
    EXPECT_EQ(pane.hRuler, editing.hRuler);
    EXPECT_EQ(pane.vRuler, editing.vRuler);
    EXPECT_EQ(pane.cornerBox, editing.cornerBox);
}

// A line must match in full, so one wrong coordinate makes a call count as absent. The order of
// the calls is not looked at.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Searching backwards from position 0 can match at the start of the line alone, so this counts
// calls by their name whatever their arguments.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return int(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// With a horizontal extent of 0 there is no scale to place ticks by. The two long edges are still
// expected, the second on the last pixel row, 16 - 1 = 15.
TEST(RulerPaint, OnlyTheEdgesBeforeTheZoomIsSet) {
    qrx::RecordingDc dc;
    qrx::Dib digits = qrx::Dib::Create(60, 9, 24, true);
    PaintRuler(dc, Rect{0, 0, 200, 16}, false, 16, RulerPaintScale{96, 0, 10, 10}, &digits);
    const auto& l = dc.Lines();
    EXPECT_EQ(Count(l, "LineTo"), 2);
    EXPECT_TRUE(Has(l, "MoveTo 0,0") && Has(l, "LineTo 200,0"));
    EXPECT_TRUE(Has(l, "MoveTo 0,15") && Has(l, "LineTo 200,15"));
    EXPECT_EQ(Count(l, "StretchDIBits"), 0);
}

TEST(RulerPaint, CentimetreTicksAndLabelsAtActualSize) {
    // 96 pixels an inch, 1 mm steps, 10 to a centimetre: a centimetre is
    // MulDiv(96, 100, 254) = 38 pixels.
    qrx::RecordingDc dc;
    qrx::Dib digits = qrx::Dib::Create(60, 9, 24, true);
    PaintRuler(dc, Rect{0, 0, 100, 16}, false, 16, RulerPaintScale{96, 96, 10, 10}, &digits);
    const auto& l = dc.Lines();
    struct Tick {
        int x, length;
    };
    // The origin 16, each centimetre 12, each half 10, each millimetre 6.
    const Tick ticks[] = {{0, 16}, {4, 6}, {19, 10}, {38, 12}, {42, 6}, {76, 12}, {113, 12}};
    // Positions are rounded from the origin and not added up: the third centimetre is MulDiv(96,
    // 300, 254) = 113, while three steps of 38 would end at 114. The half at 19 and the millimetre
    // at 4 come about in the same way.
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.x);
        EXPECT_TRUE(Has(l, "MoveTo " + std::to_string(t.x) + ",16"));
        // Ticks grow from the far edge of the ruler inwards, so a centimetre tick of length 12
        // ends at y 16 - 12 = 4.
        EXPECT_TRUE(Has(l, "LineTo " + std::to_string(t.x) + "," + std::to_string(16 - t.length)));
    }
    // Divisions 0 to 3 are drawn for an area ending at 100: 40 ticks.
    EXPECT_EQ(Count(l, "LineTo"), 2 + 40);
    // Labels "0" to "3", each glyph 6 x 9 from the strip, one pixel right of the tick.
    EXPECT_TRUE(Has(l, "StretchDIBits 1,1,6,9 0,0,6,9 60x9x24 0xCC0020"));
    // The digit picks its glyph by offset: digit 1 starts 1 * 6 pixels into the strip. The target
    // is the tick at 38 plus one.
    EXPECT_TRUE(Has(l, "StretchDIBits 39,1,6,9 6,0,6,9 60x9x24 0xCC0020"));
    // Division 3 begins at 113, already past the area's right edge of 100, and its label is drawn
    // all the same.
    EXPECT_TRUE(Has(l, "StretchDIBits 114,1,6,9 18,0,6,9 60x9x24 0xCC0020"));
}

// The area does not start on a division, so painting has to begin at the division that holds its
// left edge, not at the edge itself.
TEST(RulerPaint, AreaInsideADivisionAndTwoDigitLabels) {
    // 10 cm divisions (step 100, 10 minor ticks) at 96 dpi: 378 pixels each.
    qrx::RecordingDc dc;
    qrx::Dib digits = qrx::Dib::Create(60, 9, 24, true);
    PaintRuler(dc, Rect{4000, 0, 4100, 16}, false, 16, RulerPaintScale{96, 96, 100, 10}, &digits);
    const auto& l = dc.Lines();
    // The area starts in division 10 (label 100 cm) and ends in division 10.
    const int x10 = qrx::MulDiv(96, 100 * 100, 254);
    // x10 is 3780, left of the area's start at 4000. This tick must still be drawn, because the
    // minor ticks and the label of division 10 hang on it.
    EXPECT_TRUE(Has(l, "LineTo " + std::to_string(x10) + ",4"));
    // The label 100 takes three glyphs set 6 pixels apart without a gap, at x10 + 1, + 7 and + 13.
    EXPECT_TRUE(Has(l, "StretchDIBits " + std::to_string(x10 + 1) + ",1,6,9 6,0,6,9 60x9x24 0xCC0020"));
    EXPECT_TRUE(Has(l, "StretchDIBits " + std::to_string(x10 + 7) + ",1,6,9 0,0,6,9 60x9x24 0xCC0020"));
    EXPECT_TRUE(Has(l, "StretchDIBits " + std::to_string(x10 + 13) + ",1,6,9 0,0,6,9 60x9x24 0xCC0020"));
    // Division 11 begins at about 4157, beyond the area's end at 4100, so one division more than
    // the area touches is drawn, with 10 ticks for each of the two.
    EXPECT_EQ(Count(l, "LineTo"), 2 + 20);  // divisions 10 and 11
}

TEST(RulerPaint, VerticalRulerExchangesTheAxes) {
    qrx::RecordingDc dc;
    qrx::Dib bottomUp = qrx::Dib::Create(9, 60, 24, false);
    // Spacing from the vertical extent (here twice the horizontal one).
    PaintRuler(dc, Rect{0, 0, 16, 100}, true, 16, RulerPaintScale{192, 96, 10, 10}, &bottomUp);
    const auto& l = dc.Lines();
    EXPECT_TRUE(Has(l, "MoveTo 0,0") && Has(l, "LineTo 0,100"));
    EXPECT_TRUE(Has(l, "MoveTo 15,0") && Has(l, "LineTo 15,100"));
    // This gives 76 pixels. Had the ruler used the horizontal extent of 96, the first centimetre
    // would lie at 38 and the checks below would fail.
    const int cm = qrx::MulDiv(192, 100, 254);
    EXPECT_TRUE(Has(l, "MoveTo 16," + std::to_string(cm)));
    EXPECT_TRUE(Has(l, "LineTo 4," + std::to_string(cm)));
    // Digit 1 is the second glyph from the top: rows 6-11, counted from the
    // bottom in a bottom-up bitmap as 48-53.
    EXPECT_TRUE(Has(l, "StretchDIBits 1," + std::to_string(cm + 1) + ",9,6 0,48,9,6 9x60x24 0xCC0020"));
    // The vertical extent alone does not draw: the horizontal one is tested.
    dc.Clear();
    // The recording was cleared just before, so the two lines counted here belong to this call
    // alone.
    PaintRuler(dc, Rect{0, 0, 16, 100}, true, 16, RulerPaintScale{192, 0, 10, 10}, &bottomUp);
    EXPECT_EQ(Count(dc.Lines(), "LineTo"), 2);
}

// Steps of 0 give no spacing to work with, so the painter must leave out the ticks and still draw
// both edges. The glyph strip may be null in this case.
TEST(RulerPaint, ScaleWithoutStepsDrawsNoTicks) {
    qrx::RecordingDc dc;
    PaintRuler(dc, Rect{0, 0, 100, 16}, false, 16, RulerPaintScale{96, 96, 0, 0}, nullptr);
    EXPECT_EQ(Count(dc.Lines(), "LineTo"), 2);
}

// The whole recording is compared, so the order counts too. The white top and left edges come
// after the black ones and therefore win the corner pixels they share, (15,0) and (0,15). The 14 x
// 14 picture fills what is left inside the one-pixel border.
TEST(RulerPaint, CornerBoxEdgesAndPicture) {
    qrx::RecordingDc dc;
    qrx::Dib pic = qrx::Dib::Create(14, 14, 24, true);
    PaintCornerBox(dc, Rect{0, 0, 16, 16}, Rect{0, 0, 16, 16}, &pic);
    const std::vector<std::string> expected = {
        "SelectPen 0,0,0x000000",
        "MoveTo 0,15",
        "LineTo 16,15",
        "SelectPen 0,0,0x000000",
        "MoveTo 15,0",
        "LineTo 15,16",
        "SelectPen 0,0,0xFFFFFF",
        "MoveTo 0,0",
        "LineTo 16,0",
        "SelectPen 0,0,0xFFFFFF",
        "MoveTo 0,0",
        "LineTo 0,16",
        "StretchDIBits 1,1,14,14 0,0,14,14 14x14x24 0xCC0020",
    };
    EXPECT_EQ(dc.Lines(), expected);
}

using FramePictures = qrx::testing::QrxTest;

TEST_F(FramePictures, RulerBitmapsHaveTheirGlyphSizes) {
    struct Case {
        const char* name;
        int w, h;
    };
    // The strips hold ten glyphs of 6 x 9, side by side for the horizontal ruler and stacked as 9
    // x 6 for the vertical one. The ruler painter's source offsets rest on these sizes.
    for (const Case& c : {Case{"MJRH_BMP", 60, 9}, Case{"MJRV_BMP", 9, 60}, Case{"MJRD_BMP", 14, 14}}) {
        SCOPED_TRACE(c.name);
        std::optional<qrx::Dib> d = LoadNamedBitmap(c.name);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->width, c.w);
        EXPECT_EQ(d->height, c.h);
    }
    // The digit 1 of the horizontal strip has ink in its own cell only.
    std::optional<qrx::Dib> h = LoadNamedBitmap("MJRH_BMP");
    ASSERT_TRUE(h.has_value());
    int ink = 0;
    // Columns 6 to 11 are the cell of digit 1, and a pixel value of 0 counts as ink.
    for (int y = 0; y < 9; ++y)
        for (int x = 6; x < 12; ++x) ink += h->PixelAt(x, y) == 0 ? 1 : 0;
    // A handful of dark pixels proves that a glyph is there without fixing its shape.
    EXPECT_GT(ink, 5);
    // An unknown name must come back as an empty optional, which callers can test before use.
    EXPECT_FALSE(LoadNamedBitmap("NO_SUCH_BMP").has_value());
}

// A new scroller has a range of 0 on both axes, so the first move has nowhere to go until SetRange
// is called.
TEST(FrameScroller, PositionsStayInTheRange) {
    WindowScroller s(nullptr, 20, 20, 0, 0);
    s.ScrollTo(5, 5);
    EXPECT_EQ(s.XPos, 0);
    s.SetRange(10, 4);
    s.ScrollTo(12, -3);
    EXPECT_EQ(s.XPos, 10);
    EXPECT_EQ(s.YPos, 0);
    // The origin is the position times the unit size, 10 * 20 = 200.
    EXPECT_EQ(s.OriginX(), 200);
    s.ScrollTo(3, 4);
    // A shrunk range pulls the position back inside.
    s.SetRange(2, 10);
    EXPECT_EQ(s.XPos, 2);
    EXPECT_EQ(s.YPos, 4);
    // A negative range is stored as 0. Kept as it is, it would leave no valid position to pull
    // back to.
    s.SetRange(-5, -1);
    EXPECT_EQ(s.XRange, 0);
    EXPECT_EQ(s.XPos, 0);
    EXPECT_EQ(s.YPos, 0);
}

TEST(FrameScroller, ScrollBarCodes) {
    TGScroller s(nullptr, nullptr);
    s.SetRange(30, 30);
    struct Case {
        unsigned code;
        int thumb;
        int from, to;
    };
    // Without a window the page is one unit.
    const Case cases[] = {
        {qrx::SB_LINEDOWN, 0, 5, 6}, {qrx::SB_LINEUP, 0, 5, 4},       {qrx::SB_LINEUP, 0, 0, 0},
        {qrx::SB_PAGEDOWN, 0, 5, 6}, {qrx::SB_THUMBTRACK, 17, 5, 17}, {qrx::SB_THUMBPOSITION, 99, 5, 30},
        {qrx::SB_TOP, 0, 5, 0},      {qrx::SB_BOTTOM, 0, 5, 30},      {qrx::SB_ENDSCROLL, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Both axes go back to the start value before each message, so the checks can tell the
        // axis that moved from the one that must stay.
        s.ScrollTo(c.from, c.from);
        s.HScroll(c.code, c.thumb);
        EXPECT_EQ(s.XPos, c.to);
        EXPECT_EQ(s.YPos, c.from);
        s.ScrollTo(c.from, c.from);
        s.VScroll(c.code, c.thumb);
        EXPECT_EQ(s.YPos, c.to);
        EXPECT_EQ(s.XPos, c.from);
    }
}

// A multiple choice arrives as the folder, then the names, each ended by a NUL, with one more NUL
// at the end. A single entry is already a full path. The lengths are passed to std::string because
// a plain literal would be cut at its first NUL.
TEST(FileOpen, ChosenFilesBecomeFullPaths) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string answer;
        V before, after;
    };
    // A check of the last byte alone would take that trail byte for a backslash and join folder
    // and name without a separator. The root folder row is the opposite case, where the backslash
    // is really there and must not be doubled.
    const std::string table = qrx::SJ("表");  // its trail byte is 0x5C
    const Case cases[] = {
        {"one file", "C:\\A\\x.txt", {}, {"C:\\A\\x.txt"}},
        {"one file, NUL-ended", std::string("C:\\A\\x.txt\0\0", 12), {}, {"C:\\A\\x.txt"}},
        {"two files", std::string("C:\\A\0x.txt\0y.txt\0\0", 18), {}, {"C:\\A\\x.txt", "C:\\A\\y.txt"}},
        {"three files after earlier entries",
         std::string("C:\\A\0x\0y\0z\0\0", 12),
         {"D:\\kept"},
         {"D:\\kept", "C:\\A\\x", "C:\\A\\y", "C:\\A\\z"}},
        {"root folder", std::string("C:\\\0x\0y\0\0", 9), {}, {"C:\\x", "C:\\y"}},
        {"folder ending in a double-byte character",
         "C:\\" + table + std::string("\0a\0b\0\0", 6),
         {},
         {"C:\\" + table + "\\a", "C:\\" + table + "\\b"}},
        {"nothing", "", {"D:\\kept"}, {"D:\\kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V list = c.before;
        AddChosenFiles(c.answer, list);
        EXPECT_EQ(list, c.after);
    }
}

class FileOpenDialogs : public qrx::testing::QrxTest {
protected:
    // The responder holds references to locals of the test body. It is taken out here so that it
    // goes even when an ASSERT ends the body early.
    void TearDown() override {
        qrx::SetCommonDialogResponder(nullptr);
        qrx::testing::QrxTest::TearDown();
    }
};

TEST_F(FileOpenDialogs, AllFilesMustExistAndMultipleOnlyWhenAsked) {
    std::vector<qrx::FileDialogRequest> seen;
    std::string answer = std::string("C:\\W\0a.txt\0b.txt\0\0", 18);
    bool ok = true;
    // The answer and the result are captured by reference, so changing them further down steers
    // the later dialogs through this same responder.
    qrx::SetCommonDialogResponder([&](qrx::CommonDialogCall& call) {
        EXPECT_EQ(call.kind, qrx::CommonDialogCall::kOpen);
        // The request is copied before the answer overwrites its file name, which keeps what the
        // caller asked for.
        seen.push_back(*call.file);
        call.file->fileName = answer;
        return ok;
    });
    std::vector<std::string> list;
    EXPECT_EQ(RunMultiFileOpenDialog(0, "Pick", list), 1);
    EXPECT_EQ(list, (std::vector<std::string>{"C:\\W\\a.txt", "C:\\W\\b.txt"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Pick");
    EXPECT_EQ(seen[0].filter, qrx::SJ("すべての ﾌｧｲﾙ(*.*)|*.*|"));
    const unsigned must = qrx::OFN_PATHMUSTEXIST | qrx::OFN_FILEMUSTEXIST | qrx::OFN_HIDEREADONLY;
    EXPECT_EQ(seen[0].flags, must | qrx::OFN_ALLOWMULTISELECT);

    answer = "C:\\W\\one.txt";
    std::string out;
    EXPECT_EQ(RunFileOpenDialog(0, "One", out, false), 1);
    EXPECT_EQ(out, "C:\\W\\one.txt");
    EXPECT_EQ(seen[1].flags, must);

    // The responder still fills in a file name when it reports a cancel, so the unchanged output
    // shows that the result is tested before the name is used.
    ok = false;
    out = "unchanged";
    EXPECT_EQ(RunFileOpenDialog(0, "One", out, true), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(seen[2].flags, must | qrx::OFN_ALLOWMULTISELECT);
    EXPECT_EQ(RunMultiFileOpenDialog(0, "Pick", list), 0);
    EXPECT_EQ(list.size(), 2u);
}

// Registering a format returns 0 on failure, hence the checks against 0. The names are compared
// exactly because the system tells registered formats apart by name, and another spelling would be
// a different format.
TEST(FrameClipboard, BothPrivateFormatsAreRegistered) {
    RegisterEngineClipboardFormats();
    EXPECT_NE(FigureClipboardFormat(), 0u);
    EXPECT_NE(PhotoClipboardFormat(), 0u);
    EXPECT_NE(FigureClipboardFormat(), PhotoClipboardFormat());
    EXPECT_EQ(qrx::ClipboardFormatName(FigureClipboardFormat()), "Tamrin_Original");
    EXPECT_EQ(qrx::ClipboardFormatName(PhotoClipboardFormat()), "GALVO Format");
}

}  // namespace
