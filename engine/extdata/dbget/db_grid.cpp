/*
 * Paints the records of a table as rows of cells and turns mouse, key and scroll bar input into
 * cursor moves, record marks and column widths. TDBWin lays out four child windows; the cell
 * window holds the row and column counts, the widths and the scroll position, and the header and
 * row strip ask it for them or are told by it. Scrolling goes through TDBScroller::ScrollTo, which
 * clamps the position and hands it to both strips. Choosing a row only changes a bit in the
 * table's recordMarks, so cells and strip must then be repainted. After the records change, Reload
 * has to run, because the counts and the cursor are copies.
 */
#include "engine/extdata/dbget/db_grid.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/image_dc.h"
#include "platform/msgbox.h"
#include "platform/ui/cursor.h"

using namespace qrx;

namespace {

constexpr ColorRef kLightGrey = Rgb(0xC0, 0xC0, 0xC0);
constexpr ColorRef kGrey = Rgb(0x80, 0x80, 0x80);
constexpr ColorRef kPurple = Rgb(0x90, 0, 0x90);
constexpr ColorRef kGreen = Rgb(0, 0x80, 0);
constexpr ColorRef kBlue = Rgb(0, 0, 0xFF);
constexpr ColorRef kWhite = Rgb(0xFF, 0xFF, 0xFF);
constexpr ColorRef kBlack = 0;
constexpr ColorRef kWorkspace = Rgb(0xAB, 0xAB, 0xAB);  // the desktop's application workspace
// Must agree with the 5 in ShownWidth: a stored width at or below this, negative ones included, is
// shown as a strip this wide.
constexpr int kCollapsed = 5;

// The widest a fitted column may get, four fifths of the screen: 1536 pixels on a screen 1920
// wide.
int FitLimit() { return ScreenSize().cx * 4 / 5; }

void Line(Dc& dc, int x0, int y0, int x1, int y1, ColorRef c, int width = 1) {
    const Pen old = dc.SelectPen(Pen::Solid(c, width));
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
    dc.SelectPen(old);
}

// Empty or inverted rectangles are dropped, so PaintCells can ask for the area right of the grid
// even when the grid reaches past the window.
void Fill(Dc& dc, int l, int t, int r, int b, ColorRef c) {
    if (r > l && b > t) dc.FillRect(Rect{l, t, r, b}, Brush::Solid(c));
}

}  // namespace

namespace {

// Widths of the characters of one font, measured once each: fitting a large
// table measures a million cells, and a text is as wide as its characters.
class CharWidths {
public:
    explicit CharWidths(const LogFont& font) : font_(font), dc_(1, 1) { dc_.SelectFont(font); }
    const LogFont& Font() const { return font_; }
    // Adds up the cached widths character by character, taking two-byte characters whole. A lead
    // byte cut off at the end of the text counts as one byte, so the loop never reads past the end
    // and always advances.
    int Width(std::string_view text) {
        int w = 0;
        for (size_t i = 0; i < text.size();) {
            size_t n = qrx::CharLenAt(text, i);
            if (n == 0 || i + n > text.size()) n = 1;
            // The cache key is the character's bytes, lead byte high: 0x82 0xA0 becomes 0x82A0.
            // Single bytes stay at 0xFF or below, so the two kinds do not collide.
            const unsigned code = n == 2 ? (unsigned(uint8_t(text[i])) << 8) | uint8_t(text[i + 1]) : uint8_t(text[i]);
            auto it = widths_.find(code);
            if (it == widths_.end()) it = widths_.emplace(code, dc_.GetTextExtent(text.substr(i, n)).cx).first;
            w += it->second;
            i += n;
        }
        return w;
    }

private:
    LogFont font_;
    ImageDc dc_;
    std::unordered_map<unsigned, int> widths_;
};

// One cache per distinct font, kept until the program ends. The entries are held by pointer so
// that a reference handed out earlier stays valid when the vector grows.
CharWidths& WidthsFor(const LogFont& font) {
    static std::vector<std::unique_ptr<CharWidths>> all;
    for (auto& w : all)
        if (w->Font() == font) return *w;
    all.push_back(std::make_unique<CharWidths>(font));
    return *all.back();
}

}  // namespace

int DbGridTextWidth(const LogFont& font, std::string_view text) { return WidthsFor(font).Width(text); }

// ---- scrollers

void TDBScroller::SetRanges(int xRange, int yRange) {
    xRange_ = std::max(0, xRange);
    yRange_ = std::max(0, yRange);
    // Clamps the old position to the new ranges: after rows are deleted or columns narrowed, the
    // view would otherwise stand past the end.
    ScrollTo(std::min(x_, xRange_), std::min(y_, yRange_));
}

