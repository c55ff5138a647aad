// Item records: golden bytes per type and form, round trips, damaged input,
// refused writes and the flags a read recomputes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "testing/qrx_test.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

template <class O, class T, class... A>
std::string WriteBytes(const O& obj, void (T::*fn)(RecordWriter&, A...) const, A... args) {
    std::string out;
    RecordWriter w(out);
    (obj.*fn)(w, args...);
    EXPECT_TRUE(w.ok());
    return out;
}

std::string ItemBytes(const Tkdat& k, int mode) {
    std::string out;
    RecordWriter w(out);
    k.WriteTo(w, mode);
    EXPECT_TRUE(w.ok());
    return out;
}

Tarry Col(const char* name, std::initializer_list<Tstr> cells = {}) {
    Tarry c;
    c.name = name;
    c.cells = TstrsLarge(cells);
    return c;
}

// A table item: stored columns A, B; B shown first.
Tkdat TableItem() {
    Tkdat k;
    k.flags = ITEM_TABLE;
    k.group = -1;
    k.name = "T";
    k.table.columns = {Col("A", {"a0"}), Col("B", {"b0", "b1"})};
    k.table.order = {1, 0};
    k.table.orderNames = {"B", "A"};
    k.table.rowCount = 2;
    k.table.firstPageRows = 2;
    k.table.contRows = 0;
    return k;
}

const std::string kColA0 = B({0, 0, 0, 0, 2, 0, 'A', 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0});
const std::string kColB0 = B({0, 0, 0, 0, 2, 0, 'B', 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0});
const std::string kCellsA = B({1, 0, 3, 0, 'a', '0', 0});
const std::string kCellsB = B({2, 0, 3, 0, 'b', '0', 0, 3, 0, 'b', '1', 0});

}  // namespace

