// File records of the item model: Read, Write and ByteSize of every type.
#include <algorithm>

#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"

namespace {

// Smallest stored sizes, used to check counts against the bytes left.
constexpr size_t kMinTextField = 2;
constexpr size_t kMinColumn = 17;
constexpr size_t kMinDicLong = 10;
constexpr size_t kMinDicShort = 2;

bool HasEntry(std::string_view attr, char letter, const char* qualifier) {
    std::string e;
    return GetAttrEntry(attr, e, letter, letter, qualifier) == 0;
}

void SetBits(int32_t& flags, int32_t bits, bool on) {
    if (on)
        flags |= bits;
    else
        flags &= ~bits;
}

// Form of the table part inside an item record.
int TableMode(int itemMode, int32_t flags) {
    if (itemMode == RECORD_CONTENTS) return RECORD_CONTENTS;
    // Names alone are enough only for a linked item. An unlinked item in a short record falls
    // through to the layout form, so its column definitions are stored.
    if (itemMode == RECORD_SHORT && (flags & ITEM_LINKED)) return RECORD_SHORT;
    return RECORD_LAYOUT;
}

// Flags as an item record stores them.
int32_t StoredItemFlags(int32_t flags) {
    if (flags & ITEM_LINKED) flags &= ~ITEM_NOT_ENTRY;
    // For a table, Tkdat::Read works this bit out from the attribute string, so the stored one
    // stays clear. Other items keep theirs.
    if (flags & ITEM_TABLE) flags &= ~ITEM_DBLINK;
    return flags;
}

// Read, WriteTo and ByteSize all leave through this test and must agree on it, or the next record
// starts at the wrong byte. It does not ask for a table: a linked item without one ends after its
// name.
bool EndsAfterTable(int mode, int32_t flags) { return mode == RECORD_SHORT && (flags & ITEM_LINKED); }

// Displayed columns as stored numbers, each once and only when it exists.
std::vector<int> DisplayedColumns(const Tarrys& t) {
    std::vector<int> out;
    std::vector<bool> seen(t.columns.size(), false);
    for (uint16_t c : t.order) {
        // An order of 2, 0, 2, 9 over three columns gives 2, 0: the second 2 is a repeat and 9
        // does not exist.
        if (c >= t.columns.size() || seen[c]) continue;
        seen[c] = true;
        out.push_back(c);
    }
    return out;
}

}  // namespace

// ---- Tstrs / TstrsLarge ----------------------------------------------------

void TextList::Add(Tstr text) {
    // Growing by at least half the capacity keeps a long run of Adds from moving the cells each
    // time.
    if (size() == capacity()) reserve(capacity() + std::max(growth_, capacity() / 2));
    push_back(std::move(text));
}

void TextList::GrowTo(size_t n) {
    if (n <= size()) return;
    if (n > capacity()) reserve(std::max(n, capacity() + std::max(growth_, capacity() / 2)));
    resize(n);
}

// Appends to what the list already holds; a caller who wants only the stored entries starts with
// an empty list.
void TextList::Read(RecordReader& r) {
    size_t n = r.Count(kMinTextField);
    // The count was checked against the bytes left, so it bounds the room.
    // A long list gets a sixteenth more: a row inserted into a full column
    // keeps the cell it pushes out, and without room that first insert
    // moves every cell to a new block. Room never written costs no memory.
    const size_t want = size() + n;
    if (want > capacity()) reserve(std::max(want + want / 16, capacity() + std::max(growth_, capacity() / 2)));
    for (size_t i = 0; i < n && r.ok(); ++i) {
        emplace_back();
        // Text answers false for a stored length of 0 as well as for a failure, and neither leaves
        // an entry. An empty text from Write has length 1 and is kept.
        if (!r.Text(back())) pop_back();
    }
}

// The local reader may have read far ahead; its destructor sets a seekable handle back to the byte
// after the list, so the next record can be read from there.
void TextList::Read(int handle) {
    RecordReader r(handle);
    Read(r);
}

void TextList::Write(RecordWriter& w) const {
    w.Count(size());
    for (const Tstr& s : *this) w.Text(s);
}

void TextList::Write(int handle) const {
    RecordWriter w(handle);
    Write(w);
}

size_t TextList::ByteSize() const {
    size_t n = 2;
    for (const Tstr& s : *this) n += TextFieldSize(s);
    return n;
}

std::unique_ptr<Tstrs> Tstrs::FromFile(int handle) {
    auto p = std::make_unique<Tstrs>();
    p->Read(handle);
    return p;
}

