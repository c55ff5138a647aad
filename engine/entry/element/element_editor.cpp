/*
 * Shows the elements of one table item as lines, for one table row at a time, and edits the
 * current cell through a single TEdWin child laid over its value. SetItem loads an item; from then
 * on MoveToElement is the way from cell to cell: it commits the old cell, scrolls, and has
 * PlaceEditor load the new one. Code that writes to the table directly reloads the editor
 * afterwards, so that the two stay in step. The owner TSWin supplies the edit permission, the mode
 * and the design state, and receives the commands that marker clicks post.
 */
#include "engine/entry/element/element_editor.h"

#include <algorithm>
#include <cstdio>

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
#include "engine/library/open_library.h"
#include "engine/library/records/record_load.h"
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
using qrx::entry::kElementChanged;
using qrx::entry::kElementUnfilled;
using qrx::entry::kGreen;
using qrx::entry::kGrid;
using qrx::entry::kPurple;
using qrx::entry::kWhite;
using qrx::entry::LinkedNameColour;
using qrx::entry::PaintHiddenRow;
using qrx::entry::PaintMarker;
using qrx::entry::PaintNameButton;
using qrx::entry::PressedButtonValue;
// Upper limit for the right edge of rows and lines; OnPaint uses the window's width where that is
// smaller.
constexpr int kFarRight = 3000;
// Size limit for a cell's text on its way through the editors and the fixed dialog buffer,
// terminator included.
constexpr size_t kWorkArea = 4000;
}  // namespace

TBWinMain::TBWinMain(TSWin* owner) : TWindowX(owner), Owner(owner) {
    SetClassName("TBWinMain");
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_VSCROLL;
    SetNoBackground();
    SetAcceleratorTable(qrx::ModuleResources(kEngineResModule).Accelerators(1523));
    // At least 8, because the line height is a divisor in the scrolling, hit-testing and painting
    // arithmetic.
    LineHeight = std::max(8, GetUiLineHeight());
    // Half a line rounded up: a line height of 17 gives markers 9 pixels wide.
    MarkerWidth = (LineHeight + 1) / 2;
    Editor = new TEdWin(this, EditLimit, 0);
}

// The long text editor was given the address of longText_, a member of this object, so its window
// must not outlive it.
TBWinMain::~TBWinMain() {
    if (longEditor_ && qrx::IsWindow(longEditor_)) qrx::DestroyWindow(longEditor_);
}

void TBWinMain::SetupWindow() {
    TWindowX::SetupWindow();
    ApplyUiFont(Editor->Handle());
}

int TBWinMain::FirstVisibleLine() const { return IsCreated() ? GetScrollPos(qrx::SB_VERT) : 0; }

int32_t TBWinMain::ItemFlags() const { return Item ? Item->flags : 0; }

// Switches to another item, or to none when item is null. Text still in the editor is not
// committed here, so a caller that wants it kept calls CommitEdit first. rowLimit bounds the table
// rows that can be reached, and 0 leaves no current row at all.
void TBWinMain::SetItem(Tkdat* item, int rowLimit) {
    Item = item;
    RowLimit = rowLimit;
    ElementCount = item ? item->table.DisplayCount() : 0;
    // One byte for each element: bit 0 is the mark, bit 1 an earlier state of it that a mark-drag
    // reads back.
    Marks.assign(size_t(ElementCount), 0);
    MarkEnd = 0;
    MeasureNameColumn();
    UpdateScrollBar();
    // With no current element, MoveToElement skips its commit; otherwise the editor's text, which
    // belongs to the former item, could land in the new one.
    CurrentRow = CurrentElement = -1;
    MoveToElement(0, 0);
}

void TBWinMain::MeasureNameColumn() {
    // One device for every name, so the font's character widths are measured once.
    qrx::ImageDc dc(1, 1);
    dc.SelectFont(GetUiFont());
    // The header's caption sets the least width, so the column is not narrower than its own title.
    NameWidth = dc.GetTextExtent(SJ("要素名")).cx;
    for (int e = 0; e < ElementCount; ++e)
        NameWidth = std::max(NameWidth, dc.GetTextExtent(Item->table.GetName(e, true)).cx);
    NameWidth += 2;
}

