#pragma once
// The form item model: a document's entry items (Tkdat, Tkdats), the table
// part of an item (Tarrys) and its columns (Tarry), lists of texts (Tstrs,
// TstrsLarge) and numbered key/value entries (TDic, TDicAry).
//
// All texts are CP932 bytes; a multi-line value keeps 0x1F as its line
// break. The types are plain values: copies are deep, nothing points at
// anything else, and columns are found by number through the display order.
//
// Records. Every type is stored as a little-endian record in one of three
// forms (the `mode` argument): 0 layout, 1 short layout, 2 layout with
// contents. Each Read/Write comes in two shapes:
//   - over a RecordReader/RecordWriter (record_io.h), which works on a file
//     handle or on memory; test reader.ok() / writer.ok() after a run;
//   - over an engine file handle (fio.h) at its current position; test
//     FioError once after a run, as with every other file operation.
// ByteSize(mode) is exactly what the matching Write writes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class RecordReader;
class RecordWriter;

// Record forms.
enum : int { RECORD_LAYOUT = 0, RECORD_SHORT = 1, RECORD_CONTENTS = 2 };

// Item flags (Tkdat::flags).
enum : int32_t {
    ITEM_CHOICES = 0x1,     // has a choice list
    ITEM_DBLINK = 0x2,      // unqualified D entry in the attribute string
    ITEM_PROTECTED = 0x4,   // resets and "mark all changed" pass over it
    ITEM_TABLE = 0x8,       // has a table part (table or element item)
    ITEM_NOT_ENTRY = 0x10,  // divider row; skipped by lookups, resets, checks
    ITEM_MARKED = 0x20,     // selected in the item list; cleared on every read
    ITEM_LINKED = 0x40,     // layout and values come from a library record group
    ITEM_AS_LOADED = 0x80,  // unchanged since loaded or reset
    ITEM_WORKING = 0x100,   // transient mark of record and CSV operations
    ITEM_CHANGED = 0x200,   // changed since last saved to the records
    ITEM_HIDDEN = 0x400,    // not listed; ignored by the name check
    ITEM_HAS_R = 0x800,     // attribute string has an R entry
    ITEM_HAS_I = 0x1000,    // attribute string has an I entry
};

// Column flags (Tarry::flags).
enum : int32_t {
    COL_DBLINK = 0x2,    // D entry qualified with the column name (item's string)
    COL_RESETS = 0x4,    // resets its cells from its initial values
    COL_LINKED = 0x40,   // copied from the item's ITEM_LINKED
    COL_HIDDEN = 0x400,  // left out of the joined column names
    COL_HAS_R = 0x800,   // attribute string has an RR, RT or RC entry
    COL_HAS_I = 0x1000,  // attribute string has an I entry
};

// A column never grows past this many cells: a record's 16-bit count could
// not hold more.
inline constexpr int kItemMaxRows = 32767;

using Tstr = std::string;

// A list of texts with a growth step. Record: int16 count, then one text
// field each (an entry stored with length 0 is skipped on reading).
class TextList : public std::vector<Tstr> {
public:
    explicit TextList(size_t growth) : growth_(growth) {}
    TextList(size_t growth, std::initializer_list<Tstr> init) : std::vector<Tstr>(init), growth_(growth) {}

    // Appends, growing capacity by at least the growth step.
    void Add(Tstr text);
    // Appends empty texts until the list holds n entries.
    void GrowTo(size_t n);

    // Appends the stored entries.
    void Read(RecordReader& r);
    void Read(int handle);
    // Refuses (writer fails) a list of more than 32767 entries or a text
    // of 32767 bytes or more.
    void Write(RecordWriter& w) const;
    void Write(int handle) const;
    size_t ByteSize() const;

private:
    size_t growth_;
};

// Initial values of a column, column-name order lists: growth 5.
class Tstrs : public TextList {
public:
    Tstrs() : TextList(5) {}
    Tstrs(std::initializer_list<Tstr> init) : TextList(5, init) {}
    static std::unique_ptr<Tstrs> FromFile(int handle);
};

// Cell texts of a column: growth 500. Same record as Tstrs.
class TstrsLarge : public TextList {
public:
    TstrsLarge() : TextList(500) {}
    TstrsLarge(std::initializer_list<Tstr> init) : TextList(500, init) {}
    static std::unique_ptr<TstrsLarge> FromFile(int handle);
};

