/*
 * Shows the items as rows of markers, name and value, and lets the user edit, mark and fill them.
 * One editor control serves the whole list: it sits on the current row, and the other values are
 * painted. MoveToRow ties this together: CommitEdit stores the typed text in the row being left,
 * then PlaceEditor loads the new row. Code that writes a value sets ITEM_CHANGED, clears
 * ITEM_AS_LOADED and reloads the editor. The long text editor and the database import stay open
 * beside the list, so their state is kept in members until their answers arrive.
 */
#include "engine/entry/list/item_list.h"

#include <algorithm>

#include "engine/common/env/applog.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "engine/common/text/linebreaks.h"
#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/choice_dialogs.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/common/entry_paint.h"
#include "engine/entry/common/value_button.h"
#include "engine/entry/entry_commands.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/rules/db_add.h"
#include "engine/entry/rules/db_import.h"
#include "engine/entry/rules/entry_rules.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/items/item_values.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/resources.h"

using qrx::SJ;

namespace {
using qrx::entry::FixedColour;
using qrx::entry::HighlightColour;
using qrx::entry::HLine;
using qrx::entry::kBlue;
using qrx::entry::kGreen;
using qrx::entry::kGrid;
using qrx::entry::kPurple;
using qrx::entry::kWhite;
using qrx::entry::LinkedNameColour;
using qrx::entry::PaintHiddenRow;
using qrx::entry::PaintMarker;
using qrx::entry::PaintNameButton;
using qrx::entry::PressedButtonValue;
constexpr qrx::ColorRef kWindow = qrx::Rgb(255, 255, 255);
constexpr int kFarRight = 30000;
// Bound in bytes for one value on its way through the editor, the choice dialog and the long text
// editor. Long text is cut at 3999, which leaves one byte for a terminator.
constexpr size_t kWorkArea = 4000;

// The frame of the current row (3 pixels wide, open to the right).
void RowFrame(qrx::Dc& dc, int row, int lineHeight, qrx::ColorRef c, int right) {
    // The 3 pixel pen reaches into the neighbouring rows: with a line height of 20, row 2 has its
    // top line at y 39, covering 38 to 40. InvalidateRow allows for this.
    const qrx::Pen old = dc.SelectPen(qrx::Pen::Solid(c, 3));
    const int top = row * lineHeight - 1, bottom = (row + 1) * lineHeight - 1;
    dc.MoveTo(right, top);
    dc.LineTo(1, top);
    dc.LineTo(1, bottom);
    dc.LineTo(right, bottom);
    dc.SelectPen(old);
}

}  // namespace

TSWinMain::TSWinMain(TSWin* owner, Tkdats* items) : TWindowX(owner), Items(items), Owner(owner) {
    SetClassName("TSWinMain");
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_VSCROLL;
    SetNoBackground();
    if (!owner->Design()) SetAcceleratorTable(qrx::ModuleResources(kEngineResModule).Accelerators(1521));
    // The lower bound also keeps LineHeight from being 0, as scrolling, painting and hit tests
    // divide by it.
    LineHeight = std::max(8, GetUiLineHeight());
    MarkerWidth = (LineHeight + 1) / 2;
    // Row r is item r, so RowCount must not exceed the number of items. It has to be set before
    // MeasureNameColumn, which walks the rows.
    RowCount = CountShownRows(*items);
    Editor = new TEdWin(this, int(kWorkArea), 0);
    MeasureNameColumn();
}

TSWinMain::~TSWinMain() {
    // An editor still open answers nobody once the list is gone.
    if (longEditor_ && qrx::IsWindow(longEditor_)) qrx::DestroyWindow(longEditor_);
}

// Null when no row is current (-1) or the index is out of range. The pointer leads into the item
// list itself, so writing through it changes the document's item.
Tkdat* TSWinMain::Current() const {
    if (CurrentRow < 0 || CurrentRow >= RowCount) return nullptr;
    return &Items->items[size_t(CurrentRow)];
}

bool TSWinMain::IsGroup(int row) const { return (Items->items[size_t(row)].flags & ITEM_NOT_ENTRY) != 0; }

// Decides whether the editor may sit on the row; the row must be in range. A linked item is locked
// in design mode alone.
bool TSWinMain::RowReadOnly(int row) const {
    const Tkdat& k = Items->items[size_t(row)];
    if (k.flags & (ITEM_PROTECTED | ITEM_TABLE | ITEM_NOT_ENTRY | ITEM_HIDDEN)) return true;
    if (!Owner->CanEdit(true)) return true;
    return Owner->Design() && (k.flags & ITEM_LINKED);
}

int TSWinMain::FarRight() const { return std::min(kFarRight, GetClientRect().Width() + 4); }

int TSWinMain::FirstVisibleRow() const { return IsCreated() ? GetScrollPos(qrx::SB_VERT) : 0; }

void TSWinMain::SetupWindow() {
    TWindowX::SetupWindow();
    // Looks for the first row that can be current from CurrentRow downwards, then upwards. If rows
    // 0 and 1 are groups and row 2 is an entry, a start at 0 gives 2; if only groups follow from
    // row 5, row 4 is tried next.
    int found = -1;
    for (int r = std::max(0, CurrentRow); r < RowCount && found < 0; ++r)
        if (Owner->Design() || !IsGroup(r)) found = r;
    for (int r = std::min(CurrentRow, RowCount - 1); r >= 0 && found < 0; --r)
        if (Owner->Design() || !IsGroup(r)) found = r;
    // With no current row, MoveToRow skips its commit, so the editor's content, not yet loaded
    // from an item, cannot reach one.
    CurrentRow = -1;
    if (found >= 0)
        MoveToRow(found);
    else
        PlaceEditor(false);
    ApplyUiFont(Editor->Handle());
}

