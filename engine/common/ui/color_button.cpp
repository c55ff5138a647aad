/*
 * Paints the colour swatch and the font sample of the setup dialogs. A dialog hands its draw
 * request to DrawOwnerDrawnButton, which finds the control by its window handle and lets it draw
 * by the action asked for. Both painters work between SaveDC and RestoreDC, so pen, font and map
 * mode do not stay behind in the caller's context.
 */
#include "engine/common/ui/color_button.h"

#include "platform/cp932.h"
#include "platform/gdi/dc.h"

void TOwnerDrawnButton::DrawOwnerItem(const qrx::DrawItem& item, qrx::Dc& dc) {
    // One request leads to one drawing: with several action bits set, the entire draw wins, then
    // focus.
    if (item.action & qrx::DrawItem::kDrawEntire)
        ODADrawEntire(item, dc);
    else if (item.action & qrx::DrawItem::kFocus)
        ODAFocus(item, dc);
    else if (item.action & qrx::DrawItem::kSelect)
        ODASelect(item, dc);
}

bool DrawOwnerDrawnButton(const qrx::DrawItem& item, qrx::Dc& dc) {
    auto* b = dynamic_cast<TOwnerDrawnButton*>(qrx::WindowFromHandle(item.hwndItem));
    if (!b) return false;
    b->DrawOwnerItem(item, dc);
    return true;
}

TColorButton::TColorButton(qrx::Window* parent, int resourceId, qrx::ColorRef color)
    : TOwnerDrawnButton(parent, resourceId), color_(color) {}

TColorButton::~TColorButton() = default;

void TColorButton::SetColor(qrx::ColorRef color) {
    color_ = color;
    // Before the window exists the colour is just kept; the first draw reads it.
    if (IsCreated()) Invalidate(false);
}

void TColorButton::ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc) { DrawColorSwatch(dc, item.rect, color_); }

TSampleFontStatic::TSampleFontStatic(qrx::Window* parent, int resourceId) : TOwnerDrawnButton(parent, resourceId) {}

TSampleFontStatic::~TSampleFontStatic() = default;

void TSampleFontStatic::ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc) {
    DrawFontSample(dc, item.rect, font_, color_);
}

void DrawColorSwatch(qrx::Dc& dc, const qrx::Rect& r, qrx::ColorRef color) {
    int saved = dc.SaveDC();
    dc.SelectPen(qrx::Pen::Solid(0x000000, 3));
    dc.Rectangle(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    dc.FillRect(qrx::Rect{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, qrx::Brush::Solid(color));
    dc.RestoreDC(saved);
}

const std::string& FontSampleText() { return qrx::SJ("Aa12あい漢字"); }

void DrawFontSample(qrx::Dc& dc, const qrx::Rect& r, const qrx::LogFont& font, qrx::ColorRef color) {
    int saved = dc.SaveDC();
    // Filled before the map mode changes, as the rectangle is still in device units.
    dc.FillRect(r, qrx::Brush::Solid(0xFFFFFF));
    dc.SetMapMode(qrx::MM_TWIPS);
    qrx::Rect lr = dc.DPtoLP(r);  // y grows upwards in twips
    dc.SelectFont(font);
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SetTextColor(color);
    dc.SetTextAlign(qrx::TA_CENTER | qrx::TA_TOP);
    qrx::Size ext = dc.GetTextExtent(FontSampleText());
    int cx = (lr.left + lr.right) / 2;
    // With y growing upwards, half the height is added: a rectangle from 0 to -600 and a text 240
    // high give -300 + 120 = -180, which leaves 180 above and below.
    int top = (lr.top + lr.bottom) / 2 + ext.cy / 2;
    dc.TextOut(cx, top, FontSampleText());
    dc.RestoreDC(saved);
}