// One column (element) of a table item.
class Tarry {
public:
    int32_t flags = 0;  // COL_*
    Tstr name;          // element name
    TstrsLarge cells;   // row 0 first
    Tstrs initials;     // initial texts of the rows
    Tstr attr;          // attribute string (attr_strings.h)
    Tstr comment;
    std::vector<uint16_t> rowList;  // rows the initial values reset (empty: all)
    int32_t numberWidth = 0;        // 0, or width for thousands separators

    // Reading clears COL_DBLINK (the item sets it) and recomputes COL_HAS_I
    // and COL_HAS_R from the attribute string. Lists are appended to.
    void Read(RecordReader& r, int version, int mode);
    void Read(int handle, int version, int mode);
    static std::unique_ptr<Tarry> FromFile(int handle, int version, int mode);
    // itemHasDbLink: whether the owning item's attribute string has an
    // unqualified D entry; COL_DBLINK is written as that answer.
    void Write(RecordWriter& w, int mode, bool itemHasDbLink) const;
    void Write(int handle, int mode, bool itemHasDbLink) const;
    size_t ByteSize(int mode) const;
};

// The table part of an item: columns in stored order and the display order.
// Column arguments are display positions when byDisplay is set, stored
// column numbers otherwise. A column that does not exist reads as an empty
// column and ignores writes. Rows past a column's end read as empty.
class Tarrys {
public:
    std::vector<Tarry> columns;   // stored order
    std::vector<uint16_t> order;  // display position -> stored column number
    Tstrs orderNames;             // column names in display order, as laid out
    int32_t rowCount = -1;        // 1: element item; negative: no fixed rows
    int32_t firstPageRows = -1;   // rows on the table's own page
    int32_t contRows = -1;        // rows per continuation page; 0: none

    // Nothing is allocated until a table part is read or built: most items
    // have none.
    Tarrys() = default;

    // --- records ---
    // Modes 0 and 2 read order names, display order, the three integers and
    // the columns; display entries that are negative, out of range or
    // repeated are dropped. Mode 1 reads order names and (version >= 1) the
    // two paging integers only.
    void Read(RecordReader& r, int version, int mode);
    void Read(int handle, int version, int mode);
    static std::unique_ptr<Tarrys> FromFile(int handle, int version, int mode);
    // Mode 0 writes the displayed columns first (display order becomes the
    // identity) and then the columns not displayed, which stay undisplayed.
    void Write(RecordWriter& w, int mode, bool itemHasDbLink) const;
    void Write(int handle, int mode, bool itemHasDbLink) const;
    size_t ByteSize(int mode) const;

    // --- columns ---
    int ColumnCount() const { return int(columns.size()); }
    int DisplayCount() const { return int(order.size()); }
    // Stored number of a column argument, or -1 when there is no such column.
    int StoredIndex(int column, bool byDisplay) const;
    // The column, or null.
    Tarry* Column(int column, bool byDisplay);
    const Tarry* Column(int column, bool byDisplay) const;

    int32_t GetFlags(int column, bool byDisplay) const;
    int32_t GetIntField(int column, bool byDisplay) const;  // number width
    const Tstr& GetName(int column, bool byDisplay) const;
    const Tstr& GetCell(int column, int row, bool byDisplay) const;
    int GetRowCount(int column, bool byDisplay) const;  // cells held
    // One past the last non-empty cell.
    int UsedRowCount(int column, bool byDisplay) const;
    // As UsedRowCount, but a cell beginning with "=" counts as empty unless
    // the formula counting switch is on.
    int UsedRowCountNoEq(int column, bool byDisplay) const;
    const Tstr& GetInitialValue(int column, int row, bool byDisplay) const;
    int GetInitialCount(int column, bool byDisplay) const;
    const Tstr& GetAttr(int column, bool byDisplay) const;
    const Tstr& GetComment(int column, bool byDisplay) const;
    int GetIntListItem(int column, int index, bool byDisplay) const;  // -1 past the end
    int GetIntListCount(int column, bool byDisplay) const;

    // Past the end an empty text changes nothing; any other text appends
    // empty cells up to the row. False when nothing could be stored (no
    // column, negative row, or a row at or past kItemMaxRows).
    bool SetCell(int column, int row, std::string_view text, bool byDisplay);
    bool SetInitialValue(int column, int row, std::string_view text, bool byDisplay);
    void SetFlags(int column, int32_t bits, bool on, bool byDisplay);
    void SetName(int column, std::string_view text, bool byDisplay);
    void SetAttr(int column, std::string_view text, bool byDisplay);
    void SetComment(int column, std::string_view text, bool byDisplay);
    void SetIntField(int column, int32_t value, bool byDisplay);
    // Sets or clears COL_LINKED on every column; returns the column count.
    int SetAllLinked(bool on);