TEST(ItemRecords, GoldenBytes) {
    Tstrs strs{"ab", ""};
    EXPECT_EQ(WriteBytes(strs, &TextList::Write), B({2, 0, 3, 0, 'a', 'b', 0, 1, 0, 0}));

    TDic dic;
    dic.number = 7;
    dic.key = "k";
    dic.value = "v";
    EXPECT_EQ(WriteBytes(dic, &TDic::Write, true), B({7, 0, 0, 0, 2, 0, 'k', 0, 2, 0, 'v', 0}));
    EXPECT_EQ(WriteBytes(dic, &TDic::Write, false), B({2, 0, 'k', 0}));
    TDicAry dics;
    dics.push_back(dic);
    EXPECT_EQ(WriteBytes(dics, &TDicAry::Write, false), B({1, 0, 2, 0, 'k', 0}));

    Tarry col;
    col.flags = COL_RESETS | COL_DBLINK;
    col.name = "A";
    col.initials = {"i"};
    col.comment = "c";
    col.rowList = {3};
    col.numberWidth = 5;
    col.cells = {"x"};
    const std::string col0 = B({4, 0, 0, 0, 2, 0, 'A', 0, 1, 0, 2, 0, 'i', 0, 1, 0, 0, 2, 0, 'c', 0, 1, 0, 3, 0, 5, 0});
    EXPECT_EQ(WriteBytes(col, &Tarry::Write, 0, false), col0);
    EXPECT_EQ(WriteBytes(col, &Tarry::Write, 2, false), col0 + B({1, 0, 2, 0, 'x', 0}));
    // The item's D answer decides bit 0x2 of every column written.
    EXPECT_EQ(WriteBytes(col, &Tarry::Write, 0, true)[0], 6);

    Tkdat item;
    item.flags = ITEM_CHOICES | ITEM_CHANGED;
    item.name = "N";
    item.initial = "I";
    item.content = "V";
    const std::string item0 = B({1, 2, 0, 0, 0xFF, 0xFF, 2, 0, 'N', 0, 2, 0, 'I', 0, 1, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(ItemBytes(item, 0), item0);
    EXPECT_EQ(ItemBytes(item, 1), item0);
    EXPECT_EQ(ItemBytes(item, 2), item0 + B({2, 0, 'V', 0}));

    // Table item with display order (1, 0).
    Tkdat table = TableItem();
    const std::string head = B({8, 0, 0, 0, 0xFF, 0xFF, 2, 0, 'T', 0,    // flags, group, name
                                2, 0, 2, 0, 'B',  0,    2, 0, 'A', 0});  // order names
    const std::string tail = B({1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0});       // initial, attr, comment, width
    EXPECT_EQ(ItemBytes(table, 2), head + B({2, 0, 1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 2, 0}) + kColA0 + kCellsA + kColB0 +
                                       kCellsB + tail + B({1, 0, 0}));
    // Layout: identity order, columns in display order, no cells.
    EXPECT_EQ(ItemBytes(table, 0), head + B({2, 0, 0, 0, 1, 0, 2, 0, 2, 0, 0, 0, 2, 0}) + kColB0 + kColA0 + tail);

    // Linked item, short form: names in display order and the paging pair;
    // 0x10 is never stored with 0x40.
    Tkdat linked = TableItem();
    linked.flags |= ITEM_LINKED | ITEM_NOT_ENTRY;
    linked.group = 5;
    linked.table.firstPageRows = 10;
    linked.table.contRows = 20;
    EXPECT_EQ(ItemBytes(linked, 1),
              B({0x48, 0, 0, 0, 5, 0, 2, 0, 'T', 0, 2, 0, 2, 0, 'B', 0, 2, 0, 'A', 0, 10, 0, 20, 0}));
}

TEST(ItemRecords, ByteSizeEqualsBytesWritten) {
    Tkdat plain;
    plain.name = "名前";
    plain.attr = "IH D";
    plain.content = "x";
    Tkdat table = TableItem();
    table.attr = "D(A)q";
    table.table.columns[0].initials = {"1", "22"};
    table.table.columns[1].rowList = {1, 2, 3};
    table.table.columns.push_back(Col("C", {"c"}));  // not displayed
    Tkdat linked = TableItem();
    linked.flags |= ITEM_LINKED;
    Tkdat linkedPlain;
    linkedPlain.flags = ITEM_LINKED;
    for (const Tkdat* k : {&plain, &table, &linked, &linkedPlain}) {
        for (int mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(k->name + " mode " + std::to_string(mode));
            EXPECT_EQ(ItemBytes(*k, mode).size(), k->ByteSize(mode));
            EXPECT_EQ(WriteBytes(k->table, &Tarrys::Write, mode, false).size(), k->table.ByteSize(mode));
        }
    }
    TDicAry d;
    d.push_back(TDic{3, "key", "value"});
    d.push_back(TDic{0, "", ""});
    for (bool full : {false, true}) EXPECT_EQ(WriteBytes(d, &TDicAry::Write, full).size(), d.ByteSize(full));
}

TEST(ItemRecords, RoundTrips) {
    Tkdat table = TableItem();
    table.table.columns.push_back(Col("C", {"c"}));  // stored 2, not displayed
    table.table.order = {1, 0};
    table.content = "B.A";
    table.numberWidth = -3;
    table.group = 12;

    // Contents: everything comes back as it was.
    {
        std::string bytes = ItemBytes(table, 2);
        RecordReader r(bytes);
        auto k = Tkdat::FromFile(r, 1, 2);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.Position(), bytes.size());
        EXPECT_EQ(k->table.order, (std::vector<uint16_t>{1, 0}));
        ASSERT_EQ(k->table.columns.size(), 3u);
        EXPECT_EQ(k->table.columns[1].cells, (TstrsLarge{"b0", "b1"}));
        EXPECT_EQ(k->content, "B.A");
        EXPECT_EQ(k->numberWidth, -3);
        EXPECT_EQ(k->group, 12);
        EXPECT_EQ(k->table.rowCount, 2);
    }
    // Layout: identity order, columns in the order displayed, the column that
    // was not displayed kept and still not displayed, no cells.
    {
        std::string bytes = ItemBytes(table, 0);
        RecordReader r(bytes);
        auto k = Tkdat::FromFile(r, 1, 0);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(k->table.order, (std::vector<uint16_t>{0, 1}));
        ASSERT_EQ(k->table.columns.size(), 3u);
        EXPECT_EQ(k->table.columns[0].name, "B");
        EXPECT_EQ(k->table.columns[1].name, "A");
        EXPECT_EQ(k->table.columns[2].name, "C");
        EXPECT_TRUE(k->table.columns[0].cells.empty());
        EXPECT_EQ(k->content, "");
    }
    // Short form of a linked item: names and paging only.
    {
        Tkdat linked = TableItem();
        linked.flags |= ITEM_LINKED;
        linked.initial = "i";
        linked.numberWidth = 9;
        linked.table.firstPageRows = 7;
        linked.table.contRows = 8;
        std::string bytes = ItemBytes(linked, 1);
        RecordReader r(bytes);
        auto k = Tkdat::FromFile(r, 1, 1);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.Position(), bytes.size());
        EXPECT_EQ(k->table.orderNames, (Tstrs{"B", "A"}));
        EXPECT_TRUE(k->table.columns.empty());
        EXPECT_TRUE(k->table.order.empty());
        EXPECT_EQ(k->table.firstPageRows, 7);
        EXPECT_EQ(k->table.contRows, 8);
        EXPECT_EQ(k->table.rowCount, -1);
        EXPECT_EQ(k->numberWidth, 0);
        EXPECT_EQ(k->initial, "");
    }
    // Version 0 short table parts have no paging integers.
    {
        std::string bytes = B({0x48, 0, 0, 0, 0, 0, 2, 0, 'T', 0, 1, 0, 2, 0, 'B', 0});
        RecordReader r(bytes);
        auto k = Tkdat::FromFile(r, 0, 1);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.Position(), bytes.size());
        EXPECT_EQ(k->table.orderNames, (Tstrs{"B"}));
        EXPECT_EQ(k->table.firstPageRows, -1);
        EXPECT_EQ(k->table.contRows, -1);
    }
    // Key/value lists, both forms; reading empties the list first.
    {
        TDicAry d;
        d.push_back(TDic{4, "a", "1"});
        d.push_back(TDic{5, "b", ""});
        std::string full = WriteBytes(d, &TDicAry::Write, true);
        std::string brief = WriteBytes(d, &TDicAry::Write, false);
        TDicAry back;
        back.push_back(TDic{9, "old", "x"});
        RecordReader r1(full);
        back.Read(r1, true);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].number, 4);
        EXPECT_EQ(back[0].value, "1");
        RecordReader r2(brief);
        back.Read(r2, false);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1].key, "b");
        EXPECT_EQ(back[1].number, 0);
        EXPECT_TRUE(r1.ok() && r2.ok());
    }
}

