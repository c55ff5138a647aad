// Column accessors, row editing, layout copy and name checks of the item
// model.
#include <algorithm>

#include "engine/common/items/items.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

namespace {

// Implements column lookup, cell and row editing, layout copying and name checks on the in-memory
// item model. A column argument is first resolved to a stored column, through the display order
// when asked, and a failed lookup turns reads into empty results and writes into no effect. Row
// operations instead walk the stored columns directly, so columns that are not displayed stay in
// step with the others. They change cells only; the row lists that steer resets have their own
// shift methods. The formula counting switch is one process-wide value shared by all tables.
bool g_formulaCounting = false;

// Accessors return references, so a missing column or row needs an empty string that outlives the
// call; a local one would dangle.
const Tstr& EmptyText() {
    static const Tstr empty;
    return empty;
}

// Stores text at row of a list, with the "past the end" rule of cells.
bool SetListText(TextList& list, int row, std::string_view text) {
    // A negative row must be refused before the cast to size_t, which would turn it into a huge
    // index.
    if (row < 0) return false;
    if (size_t(row) >= list.size()) {
        if (text.empty()) return true;
        if (row >= kItemMaxRows) return false;
        // Rows between the old end and the target become empty texts: storing at row 4 of a
        // 2-entry list grows it to 5, with entries 2 and 3 empty.
        list.GrowTo(size_t(row) + 1);
    }
    list[size_t(row)].assign(text);
    return true;
}

const Tstr& ListText(const TextList& list, int row) {
    return row >= 0 && size_t(row) < list.size() ? list[size_t(row)] : EmptyText();
}

void ShowNameError(qrx::Hwnd window, const char* utf8Text) {
    qrx::ShowMessageBox(window, qrx::SJ(utf8Text), qrx::SJ("Talvex : エラー"), qrx::MB_OK);
}

}  // namespace

// The setting stays until the next call, so a caller that turns it on must turn it off again, or
// later UsedRowCountNoEq calls on any table count formulas too.
void SetFormulaCountingSwitch(bool on) { g_formulaCounting = on; }
bool FormulaCountingSwitch() { return g_formulaCounting; }

// ---- column mapping ------------------------------------------------------------

int Tarrys::StoredIndex(int column, bool byDisplay) const {
    // Tested before the casts below, so negative columns never reach an unsigned comparison.
    if (column < 0) return -1;
    if (byDisplay) {
        if (size_t(column) >= order.size()) return -1;
        // With order {2, 0}, display position 0 becomes stored column 2 and position 1 becomes
        // stored column 0.
        column = order[size_t(column)];
    }
    // Also covers a display entry that names a column no longer there: it yields -1 rather than an
    // index outside the vector.
    return size_t(column) < columns.size() ? column : -1;
}

// The pointer goes straight into the columns vector, so adding or removing columns can invalidate
// it; use it at once and do not keep it.
Tarry* Tarrys::Column(int column, bool byDisplay) {
    int c = StoredIndex(column, byDisplay);
    return c < 0 ? nullptr : &columns[size_t(c)];
}

const Tarry* Tarrys::Column(int column, bool byDisplay) const {
    int c = StoredIndex(column, byDisplay);
    return c < 0 ? nullptr : &columns[size_t(c)];
}

// ---- accessors -------------------------------------------------------------------

int32_t Tarrys::GetFlags(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? c->flags : 0;
}

int32_t Tarrys::GetIntField(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? c->numberWidth : 0;
}

const Tstr& Tarrys::GetName(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? c->name : EmptyText();
}

// The result refers to the stored cell itself. Copy it before changing the table, since a write
// can overwrite or move that text.
const Tstr& Tarrys::GetCell(int column, int row, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? ListText(c->cells, row) : EmptyText();
}

int Tarrys::GetRowCount(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? int(c->cells.size()) : 0;
}

int Tarrys::UsedRowCount(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    if (!c) return 0;
    // Scans from the end, so empty cells between filled ones still count: "a", "", "b", "" gives
    // 3.
    for (size_t n = c->cells.size(); n > 0; --n)
        if (!c->cells[n - 1].empty()) return int(n);
    return 0;
}

int Tarrys::UsedRowCountNoEq(int column, bool byDisplay) const {
    if (g_formulaCounting) return UsedRowCount(column, byDisplay);
    const Tarry* c = Column(column, byDisplay);
    if (!c) return 0;
    for (size_t n = c->cells.size(); n > 0; --n) {
        const Tstr& s = c->cells[n - 1];
        // Formula cells are passed over only at the tail. For "5", "=X", "7", "=Y" the answer is
        // 3, because the scan stops at "7"; UsedRowCount would give 4.
        if (!s.empty() && s[0] != '=') return int(n);
    }
    return 0;
}

