// Item-value CSV files and tagged item files: which items are written and
// filled, table blocks, byte-for-byte updates and round trips, and a write
// failure at every step of an update.
#include "engine/extdata/itemfile/item_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/cp932.h"
#include "platform/failure.h"

namespace {

using extdata_test::ExtDataTest;

constexpr const char* kFile = "C:\\DATA\\items.csv";
// The work file an update writes beside kFile, with the extension replaced. The tests look for it
// afterwards, because neither success nor failure may leave it behind.
constexpr const char* kWork = "C:\\DATA\\items.WRK";

Tkdat Plain(const char* name, const char* content, int32_t flags = 0) {
    Tkdat t;
    t.name = name;
    t.content = content;
    t.flags = flags;
    return t;
}

// Columns may have different numbers of cells; a missing cell is written as an empty field. Each
// column's index is also added to the order list, so the columns stand in the order given.
Tkdat Table(const char* name, std::vector<std::pair<const char*, std::vector<std::string>>> columns,
            int32_t flags = 0) {
    Tkdat t;
    t.name = name;
    // ITEM_TABLE is added to whatever flags the caller gives, so a caller passes only the flags
    // its case is about.
    t.flags = flags | ITEM_TABLE;
    for (auto& [colName, cells] : columns) {
        Tarry col;
        col.name = colName;
        for (std::string& c : cells) col.cells.push_back(c);
        t.table.columns.push_back(col);
        t.table.order.push_back(uint16_t(t.table.columns.size() - 1));
    }
    return t;
}

std::vector<std::string> Cells(const Tkdat& t, int column) {
    const TstrsLarge& c = t.table.columns[size_t(column)].cells;
    return std::vector<std::string>(c.begin(), c.end());
}

class ItemCsv : public ExtDataTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExtDataTest::SetUp());
        qrx::testing::MakeFolders("C:\\DATA");
    }
    // One item of each sort: a plain one, a table with uneven columns, one that is not an entry
    // and one that is protected. Tests address them by position, so index 3 must stay P.
    std::vector<Tkdat> Sample() {
        return {
            Plain("A", "1"),
            Table("T", {{"c1", {"x", "", "z"}}, {"c,2", {"", "y\x1Fw"}}}),
            Plain("H", "hidden", ITEM_NOT_ENTRY),
            Plain("P", "p", ITEM_PROTECTED),
        };
    }
    // The sample as a file. H is left out, and protected P is written. Rows of a table begin with
    // an empty field, and the block ends with a quoted // record. The byte 0x1F inside a cell
    // becomes a line feed within quotes, and the name c,2 is quoted for its comma.
    static constexpr const char* kSampleBytes = "A,1\r\n/T,c1,\"c,2\"\r\n,x,\r\n,,\"y\nw\"\r\n,z,\r\n\"//\"\r\nP,p\r\n";
};

TEST_F(ItemCsv, WriteChoosesItems) {
    std::vector<Tkdat> items = Sample();
    // With no item marked, all entry items are written; as soon as one is marked, only the marked
    // ones are.
    ASSERT_EQ(WriteItemsCsv(kFile, items.data(), int(items.size())), 0);
    EXPECT_EQ(ReadFile(kFile), kSampleBytes);

    // Two marked: only those, and no mark afterwards.
    items[0].flags |= ITEM_MARKED;
    items[3].flags |= ITEM_MARKED;
    ASSERT_EQ(WriteItemsCsv(kFile, items.data(), int(items.size())), 0);
    EXPECT_EQ(ReadFile(kFile), "A,1\r\nP,p\r\n");
    for (const Tkdat& t : items) EXPECT_EQ(t.flags & ITEM_MARKED, 0) << t.name;

    // An empty table: its header and end record only.
    std::vector<Tkdat> empty{Table("E", {{"c", {"", ""}}})};
    ASSERT_EQ(WriteItemsCsv(kFile, empty.data(), 1), 0);
    EXPECT_EQ(ReadFile(kFile), "/E,c\r\n\"//\"\r\n");
    // A block without rows still counts as the table's value, so reading it back must empty the
    // column and not leave the old cell standing.
    empty[0].table.columns[0].cells = {"stale"};
    ASSERT_EQ(ReadItemsCsv(kFile, empty.data(), 1), 0);
    EXPECT_TRUE(Cells(empty[0], 0).empty());

    // The folder does not exist, so the file cannot be made and the answer is -1.
    EXPECT_EQ(WriteItemsCsv("C:\\NOFOLDER\\x.csv", items.data(), int(items.size())), -1);
}