// Brings just the sizes and the font up to date. The editor's place and the scroll range follow
// the old line height until PlaceEditor and UpdateScrollBar run.
void TSWinMain::ResetFont() {
    LineHeight = std::max(8, GetUiLineHeight());
    MarkerWidth = (LineHeight + 1) / 2;
    ApplyUiFont(Editor->Handle());
    MeasureNameColumn();
}

void TSWinMain::MeasureNameColumn() {
    // Measuring uses a 1 by 1 memory image, not the window's own context, so this also works in
    // the constructor, before the window exists.
    qrx::ImageDc dc(1, 1);
    dc.SelectFont(GetUiFont());
    // The width starts from the column heading, so the heading fits even when the names are
    // shorter. Group and hidden rows do not count.
    NameWidth = dc.GetTextExtent(SJ("項目名")).cx;
    for (int r = 0; r < RowCount; ++r) {
        const Tkdat& k = Items->items[size_t(r)];
        if (k.flags & (ITEM_NOT_ENTRY | ITEM_HIDDEN)) continue;
        NameWidth = std::max(NameWidth, dc.GetTextExtent(k.name).cx);
    }
    // If the widest name takes 70 pixels, NameWidth is 72; with a MarkerWidth of 9 the header's
    // first column is 2 * 9 + 72 = 90.
    NameWidth += 2;
    if (Owner->ListHeader()) Owner->ListHeader()->SetColumns(2 * MarkerWidth + NameWidth, ValueX());
}

qrx::Rect TSWinMain::EditorRect() const {
    if (parked_ || CurrentRow < 0) return {};
    return Editor->IsCreated() ? Editor->GetWindowRect() : qrx::Rect{};
}

// With keep the editor is just moved and typed text survives, as scrolling needs. Without keep it
// is loaded afresh from the item and unstored text is lost, so callers that want that text run
// CommitEdit first.
void TSWinMain::PlaceEditor(bool keep) {
    if (!Editor->IsCreated()) return;
    auto park = [&] {
        // Parking moves the editor above the client area with no size. The control still exists
        // and can hold the focus, which OnSetFocus hands to it on read-only rows too.
        Editor->Move(-LineHeight, -5 * LineHeight, 0, 0, false);
        parked_ = true;
    };
    if (CurrentRow < 0) {
        park();
        return;
    }
    const Tkdat& k = Items->items[size_t(CurrentRow)];
    ValueWidth = GetClientRect().Width() - ValueX();
    if (!keep) Editor->SetSelection(0, 0);
    std::string format;
    GetAttrEntry(k.attr, format, 'I', 'I', nullptr);
    auto load = [&](bool readOnly) {
        Editor->SetFormat(format.c_str());
        Editor->SetText(UnpackForEditor(k.content, kWorkArea));
        // Loading does not count as typing. Were the flag left set, CommitEdit would write the
        // text back and mark an untouched item as changed.
        Editor->SetModified(false);
        Editor->SetReadOnly(readOnly);
    };
    if (RowReadOnly(CurrentRow)) {
        if (keep) return;
        park();
        load(true);
        return;
    }
    // Room for the value button of an R or I entry: only the editor moves,
    // the value column keeps its edge for painting and clicks.
    const int shift = (k.flags & (ITEM_HAS_R | ITEM_HAS_I)) ? LineHeight - 4 : 0;
    const int x = ValueX() + shift + 1;
    // The row's offset from the first visible one, plus 3: row 7 with row 5 on top and a line
    // height of 20 gives y 43 and an editor 15 pixels high.
    const int y = (CurrentRow - FirstVisibleRow()) * LineHeight + 3;
    Editor->Move(x, y, std::max(0, ValueWidth - shift - 1), LineHeight - 5, true);
    parked_ = false;
    if (!keep) load(false);
}

// Stores typed text in the current row's item and leaves the painting alone. An unmodified editor
// writes nothing, so an item just passed over keeps ITEM_AS_LOADED. While the editor is parked or
// editing is barred, the modified flag is dropped without storing.
void TSWinMain::CommitEdit() {
    if (RowCount == 0 || CurrentRow < 0) return;
    if (parked_) {
        Editor->SetModified(false);
        return;
    }
    if (!Editor->IsModified()) return;
    if (!Owner->CanEdit(true)) {
        Editor->SetModified(false);
        return;
    }
    Tkdat& k = Items->items[size_t(CurrentRow)];
    k.content = PackFromEditor(Editor->GetText(), kWorkArea);
    k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    Editor->SetModified(false);
}

// Out-of-range rows are clamped: 12 of 10 rows becomes 9. Outside design mode a group row is
// refused without a sign, so a caller that depends on the move has to compare CurrentRow
// afterwards. Moving to the row already current commits and reloads it.
void TSWinMain::MoveToRow(int n) {
    if (RowCount == 0) return;
    n = std::clamp(n, 0, RowCount - 1);
    if (!Owner->Design() && IsGroup(n)) return;
    const int old = CurrentRow;
    // CommitEdit writes to CurrentRow, so it must run before the index changes, or the text would
    // land in the new row.
    if (CurrentRow >= 0) CommitEdit();
    CurrentRow = n;
    ShowItemInfo();
    // Scroll the row into view before the editor is placed on it.
    if (IsCreated()) {
        const int first = FirstVisibleRow();
        // Counts whole rows only. A height of 205 with 20 pixel rows gives 10; with row 4 on top,
        // row 14 is out of sight and the list scrolls to 14 - 10 + 1 = 5, which makes it the last
        // whole row.
        const int v = std::max(1, GetClientRect().Height() / LineHeight);
        if (n < first)
            ScrollToRow(n);
        else if (n >= first + v)
            ScrollToRow(std::max(0, n - v + 1));
    }
    // ScrollToRow at most moved the editor; this call loads the new row's text.
    PlaceEditor(false);
    // Only the rows that lose and gain the frame are painted again.
    InvalidateRow(old);
    InvalidateRow(n);
}