// Moves the view and tells the scroll bars and strips. Before the cell window exists only the
// numbers are stored. The strips are told even when nothing moved, which brings them back in line;
// the cells are repainted only on a real move.
void TDBScroller::ScrollTo(int x, int y) {
    const bool keepX = x <= -10000, keepY = y <= -10000;
    const int nx = keepX ? x_ : std::clamp(x, 0, xRange_);
    const int ny = keepY ? y_ : std::clamp(y, 0, yRange_);
    const bool moved = nx != x_ || ny != y_;
    x_ = nx;
    y_ = ny;
    if (!cells_.IsCreated()) return;
    cells_.SetScrollPos(SB_HORZ, x_);
    cells_.SetScrollPos(SB_VERT, y_);
    if (!keepX && !keepY) {
        if (TDBWinHRuler* header = cells_.grid_->Header()) header->SetScrollX(x_);
        if (TDBWinVRuler* strip = cells_.grid_->RowStrip()) strip->SetScrollRow(y_);
    }
    if (moved) cells_.Invalidate(false);
}

void TDBScroller::ScrollBy(int dx, int dy) { ScrollTo(x_ + dx, y_ + dy); }

// Works out a target in pixels, then snaps it down to a column edge. With columns starting at 0,
// 100 and 180 and the view at 100, a step left aims at 99 and lands on 0; a step right aims
// straight at 180.
void TDBScroller::HScroll(unsigned code, int thumb) {
    int target = x_;
    switch (code) {
        case SB_LINELEFT:
            target = x_ - 1;
            break;
        case SB_LINERIGHT:
            // Runs one past the last column, where ColumnLeft gives the total width, so a target
            // is found from the last column too; the snapping below brings it back to that
            // column's edge.
            for (int c = 0; c <= cells_.ColumnCount(); ++c)
                if (cells_.ColumnLeft(c) > x_) {
                    target = cells_.ColumnLeft(c);
                    break;
                }
            break;
        case SB_PAGELEFT:
            target = x_ - cells_.GetClientRect().Width();
            break;
        case SB_PAGERIGHT:
            target = x_ + cells_.GetClientRect().Width();
            break;
        case SB_TOP:
            target = 0;
            break;
        case SB_BOTTOM:
            target = 30000;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            target = thumb;
            break;
        default:
            return;
    }
    // Always at a column's left edge, never past the last column's.
    const int last = std::max(0, cells_.ColumnCount() - 1);
    int snapped = 0;
    for (int c = 0; c <= last; ++c)
        if (cells_.ColumnLeft(c) <= target) snapped = cells_.ColumnLeft(c);
    ScrollTo(std::max(0, snapped), y_);
}

void TDBScroller::VScroll(unsigned code, int thumb) {
    // At least 1, so that paging still moves when the window is lower than one row.
    const int page = std::max(1, cells_.VisibleRows());
    int target = y_;
    switch (code) {
        case SB_LINEUP:
            target = y_ - 1;
            break;
        case SB_LINEDOWN:
            target = y_ + 1;
            break;
        case SB_PAGEUP:
            target = y_ - page;
            break;
        case SB_PAGEDOWN:
            target = y_ + page;
            break;
        case SB_TOP:
            target = 0;
            break;
        case SB_BOTTOM:
            target = yRange_;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            target = thumb;
            break;
        default:
            return;
    }
    ScrollTo(x_, target);
}

void TDBVScroller::ScrollTo(int row, bool pressed) {
    // Goes through the cells' scroller, which calls the strip's SetScrollRow again; that call ends
    // at once because the strip has already stored the row.
    if (pressed) cells_.Scroller().ScrollTo(cells_.Scroller().X(), row);
}

// ---- cells

TDBWinMain::TDBWinMain(TDBWin* parent, DB_LIB* db) : TWindowX(parent), grid_(parent), db_(db), scroller_(*this) {
    SetClassName("TDBWinMain");
    Attr().style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL;
    // Runs while TDBWin is still being constructed: its header and strip pointers are not set yet.
    // Nothing called from here may reach RepaintStrips or ScrollTo, so the fitting waits for
    // SetupWindow.
    CountColumns(true);
    ComputeColumnWidths();
}

TDBWinMain::~TDBWinMain() = default;

void TDBWinMain::CountColumns(bool tell) {
    columns_ = db_ ? int(db_->header.size()) : 0;
    if (columns_ > kDbGridMaxColumns) {
        if (tell)
            AppMessageBox(GetTopLevel(Handle()) ? GetTopLevel(Handle()) : 0,
                          SJ("CSV ﾌｧｲﾙの要素数が 100を越えました\n100 以降は切り捨てられます。").c_str(), nullptr,
                          MB_OK);
        // The cap is also the size of widths_, so every loop over columns_ stays inside that
        // array.
        columns_ = kDbGridMaxColumns;
    }
    rows_ = db_ ? std::max(0, db_->rowCount) : 0;
}