std::unique_ptr<TstrsLarge> TstrsLarge::FromFile(int handle) {
    auto p = std::make_unique<TstrsLarge>();
    p->Read(handle);
    return p;
}

// ---- Tarry -------------------------------------------------------------------

void Tarry::Read(RecordReader& r, int version, int mode) {
    (void)version;
    // The link bit follows the item's attribute string; Tkdat::Read sets it again for displayed
    // columns once that string is read.
    flags = r.I32() & ~COL_DBLINK;
    r.Text(name);
    initials.Read(r);
    r.Text(attr);
    r.Text(comment);
    size_t k = r.Count(2);
    for (size_t i = 0; i < k && r.ok(); ++i) rowList.push_back(r.U16());
    numberWidth = r.I16();
    if (mode == RECORD_CONTENTS) cells.Read(r);

    SetBits(flags, COL_HAS_I, HasEntry(attr, 'I', nullptr));
    std::string e;
    // The second character is looked at only after the size test. An R entry with something other
    // than R, T or C there leaves COL_HAS_R clear, whatever the stored flags said.
    bool rLink =
        GetAttrEntry(attr, e, 'R', 'R', nullptr) == 0 && e.size() >= 2 && (e[1] == 'R' || e[1] == 'T' || e[1] == 'C');
    SetBits(flags, COL_HAS_R, rLink);
}

void Tarry::Read(int handle, int version, int mode) {
    RecordReader r(handle);
    Read(r, version, mode);
}

std::unique_ptr<Tarry> Tarry::FromFile(int handle, int version, int mode) {
    auto p = std::make_unique<Tarry>();
    p->Read(handle, version, mode);
    return p;
}

void Tarry::Write(RecordWriter& w, int mode, bool itemHasDbLink) const {
    int32_t f = flags;
    SetBits(f, COL_DBLINK, itemHasDbLink);
    w.I32(f);
    w.Text(name);
    initials.Write(w);
    w.Text(attr);
    w.Text(comment);
    w.Count(rowList.size());
    for (uint16_t v : rowList) w.U16(v);
    w.I16(int16_t(numberWidth));
    if (mode == RECORD_CONTENTS) cells.Write(w);
}

void Tarry::Write(int handle, int mode, bool itemHasDbLink) const {
    RecordWriter w(handle);
    Write(w, mode, itemHasDbLink);
}

size_t Tarry::ByteSize(int mode) const {
    // 17 is 4 for the flags, 3 for each of three texts, 2 for the row count and 2 for the number
    // width. The list of initials brings its own count.
    size_t n = 17 + name.size() + attr.size() + comment.size() + 2 * rowList.size() + initials.ByteSize();
    if (mode == RECORD_CONTENTS) n += cells.ByteSize();
    return n;
}

// ---- Tarrys ------------------------------------------------------------------

void Tarrys::Read(RecordReader& r, int version, int mode) {
    // In the short form these are the names of the displayed columns, which Write puts out as a
    // count and texts, the same layout as a stored list.
    orderNames.Read(r);
    if (mode == RECORD_SHORT) {
        // Version 0 short records end after the names; both fields then keep the values they had.
        if (version >= 1) {
            firstPageRows = r.I16();
            contRows = r.I16();
        }
        return;
    }
    size_t n = r.Count(2);
    // Held back until the columns are read, since only then can an entry be checked against them.
    std::vector<int> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n && r.ok(); ++i) entries.push_back(r.I16());
    rowCount = r.I16();
    firstPageRows = r.I16();
    contRows = r.I16();
    size_t m = r.Count(kMinColumn);
    columns.reserve(columns.size() + m);
    for (size_t i = 0; i < m && r.ok(); ++i) {
        columns.emplace_back();
        columns.back().Read(r, version, mode);
    }
    // Display entries index the columns everywhere: only existing columns,
    // each once.
    std::vector<bool> seen(columns.size(), false);
    for (uint16_t c : order)
        if (c < seen.size()) seen[c] = true;
    for (int e : entries) {
        // With three columns and nothing displayed yet, entries 1, 1, 5, -1, 0 leave the order 1,
        // 0. The other three are logged and the reader stays ok.
        if (e < 0 || size_t(e) >= columns.size() || seen[size_t(e)]) {
            r.Warn("display entry dropped", e);
            continue;
        }
        seen[size_t(e)] = true;
        order.push_back(uint16_t(e));
    }
}

void Tarrys::Read(int handle, int version, int mode) {
    RecordReader r(handle);
    Read(r, version, mode);
}

