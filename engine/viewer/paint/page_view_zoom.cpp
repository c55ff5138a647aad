// Zoom, scroll ranges, size changes, the cursor of the tool mode and the
// small view commands (actual size, whole page, zoom in and out, entry-field
// emphasis, about box).
#include <map>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/about_box.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/rulers.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/paint/view_math.h"
#include "engine/viewer/view/page_view.h"
#include "platform/ui/cursor.h"
#include "platform/ui/resources.h"

namespace {

// LOGPIXELSX and LOGPIXELSY of the screen the view is on.
constexpr int kScreenDpi = 96;
// Size type of a minimised window.
constexpr unsigned kSizeMinimized = 1;

// A scroll that changes the size must not come back in here.
bool scrollBarsBusy = false;

// BatchPrint sets ShownKind to -1 before it opens other files; that value fails this test, so the
// zoom and emphasis commands do nothing then.
bool PageShown(int kind) { return kind == 0 || kind == 2; }

// Before the window exists the result is an empty rectangle. A whole-page zoom then fails in
// ApplyZoom, and page pixels are measured against a client width of 0.
qrx::Rect ClientOf(const TGWinMain& v) { return v.IsCreated() ? v.GetClientRect() : qrx::Rect{}; }

// The view and the rulers repaint.
void InvalidateViewAndRulers(TGWinMain& v) {
    if (v.IsCreated()) v.Invalidate(true);
    if (!v.Frame) return;
    if (v.Frame->HRuler && v.Frame->HRuler->IsCreated()) v.Frame->HRuler->Invalidate(true);
    if (v.Frame->VRuler && v.Frame->VRuler->IsCreated()) v.Frame->VRuler->Invalidate(true);
}

}  // namespace

// A cursor of the engine's resources, loaded once.
int EngineCursor(int id) {
    static std::map<int, int> loaded;
    auto it = loaded.find(id);
    if (it != loaded.end()) return it->second;
    int cursor = 0;
    if (const qrx::ImageResource* res = qrx::ModuleResources(kEngineResModule).Cursor(qrx::ResId(id)))
        cursor = qrx::LoadCursorFromFile(res->file, res->hotX, res->hotY);
    // Without its picture a drawing tool still shows that it draws.
    if (cursor == 0) cursor = qrx::IDC_CROSS;
    // The fallback cross is stored too, so a picture that could not be loaded is not looked up
    // again at every change of tool.
    loaded[id] = cursor;
    return cursor;
}

namespace {

}  // namespace

// The centre is a point in page units that should end up in the middle of the window. A null
// centre keeps the present middle for a percentage or a relative zoom, and the point (-1, -1) asks
// for the page's top left corner.
void TGWinMain::SetZoom(int zoom, const qrx::Point* centre) {
    const qrx::Rect client = ClientOf(*this);
    qrx::Point c;
    if (centre) {
        c = (centre->x == -1 && centre->y == -1) ? qrx::Point{0, 0} : *centre;
    } else if (zoom != 0 && ViewportExtX != 0 && ViewportExtY != 0) {
        // The middle of the window is turned into page units while the old extents still apply.
        // UpdateScrollBars turns it back into pixels under the new extents, so this must come
        // before ApplyZoom changes them.
        ViewMeasureDc dc(client, kScreenDpi, kScreenDpi);
        PrepareDC(dc);
        c = dc.DPtoLP(qrx::Point{client.Width() / 2, client.Height() / 2});
    }

    ZoomState z{ZoomPercent, ViewportExtX, ViewportExtY};
    ZoomInput in;
    in.dpiX = in.dpiY = kScreenDpi;
    in.client = {client.Width(), client.Height()};
    in.hasForm = FormDoc != nullptr;
    if (FormDoc) in.page = {FormDoc->PageSetting(3), FormDoc->PageSetting(4)};
    const bool applied = ApplyZoom(z, zoom, in);
    // The state is written back even when the fit failed. ZoomPercent is then 0, so the next
    // EvSize with a form open calls SetZoom(0) again and the fit is retried with the new client
    // area.
    ZoomPercent = z.zoomPercent;
    ViewportExtX = z.extX;
    ViewportExtY = z.extY;
    if (!applied) return;

    const RulerTicks scale = RulerTicksFor(ViewportExtX);
    RulerStep = scale.step;
    RulerDivisions = scale.divisions;
    UpdateScrollBars(&c);
    InvalidateViewAndRulers(*this);
    // A text being typed keeps its editor.
    if (EditedFigure && Frame && Frame->TextBarEditor() && Frame->TextBarEditor()->IsCreated())
        Frame->TextBarEditor()->SetFocus();
}

