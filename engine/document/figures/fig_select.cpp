// Selection queries, selecting and hit tests of a figure list.
#include "engine/document/figures/fig_select.h"

#include "engine/document/pictures/fig_picframe.h"

#include <cstdlib>
#include <utility>

#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_select_p.h"
#include "platform/gdi/dc.h"

using figsel::DepthWalk;
using figsel::IsDataKind;
using figsel::IsGroupEnd;
using figsel::IsGroupStart;

namespace {

constexpr int kTolerancePixels = 5;

// A static inside a function is built on first use, so the access can be set during start-up
// whatever the order of initialization.
PlacementRecordAccess& PlacementAccess() {
    static PlacementRecordAccess access;
    return access;
}

}  // namespace

int HitTolerance(const qrx::Dc& dc) {
    // Lengths, not positions: the scroll origin must not count.
    const qrx::Point a = dc.DPtoLP(qrx::Point{0, 0});
    // At 10 logical units per pixel on both axes this gives (50 + 50) / 2 = 50. The absolute
    // values cover an axis that runs the other way.
    const qrx::Point b = dc.DPtoLP(qrx::Point{kTolerancePixels, kTolerancePixels});
    return (std::abs(b.x - a.x) + std::abs(b.y - a.y)) / 2;
}

TrackingBand::TrackingBand(qrx::Dc& dc) : dc_(dc) {
    // Nothing is saved on a printer, so the destructor must have nothing to restore there.
    if (dc.IsPrinter()) return;
    active_ = true;
    erasable_ = dc.CanRasterOps();
    // Saved before the first select, so that one restore brings back pen, brush and mix mode
    // together.
    dc.SaveDC();
    dc.SelectPen(qrx::Pen::Solid(0x000000, 1));
    dc.SelectBrush(qrx::Brush::Hollow());
    // Inverting lets a second drawing of the same band erase the first. Without raster operations
    // the band is drawn in plain black and cannot be taken back that way.
    dc.SetROP2(erasable_ ? qrx::R2_NOT : qrx::R2_COPYPEN);
}

TrackingBand::~TrackingBand() {
    // -1 restores the latest saved state, so bands on one device context must end in the reverse
    // order of their making.
    if (active_) dc_.RestoreDC(-1);
}

void SetPlacementRecordAccess(PlacementRecordAccess access) { PlacementAccess() = std::move(access); }

GGCMD_ATR* PlacementRecordOf(GGG_DATA& figure) {
    if (figure.Kind() != FIG_PICTURE_FRAME) return nullptr;
    // A set access takes precedence over the cast. Either path may give null, so callers must test
    // the answer.
    if (PlacementAccess()) return PlacementAccess()(figure);
    auto* frame = dynamic_cast<GGCX_DATA*>(&figure);
    return frame ? &frame->Placement() : nullptr;
}

namespace {

// A picture frame that holds a place only is not a data figure of the page.
bool IsPlaceholderFrame(GGG_DATA& f) {
    if (f.Kind() != FIG_PICTURE_FRAME) return false;
    const GGCMD_ATR* placement = PlacementRecordOf(f);
    // A frame without a placement record is not a placeholder and so counts as data.
    return placement && (placement->flags & GCX_PLACEHOLDER) != 0;
}

}  // namespace

// ---- queries -------------------------------------------------------------------

bool GGG_LIST::HasSelection() const {
    // Fixed figures are passed over in this and the following selection queries, even if their
    // selected state is set.
    for (const auto& f : figures_)
        if (!f->IsFixed() && f->IsSelected()) return true;
    return false;
}

bool GGG_LIST::HasEditable() const {
    for (const auto& f : figures_)
        if (!f->IsFixed()) return true;
    return false;
}

bool GGG_LIST::HasFixed() const {
    for (const auto& f : figures_)
        if (f->IsFixed()) return true;
    return false;
}

bool GGG_LIST::HasDataSelection() const {
    for (const auto& f : figures_) {
        if (f->IsFixed() || !f->IsSelected()) continue;
        if (f->Kind() == FIG_COMMAND) return true;
        if (f->Kind() == FIG_PICTURE_FRAME && !IsPlaceholderFrame(*f)) return true;
    }
    return false;
}

bool GGG_LIST::AllSelectedBound() const {
    // Makes an empty selection answer false; without it, no figure failing the test would read as
    // all bound.
    bool any = false;
    for (const auto& f : figures_) {
        if (f->IsFixed() || !f->IsSelected()) continue;
        if (!(f->StoredFlags() & FIG_BOUND_PICTURE)) return false;
        any = true;
    }
    return any;
}

namespace {

// The one selected non-fixed figure, or none when there are none or more.
GGG_DATA* SingleSelected(const GGG_LIST& list) {
    GGG_DATA* single = nullptr;
    for (int i = 0; i < list.Count(); ++i) {
        GGG_DATA* f = list.At(i);
        if (f->IsFixed() || !f->IsSelected()) continue;
        // A second match settles the answer, so the rest of the list is not searched.
        if (single) return nullptr;
        single = f;
    }
    return single;
}

}  // namespace

GGG_DATA* GGG_LIST::GetSinglePicture() const {
    GGG_DATA* f = SingleSelected(*this);
    return f && f->Kind() == FIG_OLE ? f : nullptr;
}

bool GGG_LIST::GetSingleKindName(std::string& name) const {
    GGG_DATA* f = SingleSelected(*this);
    if (!f) return false;
    f->GetKindName(name);
    return true;
}

qrx::Rect GGG_LIST::GetSelectionBounds() const {
    qrx::Rect r;
    // Fixed figures are not left out here, unlike in the queries above.
    for (const auto& f : figures_)
        if (f->IsSelected()) figsel::AddToUnion(r, f->Bounds());
    return r;
}

