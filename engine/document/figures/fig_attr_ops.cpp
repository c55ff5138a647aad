// Reading and changing the attribute records of a figure list's selection,
// or the current defaults when nothing that has the record is selected.
#include <memory>

#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_select.h"
#include "engine/document/figures/fig_text.h"
#include "platform/gdi/dc.h"

namespace {

// Calls fn(figure, record) for every selected figure that pick gives a
// record for; answers how many there were.
template <class Pick, class Fn>
int ForEachSelected(const GGG_LIST& list, Pick pick, Fn fn) {
    // A selected figure for which pick answers null is neither passed to fn nor counted: with
    // three figures selected, one of them lacking the record, the answer is 2.
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) {
        GGG_DATA* f = list.At(i);
        if (!f->IsSelected()) continue;
        if (auto* rec = pick(*f)) {
            fn(*f, *rec);
            ++n;
        }
    }
    return n;
}

template <class R, class Pick>
int GatherRecords(const GGG_LIST& list, R& out, int* mask, Pick pick) {
    *mask = -1;
    // The mask starts at -1, so the first GatherCommon copies its record into out and sets the
    // full mask, and later ones can only clear bits. What stays set marks the fields shared by the
    // whole selection; with no record found the mask is still -1, which the callers replace.
    return ForEachSelected(list, pick, [&](GGG_DATA&, R& rec) { R::GatherCommon(rec, out, mask); });
}

// The current default of a kind, made from the built-in values when absent,
// so that a change made with nothing selected is kept.
template <class R>
R& DefaultRecord(std::unique_ptr<R>& slot) {
    if (!slot) slot = std::make_unique<R>(AttrInit::BuiltIn);
    return *slot;
}

GLIN_ATR* LineOf(GGG_DATA& f) { return f.LineAttr(); }
GFAS_ATR* FillOf(GGG_DATA& f) { return f.FillAttr(); }
GTXT_ATR* TextOf(GGG_DATA& f) { return f.TextAttr(); }
GCMD_ATR* CommandOf(GGG_DATA& f) {
    // The kind is tested before the cast because picture frames are GCMD_ROOT figures too but have
    // no command record.
    return f.Kind() == FIG_COMMAND ? &static_cast<GCMD_DATA&>(f).CommandAttr() : nullptr;
}
GGCMD_ATR* PlacementOf(GGG_DATA& f) { return PlacementRecordOf(f); }
// Command figures and the picture frames that show a value.
GCMD_ROOT* NamingOf(GGG_DATA& f) {
    if (f.Kind() == FIG_COMMAND) return static_cast<GCMD_ROOT*>(&f);
    if (f.Kind() != FIG_PICTURE_FRAME) return nullptr;
    const GGCMD_ATR* placement = PlacementRecordOf(f);
    // A placeholder frame shows no value, so there is no name to edit. A frame without a placement
    // record still counts as one that shows a value.
    if (placement && (placement->flags & GCX_PLACEHOLDER)) return nullptr;
    return static_cast<GCMD_ROOT*>(&f);
}
GMCR_DATA* MacroOf(GGG_DATA& f) { return f.Kind() == FIG_MACRO ? static_cast<GMCR_DATA*>(&f) : nullptr; }

// A line that would draw nothing.
bool VanishesWithoutWidth(const GGG_DATA& f) {
    // A rectangle with a fill kind other than FILL_NONE may lose its outline, since its fill
    // remains.
    return f.Kind() == FIG_LINE || (f.Kind() == FIG_RECT && f.FillKind() == FILL_NONE);
}

}  // namespace

// ---- gathering --------------------------------------------------------------------

int GGG_LIST::GatherLineAttr(GLIN_ATR& out, int* mask) const {
    const int n = GatherRecords(*this, out, mask, LineOf);
    // With no line record in the selection the answer is a copy of the current default with the
    // full mask. A count of 0 is also what makes SetLineAttr change that same default.
    if (n == 0) {
        out = GLIN_ATR();
        *mask = kLineAttrFullMask;
    }
    return n;
}