TEST_F(ItemCsv, RoundTripByteForByte) {
    std::vector<Tkdat> items = Sample();
    // Values that are hard to carry: a quote at the start, a comma beside control bytes, and a
    // two-byte character whose second byte is 0x5C, the backslash.
    items.push_back(Plain("Q", "\"quoted\" start"));
    // The literal is split after \x1F because a hex escape takes every hex digit that follows, and
    // the b of break is one.
    items.push_back(Plain("L",
                          "tab\x1Cin,line\x1F"
                          "break"));
    items.push_back(Plain("\x82\xa0", "\x95\x5c"));
    ASSERT_EQ(WriteItemsCsv(kFile, items.data(), int(items.size())), 0);
    const std::string first = ReadFile(kFile);

    // The same items with their values emptied: whatever the second file holds must have come
    // through the first one.
    std::vector<Tkdat> fresh = Sample();
    fresh.push_back(Plain("Q", ""));
    fresh.push_back(Plain("L", ""));
    fresh.push_back(Plain("\x82\xa0", ""));
    for (Tkdat& t : fresh) {
        t.content.clear();
        for (Tarry& c : t.table.columns) c.cells.clear();
        t.flags &= ~ITEM_PROTECTED;  // a plain file fills no protected item
    }
    ASSERT_EQ(ReadItemsCsv(kFile, fresh.data(), int(fresh.size())), 0);
    // P gets its protection back after the read, so that the second write meets the same flags as
    // the first.
    fresh[3].flags |= ITEM_PROTECTED;
    // Reading marks the items it fills, and a write that finds marks takes only those. Without
    // clearing them the second write would choose its items by another rule than the first.
    for (Tkdat& t : fresh) t.flags &= ~ITEM_MARKED;
    ASSERT_EQ(WriteItemsCsv("C:\\DATA\\again.csv", fresh.data(), int(fresh.size())), 0);
    EXPECT_EQ(ReadFile("C:\\DATA\\again.csv"), first);
}

TEST_F(ItemCsv, TaggedItemPartRoundTrip) {
    // The item part of a tagged file, read and written as an item-value
    // file, comes back byte for byte (protected items included).
    const std::string part = kSampleBytes;
    // The sample stands between the /=Title,Name line and the /=/ line. The record after the end
    // line would give A another value, so the comparison also shows that reading stops there.
    WriteFile("C:\\DATA\\doc.txt", "<WQD>\r\n*genba,S\r\n/=Title,Name\r\n" + part + "/=/\r\nA,after\r\n");
    std::vector<Tkdat> items = Sample();
    // The protection of P is left on here, unlike in the plain round trip, because a tagged file
    // fills protected items as well.
    for (Tkdat& t : items) {
        t.content.clear();
        for (Tarry& c : t.table.columns) c.cells.clear();
    }
    ASSERT_EQ(ReadTaggedItemValues("C:\\DATA\\doc.txt", items.data(), int(items.size())), 0);
    for (Tkdat& t : items) t.flags &= ~ITEM_MARKED;
    ASSERT_EQ(WriteItemsCsv(kFile, items.data(), int(items.size())), 0);
    EXPECT_EQ(ReadFile(kFile), part);
}