const Tstr& Tarrys::GetInitialValue(int column, int row, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? ListText(c->initials, row) : EmptyText();
}

int Tarrys::GetInitialCount(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? int(c->initials.size()) : 0;
}

const Tstr& Tarrys::GetAttr(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? c->attr : EmptyText();
}

const Tstr& Tarrys::GetComment(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? c->comment : EmptyText();
}

int Tarrys::GetIntListItem(int column, int index, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    // List entries are unsigned, so -1 can never be mistaken for a stored row number.
    if (!c || index < 0 || size_t(index) >= c->rowList.size()) return -1;
    return c->rowList[size_t(index)];
}

int Tarrys::GetIntListCount(int column, bool byDisplay) const {
    const Tarry* c = Column(column, byDisplay);
    return c ? int(c->rowList.size()) : 0;
}

// ---- setters ---------------------------------------------------------------------

bool Tarrys::SetCell(int column, int row, std::string_view text, bool byDisplay) {
    Tarry* c = Column(column, byDisplay);
    return c && SetListText(c->cells, row, text);
}

bool Tarrys::SetInitialValue(int column, int row, std::string_view text, bool byDisplay) {
    Tarry* c = Column(column, byDisplay);
    return c && SetListText(c->initials, row, text);
}

// The bits may combine several flags; those outside the mask keep their state.
void Tarrys::SetFlags(int column, int32_t bits, bool on, bool byDisplay) {
    if (Tarry* c = Column(column, byDisplay)) {
        if (on)
            c->flags |= bits;
        else
            c->flags &= ~bits;
    }
}

void Tarrys::SetName(int column, std::string_view text, bool byDisplay) {
    if (Tarry* c = Column(column, byDisplay)) c->name.assign(text);
}

void Tarrys::SetAttr(int column, std::string_view text, bool byDisplay) {
    if (Tarry* c = Column(column, byDisplay)) c->attr.assign(text);
}

void Tarrys::SetComment(int column, std::string_view text, bool byDisplay) {
    if (Tarry* c = Column(column, byDisplay)) c->comment.assign(text);
}

void Tarrys::SetIntField(int column, int32_t value, bool byDisplay) {
    if (Tarry* c = Column(column, byDisplay)) c->numberWidth = value;
}

int Tarrys::SetAllLinked(bool on) {
    for (Tarry& c : columns) {
        if (on)
            c.flags |= COL_LINKED;
        else
            c.flags &= ~COL_LINKED;
    }
    return ColumnCount();
}

// ---- rows ------------------------------------------------------------------------

int Tarrys::InsertRow(int row) {
    if (row < 0 || row >= kItemMaxRows) return ColumnCount();
    // A full column would lose its last cell: the insert is refused whole.
    for (const Tarry& c : columns)
        if (c.cells.size() >= size_t(kItemMaxRows)) return ColumnCount();
    for (Tarry& c : columns) {
        // Pads shorter columns so that the insert position exists. A column of 2 cells with an
        // insert at row 4 grows to 4, then gets the new empty cell as its fifth.
        c.cells.GrowTo(size_t(row));
        c.cells.insert(c.cells.begin() + row, Tstr());
    }
    return ColumnCount();
}

int Tarrys::DeleteRow(int row) {
    for (Tarry& c : columns) {
        if (row < 0)
            c.cells.clear();
        else if (size_t(row) < c.cells.size())
            c.cells.erase(c.cells.begin() + row);
    }
    return ColumnCount();
}

int Tarrys::TruncateRows(int row) {
    // A negative row keeps nothing. Columns already shorter than the limit are not padded.
    size_t keep = row < 0 ? 0 : size_t(row);
    for (Tarry& c : columns)
        if (c.cells.size() > keep) c.cells.resize(keep);
    return ColumnCount();
}

int Tarrys::MoveRowUp(int row) {
    if (row <= 0 || row >= kItemMaxRows) return ColumnCount();
    for (int c = 0; c < ColumnCount(); ++c) {
        // Both texts are copied first, because GetCell returns references and the first SetCell
        // overwrites one of the two cells. Moving an empty text past a column's end does not
        // lengthen it, while a non-empty one does.
        Tstr lower = GetCell(c, row, false);
        Tstr upper = GetCell(c, row - 1, false);
        SetCell(c, row - 1, lower, false);
        SetCell(c, row, upper, false);
    }
    return ColumnCount();
}

int Tarrys::MoveRowDown(int row) {
    // The row below must be storable, or its text would be lost.
    if (row < 0 || row + 1 >= kItemMaxRows) return ColumnCount();
    for (int c = 0; c < ColumnCount(); ++c) {
        Tstr upper = GetCell(c, row, false);
        Tstr lower = GetCell(c, row + 1, false);
        SetCell(c, row, lower, false);
        SetCell(c, row + 1, upper, false);
    }
    return ColumnCount();
}