// ---- selecting -------------------------------------------------------------------

void GGG_LIST::SetAllSelected(qrx::Hwnd window, const qrx::Dc& dc, bool on) {
    for (const auto& f : figures_)
        if (!f->IsFixed()) f->SetSelected(window, dc, on);
}

void GGG_LIST::SelectDataFigures(qrx::Hwnd window, const qrx::Dc& dc, GGG_DATA* figure) {
    if (!figure) {
        // Without a figure the call works as a toggle. If some data figure is unselected, all of
        // them become selected and the other kinds unselected; if all were selected, they are
        // unselected and the other kinds stay as they are. Fixed figures take no part.
        bool allSelected = true;
        for (const auto& f : figures_)
            if (!f->IsFixed() && IsDataKind(f->Kind()) && !f->IsSelected()) allSelected = false;
        for (const auto& f : figures_) {
            if (f->IsFixed()) continue;
            if (IsDataKind(f->Kind()))
                f->SetSelected(window, dc, !allSelected);
            else if (!allSelected)
                f->SetSelected(window, dc, false);
        }
        return;
    }
    for (const auto& f : figures_) {
        if (f->IsFixed()) continue;
        // A figure that is not of a data kind leaves every non-fixed figure unselected.
        f->SetSelected(window, dc, IsDataKind(f->Kind()) && f.get() == figure);
    }
}

void GGG_LIST::SelectInRect(qrx::Hwnd window, const qrx::Dc& dc, qrx::Point corner, qrx::Size extent, bool touch) {
    // The extent is negative when dragging left or up: corner 100,100 with extent -40,-30 becomes
    // 60..100 by 70..100.
    const qrx::Rect band = qrx::Rect{corner.x, corner.y, corner.x + extent.cx, corner.y + extent.cy}.Normalized();
    DepthWalk walk;
    int start = -1;
    for (int i = 0; i < Count(); ++i) {
        GGG_DATA* f = At(i);
        if (f->IsFixed()) continue;
        // Only depth 0 is judged: figures outside groups and the markers of outermost groups.
        // Members, nested groups included, follow their group's end marker.
        if (walk.Enter(*f) == 0) {
            if (IsGroupStart(*f)) {
                start = i;
            } else if (IsGroupEnd(*f)) {
                // The whole group, judged by its end.
                if (f->MeetsSelectRect(band, touch)) {
                    // An end marker without a start before it selects itself alone.
                    for (int j = start < 0 ? i : start; j <= i; ++j) At(j)->SetSelected(window, dc, true);
                }
                // Forgotten at the end marker, so that a later end without a start cannot reach
                // back into this group.
                start = -1;
            } else if (f->MeetsSelectRect(band, touch)) {
                f->SetSelected(window, dc, true);
            }
        }
        walk.Leave(*f);
    }
}

void GGG_LIST::SelectWithGroup(qrx::Hwnd window, const qrx::Dc& dc, GGG_DATA* figure, bool on) {
    const int target = IndexOf(figure);
    // Leaves before the figure is looked into, so a pointer not in the list does no harm.
    if (target < 0) return;
    DepthWalk walk;
    int start = -1;
    // Stops just before the target. A start still set then means that the target lies in, or ends,
    // an outermost group that has not been closed.
    for (int i = 0; i < target; ++i) {
        GGG_DATA* f = At(i);
        const int depth = walk.Enter(*f);
        if (depth == 0 && IsGroupStart(*f)) start = i;
        if (depth == 0 && IsGroupEnd(*f)) start = -1;
        walk.Leave(*f);
    }
    // The target may itself open an outermost group, which the loop above did not reach.
    if (start < 0 && walk.Depth() == 0 && IsGroupStart(*figure)) start = target;
    if (start < 0) {
        figure->SetSelected(window, dc, on);
        return;
    }
    DepthWalk group;
    for (int i = start; i < Count(); ++i) {
        GGG_DATA* f = At(i);
        // The depth is taken before Leave, so that the test below knows the group's own end at
        // depth 0 from the ends of nested groups. Without such an end the loop runs to the end of
        // the list.
        const int depth = group.Enter(*f);
        f->SetSelected(window, dc, on);
        group.Leave(*f);
        if (IsGroupEnd(*f) && depth == 0) break;
    }
}

// ---- hit tests -------------------------------------------------------------------

GGG_DATA* GGG_LIST::HandleAtPoint(const qrx::Dc& dc, qrx::Point p, bool dataOnly) const {
    const int t = HitTolerance(dc);
    // Searches from the end, because later figures are drawn over earlier ones.
    for (int i = Count() - 1; i >= 0; --i) {
        GGG_DATA* f = At(i);
        if (f->IsFixed()) continue;
        // Macro figures are let through as well, although they are not of a data kind.
        if (dataOnly && !IsDataKind(f->Kind()) && f->Kind() != FIG_MACRO) continue;
        if (f->HitTest(p, t, nullptr) != FIG_HIT_NONE) return f;
    }
    return nullptr;
}

GGG_DATA* GGG_LIST::FigureAtPoint(const qrx::Dc& dc, qrx::Point p, int* part) const {
    const int t = HitTolerance(dc);
    // The first pass takes selected figures alone, the second all that are not fixed. A selected
    // figure thus wins over an unselected one covering it, as Draw paints it on top.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = Count() - 1; i >= 0; --i) {
            GGG_DATA* f = At(i);
            if (f->IsFixed() || (pass == 0 && !f->IsSelected())) continue;
            const int hit = f->HitTest(p, t, nullptr);
            if (hit != FIG_HIT_NONE) {
                if (part) *part = hit;
                return f;
            }
        }
    }
    // Reached when both passes miss; -1 then tells the caller that no part was hit.
    if (part) *part = -1;
    return nullptr;
}