TEST_F(ItemCsv, ReadFillsPlainItemsTable) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Tkdat> items;
        // The value expected of each item after the read, in the order of the items, including
        // those that must keep their old one.
        std::vector<std::string> contents;
    };
    const Case cases[] = {
        {"value and flags", "A,v\r\n", {Plain("A", "old", ITEM_AS_LOADED)}, {"v"}},
        {"name alone empties", "A\r\n", {Plain("A", "old")}, {""}},
        {"protected and hidden are not filled",
         "P,x\r\nH,x\r\n",
         {Plain("P", "p", ITEM_PROTECTED), Plain("H", "h", ITEM_NOT_ENTRY)},
         {"p", "h"}},
        {"every item of the name", "D,v\r\n", {Plain("D", "1"), Plain("D", "2")}, {"v", "v"}},
        {"empty first field carries nothing", ",A,x\r\n\r\nA,y\r\n", {Plain("A", "old")}, {"y"}},
        {"only the marked item", "A,1\r\nB,2\r\n", {Plain("A", "a"), Plain("B", "b", ITEM_MARKED)}, {"a", "2"}},
        {"block of an unknown table is skipped", "/X,c\r\n,1\r\nA,in block\r\n//\r\nA,v\r\n", {Plain("A", "")}, {"v"}},
        {"block without end runs to the end", "/X,c\r\n,1\r\nA,v\r\n", {Plain("A", "old")}, {"old"}},
        {"stray end record", "//\r\nA,v\r\n", {Plain("A", "")}, {"v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kFile, c.bytes);
        std::vector<Tkdat> items = c.items;
        // The answer is 0 as long as the file could be read, even when no item was filled.
        ASSERT_EQ(ReadItemsCsv(kFile, items.data(), int(items.size())), 0);
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].content, c.contents[i]) << i;
            // An item counts as filled when its value changed or is now v, a value no case starts
            // with. Filled items must be marked and changed and no longer as loaded; the others
            // must have gained neither mark.
            bool filled = c.items[i].content != c.contents[i] || c.contents[i] == "v";
            if (filled) {
                EXPECT_EQ(items[i].flags & (ITEM_MARKED | ITEM_CHANGED), ITEM_MARKED | ITEM_CHANGED);
                EXPECT_EQ(items[i].flags & ITEM_AS_LOADED, 0);
            } else {
                EXPECT_EQ(items[i].flags & (ITEM_MARKED | ITEM_CHANGED), 0);
            }
        }
    }
    std::vector<Tkdat> items{Plain("A", "")};
    // A file that is not there answers -1, unlike a file that merely names none of the items.
    EXPECT_EQ(ReadItemsCsv("C:\\DATA\\missing.csv", items.data(), 1), -1);
}

