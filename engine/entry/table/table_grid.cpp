/*
 * Shows one item's table as a scrolling grid, with a column header, a strip of row numbers and one
 * edit control laid over the current cell. Header and strip read scroll position, widths and marks
 * from the grid, so a change of these has to repaint them too. Cell text reaches the editor in
 * ScrollToCurrent and returns in CommitEdit; code that changes cells directly has to commit first
 * and load the editor again afterwards. Row copies travel through a file whose path is on the
 * clipboard, and database imports through a window working on a cache the grid owns.
 */
#include "engine/entry/table/table_grid.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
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
#include "engine/entry/rules/db_import.h"
#include "engine/entry/rules/entry_rules.h"
#include "engine/entry/table/hyou_set_dlg.h"
#include "engine/entry/table/paste_mode_dlg.h"
#include "engine/entry/table/table_db_add.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/items/item_values.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/image_dc.h"
#include "platform/process.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursor.h"
#include "platform/ui/resources.h"
#include "platform/write_operation.h"

using qrx::SJ;

namespace {
using qrx::entry::FixedColour;
using qrx::entry::HighlightColour;
using qrx::entry::kBlue;
using qrx::entry::kElementChanged;
using qrx::entry::kElementUnfilled;
using qrx::entry::kGreen;
using qrx::entry::kPurple;
using qrx::entry::kWhite;
using qrx::entry::Line;
using qrx::entry::PressedButtonValue;
using qrx::entry::TextWidth;
constexpr qrx::ColorRef kLightGrey = qrx::Rgb(192, 192, 192);
constexpr qrx::ColorRef kGrey = qrx::Rgb(128, 128, 128);
constexpr int kFarRight = 30000;
constexpr size_t kWorkArea = 4000;
constexpr int32_t kMarkedElement = 0x20;
constexpr int32_t kCommonElement = 0x40;

}  // namespace

// In the temporary folder, never in the document's working folder: every
// file of that one is stored into the package at the next save.
std::string RowCopyFilePath() { return qrx::TempFolder() + kRowCopyFileName; }

// ---- header, strip and corner

TAWinHRuler::TAWinHRuler(qrx::Window* parent, TAWinMain* grid) : qrx::Window(parent), grid_(grid) {
    SetClassName("TAWinHRuler");
    SetBackgroundColor(kLightGrey);
}

void TAWinHRuler::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    TAWinMain& g = *grid_;
    if (!g.Columns) return;
    const int sx = g.ScrollX();
    // From here on x is a table coordinate, with 0 at the left edge of column 0. The clip
    // rectangle is still in window coordinates, which is why sx is added to it in the tests below.
    dc.SetWindowOrg(sx, 0);
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SelectFont(GetUiBoldFont());
    const int h = g.RowHeight - 2, b = g.ButtonWidth;
    int x = 0;
    for (int c = 0; c < g.ColumnCount; ++c) {
        const int width = g.ColumnWidths[size_t(c)];
        const int drawn = DrawnWidth(width);
        if (x + drawn < rect.left + sx) {
            x += drawn;
            continue;
        }
        if (x >= rect.right + sx) break;
        const int32_t f = g.Columns->GetFlags(c, true);
        // A COL_HIDDEN column gets a blank grey button without its name, a column hidden only in
        // the table gets a three pixel stripe, and the others get two small buttons, the name and
        // a grip. COL_HIDDEN is asked first, so it wins when both flags are set.
        if (f & COL_HIDDEN) {
            const qrx::Brush grey = qrx::Brush::Solid(kGrey);
            DrawCellButton(dc, x, 1, drawn - 1, h, &grey, true, nullptr, false);
        } else if (width < 0 || (f & COL_TABLE_HIDDEN)) {
            dc.FillRect(qrx::Rect{x + 1, 1, x + 4, 1 + h}, qrx::Brush::Solid(0));
        } else {
            // The first small button is yellow when flag 0x1 is set, the flag CmSelect asks for;
            // the second is green for a database link.
            const qrx::Brush sel = qrx::Brush::Solid((f & 0x1) ? qrx::Rgb(255, 255, 0) : kLightGrey);
            const qrx::Brush db = qrx::Brush::Solid((f & COL_DBLINK) ? qrx::Rgb(0, 255, 0) : kLightGrey);
            DrawCellButton(dc, x, 1, b, h, &sel, true, nullptr, false);
            DrawCellButton(dc, x + b, 1, b, h, &db, true, nullptr, false);
            qrx::ColorRef nameColour = kGreen;
            if (f & kMarkedElement)
                nameColour = kPurple;
            else if (f & kCommonElement)
                nameColour = g.Owner->Note().recordIndex < 0 ? qrx::Rgb(128, 128, 0) : qrx::Rgb(0, 128, 128);
            const qrx::Brush nb = qrx::Brush::Solid(nameColour);
            DrawCellButton(dc, x + 2 * b, 1, std::max(0, width - 2 * b - 5), h, &nb, true, nullptr, false);
            dc.SetTextColor(kWhite);
            DrawCellCaption(dc, x + 2 * b, 1, std::max(0, width - 2 * b - 5), h, g.Columns->GetName(c, true), false);
            dc.FillRect(qrx::Rect{x + width - 4, 1, x + width - 1, 1 + h}, qrx::Brush::Solid(0));
        }
        x += drawn;
    }
}

// Walks the columns with s as the left edge of the present one. The two small buttons are tested
// before the grip, and a press on the name itself does nothing. The guard at the top also ignores
// a press while a width is being dragged.
void TAWinHRuler::OnLButtonDown(unsigned keys, qrx::Point p) {
    TAWinMain& g = *grid_;
    if (g.CurrentColumn < 0 || dragColumn_ >= 0) return;
    const int X = p.x + g.ScrollX(), b = g.ButtonWidth;
    int s = 0;
    for (int c = 0; c < g.ColumnCount; ++c) {
        const int width = g.ColumnWidths[size_t(c)];
        // With b = 7 the offsets 0 to 7 mean the select button and 8 to 14 the database button. A
        // hidden column has a negative width and so offers no buttons.
        if (width > 0 && X - s < 2 * b + 1 && X >= s) {
            g.MoveToCell(c, g.CurrentRow);
            if (!g.Owner->CanEdit(true) || (g.Item->flags & ITEM_PROTECTED)) return;
            // Posted, not called, so the command runs after this mouse press has been dealt with.
            // MoveToCell has made the clicked column current by then.
            g.Owner->PostMessage(qrx::WM_COMMAND, X - s < b + 1 ? CM_ENTRY_SELECT : CM_ENTRY_DB_IMPORT_ELEMENT, 0);
            return;
        }
        s += DrawnWidth(width);
        // s is already the right edge here: for a column from 0 to 100 the grip is 95 to 99. The
        // capture brings the button release here even when it happens outside the header.
        if (X >= s - 5 && X < s) {
            g.CommitEdit();
            dragColumn_ = c;
            SetCapture();
            return;
        }
        if (X < s) return;
    }
    qrx::Window::OnLButtonDown(keys, p);
}

void TAWinHRuler::OnMouseMove(unsigned keys, qrx::Point p) {
    // Over a grip the cursor tells that the width can be dragged.
    if (dragColumn_ < 0) {
        const TAWinMain& g = *grid_;
        const int X = p.x + g.ScrollX();
        bool grip = false;
        int right = 0;
        for (int c = 0; c < g.ColumnCount && !grip; ++c) {
            right += DrawnWidth(g.ColumnWidths[size_t(c)]);
            grip = X >= right - 5 && X < right;
        }
        if (grip != widthCursor_) {
            widthCursor_ = grip;
            SetCursor(grip ? qrx::IDC_SIZEWE : qrx::IDC_ARROW);
        }
    }
    qrx::Window::OnMouseMove(keys, p);
}

void TAWinHRuler::OnLButtonUp(unsigned keys, qrx::Point p) {
    if (dragColumn_ < 0) return qrx::Window::OnLButtonUp(keys, p);
    const int c = dragColumn_;
    dragColumn_ = -1;
    qrx::ReleaseCapture();
    TAWinMain& g = *grid_;
    // The width takes effect only on release. The pointer is turned into a table coordinate and
    // measured from the column's left edge: released at 170 with a scroll of 30 and a column
    // starting at 100, the new width is 100.
    g.DragColumnWidth(c, p.x + g.ScrollX() - ColumnLeft(g.ColumnWidths, c));
    Invalidate(true);
}

TAWinVRuler::TAWinVRuler(qrx::Window* parent, TAWinMain* grid) : qrx::Window(parent), grid_(grid) {
    SetClassName("TAWinVRuler");
    SetBackgroundColor(kLightGrey);
}

// Row under a window y, or -1 outside the table. With a row height of 20 and top row 10, y = 45
// gives 45 / 20 + 10 = 12. During a captured drag y can be negative, which reaches rows above the
// top one.
int TAWinVRuler::RowAt(int y) const {
    const TAWinMain& g = *grid_;
    const int r = y / std::max(1, g.RowHeight) + g.TopRow();
    return r >= 0 && r < g.RowCount ? r : -1;
}

