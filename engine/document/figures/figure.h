#pragma once
// The figure model: what every drawn thing on a page of a figure document
// shares. A figure list (one page layer) owns its figures, writes and reads
// them as a stream of 16-bit kind codes each followed by the figure record,
// draws them in two passes and drives selection and tracking; the viewer
// supplies the device context, the window, the drag offsets and the colours.
//
// Coordinates are page units (twips, x to the right, y downwards), signed
// 32-bit in memory and i16 in the stored record.
//
// Kinds (code: class, kind name; the code's low byte is the set of attribute
// records new figures of the kind carry: 1 line, 2 fill, 4 text):
//   257 GLIN_DATA "直線"         515 GRCT_DATA "四角"        771 GCIR_DATA "楕円"
//   2055 GTXT_DATA "文字列"      2311 GCMD_DATA "コマンド"   2567 GMCR_DATA "マクロ"
//   4099 GOLE_DATA "ＯＬＥ図形"  6403 GGCX_DATA "コマンド図形"
//   8192 GRPS_DATA "グループ開始"  8448 GRPE_DATA "グループ終了"
// Abstract bases: GGG_DATA, GGG_RECT (frame figures), GCMD_ROOT (data figures).
//
// Making, reading and writing a kind. Every concrete kind has four
// constructors: default (copies of the current default attribute records,
// geometry 0), at a point (the creation tool's start), from a stream
// (X(RecordReader&): the record that follows the kind code) and copy.
// Clone() copies by kind. GetStoredSize() and Write() of a kind give and
// write head plus payload; GGG_DATA's own (called qualified) the head only.
// After a stream constructor the list tests RecordReader::ok(): a failed
// reader means a short or damaged record, and the read ends with an error.
//
// Stored record head: u16 stored flags; then, for the bits 1, 2 and 4 in
// that order, the line, fill and text attribute records (fig_attr.h).
#include <cstddef>
#include <memory>
#include <string>

#include "engine/document/figures/fig_attr.h"
#include "platform/gdi/gdi_types.h"
#include "platform/types.h"

class RecordReader;
class RecordWriter;
namespace qrx {
class Dc;
}

// Kind codes.
enum : int {
    FIG_LINE = 257,
    FIG_RECT = 515,
    FIG_ELLIPSE = 771,
    FIG_TEXT = 2055,
    FIG_COMMAND = 2311,
    FIG_MACRO = 2567,
    FIG_OLE = 4099,
    FIG_PICTURE_FRAME = 6403,
    FIG_GROUP_START = 8192,
    FIG_GROUP_END = 8448,
};

// Stored flags. Bits 1, 2, 4 are set on writing exactly for the records the
// figure owns; every other bit is kept as read.
enum : unsigned {
    FIG_HAS_LINE = 0x0001,
    FIG_HAS_FILL = 0x0002,
    FIG_HAS_TEXT = 0x0004,
    FIG_FIXED = 0x0100,             // takes part in no selection, hit test or editing
    FIG_PICTURE_IN_FRAME = 0x0200,  // pasted picture of a picture frame; stored form of 0x0400
    FIG_BOUND_PICTURE = 0x0400,     // pasted picture carrying bound data; written as 0x0200
};

// Run-time state, never stored; 0 after every construction.
enum : unsigned {
    FIG_STATE_EDGE_MASK = 0x000F,  // EdgeMaskAt at the grabbed handle (an ellipse: its handle number)
    FIG_STATE_TRACKED = 0x0010,    // takes part in the resize being tracked
    FIG_STATE_DELETE_MARK = 0x0080,
    FIG_STATE_SELECTED = 0x0100,
    FIG_STATE_HIDDEN = 0x0200,  // the list does not draw it
};

// Drawing flags.
enum : int {
    FIG_DRAW_SELECTED_PASS = 1,  // the second pass, over the selected figures
    FIG_DRAW_DATA_ONLY = 2,      // printing onto a preprinted sheet: data texts only
};

// Hit-test answers: 0 miss, 1 the body, 2-5 a handle. Handle numbers of the
// move operations: 0 the creation drag, 1 the whole figure, 2-5 a handle.
enum : int { FIG_HIT_NONE = 0, FIG_HIT_BODY = 1, FIG_HANDLE_CREATE = 0, FIG_HANDLE_BODY = 1 };

// Scaling from an old rectangle O to a new one N (group scaling), with
// divisions toward zero. An old rectangle of no width (height) leaves x (y)
// and the lengths along it unchanged.
qrx::Point MapPoint(qrx::Point p, const qrx::Rect& o, const qrx::Rect& n);
int MapWidth(int r, const qrx::Rect& o, const qrx::Rect& n);
int MapHeight(int r, const qrx::Rect& o, const qrx::Rect& n);

// Whether a handle at h is under p: p - t <= h < p + t on both axes.
bool HandleUnder(qrx::Point h, qrx::Point p, int tolerance);
// Half the page-unit size of 5 device pixels (selection handles).
qrx::Size HandleHalfSize(const qrx::Dc& dc);

class GGG_DATA {
public:
    virtual ~GGG_DATA();
    GGG_DATA& operator=(const GGG_DATA&) = delete;