TEST_F(ItemCsv, TableBlocks) {
    // Columns matched by name, unknown ones ignored, an empty record an
    // empty row.
    WriteFile(kFile, "/T,c2,zz,c1\r\n,a,b,c\r\n\r\n,d\r\n\"//\"\r\nA,after\r\n");
    std::vector<Tkdat> items{Table("T", {{"c1", {"o1", "o2"}}, {"c2", {"o"}}}, ITEM_AS_LOADED), Plain("A", "")};
    ASSERT_EQ(ReadItemsCsv(kFile, items.data(), 2), 0);
    // The first field of a row is the empty one, so a belongs to c2, b to the unknown zz and c to
    // c1. The old cells o1 and o2 are replaced, and the empty cells at the end of c1 are not kept.
    EXPECT_EQ(Cells(items[0], 0), std::vector<std::string>{"c"});
    // The blank record counts as row 1, so d lands in row 2 and leaves an empty cell between.
    EXPECT_EQ(Cells(items[0], 1), (std::vector<std::string>{"a", "", "d"}));
    EXPECT_EQ(items[0].flags & (ITEM_MARKED | ITEM_CHANGED | ITEM_AS_LOADED), ITEM_MARKED | ITEM_CHANGED);
    EXPECT_EQ(items[1].content, "after");

    // Row setting 1: row 0 only; protected rows keep their values.
    WriteFile(kFile, "/T,c1,c2,c3\r\n,a0,b0,c0\r\n,a1,b1,c1\r\n//\r\n");
    std::vector<Tkdat> one{Table("T", {{"c1", {}}, {"c2", {}}, {"c3", {}}})};
    // With a row count of 1 the second row of the block is read past and not stored.
    one[0].table.rowCount = 1;
    ASSERT_EQ(ReadItemsCsv(kFile, one.data(), 1), 0);
    EXPECT_EQ(Cells(one[0], 0), std::vector<std::string>{"a0"});
    EXPECT_EQ(Cells(one[0], 2), std::vector<std::string>{"c0"});

    std::vector<Tkdat> prot{Table("T", {{"c1", {"k0", "k1"}}, {"c2", {"k0", "k1"}}, {"c3", {"k0", "k1", "k2"}}})};
    prot[0].table.columns[0].flags = COL_RESETS;  // protects every row
    prot[0].table.columns[1].flags = COL_RESETS;
    // With a row list only the listed rows are protected, counted from 0: row 0 takes b0 from the
    // file and row 1 keeps k1.
    prot[0].table.columns[1].rowList = {1};
    ASSERT_EQ(ReadItemsCsv(kFile, prot.data(), 1), 0);
    EXPECT_EQ(Cells(prot[0], 0), (std::vector<std::string>{"k0", "k1"}));
    EXPECT_EQ(Cells(prot[0], 1), (std::vector<std::string>{"b0", "k1"}));
    // This column is not protected, so it takes the block as a whole: the file has two rows, and
    // the old third cell k2 goes.
    EXPECT_EQ(Cells(prot[0], 2), (std::vector<std::string>{"c0", "c1"}));

    // A protected or unchosen table item is not filled.
    std::vector<Tkdat> locked{Table("T", {{"c1", {"k"}}}, ITEM_PROTECTED)};
    ASSERT_EQ(ReadItemsCsv(kFile, locked.data(), 1), 0);
    EXPECT_EQ(Cells(locked[0], 0), std::vector<std::string>{"k"});
}

TEST_F(ItemCsv, BlockEndsAfterTheRowLimit) {
    std::string bytes = "/T,c\r\n";
    // The block is filled with 9999 rows, the most it may have, and its end record comes only
    // after one more record. That record must be read as an ordinary item instead of as part of
    // the table, and the late // is passed over.
    for (int i = 0; i < 9999; ++i) bytes += ",r\r\n";
    bytes += "A,late\r\n//\r\n";
    WriteFile(kFile, bytes);
    std::vector<Tkdat> items{Table("T", {{"c", {}}}), Plain("A", "")};
    ASSERT_EQ(ReadItemsCsv(kFile, items.data(), 2), 0);
    EXPECT_EQ(Cells(items[0], 0).size(), 9999u);
    EXPECT_EQ(items[1].content, "late");
}

TEST_F(ItemCsv, UpdateLeavesUnnamedRecordsByteForByte) {
    // Neither A nor T occurs in these bytes, and an update adds no records, so the file must come
    // out unchanged. It holds forms a rewrite would alter: a stray quote, spaces around a value, a
    // lone line feed, a block of another table, and bytes after a Ctrl-Z.
    const std::string bytes =
        "X,\"multi\r\nline\nvalue\"\r\n"
        "\"a\"b\",  odd ,\r\n"
        "lf only\n"
        "\r\n"
        ",empty first\r\n"
        "/U,c\r\n,\"row\nwith break\"\r\n//\r\n"
        "//\r\n"
        "Y,v\x1Ajunk after\r\n";
    WriteFile(kFile, bytes);
    std::vector<Tkdat> items{Plain("A", "new"), Table("T", {{"c", {"1"}}})};
    ASSERT_EQ(UpdateItemsCsv(kFile, items.data(), 2), 0);
    EXPECT_EQ(ReadFile(kFile), bytes);
    EXPECT_FALSE(Exists(kWork));
}