// Recomputes both scroll ranges from the page's pixel size and, given a centre, scrolls to it. The
// extents must already be the new ones, which is why SetZoom calls this after storing them.
void TGWinMain::UpdateScrollBars(const qrx::Point* centre) {
    if (!Scroller) return;
    // With any of the three low display mode bits set, the ranges are emptied and the Scroller
    // object keeps its old range and position.
    if (GetEngineState().displayMode & 7) {
        if (IsCreated()) {
            SetScrollRange(qrx::SB_HORZ, 0, 0, true);
            SetScrollRange(qrx::SB_VERT, 0, 0, true);
        }
        return;
    }
    if (scrollBarsBusy) return;
    // The flag is shared by all views. A return added between here and the line that clears it
    // would stop scroll bar updates for good.
    scrollBarsBusy = true;

    const qrx::Rect client = ClientOf(*this);
    ViewMeasureDc dc(client, kScreenDpi, kScreenDpi);
    PrepareDC(dc);
    const qrx::Size page = PagePixels(dc);
    const int rx = ScrollRangeUnits(page.cx, client.Width());
    const int ry = ScrollRangeUnits(page.cy, client.Height());
    if (centre) {
        const qrx::Point px = dc.LPtoDP(*centre);
        // LPtoDP gives a pixel relative to the current scroll position, so the present XPos and
        // YPos go in and are added to the distance from the middle.
        const int x = ScrollPosForCentre(px.x, client.Width(), Scroller->XPos, rx);
        const int y = ScrollPosForCentre(px.y, client.Height(), Scroller->YPos, ry);
        ScrollInProgress = 1;
        Scroller->SetRange(rx, ry);
        Scroller->ScrollTo(x, y);
        ScrollInProgress = 0;
    } else {
        Scroller->SetRange(rx, ry);
    }
    if (IsCreated()) Invalidate(false);
    scrollBarsBusy = false;
}

void TGWinMain::OnSize(unsigned sizeType, qrx::Size size) {
    TWindowX::OnSize(sizeType, size);
    EvSize(sizeType, size);
}

void TGWinMain::EvSize(unsigned sizeType, qrx::Size /*size*/) {
    if (BatchPrintPending) {  // printing: the batch of a direct-print open
        // Cleared before the call, so that a size message arriving while the batch runs does not
        // start the batch a second time.
        BatchPrintPending = 0;
        BatchPrint();
    }
    if (!FormDoc || sizeType == kSizeMinimized) return;
    // A fixed percentage keeps its extents when the window changes and needs new scroll ranges at
    // most. Whole page (0) depends on the client size, so its scale is worked out again.
    if (ZoomPercent != 0)
        UpdateScrollBars();
    else
        SetZoom(0);
}

// Unlike CmActualSize, which keeps the middle of the window in place, this goes to 100 percent and
// back to the top left of the page.
void TGWinMain::ResetZoom() {
    if (!PageShown(ShownKind)) return;
    const qrx::Point topLeft{-1, -1};
    SetZoom(100, &topLeft);
}

namespace {

// Passes no centre, so SetZoom keeps what is in the middle of the window for every command but
// whole page.
void ZoomCommand(TGWinMain& v, int zoom) {
    if (!PageShown(v.ShownKind)) return;
    qrx::WaitCursor wait;
    v.SetZoom(zoom);
    v.UpdateCursor();
}

}  // namespace

void TGWinMain::CmActualSize() { ZoomCommand(*this, 100); }
void TGWinMain::CmWholePage() { ZoomCommand(*this, 0); }
// Negative values are relative factors in percent: -125 takes 100 percent to 125, and -80 takes
// 125 back to 100, so one step in and one step out cancel apart from rounding.
void TGWinMain::CmZoomIn() { ZoomCommand(*this, -125); }
void TGWinMain::CmZoomOut() { ZoomCommand(*this, -80); }

void TGWinMain::CmEmphasizeFields() {
    if (!PageShown(ShownKind)) return;
    SysSettings* s = GetSysSettings();
    if (!s) return;
    // Flips the lowest bit and leaves the others alone. Switching the emphasis on just repaints;
    // switching it off also ends the edit and clears the selection in both documents.
    s->coloredDisplay ^= 1;
    if (!(s->coloredDisplay & 1)) {
        // The running text-bar edit is dropped without taking its text.
        EditedFigure = nullptr;
        ViewMeasureDc dc(ClientOf(*this), kScreenDpi, kScreenDpi);
        PrepareDC(dc);
        const qrx::Hwnd window = IsCreated() ? Handle() : 0;
        if (DataDoc && DataDoc->List1()) DataDoc->List1()->SetAllSelected(window, dc, false);
        if (FormDoc && FormDoc->List1()) FormDoc->List1()->SetAllSelected(window, dc, false);
    }
    if (IsCreated()) Invalidate(true);
}

void TGWinMain::CmAbout() {
    EngineState& e = GetEngineState();
    // The dialog gets the address of the flag and may change it, so the colour below has to be
    // chosen after the dialog returns.
    RunAboutDialog(IsCreated() ? Handle() : 0, &e.liquidCrystal);
    if (SysSettings* s = GetSysSettings()) s->viewColors[1] = e.liquidCrystal ? 0xFFFF00 : 0xECECEC;
    if (PageShown(ShownKind) && IsCreated()) Invalidate(true);
}

// Maps the tool mode to a cursor id. A mode without a case leaves the cursor as it is, and id 0
// stands for the system arrow, which does not go through EngineCursor.
void TGWinMain::UpdateCursor() {
    int id;
    switch (ToolMode) {
        case 0:
            id = 0;
            break;
        case 1:
            id = 851;
            break;
        case 2:
            id = 852;
            break;
        case 3:
            id = 853;
            break;
        case 4:
            id = 854;
            break;
        case 7:
            id = 855;
            break;
        case 8:
            id = GetEditingSealList().userKind == 1 ? 5093 : 5092;
            break;
        default:
            return;
    }
    const int cursor = id == 0 ? qrx::IDC_ARROW : EngineCursor(id);
    if (IsCreated()) SetCursor(cursor);
}
