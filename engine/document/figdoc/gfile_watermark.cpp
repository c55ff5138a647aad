// Figure document: the "SAMPLE" watermark of a sample document.
#include "engine/document/figdoc/gfile.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

// Tiles grey text rising at 30 degrees (escapement counts tenths of a degree) in steps of 6000 by
// 4000 until the page is covered, then puts the old colour and font back.
void GFILE_DATA::DrawWatermark(qrx::Dc& dc) const {
    qrx::LogFont font;
    font.height = 1000;
    font.width = 0;
    font.escapement = 300;
    font.orientation = 0;
    font.weight = 700;
    font.charSet = qrx::SHIFTJIS_CHARSET;
    font.faceName = qrx::SJ("ＭＳ 明朝");
    const qrx::LogFont oldFont = dc.SelectFont(font);
    const qrx::ColorRef oldColor = dc.SetTextColor(qrx::Rgb(192, 192, 192));
    const int width = settings_[2];
    const int height = settings_[3];
    // A page of 11906 by 16838 gets two columns and five rows.
    for (int x = 0; x < width; x += 6000)
        for (int y = 0; y < height; y += 4000) dc.TextOut(x + 1000, y + 3000, "SAMPLE");
    dc.SetTextColor(oldColor);
    dc.SelectFont(oldFont);
}
