#include <gtest/gtest.h>

#include <QFontInfo>
#include <climits>
#include <string>

#include "platform/cp932.h"
#include "platform/gdi/font_map.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/gdi/text_engine_p.h"

namespace qrx {
namespace {

LogFont Face(const char* utf8Face, int height, int escapement = 0) {
    LogFont f;
    f.height = height;
    f.escapement = escapement;
    f.faceName = Utf8ToCp932(utf8Face);
    return f;
}

TEST(GdiFonts, DocumentFacesMapToInstalledFonts) {
    struct Case {
        const char* face;
        const char* family;
        bool vertical;
    };
    const Case cases[] = {
        {"ＭＳ 明朝", "IPAMincho", false},
        {"ＭＳ ゴシック", "IPAGothic", false},
        {"ＭＳ Ｐ明朝", "IPAPMincho", false},
        {"ＭＳ Ｐゴシック", "IPAPGothic", false},
        {"@ＭＳ 明朝", "IPAMincho", true},
        {"@ＭＳ ゴシック", "IPAGothic", true},
        {"@ＭＳ Ｐ明朝", "IPAPMincho", true},
        {"@ＭＳ Ｐゴシック", "IPAPGothic", true},
        {"ms mincho", "IPAMincho", false},
        {"", "IPAGothic", false},
        {"Arial", "Arial", false},
    };
    for (const Case& c : cases) {
        MappedFace m = MapFaceName(Utf8ToCp932(c.face));
        EXPECT_EQ(m.family, c.family) << c.face;
        EXPECT_EQ(m.vertical, c.vertical) << c.face;
        if (std::string_view(c.family).starts_with("IPA")) {
            // The font is really there, not a fallback.
            auto f = RealizeFont(Face(c.face, 20), 20, 0);
            EXPECT_EQ(QFontInfo(f->font).family().toStdString(), c.family) << c.face;
        }
    }
    // A name from a fixed-size buffer keeps its padding.
    std::string padded = SJ("ＭＳ 明朝") + std::string(5, '\0');
    EXPECT_EQ(MapFaceName(padded).family, "IPAMincho");
}

TEST(GdiFonts, ExtentsAreSumsOfCharacterAdvancesInLogicalUnits) {
    RecordingDc dc(1000, 1000, 96);
    dc.SelectFont(Face("ＭＳ 明朝", 24));
    EXPECT_EQ(dc.GetTextExtent(SJ("工事")), (Size{48, 24}));
    EXPECT_EQ(dc.GetTextExtent("AB"), (Size{24, 24}));
    EXPECT_EQ(dc.GetTextExtent(SJ("工事名ABC")).cx, 3 * 24 + 3 * 12);
    EXPECT_EQ(dc.GetTextExtent("").cx, 0);
    TextMetrics m = dc.GetTextMetrics();
    EXPECT_EQ(m.height, 24);
    EXPECT_EQ(m.ascent + m.descent, 24);
    EXPECT_GT(m.ascent, m.descent);

    // Twips on a 96-dpi screen: 200 twips are 13 pixels, so a full-width
    // character measures 195 twips, as on the system's screens.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
    dc.SelectFont(Face("ＭＳ 明朝", 200));
    EXPECT_EQ(dc.GetTextExtent(SJ("あ")), (Size{195, 195}));
    EXPECT_EQ(dc.GetTextExtent(SJ("ああ")).cx, 390);

    // Monotone with the height, for every face.
    for (const char* face : {"ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック"}) {
        int last = 0;
        for (int h : {100, 160, 200, 400, 1000}) {
            dc.SelectFont(Face(face, h));
            int w = dc.GetTextExtent(SJ("工事名称ＡＢＣabc123")).cx;
            EXPECT_GT(w, last) << face << " " << h;
            last = w;
        }
    }
    // A negative height is the character height, the same here.
    dc.SelectFont(Face("ＭＳ 明朝", -200));
    EXPECT_EQ(dc.GetTextExtent(SJ("あ")).cx, 195);
}

TEST(GdiFonts, AskedWidthStretchesTheFontWithinItsLimits) {
    // The stretch is the asked width against half the em, in percent, held
    // to what the toolkit takes; a huge mapped width must not wrap around.
    struct Case {
        int em, width, stretch;
    };
    const Case cases[] = {
        {20, 10, 100}, {20, 5, 50}, {20, 1000, 4000}, {10, 32767 * 32767, 4000}, {10, INT_MAX, 4000}, {1000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.em) + "/" + std::to_string(c.width));
        auto f = RealizeFont(Face("ＭＳ 明朝", c.em), c.em, c.width);
        EXPECT_EQ(f->font.stretch(), c.stretch);
    }
    // Through the device context: a font width of INT_MIN is taken as its size.
    RecordingDc dc(1000, 1000, 96);
    LogFont wide = Face("ＭＳ 明朝", 24);
    wide.width = INT_MIN;
    dc.SelectFont(wide);
    EXPECT_GT(dc.GetTextExtent("AB").cx, 0);
}

TEST(GdiFonts, VerticalFacesSetFullWidthCharactersOnTheEm) {
    RecordingDc dc(1000, 1000, 96);
    dc.SelectFont(Face("@ＭＳ Ｐ明朝", 40, 2700));
    Size v = dc.GetTextExtent(SJ("あい、ー"));
    EXPECT_EQ(v, (Size{160, 40}));
    dc.SelectFont(Face("ＭＳ Ｐ明朝", 40, 2700));
    Size h = dc.GetTextExtent(SJ("あい、ー"));
    EXPECT_LT(h.cx, 160);  // proportional across the line
    dc.SelectFont(Face("@ＭＳ 明朝", 40, 2700));
    EXPECT_EQ(dc.GetTextExtent("AB").cx, 40);  // half-width keeps its own advance
}

// Bounding box of the pixels darker than mid grey.
Rect InkBox(const ImageDc& dc, int w, int h) {
    Rect box{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ColorRef c = dc.PixelAt(x, y);
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    return box;
}

TEST(GdiText, HorizontalTextSitsInItsCellAndIsClipped) {
    ImageDc dc(200, 100);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(Face("ＭＳ ゴシック", 40));
    dc.TextOut(10, 20, SJ("工事"));
    Rect ink = InkBox(dc, 200, 100);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 90);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 60);
    EXPECT_GT(ink.Width(), 60);
    EXPECT_GT(ink.Height(), 25);