    // --- rows (every column, stored order); each returns the column count ---
    int InsertRow(int row);
    int DeleteRow(int row);     // negative: every column loses all cells
    int TruncateRows(int row);  // keeps the cells before the row
    int MoveRowUp(int row);
    int MoveRowDown(int row);
    int ClearRow(int row);
    int ShiftRowListsForInsert(int row);
    int ShiftRowListsForDelete(int row);

    // Converts cells as their columns' I entries ask (column: display
    // position, negative for all; row negative for all).
    void ApplyWidthFormat(int column, int row);

    // True when the name may not be used for a new element (empty, or the
    // name of a displayed column); unless quiet, says why in a message box.
    bool CheckElementName(qrx::Hwnd window, std::string_view name, bool quiet) const;
};

// One entry item of a document.
class Tkdat {
public:
    int32_t flags = 0;  // ITEM_*
    Tstr name;          // unique among the visible items
    Tstr content;       // entered value; joined column names for a table
    Tstr initial;       // value after a reset
    Tstr attr;          // attribute string (attr_strings.h)
    Tstr comment;
    int32_t group = -1;       // library record group (ITEM_LINKED), -1 none
    Tarrys table;             // used when ITEM_TABLE is set
    int32_t numberWidth = 0;  // 0, or width for thousands separators

    // Replaces this item by the stored one (starting from a new item) and
    // recomputes the flags the attribute strings imply.
    void Read(RecordReader& r, int version, int mode);
    static std::unique_ptr<Tkdat> FromFile(RecordReader& r, int version, int mode);
    static std::unique_ptr<Tkdat> FromFile(int handle, int version, int mode);
    void WriteTo(RecordWriter& w, int mode) const;
    void WriteTo(int handle, int mode) const;
    size_t ByteSize(int mode) const;
    // The fewest bytes a record of the mode takes, for checking a stored
    // count against the bytes left: in the short form a common item
    // (ITEM_LINKED) ends after its name.
    static size_t MinRecordSize(int mode);

    // Converts one value as the attribute string's I entry asks (column is
    // a display position; ignored for an item without a table part).
    void ApplyWidthFormat(int column, int row);

    // Takes the layout of another item (flags, initial content, attribute
    // string, comment, number width and, for a table, the columns), keeping
    // this item's name, content, group, order names and, when keepPaging is
    // 1 or more, its paging integers; then rebuilds the display order.
    void CopyLayout(const Tkdat& source, int keepPaging);
};

// Sets the item's content to the names of its displayed columns that are
// not hidden, joined with ".".
void JoinVisibleColumnNames(Tkdat& item);

// One numbered key/value entry. Record: long form int32 number, key, value;
// short form the key only (the reader sets number 0 and keeps the value).
// Texts read are at most 258 bytes with their NUL; longer is damage.
class TDic {
public:
    int32_t number = 0;
    Tstr key;
    Tstr value;

    void Read(RecordReader& r, bool full);
    void Read(int handle, bool full);
    void Write(RecordWriter& w, bool full) const;
    void Write(int handle, bool full) const;
    size_t ByteSize(bool full) const;
};

// Ordered key/value entries. Record: int16 count, then the entries.
class TDicAry : public std::vector<TDic> {
public:
    TDicAry() = default;
    // Empties the list, then reads it.
    void Read(RecordReader& r, bool full);
    void Read(int handle, bool full);
    void Write(RecordWriter& w, bool full) const;
    void Write(int handle, bool full) const;
    size_t ByteSize(bool full) const;

    // Lines "key=value\n" ("key\n" for an empty value).
    void ToText(std::string& out) const;
    // First entry whose key equals the key exactly.
    bool Find(std::string_view key, std::string& out) const;
};

// The items of one document and its key/value entries. Items are indexed
// from 0; the constructor's bounds only size the first allocation.
class Tkdats {
public:
    Tkdats(int upper, int lower, int growth);
    std::vector<Tkdat> items;
    TDicAry dics;

    int Count() const { return int(items.size()); }
    int Growth() const { return growth_; }
    // True when the name may not be used for a new item (empty, or the name
    // of an item that is neither ITEM_NOT_ENTRY nor ITEM_HIDDEN); unless
    // quiet, says why in a message box.
    bool CheckItemName(qrx::Hwnd window, std::string_view name, bool quiet) const;

private:
    int growth_;
};

// While on, UsedRowCountNoEq counts formula cells ("=...") as used. The
// formula evaluator turns it on only while it measures a whole column.
void SetFormulaCountingSwitch(bool on);
bool FormulaCountingSwitch();
