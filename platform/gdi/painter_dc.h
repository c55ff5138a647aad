#pragma once
// A device context drawing through QPainter on any paint device: an image,
// a widget in its paint event, a printer or a PDF file. Platform code makes
// these; the engine sees only the Dc interface.
//
// Shapes are drawn without anti-aliasing in device pixels after the integer
// mapping, as the system's own drawing does; text is smoothed.
#include <memory>

#include "platform/gdi/dc.h"

class QImage;
class QPaintDevice;
class QPainter;
class QRect;

namespace qrx {

class PainterDc : public Dc {
public:
    // Paints on the device until destroyed.
    explicit PainterDc(QPaintDevice* device);
    // Draws through a painter already begun (a paint event); its state is
    // saved here and given back at destruction.
    explicit PainterDc(QPainter* painter);
    ~PainterDc() override;

    bool CanRasterOps() const override;
    bool IsPrinter() const override;

    void LineTo(int x, int y) override;
    void Polyline(const Point* pts, int n) override;
    void Polygon(const Point* pts, int n) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void InvertRect(const Rect& r) override;
    void SetPixel(int x, int y, ColorRef c) override;
    void TextOut(int x, int y, std::string_view text) override;
    void ExtTextOut(int x, int y, unsigned options, const Rect* r, std::string_view text) override;
    void StretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc, int hSrc, const Dib& dib,
                       unsigned rop) override;
    void StretchBlt(int x, int y, int w, int h, const Dc& src, int xSrc, int ySrc, int wSrc, int hSrc,
                    unsigned rop) override;
    bool ReadDeviceBits(const Rect& deviceRect, Dib* out) const override;

    QPainter* Painter();
    // The image painted on, when the device is an image.
    const QImage* DeviceImage() const;

protected:
    // For a subclass that owns its device: Begin once it exists, End
    // before it goes.
    PainterDc();
    void Begin(QPaintDevice* device);
    // The device holds the pixels of a larger one from `origin` on: drawing
    // stays in the larger device's pixels, and the context reports it as
    // `whole`.
    void Begin(QPaintDevice* device, Point origin, const DeviceInfo& whole);
    void End();
    // The pixels of the device a rectangle in drawing pixels covers.
    QRect DeviceRect(const Rect& deviceRect) const;

private:
    struct Impl;
    // Applies the clip region, the mix mode and the pen and brush (or none);
    // false when nothing is to be drawn.
    bool PrepareShape(bool usePen, bool useBrush);
    // Applies the clip region with plain copying; false without a painter.
    bool PrepareCopy();
    // One-pixel lines on a pixel surface are stepped here rather than by
    // the toolkit, so that their end points come out right.
    bool DrawsOwnLines() const;
    void WalkSegments(const Point* devPts, int n);
    void DrawText(Point origin, unsigned options, const Rect* r, std::string_view text);
    void Blit(const QImage& src, const Rect& deviceDst, bool mirrorX, bool mirrorY, unsigned rop);
    std::unique_ptr<Impl> d_;
};

}  // namespace qrx