TEST_F(ItemCsv, UpdatePutsCurrentValues) {
    WriteFile(kFile, "A,old\r\nX,\"keep\nme\"\n/T,c1\r\n,old\r\n,\"old\nrow\"\r\n//\r\nH,h\r\nZ,z\r\nA,second\r\n");
    // A value with a comma, to be quoted on writing, and a table with two rows for a block of two.
    // H must keep the file's value because it is not an entry, while P and N do not occur in the
    // file and must not be added.
    std::vector<Tkdat> items{Plain("A", "new,1"), Table("T", {{"c1", {"r0", "r1"}}}), Plain("H", "x", ITEM_NOT_ENTRY),
                             Plain("P", "prot", ITEM_PROTECTED), Plain("N", "not in file")};
    ASSERT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), 0);
    // Both records named A get the new value. X keeps its quotes and its lone line feed, and the T
    // block is replaced as a whole, including its end record, which is now quoted.
    EXPECT_EQ(ReadFile(kFile),
              "A,\"new,1\"\r\nX,\"keep\nme\"\n/T,c1\r\n,r0\r\n,r1\r\n\"//\"\r\nH,h\r\nZ,z\r\nA,\"new,1\"\r\n");

    // A block whose end record is missing takes the rest of the file with it.
    WriteFile(kFile, "/T,c1\r\n,old\r\nZ,z\r\n");
    ASSERT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), 0);
    EXPECT_EQ(ReadFile(kFile), "/T,c1\r\n,r0\r\n,r1\r\n\"//\"\r\n");

    // What follows a Ctrl-Z is not data, but it stays in the file.
    WriteFile(kFile, "/T,c1\r\n,old\x1Ajunk\r\nZ,z\r\n");
    ASSERT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), 0);
    // The new block is put before the record in which the Ctrl-Z stands. That record stays from
    // its beginning, not just from the 0x1A on, and so does everything after it.
    EXPECT_EQ(ReadFile(kFile), "/T,c1\r\n,r0\r\n,r1\r\n\"//\"\r\n,old\x1Ajunk\r\nZ,z\r\n");
    WriteFile(kFile, "/U,c1\r\n,old\x1Ajunk\r\nZ,z\r\n");
    ASSERT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), 0);
    // The block of a table that is not among the items is copied, and no end record is added to
    // it.
    EXPECT_EQ(ReadFile(kFile), "/U,c1\r\n,old\x1Ajunk\r\nZ,z\r\n");

    // The file itself is read-only, so the update must answer -1 although its folder can be
    // written.
    ASSERT_TRUE(qrx::SetFileReadOnly(kFile, true));
    EXPECT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), -1);
    EXPECT_EQ(UpdateItemsCsv("C:\\DATA\\missing.csv", items.data(), int(items.size())), -1);
}