// Gives all the column slots a starting width, six row heights or the width of a numbered title if
// that is more. It overwrites the negative widths of collapsed columns, so calling it opens them
// again.
void TDBWinMain::ComputeColumnWidths() {
    // The floor of 8 also keeps the row height from being zero, which other methods divide by.
    h_ = std::max(GetUiLineHeight(), 8);
    rowNumberWidth_ = DbGridTextWidth(GetUiBoldFont(), "9999") + 8;
    for (int n = 1; n <= kDbGridMaxColumns; ++n) {
        const int text = DbGridTextWidth(GetUiBoldFont(), SJ("項目-") + std::to_string(n)) + 7;
        widths_[size_t(n - 1)] = std::max(6 * h_, text);
    }
}

// Sums shown widths, not stored ones, so collapsed columns count as 5. A column number past the
// end gives the total width of the grid.
int TDBWinMain::ColumnLeft(int c) const {
    int x = 0;
    for (int i = 0; i < c && i < columns_; ++i) x += ShownWidth(i);
    return x;
}

bool TDBWinMain::IsChosen(int row) const {
    return db_ && row >= 0 && size_t(row) < db_->recordMarks.size() && (db_->recordMarks[size_t(row)] & DB_MARK);
}

bool TDBWinMain::SingleSelect() const { return grid_->SingleSelect(); }

// Counts whole rows only; a row cut off at the bottom edge is not included.
int TDBWinMain::VisibleRows() const { return IsCreated() ? GetClientRect().Height() / h_ : 0; }

// Turns a client y into a record number: with rows 20 high and row 10 on top, y = 45 gives 2 + 10
// = 12. Points above the cells or below the last record give -1, which the mouse handlers take as
// no row.
int TDBWinMain::RowAt(int y) const {
    if (y < 0) return -1;
    const int row = y / h_ + scroller_.Y();
    return row < rows_ ? row : -1;
}

// Takes up a changed table: recounts, puts the cursor and view back to the start, drops a running
// drag and fits the columns afresh. In single selection the first record is marked, because there
// the marked row is the cursor.
void TDBWinMain::Reload() {
    CountColumns(true);
    cursor_ = 0;
    if (db_) {
        db_->currentRecord = 0;
        if (SingleSelect() && rows_ > 0 && !db_->recordMarks.empty()) db_->recordMarks[0] |= DB_MARK;
    }
    anchor_ = last_ = -1;
    if (IsCreated()) {
        ComputeColumnWidths();
        FitColumns();
        scroller_.ScrollTo(0, 0);
    }
    Invalidate();
    RepaintStrips();
    // Comes last, so that the listener finds the new counts and position in place.
    if (grid_) grid_->Reloaded();
}

// Sets each open column to the width of its title, then widens it to its longest cell, up to
// FitLimit. It reads every row, not just the visible ones, so it costs time on a large table.
// Collapsed columns have negative widths and are left alone.
void TDBWinMain::FitColumns() {
    const int limit = FitLimit();
    for (int c = 0; c < columns_; ++c)
        if (widths_[size_t(c)] > 0)
            widths_[size_t(c)] = std::min(DbGridTextWidth(GetUiBoldFont(), db_->header[size_t(c)]) + 5, limit);
    if (db_ && db_->IsOpen()) {
        CharWidths& widths = WidthsFor(GetUiFont());
        CsvRecord record;
        for (int r = 0; r < rows_; ++r) {
            // A record that cannot be read adds nothing to the widths; the others still count.
            if (db_->ReadRecord(r, record) != 0) continue;
            for (int c = 0; c < columns_ && size_t(c) < record.size(); ++c) {
                if (widths_[size_t(c)] < 0 || record[size_t(c)].empty()) continue;
                // The margin grows with the row height: for rows 20 high it is (20 / 4) * 2 + 7 =
                // 17, so a text of 83 pixels needs a column of 100.
                const int need = std::min(widths.Width(record[size_t(c)]) + (h_ / 4) * 2 + 7, limit);
                widths_[size_t(c)] = std::max(widths_[size_t(c)], need);
            }
        }
    }
    UpdateScrollRanges();
    Invalidate();
    RepaintStrips();
}