void TSWinMain::InvalidateRow(int row) {
    if (!IsCreated() || row < 0) return;
    const int y = (row - FirstVisibleRow()) * LineHeight;
    // The 3 pixels above and below cover the row frame, which is drawn over the row's edges.
    InvalidateRect(qrx::Rect{0, y - 3, GetClientRect().Width(), y + LineHeight + 3}, false);
}

// The target is clamped to the scroll range, so callers may pass -1 or a row past the end. An
// unchanged position does nothing.
void TSWinMain::ScrollToRow(int first) {
    int lo = 0, hi = 0;
    GetScrollRange(qrx::SB_VERT, lo, hi);
    first = std::clamp(first, 0, std::max(0, hi));
    const int old = FirstVisibleRow();
    if (first == old) return;
    // The position is set before PlaceEditor runs, because PlaceEditor reads it back through
    // FirstVisibleRow. Going from row 5 to 7 with 20 pixel rows shifts the picture by -40, that is
    // upwards.
    SetScrollPos(qrx::SB_VERT, first);
    // The rows still in sight move; only the ones coming in are painted.
    ScrollWindow(0, (old - first) * LineHeight);
    PlaceEditor(true);
}

void TSWinMain::ShowItemInfo() {
    const Tkdat* k = Current();
    Owner->OnItemCurrent(k ? k->comment : std::string());
}

void TSWinMain::UpdateScrollBar() {
    if (!IsCreated()) return;
    const int h = GetClientRect().Height();
    if (h <= 0) return;
    if (Owner->Mode() == 0) PlaceEditor(true);
    const int overflow = std::max(0, RowCount * LineHeight - h);
    // Rounds the hidden height up to whole rows: 12 rows of 20 in a height of 205 leave 35 pixels,
    // and 34 / 20 + 1 = 2 positions to scroll.
    const int range = overflow > 0 ? (overflow - 1) / LineHeight + 1 : 0;
    SetScrollRange(qrx::SB_VERT, 0, range);
    // A page size of 0 lets the bar reach the end of its range; Windows would stop a page of p
    // rows p - 1 positions earlier.
    SetScrollPage(qrx::SB_VERT, 0);
    if (GetScrollPos(qrx::SB_VERT) > range) ScrollToRow(range);
    Invalidate(false);
}

void TSWinMain::OnSize(unsigned sizeType, qrx::Size size) {
    TWindowX::OnSize(sizeType, size);
    if (sizeType == qrx::SIZE_MINIMIZED) return;
    // Setting the scroll range can show or hide the bar, which changes the client area and can
    // bring another size event. The owner can see from this flag that the list is in the middle of
    // it.
    Owner->sizing = true;
    UpdateScrollBar();
    Owner->sizing = false;
}

void TSWinMain::OnSetFocus(qrx::Hwnd) {
    if (Editor->IsCreated()) Editor->SetFocus();
}

void TSWinMain::OnVScroll(unsigned code, int pos, qrx::Hwnd) {
    const int first = FirstVisibleRow();
    const int page = std::max(1, GetClientRect().Height() / LineHeight);
    switch (code) {
        case qrx::SB_LINEUP:
            ScrollToRow(first - 1);
            break;
        case qrx::SB_LINEDOWN:
            ScrollToRow(first + 1);
            break;
        case qrx::SB_PAGEUP:
            ScrollToRow(first - page);
            break;
        case qrx::SB_PAGEDOWN:
            ScrollToRow(first + page);
            break;
        case qrx::SB_THUMBTRACK:
        case qrx::SB_THUMBPOSITION:
            ScrollToRow(pos);
            break;
        default:
            break;
    }
}

// One row for each wheel event, whatever the size of delta: -120 and -360 both scroll down by one.
void TSWinMain::OnMouseWheel(unsigned, int delta, qrx::Point) { ScrollToRow(FirstVisibleRow() + (delta < 0 ? 1 : -1)); }

// Toggles the rows a Shift move leaves behind, starting with the current one and leaving out the
// target: from row 3 with count 2, rows 3 and 4 change. A group row uses up a step but is not
// marked.
void TSWinMain::ToggleMarksPassedOver(int count) {
    if (!Owner->CanEdit(false) || CurrentRow < 0) return;
    const int step = count > 0 ? 1 : -1;
    for (int i = 0, r = CurrentRow; i < std::abs(count) && r >= 0 && r < RowCount; ++i, r += step) {
        Tkdat& k = Items->items[size_t(r)];
        if (k.flags & ITEM_NOT_ENTRY) continue;
        // ITEM_WORKING keeps the mark as it was before this change; the other marking commands do
        // the same. It must be copied before ITEM_MARKED is altered.
        k.flags = (k.flags & ~ITEM_WORKING) | ((k.flags & ITEM_MARKED) ? ITEM_WORKING : 0);
        k.flags ^= ITEM_MARKED;
    }
    Invalidate(false);
}

void TSWinMain::MoveBy(int a) {
    if (CurrentRow < 0) return;
    const bool design = Owner->Design();
    if (a > 0) {
        // Groups at the target are skipped in the direction of travel: from row 3 with a = 1 and a
        // group at row 4, t ends at 5.
        int t = CurrentRow + a;
        while (t < RowCount && !design && IsGroup(t)) ++t;
        // A target past the end is not cut back to the last row. With 8 rows, row 3 and a = 10,
        // the current row stays and the view scrolls by one, which also brings trailing groups
        // into sight.
        if (t < RowCount)
            MoveToRow(t);
        else if (CurrentRow < RowCount - 1)
            ScrollToRow(FirstVisibleRow() + 1);
    } else if (a < 0) {
        int t = CurrentRow + a;
        while (t >= 0 && !design && IsGroup(t)) --t;
        if (t >= 0)
            MoveToRow(t);
        else if (CurrentRow > 0)
            ScrollToRow(FirstVisibleRow() - 1);
    }
}

