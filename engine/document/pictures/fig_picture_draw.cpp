// Pasted pictures: drawing on the page and the previews of moves and resizes.
#include "engine/document/figures/dc_keeper.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/pictures/fig_picture.h"
#include "platform/gdi/dc.h"
#include "platform/metafile/metafile.h"

namespace {

// What a palette-relative colour 0 is: the first entry of the default palette.
constexpr qrx::ColorRef kPaletteEntry0 = 0x01000000;
constexpr qrx::ColorRef kWhite = 0xFFFFFF;
constexpr qrx::ColorRef kPlaceholderGrey = 0x808080;

}  // namespace

void GOLE_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) {
    const Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    const int sel = pass == Pass::Selected ? 1 : 0;
    if (const GFAS_ATR* fill = FillAttr()) fill->FillFrame(dc, frame_, unsigned(sel));
    dc.SaveDC();
    DrawPicture(dc, paint);
    dc.RestoreDC(-1);
    if (sel) dc.InvertRect(frame_);
    const GLIN_ATR* line = LineAttr();
    if (line && line->width != 0)
        line->DrawFrame(dc, frame_, sel);
    else if (sel)
        DrawSelectionFrame(dc, frame_);
}

void GOLE_DATA::DrawPicture(qrx::Dc& dc, const qrx::Rect& paint) {
    if (IsPlaceholder()) {
        DrawPlaceholder(dc);
        return;
    }
    if (type_ == PIC_TYPE_EMF) {
        dc.FillRect(frame_, qrx::Brush::Solid(kWhite));
        qrx::PlayEnhMetafile(dc, bytes_, frame_);
    } else if (dib_) {
        dc.SetStretchBltMode(qrx::COLORONCOLOR);
        dc.StretchDIBits(frame_.left, frame_.top, frame_.Width(), frame_.Height(), 0, 0, dib_->width, dib_->height,
                         *dib_, qrx::SRCCOPY);
    } else if (object_) {
        dc.SetTextColor(kPaletteEntry0);
        const int mode = dc.GetMapMode();
        const qrx::Size wext = dc.GetWindowExt(), vext = dc.GetViewportExt();
        const qrx::Point worg = dc.GetWindowOrg(), vorg = dc.GetViewportOrg();
        OleDraw(object_, &dc, &frame_, &paint, nullptr);
        // The object may leave its own mapping and clipping behind.
        dc.SetMapMode(mode);
        dc.SetMapMode(qrx::MM_ANISOTROPIC);
        dc.SetWindowExt(wext.cx, wext.cy);
        dc.SetViewportExt(vext.cx, vext.cy);
        dc.SetWindowOrg(worg.x, worg.y);
        dc.SetViewportOrg(vorg.x, vorg.y);
        dc.SelectClipRgn(nullptr);
    }
}

// Data that is kept but cannot be shown: a white frame crossed in grey.
void GOLE_DATA::DrawPlaceholder(qrx::Dc& dc) const {
    DcObjectKeeper keep(dc);
    const qrx::Rect& f = frame_;
    dc.FillRect(f, qrx::Brush::Solid(kWhite));
    dc.SelectPen(qrx::Pen::Solid(kPlaceholderGrey, 1));
    const qrx::Point outline[] = {
        {f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}, {f.left, f.bottom}, {f.left, f.top}};
    dc.Polyline(outline, 5);
    const qrx::Point down[] = {{f.left, f.top}, {f.right, f.bottom}};
    const qrx::Point up[] = {{f.left, f.bottom}, {f.right, f.top}};
    dc.Polyline(down, 2);
    dc.Polyline(up, 2);
}

void GOLE_DATA::DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) {
    DrawPreview(dc, DragRect(offset, handle, shift));
}

void GOLE_DATA::DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) {
    DrawPreview(dc, ResizeRect(offset, edgeMask, shift));
}

// The picture itself, inverted over the band; drawing the same band twice
// removes it. A device without raster operations, and a picture that
// cannot be shown, get the outline band instead.
void GOLE_DATA::DrawPreview(qrx::Dc& dc, const qrx::Rect& band) {
    if (!dc.CanRasterOps() || IsPlaceholder()) {
        DrawFrameBand(dc, band);
        return;
    }
    const qrx::Rect d = dc.LPtoDP(band).Normalized();
    if (d.IsEmpty()) return;
    dc.SaveDC();
    dc.SetMapMode(qrx::MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    if (dib_) {
        dc.StretchDIBits(d.left, d.top, d.Width(), d.Height(), 0, 0, dib_->width, dib_->height, *dib_, qrx::SRCINVERT);
    } else {
        std::unique_ptr<qrx::Dc> memory = dc.CreateCompatibleDc(d.Width(), d.Height());
        const qrx::Rect all{0, 0, d.Width(), d.Height()};
        if (type_ == PIC_TYPE_EMF)
            qrx::PlayEnhMetafile(*memory, bytes_, all);
        else if (object_)
            OleDraw(object_, memory.get(), &all, &all, nullptr);
        memory->InvertRect(all);
        dc.BitBlt(d.left, d.top, d.Width(), d.Height(), *memory, 0, 0, qrx::SRCINVERT);
    }
    dc.RestoreDC(-1);
}