int Tarrys::ClearRow(int row) {
    // Empties the text but keeps the cell, so the rows below do not move and the column keeps its
    // length.
    for (Tarry& c : columns)
        if (row >= 0 && size_t(row) < c.cells.size()) c.cells[size_t(row)].clear();
    return ColumnCount();
}

int Tarrys::ShiftRowListsForInsert(int row) {
    if (row < 0) return ColumnCount();
    for (Tarry& c : columns)
        for (uint16_t& v : c.rowList)
            if (v >= row && v < 0xFFFF) ++v;
    return ColumnCount();
}

int Tarrys::ShiftRowListsForDelete(int row) {
    if (row < 0) return ColumnCount();
    for (Tarry& c : columns) {
        // The deleted row leaves the list entirely: a repeated entry would
        // otherwise move onto the row above (or wrap round below row 0).
        std::erase(c.rowList, uint16_t(row));
        // Only entries strictly below the deleted row move up: {1, 3, 5} with row 3 deleted
        // becomes {1, 4}.
        for (uint16_t& v : c.rowList)
            if (v > row) --v;
    }
    return ColumnCount();
}

// ---- item level ------------------------------------------------------------------

void Tkdat::CopyLayout(const Tkdat& source, int keepPaging) {
    flags = source.flags;
    initial = source.initial;
    attr = source.attr;
    comment = source.comment;
    numberWidth = source.numberWidth;
    // Without a table flag in the source, this item's own table part is left as it was.
    if (!(flags & ITEM_TABLE)) return;

    // The names and paging values must be saved here, because the assignment below replaces the
    // whole table part, cells included.
    Tstrs ownNames = std::move(table.orderNames);
    int32_t ownFirst = table.firstPageRows, ownCont = table.contRows;
    table = source.table;
    table.orderNames = std::move(ownNames);
    if (keepPaging >= 1) {
        table.firstPageRows = ownFirst;
        table.contRows = ownCont;
    }
    // Each order name takes the first column of that name not shown yet.
    table.order.clear();
    // Marks columns already placed, so repeated names each get their own column: names A, A over
    // columns A, B, A give the order {0, 2}. A name without a matching column gets no display
    // position, so the order can be shorter than the name list.
    std::vector<bool> shown(table.columns.size(), false);
    for (const Tstr& n : table.orderNames) {
        for (size_t c = 0; c < table.columns.size(); ++c) {
            if (!shown[c] && table.columns[c].name == n) {
                shown[c] = true;
                table.order.push_back(uint16_t(c));
                break;
            }
        }
    }
}

void JoinVisibleColumnNames(Tkdat& item) {
    std::string out;
    const Tarrys& t = item.table;
    for (int k = 0; k < t.DisplayCount(); ++k) {
        const Tarry* c = t.Column(k, true);
        // A display entry without a stored column is passed over just like a hidden column.
        if (!c || (c->flags & COL_HIDDEN)) continue;
        if (k != 0) out += '.';
        out += c->name;
    }
    item.content = std::move(out);
}

bool Tarrys::CheckElementName(qrx::Hwnd window, std::string_view name, bool quiet) const {
    if (name.empty()) {
        if (!quiet) ShowNameError(window, "要素名が不明です");
        return true;
    }
    // Walks display positions, so a column that is stored but not displayed does not block its
    // name. The comparison is an exact byte match.
    for (int k = 0; k < DisplayCount(); ++k) {
        const Tarry* c = Column(k, true);
        if (c && c->name == name) {
            if (!quiet) ShowNameError(window, "要素名が重複します");
            return true;
        }
    }
    return false;
}

Tkdats::Tkdats(int upper, int lower, int growth) : growth_(growth) {
    // Both bounds are inclusive: upper 9 and lower 0 reserve room for 10 items. The list itself
    // still starts empty, and reversed bounds reserve nothing.
    if (upper >= lower) items.reserve(size_t(upper - lower) + 1);
}

bool Tkdats::CheckItemName(qrx::Hwnd window, std::string_view name, bool quiet) const {
    if (name.empty()) {
        if (!quiet) ShowNameError(window, "項目名が不明です");
        return true;
    }
    for (const Tkdat& k : items) {
        // Divider rows and hidden items are exempt, so their names can be used again by a visible
        // item.
        if (!(k.flags & (ITEM_NOT_ENTRY | ITEM_HIDDEN)) && k.name == name) {
            if (!quiet) ShowNameError(window, "項目名が重複します");
            return true;
        }
    }
    return false;
}