void TSWinMain::EvKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    // The low word holds the repeat count, so keys gathered while the list was busy move several
    // rows at once; 0 counts as 1.
    const int a = std::max(1u, repeat & 0xFFFF);
    const bool shift = (KeyFlags() & kShiftHeld) && !Owner->Design();
    auto move = [&](int count) {
        // Marks come before the move, since toggling starts from CurrentRow.
        if (shift) ToggleMarksPassedOver(count);
        MoveBy(count);
    };
    switch (key) {
        case qrx::VK_RETURN:
            if (CurrentRow < 0) break;
            if (Items->items[size_t(CurrentRow)].flags & ITEM_TABLE) {
                Owner->OpenItemEditor(Items->items[size_t(CurrentRow)]);
                break;
            }
            // Return on the last row has nowhere to go; moving to the same row still commits the
            // typed text and reloads it.
            if (CurrentRow + a >= RowCount)
                MoveToRow(CurrentRow);
            else
                MoveBy(a);
            break;
        case qrx::VK_DOWN:
            move(a);
            break;
        case qrx::VK_UP:
            move(-a);
            break;
        case qrx::VK_NEXT:
            if (CurrentRow >= 0) move(PageDownCount(CurrentRow, RowCount));
            break;
        case qrx::VK_PRIOR:
            if (CurrentRow >= 0) move(-PageUpCount(CurrentRow));
            break;
        case qrx::VK_ESCAPE:
            CmSelNone();
            break;
        default:
            break;
    }
    TWindowX::EvKeyDown(key, repeat, flags);
}

void TSWinMain::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    if (!Owner->CanEdit(false)) {
        dc.FillRect(rect, qrx::Brush::Solid(FixedColour()));
        return;
    }
    const int first = FirstVisibleRow();
    // Shifts the origin so that row r lies at r * LineHeight whatever the scroll position; the
    // painting below works in these coordinates.
    dc.SetWindowOrg(0, first * LineHeight);
    dc.SetBkMode(qrx::TRANSPARENT);
    const int top = rect.top + first * LineHeight, bottom = rect.bottom + first * LineHeight;
    // The lower edge is exclusive, hence bottom - 1: y 40 to 60 with row 5 on top and 20 pixel
    // rows becomes 140 to 160, which is row 7 alone. Rows past the last item are passed on too, as
    // PaintRow has to fill the empty area.
    for (int r = top / LineHeight; r <= (bottom - 1) / LineHeight; ++r) PaintRow(dc, r, r * LineHeight);
    // Drawn after the rows, because it overlaps the edges of its neighbours and they would paint
    // over it.
    if (CurrentRow >= 0) RowFrame(dc, CurrentRow, LineHeight, kBlue, FarRight());
}

void TSWinMain::PaintRow(qrx::Dc& dc, int r, int y) {
    const int L = LineHeight, vx = ValueX();
    const int cellH = L - 2;
    const int right = FarRight();
    if (r < 0) return;
    if (r >= RowCount) {
        dc.FillRect(qrx::Rect{0, y, right, y + L}, qrx::Brush::Solid(FixedColour()));
        if (r == RowCount) {
            HLine(dc, y, kGrid, right);
            HLine(dc, y + 2, 0, right, 2);
        }
        return;
    }
    const Tkdat& k = Items->items[size_t(r)];
    dc.FillRect(qrx::Rect{0, y, 3, y + L}, qrx::Brush::Solid(kGrid));
    HLine(dc, y, kGrid, right);
    HLine(dc, y + L - 1, kGrid, right);
    dc.SelectFont(GetUiFont());
    // A group that is also linked does not stop here; it is painted with markers, name and value
    // like an entry.
    if ((k.flags & ITEM_NOT_ENTRY) && !(k.flags & ITEM_LINKED)) {
        const bool marked = k.flags & ITEM_MARKED;
        const qrx::Brush b = qrx::Brush::Solid(marked ? kPurple : kGrid);
        DrawCellButton(dc, 3, y + 1, right, cellH, &b, true, nullptr, false);
        dc.SetTextColor(marked ? kWhite : 0);
        DrawCellCaption(dc, 3, y + 1, right, cellH, k.name, false);
        return;
    }
    if (k.flags & ITEM_HIDDEN) {
        PaintHiddenRow(dc, y, cellH, vx, right);
        return;
    }
    PaintMarker(dc, 3, y, MarkerWidth, cellH, k.flags & ITEM_CHOICES, qrx::Rgb(255, 255, 0), "S");
    PaintMarker(dc, 3 + MarkerWidth, y, MarkerWidth, cellH, (k.flags & ITEM_DBLINK) && !(k.flags & ITEM_TABLE),
                qrx::Rgb(0, 255, 0), "D");
    // A mark outranks a link, and a link outranks the plain colour.
    qrx::ColorRef nameColour = kGreen;
    if (k.flags & ITEM_MARKED)
        nameColour = kPurple;
    else if (k.flags & ITEM_LINKED)
        nameColour = LinkedNameColour(Owner->Note().recordIndex >= 0);
    PaintNameButton(dc, 2 * MarkerWidth + 3, y, NameWidth, cellH, nameColour, k.name);

    qrx::ColorRef fill = kWindow;
    if (k.flags & ITEM_TABLE)
        fill = qrx::Rgb(128, 255, 255);
    else if ((k.flags & ITEM_PROTECTED) || !Owner->CanEdit(true))
        fill = HighlightColour();
    const qrx::Brush vb = qrx::Brush::Solid(fill);
    // The extra 100 pixels push the cell's right border out of sight, so the value seems to run on
    // past the window.
    DrawCellButton(dc, vx, y + 1, std::max(0, GetClientRect().Width() - vx) + 100, cellH, &vb, true, nullptr, false);
    dc.SetTextColor(0);
    std::string shown = UnpackLineBreaksStr(k.content, 0);
    auto button = [&](const std::string& caption, qrx::ColorRef colour, bool sunken) {
        const qrx::Brush gb = qrx::Brush::Solid(kGrid);
        DrawCellButton(dc, vx + 1, y + 2, L - 4, L - 4, &gb, sunken, nullptr, false);
        dc.SetTextColor(colour);
        DrawCellCaption(dc, vx + 1, y + 2, L - 4, L - 4, caption, true);
        dc.SetTextColor(0);
        DrawCellCaption(dc, vx + L - 4, y + 1, right, cellH, shown, false);
    };
    if (k.flags & ITEM_TABLE) {
        button(SJ("表"), kBlue, false);
    } else if (k.flags & ITEM_HAS_R) {
        std::string rEntry;
        GetAttrEntry(k.attr, rEntry, 'R', 'R', nullptr);
        // The second character of the R entry picks the sign on the button. An entry shorter than
        // two characters gives 0 and ends in the last branch.
        const char kind = rEntry.size() > 1 ? rEntry[1] : 0;
        if (kind == 'T')
            button(SJ("●"), kGreen, false);
        else if (kind == 'C')
            button(SJ("◆"), kGreen, false);
        else
            button(SJ("■"), kBlue, false);
    } else if (k.flags & ITEM_HAS_I) {
        button(SJ("≫"), 0, true);
    } else if (!(r == CurrentRow && !RowReadOnly(r))) {
        if (k.numberWidth > 0) InsertThousandsSeparators(k.numberWidth, shown);
        DrawCellCaption(dc, vx, y + 1, right, cellH, shown, false);
    }
}

