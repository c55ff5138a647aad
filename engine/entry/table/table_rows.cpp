/*
 * Applies whole-row edits across the columns of a table item and works out cursor and scroll
 * positions as plain arithmetic on widths and flags. Row edits are steered by a mark vector in
 * which bit 0 selects a row; when MarkEnd finds none, delete and copy fall back on the current
 * row. A move gathers the marked rows by building a new order for a window, rewrites each column
 * through it and then shifts the marks to match. A paste reads its records before it touches the
 * table, so that InsertGridRow can make room in one step.
 */
#include "engine/entry/table/table_rows.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/common/items/items.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "platform/cp932.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/winpath.h"

// A setting of 12000 is cut to 9999, while 0 stays 0 and gives a grid without rows.
int GridRowCount(int rowSetting) {
    if (rowSetting < 0) return kGridMaxRows;
    return std::min(rowSetting, kGridMaxRows);
}

// Searches from the back, so marks {1, 0, 1, 0} give 3. A row holding only the saved mark (value
// 2) does not count.
int MarkEnd(const RowMarks& marks) {
    for (int r = int(marks.size()); r > 0; --r)
        if (marks[size_t(r - 1)] & 1) return r;
    return 0;
}

// A row outside the vector counts as unmarked, which lets Split ask about rows the vector does not
// reach.
bool IsMarked(const RowMarks& marks, int row) {
    return row >= 0 && size_t(row) < marks.size() && (marks[size_t(row)] & 1);
}

void ResetElementValues(Tarrys& t) {
    for (int c = 0; c < t.ColumnCount(); ++c) {
        if (!(t.GetFlags(c, false) & COL_RESETS)) continue;
        const int listed = t.GetIntListCount(c, false);
        // A list limits the reset to the rows it names; without one, the rows from 0 up to the
        // initial count are reset.
        if (listed > 0) {
            for (int j = 0; j < listed; ++j) {
                const int r = t.GetIntListItem(c, j, false);
                if (r >= 0) t.SetCell(c, r, t.GetInitialValue(c, r, false), false);
            }
        } else {
            const int n = t.GetInitialCount(c, false);
            for (int r = 0; r < n; ++r) t.SetCell(c, r, t.GetInitialValue(c, r, false), false);
        }
    }
}

// The column is a display position here, while ResetElementValues walks the stored columns.
bool IsFixedByColumn(const Tarrys& t, int column, int row, bool emptyListFixesAll) {
    if (!(t.GetFlags(column, true) & COL_RESETS)) return false;
    const int n = t.GetIntListCount(column, true);
    if (n == 0) return emptyListFixesAll;
    for (int j = 0; j < n; ++j)
        if (t.GetIntListItem(column, j, true) == row) return true;
    return false;
}

bool InsertGridRow(Tarrys& t, int row, int rowCount, int count) {
    // Inserting at rowCount itself is refused, so this cannot append. A count of 0 passes and only
    // pads the shorter columns.
    if (row < 0 || row >= rowCount || count < 0 || count > kItemMaxRows) return false;
    // The whole insert is refused when any column would pass the limit.
    for (const Tarry& c : t.columns)
        if (std::max(c.cells.size(), size_t(row)) + size_t(count) > size_t(kItemMaxRows)) return false;
    for (Tarry& c : t.columns) {
        // begin() + row must not lie past the end of a short column. With 2 cells, row 5 and count
        // 3 the column is padded to 5 and ends with 8, the same sum the limit check used.
        c.cells.GrowTo(size_t(row));
        c.cells.insert(c.cells.begin() + row, size_t(count), Tstr());
    }
    return true;
}

void DeleteGridRows(Tarrys& t, const RowMarks& marks, int current) {
    const int end = MarkEnd(marks);
    if (end == 0) {
        if (current >= 0) t.DeleteRow(current);
        return;
    }
    // Goes from the bottom up because a delete shifts the rows below it. With rows 2 and 4 marked,
    // deleting 2 first would leave the old row 4 at index 3.
    for (int r = end - 1; r >= 0; --r)
        if (marks[size_t(r)] & 1) t.DeleteRow(r);
}