void TAWinVRuler::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    TAWinMain& g = *grid_;
    if (!g.Columns) return;
    const int L = std::max(1, g.RowHeight), top = g.TopRow();
    // The origin moves down by the scrolled rows, so row r is drawn at r * L. The clip rectangle
    // needs top added: with L = 20 and top = 10 a clip from 30 to 70 gives first = 11 and last =
    // 14, which is exclusive.
    dc.SetWindowOrg(0, top * L);
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SelectFont(GetUiBoldFont());
    dc.SetTextColor(kWhite);
    const int first = rect.top / L + top;
    const int last = std::min((rect.bottom - 1) / L + 1 + top, g.RowCount);
    for (int r = first; r < last; ++r) {
        const qrx::Brush b = qrx::Brush::Solid(IsMarked(g.Marks, r) ? kPurple : kGrey);
        char number[16];
        std::snprintf(number, sizeof number, "%3d", r + 1);
        DrawCellButton(dc, 3, r * L + 1, g.StripWidth - 5, L - 2, &b, true, nullptr, false);
        DrawCellCaption(dc, 3, r * L + 1, g.StripWidth - 5, L - 2, number, false);
    }
}

void TAWinVRuler::OnLButtonDown(unsigned keys, qrx::Point p) {
    TAWinMain& g = *grid_;
    const int r = RowAt(p.y);
    if (g.CurrentColumn < 0 || r < 0 || g.Owner->Design() || !g.Owner->CanEdit(false)) {
        qrx::Window::OnLButtonDown(keys, p);
        return;
    }
    g.MoveToCell(g.CurrentColumn, r);
    anchor_ = last_ = r;
    anchorWasMarked_ = IsMarked(g.Marks, r);
    // Bit 0 of a mark is the row's present state, bit 1 a copy of it from before the drag. The
    // copies are taken before the pressed row is toggled, so OnMouseMove can give a row back its
    // old state when the drag shrinks.
    for (unsigned char& m : g.Marks) m = static_cast<unsigned char>((m & 1) | ((m & 1) << 1));
    g.ToggleMark(r);
    SetCapture();
}

// Rows between the pressed row and the pointer take the state the pressed row was toggled to; rows
// outside get their copy from bit 1 back. Example: row 5 is marked, the press is on unmarked row 2
// and the drag goes to 6, which marks 2 to 6. Back at 4, row 6 is cleared while row 5 stays
// marked.
void TAWinVRuler::OnMouseMove(unsigned keys, qrx::Point p) {
    TAWinMain& g = *grid_;
    if (anchor_ < 0 || !(keys & qrx::MK_LBUTTON)) return qrx::Window::OnMouseMove(keys, p);
    const int e = RowAt(p.y);
    if (e < 0 || e == last_) return;
    last_ = e;
    const int lo = std::min(anchor_, e), hi = std::max(anchor_, e);
    for (int r = 0; r < g.RowCount; ++r) {
        if (r == anchor_) continue;
        unsigned char& m = g.Marks[size_t(r)];
        const bool mark = (r >= lo && r <= hi) ? !anchorWasMarked_ : (m & 2) != 0;
        m = static_cast<unsigned char>((m & ~1) | (mark ? 1 : 0));
    }
    g.UpdateMarkCount(true);
}

void TAWinVRuler::OnLButtonUp(unsigned keys, qrx::Point p) {
    if (anchor_ >= 0) {
        anchor_ = last_ = -1;
        qrx::ReleaseCapture();
        grid_->UpdateMarkCount(true);
    }
    qrx::Window::OnLButtonUp(keys, p);
}

// The first press of a double click has already made the row current and toggled it, so its state
// now decides for the whole table: if the press marked it, each row is marked, else each is
// cleared. The states from before go to bit 1.
void TAWinVRuler::OnLButtonDblClk(unsigned, qrx::Point) {
    TAWinMain& g = *grid_;
    if (g.CurrentRow < 0 || g.Owner->Design() || !g.Owner->CanEdit(false)) return;
    const bool all = IsMarked(g.Marks, g.CurrentRow);
    for (int r = 0; r < g.RowCount; ++r)
        g.Marks[size_t(r)] = static_cast<unsigned char>(((g.Marks[size_t(r)] & 1) << 1) | (all ? 1 : 0));
    g.UpdateMarkCount(true);
}

TAWinDmy::TAWinDmy(qrx::Window* parent) : qrx::Window(parent) {
    SetClassName("TAWinDmy");
    SetBackgroundColor(kLightGrey);
}

// ---- the grid

TAWinMain::TAWinMain(TSWin* owner) : TWindowX(owner), Owner(owner) {
    SetClassName("TAWinMain");
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_VSCROLL | qrx::WS_HSCROLL;
    // No background erase: OnPaint fills the whole width of each row band it draws, also below and
    // beside the table, so erasing first would only flicker.
    SetNoBackground();
    SetAcceleratorTable(qrx::ModuleResources(kEngineResModule).Accelerators(1522));
    // At least 8, because the row height is a divisor in scrolling, painting and hit tests, and
    // the editor's height is RowHeight - 5. The button width is a third of it rounded up: 20 gives
    // 7.
    RowHeight = std::max(8, GetUiLineHeight());
    ButtonWidth = (RowHeight + 2) / 3;
    Editor = new TEdWin(this, EditLimit, 0);
}

TAWinMain::~TAWinMain() {
    // The long text editor was given a pointer to longText_, so its window has to go before this
    // object's members do.
    if (longEditor_ && qrx::IsWindow(longEditor_)) qrx::DestroyWindow(longEditor_);
}

void TAWinMain::SetupWindow() {
    TWindowX::SetupWindow();
    ApplyUiFont(Editor->Handle());
}

// The scroll bars hold the view's position, horizontally in pixels and vertically in rows. Before
// the window exists both count as 0.
int TAWinMain::ScrollX() const { return IsCreated() ? GetScrollPos(qrx::SB_HORZ) : 0; }
int TAWinMain::TopRow() const { return IsCreated() ? GetScrollPos(qrx::SB_VERT) : 0; }

// Clamps to the ranges UpdateLayout has set, so callers may pass values such as -1 or kFarRight.
// An unchanged position returns without a repaint. Otherwise the editor is moved with its cell,
// and the text being typed stays in it.
void TAWinMain::ScrollTo(int x, int top) {
    if (!IsCreated()) return;
    int lo = 0, hx = 0, hy = 0;
    GetScrollRange(qrx::SB_HORZ, lo, hx);
    GetScrollRange(qrx::SB_VERT, lo, hy);
    x = std::clamp(x, 0, std::max(0, hx));
    top = std::clamp(top, 0, std::max(0, hy));
    if (x == ScrollX() && top == TopRow()) return;
    SetScrollPos(qrx::SB_HORZ, x);
    SetScrollPos(qrx::SB_VERT, top);
    ScrollToCurrent(true);
    Invalidate(false);
    if (Header && Header->IsCreated()) Header->Invalidate(true);
    if (Strip && Strip->IsCreated()) Strip->Invalidate(true);
}

std::vector<int32_t> TAWinMain::ColumnFlags() const {
    std::vector<int32_t> f(size_t(ColumnCount), 0);
    for (int c = 0; c < ColumnCount; ++c) f[size_t(c)] = Columns->GetFlags(c, true);
    return f;
}

void TAWinMain::SetItem(Tkdat* item, int rowCount) {
    Item = item;
    Columns = item ? &item->table : nullptr;
    ColumnCount = Columns ? Columns->DisplayCount() : 0;
    RowCount = GridRowCount(rowCount);
    Marks.assign(size_t(RowCount), 0);
    MarkCount = 0;
    // ResetColumnWidths shows all columns again and CmAutoColumnWidth then fits them to their
    // cells. The order matters, as CmAutoColumnWidth passes over a column with COL_TABLE_HIDDEN
    // set.
    ResetColumnWidths();
    CmAutoColumnWidth();
    UpdateLayout();
    if (IsCreated()) {
        SetScrollPos(qrx::SB_HORZ, 0);
        SetScrollPos(qrx::SB_VERT, 0);
    }
    // With no current column MoveToCell skips its commit. For a null or empty table it returns at
    // once and both stay at -1, the state the commands test for before they act.
    CurrentColumn = CurrentRow = -1;
    MoveToCell(0, 0);
}

// Widths from the names alone: the bold name, the two header buttons and 7 pixels more, but at
// least six row heights. A 60 pixel name with ButtonWidth 7 and RowHeight 20 needs 81 and gets
// 120. The strip is made wide enough for four digits.
void TAWinMain::ResetColumnWidths() {
    const qrx::LogFont& bold = GetUiBoldFont();
    StripWidth = TextWidth(bold, "9999") + 8;
    ColumnWidths.assign(size_t(ColumnCount), 0);
    for (int c = 0; c < ColumnCount; ++c) {
        Columns->SetFlags(c, COL_TABLE_HIDDEN, false, true);
        const std::string& name = Columns->GetName(c, true);
        ColumnWidths[size_t(c)] =
            name.empty() ? 4 * RowHeight : std::max(TextWidth(bold, name) + 2 * ButtonWidth + 7, 6 * RowHeight);
    }
}