void TSWinMain::PressValueButton(int row) {
    MoveToRow(row);
    // MoveToRow may have refused the row, so the value is changed only if the row really became
    // current.
    if (row != CurrentRow || !Owner->CanEdit(true)) return;
    Tkdat& k = Items->items[size_t(row)];
    if (k.flags & ITEM_PROTECTED) return;
    const std::optional<std::string> value = PressedButtonValue(*Owner, k.attr, k.content);
    if (!value) return;
    k.content = *value;
    k.ApplyWidthFormat(-1, -1);
    k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    // Without a current row MoveToRow commits nothing, so the editor's old text cannot overwrite
    // the new value; the move then loads that value.
    CurrentRow = -1;
    MoveToRow(row);
}

void TSWinMain::OnLButtonDown(unsigned keys, qrx::Point p) {
    const int row = p.y / LineHeight + FirstVisibleRow();
    const bool design = Owner->Design();
    if (CurrentRow < 0 || row < 0 || row >= RowCount || (!design && IsGroup(row))) {
        TWindowX::OnLButtonDown(keys, p);
        return;
    }
    const Tkdat& k = Items->items[size_t(row)];
    const int vx = ValueX();
    const bool inButton = p.x >= vx && p.x < vx + LineHeight;
    if (k.flags & ITEM_TABLE) {
        // Has to be read before MoveToRow. A click on the table button opens the table at once,
        // but elsewhere in the value the first click selects the row and a further one opens it.
        const bool wasCurrent = row == CurrentRow;
        MoveToRow(row);
        if (inButton || (wasCurrent && p.x >= vx)) Owner->OpenItemEditor(Items->items[size_t(row)]);
    } else if (!design && inButton && (k.flags & ITEM_HAS_R)) {
        PressValueButton(row);
    } else {
        MoveToRow(row);
    }
    const Tkdat& c = Items->items[size_t(row)];
    const bool writable = Owner->CanEdit(true) && !(c.flags & ITEM_PROTECTED);
    // With a MarkerWidth of 9, x 3 to 11 is the S marker, 12 to 20 the D marker, and the name runs
    // from 21 to the value column. A marker click is just noted here; OnLButtonUp posts its
    // command, so no window opens while the button is held.
    if (p.x >= MarkerWidth + 3 && p.x < 2 * MarkerWidth + 3) {
        if (design || ((c.flags & ITEM_DBLINK) && !(c.flags & ITEM_TABLE) && writable)) PendingMarkerClick = 'D';
    } else if (p.x > 2 && p.x < MarkerWidth + 3) {
        if (design || ((c.flags & ITEM_CHOICES) && writable)) PendingMarkerClick = 'S';
    } else if (p.x >= 2 * MarkerWidth + 3 && p.x < vx && !design && Owner->CanEdit(false) && row == CurrentRow) {
        // A mark-drag starts on the row: it toggles, then the rows passed over follow it.
        Tkdat& m = Items->items[size_t(row)];
        DragAnchor = DragEnd = row;
        // The row first pressed sets the direction: starting on a marked row the drag removes
        // marks, otherwise it adds them.
        DragUnmarks = (m.flags & ITEM_MARKED) != 0;
        m.flags ^= ITEM_MARKED;
        // Taken after the pressed row was toggled: the marks of all rows are kept in ITEM_WORKING,
        // and OnMouseMove restores from there what the drag leaves again.
        for (int r = 0; r < RowCount; ++r) {
            Tkdat& k = Items->items[size_t(r)];
            k.flags = (k.flags & ~ITEM_WORKING) | ((k.flags & ITEM_MARKED) ? ITEM_WORKING : 0);
        }
        SetCapture();
        Invalidate(false);
    }
}