void TDBWinMain::UpdateScrollRanges() {
    int xRange = 0;
    // Leaves out the last column, so the range ends at that column's left edge, the furthest
    // position HScroll snaps to.
    for (int c = 0; c + 1 < columns_; ++c) xRange += ShownWidth(c);
    const int height = IsCreated() ? GetClientRect().Height() : 0;
    const int over = rows_ * h_ - height;
    // Rounds up so the last row can be shown whole: 100 rows of 20 in a height of 450 leave 1550
    // over, giving 78, and the remaining 22 rows take 440.
    const int yRange = over > 0 ? (over + h_ - 1) / h_ : 0;
    if (IsCreated()) {
        SetScrollRange(SB_HORZ, 0, xRange);
        SetScrollRange(SB_VERT, 0, yRange);
        SetScrollPage(SB_HORZ, 0);
        SetScrollPage(SB_VERT, 0);
    }
    scroller_.SetRanges(xRange, yRange);
}

void TDBWinMain::RepaintStrips() {
    // The strips may not be created yet when the cells' own SetupWindow fits the columns, hence
    // the checks.
    if (grid_->Header() && grid_->Header()->IsCreated()) grid_->Header()->Invalidate();
    if (grid_->RowStrip() && grid_->RowStrip()->IsCreated()) grid_->RowStrip()->Invalidate();
}

// Copies each row's chosen bit into its saved bit. DragToRow restores from that copy the rows that
// a shrinking drag leaves.
void TDBWinMain::SaveChosen() {
    if (!db_) return;
    for (uint8_t& m : db_->recordMarks) m = uint8_t((m & ~DB_MARK_SAVED) | ((m & DB_MARK) ? DB_MARK_SAVED : 0));
}

// Establishes the rule of single selection, that the cursor's row and no other is marked;
// MoveCursor then keeps it.
void TDBWinMain::OnlyCursorChosen() {
    if (!db_) return;
    for (size_t i = 0; i < db_->recordMarks.size(); ++i)
        if (int(i) != cursor_) db_->recordMarks[i] &= uint8_t(~DB_MARK);
    if (cursor_ < rows_ && size_t(cursor_) < db_->recordMarks.size()) db_->recordMarks[size_t(cursor_)] |= DB_MARK;
    Invalidate();
    RepaintStrips();
}

// Clamps the row, so callers may pass one beyond either end, and scrolls just far enough to show
// it. In single selection the mark moves along: it is taken off the old row before cursor_
// changes.
void TDBWinMain::MoveCursor(int row) {
    if (rows_ <= 0 || !db_) return;
    row = std::clamp(row, 0, rows_ - 1);
    if (SingleSelect() && size_t(cursor_) < db_->recordMarks.size())
        db_->recordMarks[size_t(cursor_)] &= uint8_t(~DB_MARK);
    cursor_ = row;
    db_->currentRecord = row;
    if (SingleSelect() && size_t(row) < db_->recordMarks.size()) db_->recordMarks[size_t(row)] |= DB_MARK;
    const int v = VisibleRows();
    if (row < scroller_.Y())
        scroller_.ScrollTo(scroller_.X(), row);
    else if (v > 0 && row >= scroller_.Y() + v)
        scroller_.ScrollTo(scroller_.X(), std::max(0, row - v + 1));
    Invalidate(false);
    RepaintStrips();
}

void TDBWinMain::SetRow(int row) {
    if (!db_ || row < 0 || size_t(row) >= db_->recordMarks.size()) return;
    uint8_t& m = db_->recordMarks[size_t(row)];
    m = unchoosing_ ? uint8_t(m & ~DB_MARK) : uint8_t(m | DB_MARK);
}

// Starts a choosing gesture from the cells or the strip. In single selection MoveCursor has
// already done everything.
void TDBWinMain::PressRow(int row) {
    if (row < 0 || row >= rows_) return;
    MoveCursor(row);
    if (SingleSelect()) return;
    anchor_ = last_ = row;
    // Read before SetRow changes the row: a press on a chosen row makes the whole drag take marks
    // off, a press on an unchosen one makes it put them on.
    unchoosing_ = IsChosen(row);
    SetRow(row);
    // Taken after the pressed row has changed and before any drag, as the state that rows return
    // to when the drag draws back.
    SaveChosen();
    Invalidate(false);
    RepaintStrips();
}

