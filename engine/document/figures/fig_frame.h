#pragma once
// Frame figures: every figure shaped by a frame rectangle (rectangle, text
// frame, macro button, command figure, pasted picture, picture frame) takes
// its handles, edge masks, moves, resizes, mapping, bands and outline from
// GGG_RECT. GRCT_DATA, the rectangle (kind 515), adds drawing, hit testing,
// rubber-band selection and bounds.
//
// Handles: 2 top-left, 3 top-right, 4 bottom-right, 5 bottom-left.
// Rectangle record payload: i16 left, top, right, bottom.
#include <memory>
#include <string>

#include "engine/document/figures/figure.h"

// The frame after dragging a handle (0 creation, 1 whole, 2-5 corners),
// normalised. With Shift the creation drag makes a square of the larger
// component, each side keeping its own direction.
qrx::Rect DragFrameRect(const qrx::Rect& frame, qrx::Point offset, int handle, bool shift);
// The frame after a resize of the coordinates in the edge mask, normalised.
// With Shift each masked coordinate moves; without, the first whole corner
// in the mask (top-left, bottom-right, bottom-left, top-right) moves, and
// with keepAspect the size keeps the old proportions around the opposite
// corner.
qrx::Rect ResizeFrameRect(const qrx::Rect& frame, qrx::Point offset, int edgeMask, bool shift, bool keepAspect);
// 2-5 for the first corner under p (tolerance box of HandleUnder), 0 none.
int FrameHandleAt(const qrx::Rect& frame, qrx::Point p, int tolerance, qrx::Point* handle);
// 1 x on left, 2 y on top, 4 x on right, 8 y on bottom; bits add up.
int FrameEdgeMask(const qrx::Rect& frame, qrx::Point p);
// The rectangle shrunk by d on every side.
qrx::Rect InsetRect(const qrx::Rect& r, int d);

class GGG_RECT : public GGG_DATA {
public:
    // Normalised after every drag and resize.
    const qrx::Rect& Frame() const { return frame_; }
    void SetFrame(const qrx::Rect& r) { frame_ = r; }

    int EdgeMaskAt(qrx::Point p) const override;
    void GetRefPoint(qrx::Point& p) const override;
    bool GetOutlineRect(qrx::Rect& r) const override;
    void DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) override;
    bool ApplyMove(qrx::Point offset, int handle, bool shift) override;
    void DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) override;
    bool ApplyResize(qrx::Point offset, int edgeMask, bool shift) override;
    void DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) override;
    bool ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) override;

    int HitHandle(qrx::Point p, int tolerance, qrx::Point* handle) const;
    qrx::Rect DragRect(qrx::Point offset, int handle, bool shift) const;
    // Pasted pictures keep their proportions without Shift.
    qrx::Rect ResizeRect(qrx::Point offset, int edgeMask, bool shift) const;
    // The selection mark: a one-pixel line one device pixel inside r, in
    // the selected entry-item text colour, whatever the zoom.
    void DrawSelectionFrame(qrx::Dc& dc, const qrx::Rect& r) const;
    // The raised border of a data frame or macro button, 30 units wide:
    // style 0 white highlight, 1 0xFF8080, 2 0x00FF00; below 0 nothing.
    void DrawBevel(qrx::Dc& dc, int style) const;
    // How far the bevel's lines reach into the frame from each edge.
    static constexpr int kBevelDepth = 45;

protected:
    explicit GGG_RECT(int kind) : GGG_DATA(kind) {}
    // The record head only: each kind reads its frame where its payload has it.
    GGG_RECT(int kind, RecordReader& in) : GGG_DATA(kind, in) {}
    GGG_RECT(const GGG_RECT& src) : GGG_DATA(src), frame_(src.frame_) {}

    // The outline of a band: the selection frame without a line, else
    // the closed polyline with the caller's pen.
    void DrawFrameBand(qrx::Dc& dc, const qrx::Rect& r) const;
    // A frame left as a point is degenerate.
    bool FrameIsPoint() const { return frame_.left == frame_.right && frame_.top == frame_.bottom; }

    qrx::Rect frame_;
};

class GRCT_DATA : public GGG_RECT {
public:
    // Copies of the current line and fill defaults; a rectangle with no fill
    // and no line gets width 1, so that it is never invisible.
    GRCT_DATA();
    // The frame is the point; the bounds stay empty until the creation drag.
    explicit GRCT_DATA(qrx::Point p);
    explicit GRCT_DATA(RecordReader& in);
    GRCT_DATA(const GRCT_DATA& src) : GGG_RECT(src) {}

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    // A filled rectangle is hit anywhere in its bounds, a hollow one only
    // within the tolerance (at least half the line width) of its outline.
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    // With touch a band inside a hollow rectangle does not select it.
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    // The frame enlarged by half the line width.
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GRCT_DATA>(*this); }
};