void TSWinMain::OnMouseMove(unsigned keys, qrx::Point p) {
    if (DragAnchor >= 0 && (keys & qrx::MK_LBUTTON) && RowCount > 0) {
        // With the mouse captured, p may lie outside the window, so the row is clamped to the
        // list.
        const int to = std::clamp(p.y / LineHeight + FirstVisibleRow(), 0, RowCount - 1);
        if (to != DragEnd) {
            DragEnd = to;
            const int lo = std::min(DragAnchor, to), hi = std::max(DragAnchor, to);
            for (int r = 0; r < RowCount; ++r) {
                Tkdat& k = Items->items[size_t(r)];
                if (r == DragAnchor || (k.flags & ITEM_NOT_ENTRY)) continue;
                const bool inside = r >= lo && r <= hi;
                // Pressing unmarked row 2, dragging to 6 and back to 4 leaves 3 and 4 marked,
                // while 5 and 6 get their earlier state back.
                const bool mark = inside ? !DragUnmarks : (k.flags & ITEM_WORKING) != 0;
                k.flags = mark ? (k.flags | ITEM_MARKED) : (k.flags & ~ITEM_MARKED);
            }
            Invalidate(false);
        }
    }
    TWindowX::OnMouseMove(keys, p);
}

void TSWinMain::OnLButtonUp(unsigned keys, qrx::Point p) {
    if (DragAnchor >= 0) {
        DragAnchor = DragEnd = -1;
        qrx::ReleaseCapture();
    }
    const int pending = PendingMarkerClick;
    // Cleared before posting, so one press gives at most one command. Posting lets this handler
    // finish before the command runs.
    PendingMarkerClick = 0;
    if (pending == 'D') Owner->PostMessage(qrx::WM_COMMAND, CM_ENTRY_DB_IMPORT_TOOL, 0);
    if (pending == 'S') Owner->PostMessage(qrx::WM_COMMAND, CM_ENTRY_SELECT, 0);
    TWindowX::OnLButtonUp(keys, p);
}

void TSWinMain::OnLButtonDblClk(unsigned keys, qrx::Point p) {
    const int vx = ValueX();
    if (p.x >= vx) {
        const Tkdat* k = Current();
        // The second of two quick clicks arrives as a double click, so on the button it counts as
        // one more press.
        if (k && !Owner->Design() && (k->flags & ITEM_HAS_R) && p.x < vx + LineHeight)
            PressValueButton(CurrentRow);
        else
            CmLongEdit();
        return;
    }
    if (!Owner->CanEdit(false) || !Current()) return;
    // The first click of the pair has already toggled a row clicked on its name, so its new state
    // is spread over the list: double-clicking an unmarked row marks all entries, a marked one
    // clears them.
    const bool mark = Current()->flags & ITEM_MARKED;
    for (int r = 0; r < RowCount; ++r) {
        Tkdat& k = Items->items[size_t(r)];
        if (k.flags & ITEM_NOT_ENTRY) continue;
        k.flags = (k.flags & ~ITEM_WORKING) | ((k.flags & ITEM_MARKED) ? ITEM_WORKING : 0);
        k.flags = mark ? (k.flags | ITEM_MARKED) : (k.flags & ~ITEM_MARKED);
    }
    (void)keys;
    Invalidate(false);
}

void TSWinMain::OnRButtonDown(unsigned keys, qrx::Point p) {
    if (!Owner->CanEdit(false)) return;
    // Design mode is never entered: the right button ends a choice preview
    // or clears the marks.
    if (Editor->InChoice())
        Editor->EndChoice();
    else
        CmSelNone();
    (void)keys;
    (void)p;
}

// ---- entry commands

