// Picture frames: drawing.
#include "engine/common/env/engine_state.h"
#include "engine/document/figures/dc_keeper.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/figures/fig_text.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/metafile/metafile.h"
#include "platform/msgbox.h"

namespace {

// Draws one picture frame in layers: reference tint, fill, content, border line and selection
// marks. Draw first decides whether the current pass has anything to show, and a viewer frame
// leaves it early with just a border or a white area. A bound frame then gets its content from
// DrawPicture, which takes the first of object, metafile and bitmap that is present. An unbound
// one gets either a text label or, on screen only, a small icon stretched into place. The icons
// are built once and shared by all frames.
constexpr int kPlaceholderSide = 600;
constexpr int kIconSide = 20;
constexpr qrx::ColorRef kWhite = 0xFFFFFF;
constexpr qrx::ColorRef kReferenceTint = 0xE0E0E0;
constexpr int kLabelFlags = 0x149;  // centred characters and lines, glyphs centred in the pitch, bold

// The three 20 x 20 placeholder pictures, drawn once.
enum class Icon { Paste, Paste2, Stamp };

qrx::Dib MakeIcon(Icon which) {
    qrx::Dib d = qrx::Dib::Create(kIconSide, kIconSide, 24, true);
    // The right and bottom edges are exclusive: fill(8, 5, 12, 15) covers columns 8 to 11 and rows
    // 5 to 14.
    auto fill = [&](int x0, int y0, int x1, int y1, qrx::ColorRef c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) d.SetPixel(x, y, c);
    };
    fill(0, 0, kIconSide, kIconSide, kWhite);
    if (which == Icon::Stamp) {
        // A red seal ring.
        for (int y = 0; y < kIconSide; ++y)
            for (int x = 0; x < kIconSide; ++x) {
                // Doubling the coordinates puts the centre of the 20 pixel side at 19, between
                // pixels 9 and 10, without fractions. Pixel (1, 9) gives 17 * 17 + 1 = 290, inside
                // the ring's 225 to 361; pixel (0, 9) gives 362 and stays white.
                const int dx = 2 * x - 19, dy = 2 * y - 19, r2 = dx * dx + dy * dy;
                if (r2 <= 19 * 19 && r2 >= 15 * 15) d.SetPixel(x, y, 0x0000D0);
            }
        fill(8, 5, 12, 15, 0x0000D0);
        return d;
    }
    // A clipboard holding a picture: brown board, white sheet, the picture
    // blue (paste) or green (second paste style).
    fill(3, 2, 17, 19, 0x3060A0);
    fill(7, 1, 13, 4, 0x404040);
    fill(5, 5, 15, 17, kWhite);
    fill(7, 8, 13, 14, which == Icon::Paste ? 0xC08040 : 0x40A040);
    return d;
}

const qrx::Dib& IconOf(Icon which) {
    // The order here must follow the Icon enum, because the enum value is the index.
    static const qrx::Dib icons[] = {MakeIcon(Icon::Paste), MakeIcon(Icon::Paste2), MakeIcon(Icon::Stamp)};
    return icons[int(which)];
}

void StretchIcon(qrx::Dc& dc, const qrx::Rect& r, Icon which) {
    const qrx::Dib& icon = IconOf(which);
    dc.StretchDIBits(r.left, r.top, r.Width(), r.Height(), 0, 0, icon.width, icon.height, icon, qrx::SRCCOPY);
}

}  // namespace

