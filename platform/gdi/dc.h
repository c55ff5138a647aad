#pragma once
// The device context the engine draws through, shaped like the GDI calls
// the figures make: a mapping from logical to device units with GDI's
// integer rounding, selected pen, brush and font (plain values: selecting
// one answers the previous, nothing to delete), mix mode, text colour and
// background, clipping and a stack of saved states.
//
// This class keeps all of that state and does the mapping; drawing calls
// do nothing here (a device that cannot do something leaves it out). The
// painter device context draws over Qt, the recording one writes a line
// per call. Callers ask CanRasterOps() before relying on mix modes other
// than R2_COPYPEN: a printer or a PDF file draws those as R2_COPYPEN.
//
// Coordinates are logical unless a name says device. Text is CP932 bytes.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region.h"

namespace qrx {

struct RealizedFont;

// Facts of the surface a device context draws on.
struct DeviceInfo {
    int width = 0;   // pixels (HORZRES)
    int height = 0;  // pixels (VERTRES)
    int dpiX = 96;   // LOGPIXELSX
    int dpiY = 96;   // LOGPIXELSY
};

class Dc {
public:
    virtual ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    // ---- what the device can do
    // Mix modes other than R2_COPYPEN and the inverting block transfers.
    virtual bool CanRasterOps() const { return false; }
    // A printer or a PDF file (pages, no reading back, no raster ops).
    virtual bool IsPrinter() const { return false; }
    // HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY, HORZSIZE, VERTSIZE (mm);
    // 0 for other indexes.
    int GetDeviceCaps(int index) const;
    const DeviceInfo& Device() const { return device_; }

    // ---- mapping
    // MM_TEXT, MM_TWIPS or MM_ANISOTROPIC; answers the previous mode, 0 for
    // another mode (nothing changes). MM_TEXT and MM_TWIPS fix the extents;
    // switching to MM_ANISOTROPIC keeps the extents in force.
    virtual int SetMapMode(int mode);
    // Extents change only in MM_ANISOTROPIC and never to 0.
    virtual bool SetWindowExt(int cx, int cy);
    virtual bool SetViewportExt(int cx, int cy);
    // Origins answer the previous value.
    virtual Point SetWindowOrg(int x, int y);
    virtual Point SetViewportOrg(int x, int y);
    Point OffsetViewportOrg(int dx, int dy);
    Point OffsetWindowOrg(int dx, int dy);
    int GetMapMode() const { return s_.mapMode; }
    Size GetWindowExt() const { return s_.windowExt; }
    Size GetViewportExt() const { return s_.viewportExt; }
    Point GetWindowOrg() const { return s_.windowOrg; }
    Point GetViewportOrg() const { return s_.viewportOrg; }

    // device = MulDiv(logical - window origin, viewport ext, window ext)
    //          + viewport origin, and the inverse.
    Point LPtoDP(Point p) const;
    Point DPtoLP(Point p) const;
    void LPtoDP(Point* pts, int n) const;
    void DPtoLP(Point* pts, int n) const;
    // Both corners; the result keeps their order (not normalised).
    Rect LPtoDP(const Rect& r) const;
    Rect DPtoLP(const Rect& r) const;
    // Lengths (no origins), always 0 or more.
    int LengthToDeviceX(int logical) const;
    int LengthToDeviceY(int logical) const;
    int LengthToLogicalX(int device) const;
    int LengthToLogicalY(int device) const;

    // ---- selected objects and attributes (each answers the previous)
    virtual Pen SelectPen(const Pen& pen);
    virtual Brush SelectBrush(const Brush& brush);
    virtual LogFont SelectFont(const LogFont& font);
    virtual int SetROP2(int mode);
    // A colour with 0x01 in its high byte is an index into the default
    // palette; index 0 (black) is the one in use.
    virtual ColorRef SetTextColor(ColorRef c);
    virtual ColorRef SetBkColor(ColorRef c);
    virtual int SetBkMode(int mode);
    virtual unsigned SetTextAlign(unsigned align);
    virtual int SetPolyFillMode(int mode);
    virtual int SetStretchBltMode(int mode);
    const Pen& GetPen() const { return s_.pen; }
    const Brush& GetBrush() const { return s_.brush; }
    const LogFont& GetFont() const { return s_.font; }
    int GetROP2() const { return s_.rop2; }
    ColorRef GetTextColor() const { return s_.textColor; }
    ColorRef GetBkColor() const { return s_.bkColor; }
    int GetBkMode() const { return s_.bkMode; }
    unsigned GetTextAlign() const { return s_.textAlign; }
    int GetPolyFillMode() const { return s_.polyFillMode; }
    int GetStretchBltMode() const { return s_.stretchMode; }