TEST(ItemRecords, ReadKeepsAndSkipsAsStored) {
    // A list entry stored with length 0 is dropped; a negative count is no entries.
    {
        const std::string three = B({3, 0, 2, 0, 'a', 0, 0, 0, 2, 0, 'c', 0});
        TstrsLarge l;
        RecordReader r(three);
        l.Read(r);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(l, (TstrsLarge{"a", "c"}));
        const std::string negative = B({0xFF, 0xFF});
        Tstrs n;
        RecordReader rn(negative);
        n.Read(rn);
        EXPECT_TRUE(rn.ok());
        EXPECT_TRUE(n.empty());
    }
    // Length 0 leaves a field as it was; an empty text is length 1 and one
    // NUL; a text holding a NUL keeps what comes before it.
    {
        const std::string fields = B({0, 0, 1, 0, 0, 4, 0, 'a', 'b', 0, 'z'});
        std::string s = "keep";
        RecordReader r(fields);
        EXPECT_FALSE(r.Text(s));
        EXPECT_EQ(s, "keep");
        EXPECT_TRUE(r.Text(s));
        EXPECT_EQ(s, "");
        EXPECT_TRUE(r.Text(s));
        EXPECT_EQ(s, "ab");
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.Position(), fields.size());
    }
}

TEST(ItemRecords, FlagsRecomputedOnRead) {
    Tkdat k = TableItem();
    k.attr = "D D(A)x IH";
    k.table.columns[0].attr = "RT";
    k.table.columns[1].attr = "RX IZ";
    std::string bytes = ItemBytes(k, 2);
    // Whatever the file says about 0x20, 0x800, 0x1000 and 0x2.
    bytes[0] = char(ITEM_TABLE | ITEM_MARKED | ITEM_DBLINK);
    bytes[1] = char((ITEM_HAS_R | ITEM_HAS_I) >> 8);
    RecordReader r(bytes);
    auto back = Tkdat::FromFile(r, 1, 2);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(back->flags, ITEM_TABLE | ITEM_DBLINK | ITEM_HAS_I);
    EXPECT_EQ(back->table.columns[0].flags, COL_DBLINK | COL_HAS_R);  // D(A); an RT entry
    EXPECT_EQ(back->table.columns[1].flags, COL_HAS_I);               // RX is no column link

    // Linked: every column takes 0x40; a plain item keeps no stale bits.
    Tkdat linked = TableItem();
    linked.flags |= ITEM_LINKED;
    std::string lb = ItemBytes(linked, 0);
    RecordReader rl(lb);
    auto l = Tkdat::FromFile(rl, 1, 0);
    for (const Tarry& c : l->table.columns) EXPECT_TRUE(c.flags & COL_LINKED);

    Tkdat plain;
    plain.flags = ITEM_MARKED | ITEM_HAS_I | ITEM_HAS_R | ITEM_DBLINK;
    plain.attr = "R1";
    std::string pb = ItemBytes(plain, 0);
    RecordReader rp(pb);
    auto p = Tkdat::FromFile(rp, 1, 0);
    // Without a table part the stored 0x2 stays; 0x20 never survives.
    EXPECT_EQ(p->flags, ITEM_HAS_R | ITEM_DBLINK);
}

