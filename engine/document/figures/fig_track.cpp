// Dragging the selection of a figure list: the hit test on button down,
// the bands while the mouse moves and the change on button up.
#include <vector>

#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_select.h"
#include "engine/document/figures/fig_select_p.h"
#include "platform/gdi/dc.h"

using figsel::DepthWalk;
using figsel::IsGroupEnd;
using figsel::IsGroupStart;

namespace {

constexpr unsigned kTrackBits = FIG_STATE_EDGE_MASK | FIG_STATE_TRACKED;

int EdgeMaskOf(const GGG_DATA& f) { return int(f.State() & FIG_STATE_EDGE_MASK); }

// The group being scaled, when the tracked-group fields still name a group
// start and a group end after it.
GRPE_DATA* TrackedGroup(const GGG_LIST& list) {
    // The fields are plain indexes, which a deletion can shift, so the range and both kinds are
    // checked before the cast relies on them.
    const int s = list.trackedGroupStart, e = list.trackedGroupEnd;
    if (s < 0 || s >= e || e >= list.Count()) return nullptr;
    if (!IsGroupStart(*list.At(s)) || !IsGroupEnd(*list.At(e))) return nullptr;
    return static_cast<GRPE_DATA*>(list.At(e));
}

}  // namespace

// Searches from the last figure to the first. A handle ends the search at once, while a body hit
// is only remembered, so a handle of an earlier figure still wins over the body of a later one.
int GGG_LIST::TrackHitTest(const qrx::Dc& dc, qrx::Point p, qrx::Point* anchor) {
    qrx::Point scratch;
    qrx::Point& at = anchor ? *anchor : scratch;
    const int t = HitTolerance(dc);
    bool body = false;
    bool handle = false;
    for (int i = Count() - 1; i >= 0 && !handle; --i) {
        GGG_DATA* f = At(i);
        if (f->IsFixed() || !f->IsSelected()) continue;
        const int hit = f->HitTest(p, t, &at);
        if (hit == FIG_HIT_NONE) continue;
        if (hit == FIG_HIT_BODY) {
            // Only the first body hit sets the anchor; a handle found further on replaces it with
            // its own position.
            if (!body) f->GetRefPoint(at);
            body = true;
            continue;
        }
        handle = true;
    }
    if (!handle) return body ? TRACK_MOVE : TRACK_NONE;

    // Every selected figure with an edge through the handle's point is
    // resized with it; the handle of a group scales the group.
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
    // The masks are ORed in below, so bits left from an earlier drag would move edges that were
    // not grabbed this time.
    for (const auto& f : figures_) figsel::SetStateBits(*f, kTrackBits, false);
    DepthWalk walk;
    int start = -1;
    for (int i = 0; i < Count(); ++i) {
        GGG_DATA* f = At(i);
        // Only the outermost level is looked at: members inside a group get no edge bits, because
        // the group's end marker stands for them.
        if (walk.Enter(*f) == 0) {
            if (IsGroupStart(*f)) {
                start = i;
            } else if (!f->IsFixed() && f->IsSelected()) {
                // For a frame with left 100 and top 50, a handle at (100, 50) gives 1 | 2 = 3; a
                // selected neighbour whose right side is at 100 gives at least 4 and is marked
                // too.
                const int mask = f->EdgeMaskAt(at) & int(FIG_STATE_EDGE_MASK);
                if (mask != 0) {
                    f->SetState(f->State() | unsigned(mask) | FIG_STATE_TRACKED);
                    if (IsGroupEnd(*f)) {
                        trackedGroupStart = start;
                        trackedGroupEnd = i;
                    }
                }
            }
        }
        walk.Leave(*f);
    }
    return trackedGroupStart >= 0 && trackedGroupStart < trackedGroupEnd ? TRACK_SCALE : TRACK_RESIZE;
}

// Changes no figure. Each branch picks its figures by the same test as ApplyTracking, which has to
// stay so for the bands to show what the button release will do.
void GGG_LIST::DrawTracking(qrx::Dc& dc, qrx::Point offset, int kind, bool shift) {
    TrackingBand band(dc);
    if (!band.Active()) return;
    switch (kind) {
        case TRACK_MOVE:
            for (const auto& f : figures_)
                if (f->IsSelected()) f->DrawMoveBand(dc, offset, FIG_HANDLE_BODY, shift);
            break;
        case TRACK_RESIZE:
            for (const auto& f : figures_)
                if (f->State() & FIG_STATE_TRACKED) f->DrawResizeBand(dc, offset, EdgeMaskOf(*f), shift);
            break;
        case TRACK_SCALE: {
            GRPE_DATA* end = TrackedGroup(*this);
            if (!end) break;
            end->DrawResizeBand(dc, offset, EdgeMaskOf(*end), shift);
            qrx::Rect to;
            end->GetResizedRect(to, offset, EdgeMaskOf(*end), shift);
            const qrx::Rect from = end->GroupRect();
            // The end marker is mapped here too, unlike in ApplyTracking, which maps only what
            // lies between the markers and then fits the end's rectangle to the result.
            for (int i = trackedGroupStart + 1; i <= trackedGroupEnd; ++i) At(i)->DrawMapBand(dc, from, to);
            break;
        }
        default:
            break;
    }
}

