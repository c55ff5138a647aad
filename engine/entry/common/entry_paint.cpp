#include "engine/entry/common/entry_paint.h"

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

}  // namespace qrx::entry
