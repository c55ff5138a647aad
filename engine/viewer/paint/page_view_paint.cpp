// Painting of the page view: the window's paint handler, the page drawn
// into a foreign device context, the mapping, the grid and the drag band.
#include <algorithm>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_select.h"
#include "engine/document/figures/text_layout.h"
#include "engine/document/mail/confirmation.h"
#include "engine/document/package/package.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/paint/page_drawing.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/paint/view_math.h"
#include "engine/viewer/view/page_view.h"
#include "platform/gdi/dc.h"
#include "platform/metafile/metafile.h"

// Nonzero for a list form, whose data pages may outnumber its form pages; the page steps and the
// page count depend on it.
uint8_t ListFormFlag = 0;
// 1 means the notice waits for a paint, 2 that it was handed to the timer, and 0 that none is
// pending. Only 1 makes a paint act on it.
uint8_t ConfirmationNoticePending = 0;

namespace {

// Past this the page's surroundings are not drawn into a foreign context.
constexpr int kForeignLimit = 30000;

// Rectangles that do not meet give right below left or bottom below top, not a zero rectangle.
qrx::Rect Intersect(const qrx::Rect& a, const qrx::Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

qrx::Rect Offset(const qrx::Rect& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool PageShown(int kind) { return kind == 0 || kind == 2; }

// Once per document, after its first paint. A box opened inside a paint
// would hold the window's drawing under it (its bars stay blank until the
// box goes), so a view on the screen shows it once the paint is done.
void ShowPendingConfirmationNotice(TGWinMain& view) {
    if (ConfirmationNoticePending != 1) return;
    if (view.IsCreated()) {
        // Moved on before the timer is set, so another paint in the meantime does not set it
        // again.
        ConfirmationNoticePending = 2;
        view.SetTimer(kConfirmationTimerId, 0);
        return;
    }
    // Cleared before the box opens, since a paint during the box would otherwise find 1 and open a
    // second one.
    ConfirmationNoticePending = 0;
    ShowConfirmationNotice(view.Handle());
}

// The name of the attachment at a display position.
std::string AttachmentName(int displayIndex) {
    const PackageState& p = Package();
    // A display position goes through AttachmentOrder to an index into KDocAry, and a miss in
    // either gives an empty name. With the order 2, 0, 1, position 0 names attachment 2.
    if (displayIndex < 0 || size_t(displayIndex) >= p.AttachmentOrder.size()) return {};
    const size_t index = p.AttachmentOrder[size_t(displayIndex)];
    return index < p.KDocAry.size() ? p.KDocAry[index].name : std::string();
}

void PlayDisplayPicture(qrx::Dc& dc, qrx::Size client) {
    if (DisplayPicture.empty()) return;
    // The saved state also undoes whatever mapping, pen or text settings the metafile's own
    // records leave behind.
    dc.SaveDC();
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetViewportOrg(0, 0);
    if (client.cx > 0 && client.cy > 0) dc.SetViewportExt(client.cx, client.cy);
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SelectPen(qrx::Pen::Solid(0x000000));
    const std::string_view bits(reinterpret_cast<const char*>(DisplayPicture.data()), DisplayPicture.size());
    qrx::PlayMetafile(dc, bits);
    dc.RestoreDC(-1);
}

}  // namespace

void TGWinMain::PrepareDC(qrx::Dc& dc) {
    // An extent of 0 cannot map a page, so the zoom has to be set up before the extents are used.
    if (ViewportExtX == 0 || ViewportExtY == 0) SetZoom(0);
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(kPageUnitsPerInch, kPageUnitsPerInch);
    dc.SetViewportExt(ViewportExtX, ViewportExtY);
    const int h = Scroller ? Scroller->XPos : 0, v = Scroller ? Scroller->YPos : 0;
    // Scrolling moves the origin the opposite way: XPos 3 puts it at -3 * kScrollUnit. Without a
    // scroller it stays at 0.
    dc.SetViewportOrg(-kScrollUnit * h, -kScrollUnit * v);
}

qrx::Size TGWinMain::PagePixels(qrx::Dc& dc) const {
    if (!FormDoc) return {0, 0};
    // Taking differences cancels the scroll origin, so the size is the same at any scroll
    // position. The context must have been through PrepareDC first.
    const qrx::Rect r = dc.LPtoDP(qrx::Rect{0, 0, FormDoc->PageSetting(3), FormDoc->PageSetting(4)});
    return {r.right - r.left, r.bottom - r.top};
}

void TGWinMain::OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) { Paint(dc, erase, rect); }

void TGWinMain::Paint(qrx::Dc& dc, bool /*erase*/, const qrx::Rect& rect) {
    const int displayMode = GetEngineState().displayMode;
    // The display mode goes before everything else, and the panel before the picture: mode 6 has
    // bits 2 and 4 set and shows the panel.
    if (displayMode & 5) {
        PaintDropPanel(dc, rect);
        return;
    }
    if (displayMode & 2) {
        dc.FillRect(rect, qrx::Brush::Solid(kPageColour));
        // The picture is fitted to the whole client area and not to the invalid part, so a partial
        // repaint draws it at the same scale.
        const qrx::Rect client = IsCreated() ? GetClientRect() : rect;
        PlayDisplayPicture(dc, {client.Width(), client.Height()});
        return;
    }
    if (PrintingFlag) {
        dc.FillRect(rect, qrx::Brush::Solid(kPageColour));
        return;
    }
    if (ShownKind < 0) return;
    if (ShownKind == 1) {
        DrawAttachmentPanel(dc, rect, AttachmentIcon, AttachmentName(CurrentDocument), MarginColour());
        return;
    }
    if (!PageShown(ShownKind) || ScrollInProgress) return;

    // The invalid area in the scrolled pixels of the page.
    const int hs = kScrollUnit * (Scroller ? Scroller->XPos : 0);
    const int vs = kScrollUnit * (Scroller ? Scroller->YPos : 0);
    const qrx::Rect r = Offset(rect, hs, vs);

    PrepareDC(dc);
    const qrx::Size page = PagePixels(dc);
    // The page mapping was needed only to measure the page. MM_TEXT keeps the scrolled viewport
    // origin, which is why r was shifted: with a scroll of 40 pixels, window pixel 10 is page
    // pixel 50.
    dc.SetMapMode(qrx::MM_TEXT);
    DrawPageSurroundings(dc, page, r, MarginColour());
    // The grid goes under the layers and is cut to the page, so it stays off the margin.
    if (const SysSettings* s = GetSysSettings(); s && s->coloredDisplay != 0)
        DrawGrid(dc, Intersect(r, {0, 0, page.cx, page.cy}));

    // Back to page units, which the figures are drawn in.
    PrepareDC(dc);
    PageLayers layers;
    layers.form = FormDoc;
    layers.data = DataDoc;
    // Layout mode leaves the data layer out on the screen only; DrawPageTo draws it regardless.
    layers.withData = !LayoutMode;
    layers.watermark = Package().SampleMark != 0;
    layers.sealPage = DataDoc ? DataDoc->GetCurrentPage() : 0;
    // The clip is the unshifted paint rectangle, because the layers expect device units.
    DrawPageLayers(dc, layers, rect);

    // The notice waits for the first paint of the document.
    ShowPendingConfirmationNotice(*this);

    // The drag band goes on top of the finished page. Negative TrackEdges gives a dotted
    // rectangle, a positive value tracks through the active layer's list, and 0 moves the single
    // TrackFigure.
    if (TrackState == 2) {
        if (TrackEdges < 0) {
            DrawDottedRect(dc, TrackOrigin, TrackSize);
        } else {
            const qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Solid(0x000000));
            // R2_NOT inverts the pixels beneath, so drawing the same band a second time removes
            // it.
            const int oldRop = dc.SetROP2(qrx::R2_NOT);
            const bool shift = (TrackFlags & 1) != 0;
            if (TrackEdges > 0) {
                if (ActiveDoc && ActiveDoc->List1())
                    ActiveDoc->List1()->DrawTracking(dc, TrackSize, TrackEdges, shift);
            } else if (TrackFigure) {
                TrackFigure->DrawMoveBand(dc, TrackSize, 0, shift);
            }
            dc.SetROP2(oldRop);
            dc.SelectPen(oldPen);
        }
    }
}

