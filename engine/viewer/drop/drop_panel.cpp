/*
 * Paints the file-transfer panel from a text of KEY=value options separated by commas. Each paint
 * parses the text anew, selects the font, measures text and bitmap, and lets LayOutDropPanel work
 * out the rectangles without drawing. Then the frame, the bitmap and the text are drawn in that
 * order, so the text lies on top. A background picture replaces all of this.
 */
#include "engine/viewer/drop/drop_panel.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "engine/common/ui/bitmap_items.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/viewer/drop/drop_fields.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"

namespace {

constexpr int kPanelBitmapId = 5;

// Folds only the letters a to z, whatever the locale.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// "RRGGBB"; a text that is not six hex digits leaves the colour as it was.
void ReadColour(const std::string& v, qrx::ColorRef& colour) {
    // Characters after the sixth are not looked at.
    if (v.size() < 6) return;
    unsigned rgb[3];
    for (int i = 0; i < 3; ++i) {
        const std::string part = v.substr(size_t(i) * 2, 2);
        char* end = nullptr;
        const unsigned long n = std::strtoul(part.c_str(), &end, 16);
        // strtoul also accepts a leading blank or sign, as in "+F", so the first character must
        // itself be a hex digit.
        if (!end || *end || !std::isxdigit(static_cast<unsigned char>(part[0]))) return;
        rgb[i] = unsigned(n);
    }
    // Red goes into the lowest byte: "FF8000" gives 0x0080FF. The parts are gathered first, so a
    // bad third pair does not leave a half-changed colour.
    colour = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
}

// 0 is left, and also the answer for an unknown word.
int Align(const std::string& v) {
    if (SameText(v, "CENTER")) return 1;
    if (SameText(v, "RIGHT")) return 2;
    return 0;
}

bool On(const std::string& v) { return SameText(v, "ON"); }

}  // namespace

// Starts from the defaults and applies the entries in order, so a later entry of the same key
// overrides an earlier one. Unknown keys are passed over.
DropPanelOptions ParseDropPanelOptions(std::string_view optionText) {
    DropPanelOptions o;
    o.text = qrx::SJ("NorVel ﾌｧｲﾙ転送");
    o.font = qrx::SJ("ＭＳ ゴシック");
    const std::string text(optionText);
    const int n = drop::CountFields(text.c_str(), ',', nullptr);
    for (int i = 0; i < n; ++i) {
        std::string field, key, value;
        // A field is cut at 255 bytes with its key included, so "TEXT=" leaves 250 for the text. A
        // comma cannot be part of a value.
        drop::GetField(text.c_str(), field, i, ',', nullptr);
        if (field.find('=') == std::string::npos) continue;
        drop::GetField(field.c_str(), key, 0, '=', nullptr);
        // The value ends at a second equals sign: "TEXT=A=B" gives "A".
        drop::GetField(field.c_str(), value, 1, '=', nullptr);
        if (SameText(key, "FRAMETYPE")) {
            o.frame = On(value);
        } else if (SameText(key, "FRAMEWIDTH")) {
            // A text that is no number gives 0, which the layout takes as no frame.
            o.frameWidth = std::atoi(value.c_str());
        } else if (SameText(key, "FRAMECOLOR1")) {
            ReadColour(value, o.frameColor1);
        } else if (SameText(key, "FRAMECOLOR2")) {
            ReadColour(value, o.frameColor2);
        } else if (SameText(key, "BGCOLOR")) {
            ReadColour(value, o.bgColor);
        } else if (SameText(key, "TEXT")) {
            o.text = value;
        } else if (SameText(key, "TEXTCOLOR")) {
            ReadColour(value, o.textColor);
        } else if (SameText(key, "TEXTALIGN")) {
            o.textAlign = Align(value);
        } else if (SameText(key, "FONT")) {
            o.font = value;
        } else if (SameText(key, "FONTSIZE")) {
            const int size = std::atoi(value.c_str());
            // A size outside 1 to 1000 becomes 16, not the size set before it.
            o.fontSize = size < 1 || size > 1000 ? 16 : size;
        } else if (SameText(key, "FONTBOLD")) {
            // Each of the four style keys sets or clears its own bit and leaves the others alone;
            // DropPanelFont reads the same bits back.
            o.fontStyle = On(value) ? o.fontStyle | 0x100 : o.fontStyle & ~0x100;
        } else if (SameText(key, "FONTITALIC")) {
            o.fontStyle = On(value) ? o.fontStyle | 0x200 : o.fontStyle & ~0x200;
        } else if (SameText(key, "FONTUNDER")) {
            o.fontStyle = On(value) ? o.fontStyle | 0x400 : o.fontStyle & ~0x400;
        } else if (SameText(key, "FONTSTRIKE")) {
            o.fontStyle = On(value) ? o.fontStyle | 0x800 : o.fontStyle & ~0x800;
        } else if (SameText(key, "ICON")) {
            // Any value but "ON" hides the bitmap: the server asked for it.
            o.icon = On(value);
        } else if (SameText(key, "ICONALIGN")) {
            o.iconAlign = Align(value);
        } else if (SameText(key, "ICONADJUST")) {
            // An unknown word keeps the adjustment set so far.
            if (SameText(value, "FRAME"))
                o.iconAdjust = PanelIconAdjust::Frame;
            else if (SameText(value, "FRAME_KEEP_RATIO"))
                o.iconAdjust = PanelIconAdjust::FrameKeepRatio;
            else if (SameText(value, "ICONFIX"))
                o.iconAdjust = PanelIconAdjust::IconFix;
        }
    }
    return o;
}