// Extends or shrinks the drag to row e. Rows between the anchor and e get the gesture's mark; rows
// only in the previous span get their saved one back. With anchor 5 and last row 9, moving to 7
// sets 6 and 7 and restores 8 and 9. A point on no row leaves the span as it is.
void TDBWinMain::DragToRow(int e) {
    if (SingleSelect() || anchor_ < 0 || e == last_ || e < 0 || e >= rows_) return;
    auto inside = [](int r, int a, int b) { return r >= std::min(a, b) && r <= std::max(a, b); };
    // Covers the old and the new span together, so a pointer that jumps over rows or crosses the
    // anchor leaves none of them behind.
    for (int r = std::min({anchor_, last_, e}); r <= std::max({anchor_, last_, e}); ++r) {
        if (r == anchor_) continue;
        if (inside(r, anchor_, e)) {
            SetRow(r);
        } else if (inside(r, anchor_, last_)) {
            uint8_t& m = db_->recordMarks[size_t(r)];
            m = uint8_t((m & ~DB_MARK) | ((m & DB_MARK_SAVED) ? DB_MARK : 0));
        }
    }
    last_ = e;
    Invalidate(false);
    RepaintStrips();
}

void TDBWinMain::ReleaseDrag() { anchor_ = last_ = -1; }

void TDBWinMain::DoubleClickRow() {
    if (SingleSelect() || !db_ || rows_ <= 0) return;
    SaveChosen();
    // The first press of the double click has already switched the cursor's row, and its new state
    // is now given to all rows: on an unchosen row everything becomes chosen, on a chosen row
    // everything is cleared.
    const bool all = IsChosen(cursor_);
    for (uint8_t& m : db_->recordMarks) m = all ? uint8_t(m | DB_MARK) : uint8_t(m & ~DB_MARK);
    Invalidate(false);
    RepaintStrips();
}

// Works in two steps: while any row is chosen it only clears the marks, and the next call closes
// the window. In single selection it closes at once.
void TDBWinMain::ClearOrClose() {
    bool any = false;
    if (!SingleSelect() && db_)
        for (uint8_t m : db_->recordMarks) any = any || (m & DB_MARK);
    if (any) {
        SaveChosen();
        for (uint8_t& m : db_->recordMarks) m &= uint8_t(~DB_MARK);
        Invalidate(false);
        RepaintStrips();
        return;
    }
    // Posted, not sent, so the current mouse or key handler finishes before the window handles the
    // close.
    qrx::PostMessage(GetTopLevel(Handle()), WM_CLOSE);
}

void TDBWinMain::DeleteAtCursor() {
    if (!db_ || !grid_->DeleteAllowed()) return;
    if (AppMessageBox(GetTopLevel(Handle()), SJ("指定のＤＢ項目を削除します").c_str(), SJ("外部ＤＢ削除").c_str(),
                      MB_OKCANCEL) != IDOK)
        return;
    // Only an answer of 0 reloads the grid; otherwise rows, cursor and view stay as they were.
    if (db_->DeleteRecords(cursor_) == 0) Reload();
}

void TDBWinMain::EvKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    TWindowX::EvKeyDown(key, repeat, flags);
    // A repeat count of 0 is taken as one step.
    const int count = std::max(1u, repeat);
    const bool shift = KeyFlags() & kShiftHeld;
    switch (key) {
        case VK_DOWN:
        case VK_RETURN:
            // Switches the rows the cursor is about to leave: from row 3 with a count of 2, rows 3
            // and 4 change and the cursor ends on 5. Enter does this without Shift. The repaint
            // comes from MoveCursor, which therefore has to follow.
            if (!SingleSelect() && db_ && (shift || key == VK_RETURN)) {
                for (int r = cursor_; r < cursor_ + count && r < rows_; ++r)
                    if (size_t(r) < db_->recordMarks.size()) db_->recordMarks[size_t(r)] ^= DB_MARK;
            }
            MoveCursor(cursor_ + count);
            break;
        case VK_UP:
            if (!SingleSelect() && db_ && shift) {
                for (int r = cursor_; r > cursor_ - count && r >= 0; --r)
                    if (size_t(r) < db_->recordMarks.size()) db_->recordMarks[size_t(r)] ^= DB_MARK;
            }
            MoveCursor(cursor_ - count);
            break;
        case VK_ESCAPE:
            ClearOrClose();
            break;
        case VK_INSERT:
            FitColumns();
            break;
        case VK_DELETE:
            DeleteAtCursor();
            break;
        default:
            break;
    }
}

void TDBWinMain::EvKeyUp(unsigned key, unsigned repeat, unsigned flags) { TWindowX::EvKeyUp(key, repeat, flags); }

void TDBWinMain::SetupWindow() {
    TWindowX::SetupWindow();
    // PaintCells covers the whole client area itself, so erasing it first would only cause
    // flicker.
    SetNoBackground();
    ComputeColumnWidths();
    FitColumns();
}

void TDBWinMain::OnSize(unsigned sizeType, Size size) {
    TWindowX::OnSize(sizeType, size);
    // A minimized window has no useful height; ranges worked out from it would be wrong for the
    // restored window.
    if (sizeType != SIZE_MINIMIZED) UpdateScrollRanges();
}