void TGWinMain::DrawPageTo(qrx::Dc& dc, int wx, int wy, int vx, int vy) {
    // The viewport origin is left alone, so a caller can use it to place the page; the view's
    // scroll position plays no part.
    auto map = [&] {
        dc.SetMapMode(qrx::MM_ANISOTROPIC);
        dc.SetWindowExt(wx, wy);
        dc.SetViewportExt(vx, vy);
        dc.SetWindowOrg(0, 0);
    };
    map();
    const qrx::Rect limit{0, 0, kForeignLimit, kForeignLimit};
    if (ShownKind == 1) {
        DrawAttachmentPanel(dc, limit, AttachmentIcon, AttachmentName(CurrentDocument), MarginColour());
        return;
    }
    if (!PageShown(ShownKind) || ScrollInProgress) return;
    const qrx::Size page = FormDoc ? qrx::Size{FormDoc->PageSetting(3), FormDoc->PageSetting(4)} : qrx::Size{};
    DrawPageSurroundings(dc, page, limit, MarginColour());
    map();

    // Text is laid out as on the view's screen, whatever the target.
    ViewMeasureDc measure(IsCreated() ? GetClientRect() : qrx::Rect{});
    qrx::Dc* const oldMeasure = TextMeasureDC;
    // This points at a local object, so the old pointer must be put back before the function
    // returns.
    TextMeasureDC = &measure;
    PageLayers layers;
    layers.form = FormDoc;
    layers.data = DataDoc;
    layers.withData = true;
    layers.watermark = Package().SampleMark != 0;
    layers.sealPage = DataDoc ? DataDoc->GetCurrentPage() : 0;
    // The limit is in logical units and the layers want device units; an axis mapped the other way
    // round would swap the edges, hence Normalized.
    DrawPageLayers(dc, layers, dc.LPtoDP(limit).Normalized());
    TextMeasureDC = oldMeasure;
    ShowPendingConfirmationNotice(*this);
}