// True where the value may not be written. Missing permission, a protected item and, in design, a
// linked item fix every cell. After that only elements with COL_RESETS can be fixed: their integer
// list names the fixed rows, and an empty list fixes them all. With a list of 0 and 2, row 1 can
// be written and row 2 cannot.
bool TBWinMain::FixedCell(int e, int r) const {
    if (!Item || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return true;
    if (Owner->Design() && (Item->flags & ITEM_LINKED)) return true;
    const Tarrys& t = Item->table;
    if (!(t.GetFlags(e, true) & COL_RESETS)) return false;
    const int n = t.GetIntListCount(e, true);
    if (n == 0) return true;
    for (int j = 0; j < n; ++j)
        if (t.GetIntListItem(e, j, true) == r) return true;
    return false;
}

// Lays the edit child over the current cell, or parks it when there is no such cell or the cell is
// fixed. With keep, as in scrolling and resizing, the child only moves and its text, selection and
// focus stay. Without keep the cell is loaded afresh and typed text is lost, so it has to be
// committed before.
void TBWinMain::PlaceEditor(bool keep) {
    if (!Editor->IsCreated() || !Item) return;
    auto park = [&] {
        // Parking moves the child out of view with no size instead of hiding it; parked_ tells
        // CommitEdit that its text is not to be stored.
        Editor->Move(-LineHeight, -LineHeight, 0, 0, false);
        parked_ = true;
    };
    if (CurrentRow < 0 || CurrentElement < 0) {
        park();
        return;
    }
    const Tarrys& t = Item->table;
    const int e = CurrentElement;
    ValueWidth = GetClientRect().Width() - ValueX();
    if (!keep) Editor->SetSelection(0, 0);
    std::string format;
    GetAttrEntry(t.GetAttr(e, true), format, 'I', 'I', nullptr);
    auto load = [&](bool readOnly) {
        Editor->SetFormat(format.c_str());
        Editor->SetText(UnpackForEditor(t.GetCell(e, CurrentRow, true), kWorkArea));
        // SetText is the program's doing, so the modified flag is cleared after it; otherwise
        // CommitEdit would take a freshly loaded cell for a typed one.
        Editor->SetModified(false);
        Editor->SetReadOnly(readOnly);
    };
    if (FixedCell(e, CurrentRow)) {
        // A fixed cell was already parked when it was loaded, so there is nothing to move.
        if (keep) return;
        if (!Owner->focusHold && IsCreated()) SetFocus();
        park();
        load(true);
        return;
    }
    // A value button takes LineHeight - 4 pixels at the left of the cell. With 20 pixel lines and
    // a ValueX of 100 the editor then starts at 100 + 16 + 1 = 117, without a button at 101.
    const int shift = (t.GetFlags(e, true) & (COL_HAS_R | COL_HAS_I)) ? LineHeight - 4 : 0;
    Editor->Move(ValueX() + shift + 1, (e - FirstVisibleLine()) * LineHeight + 3, std::max(0, ValueWidth - shift - 1),
                 LineHeight - 5, true);
    parked_ = false;
    if (keep) return;
    load(false);
    if (!Owner->focusHold && Owner->Mode() == 2) Editor->SetFocus();
}

// Writes typed text back to the current cell. It can be called at any time: without a cell,
// without write permission or without a modification it leaves the table alone.
void TBWinMain::CommitEdit() {
    if (RowLimit == 0 || CurrentRow < 0 || CurrentElement < 0 || !Item || !Owner->CanEdit(true)) return;
    // The text of a parked editor must not reach the table, so a pending modification is dropped
    // instead of stored.
    if (parked_) {
        Editor->SetModified(false);
        return;
    }
    if (!Editor->IsModified()) return;
    Tarrys& t = Item->table;
    const std::string text = PackFromEditor(Editor->GetText(), kWorkArea);
    // The element counts as changed and as filled from here on, even if the user emptied the cell.
    t.SetFlags(CurrentElement, kElementChanged, true, true);
    t.SetFlags(CurrentElement, kElementUnfilled, false, true);
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    t.SetCell(CurrentElement, CurrentRow, text, true);
    Editor->SetModified(false);
}

// Makes a cell the current one. Positions out of range are clamped, not refused: element 99 of 10
// becomes 9. Without rows or elements the index becomes -1. The commit has to come before the
// indexes change, since CommitEdit writes to the cell they name; a caller that has set
// CurrentElement to -1 skips it.
void TBWinMain::MoveToElement(int row, int element) {
    if (!Item) return;
    row = RowLimit == 0 ? -1 : std::clamp(row, 0, RowLimit - 1);
    element = ElementCount == 0 ? -1 : std::clamp(element, 0, ElementCount - 1);
    if (CurrentElement >= 0) CommitEdit();
    CurrentRow = row;
    CurrentElement = element;
    if (element >= 0) Owner->OnItemCurrent(Item->table.GetComment(element, true));
    if (IsCreated() && element >= 0) {
        const int first = FirstVisibleLine();
        // Number of whole lines that fit, at least 1 for a very low window. With 10 lines and
        // first at 0, element 12 scrolls to 12 - 10 + 1 = 3 and becomes the last whole line.
        const int v = std::max(1, GetClientRect().Height() / LineHeight);
        if (element < first)
            ScrollToLine(element);
        else if (element >= first + v)
            ScrollToLine(std::max(0, element - v + 1));
    }
    PlaceEditor(false);
    if (IsCreated()) Invalidate(false);
}

void TBWinMain::ScrollToLine(int first) {
    int lo = 0, hi = 0;
    GetScrollRange(qrx::SB_VERT, lo, hi);
    // The position is held within the scroll range, so callers may pass first - 1 or first + 1
    // without checking the ends.
    SetScrollPos(qrx::SB_VERT, std::clamp(first, 0, std::max(0, hi)));
    PlaceEditor(true);
    Invalidate(false);
}

void TBWinMain::UpdateScrollBar() {
    if (!IsCreated()) return;
    const int h = GetClientRect().Height();
    if (h <= 0) return;
    if (Owner->Mode() == 2) PlaceEditor(true);
    const int overflow = std::max(0, ElementCount * LineHeight - h);
    // The height that does not fit, in lines rounded up: 30 lines of 20 pixels in a window of 450
    // leave 150 over, and (150 - 1) / 20 + 1 gives a range of 8.
    const int range = overflow > 0 ? (overflow - 1) / LineHeight + 1 : 0;
    SetScrollRange(qrx::SB_VERT, 0, range);
    SetScrollPage(qrx::SB_VERT, 0);
    Invalidate(false);
}

void TBWinMain::OnSize(unsigned sizeType, qrx::Size size) {
    TWindowX::OnSize(sizeType, size);
    // Minimizing leaves the scroll range and the position as they were for the window's return.
    if (sizeType == qrx::SIZE_MINIMIZED) return;
    Owner->sizing = true;
    UpdateScrollBar();
    Owner->sizing = false;
}

// Hands the keyboard on to the edit child, parked or not.
void TBWinMain::OnSetFocus(qrx::Hwnd) {
    if (Editor->IsCreated()) Editor->SetFocus();
}

void TBWinMain::OnVScroll(unsigned code, int pos, qrx::Hwnd) {
    const int first = FirstVisibleLine();
    switch (code) {
        case qrx::SB_LINEUP:
            ScrollToLine(first - 1);
            break;
        case qrx::SB_LINEDOWN:
            ScrollToLine(first + 1);
            break;
        case qrx::SB_THUMBTRACK:
        case qrx::SB_THUMBPOSITION:
            ScrollToLine(pos);
            break;
        default:
            break;
    }
}

void TBWinMain::OnMouseWheel(unsigned, int delta, qrx::Point) {
    // One line for each wheel message, whatever the size of delta; a negative delta moves towards
    // later elements.
    ScrollToLine(FirstVisibleLine() + (delta < 0 ? 1 : -1));
}

void TBWinMain::ClearMarks(bool repaint) {
    std::fill(Marks.begin(), Marks.end(), 0);
    MarkEnd = 0;
    if (repaint && IsCreated()) Invalidate(false);
}

// Recomputes MarkEnd, which is one past the last marked element and not the number of marks: marks
// on 1 and 4 give 5. Zero means that nothing is marked, which Escape and the right button test.
// Any code that changes bit 0 of a mark has to call this afterwards.
void TBWinMain::UpdateMarkCount(bool repaint) {
    MarkEnd = 0;
    for (int e = 0; e < int(Marks.size()); ++e)
        if (Marks[size_t(e)] & 1) MarkEnd = e + 1;
    if (repaint && IsCreated()) Invalidate(false);
}

void TBWinMain::EvKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    // The low 16 bits of repeat count the presses merged into this message, so a held key can move
    // several lines at once.
    const int a = std::max(1u, repeat & 0xFFFF);
    const bool shift = KeyFlags() & kShiftHeld;
    // Shift inverts the marks of the elements passed, from the current one up to but not including
    // the target. From element 3 with a count of 2, elements 3 and 4 are inverted and the cursor
    // goes to 5. A negative count runs upwards. It has to run before the move, because it starts
    // at CurrentElement.
    auto toggle = [&](int count) {
        if (!shift || Owner->Design() || !Owner->CanEdit(false)) return;
        const int step = count > 0 ? 1 : -1;
        for (int i = 0, e = CurrentElement; i < std::abs(count) && e >= 0 && e < ElementCount; ++i, e += step)
            Marks[size_t(e)] ^= 1;
        UpdateMarkCount(true);
    };
    const int e = CurrentElement, r = CurrentRow;
    switch (key) {
        case qrx::VK_TAB:
            if (r < 0) return;
            if (shift) {
                // Tab goes through the table's rows and stays on the same element; a step beyond
                // either end is not made.
                if (r >= a) MoveToElement(r - a, e);
            } else if (r < RowLimit - a) {
                MoveToElement(r + a, e);
            }
            break;
        case qrx::VK_ESCAPE:
            // With marks set, Escape only clears them; without marks it stores the typed text and
            // returns to the item list.
            if (MarkEnd == 0) {
                CommitEdit();
                Owner->ShowItemList();
            } else {
                ClearMarks(true);
            }
            break;
        case qrx::VK_UP:
            if (r < 0) return;
            toggle(-a);
            if (e >= a) MoveToElement(r, e - a);
            break;
        case qrx::VK_PRIOR: {
            if (r < 0) return;
            const int n = PageUpCount(e);
            toggle(-n);
            if (e >= n) MoveToElement(r, e - n);
            break;
        }
        case qrx::VK_DOWN:
            if (r < 0) return;
            toggle(a);
            if (e < ElementCount - a) MoveToElement(r, e + a);
            break;
        case qrx::VK_NEXT: {
            if (r < 0) return;
            const int n = PageDownCount(e, ElementCount);
            toggle(n);
            if (e < ElementCount - n) MoveToElement(r, e + n);
            break;
        }
        case qrx::VK_RETURN:
            if (r < 0) return;
            // On the last element Enter moves to the same cell again, which still commits the
            // typed text and reloads it from the table.
            if (e < ElementCount - a)
                MoveToElement(r, e + a);
            else
                MoveToElement(r, e);
            break;
        default:
            break;
    }
    TWindowX::EvKeyDown(key, repeat, flags);
}

