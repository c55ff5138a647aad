// Owner-drawn items: the colour swatch, the font sample and the bitmap list
// items, checked by their drawing calls and a few pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/common/ui/bitmap_items.h"
#include "engine/common/ui/color_button.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "platform/cp932.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"

namespace {

using qrx::SJ;

// Tests the drawing of owner-drawn dialog parts in two ways. A recording device context turns the
// drawing calls into lines of text, which pin their order and coordinates; an image context really
// draws, and a few pixels confirm the result. The tests go from bare drawing functions to buttons
// inside a created dialog, and then to list items whose bitmaps are loaded from files the fixture
// writes.
std::vector<std::string> Lines(const qrx::RecordingDc& dc) { return dc.Lines(); }

TEST(OwnerDrawTest, SwatchIsAThickBlackFrameAroundTheColour) {
    qrx::RecordingDc dc;
    DrawColorSwatch(dc, qrx::Rect{10, 5, 50, 25}, 0x00FF00);
    // The frame runs 2 inside the item with a pen 3 wide, so on the left it covers 11 to 13 and
    // the colour starts right after it at 14, which is 4 inside the item.
    EXPECT_EQ(Lines(dc), (std::vector<std::string>{"SaveDC", "SelectPen 0,3,0x000000", "Rectangle 12,7,48,23",
                                                   "FillRect 14,9,46,21 solid,0x00FF00", "RestoreDC 1"}));

    qrx::ImageDc img(60, 30);
    DrawColorSwatch(img, qrx::Rect{10, 5, 50, 25}, 0x00FF00);
    EXPECT_EQ(img.PixelAt(30, 15), 0x00FF00u);  // inside
    EXPECT_EQ(img.PixelAt(12, 15), 0x000000u);  // on the frame
    EXPECT_EQ(img.PixelAt(5, 2), 0xFFFFFFu);    // outside the item
}

TEST(OwnerDrawTest, SampleTextIsCentredBothWays) {
    qrx::LogFont f;
    f.faceName = SJ("ＭＳ 明朝");
    f.height = -240;  // 12 point in twips
    const qrx::Rect item{0, 0, 240, 80};
    qrx::ImageDc img(240, 80);
    // Grey first, so the white found in the corner must come from DrawFontSample.
    img.FillRect(item, qrx::Brush::Solid(0x808080));
    DrawFontSample(img, item, f, 0x0000FF);
    EXPECT_EQ(img.PixelAt(2, 2), 0xFFFFFFu);  // white ground
    // Starts as an empty box: the first pixel that is not white replaces all four bounds, and
    // right stays -1 if nothing was drawn.
    int left = 240, right = -1, top = 80, bottom = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x)
            if (img.PixelAt(x, y) != 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, 120, 4);
    EXPECT_NEAR((top + bottom) / 2.0, 40, 6);
    EXPECT_GT(right - left, 60);  // a line of eight characters

    qrx::RecordingDc dc;
    DrawFontSample(dc, item, f, 0x0000FF);
    std::string text = dc.Text();
    // Mode 6 is MM_TWIPS, in which a height of -240 means 12 points whatever the resolution.
    // Background mode 1 is transparent.
    EXPECT_NE(text.find("SetMapMode 6"), std::string::npos);
    EXPECT_NE(text.find("SetBkMode 1"), std::string::npos);
    EXPECT_NE(text.find("SetTextColor 0x0000FF"), std::string::npos);
    EXPECT_NE(text.find(qrx::Cp932ToUtf8(FontSampleText())), std::string::npos);
    EXPECT_EQ(FontSampleText(), SJ("Aa12あい漢字"));
}

class OwnerDrawnButtonTest : public DlgTest {};

TEST_F(OwnerDrawnButtonTest, DrawRequestsReachTheButtonsOfTheDialog) {
    std::string err;
    ASSERT_TRUE(qrx::AddResourceText("dlg_buttons",
                                     "dialog 10 100 50\n"
                                     "  button 201 \"\" 5 5 40 14 ownerdraw\n"
                                     "  button 202 \"\" 50 5 40 30 ownerdraw\n"
                                     "  button 1 \"OK\" 5 30 40 14 default\n"
                                     "end\n",
                                     &err))
        << err;
    qrx::Dialog dlg(Owner(), 10, "dlg_buttons");
    auto* swatch = new TColorButton(&dlg, 201, 0x123456);
    auto* sample = new TSampleFontStatic(&dlg, 202);
    ASSERT_TRUE(dlg.Create());
    swatch->SetColor(0x00FFFF);
    EXPECT_EQ(swatch->GetColor(), 0x00FFFFu);
    swatch->ChangeColor(0xFF0000);
    // The last of four colours given to the swatch, and the one the drawing below must use.
    swatch->GetColor() = 0xFF00FF;  // the colour is held by reference
    qrx::LogFont f;
    f.height = -200;
    sample->SetLogFont(f);
    sample->SetColor(0x0000FF);

    // Focus and selection requests must repaint the content just as a full draw does. The
    // rectangle is 40 by 20, so the fill, 4 inside it, is 4,4,36,16.
    for (unsigned action : {qrx::DrawItem::kDrawEntire, qrx::DrawItem::kFocus, qrx::DrawItem::kSelect}) {
        qrx::DrawItem item;
        item.action = action;
        item.hwndItem = swatch->Handle();
        item.rect = qrx::Rect{0, 0, 40, 20};
        qrx::RecordingDc dc;
        EXPECT_TRUE(DrawOwnerDrawnButton(item, dc));
        EXPECT_NE(dc.Text().find("FillRect 4,4,36,16 solid,0xFF00FF"), std::string::npos) << action;

        // The request differs from the one above in the window handle alone, by which the drawing
        // finds its control.
        item.hwndItem = sample->Handle();
        qrx::RecordingDc sdc;
        EXPECT_TRUE(DrawOwnerDrawnButton(item, sdc));
        EXPECT_NE(sdc.Text().find("SetTextColor 0x0000FF"), std::string::npos) << action;
        EXPECT_NE(sdc.Text().find(",-200,"), std::string::npos) << action;
    }
    qrx::DrawItem other;
    other.hwndItem = dlg.ItemHandle(1);
    qrx::RecordingDc dc;
    EXPECT_FALSE(DrawOwnerDrawnButton(other, dc));
    EXPECT_TRUE(dc.Lines().empty());
    dlg.Destroy();
}