TEST(ItemRecords, DamagedRecordsAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case lists[] = {
        {"count past the end", B({5, 0, 2, 0, 'a', 0})},
        {"negative text length", B({1, 0, 0xFE, 0xFF, 'a'})},
        {"text past the end", B({1, 0, 9, 0, 'a', 0})},
        {"count cut short", B({1})},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.what);
        Tstrs l;
        RecordReader r(c.bytes);
        l.Read(r);
        EXPECT_FALSE(r.ok());
    }
    // Key/value texts never exceed 258 bytes with their NUL.
    {
        std::string key(300, 'k');
        std::string bytes = B({1, 0, 0x2D, 0x01}) + key + B({0});
        TDicAry d;
        RecordReader r(bytes);
        d.Read(r, false);
        EXPECT_TRUE(r.damaged());
        std::string ok258 = B({1, 0, 0x02, 0x01}) + std::string(257, 'k') + B({0});
        RecordReader r2(ok258);
        d.Read(r2, false);
        EXPECT_TRUE(r2.ok());
        EXPECT_EQ(d[0].key.size(), 257u);
    }
    // A column count the bytes cannot hold allocates nothing.
    {
        const std::string bytes = B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F});
        Tarrys t;
        RecordReader r(bytes);
        t.Read(r, 1, 2);
        EXPECT_TRUE(r.damaged());
        EXPECT_TRUE(t.columns.empty());
    }
    // Every cut of a valid record is refused, never over-read.
    Tkdat k = TableItem();
    k.attr = "IH";
    k.content = "v";
    std::string whole = ItemBytes(k, 2);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        RecordReader r(whole.data(), cut);
        Tkdat::FromFile(r, 1, 2);
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
    }
}

TEST(ItemRecords, BadDisplayEntriesAreDropped) {
    struct Case {
        std::vector<int> stored;
        std::vector<uint16_t> kept;
    };
    const Case cases[] = {
        {{1, 0}, {1, 0}},
        {{-1, 0}, {0}},       // negative
        {{1, 2, 0}, {1, 0}},  // past the two columns
        {{1, 1, 0}, {1, 0}},  // repeated
    };
    for (const Case& c : cases) {
        std::string bytes = B({0, 0});  // no order names
        bytes += char(c.stored.size());
        bytes += char(0);
        for (int e : c.stored) bytes += B({e & 0xFF, (e >> 8) & 0xFF});
        bytes += B({2, 0, 0, 0, 0, 0, 2, 0}) + kColA0 + kColB0;
        Tarrys t;
        RecordReader r(bytes);
        t.Read(r, 1, 0);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.Position(), bytes.size());
        EXPECT_EQ(t.order, c.kept);
    }
}

