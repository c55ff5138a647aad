/*
 * Paints the two rulers and the corner box, and loads the bitmaps they use. A paint starts in
 * OnPaint, which shifts the drawing origin by the ruler's scroll position and gives PaintRuler the
 * area in page pixels, the zoom read from the page view and the digit strip. PaintRuler places
 * ticks and labels from the zoom alone, so it holds no state between paints. A bitmap that can't
 * be loaded costs only the labels or the corner picture; lines and ticks are still drawn.
 */
#include "engine/viewer/frame/rulers.h"

#include <fstream>
#include <string>

#include "engine/common/ui/dialog_base.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/view/page_view.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/muldiv.h"
#include "platform/ui/resources.h"

namespace {

constexpr qrx::ColorRef kWhite = 0xFFFFFF;
constexpr qrx::ColorRef kBlack = 0x000000;
constexpr int kGlyphLong = 9;  // the glyph's extent across the ruler
constexpr std::streamoff kMaxPictureFile = 1024 * 1024;
constexpr size_t kBmpFileHeader = 14;

// The tick at the page origin (k 0, i 0) is 16 long, other major ticks 12, the fifth minor tick 10
// and the rest 6.
int TickLength(int k, int i) {
    if (i == 0) return k == 0 ? 16 : 12;
    return i == 5 ? 10 : 6;
}

// Draws one label digit by digit from the glyph strip.
void DrawLabel(qrx::Dc& dc, bool vertical, int at, int value, const qrx::Dib& digits) {
    const std::string text = std::to_string(value);
    for (size_t j = 0; j < text.size(); ++j) {
        const int d = text[j] - '0';
        if (d < 0 || d > 9) continue;  // a minus sign has no glyph
        // Digits sit 6 pixels apart, starting one past the tick: 12 at position 100 puts the 1 at
        // 101 and the 2 at 107.
        const int offset = int(j) * kRulerDigitAdvance + 1;
        if (!vertical) {
            dc.StretchDIBits(at + offset, 1, kRulerDigitAdvance, kGlyphLong, d * kRulerDigitAdvance, 0,
                             kRulerDigitAdvance, kGlyphLong, digits, qrx::SRCCOPY);
        } else {
            // Glyphs stacked top to bottom; a bottom-up bitmap counts rows from its bottom.
            const int top = d * kRulerDigitAdvance;
            // For digit 3 in a bottom-up strip 60 rows high, top is 18 and the source row 60 - 18
            // - 6 = 36.
            const int ySrc = digits.topDown ? top : digits.height - top - kRulerDigitAdvance;
            dc.StretchDIBits(1, at + offset, kGlyphLong, kRulerDigitAdvance, 0, ySrc, kGlyphLong, kRulerDigitAdvance,
                             digits, qrx::SRCCOPY);
        }
    }
}

void EdgeLine(qrx::Dc& dc, qrx::ColorRef colour, int x0, int y0, int x1, int y1) {
    dc.SelectPen(qrx::Pen::Solid(colour));
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

}  // namespace

void PaintRuler(qrx::Dc& dc, const qrx::Rect& area, bool vertical, int rulerSize, const RulerPaintScale& scale,
                const qrx::Dib* digits) {
    dc.SetBkMode(qrx::TRANSPARENT);
    const int from = vertical ? area.top : area.left;
    const int to = vertical ? area.bottom : area.right;
    auto line = [&](qrx::ColorRef c, int along0, int across0, int along1, int across1) {
        if (vertical)
            EdgeLine(dc, c, across0, along0, across1, along1);
        else
            EdgeLine(dc, c, along0, across0, along1, across1);
    };
    line(kWhite, from, 0, to, 0);
    line(kBlack, from, rulerSize - 1, to, rulerSize - 1);

    // The edge lines above are drawn even before the zoom is set; ticks need it.
    if (scale.viewportExtX == 0) return;
    const int s = scale.step, n = scale.divisions;
    // A scale without a step or divisions has no ticks to draw.
    if (s <= 0 || n <= 0 || scale.viewportExt <= 0) return;
    // An inch is 254 tenths of a millimetre. At 96 pixels per inch, step 10 and 10 divisions, a
    // major division is 96 * 100 / 254, rounded to 38 pixels.
    const int major = qrx::MulDiv(scale.viewportExt, s * n, 254);
    if (major <= 0) return;

    dc.SelectPen(qrx::Pen::Solid(kBlack));
    // The extra division at the end makes up for a major that was rounded up: with 38 for 37.8,
    // division 100 lies at 3780, though 3784 / 38 gives only 99.
    for (int k = from / major; k <= (to - 1) / major + 1; ++k) {
        for (int i = 0; i < n; ++i) {
            // Each tick is computed from the page origin, not by adding major, so rounding errors
            // don't build up along the ruler.
            const int at = qrx::MulDiv(scale.viewportExt, (i + n * k) * s, 254);
            line(kBlack, at, rulerSize, at, rulerSize - TickLength(k, i));
            // Labels are centimetres: with step 20 and 10 divisions they run 0, 2, 4.
            if (i == 0 && digits) DrawLabel(dc, vertical, at, qrx::MulDiv(k, s * n, 100), *digits);
        }
    }
}

// The edges come from the client rectangle; area only limits how much of each line is drawn.
void PaintCornerBox(qrx::Dc& dc, const qrx::Rect& area, const qrx::Rect& client, const qrx::Dib* picture) {
    const int right = client.Width() - 1, bottom = client.Height() - 1;
    EdgeLine(dc, kBlack, area.left, bottom, area.right, bottom);
    EdgeLine(dc, kBlack, right, area.top, right, area.bottom);
    EdgeLine(dc, kWhite, area.left, 0, area.right, 0);
    EdgeLine(dc, kWhite, 0, area.top, 0, area.bottom);
    if (picture)
        dc.StretchDIBits(1, 1, picture->width, picture->height, 0, 0, picture->width, picture->height, *picture,
                         qrx::SRCCOPY);
}

std::optional<qrx::Dib> LoadNamedBitmap(const char* name) {
    const qrx::ImageResource* res = qrx::ModuleResources(kEngineResModule).Bitmap(qrx::ResId(name));
    if (!res) return std::nullopt;
    std::ifstream in(res->file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // The file was opened at its end, so the position is its size. A failed tellg gives -1 and is
    // refused by the lower bound, which also makes the two signature bytes readable.
    const std::streamoff size = in.tellg();
    if (size < std::streamoff(kBmpFileHeader) || size > kMaxPictureFile) return std::nullopt;
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return std::nullopt;
    if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    // ReadPackedDib gets the data from after the 14-byte file header.
    return qrx::ReadPackedDib(std::string_view(bytes).substr(kBmpFileHeader));
}

TGWinRulerBase::TGWinRulerBase(TGWin* frame, TGWinMain* view, bool vertical, const char* bitmapName)
    : TWindowX(frame),
      Frame(frame),
      PageView(view),
      vertical_(vertical),
      scroller_(std::make_unique<WindowScroller>(this, 20, 20, 0, 0)),
      digits_(LoadNamedBitmap(bitmapName)) {
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE;
}

// Defined here because the header only forward-declares WindowScroller, and unique_ptr needs the
// complete type to delete it.
TGWinRulerBase::~TGWinRulerBase() = default;

RulerPaintScale TGWinRulerBase::Scale() const {
    RulerPaintScale s;
    if (!PageView) return s;
    s.viewportExtX = PageView->ViewportExtX;
    // viewportExt follows the ruler's own axis, while viewportExtX serves both rulers as the test
    // for an unset zoom.
    s.viewportExt = vertical_ ? PageView->ViewportExtY : PageView->ViewportExtX;
    s.step = PageView->RulerStep;
    s.divisions = PageView->RulerDivisions;
    return s;
}

void TGWinRulerBase::SetupWindow() {
    TWindowX::SetupWindow();
    SetBackgroundColor(kRulerBackground);
}

void TGWinRulerBase::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    // The ruler draws in page pixels: its origin follows its scroll position.
    const int ox = scroller_->OriginX(), oy = scroller_->OriginY();
    // The fill uses client coordinates, so it must come before the origin moves. At horizontal
    // position 3 the origin is 60, and a client span of 0..200 is painted as 60..260.
    dc.FillRect(rect, qrx::Brush::Solid(kRulerBackground));
    dc.SetWindowOrg(ox, oy);
    const qrx::Rect area{rect.left + ox, rect.top + oy, rect.right + ox, rect.bottom + oy};
    PaintRuler(dc, area, vertical_, Frame ? Frame->RulerSize : 16, Scale(), Digits());
}

TGWinHRuler::TGWinHRuler(TGWin* frame, TGWinMain* view) : TGWinRulerBase(frame, view, false, "MJRH_BMP") {}

TGWinVRuler::TGWinVRuler(TGWin* frame, TGWinMain* view) : TGWinRulerBase(frame, view, true, "MJRV_BMP") {}

TGWinDmy::TGWinDmy(TGWin* frame) : qrx::Window(frame), picture_(LoadNamedBitmap("MJRD_BMP")) {
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE;
}

void TGWinDmy::SetupWindow() {
    qrx::Window::SetupWindow();
    SetBackgroundColor(kRulerBackground);
}

void TGWinDmy::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    PaintCornerBox(dc, rect, GetClientRect(), Picture());
}