// Draws the lines that touch rect. The window origin is shifted by the scrolled lines, so that
// element i is drawn at i * LineHeight whatever the scroll position.
void TBWinMain::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    const int first = FirstVisibleLine();
    dc.SetWindowOrg(0, first * LineHeight);
    dc.SetBkMode(qrx::TRANSPARENT);
    const int L = LineHeight, vx = ValueX(), cellH = L - 2;
    // Lines stop where the window does: they are drawn pixel by pixel.
    const int right = std::min(kFarRight, GetClientRect().Width() + 4);
    // rect comes in window coordinates and is shifted the same way. With 20 pixel lines, 3 of them
    // scrolled off, a rect from 0 to 45 becomes 60 to 105 and covers the elements 3 to 5.
    const int top = rect.top + first * L, bottom = rect.bottom + first * L;
    for (int i = top / L; i <= (bottom - 1) / L; ++i) {
        const int y = i * L;
        // Below the last element the space is filled in the fixed colour, and the first line of it
        // also carries the rule that closes the list.
        if (!Item || i >= ElementCount) {
            dc.FillRect(qrx::Rect{0, y, right, y + L}, qrx::Brush::Solid(FixedColour()));
            if (i == ElementCount) {
                HLine(dc, y, kGrid, right);
                HLine(dc, y + 2, 0, right, 2);
            }
            continue;
        }
        const Tarrys& t = Item->table;
        const int32_t f = t.GetFlags(i, true);
        dc.FillRect(qrx::Rect{0, y, 3, y + L}, qrx::Brush::Solid(kGrid));
        HLine(dc, y, kGrid, right);
        HLine(dc, y + L - 1, kGrid, right);
        dc.SelectFont(GetUiFont());
        if (f & COL_HIDDEN) {
            PaintHiddenRow(dc, y, cellH, vx, right);
            continue;
        }
        PaintMarker(dc, 3, y, MarkerWidth, cellH, f & 0x1, qrx::Rgb(255, 255, 0), "S");
        PaintMarker(dc, 3 + MarkerWidth, y, MarkerWidth, cellH, f & COL_DBLINK, qrx::Rgb(0, 255, 0), "D");
        qrx::ColorRef nameColour = kGreen;
        // A mark is shown before a link: a marked linked element is purple.
        if (i < int(Marks.size()) && (Marks[size_t(i)] & 1))
            nameColour = kPurple;
        else if (f & COL_LINKED)
            nameColour = LinkedNameColour(Owner->Note().recordIndex >= 0);
        PaintNameButton(dc, 2 * MarkerWidth + 3, y, NameWidth, cellH, nameColour, t.GetName(i, true));
        const qrx::Brush vb = qrx::Brush::Solid(FixedCell(i, CurrentRow) ? HighlightColour() : qrx::Rgb(255, 255, 255));
        DrawCellButton(dc, vx, y + 1, right, cellH, &vb, true, nullptr, false);
        // Line breaks and thousands separators are worked into a copy for display; the table's
        // text stays as it is.
        std::string shown = UnpackLineBreaksStr(t.GetCell(i, CurrentRow, true), 0);
        if (t.GetIntField(i, true) > 0) InsertThousandsSeparators(t.GetIntField(i, true), shown);
        auto button = [&](const std::string& caption, qrx::ColorRef colour, bool sunken) {
            const qrx::Brush gb = qrx::Brush::Solid(kGrid);
            DrawCellButton(dc, vx + 1, y + 2, L - 4, L - 4, &gb, sunken, nullptr, false);
            dc.SetTextColor(colour);
            DrawCellCaption(dc, vx + 1, y + 2, L - 4, L - 4, caption, true);
            dc.SetTextColor(0);
            DrawCellCaption(dc, vx + L - 4, y + 1, right, cellH, shown, false);
        };
        // R is tested first, so an element with both flags shows the R button. In either case the
        // lambda draws the value itself, moved right to clear the button.
        if (f & COL_HAS_R) {
            std::string entry;
            GetAttrEntry(t.GetAttr(i, true), entry, 'R', 'R', nullptr);
            // The second character of the entry picks the button's face. An entry too short to
            // have one gets the blue square, like any letter other than T and C.
            const char kind = entry.size() > 1 ? entry[1] : 0;
            button(kind == 'T'   ? SJ("●")
                   : kind == 'C' ? SJ("◆")
                                 : SJ("■"),
                   (kind == 'T' || kind == 'C') ? kGreen : kBlue, false);
        } else if (f & COL_HAS_I) {
            button(SJ("≫"), 0, true);
        } else {
            dc.SetTextColor(0);
            DrawCellCaption(dc, vx, y + 1, right, cellH, shown, false);
        }
    }
    // The frame round the current element comes last, so that neighbouring lines do not paint over
    // its 3 pixel pen. It stays open at the right, where the cell runs on to the window's edge.
    if (CurrentElement >= 0) {
        const qrx::Pen old = dc.SelectPen(qrx::Pen::Solid(kBlue, 3));
        const int t0 = CurrentElement * L - 1, b0 = (CurrentElement + 1) * L - 1;
        dc.MoveTo(right, t0);
        dc.LineTo(1, t0);
        dc.LineTo(1, b0);
        dc.LineTo(right, b0);
        dc.SelectPen(old);
    }
}