namespace {

// Widths of cell texts for the automatic column widths. A table may hold
// millions of cells: a text is measured only when the sum of its
// characters' own widths (kept per character) passes the width found so
// far.
class CellWidths {
public:
    explicit CellWidths(const qrx::LogFont& font) : dc_(1, 1) { dc_.SelectFont(font); }
    int Measure(std::string_view text) { return dc_.GetTextExtent(text).cx; }
    // Whether the text may be wider than `width`.
    bool MayPass(std::string_view text, int width) {
        // Walks the bytes as CP932: a lead byte with a byte after it makes one character, and a
        // lead byte at the very end counts alone. Two-byte keys have the lead byte in the upper
        // eight bits, so they cannot meet the keys of single bytes.
        int sum = 0;
        for (size_t i = 0; i < text.size();) {
            const size_t n = qrx::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
            const unsigned key =
                n == 2 ? (unsigned(static_cast<unsigned char>(text[i])) << 8) | static_cast<unsigned char>(text[i + 1])
                       : static_cast<unsigned char>(text[i]);
            auto it = advance_.find(key);
            if (it == advance_.end()) it = advance_.emplace(key, Measure(text.substr(i, n))).first;
            sum += it->second;
            i += n;
        }
        return sum > width;
    }

private:
    qrx::ImageDc dc_;
    std::unordered_map<unsigned, int> advance_;
};

}  // namespace

// Fits each shown column to the wider of its name and its widest cell, up to four fifths of the
// screen width (1536 of 1920). Pending text is committed first so that it is measured too. A
// table-hidden column is skipped, which keeps its negative width.
void TAWinMain::CmAutoColumnWidth() {
    CommitEdit();
    const int limit = qrx::ScreenSize().cx * 4 / 5;
    const qrx::LogFont& bold = GetUiBoldFont();
    CellWidths cells(GetUiFont());
    for (int c = 0; c < ColumnCount; ++c) {
        if (Columns->GetFlags(c, true) & COL_TABLE_HIDDEN) continue;
        const std::string& name = Columns->GetName(c, true);
        if (name.empty()) {
            ColumnWidths[size_t(c)] = 4 * RowHeight;
            continue;
        }
        int w = std::max(TextWidth(bold, name) + 2 * ButtonWidth + 7, RowHeight);
        const int number = Columns->GetIntField(c, true);
        for (int r = 0; r < Columns->GetRowCount(c, true) && w < limit; ++r) {
            const std::string& stored = Columns->GetCell(c, r, true);
            if (stored.empty()) continue;
            std::string shown;
            std::string_view text = stored;
            // A copy is made only for text that is shown differently from how it is stored; other
            // cells are measured in place.
            if (number != 0 || stored.find('\x1f') != std::string::npos) {
                shown = UnpackLineBreaksStr(stored, 0);
                if (number != 0) InsertThousandsSeparators(number, shown);
                text = shown;
            }
            // A cell needs its text width plus one row height. With w = 100 and RowHeight = 20, a
            // text summing to 80 or less is passed over, and one measured at 85 widens the column
            // to 105.
            if (cells.MayPass(text, w - RowHeight)) w = std::max(w, cells.Measure(text) + RowHeight);
        }
        ColumnWidths[size_t(c)] = std::min(w, limit);
    }
    UpdateLayout();
    if (Owner->IsCreated()) Owner->Invalidate(true);
}

// The dialog edits the width list in place, and a result other than 1 leaves the widths as they
// were. A negative width means hidden, and COL_TABLE_HIDDEN has to follow the sign because
// painting and CmAutoColumnWidth look at the flag.
void TAWinMain::CmColumnDisplay() {
    if (!Item) return;
    CommitEdit();
    std::vector<std::pair<std::string, int>> columns;
    for (int c = 0; c < ColumnCount; ++c) columns.emplace_back(Columns->GetName(c, true), ColumnWidths[size_t(c)]);
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    if (ExecuteHyouSetDlg(owner, columns, RowHeight, CurrentColumn) != 1) return;
    for (int c = 0; c < ColumnCount; ++c) {
        ColumnWidths[size_t(c)] = columns[size_t(c)].second;
        Columns->SetFlags(c, COL_TABLE_HIDDEN, ColumnWidths[size_t(c)] < 0, true);
    }
    UpdateLayout();
    ScrollToCurrent(true);
    if (Owner->IsCreated()) Owner->Invalidate(true);
}

// Dragging a column narrower than one row hides it: the flag is set and the width negated, so 100
// becomes -100 and the old width is kept. The current column cannot be hidden this way. Dragging a
// hidden column to at least one row height shows it again at the new width.
void TAWinMain::DragColumnWidth(int c, int width) {
    if (c < 0 || c >= ColumnCount) return;
    int& w = ColumnWidths[size_t(c)];
    if (width < RowHeight) {
        if (c == CurrentColumn) return;
        Columns->SetFlags(c, COL_TABLE_HIDDEN, true, true);
        if (w > 0) w = -w;
    } else {
        Columns->SetFlags(c, COL_TABLE_HIDDEN, false, true);
        w = width;
    }
    UpdateLayout();
}

void TAWinMain::UpdateLayout() {
    if (!IsCreated()) return;
    const qrx::Rect client = GetClientRect();
    if (client.Height() <= 0) return;
    if (Owner->Mode() == 1) ScrollToCurrent(true);
    int xRange = 0;
    // The last column is left out, so the range ends where that column stands at the left border.
    // Widths of 100, 80 and 60 give 180.
    for (int c = 0; c + 1 < ColumnCount; ++c) xRange += DrawnWidth(ColumnWidths[size_t(c)]);
    const int r = RowCount * RowHeight - client.Height();
    // Rows to scroll until the last one shows whole, rounded up. 100 rows of 20 pixels in a client
    // height of 410 leave 1590 pixels, and 1589 / 20 + 1 = 80.
    const int yRange = r <= 0 ? 0 : (r - 1) / RowHeight + 1;
    SetScrollRange(qrx::SB_HORZ, 0, xRange);
    SetScrollRange(qrx::SB_VERT, 0, yRange);
    SetScrollPage(qrx::SB_HORZ, 0);
    SetScrollPage(qrx::SB_VERT, 0);
    Invalidate(false);
    if (Header && Header->IsCreated()) Header->Invalidate(true);
    if (Strip && Strip->IsCreated()) Strip->Invalidate(true);
}

void TAWinMain::OnSize(unsigned sizeType, qrx::Size size) {
    TWindowX::OnSize(sizeType, size);
    if (sizeType == qrx::SIZE_MINIMIZED) return;
    Owner->sizing = true;
    UpdateLayout();
    Owner->sizing = false;
}

void TAWinMain::OnSetFocus(qrx::Hwnd) {
    if (Editor->IsCreated()) Editor->SetFocus();
}