void GGCX_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) {
    const bool selectionPass = (flags & FIG_DRAW_SELECTED_PASS) != 0;
    const bool colored = ColoredDisplayOn();
    // A screen-only frame is left out of print. On screen it appears in the selected pass, or in
    // either pass while coloured display is on.
    if (FillKind() == FILL_SCREEN_ONLY && (PrintingFlag || (!selectionPass && !colored))) return;
    if (frame_.left == frame_.right || frame_.top == frame_.bottom) return;
    // Each frame belongs to one pass only: a selected one waits for the selected pass, so it ends
    // up above the unselected ones.
    if (selectionPass != IsSelected()) return;
    const int sel = selectionPass ? 1 : 0;
    const GLIN_ATR* line = LineAttr();
    const GGCMD_ATR& a = *placement_;

    // A viewer frame shows only whether a photo is bound.
    if ((a.flags & GCX_VIEWER_FRAME) && link_) {
        if (!link_->value.empty()) {
            if (line) line->DrawFrame(dc, frame_, sel);
        } else {
            // With no photo bound the area is painted white, and the border is drawn over in white
            // at its own width.
            dc.FillRect(frame_, qrx::Brush::Solid(kWhite));
            if (line && line->width != 0) {
                GLIN_ATR white = *line;
                white.color = kWhite;
                white.DrawFrame(dc, frame_, sel);
            }
        }
        return;
    }
    // This frame stays wholly blank without a value, border and selection marks included.
    if (link_ && link_->value.empty() && name_ == qrx::SJ("写真リスト")) return;

    GTXT_ATR label;
    label.color = 0;
    // The text size follows the frame: a width of 2000 gives 100.
    label.size = frame_.Width() / 20;
    label.flags = kLabelFlags;
    label.linePitch = -125;
    label.charSpacing = 0;
    label.leftMargin = a.leftMargin;
    label.rightMargin = a.rightMargin;
    label.topMargin = a.topMargin;
    label.bottomMargin = a.bottomMargin;

    if (link_ && !PrintingFlag && colored && !link_->reference.empty()) {
        DcObjectKeeper keep(dc);
        dc.SelectPen(qrx::Pen::Solid(kWhite, 1));
        dc.SelectBrush(qrx::Brush::Solid(kReferenceTint));
        // R2_MASKPEN combines the colour with what is already there by a bitwise AND. The white
        // pen therefore changes nothing along the edge, while the grey brush darkens the inside
        // without hiding it.
        dc.SetROP2(qrx::R2_MASKPEN);
        dc.Rectangle(frame_.left, frame_.top, frame_.right, frame_.bottom);
        dc.SetROP2(qrx::R2_COPYPEN);
        keep.Restore();
        DrawBevel(dc, 0);
    }
    // Bit 0 stands for selected and bit 1 for coloured display, so a selected frame in colour
    // passes 3.
    if (const GFAS_ATR* fill = FillAttr()) fill->FillFrame(dc, frame_, unsigned(sel + (colored ? 2 : 0)));

    if (link_) DrawPicture(dc, paint);

    if (!link_) {
        if (!(a.flags & GCX_PLACEHOLDER)) {
            label.DrawText(dc, frame_.left, frame_.top, frame_.right, frame_.bottom, PutFigureText(LabelText()),
                           sel | 4);
        } else if (!PrintingFlag) {
            DrawPlaceholderPicture(dc);
        }
    }

    // The border comes after the content so that the picture cannot cover it, and the selection
    // marks come last for the same reason.
    if (line && line->width != 0) line->DrawFrame(dc, frame_, sel);
    if (sel) DrawSelectionFrame(dc, frame_);
}

void GGCX_DATA::DrawPicture(qrx::Dc& dc, const qrx::Rect& paint) {
    if (object_) {
        // Whatever the object changes in the device context is undone by RestoreDC, so the border
        // drawn next is not affected.
        dc.SaveDC();
        const OLESTATUS s = OleDraw(object_, &dc, &pictureRect_, &paint, nullptr);
        dc.RestoreDC(-1);
        if (s != 0) qrx::ShowMessageBox(0, "OLE_ERROR_DRAW", "DBG", qrx::MB_OK);
    } else if (!metafile_.empty()) {
        // A metafile fills the whole frame, whatever the placement says.
        dc.SaveDC();
        dc.SetBkMode(qrx::OPAQUE);
        dc.SelectPen(qrx::Pen::Solid(0x000000, 1));
        // Each side is kept at 1 or more, so an empty or reversed box does not give a zero or
        // negative extent to scale by.
        const qrx::Size box{std::max(1, metafileBox_.right - metafileBox_.left),
                            std::max(1, metafileBox_.bottom - metafileBox_.top)};
        qrx::PlayMetafileInRect(dc, metafile_, frame_, box);
        dc.RestoreDC(-1);
    } else if (dib_) {
        dc.SaveDC();
        // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them.
        dc.SetStretchBltMode(qrx::COLORONCOLOR);
        dc.StretchDIBits(pictureRect_.left, pictureRect_.top, pictureRect_.Width(), pictureRect_.Height(), 0, 0,
                         dib_->width, dib_->height, *dib_, qrx::SRCCOPY);
        dc.RestoreDC(-1);
    }
}

void GGCX_DATA::DrawPlaceholderPicture(qrx::Dc& dc) const {
    const int flags = placement_->flags;
    if (flags & GCX_STAMP_FRAME) {
        // The stamp takes the shape of the whole frame, unlike the fixed-size icons below.
        StretchIcon(dc, frame_, Icon::Stamp);
        return;
    }
    // Centres the 600 unit square: edges 1000 and 3000 give left 1700 and right 2300. A frame
    // narrower than 600 is overlapped on both sides, so edges 0 and 400 give -100 and 500.
    const int left = (frame_.left + frame_.right - kPlaceholderSide) / 2;
    const int top = (frame_.top + frame_.bottom - kPlaceholderSide) / 2;
    StretchIcon(dc, qrx::Rect{left, top, left + kPlaceholderSide, top + kPlaceholderSide},
                (flags & GCX_PASTE2) ? Icon::Paste2 : Icon::Paste);
}

void GGCX_DATA::DrawHighlightFrame(qrx::Dc& dc, const qrx::Rect& r) const { DrawSelectionFrame(dc, r); }