qrx::LogFont DropPanelFont(const DropPanelOptions& o) {
    qrx::LogFont f;
    f.height = o.fontSize;
    f.weight = o.fontStyle & 0x100 ? 700 : 400;
    f.italic = (o.fontStyle & 0x200) != 0;
    f.underline = (o.fontStyle & 0x400) != 0;
    f.strikeOut = (o.fontStyle & 0x800) != 0;
    f.faceName = o.font;
    return f;
}

DropPanelLayout LayOutDropPanel(const DropPanelOptions& o, const qrx::Rect& client, qrx::Size bitmapSize,
                                int textWidth) {
    DropPanelLayout l;
    l.inner = client;
    // A width of 0 or below would still draw one-pixel lines: no frame then.
    if (o.frame && o.frameWidth > 0) {
        l.frameLines = true;
        // The frame's lines run half a width inside the edge. A width of 5 gives half 2 and takes
        // 4 off each side; a width of 1 gives 0 and takes nothing off.
        l.half = o.frameWidth / 2;
        const int in = 2 * l.half;
        l.inner = {client.left + in, client.top + in, client.right - in, client.bottom - in};
    }
    const qrx::Rect& I = l.inner;
    std::string text = o.text;
    l.text = I;
    const int bw = bitmapSize.cx, bh = bitmapSize.cy;
    if (o.icon && bw > 0 && bh > 0) {
        l.iconShown = true;
        qrx::Rect D = I;
        switch (o.iconAdjust) {
            // The bitmap is stretched over the whole inner area, which leaves no room for text.
            case PanelIconAdjust::Frame:
                text.clear();
                break;
            case PanelIconAdjust::FrameKeepRatio: {
                const int rx = I.Width() / bw, ry = I.Height() / bh;
                if (rx >= ry) {
                    // Scales the width to the full height, rounded to nearest; 64-bit products
                    // keep large sizes from overflowing. A 32 by 32 bitmap in a 300 by 100 area
                    // gets 6432 / 64 = 100. Centred, it spans 100 to 200, and the text gets 200 to
                    // 300.
                    const int w = int((int64_t(bw) * I.Height() * 2 + bh) / (2 * int64_t(bh)));
                    if (o.iconAlign == 2) {
                        D.left = I.right - w;
                        D.right = I.right;
                        l.text.right = D.left;
                    } else {
                        D.left = o.iconAlign == 1 ? I.left + (I.Width() - w) / 2 : I.left;
                        D.right = D.left + w;
                        l.text.left = D.right;
                    }
                } else {
                    // The bitmap takes the full width and is centred in height, so the text is
                    // dropped. In a 100 by 300 area a 32 by 32 bitmap becomes 100 high and spans
                    // 100 to 200.
                    const int h = int((int64_t(bh) * I.Width() * 2 + bw) / (2 * int64_t(bw)));
                    D.top = I.top + (I.Height() - h) / 2;
                    D.bottom = D.top + h;
                    text.clear();
                }
                break;
            }
            case PanelIconAdjust::IconFix: {
                D.top = I.top + (I.Height() - bh) / 2;
                D.bottom = D.top + bh;
                D.left = I.left;
                if (I.Width() > bw) {
                    if (o.iconAlign == 2) {
                        D.left = I.right - bw;
                    } else if (o.iconAlign == 1) {
                        // Icon and text are centred as one block. With an area 300 wide, a 32 wide
                        // icon and a text of 100, the icon starts at (300 - 132) / 2 = 84 and the
                        // text area at 116.
                        D.left =
                            text.empty() ? I.left + (I.Width() - bw) / 2 : I.left + (I.Width() - bw - textWidth) / 2;
                    }
                }
                D.right = D.left + bw;
                // A bitmap at least as wide as the area starts at its left edge. The text area
                // then begins at or beyond the right edge and is empty, so no text is drawn.
                if (o.iconAlign == 2 && I.Width() > bw)
                    l.text.right = D.left;
                else
                    l.text.left = D.right;
                break;
            }
        }
        l.icon = D;
    }
    // PaintDropPanel measures the text with the same leading blank; the two must stay alike or the
    // centred block shifts.
    if (!text.empty()) l.line = " " + text;
    return l;
}