    // ---- the operations of every kind, in their fixed order
    // 1. The kind name (CP932).
    virtual void GetKindName(std::string& name) const = 0;
    // 2. Draws by the drawing protocol (flags FIG_DRAW_*; paint rectangle in
    // device units). Whatever it selects into the device context is put back.
    virtual void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) = 0;
    // 3. 0 miss, 1 body, 2-5 a handle (only a selected figure answers one;
    // its position goes to *handle when given). Tolerance in page units.
    virtual int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const = 0;
    // 4. Mask of the defining coordinates equal to p: 1 first x (left),
    // 2 first y (top), 4 second x (right), 8 second y (bottom).
    virtual int EdgeMaskAt(qrx::Point p) const = 0;
    // 5. Whether a rubber band selects the figure: without touch the bounds
    // lie wholly inside r, with touch the figure meets r.
    virtual bool MeetsSelectRect(const qrx::Rect& r, bool touch) const = 0;
    // 6. Frame top-left, first end of a line, centre of an ellipse; group
    // markers leave p alone.
    virtual void GetRefPoint(qrx::Point& p) const = 0;
    // 7. True with the frame for a frame figure whose line width is not 0.
    virtual bool GetOutlineRect(qrx::Rect& r) const = 0;
    // 8-13. Bands (the outline after the matching apply, with the pen and
    // mix mode the caller selected) and the applies, which recompute the
    // bounds and answer false for a degenerate result (the caller deletes).
    virtual void DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) = 0;
    virtual bool ApplyMove(qrx::Point offset, int handle, bool shift) = 0;
    virtual void DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) = 0;
    virtual bool ApplyResize(qrx::Point offset, int edgeMask, bool shift) = 0;
    virtual void DrawMapBand(qrx::Dc& dc, const qrx::Rect& oldRect, const qrx::Rect& newRect) = 0;
    virtual bool ApplyMap(const qrx::Rect& oldRect, const qrx::Rect& newRect) = 0;
    // 14. Bounds from the geometry (and the line width where the kind says).
    virtual void CalcBounds() = 0;
    // 15. With a window: the bounds in device pixels, 1 pixel larger on
    // every side, are invalidated with erasing.
    virtual void Invalidate(qrx::Hwnd window, const qrx::Dc& dc);
    // 16-18. Reserved; every kind answers 0.
    virtual int Reserved1() { return 0; }
    virtual int Reserved2() { return 0; }
    virtual int Reserved3() { return 0; }

    // ---- stored record and copies, by kind
    virtual size_t GetStoredSize() const;
    virtual int Write(RecordWriter& out);
    virtual std::unique_ptr<GGG_DATA> Clone() const = 0;

    // ---- common operations
    // Takes kind, stored flags, state and bounds, and exactly the attribute
    // records the source has (assigned, copied or dropped).
    void Copy(const GGG_DATA& src);
    // The bounds meet r with a positive area, and without touch lie in it.
    bool IsInRect(const qrx::Rect& r, bool touch) const;
    // p lies in the bounds enlarged by the tolerance (right and bottom out).
    bool HitBounds(qrx::Point p, int tolerance) const;
    // With a window: the bounds in device pixels, 5 pixels larger.
    void InvalidateBounds(qrx::Hwnd window, const qrx::Dc& dc) const;
    // Only a change does anything: the bit, then CalcBounds and Invalidate.
    void SetSelected(qrx::Hwnd window, const qrx::Dc& dc, bool on);
    // Only a change does anything: the bit, then InvalidateBounds.
    void SetHidden(qrx::Hwnd window, const qrx::Dc& dc, bool on);

    // ---- fields
    int Kind() const { return kind_; }
    unsigned StoredFlags() const { return storedFlags_; }
    void SetStoredFlags(unsigned flags) { storedFlags_ = flags; }
    unsigned State() const { return state_; }
    void SetState(unsigned state) { state_ = state; }
    bool IsSelected() const { return (state_ & FIG_STATE_SELECTED) != 0; }
    bool IsHidden() const { return (state_ & FIG_STATE_HIDDEN) != 0; }
    bool IsFixed() const { return (storedFlags_ & FIG_FIXED) != 0; }
    const qrx::Rect& Bounds() const { return bounds_; }

    GLIN_ATR* LineAttr() { return line_.get(); }
    const GLIN_ATR* LineAttr() const { return line_.get(); }
    GFAS_ATR* FillAttr() { return fill_.get(); }
    const GFAS_ATR* FillAttr() const { return fill_.get(); }
    GTXT_ATR* TextAttr() { return text_.get(); }
    const GTXT_ATR* TextAttr() const { return text_.get(); }
    void SetLineAttr(std::unique_ptr<GLIN_ATR> a) { line_ = std::move(a); }
    void SetFillAttr(std::unique_ptr<GFAS_ATR> a) { fill_ = std::move(a); }
    void SetTextAttr(std::unique_ptr<GTXT_ATR> a) { text_ = std::move(a); }
    // 0 without a line record.
    int LineWidth() const { return line_ ? line_->width : 0; }
    // FILL_NONE without a fill record.
    int FillKind() const { return fill_ ? fill_->kind : FILL_NONE; }

protected:
    // No stored flags, no state, empty bounds, no records.
    explicit GGG_DATA(int kind);
    // The record head: stored flags and the records they announce.
    GGG_DATA(int kind, RecordReader& in);
    // Copy() of the source.
    GGG_DATA(const GGG_DATA& src);

    // Copies of the current defaults for the record bits in `which`
    // (FIG_HAS_*), with their stored-flag bits.
    void TakeDefaultAttrs(unsigned which);
    void SetBounds(const qrx::Rect& r) { bounds_ = r; }

    // What the common drawing rules leave to draw: the data-only pass draws
    // nothing, a screen-only figure (fill kind 2) nothing on paper and
    // nothing in the normal pass with the coloured display off, the normal
    // pass only unselected figures, the selection pass only selected ones.
    enum class Pass { None, Normal, Selected };
    Pass DrawPassOf(int flags) const;

private:
    int kind_;
    unsigned storedFlags_ = 0;
    unsigned state_ = 0;
    qrx::Rect bounds_;
    std::unique_ptr<GLIN_ATR> line_;
    std::unique_ptr<GFAS_ATR> fill_;
    std::unique_ptr<GTXT_ATR> text_;
};