// Without an item the answer is true as well, which also keeps the null Columns from being used
// below. The column's own rule is asked only when neither the owner nor the item forbids writing.
bool TAWinMain::IsCellProtected(int column, int row) const {
    if (!Item || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return true;
    return IsFixedByColumn(*Columns, column, row, true);
}

void TAWinMain::ClearRowSelection(bool repaint) {
    if (MarkCount == 0 && std::none_of(Marks.begin(), Marks.end(), [](unsigned char m) { return m & 1; })) return;
    std::fill(Marks.begin(), Marks.end(), 0);
    MarkCount = 0;
    if (repaint && Strip && Strip->IsCreated()) Strip->Invalidate(true);
}

// Must follow a direct write to Marks. MarkCount is 0 for no marks; otherwise it serves as the end
// of a scan over rows, as in AddToExternalDb and ValueCommand, where each row is still tested by
// itself. It is not to be read as the number of marked rows.
void TAWinMain::UpdateMarkCount(bool repaint) {
    MarkCount = MarkEnd(Marks);
    if (repaint && Strip && Strip->IsCreated()) Strip->Invalidate(true);
}

void TAWinMain::ToggleMark(int row) {
    if (row < 0 || row >= RowCount) return;
    Marks[size_t(row)] ^= 1;
    UpdateMarkCount(true);
}

// The row counts from 0, so a 0 alone does not tell whether there is a current cell: the cleared
// names do. A COL_HIDDEN column is reported as no cell.
void TAWinMain::GetCurrentPosition(std::string& item, std::string& column, int& row) const {
    item.clear();
    column.clear();
    row = 0;
    if (!Item || CurrentColumn < 0) return;
    if (Columns->GetFlags(CurrentColumn, true) & COL_HIDDEN) return;
    item = Item->name;
    column = Columns->GetName(CurrentColumn, true);
    row = CurrentRow;
}

// Makes a cell current: the column is settled by the column flags, the row is clamped, the view
// scrolls as far as needed and the editor is loaded. The early return for an empty table also
// keeps the clamp's upper bound from being -1.
void TAWinMain::MoveToCell(int column, int row) {
    if (!Item || ColumnCount == 0 || RowCount == 0) return;
    column = ShownColumnFor(ColumnFlags(), column);
    row = std::clamp(row, 0, RowCount - 1);
    // CommitEdit writes to CurrentColumn and CurrentRow, so it has to run before these are
    // changed; later it would put the text into the new cell.
    if (CurrentColumn >= 0) CommitEdit();
    CurrentColumn = column;
    CurrentRow = row;
    Owner->OnItemCurrent(Columns->GetComment(column, true));
    if (IsCreated()) {
        const qrx::Rect client = GetClientRect();
        const int visible = std::max(1, client.Height() / RowHeight);
        const int top = TopRowForRow(row, TopRow(), visible);
        const int x = ScrollXForColumn(ColumnWidths, column, ScrollX(), client.Width());
        ScrollTo(x, top);
    }
    ScrollToCurrent(false);
    if (IsCreated()) Invalidate(false);
    if (Editor->IsCreated()) Editor->SetArrowFlags(0);
}

// Lays the editor over the current cell. With placementOnly just the position changes and the
// typed text stays, which is what scrolling and layout need. Without it the cell's text is loaded
// anew and what was in the editor is lost, so commit before that.
void TAWinMain::ScrollToCurrent(bool placementOnly) {
    if (CurrentColumn < 0 || !Item || !Editor->IsCreated()) return;
    const int c = CurrentColumn, r = CurrentRow;
    const bool readOnly = IsCellProtected(c, r) || (Owner->Design() && (Item->flags & ITEM_LINKED));
    const int32_t f = Columns->GetFlags(c, true);
    const bool button = f & (COL_HAS_R | COL_HAS_I);
    if (readOnly) {
        if (placementOnly && parked_) return;
        // A cell that cannot be written gets the editor moved out of the view with no size.
        // parked_ records this, and CommitEdit stores nothing while it is set.
        Editor->Move(-RowHeight, -RowHeight, 0, 0, false);
        parked_ = true;
        if (placementOnly) return;
        Editor->SetFormat("");
        Editor->SetText(UnpackForEditor(Columns->GetCell(c, r, true), kWorkArea));
        Editor->SetModified(false);
        Editor->SetReadOnly(true);
        if (!Owner->focusHold && Owner->Mode() == 1) Editor->SetFocus();
        return;
    }
    const qrx::Rect client = GetClientRect();
    const int width = std::max(0, ColumnWidths[size_t(c)]);
    // A cell with a button starts its text to the right of it. Example with RowHeight 20, column
    // left 200, scroll 150, row 5 and top row 3: shift is 16, x is 200 - 150 + 2 + 16 = 68 and y
    // is 2 * 20 + 3 = 43.
    const int shift = button ? RowHeight - 4 : 0;
    const int x = ColumnLeft(ColumnWidths, c) - ScrollX() + 2 + shift;
    const int y = (r - TopRow()) * RowHeight + 3;
    // The width is held within both the client area and the column: a column of 100 with a shift
    // of 16 leaves 80. The outer max keeps a hidden column, whose width counts as 0, from giving a
    // negative size.
    Editor->Move(x, y, std::max(0, std::min(client.Width() - 2 - shift, width - 4 - shift)), RowHeight - 5, false);
    parked_ = false;
    if (placementOnly) return;
    std::string format;
    GetAttrEntry(Columns->GetAttr(c, true), format, 'I', 'I', nullptr);
    Editor->SetFormat(format.c_str());
    Editor->SetText(UnpackForEditor(Columns->GetCell(c, r, true), kWorkArea));
    Editor->SetModified(false);
    Editor->SetReadOnly(false);
    if (!Owner->focusHold && Owner->Mode() == 1) Editor->SetFocus();
}

// Writes the editor's text to the current cell if it was changed. The modified flag is cleared
// afterwards, so a second call does nothing and callers may commit freely. Passing through a cell
// without typing does not flag the item as changed.
void TAWinMain::CommitEdit() {
    if (CurrentColumn < 0 || CurrentRow < 0 || !Item || !Owner->CanEdit(true)) return;
    if (parked_) {
        Editor->SetModified(false);
        return;
    }
    if (Editor->InChoice()) Editor->EndChoice();
    if (!Editor->IsModified()) return;
    const std::string text = PackFromEditor(Editor->GetText(), kWorkArea);
    Columns->SetFlags(CurrentColumn, kElementChanged, true, true);
    Columns->SetFlags(CurrentColumn, kElementUnfilled, false, true);
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    Columns->SetCell(CurrentColumn, CurrentRow, text, true);
    Editor->SetModified(false);
    if (IsCreated()) Invalidate(false);
}

// Paints in table coordinates: the origin is moved by the scroll position, so row r lies at r *
// RowHeight and column edges are sums of the drawn widths. Each band is filled out to kFarRight,
// since no background is erased.
void TAWinMain::OnPaint(qrx::Dc& dc, bool, const qrx::Rect& rect) {
    const int sx = ScrollX(), top = TopRow(), L = RowHeight;
    dc.SetWindowOrg(sx, top * L);
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SelectFont(GetUiFont());
    int tableWidth = 0;
    for (int c = 0; c < ColumnCount; ++c) tableWidth += DrawnWidth(ColumnWidths[size_t(c)]);
    const qrx::Brush fixed = qrx::Brush::Solid(FixedColour());
    const qrx::Brush window = qrx::Brush::Solid(kWhite);
    const qrx::Brush highlight = qrx::Brush::Solid(HighlightColour());
    const int left = rect.left + sx, right = rect.right + sx;
    for (int r = (rect.top + top * L) / L; r <= (rect.bottom - 1 + top * L) / L; ++r) {
        const int y = r * L;
        if (!Item || r >= RowCount) {
            dc.FillRect(qrx::Rect{0, y, kFarRight, y + L}, fixed);
            if (Item && r == RowCount) {
                Line(dc, 0, y + 2, tableWidth + 2, y + 2, 0, 3);
                Line(dc, 0, y, tableWidth + 2, y, kLightGrey, 1);
            }
            continue;
        }
        int x = 0;
        for (int c = 0; c < ColumnCount && x < right; ++c) {
            const int w = DrawnWidth(ColumnWidths[size_t(c)]);
            if (x + w < left) {
                x += w;
                continue;
            }
            Line(dc, x, y, x + w, y, kLightGrey, 1);
            Line(dc, x, y + L - 1, x + w, y + L - 1, kLightGrey, 1);
            Line(dc, x, y, x, y + L, kLightGrey, 1);
            Line(dc, x + w - 1, y, x + w - 1, y + L, kLightGrey, 1);
            const int32_t f = Columns->GetFlags(c, true);
            if (ColumnWidths[size_t(c)] < 0 || (f & COL_TABLE_HIDDEN)) {
                dc.FillRect(qrx::Rect{x + 1, y + 1, x + w - 1, y + L - 1}, window);
                x += w;
                continue;
            }
            DrawCellButton(dc, x + 1, y + 1, w - 2, L - 2, IsCellProtected(c, r) ? &highlight : &window, true, nullptr,
                           false);
            std::string shown = UnpackLineBreaksStr(Columns->GetCell(c, r, true), 0);
            if (Columns->GetIntField(c, true) != 0) InsertThousandsSeparators(Columns->GetIntField(c, true), shown);
            int textX = x + 1, textW = w - 2;
            if (f & (COL_HAS_R | COL_HAS_I)) {
                const qrx::Brush grey = qrx::Brush::Solid(kLightGrey);
                // When both flags are set the R button is drawn. Its sign comes from the second
                // character of the entry: a circle for T, a diamond for C, otherwise a square,
                // also for an entry of one character.
                const bool mark = f & COL_HAS_R;
                DrawCellButton(dc, x + 1, y + 2, L - 4, L - 4, &grey, !mark, nullptr, false);
                qrx::ColorRef colour = 0;
                std::string caption = SJ("≫");
                if (mark) {
                    std::string entry;
                    GetAttrEntry(Columns->GetAttr(c, true), entry, 'R', 'R', nullptr);
                    const char kind = entry.size() > 1 ? entry[1] : 0;
                    caption = kind == 'T' ? SJ("●") : kind == 'C' ? SJ("◆") : SJ("■");
                    colour = (kind == 'T' || kind == 'C') ? kGreen : kBlue;
                }
                dc.SetTextColor(colour);
                DrawCellCaption(dc, x + 1, y + 2, L - 4, L - 4, caption, true);
                textX = x + L - 3;
                textW = w - L + 2;
            }
            dc.SetTextColor(0);
            DrawCellCaption(dc, textX, y + 1, textW, L - 2, shown, false);
            x += w;
        }
        dc.FillRect(qrx::Rect{tableWidth, y, kFarRight, y + L}, fixed);
        Line(dc, tableWidth + 1, y, tableWidth + 1, y + L, kLightGrey, 2);
        Line(dc, tableWidth + 3, y, tableWidth + 3, y + L, 0, 2);
    }
    // Drawn after the cells, whose borders would otherwise cut into the three pixel frame.
    if (Item && CurrentColumn >= 0) {
        const int x0 = ColumnLeft(ColumnWidths, CurrentColumn);
        const int x1 = x0 + DrawnWidth(ColumnWidths[size_t(CurrentColumn)]) - 1;
        const int y0 = CurrentRow * L, y1 = y0 + L - 1;
        const qrx::Pen old = dc.SelectPen(qrx::Pen::Solid(kBlue, 3));
        dc.MoveTo(x0 + 1, y0 + 1);
        dc.LineTo(x1 - 1, y0 + 1);
        dc.LineTo(x1 - 1, y1 - 1);
        dc.LineTo(x0 + 1, y1 - 1);
        dc.LineTo(x0 + 1, y0 + 1);
        dc.SelectPen(old);
    }
}

// c and r are taken before a move and stay the starting cell for the lambdas. Each key goes on to
// the base class afterwards, also one handled here.
void TAWinMain::EvKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    const int n = std::max(1u, repeat & 0xFFFF);
    const bool shift = KeyFlags() & kShiftHeld;
    const int c = CurrentColumn, r = CurrentRow;
    // With Shift held, the rows passed are toggled, starting with the row being left. Shift and
    // Down on row 4 toggles 4 and then moves to 5, so repeating it marks the rows gone through.
    // The loop stops at the table's ends.
    auto toggleFrom = [&](int count) {
        if (!shift || Owner->Design()) return;
        const int step = count > 0 ? 1 : -1;
        for (int i = 0, row = r; i < std::abs(count) && row >= 0 && row < RowCount; ++i, row += step)
            Marks[size_t(row)] ^= 1;
        UpdateMarkCount(true);
    };
    auto up = [&](int count) {
        toggleFrom(-count);
        if (r >= count) MoveToCell(c, r - count);
    };
    // Where the step would leave the table, Enter still calls MoveToCell on the same cell, which
    // commits the text and loads it back; the other keys do not move.
    auto down = [&](int count, bool enter) {
        toggleFrom(count);
        if (r < RowCount - count)
            MoveToCell(c, r + count);
        else if (enter)
            MoveToCell(c, r);
    };
    if (c >= 0 && r >= 0) {
        switch (key) {
            case qrx::VK_TAB:
            case qrx::VK_LEFT:
            case qrx::VK_RIGHT: {
                const bool left = key == qrx::VK_LEFT || (key == qrx::VK_TAB && shift);
                const int to = StepShownColumn(ColumnFlags(), c, left ? -1 : 1, n);
                if (to >= 0) MoveToCell(to, r);
                break;
            }
            case qrx::VK_UP:
                up(n);
                break;
            case qrx::VK_PRIOR:
                up(PageUpCount(r));
                break;
            case qrx::VK_DOWN:
                down(n, false);
                break;
            case qrx::VK_RETURN:
                down(n, true);
                break;
            case qrx::VK_NEXT:
                down(PageDownCount(r, RowCount), false);
                break;
            case qrx::VK_ESCAPE:
                // Esc works in two steps: it first drops the row marks, and only with none left
                // does it commit and go back to the item list.
                if (MarkCount == 0) {
                    CommitEdit();
                    Owner->ShowItemList();
                } else {
                    ClearRowSelection(true);
                }
                break;
            default:
                break;
        }
    }
    TWindowX::EvKeyDown(key, repeat, flags);
}

