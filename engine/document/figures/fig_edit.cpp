// Edit commands over the selection of a figure list: delete, group and
// ungroup, fix and unfix, drawing order, and the outline conversions.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_select.h"
#include "engine/document/figures/fig_select_p.h"
#include "platform/gdi/dc.h"

using figsel::DepthWalk;
using figsel::IsGroupEnd;
using figsel::IsGroupStart;

// Walks from the last entry down, so that a removal leaves the indexes still to be visited
// unchanged. The bounds are invalidated first because f must not be used after DeleteFigure.
void GGG_LIST::DeleteSelected(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    MarkChanged();
    for (int i = Count() - 1; i >= 0; --i) {
        GGG_DATA* f = At(i);
        if (!f->IsSelected()) continue;
        f->InvalidateBounds(window, dc);
        // Only the user's own deletions go to the operation log.
        SetDeleteLogging(true);
        DeleteFigure(f, true);
        SetDeleteLogging(false);
    }
    // Entries may have shifted, so the tracked group is forgotten, as in the other edits here that
    // move or remove entries.
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
}

// Moves the selected figures, in their order, behind a new group start at the end of the list and
// closes them with a group end. With A and B selected, A B C becomes C start A B end. Fewer than
// two units leave the list as it is.
void GGG_LIST::GroupSelected(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    // A selected outermost group counts once, by its end.
    int units = 0;
    DepthWalk walk;
    for (const auto& f : figures_) {
        if (f->IsFixed()) continue;
        if (walk.Enter(*f) == 0 && !IsGroupStart(*f) && f->IsSelected()) ++units;
        walk.Leave(*f);
    }
    if (units < 2) return;

    // The loop below reorders figures_, so it runs over a copy of the pointers. They stay valid
    // because only the owning pointers move, not the figures.
    std::vector<GGG_DATA*> before;
    for (const auto& f : figures_) before.push_back(f.get());
    figures_.push_back(std::make_unique<GRPS_DATA>());
    qrx::Rect bounds;
    for (GGG_DATA* f : before) {
        if (!f->IsSelected()) continue;
        f->SetSelected(window, dc, false);
        MarkChanged();
        if (IsGroupEnd(*f)) {
            // Bit 0 of the group word marks the end of an outermost group. This end now lies
            // inside the new group and loses it; the new end gets it below.
            auto* end = static_cast<GRPE_DATA*>(f);
            end->SetGroupWord(end->GroupWord() & ~1u);
        }
        figsel::AddToUnion(bounds, f->Bounds());
        const int i = IndexOf(f);
        std::unique_ptr<GGG_DATA> owned = std::move(figures_[size_t(i)]);
        figures_.erase(figures_.begin() + i);
        figures_.push_back(std::move(owned));
        f->InvalidateBounds(window, dc);
    }
    auto end = std::make_unique<GRPE_DATA>();
    end->SetGroupRect(bounds);
    end->SetGroupWord(1);
    end->CalcBounds();
    figures_.push_back(std::move(end));
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
}

// Takes off one level of grouping. With S1 S2 a E2 b E1 all selected, S1 and E1 go and S2 a E2 b
// stays, E2 now being an outermost end. Marking and erasing are separate passes because erasing
// inside the range loop would invalidate its iterator.
void GGG_LIST::UngroupSelected(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    DepthWalk walk;
    for (const auto& f : figures_) {
        // The depth before Enter serves the ends: 1 means an end closes an outermost group, 2 a
        // group directly inside one.
        const int outer = walk.Depth();
        const int depth = walk.Enter(*f);
        if (f->IsSelected()) {
            if (IsGroupStart(*f) && depth == 0) {
                f->SetState(f->State() | FIG_STATE_DELETE_MARK);
            } else if (IsGroupEnd(*f) && outer == 1) {
                f->SetState(f->State() | FIG_STATE_DELETE_MARK);
            } else if (IsGroupEnd(*f) && outer == 2) {
                auto* end = static_cast<GRPE_DATA*>(f.get());
                end->SetGroupWord(end->GroupWord() | 1u);
            }
        }
        walk.Leave(*f);
    }
    bool removed = false;
    for (int i = Count() - 1; i >= 0; --i) {
        GGG_DATA* f = At(i);
        if (!(f->State() & FIG_STATE_DELETE_MARK)) continue;
        figsel::SetStateBits(*f, FIG_STATE_DELETE_MARK, false);
        f->InvalidateBounds(window, dc);
        figures_.erase(figures_.begin() + i);
        removed = true;
    }
    // The page holds other figures now: it must be written again.
    if (removed) {
        MarkChanged();
        trackedGroupStart = -1;
        trackedGroupEnd = -1;
    }
}

void GGG_LIST::FixSelected(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    for (const auto& f : figures_) {
        if (!f->IsSelected()) continue;
        MarkChanged();
        f->SetSelected(window, dc, false);
        f->SetStoredFlags(f->StoredFlags() | FIG_FIXED);
        f->InvalidateBounds(window, dc);
    }
}

// Everything is deselected first, so that afterwards the selection holds just the figures that
// were fixed.
void GGG_LIST::UnfixAll(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    SetAllSelected(window, dc, false);
    for (const auto& f : figures_) {
        if (!f->IsFixed()) continue;
        MarkChanged();
        f->SetStoredFlags(f->StoredFlags() & ~unsigned(FIG_FIXED));
        figsel::SetStateBits(*f, FIG_STATE_SELECTED, true);
        f->InvalidateBounds(window, dc);
    }
}

