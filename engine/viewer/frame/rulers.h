#pragma once
// The rulers along the top and left edges of the page and the corner box
// where they meet. A ruler shows centimetre (or coarser) divisions at the
// page view's zoom; its own scroller is kept in step with the page view's.
#include <memory>
#include <optional>

#include "engine/common/ui/window_x.h"
#include "platform/gdi/dib.h"

class TGWin;
class TGWinMain;
class WindowScroller;

namespace qrx {
class Dc;
}

inline constexpr qrx::ColorRef kRulerBackground = 0xC0C0C0;
// Digit glyphs of the ruler bitmaps: 6 x 9 pixels (9 x 6 for the vertical one).
inline constexpr int kRulerDigitAdvance = 6;

// What ruler painting needs of the page view's zoom.
struct RulerPaintScale {
    int viewportExt = 0;   // pixels per inch along the ruler
    int viewportExtX = 0;  // tested for 0: nothing is drawn before the zoom is set
    int step = 0;          // tenths of a millimetre between minor ticks
    int divisions = 0;     // minor ticks per major division
};

// Paints a ruler into dc over the area (logical coordinates, already moved
// by the ruler's scroll position). vertical exchanges the axes. digits may
// be null (no labels).
void PaintRuler(qrx::Dc& dc, const qrx::Rect& area, bool vertical, int rulerSize, const RulerPaintScale& scale,
                const qrx::Dib* digits);
// The corner box: edge lines and the picture at 1,1.
void PaintCornerBox(qrx::Dc& dc, const qrx::Rect& area, const qrx::Rect& client, const qrx::Dib* picture);

// A named bitmap of the engine's resources (a .bmp picture).
std::optional<qrx::Dib> LoadNamedBitmap(const char* name);

// Shared by both rulers.
class TGWinRulerBase : public TWindowX {
public:
    TGWinRulerBase(TGWin* frame, TGWinMain* view, bool vertical, const char* bitmapName);
    ~TGWinRulerBase() override;

    WindowScroller* Scroller() const { return scroller_.get(); }
    const qrx::Dib* Digits() const { return digits_ ? &*digits_ : nullptr; }
    // The page view's zoom as the ruler paints it (zeros without a view).
    RulerPaintScale Scale() const;

    TGWin* Frame;
    TGWinMain* PageView;

protected:
    void SetupWindow() override;
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;

private:
    bool vertical_;
    std::unique_ptr<WindowScroller> scroller_;
    std::optional<qrx::Dib> digits_;
};

class TGWinHRuler : public TGWinRulerBase {
public:
    TGWinHRuler(TGWin* frame, TGWinMain* view);
};

class TGWinVRuler : public TGWinRulerBase {
public:
    TGWinVRuler(TGWin* frame, TGWinMain* view);
};

class TGWinDmy : public qrx::Window {
public:
    explicit TGWinDmy(TGWin* frame);
    const qrx::Dib* Picture() const { return picture_ ? &*picture_ : nullptr; }

protected:
    void SetupWindow() override;
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;

private:
    std::optional<qrx::Dib> picture_;
};