void TSWinMain::StoreValue(const std::string& value) {
    Tkdat* k = Current();
    // Shared end of the choice and date dialogs. The reload below drops whatever the editor holds,
    // so the callers commit before they open their dialog.
    if (!k || !Owner->CanEdit(true)) return;
    k->content = value;
    k->ApplyWidthFormat(-1, -1);
    k->flags = (k->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    PlaceEditor(false);
    Invalidate(false);
}

void TSWinMain::CmSelect() {
    WriteOpeLog("TSWinMain::CmSelect()");
    Tkdat* k = Current();
    if (!k || !Owner->CanEdit(true) || Owner->Design() || !(k->flags & ITEM_CHOICES)) return;
    char letter = 0;
    std::string list;
    if (!FindChoiceList(k->attr, letter, list)) return;
    // The letter 's' opens the dialog; other letters offer the list inside the row's editor. The
    // commit comes before the copy, so the dialog starts from the text just typed.
    if (letter == 's') {
        CommitEdit();
        char value[kWorkArea];
        CopyTextBounded(value, sizeof value, k->content);
        if (RunSelectDialog(Owner->Frame() ? Owner->Frame()->Handle() : Handle(), k->name.c_str(), list.c_str(), value,
                            0, SJ("，").c_str()))
            StoreValue(value);
        // The keys come back to the row's editor after the dialog.
        if (Editor->IsCreated()) Editor->SetFocus();
        return;
    }
    if (Editor->IsCreated()) Editor->SetFocus();
    Editor->BeginChoice(list);
}

bool TSWinMain::ImportFromExternalDb() {
    // An existing cache means an import is still open, so a second one is refused until
    // ReleaseDbCache.
    if (!Owner->CanEdit(true) || dbCache_) return false;
    const DbImportWindow& window = GetDbImportWindow();
    if (!window.open) return false;  // no window: the import ends as when it is refused
    auto cache = std::make_unique<DbImportCache>();
    for (int r = 0; r < RowCount; ++r) {
        const Tkdat& k = Items->items[size_t(r)];
        Nstr link;
        if (!(k.flags & (ITEM_HIDDEN | ITEM_NOT_ENTRY | ITEM_TABLE | ITEM_PROTECTED))) link.text = k.name;
        // Rows that cannot be filled still get an entry, with no name, so that links[r] stays the
        // link of row r. TakeDbResult relies on this.
        cache->links.push_back(link);
    }
    if (const Tkdat* k = Current()) GetAttrEntry(k->attr, cache->linkText, 'D', 'D', nullptr);
    cache->db.SetOwner(Owner->Frame() ? Owner->Frame()->Handle() : Handle());
    // The window is given a reference to the cache, so the member must own it before the call and
    // keep it until the import ends. A failed open frees it again.
    dbCache_ = std::move(cache);
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    if (!window.open(owner, *Owner, *dbCache_, true, Owner->Design(), false)) {
        dbCache_.reset();
        return false;
    }
    return true;
}

void TSWinMain::TakeDbResult() {
    if (!dbCache_ || dbCache_->db.rowCount <= 0 || !Owner->CanEdit(true)) return;
    // Typed text is stored first, or the reload at the end would lose it on a row the record does
    // not fill.
    CommitEdit();
    CsvRecord record;
    if (dbCache_->db.ReadRecord(dbCache_->db.currentRecord, record) != 0) return;
    for (int r = 0; r < RowCount && r < int(dbCache_->links.size()); ++r) {
        Tkdat& k = Items->items[size_t(r)];
        if (k.flags & (ITEM_HIDDEN | ITEM_NOT_ENTRY | ITEM_TABLE | ITEM_PROTECTED)) continue;
        // A negative number means the row has no column. Such a row loses its mark and a filled
        // one gains it, so the marks show what the record supplied.
        const int column = dbCache_->links[size_t(r)].number;
        if (column < 0) {
            k.flags &= ~ITEM_MARKED;
            continue;
        }
        // A record shorter than the column gives an empty value.
        const bool present = column < int(record.size());
        k.content = present ? record[size_t(column)] : std::string();
        if (present) k.ApplyWidthFormat(-1, -1);
        k.flags = (k.flags | ITEM_MARKED | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    }
    PlaceEditor(false);
    Invalidate(false);
}

void TSWinMain::ReleaseDbCache() { dbCache_.reset(); }

void TSWinMain::AddToExternalDb() {
    Tkdat* k = Current();
    if (!k || !Owner->CanEdit(true) || Owner->Design() || !(k->flags & ITEM_DBLINK)) return;
    CommitEdit();
    const std::string keyName = k->name;
    const int rows = RowCount;
    Tkdats* items = Items;
    // The callback finds an item's content by name, passing over groups and tables. Of two items
    // with the same name the upper one wins; an unknown name gives null. The earlier commit makes
    // typed text count.
    AddToExternalDbTable(
        Owner->Frame() ? Owner->Frame()->Handle() : Handle(), k->attr, "",
        [items, rows](const std::string& name) -> const std::string* {
            for (int r = 0; r < rows; ++r) {
                const Tkdat& i = items->items[size_t(r)];
                if (!(i.flags & (ITEM_NOT_ENTRY | ITEM_TABLE)) && i.name == name) return &i.content;
            }
            return nullptr;
        },
        keyName);
    if (Editor->IsCreated()) Editor->SetFocus();
}

void TSWinMain::CmDateEntry() {
    Tkdat* k = Current();
    if (!k || Owner->Design() || !Owner->CanEdit(true) || (k->flags & (ITEM_TABLE | ITEM_PROTECTED))) return;
    CommitEdit();
    char value[kDateDlgArea];
    CopyTextBounded(value, sizeof value, k->content);
    // 0 means the date was accepted; any other result leaves the item as it was.
    if (HostDateDlg(k->name.c_str(), value, sizeof value) == 0) StoreValue(value);
    if (Editor->IsCreated()) Editor->SetFocus();
}

// Opens the editor and returns at once; the text comes back through TakeLongEditText, the end
// through LongEditClosed. One can be open at a time. Being allowed to view is enough to open it,
// and protected items open read-only.
void TSWinMain::CmLongEdit() {
    Tkdat* k = Current();
    if (!k || !Owner->CanEdit(false) || longEditor_) return;
    if (k->flags & (ITEM_TABLE | ITEM_NOT_ENTRY | ITEM_HIDDEN)) return;
    if (AttrHasInputOption(k->attr, 'S')) return;
    CommitEdit();
    // The editor window works on this member through a pointer, so the string has to stay in place
    // until the window has closed.
    longText_ = UnpackForEditor(k->content, kWorkArea);
    // The current row may change while the window is open, so the answer goes to the row
    // remembered here.
    longRow_ = CurrentRow;
    std::string format;
    GetAttrEntry(k->attr, format, 'I', 'I', nullptr);
    const bool readOnly = (k->flags & ITEM_PROTECTED) || !Owner->CanEdit(true);
    longEditLock_.Raise();
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    longEditor_ = OpenLongTextEditor(owner, &longText_, k->name.c_str(), readOnly, format.c_str());
    if (!longEditor_) {
        longEditLock_.Lower();
        AppMessageBox(owner, SJ("複数行の文章編集画面を開けませんでした").c_str(), SJ("項目記入画面").c_str(),
                      qrx::MB_OK);
    }
}

// Does nothing once longEditor_ is 0, so a stored text must be taken before LongEditClosed runs.
void TSWinMain::TakeLongEditText() {
    if (!longEditor_ || longRow_ < 0 || longRow_ >= RowCount || !Owner->CanEdit(true)) return;
    Tkdat& k = Items->items[size_t(longRow_)];
    std::string stored = PackLineBreaksStr(longText_, 1);
    stored.resize(qrx::SafeCutLength(stored, kWorkArea - 1));
    k.content = stored;
    k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    PlaceEditor(false);
    Invalidate(false);
    // One lower per open editor, whichever answer comes first.
    longEditLock_.Lower();
}

void TSWinMain::LongEditClosed() {
    if (!longEditor_) return;
    longText_.clear();
    // A zero handle lets CmLongEdit open again and tells the destructor that no window is left to
    // destroy.
    longEditor_ = 0;
    longRow_ = -1;
    longEditLock_.Lower();
    if (Editor->IsCreated() && Owner->Mode() == 0) Editor->SetFocus();
}

// Reloads the editor from the item, so text that has not been committed is dropped.
void TSWinMain::Refresh() {
    if (!Owner->CanEdit(false)) return;
    PlaceEditor(false);
    Invalidate(false);
}

void TSWinMain::CmSelAll() {
    WriteOpeLog("TSWinMain::CmSelAll()");
    if (!Owner->CanEdit(false)) return;
    for (int r = 0; r < RowCount; ++r) {
        Tkdat& k = Items->items[size_t(r)];
        if (k.flags & ITEM_NOT_ENTRY) continue;
        k.flags = (k.flags & ~ITEM_WORKING) | ((k.flags & ITEM_MARKED) ? ITEM_WORKING : 0);
        k.flags |= ITEM_MARKED;
    }
    Invalidate(false);
}

void TSWinMain::CmSelNone() {
    if (!Owner->CanEdit(false)) return;
    bool any = false;
    // Walks the full item list and not just the shown rows. Escape and the right button come here
    // often, so the list is repainted only if a mark was really removed.
    for (Tkdat& k : Items->items) {
        if (k.flags & ITEM_NOT_ENTRY) continue;
        any = any || (k.flags & ITEM_MARKED);
        k.flags = (k.flags & ~ITEM_WORKING) | ((k.flags & ITEM_MARKED) ? ITEM_WORKING : 0);
        k.flags &= ~ITEM_MARKED;
    }
    if (any) Invalidate(false);
}

void TSWinMain::CmMarkUnfilled() {
    if (!Owner->CanEdit(false)) return;
    for (int r = 0; r < RowCount; ++r) {
        Tkdat& k = Items->items[size_t(r)];
        if (k.flags & ITEM_NOT_ENTRY) continue;
        k.flags = (k.flags & ~ITEM_WORKING) | ((k.flags & ITEM_MARKED) ? ITEM_WORKING : 0);
        // Marks the rows whose value has not been stored anew since loading and unmarks the
        // others. Storing the same text again counts as a change, since that clears
        // ITEM_AS_LOADED.
        k.flags = (k.flags & ITEM_AS_LOADED) ? (k.flags | ITEM_MARKED) : (k.flags & ~ITEM_MARKED);
    }
    Invalidate(false);
}

bool TSWinMain::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case CM_ENTRY_SELECT:
            CmSelect();
            return true;
        case CM_ENTRY_DB_IMPORT:
            Owner->CmDbImport();
            return true;
        case CM_ENTRY_LONG_EDIT:
        case CM_ENTRY_EDITOR_LONG_EDIT:
            CmLongEdit();
            return true;
        case CM_ENTRY_SEL_ALL:
            CmSelAll();
            return true;
        case CM_ENTRY_SEL_NONE:
            CmSelNone();
            return true;
        case CM_ENTRY_MARK_UNFILLED:
            CmMarkUnfilled();
            return true;
        case CM_ENTRY_DATE:
            CmDateEntry();
            return true;
        // Stores the typed text without leaving the row.
        case CM_ENTRY_EDITOR_COMMIT:
            CommitEdit();
            return true;
        default:
            return TWindowX::OnCommand(id, notify, ctl);
    }
}