int GGG_LIST::GatherFillAttr(GFAS_ATR& fill, int* fillMask, GLIN_ATR& line, int* lineMask) const {
    *fillMask = -1;
    *lineMask = -1;
    const int n = ForEachSelected(*this, FillOf, [&](GGG_DATA& f, GFAS_ATR& rec) {
        GFAS_ATR::GatherCommon(rec, fill, fillMask);
        // Lines are compared only for figures that have a fill record, and a missing line record
        // is passed over. If none of them has one, or nothing was gathered at all, lineMask stays
        // -1 and line keeps what the caller put there.
        if (const GLIN_ATR* l = f.LineAttr()) GLIN_ATR::GatherCommon(*l, line, lineMask);
    });
    if (n == 0) {
        fill = GFAS_ATR();
        *fillMask = kFillAttrFullMask;
    }
    return n;
}

int GGG_LIST::GatherTextAttr(GTXT_ATR& out, int* mask) const {
    const int n = GatherRecords(*this, out, mask, TextOf);
    if (n == 0) {
        out = GTXT_ATR();
        *mask = kTextAttrFullMask;
    }
    return n;
}

int GGG_LIST::GatherCommandAttr(GCMD_ATR& out, int* mask) const {
    const int n = GatherRecords(*this, out, mask, CommandOf);
    if (n == 0) {
        out = GCMD_ATR();
        *mask = kCommandAttrFullMask;
    }
    return n;
}

int GGG_LIST::GatherPictureFrameAttr(GGCMD_ATR& out, int* mask) const {
    const int n = GatherRecords(*this, out, mask, PlacementOf);
    if (n == 0) {
        out = GGCMD_ATR();
        *mask = kPlacementAttrFullMask;
    }
    return n;
}

int GGG_LIST::GatherCommandName(GCMD_NAME_ATR& out, int* mask) const {
    *mask = -1;
    // Names have no current default to fall back on: when nothing fits, out is left as passed, the
    // mask is -1 and the answer 0.
    return ForEachSelected(*this, NamingOf, [&](GGG_DATA&, GCMD_ROOT& f) { f.GatherName(out, mask); });
}

int GGG_LIST::GatherMacroTexts(std::string& caption, std::string& macro, int* mask) const {
    *mask = -1;
    // As with names, no default stands in: without a selected macro figure both strings stay as
    // passed and the mask is -1.
    return ForEachSelected(*this, MacroOf, [&](GGG_DATA&, GMCR_DATA& f) { f.GatherTexts(caption, macro, mask); });
}

// ---- setting ----------------------------------------------------------------------

void GGG_LIST::SetLineAttr(int count, const GLIN_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark) {
    // Tested before the count, so a list that takes no edits leaves the current defaults alone as
    // well.
    if (!TakesEdits()) return;
    // The count only chooses between the default and the selection; the figures to change are
    // looked up anew below. Changing the default neither marks the list as changed nor redraws
    // anything, because no figure is touched.
    if (count == 0) {
        GLIN_ATR::ApplyMasked(DefaultRecord(CurrentAttrDefaults().line), rec, mask);
        return;
    }
    // With noMark the figures are changed and redrawn all the same; only the change mark is left
    // as it was.
    if (!noMark) MarkChanged();
    ForEachSelected(*this, LineOf, [&](GGG_DATA& f, GLIN_ATR& line) {
        // The old bounds must be invalidated before the change and the new ones after CalcBounds.
        // With the second call alone, whatever lay outside smaller new bounds would stay on the
        // screen.
        f.InvalidateBounds(window, dc);
        GLIN_ATR::ApplyMasked(line, rec, mask);
        // Width 0 means no line. Applied to a selection of a line, an unfilled rectangle and a
        // filled one, it leaves widths 1, 1 and 0, so the first two can still be seen.
        if (line.width == 0 && VanishesWithoutWidth(f)) line.width = 1;
        f.CalcBounds();
        f.InvalidateBounds(window, dc);
    });
}

