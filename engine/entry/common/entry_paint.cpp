/*
 * Works out the two cell colours that depend on user settings, measures text off screen, and draws
 * lines and row buttons on a device the caller supplies. The button helpers place everything from
 * the row's top y, so a caller passes the same y for a whole row. They can leave the text colour
 * changed, so a caller sets its own before drawing text.
 */
#include "engine/entry/common/entry_paint.h"

#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/gdi/image_dc.h"

namespace qrx::entry {

qrx::ColorRef HighlightColour() { return GetStrongHighlight() ? qrx::Rgb(255, 255, 0) : qrx::Rgb(255, 255, 192); }

qrx::ColorRef FixedColour() {
    qrx::ColorRef c = qrx::Rgb(192, 220, 192);
    GetFixedCellColor(c);
    return c;
}

int TextWidth(const qrx::LogFont& font, std::string_view text) {
    // One pixel is enough, since the image only carries the font for measuring.
    qrx::ImageDc dc(1, 1);
    dc.SelectFont(font);
    return dc.GetTextExtent(text).cx;
}

void Line(qrx::Dc& dc, int x0, int y0, int x1, int y1, qrx::ColorRef c, int width) {
    const qrx::Pen old = dc.SelectPen(qrx::Pen::Solid(c, width));
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
    dc.SelectPen(old);
}

void PaintMarker(qrx::Dc& dc, int x, int y, int width, int cellH, bool on, qrx::ColorRef colour, const char* letter) {
    const qrx::Brush b = qrx::Brush::Solid(on ? colour : kGrid);
    DrawCellButton(dc, x, y + 1, width, cellH, &b, true, nullptr, false);
    // An unlit marker stops here with font and text colour untouched.
    if (!on) return;
    dc.SelectFont(GetUiBoldFont());
    // White goes down first, one pixel right and below, and black over it, which gives the letter
    // a light edge.
    dc.SetTextColor(kWhite);
    DrawCellCaption(dc, x + 1, y + 3, width, cellH, letter, false);
    dc.SetTextColor(0);
    DrawCellCaption(dc, x, y + 2, width, cellH, letter, false);
    dc.SelectFont(GetUiFont());
}

void PaintHiddenRow(qrx::Dc& dc, int y, int cellH, int valueX, int right) {
    const qrx::Brush g = qrx::Brush::Solid(qrx::Rgb(128, 128, 128));
    DrawCellButton(dc, 3, y + 1, valueX - 3, cellH, &g, true, nullptr, false);
    const qrx::Brush h = qrx::Brush::Solid(HighlightColour());
    DrawCellButton(dc, valueX, y + 1, right, cellH, &h, true, nullptr, false);
}

void PaintNameButton(qrx::Dc& dc, int x, int y, int width, int cellH, qrx::ColorRef colour, std::string_view name) {
    const qrx::Brush nb = qrx::Brush::Solid(colour);
    DrawCellButton(dc, x, y + 1, width, cellH, &nb, true, nullptr, false);
    dc.SetTextColor(kWhite);
    DrawCellCaption(dc, x, y + 1, width, cellH, name, false);
}

}  // namespace qrx::entry