void TDBWinMain::OnLButtonDown(unsigned, Point p) {
    // Takes the keyboard, so that the arrow keys go on from the row clicked.
    SetFocus();
    const int row = RowAt(p.y);
    if (row >= 0) PressRow(row);
}

void TDBWinMain::OnLButtonUp(unsigned, Point) { ReleaseDrag(); }

void TDBWinMain::OnLButtonDblClk(unsigned, Point p) {
    if (RowAt(p.y) >= 0) DoubleClickRow();
}

void TDBWinMain::OnMouseMove(unsigned keys, Point p) {
    if (keys & MK_LBUTTON) DragToRow(RowAt(p.y));
}

void TDBWinMain::OnRButtonDown(unsigned, Point) { ClearOrClose(); }

void TDBWinMain::OnHScroll(unsigned code, int pos, Hwnd) { scroller_.HScroll(code, pos); }
void TDBWinMain::OnVScroll(unsigned code, int pos, Hwnd) { scroller_.VScroll(code, pos); }

void TDBWinMain::OnPaint(Dc& dc, bool, const Rect&) { PaintCells(dc); }

// Draws from the top visible row down and from the first column across, skipping what lies outside
// the client area. Each record is read from the table as its row is drawn; r and y are kept after
// the loop to tell where the grid ended.
void TDBWinMain::PaintCells(Dc& dc) {
    const Rect client = GetClientRect();
    if (rows_ <= 0) {
        Fill(dc, 0, 0, client.right, client.bottom, kLightGrey);
        return;
    }
    dc.SelectFont(GetUiFont());
    dc.SetBkMode(TRANSPARENT);
    const int x0 = -scroller_.X();
    const int first = scroller_.Y();
    const int gridRight = x0 + ColumnLeft(columns_);
    CsvRecord record;
    int y = 0;
    int r = first;
    for (; r < rows_ && y < client.bottom; ++r, y += h_) {
        const bool haveRecord = db_->IsOpen() && db_->ReadRecord(r, record) == 0;
        // The record is reused from row to row; without this an unreadable row would show the
        // cells of the one above.
        if (!haveRecord) record.clear();
        const bool chosen = IsChosen(r);
        int x = x0;
        for (int c = 0; c < columns_ && x < client.right; ++c) {
            const int w = ShownWidth(c);
            if (x + w > 0) {
                Line(dc, x, y, x + w, y, kLightGrey);
                Line(dc, x, y + h_ - 1, x + w, y + h_ - 1, kLightGrey);
                Line(dc, x, y, x, y + h_, kLightGrey);
                Line(dc, x + w - 1, y, x + w - 1, y + h_, kLightGrey);
                if (widths_[size_t(c)] <= kCollapsed) {
                    Fill(dc, x + 1, y + 1, x + w - 1, y + h_ - 1, kWorkspace);
                } else {
                    // columnMarks may be shorter than the column count; columns beyond it count as
                    // not linked.
                    const bool linked = size_t(c) < db_->columnMarks.size() && db_->columnMarks[size_t(c)];
                    // The linked colour shows only on chosen rows, so purple marks the cells where
                    // a chosen record meets a linked column.
                    const ColorRef fill = !chosen ? kWhite : linked ? kPurple : kGrey;
                    dc.SetTextColor(chosen ? kWhite : kBlack);
                    const Brush brush = Brush::Solid(fill);
                    const std::string text = size_t(c) < record.size() ? record[size_t(c)] : std::string();
                    DrawCellButton(dc, x + 1, y + 1, w - 2, h_ - 2, &brush, false,
                                   text.empty() ? nullptr : text.c_str(), false);
                }
            }
            x += w;
        }
    }
    // The rest of the area, and the lines that close the grid.
    Fill(dc, gridRight, 0, client.right, client.bottom, kWorkspace);
    Fill(dc, 0, y, client.right, client.bottom, kWorkspace);
    Line(dc, gridRight, 0, gridRight, y, kLightGrey);
    Line(dc, gridRight + 1, 0, gridRight + 1, y, kBlack);
    // True only when the last record has been drawn; a grid that goes on below the window gets no
    // closing lines.
    if (r >= rows_) {
        Line(dc, x0, y + 1, gridRight, y + 1, kBlack, 3);
        Line(dc, x0, y + 3, gridRight, y + 3, kLightGrey);
    }
    // The frame is needed only in multiple selection, where the cursor can stand on an unchosen
    // row. A cursor scrolled off the top is skipped.
    if (!SingleSelect() && cursor_ >= first) {
        const int cy = (cursor_ - first) * h_;
        const Pen old = dc.SelectPen(Pen::Solid(kBlue, 3));
        const Brush oldBrush = dc.SelectBrush(Brush::Hollow());
        dc.Rectangle(x0 + 1, cy + 1, gridRight - 1, cy + h_ - 1);
        dc.SelectBrush(oldBrush);
        dc.SelectPen(old);
    }
}