    // ---- lines and shapes, with the selected pen, brush and mix mode
    // Answers the previous position.
    virtual Point MoveTo(int x, int y);
    Point GetCurrentPosition() const { return s_.position; }
    // From the current position to (x, y), that point left out; (x, y)
    // becomes the current position.
    virtual void LineTo(int x, int y);
    // Segments as LineTo; the current position is neither used nor moved.
    virtual void Polyline(const Point* pts, int n);
    // Closed, filled with the brush (fill mode), outlined with the pen.
    virtual void Polygon(const Point* pts, int n);
    // A one-pixel pen draws on the pixels left..right-1 and top..bottom-1;
    // the brush fills inside them.
    virtual void Rectangle(int left, int top, int right, int bottom);
    // The ellipse inscribed in the same pixels as Rectangle's.
    virtual void Ellipse(int left, int top, int right, int bottom);
    // Fills left..right-1, top..bottom-1 with the brush; the mix mode does
    // not apply.
    virtual void FillRect(const Rect& r, const Brush& brush);
    // Inverts the pixels FillRect would fill (only where CanRasterOps()).
    virtual void InvertRect(const Rect& r);
    virtual void SetPixel(int x, int y, ColorRef c);

    // ---- text, in the selected font, text colour and alignment; an
    // OPAQUE background fills the text cells with the background colour.
    virtual void TextOut(int x, int y, std::string_view text);
    // ETO_CLIPPED clips to r, ETO_OPAQUE fills r with the background
    // colour first; r may be null without those options.
    virtual void ExtTextOut(int x, int y, unsigned options, const Rect* r, std::string_view text);
    // Width: the sum of the characters' advances (each rounded to device
    // pixels first, as the device sets them); height: the cell height;
    // both in logical units.
    //
    // Escapement turns the baseline counter-clockwise: 2700 runs it down
    // the device, the tops of the characters facing right, so a column
    // drawn at (x, y) with TA_TOP lies between x - height and x. An "@"
    // face is the vertical form: its full-width characters advance one em
    // and are turned back a quarter turn, so with 2700 they stand upright;
    // bars, dashes and brackets keep lying along the column, the comma and
    // full stop sit in the upper right of their cell. Half-width
    // characters lie along the column in every face.
    Size GetTextExtent(std::string_view text) const;
    TextMetrics GetTextMetrics() const;

    // ---- pictures
    // The source rectangle of a bitmap stored bottom row first counts y
    // from its bottom row, as the bits are laid out; a negative width or
    // height (in device units) mirrors. rop: SRCCOPY, SRCINVERT, SRCAND,
    // SRCPAINT, NOTSRCCOPY; DSTINVERT, PATCOPY, BLACKNESS, WHITENESS
    // ignore the source.
    virtual void StretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc,
                               const Dib& dib, unsigned rop);
    // From another device context (its logical units) that can be read.
    virtual void BitBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, unsigned rop);
    virtual void StretchBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, int wSrc, int hSrc,
                            unsigned rop);
    // The device pixels of r (clipped to the device) as a 32-bit bitmap;
    // false where the device cannot be read.
    virtual bool ReadDeviceBits(const Rect& deviceRect, Dib* out) const;
    // A memory device context of the size with this device's resolution,
    // filled white: what a compatible bitmap selected into a compatible
    // context gives.
    std::unique_ptr<Dc> CreateCompatibleDc(int width, int height) const;

    // ---- saved states: SaveDC answers the new depth (1 for the first);
    // RestoreDC takes a depth, or -n for the n-th most recent state.
    virtual int SaveDC();
    virtual bool RestoreDC(int saved);

    // ---- clipping (answers the region kind)
    virtual int IntersectClipRect(int left, int top, int right, int bottom);
    virtual int ExcludeClipRect(int left, int top, int right, int bottom);
    // Device units; null removes the clipping.
    virtual int SelectClipRgn(const Region* deviceRegion);
    // Logical box of what can be drawn on (clip region and device).
    Rect GetClipBox() const;
    // Device units; none when there is no clip region.
    const std::optional<Region>& ClipRegion() const { return s_.clip; }

protected:
    explicit Dc(const DeviceInfo& device);

    struct State {
        int mapMode = MM_TEXT;
        Size windowExt{1, 1};
        Size viewportExt{1, 1};
        Point windowOrg;
        Point viewportOrg;
        Pen pen;
        Brush brush;
        LogFont font;
        ColorRef textColor = 0;
        ColorRef bkColor = 0xFFFFFF;
        int bkMode = OPAQUE;
        int rop2 = R2_COPYPEN;
        int polyFillMode = ALTERNATE;
        int stretchMode = BLACKONWHITE;
        unsigned textAlign = TA_LEFT | TA_TOP;
        Point position;
        std::optional<Region> clip;
    };
    const State& state() const { return s_; }
    void SetDeviceInfo(const DeviceInfo& d) { device_ = d; }
    // Bumped when the clip region changes, so a device can re-apply it.
    unsigned ClipSerial() const { return clipSerial_; }

    // The selected font made for this device (cached).
    const RealizedFont& Font() const;
    // Device pen width: 1 for widths 0 and 1, else the scaled width.
    int DevicePenWidth() const;
    // Where TextOut starts and how the current position moves.
    Point TextOrigin(int x, int y) const;
    void AdvanceAfterText(std::string_view text);

private:
    void SetClip(std::optional<Region> clip);

    DeviceInfo device_;
    State s_;
    std::vector<State> saved_;
    unsigned clipSerial_ = 0;
    mutable std::shared_ptr<const RealizedFont> font_;
};

}  // namespace qrx