// Finds the cell under a window point and returns false outside the table. pressedButton tells
// OnLButtonDblClk that the press went to a cell button, so the long editor is not opened on top of
// it. A click into the current cell leaves the editor's text uncommitted.
bool TAWinMain::ClickCell(qrx::Point p, bool& pressedButton) {
    pressedButton = false;
    if (!Item) return false;
    const int row = p.y / RowHeight + TopRow();
    if (row < 0 || row >= RowCount) return false;
    const int X = p.x + ScrollX();
    const int column = ColumnAtX(X);
    if (column < 0) return false;
    const int x0 = ColumnLeft(ColumnWidths, column);
    if ((Columns->GetFlags(column, true) & COL_HAS_R) && !Owner->Design() && X - x0 < RowHeight - 4) {
        PressCellButton(column, row);
        pressedButton = true;
        return true;
    }
    if (column != CurrentColumn || row != CurrentRow) MoveToCell(column, row);
    return true;
}

// Column edges are half open: with widths 100 and 80, x = 100 belongs to column 1, while x = 180
// is outside and gives -1.
int TAWinMain::ColumnAtX(int x) const {
    int left = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        const int w = DrawnWidth(ColumnWidths[size_t(c)]);
        if (x >= left && x < left + w) return c;
        left += w;
    }
    return -1;
}

void TAWinMain::OnLButtonDown(unsigned keys, qrx::Point p) {
    bool pressed = false;
    ClickCell(p, pressed);
    TWindowX::OnLButtonDown(keys, p);
}

void TAWinMain::OnLButtonUp(unsigned keys, qrx::Point p) {
    // The view settles on a column edge: the column under the left border
    // when more than half of it shows, else the next one.
    if (Item && ColumnCount > 0) {
        const int x = ScrollX();
        const int c = ColumnAtX(x);
        if (c >= 0) {
            const int left = ColumnLeft(ColumnWidths, c), w = DrawnWidth(ColumnWidths[size_t(c)]);
            // Example with a column from 100 to 200: at 140 there are 60 pixels showing, 120 >
            // 100, and the view goes back to 100; at 160 only 40 show and it goes on to 200. The
            // last column has no next one, so its left edge is taken.
            if (x != left) ScrollTo((left + w - x) * 2 > w || c + 1 >= ColumnCount ? left : left + w, TopRow());
        }
    }
    TWindowX::OnLButtonUp(keys, p);
}

void TAWinMain::OnLButtonDblClk(unsigned, qrx::Point p) {
    bool pressed = false;
    if (ClickCell(p, pressed) && !pressed) CmLongEdit();
}

// One right click does one thing: it closes an open choice list, else commits the text, or, when
// rows are marked, clears the marks instead.
void TAWinMain::OnRButtonDown(unsigned, qrx::Point) {
    if (Editor->InChoice())
        Editor->EndChoice();
    else if (MarkCount == 0)
        CommitEdit();
    else
        ClearRowSelection(true);
}

void TAWinMain::OnMouseWheel(unsigned, int delta, qrx::Point) { ScrollTo(ScrollX(), TopRow() + (delta < 0 ? 1 : -1)); }

void TAWinMain::OnVScroll(unsigned code, int pos, qrx::Hwnd) {
    const int top = TopRow();
    const int page = std::max(1, GetClientRect().Height() / std::max(1, RowHeight));
    switch (code) {
        case qrx::SB_LINEUP:
            ScrollTo(ScrollX(), top - 1);
            break;
        case qrx::SB_LINEDOWN:
            ScrollTo(ScrollX(), top + 1);
            break;
        case qrx::SB_PAGEUP:
            ScrollTo(ScrollX(), top - page);
            break;
        case qrx::SB_PAGEDOWN:
            ScrollTo(ScrollX(), top + page);
            break;
        case qrx::SB_THUMBTRACK:
        case qrx::SB_THUMBPOSITION:
            ScrollTo(ScrollX(), pos);
            break;
        default:
            break;
    }
}

void TAWinMain::OnHScroll(unsigned code, int pos, qrx::Hwnd) {
    const int x = ScrollX(), w = GetClientRect().Width();
    int target = x;
    switch (code) {
        case qrx::SB_LINELEFT:
            target = x - 1;
            break;
        case qrx::SB_LINERIGHT: {
            int sum = 0;
            target = -1;
            // Looks for the first column edge right of x. With widths 100, 80 and 60, x = 100
            // gives 180. At 180 there is none, the last column being left out, and the sum of 180
            // is taken, so the view stays.
            for (int k = 0; k + 1 < ColumnCount; ++k) {
                sum += DrawnWidth(ColumnWidths[size_t(k)]);
                if (sum > x) {
                    target = sum;
                    break;
                }
            }
            if (target < 0) target = sum;
            break;
        }
        case qrx::SB_PAGELEFT:
            target = x - w;
            break;
        case qrx::SB_PAGERIGHT:
            target = x + w;
            break;
        case qrx::SB_TOP:
            target = 0;
            break;
        case qrx::SB_BOTTOM:
            target = kFarRight;
            break;
        case qrx::SB_ENDSCROLL:
            return;
        default:
            target = pos;
            break;
    }
    ScrollTo(SnapScrollX(ColumnWidths, target), TopRow());
}