// The end of the list is the front. n shrinks with each move, so moved figures are not visited
// again and keep their order: with A and C selected, A B C D becomes B D A C.
void GGG_LIST::BringSelectedToFront(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    int n = Count();
    for (int i = 0; i < n;) {
        GGG_DATA* f = At(i);
        if (!f->IsSelected()) {
            ++i;
            continue;
        }
        f->SetSelected(window, dc, false);
        MarkChanged();
        std::unique_ptr<GGG_DATA> owned = std::move(figures_[size_t(i)]);
        figures_.erase(figures_.begin() + i);
        figures_.push_back(std::move(owned));
        --n;
        f->InvalidateBounds(window, dc);
    }
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
}

// i stays put after a move. Deselecting the moved figure is what ends the loop: at index 0 it is
// moved onto its own place and would otherwise be found selected forever. Going backwards keeps
// the order of the moved figures.
void GGG_LIST::SendSelectedToBack(qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    for (int i = Count() - 1; i >= 0;) {
        GGG_DATA* f = At(i);
        if (!f->IsSelected()) {
            --i;
            continue;
        }
        // The figure before it moves into this place and is looked at next.
        f->SetSelected(window, dc, false);
        MarkChanged();
        std::unique_ptr<GGG_DATA> owned = std::move(figures_[size_t(i)]);
        figures_.erase(figures_.begin() + i);
        figures_.insert(figures_.begin(), std::move(owned));
        f->InvalidateBounds(window, dc);
    }
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
}

// Replaces each selected outline by four selected lines appended to the list. n counts only the
// entries that were there before, so the new lines are not visited; a deleted rectangle lowers it
// by one.
void GGG_LIST::RectanglesToLines() {
    if (!TakesEdits()) return;
    int n = Count();
    for (int i = 0; i < n;) {
        GGG_DATA* f = At(i);
        qrx::Rect r;
        if (f->IsFixed() || !f->IsSelected() || !f->GetOutlineRect(r) || !f->LineAttr()) {
            ++i;
            continue;
        }
        MarkChanged();
        const qrx::Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        for (int k = 0; k < 4; ++k) {
            auto line = std::make_unique<GLIN_DATA>();
            line->SetLineAttr(std::make_unique<GLIN_ATR>(*f->LineAttr()));
            line->SetEnds(corners[k], corners[(k + 1) % 4]);
            line->CalcBounds();
            figsel::SetStateBits(*line, FIG_STATE_SELECTED, true);
            figures_.push_back(std::move(line));
        }
        // Only now, after all four lines have copied the line record, may the width go to 0. The
        // bounds include half the width and must be computed again.
        f->LineAttr()->width = 0;
        f->CalcBounds();
        if (f->Kind() == FIG_RECT && f->FillKind() == FILL_NONE) {
            // Nothing of it would be left to see.
            DeleteFigure(f, true);
            --n;
            continue;
        }
        ++i;
    }
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
}

namespace {

// True when the other line lies on the same vertical or horizontal and spans at least the same
// range: 0 to 30 covers 10 to 20, 15 to 30 does not. A line of zero length is treated as vertical.
bool Covers(const GLIN_DATA& other, const GLIN_DATA& line) {
    const qrx::Point a = line.First(), b = line.Second();
    const qrx::Point c = other.First(), d = other.Second();
    if (a.x == b.x) {
        return c.x == a.x && d.x == b.x && std::min(c.y, d.y) <= std::min(a.y, b.y) &&
               std::max(c.y, d.y) >= std::max(a.y, b.y);
    }
    if (a.y == b.y) {
        return c.y == a.y && d.y == b.y && std::min(c.x, d.x) <= std::min(a.x, b.x) &&
               std::max(c.x, d.x) >= std::max(a.x, b.x);
    }
    return false;  // oblique lines are never merged
}

}  // namespace

// Deletes selected lines that another line covers; the covering line may itself be fixed or
// unselected. Of two identical lines the later goes first, and the earlier then no longer finds
// it, so one remains. Deletion waits until the inner loop has ended, since that loop iterates over
// figures_.
void GGG_LIST::MergeLines() {
    if (!TakesEdits()) return;
    for (int i = Count() - 1; i >= 0; --i) {
        GGG_DATA* f = At(i);
        if (f->Kind() != FIG_LINE || f->IsFixed() || !f->IsSelected() || !f->LineAttr()) continue;
        const auto* line = static_cast<const GLIN_DATA*>(f);
        const GLIN_ATR& attr = *f->LineAttr();
        bool covered = false;
        for (const auto& g : figures_) {
            if (g.get() == f || g->Kind() != FIG_LINE || !g->LineAttr()) continue;
            const GLIN_ATR& other = *g->LineAttr();
            if (other.color != attr.color || other.style != attr.style || other.width > attr.width) continue;
            if (Covers(*static_cast<const GLIN_DATA*>(g.get()), *line)) {
                covered = true;
                break;
            }
        }
        if (covered) DeleteFigure(f, true);
    }
    trackedGroupStart = -1;
    trackedGroupEnd = -1;
}

// Goes by the stored flag alone, so fixed and unselected pictures are removed too.
bool GGG_LIST::DeleteBoundPictures() {
    if (!TakesEdits()) return false;
    bool any = false;
    for (int i = Count() - 1; i >= 0; --i) {
        GGG_DATA* f = At(i);
        if (!(f->StoredFlags() & FIG_PICTURE_IN_FRAME)) continue;
        DeleteFigure(f, true);
        any = true;
    }
    if (any) {
        trackedGroupStart = -1;
        trackedGroupEnd = -1;
    }
    return any;
}