// Applies a press of the current cell's value button. The new value goes straight into the table,
// and the width format is applied to it there.
void TBWinMain::PressValueButton() {
    if (!Item || CurrentElement < 0 || CurrentRow < 0) return;
    const int e = CurrentElement, r = CurrentRow;
    if (FixedCell(e, r)) return;
    Tarrys& t = Item->table;
    const std::optional<std::string> value = PressedButtonValue(*Owner, t.GetAttr(e, true), t.GetCell(e, r, true));
    if (!value) return;
    t.SetCell(e, r, *value, true);
    Item->ApplyWidthFormat(e, r);
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    // With CurrentElement at -1 the move below does not commit the editor's old text over the
    // value just stored, and then loads that value into the editor.
    CurrentElement = -1;
    MoveToElement(r, e);
}

// Moves to the clicked line first, then acts by the zone that was hit: markers, name or value
// button. A click below the last element does nothing.
void TBWinMain::OnLButtonDown(unsigned keys, qrx::Point p) {
    if (CurrentRow < 0 || !Item) {
        TWindowX::OnLButtonDown(keys, p);
        return;
    }
    const int line = p.y / LineHeight + FirstVisibleLine();
    if (line >= 0 && line < ElementCount && line != CurrentElement) MoveToElement(CurrentRow, line);
    if (line < 0 || line >= ElementCount) return;
    const int vx = ValueX();
    const int32_t f = Item->table.GetFlags(CurrentElement, true);
    // With a MarkerWidth of 10, x from 3 to 12 is the S marker and 13 to 22 the D marker; S only
    // counts where the element has choices.
    if (p.x < 2 * MarkerWidth + 3) {
        if (FixedCell(CurrentElement, CurrentRow)) return;
        // The command goes when the button comes up.
        if (p.x >= MarkerWidth + 3)
            PendingMarkerClick = 'D';
        else if (p.x > 2 && (f & 0x1))
            PendingMarkerClick = 'S';
    } else if (p.x < vx && !Owner->Design()) {
        // A mark-drag starts on the element: it toggles, the ones passed over follow.
        DragAnchor = DragEnd = CurrentElement;
        // Read before the toggle below: starting on a marked element makes the whole drag a
        // clearing one, starting on an unmarked one a marking one.
        DragUnmarks = (Marks[size_t(CurrentElement)] & 1) != 0;
        Marks[size_t(CurrentElement)] ^= 1;
        // Every mark is copied to bit 1 as the state to go back to, for elements the drag reaches
        // and then leaves again.
        for (unsigned char& m : Marks) m = static_cast<unsigned char>((m & 1) | ((m & 1) << 1));
        // The capture keeps moves and the release coming here while the pointer is outside the
        // window.
        SetCapture();
        UpdateMarkCount(true);
    } else if (p.x >= vx && p.x < vx + LineHeight && (f & COL_HAS_R) && !Owner->Design()) {
        TWindowX::OnLButtonDown(keys, p);
        PressValueButton();
    }
}