// MoveToCell commits the old cell and may settle on another column, so the protection test and the
// write use CurrentColumn and CurrentRow, not the parameters. No value from PressedButtonValue
// leaves the cell as it is.
void TAWinMain::PressCellButton(int column, int row) {
    MoveToCell(column, row);
    if (IsCellProtected(CurrentColumn, CurrentRow)) return;
    const int c = CurrentColumn, r = CurrentRow;
    const std::optional<std::string> value =
        PressedButtonValue(*Owner, Columns->GetAttr(c, true), Columns->GetCell(c, r, true));
    if (!value) return;
    Columns->SetCell(c, r, *value, true);
    Item->ApplyWidthFormat(c, r);
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    // Without a current column MoveToCell does not commit; it only loads the new value into the
    // editor.
    CurrentColumn = -1;
    MoveToCell(c, r);
}

// ---- rows

bool TAWinMain::RowsLocked() const {
    return !Item || CurrentRow < 0 || !Owner->CanEdit(true) || (Owner->Design() && (Item->flags & ITEM_LINKED));
}

// The row at the current position may now hold other cells, so the editor is loaded again. It
// comes back unmodified, which lets a following MoveToCell run its commit without writing old text
// into the moved rows. Item must not be null here.
void TAWinMain::FinishRowChange() {
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    ResetElementValues(*Columns);
    ScrollToCurrent(false);
    if (IsCreated()) Invalidate(false);
}

void TAWinMain::RefuseRowInsert(const char* title) {
    AppMessageBox(Owner->Frame() ? Owner->Frame()->Handle() : Handle(),
                  SJ("表の行数が上限に達しているため行を挿入出来ません").c_str(), SJ(title).c_str(), qrx::MB_OK);
}

void TAWinMain::CmRowInsert() {
    if (RowsLocked()) return;
    CommitEdit();
    if (!InsertGridRow(*Columns, CurrentRow, RowCount)) {
        // Only a column already holding every cell an item can store.
        RefuseRowInsert("行挿入");
        return;
    }
    FinishRowChange();
    // Marks go by row index and are not shifted with the rows, so they would stand on the wrong
    // ones.
    ClearRowSelection(true);
}

void TAWinMain::CmRowDelete() {
    if (RowsLocked()) return;
    CommitEdit();
    DeleteGridRows(*Columns, Marks, CurrentRow);
    FinishRowChange();
    ClearRowSelection(true);
}

// Without marks the current row changes places with the one above and the current cell goes along.
// With marks MoveMarkedRowsUp does the work and returns the row for the current cell; on a
// negative result there is nothing to update. CmRowDown mirrors this.
void TAWinMain::CmRowUp() {
    if (!Item || CurrentRow < 0 || !Owner->CanEdit(true)) return;
    CommitEdit();
    if (MarkCount == 0) {
        if (RowsLocked() || CurrentRow == 0) return;
        Columns->MoveRowUp(CurrentRow);
        FinishRowChange();
        MoveToCell(CurrentColumn, CurrentRow - 1);
        return;
    }
    const int to = MoveMarkedRowsUp(*Columns, Marks, RowCount);
    if (to < 0) return;
    FinishRowChange();
    UpdateMarkCount(true);
    MoveToCell(CurrentColumn, to);
}

void TAWinMain::CmRowDown() {
    if (!Item || CurrentRow < 0 || !Owner->CanEdit(true)) return;
    CommitEdit();
    if (MarkCount == 0) {
        if (RowsLocked() || CurrentRow + 1 >= RowCount) return;
        Columns->MoveRowDown(CurrentRow);
        FinishRowChange();
        MoveToCell(CurrentColumn, CurrentRow + 1);
        return;
    }
    const int to = MoveMarkedRowsDown(*Columns, Marks, RowCount);
    if (to < 0) return;
    FinishRowChange();
    UpdateMarkCount(true);
    MoveToCell(CurrentColumn, to);
}

void TAWinMain::CmRowCopy() {
    if (!Item || CurrentRow < 0 || !Owner->CanEdit(true)) return;
    CommitEdit();
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    const std::string path = RowCopyFilePath();
    // Every engine process of the user copies rows to this one name, and
    // any of them may be pasting from it: the rows go into a work file of
    // ours under the name's lock, and a whole copy takes the name's place.
    // Said here in our words, not again by the command's operation.
    qrx::WriteOperation op(owner, SJ("行コピー"));
    auto sayNotWritten = [&] {
        op.TakeNotWritten();
        AppMessageBox(owner, SJ("行データを作業ファイルに書き出せませんでした").c_str(), SJ("行コピー").c_str(),
                      qrx::MB_OK);
    };
    qrx::FileRewriteLock lock;
    if (!lock.Take(path)) {
        sayNotWritten();
        return;
    }
    std::string work;
    const int fd = lock.NewWorkFile(work);
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        // fdopen has not taken the descriptor over when it fails, so it is closed here; after a
        // success fclose does it.
        if (fd >= 0) qrx::FileClose(fd);
        op.TakeNotWritten();
        AppMessageBox(owner, SJ("行データを書き出す作業ファイルを作成出来ません").c_str(), SJ("行コピー").c_str(),
                      qrx::MB_OK);
        return;
    }
    WriteRowCopy(out, *Columns, Marks, CurrentRow);
    // The error flag is read before fclose, after which the stream may not be touched. fclose then
    // stands first in the condition, so the stream is closed in each case, and its own result
    // counts because buffered rows may fail to be written only then.
    const bool failed = std::ferror(out) != 0;
    // A work file not put in place goes with the lock.
    if (std::fclose(out) != 0 || failed || !lock.PutInPlace(work)) {
        sayNotWritten();
        return;
    }
    lock.Release();
    qrx::ClipboardWriter w;
    // The clipboard holds only an encoded path, not the rows. A later copy replaces the file, and
    // a paste reads what the file holds at that time.
    w.SetData(EntryRowsClipboardFormat(), EncodeRowBlock(path));
    if (!w.Commit())
        AppMessageBox(owner, SJ("クリップボードに行データを置けませんでした").c_str(), SJ("行コピー").c_str(),
                      qrx::MB_OK);
}

void TAWinMain::CmRowPaste() {
    if (RowsLocked()) return;
    const unsigned format = EntryRowsClipboardFormat();
    std::string bytes;
    if (!format || !qrx::IsClipboardFormatAvailable(format) || !qrx::ClipboardGetData(format, bytes)) return;
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    const std::optional<std::string> path = DecodeRowBlock(bytes);
    // Any program can put the format on the clipboard: only a copy file of
    // this user's engine is read.
    if (!path || !RowCopyFileAcceptable(*path)) {
        WriteOpeLog("CmRowPaste: row file refused");
        AppMessageBox(owner, SJ("クリップボードの行データは貼り付け出来ません").c_str(), SJ("行ペースト").c_str(),
                      qrx::MB_OK);
        return;
    }
    FILE* in = qrx::StreamOpen(*path, "rb");
    if (!in) {
        AppMessageBox(owner, SJ("コピーした行データのファイルが開けません").c_str(), SJ("行ペースト").c_str(),
                      qrx::MB_OK);
        return;
    }
    auto buffers = CsvAllocBuffers();
    CsvRecord header;
    const int width = ColumnCount - (Owner->Design() ? 1 : 0);
    // Only a header that matches this table's columns brings up the question; a mismatch or a
    // failed read keeps mode 3, the way through the database window. PasteGridRows goes on with
    // the same stream and buffers, behind the header record read here.
    int mode = 3;
    if (CsvReadRecord(*buffers, in, &header) == 0 && RowHeaderMatches(*Columns, header, width))
        mode = ExecuteAryPasteModeDlg(owner);
    if (mode == 3) {
        // Rows of another table, and the detailed paste, go through the
        // external-database window.
        std::fclose(in);
        CommitEdit();
        if (!StartDbImport(-1, "D+" + *path, true))
            AppMessageBox(owner, SJ("外部ＤＢ取込画面が開けないため、行データを貼り付け出来ません").c_str(),
                          SJ("行ペースト").c_str(), qrx::MB_OK);
        return;
    }
    if (mode == 0) {
        std::fclose(in);
        return;
    }
    CommitEdit();
    ClearRowSelection(false);
    const int pasted =
        PasteGridRows(*Item, *buffers, in, width, CurrentRow, RowCount,
                      mode == 1 ? PasteMode::Insert : PasteMode::Overwrite, Owner->Design() ? nullptr : &Marks);
    std::fclose(in);
    if (pasted < 0) {
        UpdateMarkCount(true);  // the marks were cleared for the paste
        RefuseRowInsert("行ペースト");
        return;
    }
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    ResetElementValues(*Columns);
    UpdateMarkCount(true);
    ScrollToCurrent(false);
    if (Owner->IsCreated()) Owner->Invalidate(true);
    if (IsCreated()) Invalidate(false);
}