void GGG_LIST::ApplyTracking(qrx::Hwnd window, const qrx::Dc& dc, qrx::Point offset, int kind, bool shift) {
    if (!TakesEdits()) return;
    switch (kind) {
        case TRACK_MOVE:
            for (const auto& f : figures_) {
                if (!f->IsSelected()) continue;
                MarkChanged();
                // Invalidated before and after the change, since InvalidateBounds works from the
                // current bounds and both the old and the new place need repainting.
                f->InvalidateBounds(window, dc);
                f->ApplyMove(offset, FIG_HANDLE_BODY, shift);
                f->SetSelected(window, dc, true);
                f->InvalidateBounds(window, dc);
            }
            break;
        case TRACK_RESIZE: {
            // Taken first: a figure that collapses leaves the list, and each
            // of the others is still resized exactly once.
            std::vector<GGG_DATA*> tracked;
            for (const auto& f : figures_)
                if (f->State() & FIG_STATE_TRACKED) tracked.push_back(f.get());
            bool deleted = false;
            for (GGG_DATA* f : tracked) {
                MarkChanged();
                f->InvalidateBounds(window, dc);
                if (f->ApplyResize(offset, EdgeMaskOf(*f), shift)) {
                    f->SetSelected(window, dc, true);
                    f->InvalidateBounds(window, dc);
                } else {
                    DeleteFigure(f, true);
                    deleted = true;
                }
            }
            // A deletion shifts the indexes behind it, so the group fields are dropped instead of
            // naming other figures.
            if (deleted) {
                trackedGroupStart = -1;
                trackedGroupEnd = -1;
            }
            break;
        }
        case TRACK_SCALE: {
            GRPE_DATA* end = TrackedGroup(*this);
            if (!end) break;
            GGG_DATA* start = At(trackedGroupStart);
            qrx::Rect to;
            end->GetResizedRect(to, offset, EdgeMaskOf(*end), shift);
            const qrx::Rect from = end->GroupRect();
            std::vector<GGG_DATA*> members;
            for (int i = trackedGroupStart + 1; i < trackedGroupEnd; ++i) members.push_back(At(i));
            std::vector<GGG_DATA*> kept;
            for (GGG_DATA* m : members) {
                MarkChanged();
                m->InvalidateBounds(window, dc);
                if (m->ApplyMap(from, to)) {
                    m->SetSelected(window, dc, true);
                    m->InvalidateBounds(window, dc);
                    kept.push_back(m);
                } else {
                    DeleteFigure(m, true);
                }
            }
            end->InvalidateBounds(window, dc);
            qrx::Rect r;
            // The group takes the union of the surviving members, not the dragged rectangle, so it
            // still fits when members collapsed or divisions truncated.
            for (GGG_DATA* m : kept) figsel::AddToUnion(r, m->Bounds());
            if (r.IsEmpty()) {
                // Nothing of the group is left to hold.
                DeleteFigure(start, true);
                DeleteFigure(end, true);
                trackedGroupStart = -1;
                trackedGroupEnd = -1;
                break;
            }
            end->SetGroupRect(r);
            // CalcBounds works from the rectangle just set and InvalidateBounds from the bounds,
            // so these three calls keep this order.
            end->CalcBounds();
            end->InvalidateBounds(window, dc);
            // Looked up again by pointer, as deleted members move the end marker: with the start
            // at 2, the end at 6 and one member deleted, the fields become 2 and 5.
            trackedGroupStart = IndexOf(start);
            trackedGroupEnd = IndexOf(end);
            break;
        }
        default:
            break;
    }
}

// Takes no window and invalidates nothing, so repainting is up to the caller.
void GGG_LIST::MoveSelected(qrx::Point offset) {
    if (!TakesEdits()) return;
    for (const auto& f : figures_) {
        if (!f->IsSelected()) continue;
        MarkChanged();
        f->ApplyMove(offset, FIG_HANDLE_BODY, false);
    }
}
