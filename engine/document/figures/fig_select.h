#pragma once
// Selection, tracking and editing of a figure list: what the select tool
// and the edit commands of the viewer do to the figures of one layer. The
// operations are members of GGG_LIST (declared in fig_list.h); this header
// holds what they share with their callers and says how they behave.
//
// Fixed figures (stored flag 0x100) take part in no selection, hit test or
// edit, except that a group is always taken whole, and that the attribute
// gathering and setting meet a fixed figure that happens to be selected.
//
// Groups. A group is the run from a group start to its matching group end;
// groups nest, and a group is selected, moved, resized and deleted as a
// whole: selecting any member selects every figure of its outermost group,
// markers included. The group end of an outermost group has bit 0 of its
// group word set.
//
// Queries
//   HasSelection      a non-fixed figure is selected
//   HasEditable       some figure is not fixed;  HasFixed: some figure is
//   HasDataSelection  a selected non-fixed command figure, or picture frame
//                     whose placement flags lack 0x8000 (placeholder)
//   AllSelectedBound  something non-fixed is selected and every selected
//                     non-fixed figure carries stored flag 0x400
//   GetSinglePicture  the one selected non-fixed figure when it is a pasted
//                     picture (GetSingleKindName: its kind name, any kind)
//   GetSelectionBounds  union of the selected figures' bounds; empty bounds
//                     (group starts) add nothing; empty with no selection
//
// Selecting (each change through GGG_DATA::SetSelected, which redraws only
// what changed)
//   SetAllSelected    every non-fixed figure
//   SelectDataFigures without a figure: toggles the data figures (command
//                     figures and picture frames): when all of them are
//                     selected already they are deselected and nothing else
//                     changes, otherwise they are selected and every other
//                     figure deselected; with a figure: only that one of the
//                     data figures is selected, every other figure not
//   SelectInRect      adds what a rubber band from corner to corner + extent
//                     takes (GGG_DATA::MeetsSelectRect; with touch a figure
//                     that meets the band, else one wholly inside); groups
//                     are judged by their outermost group end
//   SelectWithGroup   the figure, or every figure of its outermost group
//
// Hit tests, with a tolerance of 5 device pixels in page units
// (HitTolerance)
//   HandleAtPoint     the topmost non-fixed figure hit; with dataOnly only
//                     command figures, picture frames and macro buttons
//   FigureAtPoint     the topmost hit, selected figures first; *part gets
//                     the hit answer (-1 on a miss)
//   TrackHitTest      on button down: 0 nothing, 1 the body of a selected
//                     figure (move; *anchor becomes that figure's reference
//                     point), 2 a handle (resize), 3 a handle of a selected
//                     group (scale); *anchor is the handle's point. A handle
//                     hit marks every selected figure (outside groups) with
//                     an edge through the anchor: the edge mask in state
//                     bits 0-3 and the tracked bit 0x10; a group end so
//                     marked becomes the tracked group (trackedGroupStart,
//                     trackedGroupEnd). The marks stay until the next
//                     handle hit.
//
// Dragging: kind 1 move, 2 resize, 3 scale, with the offset from the
// button-down point and the Shift state of that moment.
//   DrawTracking      draws the bands of the drag through TrackingBand:
//                     drawing the same bands again removes them
//   ApplyTracking     applies the drag once; a figure that collapses is
//                     deleted, and a scaled group whose every member
//                     collapsed is deleted with its markers
//   MoveSelected      moves the selection without redrawing (paste)
//
// Editing (the document is marked changed when something changes)
//   DeleteSelected    deletes the selection, each deletion logged
//   GroupSelected     with two or more selected units (figures outside
//                     groups and outermost groups): the unselected figures
//                     stay in order, then a new group start, the selected
//                     figures in order and a new outermost group end with
//                     the union of their bounds; inner groups stop being
//                     outermost; nothing stays selected
//   UngroupSelected   removes the markers of the selected outermost groups;
//                     groups directly inside become outermost; the members
//                     stay selected
//   FixSelected / UnfixAll, BringSelectedToFront / SendSelectedToBack (the
//                     moved figures keep their order), RectanglesToLines,
//                     MergeLines, DeleteBoundPictures
//
// Attributes. GatherXxx reads the record of every selected figure that has
// it into `out` and answers how many there were: the first gives the
// record and the full mask, each later one clears the mask bits of the
// fields in which it differs. With none, the line, fill, text, command and
// placement gathers give the current default record and its full mask
// (GatherFillAttr leaves the line outputs alone); the command-name and
// macro-text gathers leave the output alone with mask -1. SetXxx with the
// count the gather answered applies the record by mask to those figures
// (count 0: to the current default record, created when absent; nothing is
// redrawn), marks the document changed unless noMark, and redraws them.
//   line: every figure with a line record; SetLineAttr turns a width of 0
//         into 1 on lines and on rectangles without fill, which would
//         otherwise vanish
//   fill: every figure with a fill record (their line records into `line`)
//   text: every figure with a text record
//   command: command figures;  placement: picture frames
//   command name: command figures and picture frames that are not
//         placeholders;  macro texts: macro buttons
#include <functional>

#include "platform/gdi/gdi_types.h"

class GGG_DATA;
class GGCMD_ATR;
namespace qrx {
class Dc;
}

// Kinds of a drag (TrackHitTest, DrawTracking, ApplyTracking).
enum : int { TRACK_NONE = 0, TRACK_MOVE = 1, TRACK_RESIZE = 2, TRACK_SCALE = 3 };

// The hit-test tolerance: 5 device pixels in page units, the mean of the
// horizontal and the vertical length, toward zero.
int HitTolerance(const qrx::Dc& dc);

// Sets a device context up for the bands of a drag and puts it back when it
// goes. Where the device has raster operations a band inverts every pixel
// it draws (R2_NOT, a black one-pixel pen, no fill), so drawing the same
// band again removes it. A printer or PDF file gets no band at all: it
// cannot take one back. Any other device without raster operations gets a
// plain black outline; its owner repaints before each new band.
class TrackingBand {
public:
    explicit TrackingBand(qrx::Dc& dc);
    ~TrackingBand();
    TrackingBand(const TrackingBand&) = delete;
    TrackingBand& operator=(const TrackingBand&) = delete;

    // Whether bands are drawn at all.
    bool Active() const { return active_; }
    // Whether drawing a band twice removes it.
    bool Erasable() const { return erasable_; }

private:
    qrx::Dc& dc_;
    bool active_ = false;
    bool erasable_ = false;
};

// How the placement record of a picture frame is reached: a picture frame's
// own record unless a test installs another way; other kinds have none.
using PlacementRecordAccess = std::function<GGCMD_ATR*(GGG_DATA& figure)>;
void SetPlacementRecordAccess(PlacementRecordAccess access);
// The placement record of a picture frame, or none.
GGCMD_ATR* PlacementRecordOf(GGG_DATA& figure);