namespace {

// Rows s..e (inclusive) of every column rewritten in the order given.
void Reorder(Tarrys& t, int s, const std::vector<int>& order) {
    // A column is read completely before it is written, since source and target rows overlap:
    // order {2, 1} from row 1 would otherwise lose the old row 1.
    std::vector<Tstr> texts(order.size());
    for (int c = 0; c < t.ColumnCount(); ++c) {
        for (size_t i = 0; i < order.size(); ++i) texts[i] = t.GetCell(c, order[i], false);
        for (size_t i = 0; i < order.size(); ++i) t.SetCell(c, s + int(i), texts[i], false);
    }
}

struct MarkedWindow {
    std::vector<int> marked, unmarked;
};

// Rows are taken in ascending order, so both groups keep their inner order after a move.
MarkedWindow Split(const RowMarks& marks, int s, int e) {
    MarkedWindow w;
    for (int r = s; r <= e; ++r) (IsMarked(marks, r) ? w.marked : w.unmarked).push_back(r);
    return w;
}

void MarkRange(RowMarks& marks, int s, int e, int from, int to) {
    for (int r = s; r <= e && size_t(r) < marks.size(); ++r) {
        const bool on = r >= from && r <= to;
        // Only bit 0 changes; a value of 3 outside the new block becomes 2 and keeps its saved
        // mark.
        marks[size_t(r)] = static_cast<unsigned char>((marks[size_t(r)] & ~1) | (on ? 1 : 0));
    }
}

}  // namespace

int MoveMarkedRowsUp(Tarrys& t, RowMarks& marks, int rowCount) {
    const int end = std::min(MarkEnd(marks), rowCount);
    if (end == 0) return -1;
    int f = 0;
    while (!IsMarked(marks, f)) ++f;
    const int l = end - 1;
    // The window starts one row above the first mark. Marks on 2 and 4 give window 1..4 and order
    // {2, 4, 1, 3}, so the marked rows close their gap and land on 1 and 2.
    const int s = std::max(f - 1, 0), e = l;
    MarkedWindow w = Split(marks, s, e);
    // Happens when a solid block already starts at row 0.
    if (w.unmarked.empty()) return -1;
    const int n = int(w.marked.size());
    std::vector<int> order = w.marked;
    order.insert(order.end(), w.unmarked.begin(), w.unmarked.end());
    Reorder(t, s, order);
    MarkRange(marks, s, e, s, s + n - 1);
    return s;
}

int MoveMarkedRowsDown(Tarrys& t, RowMarks& marks, int rowCount) {
    const int end = std::min(MarkEnd(marks), rowCount);
    if (end == 0) return -1;
    int f = 0;
    while (!IsMarked(marks, f)) ++f;
    const int l = end - 1;
    // One row below the last mark joins the window, capped at the last row: with 10 rows, l = 4
    // gives e = 5 and l = 9 gives e = 9.
    const int e = std::min(l + 2, rowCount) - 1;
    MarkedWindow w = Split(marks, f, e);
    if (w.unmarked.empty()) return -1;
    const int n = int(w.marked.size());
    std::vector<int> order = w.unmarked;
    // The marked rows go last here. Marks on 2 and 4 give order {3, 5, 2, 4}, and the marks end up
    // on 4 and 5.
    order.insert(order.end(), w.marked.begin(), w.marked.end());
    Reorder(t, f, order);
    MarkRange(marks, f, e, e - n + 1, e);
    return e;
}

void WriteRowCopy(FILE* out, const Tarrys& t, const RowMarks& marks, int current) {
    const int n = t.DisplayCount();
    CsvRecord record(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) record[size_t(c)] = t.GetName(c, true);
    CsvWriteRecord(out, record);
    auto row = [&](int r) {
        for (int c = 0; c < n; ++c) record[size_t(c)] = t.GetCell(c, r, true);
        CsvWriteRecord(out, record);
    };
    const int end = MarkEnd(marks);
    // Without marks and with a negative current row, the file holds just the header record.
    if (end == 0) {
        if (current >= 0) row(current);
        return;
    }
    for (int r = 0; r < end; ++r)
        if (marks[size_t(r)] & 1) row(r);
}

bool RowHeaderMatches(const Tarrys& t, const CsvRecord& header, int width) {
    // The header may be narrower than the table but not wider: three names can match a table of
    // five columns.
    if (width < 0 || int(header.size()) != width || width > t.DisplayCount()) return false;
    for (int c = 0; c < width; ++c)
        if (header[size_t(c)] != std::string_view(t.GetName(c, true))) return false;
    return true;
}

int PasteGridRows(Tkdat& item, CsvBuffers& buffers, FILE* in, int width, int row, int rowCount, PasteMode mode,
                  RowMarks* marks) {
    Tarrys& t = item.table;
    width = std::min(width, t.DisplayCount());
    if (row < 0 || row >= rowCount) return 0;
    // Read first: an insert makes room for all of them at once, or for none.
    std::vector<CsvRecord> records;
    CsvRecord record;
    // The room is tested first, so no record is read in vain: at row 7 of 10, at most three are
    // taken.
    while (int(records.size()) < rowCount - row && CsvReadRecord(buffers, in, &record) == 0)
        records.push_back(std::move(record));
    if (records.empty()) return 0;
    if (mode == PasteMode::Insert && !InsertGridRow(t, row, rowCount, int(records.size()))) return -1;
    for (size_t i = 0; i < records.size(); ++i) {
        const int r = row + int(i);
        for (int c = 0; c < width; ++c) {
            // A record shorter than width still writes its missing cells, as empty text, so old
            // contents do not show through in overwrite mode.
            t.SetCell(c, r, c < int(records[i].size()) ? std::string_view(records[i][size_t(c)]) : std::string_view(),
                      true);
            item.ApplyWidthFormat(c, r);
        }
        if (marks && size_t(r) < marks->size()) (*marks)[size_t(r)] |= 1;
    }
    return int(records.size());
}