// During a mark-drag, elements between the anchor and the pointer take the drag's effect and all
// others return to their saved bit 1. A drag from 2 to 5 and back to 3 thus leaves 3 changed and
// restores 4 and 5. The anchor is skipped, since the press has already toggled it.
void TBWinMain::OnMouseMove(unsigned keys, qrx::Point p) {
    if (DragAnchor >= 0 && (keys & qrx::MK_LBUTTON) && ElementCount > 0) {
        // Clamped because the captured pointer can be above the first line or below the last
        // element.
        const int to = std::clamp(p.y / LineHeight + FirstVisibleLine(), 0, ElementCount - 1);
        if (to != DragEnd) {
            DragEnd = to;
            const int lo = std::min(DragAnchor, to), hi = std::max(DragAnchor, to);
            for (int e = 0; e < ElementCount; ++e) {
                if (e == DragAnchor) continue;
                unsigned char& m = Marks[size_t(e)];
                const bool mark = (e >= lo && e <= hi) ? !DragUnmarks : (m & 2) != 0;
                m = static_cast<unsigned char>((m & ~1) | (mark ? 1 : 0));
            }
            UpdateMarkCount(true);
        }
    }
    TWindowX::OnMouseMove(keys, p);
}

void TBWinMain::OnLButtonUp(unsigned keys, qrx::Point p) {
    if (DragAnchor >= 0) {
        DragAnchor = DragEnd = -1;
        qrx::ReleaseCapture();
        UpdateMarkCount(true);
    }
    // The pending marker is cleared before its command goes out. The command is posted, not sent,
    // so it runs after this handler has finished.
    const int pending = PendingMarkerClick;
    PendingMarkerClick = 0;
    if (pending == 'D') Owner->PostMessage(qrx::WM_COMMAND, CM_ENTRY_DB_IMPORT_ELEMENT, 0);
    if (pending == 'S') Owner->PostMessage(qrx::WM_COMMAND, CM_ENTRY_SELECT, 0);
    TWindowX::OnLButtonUp(keys, p);
}

// Gives all elements the mark of the current one. A double click on a name has already toggled
// that mark with its first press, so starting on an unmarked element marks everything and on a
// marked one clears everything.
void TBWinMain::OnLButtonDblClk(unsigned, qrx::Point) {
    if (CurrentElement < 0 || !Owner->CanEdit(false)) return;
    const bool marked = Marks[size_t(CurrentElement)] & 1;
    for (unsigned char& m : Marks) m = static_cast<unsigned char>(((m & 1) << 1) | (marked ? 1 : 0));
    UpdateMarkCount(true);
}

// Does one thing for each click: closes an open choice list, else clears the marks, else commits
// the typed text.
void TBWinMain::OnRButtonDown(unsigned, qrx::Point) {
    if (Editor->InChoice()) {
        Editor->EndChoice();
    } else if (MarkEnd == 0) {
        CommitEdit();
    } else {
        ClearMarks(true);
    }
}

// ---- entry commands

std::string TBWinMain::CellTitle() const {
    // The row is added, counted from 1, only when the item can have more than one: element B of
    // item A in row 1 reads "A..B [2]".
    char buf[32];
    std::string name = Item->name + ".." + Item->table.GetName(CurrentElement, true);
    if (RowLimit == 1) return name;
    std::snprintf(buf, sizeof buf, " [%d]", CurrentRow + 1);
    return name + buf;
}