std::unique_ptr<Tarrys> Tarrys::FromFile(int handle, int version, int mode) {
    auto p = std::make_unique<Tarrys>();
    p->Read(handle, version, mode);
    return p;
}

void Tarrys::Write(RecordWriter& w, int mode, bool itemHasDbLink) const {
    std::vector<int> shown = DisplayedColumns(*this);
    if (mode == RECORD_SHORT) {
        w.Count(shown.size());
        for (int c : shown) w.Text(columns[size_t(c)].name);
        w.I16(int16_t(firstPageRows));
        w.I16(int16_t(contRows));
        return;
    }
    orderNames.Write(w);
    w.Count(shown.size());
    // With order 2, 0 over three columns, the contents form stores entries 2, 0 and columns 0, 1,
    // 2. The layout form stores entries 0, 1 and columns 2, 0, 1. Entries and column sequence must
    // change together.
    for (size_t k = 0; k < shown.size(); ++k) w.I16(int16_t(mode == RECORD_CONTENTS ? shown[k] : int(k)));
    w.I16(int16_t(rowCount));
    w.I16(int16_t(firstPageRows));
    w.I16(int16_t(contRows));
    w.Count(columns.size());
    if (mode == RECORD_CONTENTS) {
        for (const Tarry& c : columns) c.Write(w, mode, itemHasDbLink);
        return;
    }
    // Layout: displayed columns first, so the display order becomes the
    // identity; the others follow and stay undisplayed.
    std::vector<bool> written(columns.size(), false);
    for (int c : shown) {
        columns[size_t(c)].Write(w, mode, itemHasDbLink);
        written[size_t(c)] = true;
    }
    for (size_t c = 0; c < columns.size(); ++c)
        if (!written[c]) columns[c].Write(w, mode, itemHasDbLink);
}

void Tarrys::Write(int handle, int mode, bool itemHasDbLink) const {
    RecordWriter w(handle);
    Write(w, mode, itemHasDbLink);
}

size_t Tarrys::ByteSize(int mode) const {
    std::vector<int> shown = DisplayedColumns(*this);
    if (mode == RECORD_SHORT) {
        size_t n = 6;
        for (int c : shown) n += TextFieldSize(columns[size_t(c)].name);
        return n;
    }
    // 10 is five 16-bit fields: entry count, three row fields and column count. Column order does
    // not change the sum, so one loop serves both forms.
    size_t n = orderNames.ByteSize() + 10 + 2 * shown.size();
    for (const Tarry& c : columns) n += c.ByteSize(mode);
    return n;
}

// ---- Tkdat -------------------------------------------------------------------

void Tkdat::Read(RecordReader& r, int version, int mode) {
    *this = Tkdat();
    // The reset above is needed because Text leaves its target alone on a zero length and the
    // table's lists append. The mark is dropped whatever the file says.
    flags = r.I32() & ~ITEM_MARKED;
    group = r.I16();
    r.Text(name);
    if (flags & ITEM_TABLE) {
        table.Read(r, version, TableMode(mode, flags));
        for (Tarry& c : table.columns) SetBits(c.flags, COL_LINKED, flags & ITEM_LINKED);
    }
    if (EndsAfterTable(mode, flags)) {
        numberWidth = 0;
        // Nothing of the attribute string is stored: no I or R entry.
        flags &= ~(ITEM_HAS_I | ITEM_HAS_R);
        return;
    }
    r.Text(initial);
    bool attrStored = r.Text(attr);
    if (attrStored && (flags & ITEM_TABLE)) {
        // For a table the item's bit comes from a D entry with an empty qualifier. Without a
        // stored attribute string the bit is left as read.
        SetBits(flags, ITEM_DBLINK, HasEntry(attr, 'D', ""));
        for (int k = 0; k < table.DisplayCount(); ++k) {
            Tarry* c = table.Column(k, true);
            if (c && HasEntry(attr, 'D', c->name.c_str())) c->flags |= COL_DBLINK;
        }
    }
    SetBits(flags, ITEM_HAS_I, HasEntry(attr, 'I', nullptr));
    SetBits(flags, ITEM_HAS_R, HasEntry(attr, 'R', nullptr));
    r.Text(comment);
    numberWidth = r.I16();
    if (mode == RECORD_CONTENTS) r.Text(content);
}

std::unique_ptr<Tkdat> Tkdat::FromFile(RecordReader& r, int version, int mode) {
    auto p = std::make_unique<Tkdat>();
    p->Read(r, version, mode);
    return p;
}