// ---- header

TDBWinHRuler::TDBWinHRuler(TDBWin* parent, TDBWinMain* cells) : Window(parent), cells_(cells) {
    SetClassName("TDBWinHRuler");
}

void TDBWinHRuler::SetScrollX(int x) {
    if (x == x_) return;
    x_ = x;
    Invalidate();
}

// The hot zone is the last 5 pixels of a column: 95 to 99 for one 100 wide at the left edge. A
// collapsed column is 5 wide and so hot all over, which lets it be pulled open again.
int TDBWinHRuler::HotColumnAt(int x) const {
    for (int c = 0; c < cells_->ColumnCount(); ++c) {
        const int right = cells_->ColumnLeft(c) + cells_->ShownWidth(c) - x_;
        if (x >= right - 5 && x < right) return c;
    }
    return -1;
}

void TDBWinHRuler::OnPaint(Dc& dc, bool, const Rect&) {
    const Rect client = GetClientRect();
    Fill(dc, 0, 0, client.right, client.bottom, kLightGrey);
    DB_LIB* db = cells_->Db();
    if (!db) return;
    dc.SelectFont(GetUiBoldFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kWhite);
    const int h = cells_->RowHeight();
    int x = -x_;
    for (int c = 0; c < cells_->ColumnCount() && x < client.right; ++c) {
        const int w = cells_->ShownWidth(c);
        if (cells_->ColumnWidth(c) <= kCollapsed) {
            Fill(dc, x, 0, x + 3, h, kBlack);
        } else if (x + w > 0) {
            const bool linked = size_t(c) < db->columnMarks.size() && db->columnMarks[size_t(c)];
            const Brush brush = Brush::Solid(linked ? kPurple : kGreen);
            // Drawn 5 pixels short of the column, leaving room for the black divider in its last
            // 3.
            DrawCellButton(dc, x, 0, w - 5, h, &brush, false, db->header[size_t(c)].c_str(), false);
            Fill(dc, x + w - 3, 0, x + w, h, kBlack);
        }
        x += w;
    }
}

void TDBWinHRuler::DrawLine(int x) {
    TDBWinMain* main = cells_;
    if (!main->IsCreated() || x < 0) return;
    const Rect r = main->GetClientRect();
    // An inverted bar over the cells; drawn twice it is gone.
    main->InvalidateRect(Rect{x - 3, 0, x + 3, r.bottom}, false);
}

void TDBWinHRuler::OnLButtonDown(unsigned, Point p) {
    if (resizing_ >= 0) return;
    const int c = HotColumnAt(p.x);
    if (c < 0) return;
    resizing_ = c;
    // With the capture, moves and the release still arrive when the pointer leaves the low header.
    SetCapture();
    lineX_ = p.x;
    DrawLine(lineX_);
}

void TDBWinHRuler::OnMouseMove(unsigned, Point p) {
    // Returns before the cursor shape is looked at, so the sizing arrow stays for the whole drag.
    if (resizing_ >= 0) {
        DrawLine(lineX_);
        lineX_ = p.x;
        DrawLine(lineX_);
        return;
    }
    const int want = HotColumnAt(p.x) >= 0 ? IDC_SIZEWE : IDC_ARROW;
    if (want != shownCursor_) {
        shownCursor_ = want;
        SetCursor(want);
    }
}

void TDBWinHRuler::OnLButtonUp(unsigned, Point p) {
    if (resizing_ < 0) return;
    const int c = resizing_;
    resizing_ = -1;
    DrawLine(lineX_);
    lineX_ = -1;
    ReleaseCapture();
    // Converts the pointer to unscrolled pixels before taking off the column's left edge: x = 150
    // with 100 scrolled away and a left edge of 180 gives a width of 70.
    const int width = p.x + x_ - cells_->ColumnLeft(c);
    if (width < cells_->RowHeight()) {
        // Negating a second time would make the width positive and open the column.
        if (cells_->ColumnWidth(c) <= 0) return;  // already collapsed
        // Narrower than a row is high means collapse. The minus sign makes ShownWidth show the
        // strip and FitColumns pass the column over.
        cells_->SetColumnWidth(c, -cells_->ColumnWidth(c));
    } else {
        cells_->SetColumnWidth(c, width);
    }
    // The new width changes the horizontal range, and this may also pull the scroll position back.
    cells_->UpdateScrollRanges();
    cells_->Invalidate(false);
    Invalidate();
}

