#pragma once
// What the tool and editing commands of the page view share.
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/page_view.h"

// A device context of the view's client, prepared as painting prepares it.
class PreparedViewDc : public ViewMeasureDc {
public:
    explicit PreparedViewDc(TGWinMain& v) : ViewMeasureDc(v.IsCreated() ? v.GetClientRect() : qrx::Rect{}, 96, 96) {
        v.PrepareDC(*this);
    }
};

inline qrx::Hwnd ViewHandle(const TGWinMain& v) { return v.IsCreated() ? v.Handle() : 0; }

// A running text-bar edit ends without its text being taken.
inline void AbandonTextBarEdit(TGWinMain& v) {
    v.EditedFigure = nullptr;
    if (TTxWin* bar = v.Frame ? v.Frame->TextBar : nullptr) bar->EndEdit();
}