void TGWinMain::PaintDropPanel(qrx::Dc& dc, const qrx::Rect& /*rect*/) {
    const qrx::Rect client = GetClientRect();
    // The picture is drawn in its own size from the top left corner, and the options are not read.
    if (const qrx::Dib* picture = BackgroundPicture()) {
        const int oldMode = dc.SetStretchBltMode(qrx::COLORONCOLOR);
        dc.StretchDIBits(0, 0, picture->width, picture->height, 0, 0, picture->width, picture->height, *picture,
                         qrx::SRCCOPY);
        dc.SetStretchBltMode(oldMode);
        return;
    }
    if (client.IsEmpty()) return;
    const DropPanelOptions o = ParseDropPanelOptions(ClipOptionText);
    dc.FillRect(client, qrx::Brush::Solid(o.bgColor));

    const qrx::LogFont font = DropPanelFont(o);
    // The font has to be selected before the text is measured, or the width would belong to the
    // previous font.
    const qrx::LogFont oldFont = dc.SelectFont(font);
    const int textWidth = o.text.empty() ? 0 : dc.GetTextExtent(" " + o.text).cx;
    std::optional<qrx::Dib> bitmap;
    if (o.icon) bitmap = LoadBitmapResource(kEngineResModule, kPanelBitmapId);
    // A bitmap that is switched off or did not load has size 0 by 0, for which the layout shows no
    // icon and leaves the text the whole inner area.
    const qrx::Size bitmapSize = bitmap ? qrx::Size{bitmap->width, bitmap->height} : qrx::Size{};
    const DropPanelLayout l = LayOutDropPanel(o, client, bitmapSize, textWidth);

    if (l.frameLines) {
        const int h = l.half;
        // The first colour draws the left and top edges, the second the right and bottom ones.
        // Each line starts where the last one ended, also across the change of pen, so the order
        // of the calls matters.
        dc.SelectPen(qrx::Pen::Solid(o.frameColor1, o.frameWidth));
        dc.MoveTo(client.left + h, client.bottom - h);
        dc.LineTo(client.left + h, client.top + h);
        dc.LineTo(client.right - h, client.top + h);
        dc.SelectPen(qrx::Pen::Solid(o.frameColor2, o.frameWidth));
        dc.LineTo(client.right - h, client.bottom - h);
        dc.LineTo(client.left + h, client.bottom - h);
        dc.SelectPen(qrx::Pen::Solid(0x000000, 1));
    }
    if (l.iconShown && bitmap) {
        // A bitmap larger than the inner area keeps its scale and is cut.
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(l.inner.left, l.inner.top, l.inner.right, l.inner.bottom);
        dc.StretchDIBits(l.icon.left, l.icon.top, l.icon.Width(), l.icon.Height(), 0, 0, bitmap->width, bitmap->height,
                         *bitmap, qrx::SRCCOPY);
        // Lifts the clip to the inner area again; the text is clipped to its own rectangle.
        dc.RestoreDC(saved);
    }
    dc.SetBkMode(qrx::TRANSPARENT);
    if (!l.line.empty() && !l.text.IsEmpty()) {
        const qrx::Size extent = dc.GetTextExtent(l.line);
        // Alignment works within the area the icon left over, not the whole panel. A text 60 wide,
        // centred in 200 to 300, starts at 220. One wider than the area starts left of it and is
        // cut on both sides.
        int x = l.text.left;
        if (o.textAlign == 1) x = l.text.left + (l.text.Width() - extent.cx) / 2;
        if (o.textAlign == 2) x = l.text.right - extent.cx;
        const int y = l.text.top + (l.text.Height() - extent.cy) / 2;
        dc.SetTextColor(o.textColor);
        dc.ExtTextOut(x, y, qrx::ETO_CLIPPED, &l.text, l.line);
    }
    dc.SelectFont(oldFont);
}
