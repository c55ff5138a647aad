#pragma once
// The ellipse figure (kind 771): axes parallel to the page, given by its
// centre and two radii, outlined with its line record and filled with its
// fill record. Drawn as the ellipse inscribed in (x0 - rx, y0 - ry,
// x0 + rx, y0 + ry).
//
// Handles: 2 top, 3 right, 4 bottom, 5 left point of the curve. Unlike the
// other kinds it answers its handle number as the edge mask, so the resize
// operations get the handle (through the state's edge-mask bits).
// Record payload: i16 x0, y0, radius x, radius y.
#include <memory>
#include <string>

#include "engine/document/figures/figure.h"

class GCIR_DATA : public GGG_DATA {
public:
    // Copies of the current line and fill defaults; no fill and no line
    // gives width 1.
    GCIR_DATA();
    // The centre on the point, both radii 0, bounds computed.
    explicit GCIR_DATA(qrx::Point p);
    explicit GCIR_DATA(RecordReader& in);
    GCIR_DATA(const GCIR_DATA& src) : GGG_DATA(src), centre_(src.centre_), rx_(src.rx_), ry_(src.ry_) {}

    qrx::Point Centre() const { return centre_; }
    int RadiusX() const { return rx_; }
    int RadiusY() const { return ry_; }
    void SetShape(qrx::Point centre, int rx, int ry) {
        centre_ = centre;
        rx_ = rx;
        ry_ = ry;
    }

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    // The handle exactly at p (2-5), else 0.
    int EdgeMaskAt(qrx::Point p) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void GetRefPoint(qrx::Point& p) const override { p = centre_; }
    bool GetOutlineRect(qrx::Rect&) const override { return false; }
    // Bands fill with the selected-face brush under the caller's pen.
    void DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) override;
    // Radii are kept positive; false when one is 0.
    bool ApplyMove(qrx::Point offset, int handle, bool shift) override;
    // The handle is the one the state's edge-mask bits hold.
    void DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) override;
    bool ApplyResize(qrx::Point offset, int edgeMask, bool shift) override;
    void DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) override;
    bool ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) override;
    // Centre plus and minus radius and half the line width.
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GCIR_DATA>(*this); }

    struct Shape {
        qrx::Point centre;
        int rx, ry;
    };
    // Centre and radii after a drag, radii possibly negative. Handle 0 (the
    // creation drag from the centre) with Shift makes a circle of the smaller
    // radius; handles 2-5 keep the proportions without Shift.
    Shape DragShape(qrx::Point offset, int handle, bool shift) const;
    int HitHandle(qrx::Point p, int tolerance, qrx::Point* handle) const;
    // Magenta squares of 5 device pixels just inside the four handles.
    void DrawHandles(qrx::Dc& dc) const;

private:
    qrx::Point HandlePoint(int handle) const;
    void DrawShapeBand(qrx::Dc& dc, const Shape& s) const;
    bool TakeShape(const Shape& s);

    qrx::Point centre_;
    int rx_ = 0;
    int ry_ = 0;
};