// Stores a value in the current cell and reloads the editor from it, which drops whatever was
// typed there. Without write permission nothing happens. widthFormat is false for text that is to
// stay as it was entered, as from the long text editor.
void TBWinMain::StoreCell(const std::string& value, bool widthFormat) {
    if (!Owner->CanEdit(true)) return;
    Tarrys& t = Item->table;
    t.SetCell(CurrentElement, CurrentRow, value, true);
    t.SetFlags(CurrentElement, kElementChanged, true, true);
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    if (widthFormat) Item->ApplyWidthFormat(CurrentElement, CurrentRow);
    PlaceEditor(false);
    Invalidate(false);
}

void TBWinMain::CmSelect() {
    WriteOpeLog("TBWinMain::CmSelect()");
    if (!Item || CurrentElement < 0 || CurrentRow < 0 || !Owner->CanEdit(true) || Owner->Design()) return;
    Tarrys& t = Item->table;
    if (!(t.GetFlags(CurrentElement, true) & 0x1)) return;
    char letter = 0;
    std::string list;
    if (!FindChoiceList(t.GetAttr(CurrentElement, true), letter, list)) return;
    // A list under the letter s is offered in a dialog; for other letters the edit child itself
    // offers the choices.
    if (letter == 's') {
        CommitEdit();
        // The dialog works on a copy, so a cancelled one leaves the cell alone. The commit above
        // makes it start from the typed text.
        char value[kWorkArea];
        CopyTextBounded(value, sizeof value, t.GetCell(CurrentElement, CurrentRow, true));
        const std::string title = CellTitle();
        if (RunSelectDialog(Owner->Frame() ? Owner->Frame()->Handle() : Handle(), title.c_str(), list.c_str(), value, 0,
                            SJ("，").c_str())) {
            t.SetFlags(CurrentElement, kElementUnfilled, false, true);
            StoreCell(value, true);
        }
        if (Editor->IsCreated()) Editor->SetFocus();
        return;
    }
    if (Editor->IsCreated()) Editor->SetFocus();
    Editor->BeginChoice(list);
}

// Picks which D entry of the item the import uses. The one without a qualifier is the base, the
// one qualified by the element's name is its own. Where both exist the user is asked; where only
// the own one exists it is taken. In the remaining cases element stays -1, which StartDbImport
// treats as the base entry.
bool TBWinMain::ImportFromExternalDb() {
    if (!Item || CurrentElement < 0 || !Owner->CanEdit(true)) return false;
    const std::string name = Item->table.GetName(CurrentElement, true);
    std::string entry;
    const bool base = GetAttrEntry(Item->attr, entry, 'D', 'D', "") == 0;
    const bool own = GetAttrEntry(Item->attr, entry, 'D', 'D', name.c_str()) == 0;
    int element = -1;
    if (base && own) {
        const std::string q =
            SJ("基本DB及び個別DBのどちらを使用しますか") + "\n" + SJ("[はい]:基本DB  [いいえ]:個別DB");
        const int answer = AppMessageBox(Owner->Frame() ? Owner->Frame()->Handle() : Handle(), q.c_str(),
                                         SJ("外部DB取込").c_str(), qrx::MB_YESNOCANCEL);
        if (answer == qrx::IDNO)
            element = CurrentElement;
        else if (answer != qrx::IDYES)
            return false;
    } else if (own) {
        element = CurrentElement;
    }
    return StartDbImport(element);
}

bool TBWinMain::ImportElementFromExternalDb() {
    if (!Item || CurrentElement < 0 || !Owner->CanEdit(true)) return false;
    // Outside design the element needs a database link of its own; in design any current element
    // will do.
    if (!Owner->Design() && !(Item->table.GetFlags(CurrentElement, true) & COL_DBLINK)) return false;
    return StartDbImport(CurrentElement);
}

bool TBWinMain::StartDbImport(int element) {
    const DbImportWindow& window = GetDbImportWindow();
    if (!window.open) return false;  // no window: the import ends as when it is refused
    // A second import replaces the first.
    if (dbCache_ && window.close) window.close();
    auto cache = std::make_unique<DbImportCache>();
    // One link for each element in display order, so that TakeDbResult can use the same index. -1
    // means no column of the database is assigned yet.
    for (int e = 0; e < ElementCount; ++e) cache->links.push_back(Nstr{Item->table.GetName(e, true), -1});
    const std::string qualifier = element < 0 ? std::string() : Item->table.GetName(element, true);
    GetAttrEntry(Item->attr, cache->linkText, 'D', 'D', qualifier.c_str());
    cache->element = element;
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    cache->db.SetOwner(owner);
    // The cache goes into its member before the window opens, because the window receives a
    // reference to it and needs it to stay in place. If opening fails it is freed at once.
    dbCache_ = std::move(cache);
    if (!window.open(owner, *Owner, *dbCache_, true, Owner->Design(), false)) {
        dbCache_.reset();
        return false;
    }
    return true;
}