// Each call builds a reader and moves the handle back at the end. For a run of records, one reader
// passed to the overload above keeps its read-ahead.
std::unique_ptr<Tkdat> Tkdat::FromFile(int handle, int version, int mode) {
    RecordReader r(handle);
    return FromFile(r, version, mode);
}

void Tkdat::WriteTo(RecordWriter& w, int mode) const {
    // The choices below use the stored flags, not the live ones, because Read sees only those.
    int32_t f = StoredItemFlags(flags);
    w.I32(f);
    w.I16(int16_t(group));
    w.Text(name);
    if (f & ITEM_TABLE) table.Write(w, TableMode(mode, f), HasEntry(attr, 'D', ""));
    if (EndsAfterTable(mode, f)) return;
    w.Text(initial);
    w.Text(attr);
    w.Text(comment);
    w.I16(int16_t(numberWidth));
    if (mode == RECORD_CONTENTS) w.Text(content);
}

void Tkdat::WriteTo(int handle, int mode) const {
    RecordWriter w(handle);
    WriteTo(w, mode);
}

// A lower bound that takes each text as a bare length word: 8 bytes short, 16 for the layout and
// 18 with the contents. The short bound must admit a linked item that ends after its name.
size_t Tkdat::MinRecordSize(int mode) {
    // Flags, link and name; then initial value, attribute string, comment,
    // number width and, with the contents, the content.
    const size_t head = 6 + kMinTextField;
    if (mode == RECORD_SHORT) return head;
    return head + 3 * kMinTextField + 2 + (mode == RECORD_CONTENTS ? kMinTextField : 0);
}

size_t Tkdat::ByteSize(int mode) const {
    int32_t f = StoredItemFlags(flags);
    size_t n = 6 + TextFieldSize(name);
    if (f & ITEM_TABLE) n += table.ByteSize(TableMode(mode, f));
    if (EndsAfterTable(mode, f)) return n;
    // 9 is the overhead of three texts and 2 the number width. With its contents, an item without
    // a table and with empty texts takes 6 + 3 + 9 + 2 + 3 = 23 bytes.
    n += 9 + initial.size() + attr.size() + comment.size() + 2;
    if (mode == RECORD_CONTENTS) n += TextFieldSize(content);
    return n;
}

// ---- TDic / TDicAry ----------------------------------------------------------

namespace {
// The stored length of a key or value, NUL included, never exceeds this.
constexpr size_t kDicTextArea = 258;

void WriteDicText(RecordWriter& w, const Tstr& text) {
    // 257 characters plus the NUL just fit; 258 are refused, since TDic::Read would call that
    // length damaged.
    if (text.size() + 1 > kDicTextArea) {
        w.OverLimit("key/value text length", text.size());
        return;
    }
    w.Text(text);
}
}  // namespace

void TDic::Read(RecordReader& r, bool full) {
    if (full) {
        number = r.I32();
        r.Text(key, kDicTextArea);
        r.Text(value, kDicTextArea);
    } else {
        // The short form stores no number; value is left as it was.
        number = 0;
        r.Text(key, kDicTextArea);
    }
}

void TDic::Read(int handle, bool full) {
    RecordReader r(handle);
    Read(r, full);
}

void TDic::Write(RecordWriter& w, bool full) const {
    if (full) w.I32(number);
    WriteDicText(w, key);
    if (full) WriteDicText(w, value);
}

void TDic::Write(int handle, bool full) const {
    RecordWriter w(handle);
    Write(w, full);
}

size_t TDic::ByteSize(bool full) const { return full ? 10 + key.size() + value.size() : 3 + key.size(); }

void TDicAry::Read(RecordReader& r, bool full) {
    clear();
    size_t n = r.Count(full ? kMinDicLong : kMinDicShort);
    reserve(n);
    for (size_t i = 0; i < n && r.ok(); ++i) {
        // Reading replaces the old entries, but an entry whose read fails stays in the list partly
        // filled, so callers must test the reader before using the last one.
        emplace_back();
        back().Read(r, full);
    }
}

void TDicAry::Read(int handle, bool full) {
    RecordReader r(handle);
    Read(r, full);
}

void TDicAry::Write(RecordWriter& w, bool full) const {
    w.Count(size());
    for (const TDic& d : *this) d.Write(w, full);
}

void TDicAry::Write(int handle, bool full) const {
    RecordWriter w(handle);
    Write(w, full);
}

size_t TDicAry::ByteSize(bool full) const {
    size_t n = 2;
    for (const TDic& d : *this) n += d.ByteSize(full);
    return n;
}
