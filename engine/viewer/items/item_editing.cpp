// Input items, picture frames and text frames edited on the page: the
// value taken back from the text bar and written through to equal items
// and the entry items, moves from item to item, dates, long texts, choice
// attributes, pictures pasted into frames and the macro targets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/items/items.h"
#include "engine/common/ui/choice_dialogs.h"
#include "engine/common/ui/choice_list.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/frame/choice_combo.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/items/item_editing_p.h"
#include "engine/viewer/items/item_values.h"
#include "engine/viewer/links/field_links.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/messages.h"

// Null while the view has no frame, so callers test the result before using it.
TTxWin* TextBarOf(const TGWinMain& v) { return v.Frame ? v.Frame->TextBar : nullptr; }
TEdWin* TextBarEditorOfView(const TGWinMain& v) { return v.Frame ? v.Frame->TextBarEditor() : nullptr; }

// The two kinds accepted here are those whose figures are cast to GCMD_ROOT without a check
// elsewhere in these functions. Null gives false.
bool IsItemFigure(const GGG_DATA* f) { return f && (f->Kind() == FIG_COMMAND || f->Kind() == FIG_PICTURE_FRAME); }

// Takes null and figures of other kinds and gives null for them, so callers can pass EditedFigure
// or TrackFigure untested and look only at the result.
CMD_OBJ* LinkOf(const GGG_DATA* f) { return IsItemFigure(f) ? static_cast<const GCMD_ROOT*>(f)->Link() : nullptr; }

// A picture frame loads its picture anew after its value has been written; for other figures the
// call does nothing.
void ReloadIfPictureFrame(GGG_DATA* f) {
    if (f && f->Kind() == FIG_PICTURE_FRAME) static_cast<GGCX_DATA*>(f)->LoadPicture();
}

void RedrawFigure(TGWinMain& v, GGG_DATA* f) {
    if (!f || !v.IsCreated()) return;
    PreparedViewDc dc(v);
    f->Invalidate(v.Handle(), dc);
}

bool EditingAllowed() { return Package().EditingAllowed != 0; }