// Copies the database record now current into the current row, column by column as the links say.
// Without a cache, a row, records or write permission the table is left alone.
void TBWinMain::TakeDbResult() {
    if (!dbCache_ || !Item || CurrentRow < 0 || dbCache_->db.rowCount <= 0 || !Owner->CanEdit(true)) return;
    CsvRecord record;
    if (dbCache_->db.ReadRecord(dbCache_->db.currentRecord, record) != 0) return;
    ClearMarks(false);
    // Typed text is stored first: the reload at the end would lose it if its cell has no link, and
    // where there is a link the record's value follows it.
    CommitEdit();
    Tarrys& t = Item->table;
    for (int e = 0; e < ElementCount && e < int(dbCache_->links.size()); ++e) {
        // A negative column leaves the cell as it is. A column beyond the end of the record
        // empties it: with 3 fields, column 5 stores an empty text.
        const int column = dbCache_->links[size_t(e)].number;
        if (column < 0) continue;
        const bool present = column < int(record.size());
        t.SetCell(e, CurrentRow, present ? record[size_t(column)] : std::string(), true);
        if (present) Item->ApplyWidthFormat(e, CurrentRow);
    }
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    PlaceEditor(false);
    Invalidate(false);
}

// The import window was handed a reference to this cache, so it has to be done with it before this
// is called.
void TBWinMain::ReleaseDbCache() { dbCache_.reset(); }

void TBWinMain::AddToExternalDb() {
    if (!Item || CurrentElement < 0 || CurrentRow < 0 || !Owner->CanEdit(true)) return;
    // The lookup below reads the table, so the typed text has to be there before it starts.
    CommitEdit();
    Tarrys& t = Item->table;
    const int e = CurrentElement, r = CurrentRow;
    const std::string elementName = t.GetName(e, true);
    const bool own = (t.GetFlags(e, true) & COL_DBLINK) != 0;
    // Declared outside the lambda, which returns its address. Each lookup that finds a name
    // overwrites it, so a result is good only until the next one.
    std::string cell;
    AddToExternalDbTable(
        Owner->Frame() ? Owner->Frame()->Handle() : Handle(), Item->attr, own ? elementName.c_str() : "",
        [&t, r, &cell](const std::string& name) -> const std::string* {
            for (int c = 0; c < t.DisplayCount(); ++c)
                if (t.GetName(c, true) == name) {
                    cell = t.GetCell(c, r, true);
                    return &cell;
                }
            return nullptr;
        },
        elementName);
    if (Editor->IsCreated()) Editor->SetFocus();
}

void TBWinMain::CmDateEntry() {
    if (!Item || CurrentElement < 0 || CurrentRow < 0 || Owner->Design() || !Owner->CanEdit(true)) return;
    // Elements with COL_RESETS are refused in every row, including those their list would leave
    // writable.
    if (Item->table.GetFlags(CurrentElement, true) & COL_RESETS) return;
    CommitEdit();
    char title[512];
    std::snprintf(title, sizeof title, "%s:%s(%d)", Item->name.c_str(),
                  Item->table.GetName(CurrentElement, true).c_str(), CurrentRow + 1);
    char value[kDateDlgArea];
    CopyTextBounded(value, sizeof value, Item->table.GetCell(CurrentElement, CurrentRow, true));
    if (HostDateDlg(title, value, sizeof value) == 0) StoreCell(value, true);
    if (Editor->IsCreated()) Editor->SetFocus();
}