std::string EncodeRowBlock(std::string_view path) {
    // Cutting at kRowBlockSize - 1 leaves room for a NUL, without which DecodeRowBlock would
    // reject the block.
    std::string block(path.substr(0, qrx::SafeCutLength(path, kRowBlockSize - 1)));
    block.resize(kRowBlockSize, '\0');
    return block;
}

std::optional<std::string> DecodeRowBlock(std::string_view bytes) {
    const std::string_view field = bytes.substr(0, std::min(bytes.size(), kRowBlockSize));
    const size_t nul = field.find('\0');
    // A NUL in first place means an empty path and is refused too.
    if (nul == std::string_view::npos || nul == 0) return std::nullopt;
    return std::string(field.substr(0, nul));
}

bool RowCopyFileAcceptable(const std::string& winPath) {
    if (winPath.empty()) return false;
    const std::string given = qrx::ToLinuxPath(winPath);
    if (std::filesystem::path(given).filename() != kRowCopyFileName) return false;
    // A file of its own at the name (no link), inside the temporary folder
    // however the folders on the way are spelt.
    struct stat st;
    return qrx::StatWalked(given, st, qrx::LastLink::Keep) && S_ISREG(st.st_mode) &&
           qrx::LiesBelow(given, qrx::LastLink::Keep, qrx::ToLinuxPath(qrx::TempFolder()));
}

// ---- cursor and scrolling

int DrawnWidth(int width) { return width > 5 ? width : 5; }

// Widths {80, 0, 40} put column 2 at 85, because the zero width is drawn as 5. A column past the
// end gives the total width.
int ColumnLeft(const std::vector<int>& widths, int column) {
    int x = 0;
    for (int c = 0; c < column && c < int(widths.size()); ++c) x += DrawnWidth(widths[size_t(c)]);
    return x;
}

int StepShownColumn(const std::vector<int32_t>& flags, int from, int step, int n) {
    int c = from;
    for (int i = 0; i < n; ++i) {
        // Steps before it tests, so the starting column never counts. With only column 1 hidden,
        // one step right from 0 gives 2.
        do {
            c += step;
            if (c < 0 || c >= int(flags.size())) return -1;
        } while (flags[size_t(c)] & COL_TABLE_HIDDEN);
    }
    return c;
}

int ShownColumnFor(const std::vector<int32_t>& flags, int column) {
    const int n = int(flags.size());
    if (n == 0) return -1;
    column = std::clamp(column, 0, n - 1);
    if (!(flags[size_t(column)] & COL_TABLE_HIDDEN)) return column;
    for (int c = column + 1; c < n; ++c)
        if (!(flags[size_t(c)] & COL_TABLE_HIDDEN)) return c;
    for (int c = column - 1; c >= 0; --c)
        if (!(flags[size_t(c)] & COL_TABLE_HIDDEN)) return c;
    // With every column hidden, the clamped column is returned although it is hidden.
    return column;
}

int ScrollXForColumn(const std::vector<int>& widths, int column, int scrollX, int clientWidth) {
    if (column < 0 || column >= int(widths.size())) return scrollX;
    const int left = ColumnLeft(widths, column);
    if (left < scrollX) return left;
    if (left + DrawnWidth(widths[size_t(column)]) <= scrollX + clientWidth) return scrollX;
    // Collects columns leftwards while they fit. For widths {100, 100, 100}, column 2 and a view
    // of 250, columns 2 and 1 fit and the result is 100. A column wider than the view is aligned
    // at its own left edge.
    int total = 0, leftmost = column;
    for (int k = column; k >= 0; --k) {
        const int w = DrawnWidth(widths[size_t(k)]);
        if (total + w >= clientWidth) break;
        total += w;
        leftmost = k;
    }
    return ColumnLeft(widths, leftmost);
}

int TopRowForRow(int row, int top, int visible) {
    if (row < top) return row;
    // Row 12 in a view of 10 rows from top 0 gives 3, which puts it on the last visible line.
    if (row >= top + visible) return std::max(0, row - visible + 1);
    return top;
}

int SnapScrollX(const std::vector<int>& widths, int target) {
    int x = 0;
    // The last column is left out of the loop, so widths {100, 50, 80} give 100 for target 130 and
    // at most 150 for a larger one.
    for (int k = 0; k + 1 < int(widths.size()); ++k) {
        const int next = x + DrawnWidth(widths[size_t(k)]);
        if (next > target) break;
        x = next;
    }
    return x;
}