    ImageDc clipped(200, 100);
    clipped.SelectFont(Face("ＭＳ ゴシック", 40));
    clipped.SetBkMode(TRANSPARENT);
    Rect clip{0, 0, 50, 100};
    clipped.ExtTextOut(10, 20, ETO_CLIPPED, &clip, SJ("工事"));
    Rect cut = InkBox(clipped, 200, 100);
    EXPECT_LE(cut.right, 50);
    EXPECT_GT(cut.Width(), 20);

    // Right and bottom alignment put the cell before and above the point.
    ImageDc aligned(200, 100);
    aligned.SelectFont(Face("ＭＳ ゴシック", 40));
    aligned.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    aligned.SetBkMode(TRANSPARENT);
    aligned.TextOut(150, 90, SJ("工事"));
    Rect a = InkBox(aligned, 200, 100);
    EXPECT_LE(a.right, 150);
    EXPECT_GE(a.left, 70);
    EXPECT_LE(a.bottom, 90);
    EXPECT_GE(a.top, 50);
}

TEST(GdiText, OpaqueBackgroundFillsTheCell) {
    ImageDc dc(200, 100);
    dc.SetBkColor(0x00FF00);
    dc.SelectFont(Face("ＭＳ 明朝", 20));
    dc.TextOut(10, 10, "A");  // one half-width cell: 10 x 20 pixels
    EXPECT_EQ(dc.PixelAt(10, 10), 0x00FF00u);
    EXPECT_EQ(dc.PixelAt(19, 29), 0x00FF00u);
    EXPECT_EQ(dc.PixelAt(20, 10), 0xFFFFFFu);
    EXPECT_EQ(dc.PixelAt(10, 30), 0xFFFFFFu);

    // ETO_OPAQUE fills the whole rectangle first, whatever the mode.
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(0x0000FF);
    Rect r{100, 10, 190, 40};
    dc.ExtTextOut(100, 10, ETO_OPAQUE, &r, "A");
    EXPECT_EQ(dc.PixelAt(189, 39), 0x0000FFu);
    EXPECT_EQ(dc.PixelAt(190, 39), 0xFFFFFFu);
}

TEST(GdiText, EscapementTurnsTheBaselineDown) {
    // Escapement 2700 with the text at the top of its cell: the column
    // runs down from the point and lies left of it.
    for (const char* face : {"@ＭＳ 明朝", "ＭＳ 明朝"}) {
        ImageDc dc(100, 200);
        dc.SetBkMode(TRANSPARENT);
        dc.SelectFont(Face(face, 40, 2700));
        dc.TextOut(60, 10, SJ("工事名"));
        Rect ink = InkBox(dc, 100, 200);
        EXPECT_LE(ink.right, 60) << face;
        EXPECT_GE(ink.left, 20) << face;
        EXPECT_GE(ink.top, 10) << face;
        EXPECT_LE(ink.bottom, 130) << face;
        EXPECT_GT(ink.Height(), 90) << face;
        EXPECT_LT(ink.Width(), 45) << face;
    }
    // The "@" face stands full-width characters upright: the ink of a
    // single upright "一" is wide and flat; turned with the baseline it
    // is tall and narrow.
    auto inkOfOne = [](const char* face) {
        ImageDc dc(100, 100);
        dc.SetBkMode(TRANSPARENT);
        dc.SelectFont(Face(face, 60, 2700));
        dc.TextOut(80, 10, SJ("一"));
        return InkBox(dc, 100, 100);
    };
    Rect upright = inkOfOne("@ＭＳ 明朝");
    Rect turned = inkOfOne("ＭＳ 明朝");
    EXPECT_GT(upright.Width(), upright.Height());
    EXPECT_GT(turned.Height(), turned.Width());
    // The long vowel mark turns with the baseline in a vertical face.
    ImageDc bar(100, 100);
    bar.SetBkMode(TRANSPARENT);
    bar.SelectFont(Face("@ＭＳ 明朝", 60, 2700));
    bar.TextOut(80, 10, SJ("ー"));
    Rect b = InkBox(bar, 100, 100);
    EXPECT_GT(b.Height(), b.Width());
}

TEST(GdiText, WatermarkSlantRisesToTheRight) {
    ImageDc dc(300, 200);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(Face("ＭＳ 明朝", 40, 300));
    dc.SetTextAlign(TA_BASELINE);
    dc.TextOut(20, 150, "SAMPLE");
    Rect ink = InkBox(dc, 300, 200);
    // Six half-width characters of 20 pixels at 30 degrees: the baseline
    // ends about 104 across and 60 up from the start.
    EXPECT_GT(ink.right, 115) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
    EXPECT_LT(ink.right, 150);
    EXPECT_LT(ink.top, 95);
    EXPECT_GT(ink.top, 50);
    EXPECT_LE(ink.bottom, 155);
    EXPECT_GT(ink.bottom, 140);
}

}  // namespace
}  // namespace qrx
