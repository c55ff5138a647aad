/*
 * Draws grid cells and passes status text to a registered receiver. DrawCellButton paints edges,
 * then the inside, then the caption through DrawCellCaption, so the fill cannot cover the text.
 */
#include "engine/common/ui/cell_draw.h"

#include <string>
#include <utility>

#include "platform/gdi/dc.h"

namespace {

constexpr qrx::ColorRef kWhite = 0xFFFFFF;
constexpr qrx::ColorRef kBlack = 0x000000;

// One sink for the whole program, made on first use and shared by the setter and SetStatusBarText.
StatusTextSink& Sink() {
    static StatusTextSink sink;
    return sink;
}

}  // namespace

void DrawCellCaption(qrx::Dc& dc, int x, int y, int width, int height, std::string_view text, bool centred) {
    int left = x + 1;
    if (centred) {
        const int d = (width - dc.GetTextExtent(text).cx) / 2;
        // Width 50 with text 30 wide starts at x + 10; text 60 wide gives -5 and starts at x + 1.
        left = x + (d < 1 ? 1 : d);
    }
    // Both forms stay inside the cell: a centred caption wider than its cell
    // would otherwise run into the neighbours.
    const qrx::Rect clip{x + 1, y + 1, x + width - 1, y + height - 1};
    dc.ExtTextOut(left, y + 2, qrx::ETO_CLIPPED, &clip, text);
}

void DrawCellButton(qrx::Dc& dc, int x, int y, int width, int height, const qrx::Brush* brush, bool sunken,
                    const char* text, bool centred) {
    const qrx::Pen topLeft = qrx::Pen::Solid(sunken ? kBlack : kWhite, 1);
    const qrx::Pen bottomRight = qrx::Pen::Solid(sunken ? kWhite : kBlack, 1);

    const qrx::Pen old = dc.SelectPen(topLeft);
    dc.MoveTo(x + width - 2, y);
    dc.LineTo(x, y);
    dc.LineTo(x, y + height - 1);
    dc.SelectPen(bottomRight);
    dc.MoveTo(x + width - 1, y);
    dc.LineTo(x + width - 1, y + height - 1);
    // GDI's LineTo leaves out its end point, so aiming at x - 1 still paints column x.
    dc.LineTo(x - 1, y + height - 1);
    dc.SelectPen(old);

    if (brush) dc.FillRect(qrx::Rect{x + 1, y + 1, x + width - 1, y + height - 1}, *brush);
    if (text) DrawCellCaption(dc, x, y, width, height, text, centred);
}

void SetStatusTextSink(StatusTextSink sink) { Sink() = std::move(sink); }

void SetStatusBarText(const char* text) {
    // A null text is passed on as an empty one.
    if (Sink()) Sink()(text ? std::string_view(text) : std::string_view());
}