TEST(ItemRecords, OverLongWritesAreRefused) {
    struct Case {
        const char* what;
        size_t textLen, cells;
        bool ok;
    };
    const Case cases[] = {
        {"longest text", kRecordTextMax, 1, true},
        {"text one byte over", kRecordTextMax + 1, 1, false},
        {"most cells", 1, kRecordCountMax, true},
        {"one cell over", 1, kRecordCountMax + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tarry col;
        col.cells.assign(c.cells, "");
        col.cells[0].assign(c.textLen, 'x');
        std::string out;
        RecordWriter w(out);
        col.Write(w, 2, false);
        EXPECT_EQ(w.ok(), c.ok);
        EXPECT_EQ(w.overLimit(), !c.ok);
        if (c.ok) {
            EXPECT_EQ(out.size(), col.ByteSize(2));
        }
    }
    TDic d;
    d.key.assign(258, 'k');
    std::string out;
    RecordWriter w(out);
    d.Write(w, false);
    EXPECT_TRUE(w.overLimit());
}

class ItemRecordFiles : public qrx::testing::QrxTest {};

TEST_F(ItemRecordFiles, HandleReadsLeaveThePositionAfterTheRecord) {
    qrx::testing::MakeFolders("C:\\T");
    Tkdat a = TableItem();
    Tkdat b;
    b.name = "second";
    // Together past one read-ahead block.
    b.content.assign(30000, 'z');
    b.initial.assign(30000, 'y');
    b.comment.assign(10000, 'c');
    int h = FioCreate("C:\\T\\ITEMS.DAT");
    ASSERT_GE(h, 0);
    a.WriteTo(h, 2);
    b.WriteTo(h, 2);
    FioCloseTracked(h);
    ASSERT_EQ(FioError, 0);
    EXPECT_EQ(ReadFile("C:\\T\\ITEMS.DAT"), ItemBytes(a, 2) + ItemBytes(b, 2));

    h = FioOpenRead("C:\\T\\ITEMS.DAT");
    auto ra = Tkdat::FromFile(h, 1, 2);
    EXPECT_EQ(FioTell(h), int64_t(a.ByteSize(2)));
    auto rb = Tkdat::FromFile(h, 1, 2);
    EXPECT_EQ(FioTell(h), int64_t(a.ByteSize(2) + b.ByteSize(2)));
    FioClose(h);
    EXPECT_EQ(FioError, 0);
    EXPECT_EQ(ra->table.columns[1].cells[1], "b1");
    EXPECT_EQ(rb->content, b.content);

    // A file cut inside the second record: short read in the word.
    std::string all = ReadFile("C:\\T\\ITEMS.DAT");
    WriteFile("C:\\T\\CUT.DAT", all.substr(0, all.size() - 10));
    h = FioOpenRead("C:\\T\\CUT.DAT");
    Tkdat::FromFile(h, 1, 2);
    EXPECT_EQ(FioError, 0);
    Tkdat::FromFile(h, 1, 2);
    EXPECT_TRUE(FioError & FIO_SHORT_READ);
    EXPECT_EQ(FioTell(h), int64_t(all.size() - 10));
    FioClose(h);
}

// What a read of a run of items over a handle gives: the bytes of each item
// read whole, the file-error word and where the handle is left.
struct RunRead {
    std::vector<std::string> items;
    int fioError = 0;
    int64_t position = 0;
    bool operator==(const RunRead&) const = default;
};

RunRead ReadRunPerItem(const char* path, size_t count) {
    RunRead out;
    FioError = 0;
    int h = FioOpenRead(path);
    for (size_t i = 0; i < count && !FioError; ++i) {
        std::unique_ptr<Tkdat> k = Tkdat::FromFile(h, 1, RECORD_CONTENTS);
        if (!FioError) out.items.push_back(ItemBytes(*k, RECORD_CONTENTS));
    }
    out.fioError = FioError;
    out.position = FioTell(h);
    FioClose(h);
    return out;
}

RunRead ReadRunOneReader(const char* path, size_t count) {
    RunRead out;
    FioError = 0;
    int h = FioOpenRead(path);
    {
        RecordReader r(h);
        for (size_t i = 0; i < count && r.ok(); ++i) {
            Tkdat k;
            k.Read(r, 1, RECORD_CONTENTS);
            if (r.ok()) out.items.push_back(ItemBytes(k, RECORD_CONTENTS));
        }
    }
    out.fioError = FioError;
    out.position = FioTell(h);
    FioClose(h);
    return out;
}

// One reader over a whole run of items gives what a reader per item gives:
// the same items, the same error word and the same position after it, with
// records across every read-ahead edge, cut anywhere or damaged.
TEST_F(ItemRecordFiles, OneReaderOverARunReadsAsAReaderPerItem) {
    qrx::testing::MakeFolders("C:\\T");
    std::vector<Tkdat> run;
    run.push_back(TableItem());
    for (size_t size : {0, 900, 1100, 3000, 5000, 20000, 30000, 30000, 7})
        for (int copy = 0; copy < 3; ++copy) {
            Tkdat k;
            k.name = "I" + std::to_string(run.size());
            k.content.assign(size, char('a' + copy));
            k.attr = "IH";
            run.push_back(std::move(k));
        }
    for (int i = 0; i < 300; ++i) {
        Tkdat k;
        k.name = "S" + std::to_string(i);
        k.content = "value " + std::to_string(i);
        run.push_back(std::move(k));
    }
    run.push_back(TableItem());
    std::string all;
    std::vector<size_t> starts;
    for (const Tkdat& k : run) {
        starts.push_back(all.size());
        all += ItemBytes(k, RECORD_CONTENTS);
    }
    const char* kPath = "C:\\T\\RUN.DAT";

    WriteFile(kPath, all);
    RunRead whole = ReadRunOneReader(kPath, run.size());
    EXPECT_EQ(whole, ReadRunPerItem(kPath, run.size()));
    ASSERT_EQ(whole.items.size(), run.size());
    EXPECT_EQ(whole.fioError, 0);
    EXPECT_EQ(whole.position, int64_t(all.size()));
    // Fewer records asked for than there are: the handle stops after them.
    EXPECT_EQ(ReadRunOneReader(kPath, 5).position, int64_t(starts[5]));

    std::vector<size_t> cuts;
    // Every edge of the large records, a few of the small ones.
    for (size_t i = 0; i < starts.size(); i += i < 40 ? 1 : 37)
        for (size_t d : {0, 1, 2, 7})
            if (starts[i] + d < all.size()) cuts.push_back(starts[i] + d);
    for (size_t at = 0; at < all.size(); at += 4093) cuts.push_back(at);
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteFile(kPath, all.substr(0, cut));
        RunRead one = ReadRunOneReader(kPath, run.size());
        EXPECT_EQ(one, ReadRunPerItem(kPath, run.size()));
        EXPECT_TRUE(one.fioError & FIO_SHORT_READ);
    }

    // A name length gone negative in one record: the records before it
    // stay, the read stops there.
    for (size_t item : {size_t(0), size_t(3), size_t(12), run.size() / 2, run.size() - 1}) {
        SCOPED_TRACE("damaged item " + std::to_string(item));
        std::string bad = all;
        bad[starts[item] + 6] = 0;
        bad[starts[item] + 7] = char(0x80);
        WriteFile(kPath, bad);
        RunRead one = ReadRunOneReader(kPath, run.size());
        EXPECT_EQ(one, ReadRunPerItem(kPath, run.size()));
        EXPECT_EQ(one.items.size(), item);
        EXPECT_TRUE(one.fioError & FIO_SHORT_READ);
    }
}

TEST_F(ItemRecordFiles, RefusedRecordWritesNothingAndSetsTheWord) {
    qrx::testing::MakeFolders("C:\\T");
    Tkdat k;
    k.content.assign(kRecordTextMax + 1, 'x');
    int h = FioCreate("C:\\T\\BIG.DAT");
    k.WriteTo(h, 2);
    EXPECT_TRUE(FioError & FIO_WRITE_FAILED);
    FioCloseTracked(h);
    EXPECT_EQ(ReadFile("C:\\T\\BIG.DAT"), "");
}