// Greys commands by much the same conditions the handlers test, so a change to one side needs a
// look at the other. Without a current row k is null and the commands listed here are disabled.
void TSWinMain::CommandEnable(qrx::CommandEnabler& ce) {
    const Tkdat* k = Current();
    const bool design = Owner->Design();
    switch (ce.Id()) {
        case CM_ENTRY_SELECT:
            ce.Enable(k && Owner->CanEdit(true) && !(k->flags & ITEM_PROTECTED) && (k->flags & ITEM_CHOICES));
            return;
        case CM_ENTRY_DB_IMPORT:
            // Greyed while the engine has no external-database window.
            ce.Enable(k && GetDbImportWindow().open && Owner->CanEdit(true) &&
                      !(k->flags & (ITEM_PROTECTED | ITEM_TABLE)));
            return;
        case CM_ENTRY_DB_IMPORT_TOOL:
            ce.Enable(k && GetDbImportWindow().open && Owner->CanEdit(true) &&
                      !(k->flags & (ITEM_PROTECTED | ITEM_TABLE)) && (k->flags & ITEM_DBLINK));
            return;
        case CM_ENTRY_DB_ADD:
            ce.Enable(k && Owner->CanEdit(true) && !(k->flags & (ITEM_PROTECTED | ITEM_TABLE)) &&
                      (k->flags & ITEM_DBLINK));
            return;
        case CM_ENTRY_DATE:
            ce.Enable(k && !design && Owner->CanEdit(true) && !(k->flags & (ITEM_TABLE | ITEM_PROTECTED)));
            return;
        case CM_ENTRY_LONG_EDIT:
            ce.Enable(k && Owner->CanEdit(false) && !(k->flags & (ITEM_HIDDEN | ITEM_NOT_ENTRY | ITEM_TABLE)) &&
                      !AttrHasInputOption(k->attr, 'S'));
            return;
        case CM_ENTRY_SEL_ALL:
        case CM_ENTRY_SEL_NONE:
        case CM_ENTRY_MARK_UNFILLED:
            ce.Enable(k && Owner->CanEdit(false));
            return;
        default:
            return;
    }
}

void TSWinMain::OnCommandEnable(qrx::CommandEnabler& ce) {
    CommandEnable(ce);
    // Only a command that CommandEnable left undecided goes to the base class, so its answer
    // cannot override the one given here.
    if (!ce.Handled()) TWindowX::OnCommandEnable(ce);
}