// ---- row strip and corner

TDBWinVRuler::TDBWinVRuler(TDBWin* parent, TDBWinMain* cells) : Window(parent), cells_(cells), scroller_(*cells) {
    SetClassName("TDBWinVRuler");
}

void TDBWinVRuler::SetScrollRow(int row) {
    if (row == row_) return;
    // Stored before the scroller is called, because with the strip pressed that call comes back
    // here through the cells; the test above then ends the round.
    row_ = row;
    scroller_.ScrollTo(row, pressed_);
    Invalidate();
}

void TDBWinVRuler::OnPaint(Dc& dc, bool, const Rect&) {
    const Rect client = GetClientRect();
    Fill(dc, 0, 0, client.right, client.bottom, kLightGrey);
    dc.SelectFont(GetUiBoldFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kWhite);
    const int h = cells_->RowHeight();
    // Starts at the cells' top row and uses their row height, which keeps each number beside its
    // record. Numbers shown count from 1, records from 0.
    for (int r = row_, y = 0; r < cells_->RowCount() && y < client.bottom; ++r, y += h) {
        char number[16];
        std::snprintf(number, sizeof number, "%4d", r + 1);
        const Brush brush = Brush::Solid(cells_->IsChosen(r) ? kPurple : kGrey);
        DrawCellButton(dc, 3, y, client.Width() - 5, h, &brush, false, number, false);
    }
}

void TDBWinVRuler::OnLButtonDown(unsigned, Point p) {
    pressed_ = true;
    // Keeps the drag going when the pointer leaves the narrow strip sideways.
    SetCapture();
    // The strip starts at the same height as the cells, so its y can be passed to RowAt unchanged.
    const int row = cells_->RowAt(p.y);
    if (row >= 0) cells_->PressRow(row);
}

void TDBWinVRuler::OnLButtonUp(unsigned, Point) {
    pressed_ = false;
    ReleaseCapture();
    cells_->ReleaseDrag();
}

void TDBWinVRuler::OnLButtonDblClk(unsigned, Point p) {
    if (cells_->RowAt(p.y) >= 0) cells_->DoubleClickRow();
}

void TDBWinVRuler::OnMouseMove(unsigned keys, Point p) {
    if (keys & MK_LBUTTON) cells_->DragToRow(cells_->RowAt(p.y));
}

TDBWinDmy::TDBWinDmy(TDBWin* parent) : Window(parent) {
    SetClassName("TDBWinDmy");
    SetBackgroundColor(kLightGrey);
}

// ---- container

TDBWin::TDBWin(Window* parent, DB_LIB* db, bool singleSelect) : Window(parent), singleSelect_(singleSelect) {
    SetClassName("TDBWin");
    // The cells come first, because the header and the strip are given a pointer to them.
    main_ = new TDBWinMain(this, db);
    header_ = new TDBWinHRuler(this, main_);
    strip_ = new TDBWinVRuler(this, main_);
    corner_ = new TDBWinDmy(this);
}

TDBWin::~TDBWin() = default;

void TDBWin::SetSingleSelect(bool on) {
    if (on == singleSelect_) return;
    singleSelect_ = on;
    // Turning single selection on drops all marks but the cursor's. Turning it off leaves the
    // marks as they are.
    if (on) main_->OnlyCursorChosen();
    main_->Invalidate();
}

// Places the children by the cells' own measures. The header shares its left edge with the cells
// and the strip its top, so client coordinates mean the same column or row in both.
void TDBWin::Layout() {
    if (!IsCreated()) return;
    const Rect r = GetClientRect();
    const int w0 = main_->RowNumberWidth(), h = main_->RowHeight();
    corner_->Move(0, 0, w0, h);
    header_->Move(w0, 0, r.Width(), h);
    strip_->Move(0, h, w0, std::max(0, r.Height() - h));
    main_->Move(w0, h, std::max(0, r.Width() - w0), std::max(0, r.Height() - h));
}

void TDBWin::SetupWindow() {
    Window::SetupWindow();
    Layout();
}

void TDBWin::OnSize(unsigned sizeType, Size size) {
    Window::OnSize(sizeType, size);
    Layout();
}

// Passes the focus on to the cells, where the keys are handled.
void TDBWin::OnSetFocus(Hwnd) {
    if (main_->IsCreated()) main_->SetFocus();
}

// Keys that reach the container itself get the same handling as those typed in the cells.
void TDBWin::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) { main_->EvKeyDown(key, repeat, flags); }
void TDBWin::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) { main_->EvKeyUp(key, repeat, flags); }
