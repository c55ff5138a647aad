/*
 * Checks that RecordingDc writes its calls as text lines and still behaves like a device context
 * with a state. Tests make drawing calls and compare the whole log, or ask for the state those
 * calls should have left behind. The later tests look at the current position, which text moves
 * only when the alignment asks for it. That position is kept in logical units, so the mapping
 * decides how far a text carries it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"

namespace qrx {
namespace {

TEST(GdiRecording, WritesOneLinePerCallAndKeepsTheState) {
    RecordingDc dc;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    // A tint over a frame, then a line and clipped text.
    Pen oldPen = dc.SelectPen(Pen::Solid(0xFFFFFF, 1));
    // Selecting returns what was selected before. On a fresh context these are the defaults, so
    // putting them back logs them openly: a white solid brush, a black pen of style 0 and width 0,
    // and mode 13.
    Brush oldBrush = dc.SelectBrush(Brush::Solid(0xE0E0E0));
    int oldRop = dc.SetROP2(R2_MASKPEN);
    dc.Rectangle(0, 0, 1440, 720);
    dc.SetROP2(oldRop);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(Pen{PS_DOT, 0, 0x0000FF});
    dc.MoveTo(10, 20);
    dc.LineTo(100, 200);
    dc.SelectPen(oldPen);
    Point tri[] = {{0, 0}, {30, 0}, {15, 20}};
    dc.Polygon(tri, 3);
    LogFont f;
    f.height = 200;
    f.escapement = 2700;
    f.faceName = "@" + SJ("ＭＳ 明朝");
    dc.SelectFont(f);
    dc.SetBkMode(TRANSPARENT);
    Rect clip{0, 0, 300, 400};
    dc.ExtTextOut(300, 0, ETO_CLIPPED, &clip, SJ("工事A"));
    dc.FillRect(Rect{0, 0, 10, 10}, Brush::Hollow());
    dc.SaveDC();
    dc.SelectClipRgn(nullptr);
    dc.RestoreDC(-1);

    // The order of lines is part of the check, and arguments appear as passed, in logical units,
    // so the mapping set at the top changes no numbers here. Font fields the test leaves alone
    // show their defaults, such as the 400.
    const char* want =
        "SetMapMode 8\n"
        "SetWindowExt 1440,1440\n"
        "SetViewportExt 96,96\n"
        "SelectPen 0,1,0xFFFFFF\n"
        "SelectBrush solid,0xE0E0E0\n"
        "SetROP2 9\n"
        "Rectangle 0,0,1440,720\n"
        "SetROP2 13\n"
        "SelectBrush solid,0xFFFFFF\n"
        "SelectPen 2,0,0x0000FF\n"
        "MoveTo 10,20\n"
        "LineTo 100,200\n"
        "SelectPen 0,0,0x000000\n"
        "Polygon 0,0 30,0 15,20\n"
        "SelectFont \"@ＭＳ 明朝\",200,0,2700,400,0,0,0\n"
        "SetBkMode 1\n"
        "ExtTextOut 300,0 4 0,0,300,400 \"工事A\"\n"
        "FillRect 0,0,10,10 hollow\n"
        "SaveDC\n"
        "SelectClipRgn none\n"
        "RestoreDC -1\n";
    EXPECT_EQ(dc.Text(), want);

    // The state answers as on a screen.
    EXPECT_EQ(oldRop, R2_COPYPEN);
    // LineTo leaves the position at its end point, and the polygon and the text drawn later do not
    // move it, as no alignment asked for that.
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{100, 200}));
    EXPECT_EQ(dc.LPtoDP(Point{1440, 720}), (Point{96, 48}));
    EXPECT_EQ(dc.GetFont(), f);
    EXPECT_GT(dc.GetTextExtent(SJ("工事")).cx, 0);
    // Still one line for each drawing or state call: the questions asked just above added none.
    EXPECT_EQ(dc.Lines().size(), 21u);
    dc.Clear();
    EXPECT_TRUE(dc.Text().empty());
}

TEST(GdiRecording, CapabilitiesCanPlayAPrinter) {
    RecordingDc dc;
    EXPECT_TRUE(dc.CanRasterOps());
    EXPECT_FALSE(dc.IsPrinter());
    // The first flag is for raster operations, the second for being a printer. Resolution and
    // width keep their screen values, so code that needs printer measures has to get them from the
    // constructor.
    dc.SetCapabilities(false, true);
    EXPECT_FALSE(dc.CanRasterOps());
    EXPECT_TRUE(dc.IsPrinter());
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 1024);
}

TEST(GdiRecording, PicturesAndClipsAreListed) {
    RecordingDc dc;
    RecordingDc src;
    Dib dib = Dib::Create(40, 30, 24);
    dc.StretchDIBits(0, 0, 100, 80, 0, 0, 40, 30, dib, SRCCOPY);
    dc.BitBlt(0, 0, 20, 20, src, 1, 2, SRCINVERT);
    dc.StretchBlt(0, 0, 40, 40, src, 0, 0, 20, 20, SRCCOPY);
    dc.IntersectClipRect(1, 2, 3, 4);
    dc.ExcludeClipRect(1, 2, 2, 3);
    dc.InvertRect(Rect{5, 6, 7, 8});
    dc.SetPixel(3, 4, 0x0000FF);
    dc.TextOut(1, 2, "AB");
    // Picture calls list the target, then the source position, and the raster operation in hex.
    // The bitmap appears only as width, height and bit depth, so a change to its pixels would not
    // show in this log.
    EXPECT_EQ(dc.Text(),
              "StretchDIBits 0,0,100,80 0,0,40,30 40x30x24 0xCC0020\n"
              "BitBlt 0,0,20,20 1,2 0x660046\n"
              "StretchBlt 0,0,40,40 0,0,20,20 0xCC0020\n"
              "IntersectClipRect 1,2,3,4\n"
              "ExcludeClipRect 1,2,2,3\n"
              "InvertRect 5,6,7,8\n"
              "SetPixel 3,4 0x0000FF\n"
              "TextOut 1,2 \"AB\"\n");
}

TEST(GdiRecording, TextUpdatesThePositionWhenAsked) {
    RecordingDc dc;
    LogFont f;
    f.height = 20;
    f.faceName = SJ("ＭＳ ゴシック");
    dc.SelectFont(f);
    dc.SetTextAlign(TA_UPDATECP);
    dc.MoveTo(5, 7);
    dc.TextOut(0, 0, "AB");  // two half-width characters of 10 pixels
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{25, 7}));
    // With right alignment the text ends at the position and moves it back by its width: one
    // full-width character takes 20 pixels, 25 - 20 = 5. The 0,0 passed in plays no part while
    // TA_UPDATECP is set.
    dc.SetTextAlign(TA_UPDATECP | TA_RIGHT);
    dc.TextOut(0, 0, SJ("あ"));
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{5, 7}));
    // TA_LEFT is zero, so this also drops TA_UPDATECP and the next text leaves the position alone.
    dc.SetTextAlign(TA_LEFT);
    dc.TextOut(100, 100, "AB");
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{5, 7}));
}

// A metafile chooses the mapping, the font and the position: text that
// moves the position past the ends of the range holds it there.
TEST(GdiRecording, TextHoldsThePositionAtTheEndsOfTheRange) {
    // The second text in a row starts from where the first one stopped. From 2,000,000,000 another
    // 2,000,000,000 would pass INT_MAX, so it is held there, while the last row goes through 0 and
    // stays exact.
    struct Case {
        unsigned align;
        int start;
        int scale;               // logical units to a pixel across
        std::vector<int> after;  // the position after each of the texts
    } cases[] = {
        {TA_UPDATECP, INT_MAX - 5, 1, {INT_MAX, INT_MAX}},
        {TA_UPDATECP | TA_RIGHT, INT_MIN + 5, 1, {INT_MIN, INT_MIN}},
        // "AB" is 20 pixels: 2,000,000,000 logical units each time.
        {TA_UPDATECP, 0, 100000000, {2000000000, INT_MAX}},
        {TA_UPDATECP | TA_RIGHT, 0, 100000000, {-2000000000, INT_MIN}},
        {TA_UPDATECP, -2000000000, 100000000, {0, 2000000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", scale " << c.scale);
        RecordingDc dc;
        // The mode has to come first, because extents set in a fixed mode have no effect. The
        // vertical scale stays 1 to 1, so the font height of 20 is also 20 pixels.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(c.scale, 1);
        dc.SetViewportExt(1, 1);
        LogFont f;
        f.height = 20;
        f.faceName = SJ("ＭＳ ゴシック");
        dc.SelectFont(f);
        dc.SetTextAlign(c.align);
        dc.MoveTo(c.start, 7);
        for (size_t i = 0; i < c.after.size(); ++i) {
            // Takes turns between the two text calls, so both must move and hold the position
            // alike.
            if (i % 2)
                dc.ExtTextOut(0, 0, 0, nullptr, "AB");
            else
                dc.TextOut(0, 0, "AB");
            EXPECT_EQ(dc.GetCurrentPosition(), (Point{c.after[i], 7})) << "text " << i + 1;
        }
    }
}

}  // namespace
}  // namespace qrx