void TAWinMain::CmSelAll() {
    if (!Owner->CanEdit(false) || !Item) return;
    WriteOpeLog("TAWinMain::CmSelAll()");
    // Bit 0 is copied to bit 1 before it is set, so 0 becomes 1 and 1 becomes 3. CmSelNone does
    // the same and clears bit 0: 1 becomes 2.
    for (int r = 0; r < RowCount; ++r) Marks[size_t(r)] = static_cast<unsigned char>(((Marks[size_t(r)] & 1) << 1) | 1);
    UpdateMarkCount(true);
}

void TAWinMain::CmSelNone() {
    if (!Owner->CanEdit(false) || !Item) return;
    for (int r = 0; r < RowCount; ++r) Marks[size_t(r)] = static_cast<unsigned char>((Marks[size_t(r)] & 1) << 1);
    UpdateMarkCount(true);
}

// ---- the external-database window

bool TAWinMain::ImportFromExternalDb() {
    // An item can have a D entry without an element name and one with the current column's name.
    // With both, the user is asked: Yes takes the first with column -1, No the second with the
    // current column, and cancel ends it. With neither, the call still goes ahead with column -1.
    if (!Item || CurrentColumn < 0 || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return false;
    const std::string name = Columns->GetName(CurrentColumn, true);
    std::string base, own;
    const bool hasBase = GetAttrEntry(Item->attr, base, 'D', 'D', "") == 0;
    const bool hasOwn = GetAttrEntry(Item->attr, own, 'D', 'D', name.c_str()) == 0;
    if (hasBase && hasOwn) {
        const std::string q =
            SJ("基本DB及び個別DBのどちらを使用しますか") + "\n" + SJ("[はい]:基本DB  [いいえ]:個別DB");
        const int answer = AppMessageBox(Owner->Frame() ? Owner->Frame()->Handle() : Handle(), q.c_str(),
                                         SJ("外部DB取込").c_str(), qrx::MB_YESNOCANCEL);
        if (answer == qrx::IDNO) return StartDbImport(CurrentColumn, own, false);
        if (answer != qrx::IDYES) return false;
        return StartDbImport(-1, base, false);
    }
    if (hasOwn) return StartDbImport(CurrentColumn, own, false);
    return StartDbImport(-1, base, false);
}

bool TAWinMain::ImportColumnFromExternalDb() {
    if (!Item || CurrentColumn < 0 || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return false;
    if (!(Columns->GetFlags(CurrentColumn, true) & COL_DBLINK)) return false;
    std::string own;
    GetAttrEntry(Item->attr, own, 'D', 'D', Columns->GetName(CurrentColumn, true).c_str());
    return StartDbImport(CurrentColumn, own, false);
}

// Opens the database window on a new cache. Each column begins with link number -1, meaning no
// field, and TakeDbResult skips a column that still has it. If the window refuses to open, cache
// and paste flag are taken back, so no half-started import is left.
bool TAWinMain::StartDbImport(int column, const std::string& linkText, bool paste) {
    const DbImportWindow& window = GetDbImportWindow();
    if (!window.open) return false;  // no window: the import ends as when it is refused
    // The open window works on the present cache, which the assignment below destroys, so it is
    // closed first.
    if (dbCache_ && window.close) window.close();
    auto cache = std::make_unique<DbImportCache>();
    for (int c = 0; c < ColumnCount; ++c) cache->links.push_back(Nstr{Columns->GetName(c, true), -1});
    cache->linkText = linkText;
    cache->element = column;
    ImportColumn = column;
    const qrx::Hwnd owner = Owner->Frame() ? Owner->Frame()->Handle() : Handle();
    cache->db.SetOwner(owner);
    dbCache_ = std::move(cache);
    pasteImport_ = paste;
    if (!window.open(owner, *Owner, *dbCache_, false, false, paste)) {
        dbCache_.reset();
        pasteImport_ = false;
        return false;
    }
    return true;
}

void TAWinMain::TakeDbResult() {
    if (!dbCache_ || !Item || CurrentRow < 0 || !Owner->CanEdit(true)) return;
    DB_LIB& db = dbCache_->db;
    if (db.rowCount <= 0) return;
    ClearRowSelection(false);
    CommitEdit();
    // No mark at all means the current record; the bounds test covers an index outside the marks.
    if (std::none_of(db.recordMarks.begin(), db.recordMarks.end(), [](uint8_t m) { return m != 0; }) &&
        db.currentRecord >= 0 && size_t(db.currentRecord) < db.recordMarks.size())
        db.recordMarks[size_t(db.currentRecord)] = 1;
    auto fill = [&](int row, const CsvRecord& record) {
        for (int c = 0; c < ColumnCount && c < int(dbCache_->links.size()); ++c) {
            const int field = dbCache_->links[size_t(c)].number;
            if (field < 0) continue;
            // A record may be too short for the linked field. When overwriting, the missing field
            // leaves the cell as it is; when inserting, it makes the cell empty.
            const bool present = field < int(record.size());
            if (db.overwrite && !present) continue;
            Columns->SetCell(c, row, present ? std::string_view(record[size_t(field)]) : std::string_view(), true);
            if (present) Item->ApplyWidthFormat(c, row);
        }
        Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
        if (row < RowCount) Marks[size_t(row)] |= 1;
    };
    CsvRecord record;
    if (db.overwrite) {
        if (db.ReadRecord(db.currentRecord, record) == 0) fill(CurrentRow, record);
    } else {
        // As many marked records as the table has rows for, inserted at once
        // (the cells they push below the table kept, as a row insert keeps them).
        std::vector<CsvRecord> records;
        // No more records are taken than rows are left from the current one: with 20 rows and row
        // 18 current, two. They are read before the insertion, so a record that cannot be read
        // makes no empty row.
        for (int i = 0; i < db.rowCount && int(records.size()) < RowCount - CurrentRow; ++i) {
            if (size_t(i) >= db.recordMarks.size() || !db.recordMarks[size_t(i)]) continue;
            if (db.ReadRecord(i, record) != 0) continue;
            records.push_back(std::move(record));
        }
        if (!records.empty() && !InsertGridRow(*Columns, CurrentRow, RowCount, int(records.size()))) {
            UpdateMarkCount(true);  // the marks were cleared for the import
            RefuseRowInsert("外部DB取込");
            return;
        }
        for (size_t i = 0; i < records.size(); ++i) fill(CurrentRow + int(i), records[i]);
    }
    ResetElementValues(*Columns);
    UpdateMarkCount(true);
    ScrollToCurrent(false);
    if (Owner->IsCreated()) Owner->Invalidate(true);
}

void TAWinMain::AddToExternalDb() {
    if (!Item || CurrentColumn < 0 || CurrentRow < 0 || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return;
    CommitEdit();
    const std::string columnName = Columns->GetName(CurrentColumn, true);
    const bool own = (Columns->GetFlags(CurrentColumn, true) & COL_DBLINK) != 0;
    // The marked rows, else the current one.
    std::vector<int> rows;
    for (int r = 0; r < MarkCount; ++r)
        if (IsMarked(Marks, r)) rows.push_back(r);
    if (rows.empty()) rows.push_back(CurrentRow);
    std::string cell;
    const DbAddResult result = AddRowsToExternalDbTable(
        Owner->Frame() ? Owner->Frame()->Handle() : Handle(), Item->attr, own ? columnName.c_str() : "", rows,
        [this, &cell](int row, const std::string& name) -> const std::string* {
            for (int c = 0; c < ColumnCount; ++c)
                if (Columns->GetName(c, true) == name) {
                    // The returned pointer is good only until the next call, as the one buffer is
                    // used again; AddRowsToExternalDbTable copies the value at once. Null tells
                    // that the table has no column of that name.
                    cell = Columns->GetCell(c, row, true);
                    return &cell;
                }
            return nullptr;
        },
        columnName);
    (void)result;
    if (Editor->IsCreated()) Editor->SetFocus();
}

// The window was given a reference to the cache, so this may be called only when it no longer uses
// it.
void TAWinMain::ReleaseDbCache() {
    dbCache_.reset();
    pasteImport_ = false;
}

// ---- cell commands

std::string TAWinMain::CellTitle() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, " [%d]", CurrentRow + 1);
    return Item->name + ".." + std::string(Columns->GetName(CurrentColumn, true)) + buf;
}

// Writes a value straight into the current cell, past the editor, and then loads the editor from
// it. Text still pending there would be lost, which is why CmDateEntry, CmLongEdit and the dialog
// branch of CmSelect commit before they open their windows.
void TAWinMain::StoreCell(const std::string& value, bool widthFormat) {
    if (!Owner->CanEdit(true)) return;
    Columns->SetCell(CurrentColumn, CurrentRow, value, true);
    Columns->SetFlags(CurrentColumn, kElementChanged, true, true);
    Columns->SetFlags(CurrentColumn, kElementUnfilled, false, true);
    Item->flags = (Item->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    if (widthFormat) Item->ApplyWidthFormat(CurrentColumn, CurrentRow);
    ScrollToCurrent(false);
    if (IsCreated()) Invalidate(false);
}

void TAWinMain::CmSelect() {
    WriteOpeLog("TAWinMain::CmSelect()");
    if (!Item || CurrentColumn < 0 || !Owner->CanEdit(true) || Owner->Design()) return;
    if (IsCellProtected(CurrentColumn, CurrentRow)) return;
    if (!(Columns->GetFlags(CurrentColumn, true) & 0x1)) return;
    char letter = 0;
    std::string list;
    if (!FindChoiceList(Columns->GetAttr(CurrentColumn, true), letter, list)) return;
    // For the letter s a dialog edits a copy of the cell, and only its confirmed result is stored.
    // Other letters open the list in the editor itself, and the value is stored by a later
    // CommitEdit.
    if (letter == 's') {
        CommitEdit();
        char value[kWorkArea];
        CopyTextBounded(value, sizeof value, Columns->GetCell(CurrentColumn, CurrentRow, true));
        const std::string title = CellTitle();
        if (RunSelectDialog(Owner->Frame() ? Owner->Frame()->Handle() : Handle(), title.c_str(), list.c_str(), value, 0,
                            SJ("，").c_str()))
            StoreCell(value, true);
        if (Editor->IsCreated()) Editor->SetFocus();
        return;
    }
    if (Editor->IsCreated()) Editor->SetFocus();
    Editor->BeginChoice(list);
}

void TAWinMain::CmDateEntry() {
    if (!Item || CurrentColumn < 0 || Owner->Design() || !Owner->CanEdit(true)) return;
    if (IsCellProtected(CurrentColumn, CurrentRow)) return;
    CommitEdit();
    char title[512];
    std::snprintf(title, sizeof title, "%s:%s(%d)", Item->name.c_str(), Columns->GetName(CurrentColumn, true).c_str(),
                  CurrentRow + 1);
    char value[kDateDlgArea];
    CopyTextBounded(value, sizeof value, Columns->GetCell(CurrentColumn, CurrentRow, true));
    if (HostDateDlg(title, value, sizeof value) == 0) StoreCell(value, true);
    if (Editor->IsCreated()) Editor->SetFocus();
}

void TAWinMain::CmLongEdit() {
    // One long editor at a time: a nonzero longEditor_ ends the call. A protected cell is opened
    // all the same, but read-only.
    if (!Item || CurrentColumn < 0 || !Owner->CanEdit(false) || longEditor_) return;
    const int c = CurrentColumn;
    if (Columns->GetFlags(c, true) & COL_HIDDEN) return;
    if (AttrHasInputOption(Columns->GetAttr(c, true), 'S')) return;
    CommitEdit();
    const bool readOnly = IsCellProtected(c, CurrentRow);
    // A member and not a local variable, because the editor window is given its address and stays
    // open after this method has returned.
    longText_ = UnpackForEditor(Columns->GetCell(c, CurrentRow, true), kWorkArea);
    std::string format;
    GetAttrEntry(Columns->GetAttr(c, true), format, 'I', 'I', nullptr);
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

void TAWinMain::TakeLongEditText() {
    if (!longEditor_ || !Item) return;
    std::string stored = PackLineBreaksStr(longText_, 1);
    // At most 3999 bytes are kept, and SafeCutLength picks the place so that no two-byte character
    // is split.
    stored.resize(qrx::SafeCutLength(stored, kWorkArea - 1));
    StoreCell(stored, false);
    longEditLock_.Lower();
}

void TAWinMain::LongEditClosed() {
    if (!longEditor_) return;
    longText_.clear();
    longEditor_ = 0;
    longEditLock_.Lower();
    if (Editor->IsCreated() && Owner->Mode() == 1) Editor->SetFocus();
}

// Clear empties cells, and another id gives them their initial value. Without marks this concerns
// the current cell; with marks it concerns each column of the marked rows, hidden ones included.
// The edit is committed first, so the editor has nothing pending when it is loaded again.
void TAWinMain::ValueCommand(int id) {
    if (!Item || CurrentColumn < 0 || CurrentRow < 0 || !Owner->CanEdit(true) || (Item->flags & ITEM_PROTECTED)) return;
    if (MarkCount == 0) {
        if (IsFixedByColumn(*Columns, CurrentColumn, CurrentRow, false)) return;
        CommitEdit();
        // No record file is kept for a package document: reverting gives the
        // initial value, as for an item without a record.
        const std::string value = id == CM_ENTRY_CLEAR
                                      ? std::string()
                                      : std::string(Columns->GetInitialValue(CurrentColumn, CurrentRow, true));
        Columns->SetFlags(CurrentColumn, kElementChanged, true, true);
        Item->flags |= ITEM_CHANGED;
        if (id == CM_ENTRY_CLEAR) Item->flags &= ~ITEM_AS_LOADED;
        Columns->SetCell(CurrentColumn, CurrentRow, value, true);
    } else {
        CommitEdit();
        for (int r = MarkCount - 1; r >= 0; --r) {
            if (!IsMarked(Marks, r)) continue;
            for (int c = 0; c < ColumnCount; ++c)
                Columns->SetCell(
                    c, r, id == CM_ENTRY_CLEAR ? std::string() : std::string(Columns->GetInitialValue(c, r, true)),
                    true);
        }
        if (id == CM_ENTRY_CLEAR) ResetElementValues(*Columns);
        Item->flags |= ITEM_CHANGED;
        if (id == CM_ENTRY_CLEAR) Item->flags &= ~ITEM_AS_LOADED;
    }
    ScrollToCurrent(false);
    if (IsCreated()) Invalidate(false);
}

// CommandEnable lists the same ids, so both have to be changed together. Ids without a case go to
// the base class, among them the database commands that CommandEnable greys.
bool TAWinMain::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case 2100:
            CmRowInsert();
            return true;
        case 2080:
            CmRowDelete();
            return true;
        case 5060:
            CmRowUp();
            return true;
        case 5050:
            CmRowDown();
            return true;
        case 5100:
            CmRowCopy();
            return true;
        case 5110:
            CmRowPaste();
            return true;
        case 2070:
            CmAutoColumnWidth();
            return true;
        case 2090:
            CmColumnDisplay();
            return true;
        case CM_ENTRY_SELECT:
            CmSelect();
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

void TAWinMain::CommandEnable(qrx::CommandEnabler& ce) {
    // Guards the uses of Item and Columns below: it comes first in the conditions, so nothing is
    // read without a current cell.
    const bool has = Item && CurrentColumn >= 0 && CurrentRow >= 0;
    const bool canWrite = Owner->CanEdit(true);
    const bool common = Owner->Design() && Item && (Item->flags & ITEM_LINKED);
    const int32_t f = has ? Columns->GetFlags(CurrentColumn, true) : 0;
    switch (ce.Id()) {
        case 2100:
        case 2080:
        case 5060:
        case 5050:
        case 5100:
            ce.Enable(has && canWrite);
            return;
        case 5110: {
            const unsigned format = EntryRowsClipboardFormat();
            ce.Enable(has && canWrite && !common && format && qrx::IsClipboardFormatAvailable(format));
            return;
        }
        case 2070:
        case 2090:
            ce.Enable(has);
            return;
        case CM_ENTRY_SELECT:
            ce.Enable(has && canWrite && !common && !(Item->flags & ITEM_PROTECTED) && (f & 0x1));
            return;
        case CM_ENTRY_DB_IMPORT:
            // Greyed while the engine has no external-database window.
            ce.Enable(has && GetDbImportWindow().open && canWrite && !common && !(Item->flags & ITEM_PROTECTED));
            return;
        case CM_ENTRY_DB_ADD:
            ce.Enable(has && canWrite && !(Item->flags & ITEM_PROTECTED) &&
                      ((Item->flags & ITEM_DBLINK) || (f & COL_DBLINK)));
            return;
        // Unlike CM_ENTRY_DB_IMPORT, this one also needs a database link on the item or the
        // current column.
        case CM_ENTRY_DB_IMPORT_TOOL:
            ce.Enable(has && GetDbImportWindow().open && canWrite && !common && !(Item->flags & ITEM_PROTECTED) &&
                      ((Item->flags & ITEM_DBLINK) || (f & COL_DBLINK)));
            return;
        case CM_ENTRY_DATE:
            ce.Enable(has && canWrite && !Owner->Design() && !IsCellProtected(CurrentColumn, CurrentRow));
            return;
        case CM_ENTRY_LONG_EDIT:
            ce.Enable(has && Owner->CanEdit(false) && !(f & COL_HIDDEN) &&
                      !AttrHasInputOption(Columns->GetAttr(CurrentColumn, true), 'S'));
            return;
        case CM_ENTRY_SEL_ALL:
        case CM_ENTRY_SEL_NONE:
            ce.Enable(has && Owner->CanEdit(false));
            return;
        default:
            return;
    }
}

void TAWinMain::OnCommandEnable(qrx::CommandEnabler& ce) {
    CommandEnable(ce);
    if (!ce.Handled()) TWindowX::OnCommandEnable(ce);
}