// Opens the long text window on longText_ and returns while it is still up. The text comes back
// later through TakeLongEditText, and LongEditClosed ends the session. Until then longEditor_ is
// set, which keeps a second window from opening.
void TBWinMain::CmLongEdit() {
    if (!Item || CurrentElement < 0 || CurrentRow < 0 || !Owner->CanEdit(false) || longEditor_) return;
    Tarrys& t = Item->table;
    const int e = CurrentElement;
    if (t.GetFlags(e, true) & COL_HIDDEN) return;
    if (AttrHasInputOption(t.GetAttr(e, true), 'S')) return;
    if (!Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return;
    CommitEdit();
    const bool readOnly = (t.GetFlags(e, true) & COL_RESETS) && FixedCell(e, CurrentRow);
    longText_ = UnpackForEditor(t.GetCell(e, CurrentRow, true), kWorkArea);
    std::string format;
    GetAttrEntry(t.GetAttr(e, true), format, 'I', 'I', nullptr);
    // Raised before the window opens and lowered at once if it does not; otherwise it stays up
    // until the text is taken or the window closes.
    longEditLock_.Raise();
    const std::string title = CellTitle();
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    longEditor_ = OpenLongTextEditor(owner, &longText_, title.c_str(), readOnly, format.c_str());
    if (!longEditor_) {
        longEditLock_.Lower();
        AppMessageBox(owner, SJ("複数行の文章編集画面を開けませんでした").c_str(), SJ("項目記入画面").c_str(),
                      qrx::MB_OK);
    }
}

void TBWinMain::TakeLongEditText() {
    if (!longEditor_ || !Item) return;
    std::string stored = PackLineBreaksStr(longText_, 1);
    // At most 3999 bytes are kept, so that the text with its terminator still fits the buffer of
    // kWorkArea bytes used in CmSelect.
    stored.resize(qrx::SafeCutLength(stored, kWorkArea - 1));
    Item->table.SetFlags(CurrentElement, kElementUnfilled, false, true);
    StoreCell(stored, false);
    longEditLock_.Lower();
}

void TBWinMain::LongEditClosed() {
    if (!longEditor_) return;
    longText_.clear();
    // Zero lets CmLongEdit open a window again and leaves the destructor nothing to destroy.
    longEditor_ = 0;
    longEditLock_.Lower();
    if (Editor->IsCreated() && Owner->Mode() == 2) Editor->SetFocus();
}

// Clears cells, sets them to their initial values or reverts them, as id says, in the current row.
// It works on the table and reloads the editor once at the end.
void TBWinMain::ValueCommand(int id) {
    if (!Item || CurrentElement < 0 || CurrentRow < 0) return;
    Tarrys& t = Item->table;
    // Marked elements, or the current one alone.
    std::vector<int> targets;
    for (int e = 0; e < MarkEnd; ++e)
        if (Marks[size_t(e)] & 1) targets.push_back(e);
    if (targets.empty()) {
        if (Owner->Design() || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return;
        const int32_t f = t.GetFlags(CurrentElement, true);
        if ((f & COL_RESETS) && t.GetIntListCount(CurrentElement, true) > 0 && FixedCell(CurrentElement, CurrentRow))
            return;
        targets.push_back(CurrentElement);
    }
    // Committed before the loop, since the current cell need not be among the targets and the
    // reload at the end would drop its typed text.
    CommitEdit();
    for (int e : targets) {
        // Reverting reads the cell back from the note's record file; a cell
        // with no record there takes its initial value.
        if (id == CM_ENTRY_REVERT && LoadTableItemFromRecord(CurrentLibraryNote(), *Item, nullptr, e, CurrentRow) == 1)
            continue;
        const std::string value = id == CM_ENTRY_CLEAR ? std::string() : t.GetInitialValue(e, CurrentRow, true);
        t.SetCell(e, CurrentRow, value, true);
    }
    t.SetFlags(CurrentElement, kElementChanged, true, true);
    Item->flags |= ITEM_CHANGED;
    // Setting initial values leaves ITEM_AS_LOADED standing; clearing and reverting take it away.
    if (id != CM_ENTRY_INITIAL) Item->flags &= ~ITEM_AS_LOADED;
    PlaceEditor(false);
    Invalidate(false);
}

void TBWinMain::CmSelAll() {
    WriteOpeLog("TBWinMain::CmSelAll()");
    if (!Owner->CanEdit(false)) return;
    for (unsigned char& m : Marks) m = static_cast<unsigned char>(((m & 1) << 1) | 1);
    UpdateMarkCount(true);
}

void TBWinMain::CmSelNone() {
    if (!Owner->CanEdit(false)) return;
    for (unsigned char& m : Marks) m = static_cast<unsigned char>((m & 1) << 1);
    UpdateMarkCount(true);
}

bool TBWinMain::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case CM_ENTRY_SELECT:
            CmSelect();
            return true;
        case CM_ENTRY_DB_IMPORT:
            Owner->CmDbImport();
            return true;
        case CM_ENTRY_DB_IMPORT_ELEMENT:
            // Sent on to the owner, where a click on a D marker also posts this command.
            Owner->SendMessage(qrx::WM_COMMAND, CM_ENTRY_DB_IMPORT_ELEMENT, 0);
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
        case CM_ENTRY_DATE:
            CmDateEntry();
            return true;
        case CM_ENTRY_EDITOR_COMMIT:
            CommitEdit();
            return true;
        default:
            return TWindowX::OnCommand(id, notify, ctl);
    }
}

void TBWinMain::CommandEnable(qrx::CommandEnabler& ce) {
    // Without a current cell f is 0 and has is false. The conditions below test has first, which
    // keeps them from reaching through a null Item.
    const bool has = Item && CurrentElement >= 0 && CurrentRow >= 0;
    const int32_t f = has ? Item->table.GetFlags(CurrentElement, true) : 0;
    switch (ce.Id()) {
        case CM_ENTRY_SELECT:
            ce.Enable(has && Owner->CanEdit(true) && !(Item->flags & ITEM_PROTECTED) && (f & 0x1));
            return;
        case CM_ENTRY_DB_IMPORT:
            // Greyed while the engine has no external-database window.
            ce.Enable(has && GetDbImportWindow().open && Owner->CanEdit(true) && !(Item->flags & ITEM_PROTECTED));
            return;
        case CM_ENTRY_DB_IMPORT_TOOL:
            // Unlike CM_ENTRY_DB_IMPORT, this command also needs a database link on the item or on
            // the current element.
            ce.Enable(has && GetDbImportWindow().open && Owner->CanEdit(true) && !(Item->flags & ITEM_PROTECTED) &&
                      ((Item->flags & ITEM_DBLINK) || (f & COL_DBLINK)));
            return;
        case CM_ENTRY_DB_ADD:
            ce.Enable(has && Owner->CanEdit(true) && !(Item->flags & ITEM_PROTECTED) &&
                      ((Item->flags & ITEM_DBLINK) || (f & COL_DBLINK)));
            return;
        case CM_ENTRY_DATE:
            ce.Enable(has && !Owner->Design() && Owner->CanEdit(true) && !(f & COL_RESETS));
            return;
        case CM_ENTRY_LONG_EDIT:
            ce.Enable(has && Owner->CanEdit(false) && !(f & COL_HIDDEN) &&
                      !AttrHasInputOption(Item->table.GetAttr(CurrentElement, true), 'S'));
            return;
        case CM_ENTRY_SEL_ALL:
        case CM_ENTRY_SEL_NONE:
            ce.Enable(has && Owner->CanEdit(false));
            return;
        default:
            return;
    }
}

void TBWinMain::OnCommandEnable(qrx::CommandEnabler& ce) {
    CommandEnable(ce);
    // Commands that CommandEnable has settled stop here; the others go to the base class.
    if (!ce.Handled()) TWindowX::OnCommandEnable(ce);
}
