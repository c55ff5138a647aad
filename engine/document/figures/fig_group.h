#pragma once
// Group markers. A group is a run of figures of a list between a group
// start (kind 8192, no geometry, does nothing) and its group end (kind
// 8448), which carries the group rectangle: the list hits, selects, shows
// and scales the group as a whole through it. Groups nest.
//
// Group-end record payload: i16 left, top, right, bottom of the group
// rectangle, u32 group word (bit 0: outermost group; other bits kept).
#include <memory>
#include <string>

#include "engine/document/figures/figure.h"

class GRPS_DATA : public GGG_DATA {
public:
    GRPS_DATA() : GGG_DATA(FIG_GROUP_START) {}
    explicit GRPS_DATA(qrx::Point) : GRPS_DATA() {}
    // Owns the records its head announces; bounds stay empty.
    explicit GRPS_DATA(RecordReader& in) : GGG_DATA(FIG_GROUP_START, in) {}
    GRPS_DATA(const GRPS_DATA& src) : GGG_DATA(src) { SetBounds(qrx::Rect{}); }

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc&, int, const qrx::Rect&) override {}
    int HitTest(qrx::Point, int, qrx::Point*) const override { return FIG_HIT_NONE; }
    int EdgeMaskAt(qrx::Point) const override { return 0; }
    bool MeetsSelectRect(const qrx::Rect&, bool) const override { return false; }
    void GetRefPoint(qrx::Point&) const override {}
    bool GetOutlineRect(qrx::Rect&) const override { return false; }
    void DrawMoveBand(qrx::Dc&, qrx::Point, int, bool) override {}
    bool ApplyMove(qrx::Point, int, bool) override { return false; }
    void DrawResizeBand(qrx::Dc&, qrx::Point, int, bool) override {}
    bool ApplyResize(qrx::Point, int, bool) override { return false; }
    void DrawMapBand(qrx::Dc&, const qrx::Rect&, const qrx::Rect&) override {}
    bool ApplyMap(const qrx::Rect&, const qrx::Rect&) override { return true; }
    void CalcBounds() override { SetBounds(qrx::Rect{}); }
    void Invalidate(qrx::Hwnd, const qrx::Dc&) override {}
    // Its stored record is the head alone (GGG_DATA's size and write).
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GRPS_DATA>(*this); }
};

class GRPE_DATA : public GGG_DATA {
public:
    GRPE_DATA() : GGG_DATA(FIG_GROUP_END) {}
    // The group rectangle is the point; word 0; bounds empty.
    explicit GRPE_DATA(qrx::Point p);
    explicit GRPE_DATA(RecordReader& in);
    GRPE_DATA(const GRPE_DATA& src) : GGG_DATA(src), groupRect_(src.groupRect_), groupWord_(src.groupWord_) {}

    const qrx::Rect& GroupRect() const { return groupRect_; }
    void SetGroupRect(const qrx::Rect& r) { groupRect_ = r; }
    unsigned GroupWord() const { return groupWord_; }
    void SetGroupWord(unsigned word) { groupWord_ = word; }
    bool IsOutermost() const { return (groupWord_ & 1) != 0; }

    void GetKindName(std::string& name) const override;
    // The handles of an outermost group in the selection pass.
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    // Only a band of the tolerance along the group rectangle is the body.
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    int EdgeMaskAt(qrx::Point p) const override;
    // A band lying inside the group rectangle does not select the group.
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void GetRefPoint(qrx::Point&) const override {}
    bool GetOutlineRect(qrx::Rect&) const override { return false; }
    void DrawMoveBand(qrx::Dc&, qrx::Point, int, bool) override {}
    bool ApplyMove(qrx::Point offset, int handle, bool shift) override;
    void DrawResizeBand(qrx::Dc&, qrx::Point, int, bool) override {}
    bool ApplyResize(qrx::Point offset, int edgeMask, bool shift) override;
    void DrawMapBand(qrx::Dc&, const qrx::Rect&, const qrx::Rect&) override {}
    // Always true.
    bool ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) override;
    void CalcBounds() override { SetBounds(groupRect_); }
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GRPE_DATA>(*this); }

    // Corners of the group rectangle as handles 2-5.
    int HitHandle(qrx::Point p, int tolerance, qrx::Point* handle) const;
    qrx::Rect DragRect(qrx::Point offset, int handle, bool shift) const;
    // Without Shift a corner drag keeps the group's proportions.
    qrx::Rect ResizeRect(qrx::Point offset, int edgeMask, bool shift) const;
    // What ResizeRect gives, for scaling the members; the figure stays.
    void GetResizedRect(qrx::Rect& out, qrx::Point offset, int edgeMask, bool shift) const;
    // Four magenta squares of 5 device pixels just inside the corners.
    void DrawHandles(qrx::Dc& dc) const;

private:
    qrx::Rect groupRect_;
    unsigned groupWord_ = 0;
};
