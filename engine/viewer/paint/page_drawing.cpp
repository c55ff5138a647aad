/*
 * Paints the parts of a page on a context whose mapping the caller has already set: surroundings,
 * layers, attachment panel, grid and dotted frame. Sizes, clip and layers come in as arguments,
 * while the seals come from the document's and the editing seal lists. Order matters within the
 * functions, because later fills and layers cover earlier ones.
 */
#include "engine/viewer/paint/page_drawing.h"

#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/attachments.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/paint/view_math.h"
#include "platform/gdi/dc.h"

void DrawPageSurroundings(qrx::Dc& dc, qrx::Size page, const qrx::Rect& r, qrx::ColorRef margin) {
    const int w = page.cx, h = page.cy;
    const qrx::Brush shadow = qrx::Brush::Solid(ShadowColour(margin));
    dc.FillRect({0, 0, w, h}, qrx::Brush::Solid(kPageColour));
    const qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Solid(0x000000));
    if (w < r.right) {
        dc.FillRect({w, r.top, r.right, r.bottom}, qrx::Brush::Solid(margin));
        // The strip starts kShadowWidth below the page's top, which makes the shadow look shifted;
        // the margin has to be filled first or it would cover it.
        dc.FillRect({w, kShadowWidth, w + kShadowWidth, h + kShadowWidth}, shadow);
        dc.MoveTo(w, 0);
        dc.LineTo(w, h);
    }
    if (h < r.bottom) {
        // This also wipes the foot of the right-hand shadow below h; the next strip reaches to w +
        // kShadowWidth and paints that corner again.
        dc.FillRect({r.left, h, r.right, r.bottom}, qrx::Brush::Solid(margin));
        dc.FillRect({kShadowWidth, h, w + kShadowWidth, h + kShadowWidth}, shadow);
        dc.MoveTo(0, h);
        dc.LineTo(w, h);
    }
    dc.SelectPen(oldPen);
}

void DrawPageLayers(qrx::Dc& dc, const PageLayers& layers, const qrx::Rect& clip) {
    // The mode is not put back, so the caller's context stays transparent afterwards.
    dc.SetBkMode(qrx::TRANSPARENT);
    if (layers.watermark && layers.form) layers.form->DrawWatermark(dc);
    if (layers.form && layers.form->List1()) layers.form->List1()->Draw(dc, clip, 0);
    if (layers.withData && layers.data && layers.data->List1()) layers.data->List1()->Draw(dc, clip, 0);
    GetDocumentSealList().DrawPage(dc, layers.sealPage);
    GetEditingSealList().DrawPage(dc, layers.sealPage);
}

void DrawAttachmentPanel(qrx::Dc& dc, const qrx::Rect& area, std::uintptr_t icon, std::string_view name,
                         qrx::ColorRef margin) {
    dc.FillRect(area, qrx::Brush::Solid(margin));
    const int oldMode = dc.SetBkMode(qrx::TRANSPARENT);
    // Without an icon only the sheet is left out; the name is still written at its usual place.
    if (icon != 0) {
        // The file type's picture: a sheet with the type's extension.
        const qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Solid(0x000000));
        const qrx::Brush oldBrush = dc.SelectBrush(qrx::Brush::Solid(0xFFFFFF));
        dc.Rectangle(20, 20, 52, 52);
        dc.SelectBrush(oldBrush);
        dc.SelectPen(oldPen);
        const std::string type = AttachmentIconType(icon);
        if (!type.empty()) dc.TextOut(23, 28, type.substr(0, 4));
    }
    dc.TextOut(20, 60, name);
    dc.SetBkMode(oldMode);
}

void DrawGridPlan(qrx::Dc& dc, const GridPlan& plan, const qrx::Rect& clip) {
    if (!plan.shown) return;
    if (plan.lines) {
        const qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Solid(plan.colour));
        for (int y : plan.ys) {
            dc.MoveTo(clip.left, y);
            dc.LineTo(clip.right, y);
        }
        for (int x : plan.xs) {
            dc.MoveTo(x, clip.top);
            dc.LineTo(x, clip.bottom);
        }
        dc.SelectPen(oldPen);
        return;
    }
    // The clip is not applied to dots, so the plan's coordinates must already lie inside it.
    for (int y : plan.ys)
        for (int x : plan.xs) dc.SetPixel(x, y, plan.colour);
}

void DrawDottedDeviceRect(qrx::Dc& dc, const qrx::Rect& r) {
    constexpr qrx::ColorRef kBlack = 0x000000;
    // The pattern follows the device coordinate and not the distance from the corner: from x = 101
    // it sets 101, skips 102 and 103 and goes on at 104. Each edge stops short of its end corner,
    // which the next edge starts with, and the right and bottom coordinates themselves are drawn
    // on.
    for (int x = r.left; x < r.right; ++x)
        if (!(x & 2)) dc.SetPixel(x, r.top, kBlack);
    for (int y = r.top; y < r.bottom; ++y)
        if (!(y & 2)) dc.SetPixel(r.right, y, kBlack);
    for (int x = r.right; x > r.left; --x)
        if (!(x & 2)) dc.SetPixel(x, r.bottom, kBlack);
    for (int y = r.bottom; y > r.top; --y)
        if (!(y & 2)) dc.SetPixel(r.left, y, kBlack);
}