TEST_F(ItemCsv, UpdateFailureAtEveryStepKeepsTheFile) {
    const std::string bytes = "A,old\r\nX,\"keep\nme\"\r\n/T,c1\r\n,old\r\n//\r\nB,b\r\n";
    std::vector<Tkdat> items{Plain("A", "new"), Table("T", {{"c1", {"r0", "r1"}}}), Plain("B", "bb")};
    bool done = false;
    // Each round moves the injected write failure one step further, until the update gets through
    // before reaching it. The limit of 100 only keeps the loop from running on; the assertion
    // after it demands that a round succeeded.
    for (int step = 1; step < 100 && !done; ++step) {
        SCOPED_TRACE(step);
        WriteFile(kFile, bytes);
        FioFailWriteAfterForTest(step);
        int r = UpdateItemsCsv(kFile, items.data(), int(items.size()));
        // The injection is switched off before the results are looked at and before the next round
        // writes the file anew.
        FioFailWriteAfterForTest(0);
        done = r == 0;
        EXPECT_FALSE(Exists(kWork));
        if (!done) {
            // As long as the update answers a failure, the file must still hold all its old bytes,
            // no matter how far the new ones had got.
            EXPECT_EQ(ReadFile(kFile), bytes);
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(ReadFile(kFile), "A,new\r\nX,\"keep\nme\"\r\n/T,c1\r\n,r0\r\n,r1\r\n\"//\"\r\nB,bb\r\n");
}

// An item-value file not read whole, or whose work file cannot take its
// name, stays byte for byte; the update answers -1 and the word tells a
// failed read (the caller's box shows it).
TEST_F(ItemCsv, UpdateOfAFileNotReadWholeKeepsTheFile) {
    std::string bytes = "A,old\r\n/T,c1\r\n";
    // The file must be long enough to take several reads, or the cases that fail at the third one
    // would never meet their fault.
    for (int i = 0; bytes.size() < 40000; ++i) bytes += ",row " + std::to_string(i) + "\r\n";
    bytes += "//\r\nB,b\r\n";
    std::vector<Tkdat> items{Plain("A", "new"), Table("T", {{"c1", {"r0"}}}), Plain("B", "bb")};
    struct Case {
        const char* name;
        int after;
        qrx::ReadFault kind;
        // Chooses between the two injections: the rename that puts the work file in place, or a
        // read of the old file.
        bool rename;
    } cases[] = {
        {"error at the first read", 1, qrx::ReadFault::Error, false},
        {"error at a later read", 3, qrx::ReadFault::Error, false},
        {"early end at the first read", 1, qrx::ReadFault::EarlyEnd, false},
        {"early end at a later read", 3, qrx::ReadFault::EarlyEnd, false},
        {"rename fails", 1, qrx::ReadFault::Error, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kFile, bytes);
        if (c.rename)
            qrx::FailRenameAfterForTest(1);
        else
            qrx::FailReadAfterForTest(c.after, c.kind);
        EXPECT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), -1);
        // The word is kept before anything else runs, since a later file call could change it.
        const int word = FioError;
        qrx::FailReadAfterForTest(0);
        qrx::FailRenameAfterForTest(0);
        if (!c.rename) {
            // Only the read cases must show the read failure bit; a rename that fails is no failed
            // read.
            EXPECT_NE(word & FIO_READ_FAILED, 0);
        }
        EXPECT_EQ(ReadFile(kFile), bytes);
        EXPECT_FALSE(Exists(kWork));
    }
    // The same update without a fault succeeds, so the -1 answers above came from the injected
    // faults.
    ASSERT_EQ(UpdateItemsCsv(kFile, items.data(), int(items.size())), 0);
    EXPECT_EQ(ReadFile(kFile), "A,new\r\n/T,c1\r\n,r0\r\n\"//\"\r\nB,bb\r\n");
}

// Reading an item-value file that fails part way answers -1 with the
// failure in the word, so the caller's box tells it.
TEST_F(ItemCsv, ReadOfAFileNotReadWholeFails) {
    std::string plain;
    for (int i = 0; plain.size() < 40000; ++i) plain += "X" + std::to_string(i) + ",v\r\n";
    // A stands at the very end, so a reading that breaks off earlier has not met it and its old
    // value must remain.
    plain += "A,last\r\n";
    const std::string tagged = "<WQD>\r\n/=doc,text\r\n" + plain;
    struct Case {
        const char* name;
        int after;
        qrx::ReadFault kind;
    } cases[] = {
        {"error at the first read", 1, qrx::ReadFault::Error},
        {"error at a later read", 3, qrx::ReadFault::Error},
        {"early end at a later read", 3, qrx::ReadFault::EarlyEnd},
    };
    // Both forms run through the same reader call, since ReadItemsCsv recognises a tagged file by
    // itself.
    for (const std::string* bytes : std::vector<const std::string*>{&plain, &tagged}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bytes == &tagged ? " / tagged" : " / plain"));
            WriteFile(kFile, *bytes);
            std::vector<Tkdat> items{Plain("A", "old")};
            // The check for the tagged form reads first: the fault falls on the values.
            qrx::FailReadAfterForTest(c.after + 1, c.kind);
            // The count is one higher than the case names: for a fault at the first read of the
            // values, the second read of the file is made to fail.
            EXPECT_EQ(ReadItemsCsv(kFile, items.data(), 1), -1);
            qrx::FailReadAfterForTest(0);
            EXPECT_NE(FioError & FIO_READ_FAILED, 0);
            EXPECT_EQ(items[0].content, "old");
        }
    }
}

