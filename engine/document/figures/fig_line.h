#pragma once
// The line figure (kind 257): a straight line between two ends, solid or
// patterned by its line attribute's dash type, with arrow heads by the
// arrow type (2 open head at the first end, 3 open heads at both ends,
// 4 filled head at the first end, 5 filled heads at both ends).
//
// Handles: 2 first end, 3 second end. Edge mask: 1 x1, 2 y1, 4 x2, 8 y2.
// Record payload: i16 x1, y1, x2, y2.
#include <memory>
#include <string>

#include "engine/document/figures/figure.h"

// The point at `length` from s towards q (s itself when they are equal);
// a negative length points away.
qrx::Point ArrowWingPoint(qrx::Point s, qrx::Point q, int length);

// The wings of a head at `tip` on the line towards `other` (each about 26.6
// degrees off the line) and their midpoint.
struct ArrowHead {
    qrx::Point wing1, wing2, mid;
};
ArrowHead ArrowHeadPoints(qrx::Point tip, qrx::Point other, int length);

class GLIN_DATA : public GGG_DATA {
public:
    // A copy of the current line default; width 0 becomes 1.
    GLIN_DATA();
    // Both ends on the point, bounds computed.
    explicit GLIN_DATA(qrx::Point p);
    explicit GLIN_DATA(RecordReader& in);
    GLIN_DATA(const GLIN_DATA& src) : GGG_DATA(src), first_(src.first_), second_(src.second_) {}

    qrx::Point First() const { return first_; }
    qrx::Point Second() const { return second_; }
    void SetEnds(qrx::Point first, qrx::Point second) {
        first_ = first;
        second_ = second;
    }

    void GetKindName(std::string& name) const override;
    // The segment in its pass, the arrow heads in both passes.
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    int EdgeMaskAt(qrx::Point p) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void GetRefPoint(qrx::Point& p) const override { p = first_; }
    bool GetOutlineRect(qrx::Rect&) const override { return false; }
    // Bands select the line's own pen (in the caller's mix mode) and show
    // the arrow heads too.
    void DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) override;
    bool ApplyMove(qrx::Point offset, int handle, bool shift) override;
    void DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) override;
    bool ApplyResize(qrx::Point offset, int edgeMask, bool shift) override;
    void DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) override;
    bool ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) override;
    // The ends, half the width and one unit around, and the head length
    // beyond when heads are drawn.
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GLIN_DATA>(*this); }

    struct Ends {
        qrx::Point first, second;
    };
    // With Shift the creation drag snaps to horizontal, vertical or 45
    // degrees, and a dragged end of a horizontal or vertical line keeps it so.
    Ends DragEnds(qrx::Point offset, int handle, bool shift) const;
    Ends ResizeEnds(qrx::Point offset, int edgeMask, bool shift) const;
    // Heads for the given ends: pen and brush of the line's width in the
    // attribute colour (on screen: flag 1 the selected entry-item text
    // colour, flag 2 the entry-item text colour).
    void DrawArrows(qrx::Dc& dc, int flags, qrx::Point first, qrx::Point second) const;
    // 200 for the thinnest line, else 8 widths.
    int HeadLength() const;
    // Inverts a square of 5 device pixels around each end.
    static void InvertEndMarks(const GLIN_DATA& figure, qrx::Dc& dc);

private:
    void DrawBand(qrx::Dc& dc, const Ends& e) const;
    bool TakeEnds(const Ends& e);

    qrx::Point first_;
    qrx::Point second_;
};
