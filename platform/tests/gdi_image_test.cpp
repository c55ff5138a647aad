/*
 * Tests drawing through device contexts by reading back the pixels or files they produce. The
 * GdiImage tests draw into an ImageDc, or through a PainterDc onto a borrowed QPainter, and check
 * chosen points, often one just inside an edge and one just outside. The GdiPdf tests write PDF
 * and PNG files under the fixture's Root() and check them once the writer has finished or gone out
 * of scope. Pens, brushes, mix modes and clips stay selected in a context until changed, so the
 * order of calls within a test is part of what it checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/pdf_dc.h"
#include "platform/gdi/png_bands.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

// Red sits in the low byte and blue in the high one, unlike Qt's QRgb, so comparisons with a
// QImage go through qRgb or Rgb.
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kGreen = 0x00FF00;

struct PixelCase {
    const char* what;
    int x, y;
    ColorRef want;
};

// Uses EXPECT, so one wrong pixel does not hide the others; the label and position in the message
// tell which entry of a table failed.
void ExpectPixels(const ImageDc& dc, std::initializer_list<PixelCase> cases) {
    for (const PixelCase& c : cases) EXPECT_EQ(dc.PixelAt(c.x, c.y), c.want) << c.what << " at " << c.x << "," << c.y;
}

// The extreme cases have no pixel checks: they pass if the calls return. Sums such as INT_MAX +
// INT_MAX do not fit an int, and neither does the negation of INT_MIN, so the device code has to
// clip such extents without plain int arithmetic.
TEST(GdiImage, BitmapExtentsAtTheEndsOfTheRangeDrawNothingWrong) {
    // Extents of metafile records reach the device as they were stored.
    Dib dib = Dib::Create(2, 2, 24);
    dib.SetPixel(0, 0, kRed);
    dib.SetPixel(1, 0, kRed);
    dib.SetPixel(0, 1, kRed);
    dib.SetPixel(1, 1, kRed);
    struct Case {
        int x, y, w, h, sx, sy, sw, sh;
    } cases[] = {
        {0, 0, INT_MAX, INT_MAX, 0, 0, INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, -1, -1, INT_MIN, INT_MIN, -1, -1},
    };
    // A fresh target for each case, so that nothing one case draws or sets reaches the next. The
    // same numbers go through both the bitmap path and the path between two contexts.
    for (const Case& c : cases) {
        ImageDc dc(20, 20);
        dc.StretchDIBits(c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, dib, SRCCOPY);
        ImageDc src(4, 4);
        dc.StretchBlt(c.x, c.y, c.w, c.h, src, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
    }
    // A normal call still draws.
    ImageDc dc(20, 20);
    dc.StretchDIBits(0, 0, 10, 10, 0, 0, 2, 2, dib, SRCCOPY);
    ExpectPixels(dc, {{"inside", 5, 5, kRed}, {"outside", 15, 15, kWhite}});
}

TEST(GdiImage, StartsWhiteAndAnswersOutsideAsInvalid) {
    // Valid pixels are 0 to 9 across and 0 to 4 down, so x = 10 is the first one outside. Reading
    // there yields CLR_INVALID, which differs from white and so cannot pass for an empty pixel.
    ImageDc dc(10, 5, 120, 120);
    ExpectPixels(dc, {{"corner", 0, 0, kWhite},
                      {"last", 9, 4, kWhite},
                      {"outside", 10, 0, CLR_INVALID},
                      {"negative", -1, 0, CLR_INVALID}});
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 120);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 10);
    EXPECT_TRUE(dc.CanRasterOps());
    EXPECT_FALSE(dc.IsPrinter());
}

TEST(GdiImage, RectangleDrawsInsideRightAndBottom) {
    ImageDc dc(100, 100);
    dc.Rectangle(10, 10, 20, 20);  // black pen, white brush
    // Without a pen the shape is one pixel shorter at the right and bottom: 60 to 70 fills 60 to
    // 68, while with a pen 10 to 20 reaches 19.
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Solid(kBlack));
    dc.Rectangle(60, 60, 70, 70);
    ExpectPixels(dc, {
                         {"top left", 10, 10, kBlack},
                         {"top right", 19, 10, kBlack},
                         {"bottom right", 19, 19, kBlack},
                         {"inside", 15, 15, kWhite},
                         {"right edge excluded", 20, 15, kWhite},
                         {"bottom edge excluded", 15, 20, kWhite},
                         {"outside left", 9, 15, kWhite},
                         {"no pen: first", 60, 60, kBlack},
                         {"no pen: one short", 68, 68, kBlack},
                         {"no pen: last left out", 69, 69, kWhite},
                     });
}

TEST(GdiImage, LineToLeavesTheEndPointOut) {
    ImageDc dc(100, 100);
    dc.MoveTo(10, 50);
    dc.LineTo(30, 50);
    // The first line leaves (30, 50) out and this one starts there, so a chain of lines draws its
    // corners exactly once and leaves just the last point, (30, 70), blank.
    dc.LineTo(30, 70);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 10);
    dc.SelectPen(Pen::Null());
    dc.MoveTo(40, 40);
    dc.LineTo(60, 40);  // moves, draws nothing
    // A null pen still has to move the position, or a line drawn after it would start from the
    // wrong place.
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{60, 40}));
    ExpectPixels(dc, {
                         {"start", 10, 50, kBlack},
                         {"before the end", 29, 50, kBlack},
                         {"corner drawn by the second line", 30, 50, kBlack},
                         {"vertical before the end", 30, 69, kBlack},
                         {"vertical end", 30, 70, kWhite},
                         {"diagonal", 9, 9, kBlack},
                         {"diagonal end", 10, 10, kWhite},
                         {"null pen", 50, 40, kWhite},
                     });
}

// Whichever way a line runs, its start point is drawn and its end point
// is not; the pixels between are the same both ways.
TEST(GdiImage, LineToKeepsTheStartAndLeavesTheEndInEveryDirection) {
    struct Case {
        const char* what;
        Point from, to, between;
    };
    // All eight lines are horizontal, vertical or at 45 degrees, so the midpoint and the
    // neighbours of both ends can be named exactly, with no question of rounding.
    const Case cases[] = {
        {"left to right", {10, 20}, {40, 20}, {25, 20}},       {"right to left", {40, 30}, {10, 30}, {25, 30}},
        {"top to bottom", {60, 10}, {60, 40}, {60, 25}},       {"bottom to top", {70, 40}, {70, 10}, {70, 25}},
        {"diagonal down right", {10, 50}, {40, 80}, {25, 65}}, {"diagonal up left", {80, 90}, {50, 60}, {65, 75}},
        {"diagonal up right", {50, 40}, {80, 10}, {65, 25}},   {"diagonal down left", {95, 50}, {85, 60}, {90, 55}},
    };
    for (const Case& c : cases) {
        ImageDc dc(100, 100);
        dc.MoveTo(c.from.x, c.from.y);
        dc.LineTo(c.to.x, c.to.y);
        // The sign of the run on each axis gives a step of one pixel along the line. For (80, 90)
        // to (50, 60) it is (-1, -1), so the last drawn pixel is (51, 61) and the one before the
        // start is (81, 91).
        int dx = c.to.x > c.from.x ? 1 : c.to.x < c.from.x ? -1 : 0;
        int dy = c.to.y > c.from.y ? 1 : c.to.y < c.from.y ? -1 : 0;
        SCOPED_TRACE(c.what);
        ExpectPixels(dc, {{"start", c.from.x, c.from.y, kBlack},
                          {"between", c.between.x, c.between.y, kBlack},
                          {"one before the end", c.to.x - dx, c.to.y - dy, kBlack},
                          {"end", c.to.x, c.to.y, kWhite},
                          {"before the start", c.from.x - dx, c.from.y - dy, kWhite}});
    }
    // A shallow line covers one pixel per column and the same pixels
    // both ways, bar the two ends.
    ImageDc fwd(100, 100), back(100, 100);
    // 80 columns against 27 rows: the slope is below one, so each column should hold a single
    // pixel. Rounding that depended on the direction would show up as differing rows in some
    // column.
    fwd.MoveTo(10, 10);
    fwd.LineTo(90, 37);
    back.MoveTo(90, 37);
    back.LineTo(10, 10);
    // Columns 10 and 90 are left out because there the two lines must differ: each draws its own
    // start and omits its own end.
    for (int x = 11; x < 90; ++x) {
        int inFwd = 0, inBack = 0;
        for (int y = 0; y < 100; ++y) {
            if (fwd.PixelAt(x, y) == kBlack) ++inFwd;
            if (back.PixelAt(x, y) == kBlack) ++inBack;
            EXPECT_EQ(fwd.PixelAt(x, y), back.PixelAt(x, y)) << x << "," << y;
        }
        EXPECT_EQ(inFwd, 1) << "column " << x;
        EXPECT_EQ(inBack, 1) << "column " << x;
    }
    ExpectPixels(back, {{"reverse start", 90, 37, kBlack}, {"reverse end", 10, 10, kWhite}});
    // Drawn twice with an inverting mix, a line leaves no trace: each
    // pixel is touched once per line.
    ImageDc inv(100, 100);
    Dib blank = inv.ToDib();
    // R2_NOT inverts what is there, so a pixel touched twice within one round would look
    // untouched. That makes it a strict check for double drawing at joints.
    inv.SetROP2(R2_NOT);
    for (int round = 0; round < 2; ++round) {
        inv.MoveTo(90, 80);
        inv.LineTo(5, 3);
        inv.LineTo(5, 60);
        // (5, 3) ends the first line and starts the second. Drawn by the second alone, it is black
        // after one round; drawn by both, it would be white again. After the second round it is
        // white in any case, hence the check in the first.
        if (round == 0) ExpectPixels(inv, {{"corner inverted once", 5, 3, kBlack}});
    }
    EXPECT_EQ(inv.ToDib().bits, blank.bits);
}

TEST(GdiImage, FillRectLeavesRightAndBottomOutAndIgnoresTheMixMode) {
    ImageDc dc(100, 100);
    // XOR of red on white would give 0xFFFF00, so finding plain red shows that FillRect copies its
    // colour whatever the mix mode.
    dc.SetROP2(R2_XORPEN);
    dc.FillRect(Rect{40, 40, 50, 45}, Brush::Solid(kRed));
    dc.FillRect(Rect{0, 0, 10, 10}, Brush::Hollow());
    ExpectPixels(dc, {
                         {"first", 40, 40, kRed},
                         {"last", 49, 44, kRed},
                         {"right", 50, 44, kWhite},
                         {"bottom", 49, 45, kWhite},
                         {"hollow", 5, 5, kWhite},
                     });
}

TEST(GdiImage, InvertingBandsDrawnTwiceLeaveNoTrace) {
    ImageDc dc(100, 100);
    // A coloured left half and a slanted line give the bands something other than white to cross;
    // on a blank canvas a fault in restoring mixed colours could go unseen.
    dc.FillRect(Rect{0, 0, 50, 100}, Brush::Solid(0x336699));
    dc.MoveTo(5, 5);
    dc.LineTo(90, 70);
    Dib before = dc.ToDib();

    // The figures cross one another, so some pixels may be inverted more than once within a pass.
    // That does no harm as long as both passes touch the same pixels equally often. The hollow
    // brush keeps the inside of the shapes out of it.
    auto band = [&](int rop, ColorRef pen) {
        dc.SetROP2(rop);
        dc.SelectPen(Pen::Solid(pen));
        dc.SelectBrush(Brush::Hollow());
        dc.Rectangle(20, 20, 80, 60);
        dc.MoveTo(0, 90);
        dc.LineTo(99, 10);
        Point poly[] = {{10, 10}, {40, 80}, {70, 15}, {10, 10}};
        dc.Polyline(poly, 4);
        dc.Ellipse(30, 30, 70, 50);
    };
    // (79, 40) lies on the rectangle's last column over white, (20, 40) on its first over
    // 0x336699, whose inverse is 0xCC9966.
    band(R2_NOT, kBlack);
    ExpectPixels(dc, {{"inverted white", 79, 40, kBlack},
                      {"inverted colour", 20, 40, 0xCC9966},
                      {"inside untouched", 60, 25, kWhite}});
    band(R2_NOT, kBlack);
    EXPECT_EQ(dc.ToDib().bits, before.bits);

    band(R2_XORPEN, 0x00FFFF);
    ExpectPixels(dc, {{"xor on white", 79, 40, 0xFF0000}});
    band(R2_XORPEN, 0x00FFFF);
    EXPECT_EQ(dc.ToDib().bits, before.bits);

    // This mix yields NOT (screen XOR pen). On white the result is the pen colour itself,
    // 0x00FFFF, and a second pass with the same pen brings the screen back, as with plain XOR.
    band(R2_NOTXORPEN, 0x00FFFF);
    ExpectPixels(dc, {{"not xor on white", 79, 40, 0x00FFFF}});
    band(R2_NOTXORPEN, 0x00FFFF);
    EXPECT_EQ(dc.ToDib().bits, before.bits);

    dc.SetROP2(R2_COPYPEN);
    dc.InvertRect(Rect{0, 0, 100, 100});
    ExpectPixels(dc, {{"inverted", 99, 99, kBlack}});
    dc.InvertRect(Rect{0, 0, 100, 100});
    EXPECT_EQ(dc.ToDib().bits, before.bits);
}

TEST(GdiImage, MaskPenTintKeepsWhatLiesBeneath) {
    ImageDc dc(100, 100);
    dc.FillRect(Rect{0, 0, 100, 30}, Brush::Solid(kBlack));
    dc.FillRect(Rect{0, 30, 100, 60}, Brush::Solid(kRed));
    dc.SelectPen(Pen::Solid(kWhite, 1));
    dc.SelectBrush(Brush::Solid(0xE0E0E0));
    // R2_MASKPEN keeps the bits set in both screen and pen or brush. Red 0x0000FF and tint
    // 0xE0E0E0 give 0x0000E0; black stays black. A white pen has all bits set and so leaves the
    // outline as it was. Black and red are laid down before this mode is set.
    dc.SetROP2(R2_MASKPEN);
    dc.Rectangle(10, 10, 90, 90);
    dc.SetROP2(R2_COPYPEN);
    ExpectPixels(dc, {
                         {"black stays", 50, 20, kBlack},
                         {"red is tinted", 50, 40, 0x0000E0},
                         {"white becomes the tint", 50, 80, 0xE0E0E0},
                         {"white pen leaves the edge", 10, 80, kWhite},
                         {"outside", 95, 80, kWhite},
                     });
}

TEST(GdiImage, PensStylesWidthsAndBackground) {
    ImageDc dc(100, 100);
    dc.SetBkColor(kGreen);
    // The dot pattern is three pixels on, three off: 0 to 2 black, 3 to 5 gap, 6 black again. Gaps
    // take the background colour until the mode becomes TRANSPARENT, after which they leave the
    // white canvas alone.
    dc.SelectPen(Pen{PS_DOT, 0, kBlack});
    dc.MoveTo(0, 10);
    dc.LineTo(30, 10);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 20);
    dc.LineTo(30, 20);
    // A wide pen draws dashes solid, with round ends past the end point.
    dc.SelectPen(Pen{PS_DASH, 5, kBlack});
    // Five pixels wide around row 40 reaches row 42 but not 44. The round cap adds about half the
    // width beyond x = 60, so 61 is black and 64 is not.
    dc.MoveTo(10, 40);
    dc.LineTo(60, 40);
    ExpectPixels(dc, {
                         {"dot", 0, 10, kBlack},
                         {"dot", 2, 10, kBlack},
                         {"gap in background colour", 3, 10, kGreen},
                         {"gap", 5, 10, kGreen},
                         {"next dot", 6, 10, kBlack},
                         {"transparent gap", 4, 20, kWhite},
                         {"transparent dot", 7, 20, kBlack},
                         {"wide solid", 30, 40, kBlack},
                         {"wide, off the centre line", 30, 42, kBlack},
                         {"wide, beyond its width", 30, 44, kWhite},
                         {"round end", 61, 40, kBlack},
                         {"past the round end", 64, 40, kWhite},
                     });
    // Width in logical units: 30 twips at 96 dpi are two pixels.
    ImageDc twips(100, 100);
    twips.SetMapMode(MM_ANISOTROPIC);
    // 1440 units map to 96 pixels, 15 units each: the pen of 45 becomes three pixels, and y = 750
    // becomes row 50, which makes 49 to 51 the black rows. The probes at 47 and 53 leave a row of
    // slack on either side.
    twips.SetWindowExt(1440, 1440);
    twips.SetViewportExt(96, 96);
    twips.SelectPen(Pen::Solid(kBlack, 45));
    twips.MoveTo(150, 750);
    twips.LineTo(1200, 750);
    ExpectPixels(twips, {{"three pixels", 40, 49, kBlack},
                         {"three pixels", 40, 51, kBlack},
                         {"not four", 40, 53, kWhite},
                         {"not four", 40, 47, kWhite}});
}

TEST(GdiImage, ShapesBrushesAndClipping) {
    ImageDc dc(100, 100);
    dc.SelectBrush(Brush::Solid(kRed));
    // The box covers 0 to 40 by 0 to 20, which puts the centre at (20, 10). The corner point (1,
    // 1) is inside the box but outside the curve.
    dc.Ellipse(0, 0, 41, 21);
    Point tri[] = {{50, 10}, {90, 10}, {70, 40}};
    dc.SelectBrush(Brush::Solid(kGreen));
    dc.Polygon(tri, 3);
    ExpectPixels(dc, {{"ellipse centre", 20, 10, kRed},
                      {"ellipse edge", 0, 10, kBlack},
                      {"ellipse corner", 1, 1, kWhite},
                      {"triangle", 70, 20, kGreen},
                      {"beside the triangle", 55, 35, kWhite}});

    ImageDc clip(100, 100);
    clip.IntersectClipRect(0, 0, 50, 50);
    clip.ExcludeClipRect(10, 10, 20, 20);
    // The clip is dropped between save and restore, so the fill below is confined to the 50 x 50
    // area, less its hole, only if RestoreDC brings the clip back.
    clip.SaveDC();
    clip.SelectClipRgn(nullptr);
    clip.RestoreDC(-1);
    clip.FillRect(Rect{0, 0, 100, 100}, Brush::Solid(kBlack));
    clip.SelectClipRgn(nullptr);
    // This point lies in the hole cut out earlier; it turns red because the clip has been removed
    // first.
    clip.SetPixel(15, 16, kRed);
    ImageDc none(20, 20);
    // The clip lies wholly outside the 20 x 20 canvas. An empty clip has to block drawing, and
    // must not be taken for having no clip at all, which would let the black fill through.
    EXPECT_EQ(none.IntersectClipRect(30, 30, 40, 40), NULLREGION);
    none.FillRect(Rect{0, 0, 20, 20}, Brush::Solid(kBlack));
    none.Rectangle(0, 0, 20, 20);
    ExpectPixels(none, {{"empty clip", 0, 0, kWhite}, {"empty clip", 10, 10, kWhite}});

    ExpectPixels(clip, {{"inside", 49, 49, kBlack},
                        {"outside", 50, 50, kWhite},
                        {"cut out", 12, 12, kWhite},
                        {"unclipped again", 15, 16, kRed}});

    ImageDc hatch(32, 32);
    hatch.SetBkColor(kGreen);
    hatch.FillRect(Rect{0, 0, 32, 32}, Brush::Hatched(HS_CROSS, kBlack));
    // Counting avoids tying the test to the exact places of the hatch lines. More than 32 black
    // pixels means more than a single row or column, and the sum of 1024 proves that no pixel is
    // left white or blended.
    int black = 0, green = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ColorRef c = hatch.PixelAt(x, y);
            black += c == kBlack;
            green += c == kGreen;
        }
    EXPECT_GT(black, 32);
    EXPECT_GT(green, black);
    EXPECT_EQ(black + green, 32 * 32);
}

TEST(GdiImage, AnisotropicMappingPlacesShapes) {
    ImageDc dc(300, 300);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    // 1440 units are 96 pixels, and the origin shifts x by -20: the left edge falls at 96 - 20 =
    // 76, the right at 192 - 20 = 172, of which 171 is the last drawn. Rows are not shifted and
    // run from 96 to 191.
    dc.SetViewportOrg(-20, 0);
    dc.SelectBrush(Brush::Solid(kRed));
    dc.Rectangle(1440, 1440, 2880, 2880);
    ExpectPixels(dc, {{"corner", 76, 96, kBlack},
                      {"fill", 100, 100, kRed},
                      {"last", 171, 191, kBlack},
                      {"beyond", 172, 192, kWhite}});
}

TEST(GdiImage, BorrowedPainterGetsItsStateBack) {
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // An unusual pen and a shift, so that a state merely reset to defaults would not pass for one
    // restored.
    painter.setPen(QPen(Qt::green, 7));
    painter.translate(10, 10);
    {
        PainterDc dc(&painter);
        EXPECT_TRUE(dc.CanRasterOps());
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 50);
        dc.Rectangle(0, 0, 5, 5);  // device pixels, the painter's shift undone
        // Left set on purpose when the scope ends: the painter's composition mode must be back to
        // normal after the context is gone, even though no call here resets it.
        dc.SetROP2(R2_XORPEN);
    }
    EXPECT_EQ(painter.pen().width(), 7);
    EXPECT_EQ(painter.transform().dx(), 10);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    // Painting is ended before the image is read, so that the pixels below are final.
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
}

class GdiPdf : public testing::QrxTest {};

TEST_F(GdiPdf, PrinterCannotDoRasterOpsButDraws) {
    std::string path = Root() + "/out.pdf";
    {
        // 11906 at 1440 to the inch and 300 dots per inch makes 2480.4 dots across, hence the
        // tolerance of two.
        PdfDc dc(path, 11906, 16838, 300);
        EXPECT_TRUE(dc.IsPrinter());
        EXPECT_FALSE(dc.CanRasterOps());
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);
        EXPECT_NEAR(dc.GetDeviceCaps(HORZRES), 2480, 2);
        // In MM_TWIPS y grows upwards from the top of the page, so places on the page have
        // negative y and a downward height is negative too.
        dc.SetMapMode(MM_TWIPS);
        // The context says it cannot do raster operations, yet drawing with such modes still has
        // to go through and leave a usable file. How these shapes look is not checked.
        dc.SetROP2(R2_XORPEN);
        dc.Rectangle(1440, -1440, 2880, -2880);
        dc.SetROP2(R2_MASKPEN);
        dc.SelectBrush(Brush::Solid(0xE0E0E0));
        dc.Rectangle(1440, -1440, 4320, -2160);
        dc.InvertRect(Rect{0, 0, 1440, -1440});
        EXPECT_TRUE(dc.NewPage());
        dc.TextOut(1440, -1440, "SAMPLE");
        LogFont vertical;
        vertical.height = 400;
        // Tenths of a degree: 2700 turns the text line by 270 degrees, so that it runs down the
        // page. The leading @ in the face name is the Windows way to ask for the vertical form of
        // a font.
        vertical.escapement = 2700;
        vertical.faceName = "@" + SJ("ＭＳ 明朝");
        dc.SelectFont(vertical);
        dc.TextOut(5000, -1440, SJ("工事、ー"));
        Dib dib = Dib::Create(4, 4, 24);
        dc.StretchDIBits(1440, -4000, 1440, -1440, 0, 0, 4, 4, dib, SRCCOPY);
        dc.StretchDIBits(1440, -4000, 1440, -1440, 0, 0, 4, 4, dib, SRCINVERT);
    }
    // The file is looked at after the context's scope has closed; nothing above calls Finish, so
    // the size is meaningful from here on.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 500);
}

// Each writer of a picture or a PDF puts its file in place only whole: one
// the disk has no room for, or (for a writer that names it by its Windows
// form) whose name the code page cannot hold, which would name another
// file, fails and says why (errno); what was at the name stays as it was,
// with nothing left beside it.
TEST_F(GdiPdf, AFileThatCannotBeWrittenWholeLeavesWhatWasThere) {
    const std::string folder = Root() + "/out";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // A page full of detail, so that its file is larger than the room.
    const auto draw = [](Dc& dc) {
        for (int i = 0; i < 400; ++i) dc.SetPixel((i * 37) % 200, (i * 53) % 150, Rgb(i % 256, (i * 7) % 256, 99));
        dc.TextOut(10, 10, "NO ROOM FOR THIS PAGE");
    };
    struct Writer {
        const char* what;
        bool windowsName;  // names its file by the Windows form
        std::function<bool(const std::string& path, int& err)> write;
    } writers[] = {
        {"a PDF", false,
         [&](const std::string& path, int& err) {
             PdfDc dc(path, 11906, 16838, 300);
             draw(dc);
             const bool ok = dc.Finish();
             // Taken right after Finish, because the destructor of dc or any later library call
             // may change errno.
             err = errno;
             return ok;
         }},
        {"a PNG written in bands", false,
         [&](const std::string& path, int& err) {
             PngBandWriter png(path, 200, 150, 96, 96);
             // One band that holds all 150 rows, so a single Append completes the picture and a
             // failure comes from the file, not from missing rows.
             ImageDc band(200, 150, 96, 96, 0, 150);
             draw(band);
             png.Append(band);
             const bool ok = png.Finish();
             err = png.Error();
             return ok;
         }},
        {"a PNG written whole", true,
         [&](const std::string& path, int& err) {
             ImageDc dc(200, 150);
             draw(dc);
             const bool ok = dc.SavePng(path);
             err = errno;
             return ok;
         }},
    };
    struct Fault {
        const char* what;
        const char* name;
        rlim_t room;  // bytes a file may grow to; 0: no limit
        int err;
    } faults[] = {
        {"a full disk", "page.out", 256, EFBIG},
        {"a name the code page cannot hold", "Jos\xC3\xA9.out", 0, EILSEQ},
    };
    for (const Writer& w : writers) {
        for (const Fault& f : faults) {
            if (f.err == EILSEQ && !w.windowsName) continue;  // a Linux name keeps every character
            SCOPED_TRACE(std::string(w.what) + ", " + f.what);
            // A character the code page lacks could be turned into a question mark; "Jos?.out" is
            // the file such a conversion would overwrite, so it is planted beside the target with
            // text of its own.
            const std::string path = folder + "/" + f.name, other = folder + "/Jos?.out";
            for (const std::string& p : {path, other}) {
                FILE* out = std::fopen(p.c_str(), "wb");
                ASSERT_TRUE(out);
                std::fputs(p == path ? "the earlier file" : "another file", out);
                std::fclose(out);
            }
            int err = 0;
            bool ok;
            {
                // Set up after the two files are planted and held in a scope of its own, so that
                // the limit covers just the write. With room 0 the optional stays empty.
                std::optional<testing::FileSizeLimit> full;
                if (f.room) full.emplace(f.room);
                ok = w.write(path, err);
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, f.err);
            // Different texts in the two files show whether either was overwritten, or one written
            // in place of the other.
            for (const std::string& p : {path, other}) {
                QFile in(QString::fromStdString(p));
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll().toStdString(), p == path ? "the earlier file" : "another file");
            }
            // Hidden files are counted too, so a leftover temporary with a leading dot is noticed.
            // Removing both files below lets the next run start from an empty folder.
            EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(),
                      path == other ? 1 : 2)
                << "something was left beside the file";
            std::remove(path.c_str());
            std::remove(other.c_str());
        }
    }
}

TEST_F(GdiPdf, ImageSavesAsPng) {
    std::string path = Root() + "/shot.png";
    ImageDc dc(30, 20);
    // The last pixel of the last row: a picture cut short or flipped would not have red there.
    dc.SetPixel(29, 19, kRed);
    ASSERT_TRUE(dc.SavePng(path));
    QImage back(QString::fromStdString(path));
    ASSERT_EQ(back.size(), QSize(30, 20));
    EXPECT_EQ(back.pixel(29, 19), qRgb(255, 0, 0));
    // The folder does not exist and SavePng is expected to fail, not to create it.
    EXPECT_FALSE(dc.SavePng(Root() + "/missing/folder/shot.png"));
}

// Bands of an image drawn one after another and written as one PNG give the
// image drawn whole; a writer left with rows missing or handed a band that
// does not fit leaves no file.
TEST_F(GdiPdf, BandsWriteTheImageDrawnWhole) {
    constexpr int kW = 40, kH = 30;
    auto draw = [](Dc& dc) {
        // A hatch is sensitive to its origin: if a band started the pattern at its own top row
        // instead of the image's, the joined picture would differ from the whole one.
        dc.SelectBrush(Brush::Hatched(HS_DIAGCROSS, kRed));
        dc.Rectangle(3, 2, 35, 27);
        dc.MoveTo(0, 29);
        dc.LineTo(39, 0);
        dc.SetPixel(20, 12, kRed);
    };
    ImageDc whole(kW, kH, 120, 120);
    draw(whole);
    const std::string path = Root() + "/bands.png";
    {
        PngBandWriter png(path, kW, kH, 120, 120);
        // Bands start at 0, 7, 14, 21 and 28; the last has just the two remaining rows, which
        // std::min takes care of.
        for (int top = 0; top < kH; top += 7) {
            ImageDc band(kW, kH, 120, 120, top, std::min(7, kH - top));
            // A band reports the height of the full image and takes full-image coordinates, so
            // draw runs unchanged for each. Row 12 belongs to the band from 7 to 13; the others
            // must answer CLR_INVALID for it.
            EXPECT_EQ(band.Device().height, kH);
            draw(band);
            EXPECT_EQ(band.PixelAt(20, 12), top <= 12 && 12 < top + 7 ? kRed : CLR_INVALID);
            ASSERT_TRUE(png.Append(band));
        }
        ASSERT_TRUE(png.Finish());
    }
    QImage back(QString::fromStdString(path));
    ASSERT_EQ(back.size(), QSize(kW, kH));
    // The resolution as the whole image's own PNG has it.
    ASSERT_TRUE(whole.SavePng(Root() + "/whole.png"));
    // Compared with the other file and not with a number: PNG stores whole dots per metre, and 120
    // dpi come to about 4724.4, so both files need only round alike.
    EXPECT_EQ(back.dotsPerMeterX(), QImage(QString::fromStdString(Root() + "/whole.png")).dotsPerMeterX());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QRgb c = back.pixel(x, y);
            ASSERT_EQ(Rgb(qRed(c), qGreen(c), qBlue(c)), whole.PixelAt(x, y)) << x << "," << y;
        }

    struct Refused {
        const char* name;
        int bandWidth, bandRows, bands;
    } refused[] = {
        {"rows missing", kW, 10, 2},
        {"a narrower band", kW - 1, 10, 1},
        {"more rows than remain", kW, 20, 2},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string bad = Root() + "/bad.png";
        {
            PngBandWriter png(bad, kW, kH, 96, 96);
            // The result of Append is left unread, because Finish has to report the failure even
            // if the caller missed it earlier.
            for (int i = 0; i < r.bands; ++i) png.Append(ImageDc(r.bandWidth, kH, 96, 96, i * r.bandRows, r.bandRows));
            EXPECT_FALSE(png.Finish());
        }
        struct stat st {};
        // Checked after the writer is gone: neither the final name nor the ".part" file beside it
        // may exist.
        EXPECT_NE(::stat(bad.c_str(), &st), 0);
        EXPECT_NE(::stat((bad + ".part").c_str(), &st), 0);
    }
}

}  // namespace
}  // namespace qrx