namespace {

GGG_LIST* FormList(const TGWinMain& v) { return v.FormDoc ? v.FormDoc->List1() : nullptr; }
GGG_LIST* DataList(const TGWinMain& v) { return v.DataDoc ? v.DataDoc->List1() : nullptr; }

// Rows are counted from 1 in this title, so Number 0 appears as 1. Null counts as a text frame;
// other figures must be item figures, because the cast isn't checked.
std::string TitleOf(const GGG_DATA* f) {
    if (!f || f->Kind() == FIG_TEXT) return qrx::SJ("テキスト");
    const auto* root = static_cast<const GCMD_ROOT*>(f);
    return ItemTitle(root->CommandName(), root->Parameter(), root->Number() + 1, !root->Parameter().empty());
}

// The text bar reads the link's flags: bit 1 is its read-only bit.
bool TextBarReadOnly(const TGWinMain& v) {
    const TTxWin* bar = TextBarOf(v);
    return bar && bar->Editing() && (bar->EditFlags & kTextBarReadOnly) != 0;
}

// Takes the text bar's value into the edited figure; with redraw the
// figure is repainted (an input item whether or not it changed).
void TakeEditedValue(TGWinMain& v, bool redraw) {
    GGG_DATA* f = v.EditedFigure;
    TTxWin* bar = TextBarOf(v);
    if (!f || !bar) return;
    if (f->Kind() == FIG_TEXT) {
        auto* text = static_cast<GTXT_DATA*>(f);
        std::string value = text->Text();
        // CommitEdit works on a copy here. The figure takes the text only when the bar reports a
        // change and the document's figures may be written; otherwise the copy is dropped.
        if (bar->CommitEdit(value) && FiguresWritable(v.ActiveDoc)) {
            text->SetText(std::move(value));
            if (v.ActiveDoc) v.ActiveDoc->SetChanged(true);
            if (redraw) RedrawFigure(v, f);
        }
        return;
    }
    CMD_OBJ* link = LinkOf(f);
    if (!link) return;
    // For an item the bar writes straight into the link's value, so all that is left on a change
    // is to load the picture and carry the value to the equal items.
    if (bar->CommitEdit(link->value)) {
        ReloadIfPictureFrame(f);
        v.PropagateValue(*link);
    }
    if (redraw) RedrawFigure(v, f);
}

void DeselectLayers(TGWinMain& v, const qrx::Dc& dc) {
    const qrx::Hwnd h = ViewHandle(v);
    if (GGG_LIST* l = DataList(v)) l->SetAllSelected(h, dc, false);
    if (GGG_LIST* l = FormList(v)) l->SetAllSelected(h, dc, false);
}

// No document gives -1, so a document that has gone or appeared since also counts as a page change
// when two page numbers are compared.
int PageOf(const GFILE_DATA* doc) { return doc ? doc->GetCurrentPage() : -1; }

// Where the figure stands on the shown page and what it shows.
TGWinMain::LongTextTarget LongTextTargetOf(const TGWinMain& v, const GGG_DATA* f) {
    TGWinMain::LongTextTarget t;
    t.kind = f->Kind();
    f->GetRefPoint(t.ref);
    t.title = TitleOf(f);
    t.document = v.CurrentDocument;
    t.shownKind = v.ShownKind;
    t.formPage = PageOf(v.FormDoc);
    t.dataPage = PageOf(v.DataDoc);
    t.place = PlaceOf(v, f);
    // Only items have a name, element and row to be known by; a text frame is recognised by its
    // kind and reference point alone.
    if (const CMD_OBJ* link = LinkOf(f)) {
        const auto* root = static_cast<const GCMD_ROOT*>(f);
        t.name = root->CommandName();
        t.element = root->Parameter();
        t.row = root->Number() + link->rowOffset;
    }
    return t;
}

// Opens the long-text editor on the figure's text or value.
void OpenLongText(TGWinMain& v, GGG_DATA* f, bool readOnly) {
    std::string stored;
    std::string format;
    if (f->Kind() == FIG_TEXT) {
        stored = static_cast<GTXT_DATA*>(f)->Text();
    } else {
        CMD_OBJ* link = LinkOf(f);
        if (!link) return;
        stored = link->value;
        format = link->format;
    }
    // A value longer than the editor holds is cut at a character boundary.
    v.LongTextValue = UnpackForEditor(stored, kLongTextArea);
    v.LongTextOpen = true;
    v.LongTextFor = LongTextTargetOf(v, f);
    EnableHostWindow(false);
    v.LongTextLock.Raise();
    // The editor works on LongTextValue through its address, so that member must stay in place
    // until the editor has closed. An item's format goes along; a text frame has none.
    v.LongTextEditor = OpenLongTextEditor(ViewHandle(v), &v.LongTextValue, v.LongTextFor.title.c_str(), readOnly,
                                          f->Kind() == FIG_TEXT ? nullptr : format.c_str());
}

// Whether the figure is the one the editor was opened for: the same kind
// at the same point showing the same data.
bool IsLongTextTarget(const TGWinMain::LongTextTarget& t, const GGG_DATA* f) {
    if (!f || f->Kind() != t.kind) return false;
    qrx::Point ref{};
    f->GetRefPoint(ref);
    // The point must match exactly, so a figure moved while the editor was open no longer counts
    // as the target.
    if (ref.x != t.ref.x || ref.y != t.ref.y) return false;
    if (f->Kind() == FIG_TEXT) return true;
    const CMD_OBJ* link = LinkOf(f);
    const auto* root = static_cast<const GCMD_ROOT*>(f);
    return link && root->CommandName() == t.name && root->Parameter() == t.element &&
           root->Number() + link->rowOffset == t.row;
}

// The figure the long-text editor was opened for, as the page shows it
// now: found again by what it is, never by its address, since a page read
// again has new figures (and a new one may sit where a freed one was).
// None once the page, the document or its data are others.
GGG_DATA* FindLongTextTarget(const TGWinMain& v) {
    const TGWinMain::LongTextTarget& t = v.LongTextFor;
    // The remembered document is only compared with the two open ones until it is known to be one
    // of them, since the pointer may outlive the document it was taken from.
    if (!t.place.doc || (t.place.doc != v.FormDoc && t.place.doc != v.DataDoc)) return nullptr;
    if (t.document != v.CurrentDocument || t.shownKind != v.ShownKind || t.formPage != PageOf(v.FormDoc) ||
        t.dataPage != PageOf(v.DataDoc))
        return nullptr;
    const GGG_LIST* l = ListAt(t.place);
    if (!l) return nullptr;
    // The remembered place is tried first. If another figure stands there now, the whole list is
    // searched for one that matches.
    if (GGG_DATA* f = FigureAt(t.place); IsLongTextTarget(t, f)) return f;
    for (int i = 0; i < l->Count(); ++i)
        if (IsLongTextTarget(t, l->At(i))) return l->At(i);
    return nullptr;
}

// Whether the figure may still be written: the package, the seals and the
// item may have changed while the editor was open.
bool TakesLongText(GGG_DATA* f) {
    if (!EditingAllowed()) return false;
    const int seal = GetStampLockState();
    // The seal state weighs differently for the two kinds: state 1 still lets a text frame be
    // written but not an item, state 2 lets both, and a negative state neither.
    if (f->Kind() == FIG_TEXT) return seal >= 0;
    const CMD_OBJ* link = LinkOf(f);
    return link && !(link->flags & LNK_READONLY) && (seal == 0 || seal == 2);
}

void TellLongTextNotWritten(const TGWinMain& v, const char* reason) {
    char msg[512];
    std::snprintf(msg, sizeof msg, qrx::SJ("「%s」%s、入力した文章は書き込まれませんでした").c_str(),
                  v.LongTextFor.title.c_str(), reason);
    AppMessageBox(ViewHandle(v), msg, nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

bool TextFrameLongTextReadOnly() { return GetStampLockState() < 0 || !EditingAllowed(); }
// Asks for the same seal states as TakesLongText, but reads the read-only bit from the text bar's
// running edit instead of the link.
bool ItemLongTextReadOnly(const TGWinMain& v) {
    const int seal = GetStampLockState();
    return !EditingAllowed() || TextBarReadOnly(v) || (seal != 0 && seal != 2);
}

void BeginTextFrameEdit(TGWinMain& v, GGG_DATA* f) {
    // The editor is shared with the items, so the format of the last item edited is cleared before
    // a text frame uses it.
    if (TEdWin* ed = TextBarEditorOfView(v)) ed->SetFormat("");
    if (TTxWin* bar = TextBarOf(v)) bar->BeginEdit(static_cast<GTXT_DATA*>(f)->Text().c_str(), 0, nullptr, nullptr, 0);
}

}  // namespace

// Loads the figure into the text bar but leaves EditedFigure alone; callers set that themselves.
// Figures that are neither text frames nor items with a link are ignored.
void TGWinMain::BeginItemEdit(GGG_DATA* figure) {
    if (figure && figure->Kind() == FIG_TEXT) {
        BeginTextFrameEdit(*this, figure);
        return;
    }
    CMD_OBJ* link = LinkOf(figure);
    if (!link) return;
    const auto* root = static_cast<const GCMD_ROOT*>(figure);
    if (TEdWin* ed = TextBarEditorOfView(*this)) ed->SetFormat(link->format.c_str());
    // The row handed to the bar is the one used in the item's table, with the link's offset added.
    if (TTxWin* bar = TextBarOf(*this))
        bar->BeginEdit(link->value.c_str(), link->flags, root->CommandName().c_str(), root->Parameter().c_str(),
                       root->Number() + link->rowOffset);
}

void TGWinMain::CommitEdit() {
    if (!EditedFigure) return;
    // The value has to be taken while EditedFigure still points to its figure and the bar is still
    // editing; both are given up right after.
    TakeEditedValue(*this, false);
    EditedFigure = nullptr;
    if (TTxWin* bar = TextBarOf(*this)) bar->EndEdit();
}

// The commit comes first, because ForgetPageFigures drops the pointer that tells where the typed
// value belongs.
void TGWinMain::LeaveShownPage() {
    CommitEdit();
    ForgetPageFigures();
}

// Drops both figure pointers without writing anything. They point into the page's figures and must
// not be used once those are replaced.
void TGWinMain::ForgetPageFigures() {
    EditedFigure = nullptr;
    TrackFigure = nullptr;
}

// Takes the value but keeps the edit going, unlike CommitEdit, which ends it.
void TGWinMain::CommitTextBarEdit() { TakeEditedValue(*this, true); }

// Carries a value already written to the link on to the page's equal links and then to the entry
// items. With an element, the name, element and number must all agree; without one, the name is
// enough.
void TGWinMain::PropagateValue(CMD_OBJ& link) {
    const auto* root = dynamic_cast<const GCMD_ROOT*>(link.figure);
    if (!root) return;
    const std::string name = root->CommandName(), element = root->Parameter();
    const int index = root->Number();
    const bool elementGiven = !element.empty();
    PreparedViewDc dc(*this);
    for (auto& other : FieldLinks) {
        if (other.get() == &link) continue;
        // A link without a figure fails the cast and is passed over.
        auto* f = dynamic_cast<GCMD_ROOT*>(other->figure);
        if (!f || f->CommandName() != name) continue;
        if (elementGiven && (f->Parameter() != element || f->Number() != index)) continue;
        other->value = link.value;
        f->Invalidate(ViewHandle(*this), dc);
    }
    // The page matches on the number alone, while the entry items need the full row: number 1 with
    // a rowOffset of 10 is stored in row 11.
    StoreItemValue(name, element, index + link.rowOffset, link.value);
}

// Writes the value into the first entry item of that name. When the values may not be written, the
// item is unknown, or the element and the item's kind don't fit together, nothing is stored and
// the caller isn't told.
void TGWinMain::StoreItemValue(const std::string& name, const std::string& element, int index,
                               const std::string& value) {
    Tkdats* items = DocumentItems();
    if (!items || !ValuesWritable(*items)) return;
    Tkdat* item = nullptr;
    for (Tkdat& k : items->items)
        if (!(k.flags & ITEM_NOT_ENTRY) && k.name == name) {
            item = &k;
            break;
        }
    if (!item) return;
    const bool table = (item->flags & ITEM_TABLE) != 0;
    if (!element.empty() && table) {
        const int col = FindColumnByName(item->table, element);
        if (col < 0 || index < 0) return;
        // A cell that SetCell doesn't take leaves the item's flags as they were, so the item isn't
        // marked as changed for nothing.
        if (!item->table.SetCell(col, index, value, true)) return;
        item->flags = (item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
        return;
    }
    // A plain item has no elements, and a table can't take a value without one.
    if (!element.empty() || table) return;
    item->content = value;
    // The two flags are switched together: an item that has been written is changed and no longer
    // as loaded.
    item->flags = (item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
}

// Looks for the form item whose order number is one above or below the current one. Tab, Left and
// Right use the entry order, Up and Down the column order. From entry order 4, Tab looks for 5 and
// Shift+Tab for 3.
void TGWinMain::MoveToAdjacentItem(unsigned key) {
    if (!EditedFigure || EditedFigure->Kind() != FIG_COMMAND) return;
    const auto* current = static_cast<const GCMD_DATA*>(EditedFigure);
    const int h = current->EntryOrder(), vert = current->ColumnOrder();
    // An item with no entry order can't be left by any of these keys, not even by Up and Down.
    if (h < 0) return;
    const bool shift = (KeyFlags() & kShiftHeld) != 0;
    int target;
    bool vertical = false;
    switch (key) {
        case qrx::VK_TAB:
            target = shift ? h - 1 : h + 1;
            break;
        case qrx::VK_RIGHT:
            target = h + 1;
            break;
        case qrx::VK_LEFT:
            target = h - 1;
            break;
        case qrx::VK_UP:
            target = vert - 1;
            vertical = true;
            break;
        case qrx::VK_DOWN:
            target = vert + 1;
            vertical = true;
            break;
        default:
            return;
    }
    // There is no wrapping round: Shift+Tab on order 0 gives -1 and stops here. A step past the
    // last item ends below, when no figure has that number.
    if (target < 0) return;
    GGG_LIST* form = FormList(*this);
    if (!form) return;
    GCMD_DATA* found = nullptr;
    // Only the form layer is searched. If two items share an order number, the first in the list
    // is taken.
    for (int i = 0; i < form->Count() && !found; ++i) {
        GGG_DATA* f = form->At(i);
        if (f->Kind() != FIG_COMMAND) continue;
        auto* item = static_cast<GCMD_DATA*>(f);
        if ((vertical ? item->ColumnOrder() : item->EntryOrder()) == target) found = item;
    }
    if (!found) return;
    {
        PreparedViewDc dc(*this);
        if (GGG_LIST* data = DataList(*this)) data->SetAllSelected(ViewHandle(*this), dc, false);
        form->SelectDataFigures(ViewHandle(*this), dc, found);
    }
    // The item the keys reached is the one the commands act on, the date
    // and the long text among them, as after a click on it.
    TrackEdges = 0;
    TrackFigure = found;
    EditedFigure = found;
    BeginItemEdit(found);
    if (ZoomPercent != 0 && IsCreated()) {
        PreparedViewDc dc(*this);
        const qrx::Rect client = GetClientRect();
        const qrx::Point a = dc.DPtoLP(qrx::Point{client.left, client.top});
        const qrx::Point b = dc.DPtoLP(qrx::Point{client.right, client.bottom});
        // The corners are converted from device to logical points, and the axes may run the other
        // way there, so the rectangle is normalized before its edges are compared.
        const qrx::Rect visible = qrx::Rect{a.x, a.y, b.x, b.y}.Normalized();
        const qrx::Rect r = found->Bounds();
        // The item counts as visible only with 20 logical units to spare on each side: one whose
        // left edge is at 110 needs the visible area to begin at 90 or before.
        const bool inside = r.left - 20 >= visible.left && r.top - 20 >= visible.top && r.right + 20 <= visible.right &&
                            r.bottom + 20 <= visible.bottom;
        if (!inside) {
            const qrx::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            // The zoom stays the same; the call is made for its centre point, to bring the item
            // into the middle of the view.
            SetZoom(ZoomPercent, &centre);
        }
    }
}

// Gives 0 when a date can be entered into the tracked figure and -1 when it can't.
int TGWinMain::CanEnterDate() {
    if (TrackEdges != 0 || !TrackFigure || !EditingAllowed()) return -1;
    if (TrackFigure->Kind() == FIG_TEXT) return 0;
    if (LinkOf(TrackFigure) && !TextBarReadOnly(*this)) return 0;
    return -1;
}

void TGWinMain::CmEnterDate() {
    ClearKeyFlags();
    // Any seal lock refuses dates, as the command's state says.
    if (TrackEdges != 0 || !TrackFigure || !EditingAllowed() || GetStampLockState() != 0) return;
    // What has been typed so far is taken first, so that the dialog starts from it and not from
    // the older stored value.
    CommitTextBarEdit();
    GGG_DATA* f = TrackFigure;
    char value[kDateDlgArea];
    if (f->Kind() == FIG_TEXT) {
        auto* text = static_cast<GTXT_DATA*>(f);
        CopyTextBounded(value, sizeof value, text->Text());
        // Any result other than 0 leaves the figure as it was. The dialog reads and writes the
        // same buffer, so the current value is copied in first, cut to fit.
        if (HostDateDlg(qrx::SJ("テキスト").c_str(), value, sizeof value) != 0) return;
        text->SetText(value);
        // The bar still holds the old text; without a new start a later commit could work from it.
        BeginTextFrameEdit(*this, f);
        RedrawFigure(*this, f);
        if (ActiveDoc) ActiveDoc->SetChanged(true);
        return;
    }
    CMD_OBJ* link = LinkOf(f);
    if (!link || TextBarReadOnly(*this)) return;
    CopyTextBounded(value, sizeof value, link->value);
    if (HostDateDlg(TitleOf(f).c_str(), value, sizeof value) != 0) return;
    // Writing the link comes first, since PropagateValue copies from it. The picture, the repaint
    // and the text bar follow, so that all of them show the new value.
    link->value = value;
    PropagateValue(*link);
    ReloadIfPictureFrame(f);
    RedrawFigure(*this, f);
    EditedFigure = f;
    BeginItemEdit(f);
}

// Does nothing while a long-text editor is open, as there is one value and one target for it. The
// running edit is taken first, so that the editor opens on what was typed.
void TGWinMain::EditLongText() {
    ClearKeyFlags();
    if (TrackEdges != 0 || !TrackFigure || LongTextOpen) return;
    CommitTextBarEdit();
    GGG_DATA* f = TrackFigure;
    if (f->Kind() == FIG_TEXT)
        OpenLongText(*this, f, TextFrameLongTextReadOnly());
    else if (LinkOf(f))
        OpenLongText(*this, f, ItemLongTextReadOnly(*this));
}

void TGWinMain::OpenCurrentFigure() {
    if (TrackEdges != 0 || !TrackFigure) return;
    GGG_DATA* f = TrackFigure;
    switch (f->Kind()) {
        case FIG_OLE:
            // An OLE figure is opened only when it carries one of these two flags.
            if (f->StoredFlags() & (FIG_PICTURE_IN_FRAME | FIG_BOUND_PICTURE)) {
                // The host window is kept from taking input until the call returns.
                EnableHostWindow(false);
                static_cast<GOLE_DATA*>(f)->Activate(ViewHandle(*this));
                EnableHostWindow(true);
            }
            return;
        case FIG_TEXT:
            if (!LongTextOpen) OpenLongText(*this, f, TextFrameLongTextReadOnly());
            return;
        case FIG_COMMAND: {
            CMD_OBJ* link = LinkOf(f);
            if (!link || LongTextOpen) return;
            // One of the letters N, D or S anywhere in the format keeps the item out of the
            // long-text editor here; EditLongText makes no such check.
            if (link->format.find_first_of("NDS") != std::string::npos) return;
            OpenLongText(*this, f, ItemLongTextReadOnly(*this));
            return;
        }
        case FIG_PICTURE_FRAME:
            static_cast<GGCX_DATA*>(f)->OpenViewer();
            return;
        default:
            return;
    }
}

// Writes the edited text back but leaves the editor's state standing, also when it fails;
// LongTextClosed clears that separately.
void TGWinMain::LongTextAccepted() {
    if (!LongTextOpen) return;
    // Not the current figure: the one the editor was opened for.
    GGG_DATA* f = FindLongTextTarget(*this);
    if (!f) {
        TellLongTextNotWritten(*this, qrx::SJ("は表示中のページにないため").c_str());
        return;
    }
    // The read-only choice was made when the editor opened, so the right to write is asked for
    // again now.
    if (!TakesLongText(f)) {
        TellLongTextNotWritten(*this, qrx::SJ("は書き込みできなくなったため").c_str());
        return;
    }
    // Packed before the commit below, and to the same limit the text was unpacked with when the
    // editor opened.
    const std::string stored = PackFromEditor(LongTextValue, kLongTextArea);
    // What was typed into another figure stays with that figure.
    if (EditedFigure != f) CommitEdit();
    if (f->Kind() == FIG_TEXT) {
        if (!FiguresWritable(ActiveDoc)) return;
        static_cast<GTXT_DATA*>(f)->SetText(stored);
        EditedFigure = f;
        BeginTextFrameEdit(*this, f);
        RedrawFigure(*this, f);
        if (ActiveDoc) ActiveDoc->SetChanged(true);
        return;
    }
    CMD_OBJ* link = LinkOf(f);
    if (!link) return;
    // If this figure is also the one in the text bar, the long text replaces what the bar holds,
    // as BeginItemEdit loads the bar again at the end.
    link->value = stored;
    PropagateValue(*link);
    ReloadIfPictureFrame(f);
    RedrawFigure(*this, f);
    EditedFigure = f;
    BeginItemEdit(f);
}

// Undoes what OpenLongText set up. The check on LongTextOpen keeps a second call from lowering the
// lock twice.
void TGWinMain::LongTextClosed() {
    if (!LongTextOpen) return;
    LongTextOpen = false;
    LongTextEditor = 0;
    LongTextValue.clear();
    LongTextFor = {};
    EnableHostWindow(true);
    LongTextLock.Lower();
}

// Carries out the choice named in the link's reference. Toggle and radio items change their value
// at once; a combo is only filled and shown here, and its value arrives through
// EvChoiceComboChanged.
void TGWinMain::ApplyChoiceAttribute(GGG_DATA* figure) {
    CMD_OBJ* link = LinkOf(figure);
    if (!link || (link->flags & LNK_READONLY) || GetStampLockState() != 0) return;
    const ChoiceAttribute attr = ParseChoiceAttribute(link->reference);
    std::string next;
    switch (attr.kind) {
        case ChoiceKind::None:
            return;
        case ChoiceKind::Combo: {
            if (!ChoiceCombo || !ChoiceCombo->IsCreated()) return;
            ChoiceCombo->ClearList();
            size_t longest = 0;
            for (const std::string& e : attr.entries) {
                ChoiceCombo->AddString(e);
                longest = std::max(longest, e.size());
            }
            ChoiceCombo->SetText(link->value);
            ChoiceCombo->SetSelIndex(ChoiceCombo->FindStringExact(link->value));
            // The width follows the longest entry, counted in bytes, plus three, and stops at 300.
            // With a longest entry of 7 bytes it is 10 times kThumbHalfWidth, unless that is more
            // than 300.
            const int width = std::min<int>(int(kThumbHalfWidth * (longest + 3)), 300);
            PreparedViewDc dc(*this);
            // The list opens at the figure's lower left corner, converted to device points because
            // the combo is placed as a window.
            const qrx::Point corner = dc.LPtoDP(qrx::Point{figure->Bounds().left, figure->Bounds().bottom});
            ChoiceCombo->Move(corner.x, corner.y, width, 100, true);
            ChoiceCombo->SetFocus();
            return;
        }
        case ChoiceKind::Toggle:
            if (attr.entries.empty()) return;
            next = NextToggleValue(attr.entries, link->value);
            break;
        case ChoiceKind::Radio: {
            RadioGroup g;
            if (!ParseRadioGroup(attr, g)) return;
            // The other members of the group are switched off before this one changes. Those
            // already off are skipped, which spares a write and a repaint, and read-only members
            // keep their value.
            for (auto& other : FieldLinks) {
                if (other.get() == link || (other->flags & LNK_READONLY)) continue;
                if (!InRadioGroup(other->reference, g.group) || other->value == g.off) continue;
                other->value = g.off;
                PropagateValue(*other);
                ReloadIfPictureFrame(other->figure);
                RedrawFigure(*this, other->figure);
            }
            // Choosing the member that is already on switches it off, so a group can end up with
            // none chosen.
            next = link->value == g.on ? g.off : g.on;
            break;
        }
    }
    // An unchanged value ends here, so the entry item isn't marked as changed and the bar isn't
    // loaded again.
    if (next == link->value) return;
    link->value = next;
    PropagateValue(*link);
    ReloadIfPictureFrame(figure);
    RedrawFigure(*this, figure);
    EditedFigure = figure;
    BeginItemEdit(figure);
}

// Takes the combo's choice into the tracked figure, not the edited one. With nothing selected in
// the list the value stays as it is.
void TGWinMain::EvChoiceComboChanged() {
    CMD_OBJ* link = LinkOf(TrackFigure);
    if (!link || !ChoiceCombo) return;
    const int sel = ChoiceCombo->GetSelIndex();
    if (sel < 0) return;
    link->value = ChoiceCombo->GetString(sel);
    PropagateValue(*link);
    ReloadIfPictureFrame(TrackFigure);
    RedrawFigure(*this, TrackFigure);
    EditedFigure = TrackFigure;
    BeginItemEdit(TrackFigure);
}

// True means the point was on the frame's placeholder and the paste has been dealt with, even when
// the clipboard holds nothing that can be pasted. False also stands for a paste that gave no OLE
// figure.
bool TGWinMain::PastePictureIntoFrame(GGG_DATA* frameFigure, qrx::Point p) {
    if (!frameFigure || frameFigure->Kind() != FIG_PICTURE_FRAME || !PageTakesEdits()) return false;
    auto* frame = static_cast<GGCX_DATA*>(frameFigure);
    if (!frame->HitPlaceholder(p)) return false;
    if (!GOLE_DATA::CanPasteFromClipboard(false)) return true;
    GGG_LIST* list = ActiveDoc ? ActiveDoc->List1() : nullptr;
    if (!list) return false;
    // The picture goes in at the window's upper left corner in logical points, or at 0,0 without a
    // window; FitFigure then fits it to the frame.
    qrx::Point topLeft{};
    if (IsCreated()) {
        PreparedViewDc dc(*this);
        topLeft = dc.DPtoLP(qrx::Point{0, 0});
    }
    const bool linking = (frame->Placement().flags & 0x4000) != 0;
    GGG_DATA* picture = list->PasteOleFromClipboard(topLeft, linking ? 1 : 8);
    if (!picture || picture->Kind() != FIG_OLE) return false;
    // The mark is stored on the pasted picture itself. OpenCurrentFigure looks for this flag
    // before it activates an OLE figure.
    if (linking) picture->SetStoredFlags(picture->StoredFlags() | FIG_PICTURE_IN_FRAME);
    frame->FitFigure(*static_cast<GOLE_DATA*>(picture));
    RedrawFigure(*this, frame);
    return true;
}

// Offers the choices that the entry item's attribute lists for the edited figure. For a table the
// attribute comes from the element's column, for a plain item from the item; a figure that doesn't
// fit the item's kind gets none.
void TGWinMain::ChooseItemValue() {
    if (!ValuesTakeEdits()) return;
    CMD_OBJ* link = LinkOf(EditedFigure);
    if (!link) return;
    const auto* root = static_cast<const GCMD_ROOT*>(EditedFigure);
    Tkdats* items = DocumentItems();
    if (!items) return;
    const Tkdat* item = nullptr;
    for (const Tkdat& k : items->items)
        if (!(k.flags & ITEM_NOT_ENTRY) && k.name == root->CommandName()) {
            item = &k;
            break;
        }
    if (!item) return;
    const bool elementGiven = !root->Parameter().empty();
    const bool table = (item->flags & ITEM_TABLE) != 0;
    std::string attr;
    if (elementGiven) {
        if (!table) return;
        const int col = FindColumnByName(item->table, root->Parameter());
        if (col < 0) return;
        attr = item->table.GetAttr(col, true);
    } else {
        if (table) return;
        attr = item->attr;
    }
    // The title counts the row from 0 here, as the choice dialog always has.
    const std::string title =
        ItemTitle(root->CommandName(), root->Parameter(), root->Number() + link->rowOffset, elementGiven);
    char letter = 0;
    std::string list;
    if (!FindChoiceList(attr, letter, list)) return;
    TEdWin* ed = TextBarEditorOfView(*this);
    // This letter brings up the dialog; the others let the text bar's editor offer the list
    // itself.
    if (letter == 's') {
        // The dialog's value area; the value is cut to fit it.
        char value[kChoiceValueBufferSize];
        CopyTextBounded(value, sizeof value, link->value);
        EnableHostWindow(false);
        const bool chosen =
            RunSelectDialog(ViewHandle(*this), title.c_str(), list.c_str(), value, 0, qrx::SJ("，").c_str());
        EnableHostWindow(true);
        if (!chosen || !ed) return;
        ed->SetText(UnpackForEditor(value, kTextBarEditorLimit));
        // The text was set by code and not typed, so the editor is marked as modified before the
        // commit, for the value to be taken like a typed one.
        ed->SetModified(true);
        if (ed->IsCreated()) ed->SetFocus();
        CommitTextBarEdit();
        return;
    }
    if (!ed) return;
    if (ed->IsCreated()) ed->SetFocus();
    ed->BeginChoice(list);
}

// Selects the form items that fit the spec and tells whether there were any. Null is read as an
// empty spec. Without an element the name alone decides, and the loop runs on after a match, so
// with several the last one stays EditedFigure.
bool TGWinMain::SelectItemByName(const char* specText, int mode) {
    const ItemSpec spec = ParseItemSpec(specText ? specText : "");
    GGG_LIST* form = FormList(*this);
    if (!form) return false;
    bool found = false;
    for (int i = 0; i < form->Count(); ++i) {
        GGG_DATA* f = form->At(i);
        if (f->Kind() != FIG_COMMAND) continue;
        auto* item = static_cast<GCMD_DATA*>(f);
        if (item->CommandName() != spec.name) continue;
        // Compares the figure's own number, without the link's row offset.
        if (!spec.element.empty() && (item->Parameter() != spec.element || item->Number() != spec.row)) continue;
        CMD_OBJ* link = item->Link();
        found = true;
        // Mode 1 also opens the item in the text bar, so the edit running there is ended first.
        // Other modes only select the item and leave the bar alone.
        if (mode == 1) {
            if (TTxWin* bar = TextBarOf(*this)) bar->EndEdit();
            {
                PreparedViewDc dc(*this);
                if (GGG_LIST* a = ActiveDoc ? ActiveDoc->List1() : nullptr)
                    a->SetAllSelected(ViewHandle(*this), dc, false);
                form->SetAllSelected(ViewHandle(*this), dc, false);
                EditedFigure = item;
                item->SetSelected(ViewHandle(*this), dc, true);
                item->InvalidateBounds(ViewHandle(*this), dc);
            }
            // The item's present value is written to the equal items and the entry items even
            // though nothing was typed.
            if (link) PropagateValue(*link);
            BeginItemEdit(item);
        } else {
            EditedFigure = item;
            if (link) PropagateValue(*link);
            PreparedViewDc dc(*this);
            DeselectLayers(*this, dc);
            item->SetSelected(ViewHandle(*this), dc, true);
        }
    }
    return found;
}

// Runs the database import for the selected item through a hidden entry frame. The target is built
// as an argument, before OpenEntryFrame clears EditedFigure.
void TGWinMain::OpenTableForSelection() {
    if (!IsItemFigure(EditedFigure) || !LinkOf(EditedFigure)) return;
    OpenEntryFrame(EntryTargetOfSelection(), 1);
}
