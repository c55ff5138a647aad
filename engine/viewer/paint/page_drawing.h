#pragma once
// The pieces of a painted page, each drawn through a device context, so the
// view's paint handler, the host's page drawing and the tests share them.
#include <cstdint>
#include <string_view>

#include "platform/gdi/gdi_types.h"

class GFILE_DATA;
struct GridPlan;
namespace qrx {
class Dc;
}

// The white page (0, 0)-page and, where the area r reaches past it, the
// margin, the shadow and the page's right and bottom edge lines. Units are
// the device context's as it stands (pixels for the window, page units for
// a foreign context); the shadow is kShadowWidth of those units.
void DrawPageSurroundings(qrx::Dc& dc, qrx::Size page, const qrx::Rect& r, qrx::ColorRef margin);

// The layers of the shown page, drawn in this order on a prepared context:
// the watermark (sample packages), the form layer, the data layer (unless
// left out), the seals of both seal lists for the seal page. Texts go on a
// transparent background. clip: the paint rectangle in device units.
struct PageLayers {
    GFILE_DATA* form = nullptr;
    GFILE_DATA* data = nullptr;
    bool withData = true;
    bool watermark = false;
    int sealPage = 0;
};
void DrawPageLayers(qrx::Dc& dc, const PageLayers& layers, const qrx::Rect& clip);

// An attached file without pages: its icon at (20, 20) and its name at
// (20, 60) on the margin colour over the area.
void DrawAttachmentPanel(qrx::Dc& dc, const qrx::Rect& area, std::uintptr_t icon, std::string_view name,
                         qrx::ColorRef margin);

// Grid lines or dots of a plan, clipped to the rectangle (MM_TEXT pixels).
void DrawGridPlan(qrx::Dc& dc, const GridPlan& plan, const qrx::Rect& clip);

// A dotted rectangle in device pixels (MM_TEXT): along the top, right,
// bottom and left edges every pixel whose running coordinate has bit 1
// clear is set black (two on, two off).
void DrawDottedDeviceRect(qrx::Dc& dc, const qrx::Rect& r);