void TGWinMain::ShownGridSettings(GViewSettings& out) const {
    if (!ActiveDoc) return;
    ActiveDoc->GetViewSettings(out);
    // A negative choice keeps the document's own bit, 0 clears it and a positive one sets it. With
    // flags 3 and GridShownChoice 0 the result is 2: the grid is hidden but snapping stays on.
    if (GridShownChoice >= 0) out.displayFlags = (out.displayFlags & ~1) | (GridShownChoice ? 1 : 0);
    if (GridSnapChoice >= 0) out.displayFlags = (out.displayFlags & ~2) | (GridSnapChoice ? 2 : 0);
}

void TGWinMain::DrawGrid(qrx::Dc& dc, const qrx::Rect& clip) {
    if (!ActiveDoc) return;
    GViewSettings grid;
    ShownGridSettings(grid);
    // Plan and drawing share one clip in pixels, so the context must be in MM_TEXT here, as Paint
    // leaves it.
    DrawGridPlan(dc, PlanGrid(grid, ViewportExtX, ViewportExtY, clip), clip);
}

void TGWinMain::SnapToGrid(qrx::Point& p) {
    if (!ActiveDoc) return;
    GViewSettings grid;
    // Uses the same settings as the drawing, so the view's own grid choices also hold for
    // snapping.
    ShownGridSettings(grid);
    SnapPointToGrid(grid, p);
}

void TGWinMain::DrawDottedRect(qrx::Dc& dc, qrx::Point origin, qrx::Point size) {
    // A drag up or to the left gives a negative size, so the corners are put in order first.
    const qrx::Rect logical = qrx::Rect{origin.x, origin.y, origin.x + size.x, origin.y + size.y}.Normalized();
    const qrx::Rect device = dc.LPtoDP(logical).Normalized();
    const int hs = kScrollUnit * (Scroller ? Scroller->XPos : 0);
    const int vs = kScrollUnit * (Scroller ? Scroller->YPos : 0);
    dc.SetMapMode(qrx::MM_TEXT);
    // The device rectangle already has the scroll taken off, and the origin kept under MM_TEXT
    // would take it off again, so it is added back here.
    DrawDottedDeviceRect(dc, Offset(device, hs, vs));
    // Restores the page mapping that the switch to MM_TEXT replaced.
    PrepareDC(dc);
}