void GGG_LIST::SetFillAttr(int count, const GFAS_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark) {
    if (!TakesEdits()) return;
    if (count == 0) {
        GFAS_ATR::ApplyMasked(DefaultRecord(CurrentAttrDefaults().fill), rec, mask);
        return;
    }
    if (!noMark) MarkChanged();
    ForEachSelected(*this, FillOf, [&](GGG_DATA& f, GFAS_ATR& fill) {
        f.InvalidateBounds(window, dc);
        // Only the fill record changes here; the line values that GatherFillAttr reads along with
        // it are changed through SetLineAttr.
        GFAS_ATR::ApplyMasked(fill, rec, mask);
        f.CalcBounds();
        f.InvalidateBounds(window, dc);
    });
}

void GGG_LIST::SetTextAttr(int count, const GTXT_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark) {
    if (!TakesEdits()) return;
    if (count == 0) {
        GTXT_ATR::ApplyMasked(DefaultRecord(CurrentAttrDefaults().text), rec, mask);
        return;
    }
    if (!noMark) MarkChanged();
    ForEachSelected(*this, TextOf, [&](GGG_DATA& f, GTXT_ATR& text) {
        f.InvalidateBounds(window, dc);
        // Fields whose mask bit is clear keep each figure's own value, so texts of different sizes
        // can be given one colour without becoming the same size.
        GTXT_ATR::ApplyMasked(text, rec, mask);
        f.CalcBounds();
        f.InvalidateBounds(window, dc);
    });
}

void GGG_LIST::SetCommandAttr(int count, const GCMD_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc,
                              bool noMark) {
    if (!TakesEdits()) return;
    if (count == 0) {
        GCMD_ATR::ApplyMasked(DefaultRecord(CurrentAttrDefaults().command), rec, mask);
        return;
    }
    if (!noMark) MarkChanged();
    // The frame does not change: one redraw does.
    ForEachSelected(*this, CommandOf, [&](GGG_DATA& f, GCMD_ATR& cmd) {
        GCMD_ATR::ApplyMasked(cmd, rec, mask);
        f.InvalidateBounds(window, dc);
    });
}

void GGG_LIST::SetPictureFrameAttr(int count, const GGCMD_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc,
                                   bool noMark) {
    if (!TakesEdits()) return;
    if (count == 0) {
        GGCMD_ATR::ApplyMasked(DefaultRecord(CurrentAttrDefaults().placement), rec, mask);
        return;
    }
    if (!noMark) MarkChanged();
    ForEachSelected(*this, PlacementOf, [&](GGG_DATA& f, GGCMD_ATR& placement) {
        f.InvalidateBounds(window, dc);
        GGCMD_ATR::ApplyMasked(placement, rec, mask);
        f.CalcBounds();
        f.InvalidateBounds(window, dc);
    });
}

void GGG_LIST::SetCommandName(int count, const GCMD_NAME_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    // There is no default name to edit, so nothing happens, and the list is not marked as changed.
    if (count == 0) return;
    MarkChanged();
    ForEachSelected(*this, NamingOf, [&](GGG_DATA& f, GCMD_ROOT& naming) {
        // NamingOf also gives picture frames that show a value, so one call can rename these and
        // command figures together. A name changes only what is shown inside the frame, hence the
        // single redraw.
        naming.ApplyName(rec, mask);
        f.InvalidateBounds(window, dc);
    });
}

void GGG_LIST::SetMacroTexts(int count, const std::string& caption, const std::string& macro, int mask,
                             qrx::Hwnd window, const qrx::Dc& dc) {
    if (!TakesEdits()) return;
    // Macro texts have no default either, so a count of 0 ends here without a change mark.
    if (count == 0) return;
    MarkChanged();
    ForEachSelected(*this, MacroOf, [&](GGG_DATA& f, GMCR_DATA& button) {
        button.ApplyTexts(caption, macro, mask);
        f.InvalidateBounds(window, dc);
    });
}