// Provides two bitmap resources, 7000 good and 7001 damaged, and a list box under the owner
// window, which therefore has to be created first by the base.
class BitmapItemTest : public DlgTest {
protected:
    // A bitmap file of 8 x 4 red pixels, and a damaged one.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        qrx::Dib d = qrx::Dib::Create(8, 4, 24);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) d.SetPixel(x, y, 0x0000FF);
        std::string packed = qrx::WritePackedDib(d);
        // A bitmap file has a 14-byte header, BM and 12 more bytes, before the packed bitmap. The
        // 12 are left zero here, and the loader still accepts the file.
        std::string file = "BM" + std::string(12, '\0') + packed;
        WriteLinux(Root() + "/red.bmp", file);
        WriteLinux(Root() + "/bad.bmp", "BM" + std::string(20, '\x7f'));
        std::string err;
        ASSERT_TRUE(qrx::AddResourceText(
            "dlg_bitmaps", "bitmap 7000 \"" + Root() + "/red.bmp\"\n" + "bitmap 7001 \"" + Root() + "/bad.bmp\"\n",
            &err))
            << err;
        list = new qrx::ListBoxControl(owner.get(), 55, 0, 0, 120, 80, qrx::LBS_NOTIFY);
        ASSERT_TRUE(list->Create());
    }
    // Takes a host path, not a drive path as WriteFile does. The temporary stream closes at the
    // end of the statement, so the file is complete when the resource is loaded.
    static void WriteLinux(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    qrx::ListBoxControl* list = nullptr;
};

TEST_F(BitmapItemTest, BitmapAtItsWidthAndTheTextInBrackets) {
    // The blit goes to the item's corner with the bitmap's own width and the item's height, 44 -
    // 20 = 24. With no bitmap, an unknown number or a damaged file a 1 by 1 bitmap is drawn
    // instead and takes up one column.
    const struct {
        const char* name;
        std::intptr_t data;
        const char* blit;
    } cases[] = {
        {"bitmap resource", 7000, "StretchDIBits 4,20,8,24 0,0,8,4 8x4x24 0xCC0020"},
        {"no bitmap", 0, "StretchDIBits 4,20,1,24 0,0,1,1 1x1x24 0xCC0020"},
        {"missing resource", 7999, "StretchDIBits 4,20,1,24 0,0,1,1 1x1x24 0xCC0020"},
        {"damaged file", 7001, "StretchDIBits 4,20,1,24 0,0,1,1 1x1x24 0xCC0020"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->ClearList();
        list->AddString(SJ("実線"));
        list->SetItemData(0, c.data);
        qrx::DrawItem item;
        item.ctlType = 3;
        item.itemId = 0;
        item.itemData = c.data;
        item.rect = qrx::Rect{4, 20, 124, 44};
        qrx::RecordingDc dc;
        DrawBitmapItem(*list, item, dc, "dlg_bitmaps");
        const std::string shown = SJ("（実線）");
        // The text starts right after the bitmap, at 4 + 8 = 12 or 4 + 1 = 5, and is centred in
        // the item's height: a text 16 high would start at 20 + (24 - 16) / 2 = 24.
        int width = c.data == 7000 ? 8 : 1;
        int y = 20 + (24 - dc.GetTextExtent(shown).cy) / 2;
        ASSERT_EQ(dc.Lines().size(), 5u);
        EXPECT_EQ(dc.Lines()[0], c.blit);
        EXPECT_EQ(dc.Lines()[3], "TextOut " + std::to_string(4 + width) + "," + std::to_string(y) + " \"" +
                                     qrx::Cp932ToUtf8(shown) + "\"");
    }
    ASSERT_TRUE(LoadBitmapResource("dlg_bitmaps", 7000).has_value());
    EXPECT_FALSE(LoadBitmapResource("dlg_bitmaps", 7001).has_value());
    EXPECT_FALSE(LoadBitmapResource("dlg_bitmaps", 7002).has_value());
}

TEST_F(BitmapItemTest, BitmapIsStretchedToTheItemHeight) {
    list->AddString("x");
    qrx::DrawItem item;
    item.itemId = 0;
    item.itemData = 7000;
    item.rect = qrx::Rect{0, 0, 100, 16};
    qrx::ImageDc img(100, 16);
    DrawBitmapItem(*list, item, img, "dlg_bitmaps");
    // The source has 4 rows, so red in row 15 shows the stretch to 16. Column 8 is past the
    // bitmap, whose width is not stretched.
    EXPECT_EQ(img.PixelAt(0, 0), 0x0000FFu);
    EXPECT_EQ(img.PixelAt(7, 15), 0x0000FFu);
    EXPECT_NE(img.PixelAt(8, 0), 0x0000FFu);
}

}  // namespace