TEST_F(ItemCsv, UpdateWorkFileStaysBesideTheFile) {
    WriteFile("C:\\MY.D\\f.csv", "A,old\r\n");
    // The folder name has a dot too. If the extension were cut at the first dot of the path, the
    // work file would be C:\MY.WRK, so an unrelated file waits there to show it.
    WriteFile("C:\\MY.WRK", "unrelated");
    std::vector<Tkdat> items{Plain("A", "new")};
    ASSERT_EQ(UpdateItemsCsv("C:\\MY.D\\f.csv", items.data(), 1), 0);
    EXPECT_EQ(ReadFile("C:\\MY.D\\f.csv"), "A,new\r\n");
    EXPECT_EQ(ReadFile("C:\\MY.WRK"), "unrelated");
    EXPECT_FALSE(Exists("C:\\MY.D\\f.WRK"));
}

TEST_F(ItemCsv, TaggedFiles) {
    const std::string tagged =
        "<WQD>\r\n*genba,S\r\nP,before\r\n/=Title,Name\r\nP,pv\r\nA,av\r\n/T,c1\r\n,r0\r\n//\r\n/=/\r\nA,after\r\n";
    WriteFile(kFile, tagged);
    // A lambda, so that each reading starts from untouched items and no value or mark carries over
    // from the one before.
    auto items = [] {
        return std::vector<Tkdat>{Plain("P", "p", ITEM_PROTECTED), Plain("A", "a"), Table("T", {{"c1", {}}}),
                                  Plain("H", "h", ITEM_NOT_ENTRY)};
    };
    std::vector<Tkdat> a = items();
    a[1].flags |= ITEM_MARKED;  // marks do not limit a tagged read
    ASSERT_EQ(ReadTaggedItemValues(kFile, a.data(), int(a.size())), 0);
    // P takes the value from the item part although it is protected, and not the one that stands
    // before the /= line.
    EXPECT_EQ(a[0].content, "pv");
    EXPECT_EQ(a[1].content, "av");
    EXPECT_EQ(Cells(a[2], 0), std::vector<std::string>{"r0"});
    EXPECT_EQ(a[3].content, "h");
    // The item-value reader takes a tagged file the same way.
    std::vector<Tkdat> b = items();
    ASSERT_EQ(ReadItemsCsv(kFile, b.data(), int(b.size())), 0);
    EXPECT_EQ(b[0].content, "pv");

    struct Case {
        const char* what;
        std::string bytes;
        // The expected answers of the two readers. They differ when the /= line has no values: the
        // items can still be read, but there is no header to give.
        int values;
        int header;
    };
    const Case cases[] = {
        {"end before the item part", "<WQD>\r\nA,x\r\n/=/\r\n/=T,N\r\nA,y\r\n", -1, -1},
        {"item part without header values", "<WQD>\r\n/=\r\nA,y\r\n", 0, -1},
        {"not tagged", "A,y\r\n", -1, -1},
        {"no item part", "<WQD>\r\nA,y\r\n", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kFile, c.bytes);
        std::vector<Tkdat> v = items();
        EXPECT_EQ(ReadTaggedItemValues(kFile, v.data(), int(v.size())), c.values);
        // Where the file has no item part that can be reached, A keeps the value it began with.
        EXPECT_EQ(v[1].content, c.values == 0 ? "y" : "a");
        std::string h[6];
        EXPECT_EQ(ReadTaggedFileHeader(kFile, h[0], h[1], h[2], h[3], h[4], h[5]), c.header);
    }
    std::vector<Tkdat> v = items();
    EXPECT_EQ(ReadTaggedItemValues("C:\\DATA\\missing.txt", v.data(), int(v.size())), -1);
}

