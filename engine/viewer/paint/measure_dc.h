#pragma once
// A device context of the view's screen that draws nothing: what a client
// device context is used for outside painting (measuring the page, text
// layout as on the screen, figures redrawing themselves through their
// window's invalidation).
#include "platform/gdi/dc.h"

class ViewMeasureDc : public qrx::Dc {
public:
    explicit ViewMeasureDc(const qrx::Rect& client, int dpiX = 96, int dpiY = 96)
        : qrx::Dc(qrx::DeviceInfo{client.Width(), client.Height(), dpiX, dpiY}) {}
};
