/*
 * Draws the entries of owner-drawn pattern lists, as a line sample or a bitmap depending on the
 * picture id kept as item data. A request enters through DrawBmpComboRequest, which finds the
 * control behind the window handle; DrawItem then picks one hook by the action bits, and the hooks
 * hand the entry to DrawBmpComboItem. A line sample is a temporary line figure that draws itself
 * in page units, scaled down to pixels.
 */
#include "engine/setup/common/bmp_combo.h"

#include <string>

#include "engine/common/ui/bitmap_items.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_line.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

// Page units per sample pixel: the thinnest patterned pen (15 units) is
// then one pixel wide with one-pixel pattern units, and a head eight
// widths long is eight pixels.
constexpr int kUnitsPerPixel = 15;
constexpr int kSampleMargin = 4;  // pixels left free at both ends

}  // namespace

int LineSampleStyle(int pictureId) {
    switch (pictureId) {
        case BMP_PEN_SOLID:
            return 0;
        case BMP_PEN_DOT:
            // The ids do not run in the order of the pen patterns: 7001 (dot) gives 2 while 7002
            // (dash) gives 1, so the id cannot simply be reduced by 7000.
            return 2;
        case BMP_PEN_DASH:
            return 1;
        case BMP_PEN_DASH_DOT:
            return 3;
        case BMP_PEN_DASH_DOT_DOT:
            return 4;
        case BMP_ENDS_NONE:
            return ARROW_NONE << 8;
        case BMP_ENDS_OPEN_FIRST:
            return ARROW_OPEN_FIRST << 8;
        case BMP_ENDS_OPEN_BOTH:
            return ARROW_OPEN_BOTH << 8;
        case BMP_ENDS_FILLED_FIRST:
            return ARROW_FILLED_FIRST << 8;
        case BMP_ENDS_FILLED_BOTH:
            return ARROW_FILLED_BOTH << 8;
        default:
            // DrawBmpComboItem tests for a negative answer to fall back to a bitmap; 0 is a valid
            // style, the solid pen.
            return -1;
    }
}

void DrawLineSample(qrx::Dc& dc, const qrx::Rect& rect, int style) {
    int saved = dc.SaveDC();
    // Filled and clipped before the mapping changes, because afterwards the same numbers would be
    // read as page units instead of pixels.
    dc.FillRect(rect, qrx::Brush::Solid(0xFFFFFF));
    dc.IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(kUnitsPerPixel, kUnitsPerPixel);
    dc.SetViewportExt(1, 1);
    dc.SetWindowOrg(0, 0);
    // Puts logical (0, 0) at the left edge on the middle row: a rectangle 24 pixels high with its
    // top at 10 gets its line at 22.
    dc.SetViewportOrg(rect.left, rect.top + rect.Height() / 2);

    GLIN_DATA line;
    GLIN_ATR* attr = line.LineAttr();
    attr->color = 0x000000;
    attr->width = kUnitsPerPixel;
    attr->style = style;
    attr->printColor = kNoPrintColor;
    attr->printWidth = kNoPrintWidth;
    // A sample 64 pixels wide leaves 64 - 2 * 4 = 56 pixels, so the line runs from unit 60 to unit
    // (4 + 56) * 15 = 900.
    const int length = rect.Width() - 2 * kSampleMargin;
    line.SetEnds(qrx::Point{kSampleMargin * kUnitsPerPixel, 0},
                 qrx::Point{(kSampleMargin + length) * kUnitsPerPixel, 0});
    // This rectangle reaches a full item height above and below the line; the clip set above keeps
    // the output inside the item.
    line.Draw(
        dc, 0,
        qrx::Rect{0, -rect.Height() * kUnitsPerPixel, rect.Width() * kUnitsPerPixel, rect.Height() * kUnitsPerPixel});
    dc.RestoreDC(saved);
}

void DrawBmpComboItem(qrx::ListControlBase& owner, const qrx::DrawItem& item, qrx::Dc& dc) {
    const int style = LineSampleStyle(int(item.itemData));
    if (style < 0) {
        DrawBitmapItem(owner, item, dc);
        return;
    }
    const qrx::Rect& r = item.rect;
    // The sample paints just the left part, so the text part has to be cleared here.
    dc.FillRect(r, qrx::Brush::Solid(0xFFFFFF));
    DrawLineSample(dc, qrx::Rect{r.left, r.top, r.left + kLineSampleWidth, r.bottom}, style);

    // A negative id stands for no list row and must not be looked up; the text in the request then
    // serves.
    std::string text = item.itemId >= 0 ? owner.GetString(item.itemId) : std::string();
    if (text.empty()) text = item.text;
    const std::string shown = qrx::SJ("（") + text + qrx::SJ("）");
    int saved = dc.SaveDC();
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SetTextColor(0x000000);
    dc.SetTextAlign(qrx::TA_LEFT | qrx::TA_TOP);
    qrx::Size ext = dc.GetTextExtent(shown);
    // Also the left edge of the inversion below, so the sample stays black on white in a selected
    // entry.
    const int x = r.left + kLineSampleWidth;
    dc.TextOut(x, r.top + (r.Height() - ext.cy) / 2, shown);
    dc.RestoreDC(saved);
    // The chosen entry of the open list stands out as the system shows it.
    if (item.state & qrx::DrawItem::kSelected) dc.InvertRect(qrx::Rect{x, r.top, r.right, r.bottom});
}

TBmpCombo::TBmpCombo(qrx::Window* parent, int resourceId) : qrx::ComboBoxControl(parent, resourceId) {}

TBmpCombo::~TBmpCombo() = default;

int TBmpCombo::AddItem(std::string_view cp932Text, int pictureId) {
    int i = AddString(cp932Text);
    // A negative index means the string was not added, so there is no item to attach the picture
    // to.
    if (i >= 0) SetItemData(i, pictureId);
    return i;
}

void TBmpCombo::DrawItem(const qrx::DrawItem& item, qrx::Dc& dc) {
    // A request with several action bits is painted once, by the first branch that matches.
    if (item.action & qrx::DrawItem::kDrawEntire)
        ODADrawEntire(item, dc);
    else if (item.action & qrx::DrawItem::kSelect)
        ODASelect(item, dc);
    else if (item.action & qrx::DrawItem::kFocus)
        ODAFocus(item, dc);
}

void TBmpCombo::ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc) { DrawBmpComboItem(*this, item, dc); }
void TBmpCombo::ODAFocus(const qrx::DrawItem& item, qrx::Dc& dc) { DrawBmpComboItem(*this, item, dc); }
// Repainting in full also takes back the inversion of a line sample that is no longer selected,
// since the white fill covers it.
void TBmpCombo::ODASelect(const qrx::DrawItem& item, qrx::Dc& dc) { DrawBmpComboItem(*this, item, dc); }

bool DrawBmpComboRequest(const qrx::DrawItem& item, qrx::Dc& dc) {
    // The cast gives null for a null pointer as well as for a window of another class.
    auto* combo = dynamic_cast<TBmpCombo*>(qrx::WindowFromHandle(item.hwndItem));
    if (!combo) return false;
    combo->DrawItem(item, dc);
    return true;
}