// Every writer ends each record of a tagged file with its line and each
// table with its end record: a file that ends without them was cut. Its
// values are taken as far as they go, as before, and the cut is noted as
// left out, naming the file as the user knows it (the open package's shown
// name for the copy it opened). A file ended by its end record, its last
// line or a Ctrl-Z is whole.
TEST_F(ItemCsv, ACutTaggedFileIsSaidAsLeftOut) {
    // The common beginning up to the item part. Each case adds its own ending, as only the ending
    // decides whether the file is whole.
    const std::string head = "<WQD>\r\n*genba,S\r\n/=Title,Name\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        // When the file is cut before any record of A, this is the a that the item starts with.
        std::string a;     // the value A takes
        std::string said;  // the cause said, "" for none
    } cases[] = {
        {"whole, with its end record", head + "A,av\r\n/T,c1\r\n,r0\r\n//\r\n/=/\r\n", "av", ""},
        {"whole, ended by the file", head + "A,av\r\n", "av", ""},
        {"ended by a Ctrl-Z", head + "A,av\r\n\x1A", "av", ""},
        {"after its end record", head + "A,av\r\n/=/\r\nA,aft", "av", ""},
        {"its last line cut", head + "A,a", "a", "（最後の行に行末がありません。途中で切れているおそれがあります）"},
        {"a quoted value cut", head + "A,\"a\r\nb",
         "a\x1F"
         "b",
         "（最後の行に行末がありません。途中で切れているおそれがあります）"},
        {"a table without its end", head + "/T,c1\r\n,r0\r\n,r1\r\n", "a",
         "（途中で切れています：表の終わりの行「//」がありません）"},
        {"a table cut in a row", head + "A,av\r\n/T,c1\r\n,r", "av",
         "（途中で切れています：表の終わりの行「//」がありません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What was noted is kept outside the items, so it is cleared for each case; otherwise the
        // cut of one case would be found in the next.
        qrx::ForgetFailuresForTest();
        WriteFile(kFile, c.bytes);
        std::vector<Tkdat> v{Plain("A", "a"), Table("T", {{"c1", {}}})};
        // A cut is no failure: the answer stays 0, and the only sign of it is the note taken
        // below.
        EXPECT_EQ(ReadTaggedItemValues(kFile, v.data(), int(v.size())), 0);
        EXPECT_EQ(v[0].content, c.a);
        std::vector<std::string> said;
        for (const std::string& line : qrx::TakeLeftOut()) said.push_back(qrx::Cp932ToUtf8(line));
        if (c.said.empty())
            EXPECT_TRUE(said.empty()) << said[0];
        else
            EXPECT_EQ(said, std::vector<std::string>{"項目の値：" + std::string(kFile) + c.said});
    }
    // The copy the engine opened is named as the user knows it.
    SetCurrentPackagePath(kFile);
    // The path still decides which file is read; the shown name only replaces it in the words for
    // the user.
    SetCurrentPackageShownName("Z:\\home\\u\\nippo.txt");
    qrx::ForgetFailuresForTest();
    WriteFile(kFile, head + "A,a");
    std::vector<Tkdat> v{Plain("A", "a")};
    ReadTaggedItemValues(kFile, v.data(), int(v.size()));
    std::vector<std::string> said;
    for (const std::string& line : qrx::TakeLeftOut()) said.push_back(qrx::Cp932ToUtf8(line));
    EXPECT_EQ(said,
              std::vector<std::string>{
                  "項目の値：Z:\\home\\u\\nippo.txt（最後の行に行末がありません。途中で切れているおそれがあります）"});
    // The package path and its shown name outlive this test, so they are forgotten here, and the
    // noted failures with them.
    ForgetCurrentPackagePath();
    qrx::ForgetFailuresForTest();
}

}  // namespace
