// Column accessors, row editing, layout copy and name checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using Cells = std::vector<std::string>;

// Builds the fixture for these tests: each inner list becomes one stored column, named A, B, C by
// its position. The order holds a stored column index for each display position, so {2, 0, 1}
// shows C, A, B. An omitted order becomes the identity, and so does an explicitly empty one, so
// this helper can't make a table that has columns but displays none.
Tarrys Table(std::vector<Cells> cols, std::vector<uint16_t> order = {}) {
    Tarrys t;
    for (size_t i = 0; i < cols.size(); ++i) {
        Tarry c;
        c.name = std::string(1, char('A' + i));
        for (auto& s : cols[i]) c.cells.Add(s);
        t.columns.push_back(std::move(c));
    }
    if (order.empty())
        for (size_t i = 0; i < cols.size(); ++i) order.push_back(uint16_t(i));
    t.order = order;
    return t;
}

// Walks the columns as stored and ignores the display order, so the result lines up with the lists
// given to Table().
std::vector<Cells> CellsOf(const Tarrys& t) {
    std::vector<Cells> out;
    for (const Tarry& c : t.columns) out.emplace_back(c.cells.begin(), c.cells.end());
    return out;
}

}  // namespace

TEST(ItemColumns, DisplaySwitchMapsColumns) {
    // Display positions 0, 1 and 2 stand for stored columns 2 (C), 0 (A) and 1 (B). The last
    // accessor argument picks the numbering: true for a display position, false for a stored
    // index.
    Tarrys t = Table({{"a0"}, {"b0", "b1"}, {"c0"}}, {2, 0, 1});
    t.columns[1].initials = {"i0"};
    t.columns[2].rowList = {7};
    EXPECT_EQ(t.GetName(0, true), "C");
    EXPECT_EQ(t.GetName(0, false), "A");
    EXPECT_EQ(t.GetCell(2, 1, true), "b1");
    EXPECT_EQ(t.GetRowCount(2, true), 2);
    EXPECT_EQ(t.GetInitialValue(2, 0, true), "i0");
    // The column has a single initial value, so index 1 lies past the list and reads as empty.
    EXPECT_EQ(t.GetInitialValue(2, 1, true), "");
    EXPECT_EQ(t.GetIntListItem(0, 0, true), 7);
    // Columns that do not exist read as empty and ignore writes.
    for (int col : {-1, 3, 9}) {
        EXPECT_EQ(t.GetName(col, true), "");
        EXPECT_EQ(t.GetRowCount(col, false), 0);
        EXPECT_FALSE(t.SetCell(col, 0, "x", false));
    }
    // Setters go through the same mapping.
    t.SetCell(0, 0, "new", true);
    // Display position 1 is stored column 0, so A is the column renamed, as the check by stored
    // index confirms.
    t.SetName(1, "Z", true);
    t.SetFlags(0, COL_HIDDEN, true, true);
    t.SetIntField(2, 4, true);
    EXPECT_EQ(t.columns[2].cells[0], "new");
    EXPECT_EQ(t.columns[0].name, "Z");
    EXPECT_EQ(t.GetFlags(2, false), COL_HIDDEN);
    EXPECT_EQ(t.GetIntField(1, false), 4);
    // The third argument sets or clears the given bits. Clearing here also matters for the last
    // loop, which compares whole flag words and would fail on stored column 2 if it were still
    // hidden.
    t.SetFlags(0, COL_HIDDEN, false, true);
    EXPECT_EQ(t.GetFlags(2, false), 0);
    EXPECT_EQ(t.SetAllLinked(true), 3);
    for (const Tarry& c : t.columns) EXPECT_EQ(c.flags, COL_LINKED);
}

TEST(ItemColumns, SetCellPastTheEnd) {
    struct Case {
        int row;
        const char* text;
        bool stored;
        size_t cells;
    };
    // The stored field is the return value, not a sign of growth: an empty text at row 10 returns
    // true though the column keeps 3 cells. The last row accepted is kItemMaxRows - 1, which
    // leaves exactly kItemMaxRows cells.
    const Case cases[] = {
        {10, "", true, 3},    // empty past the end: nothing
        {10, "x", true, 11},  // grows with empty rows
        {1, "", true, 3},     // inside: becomes empty
        {-1, "x", false, 3}, {kItemMaxRows - 1, "x", true, size_t(kItemMaxRows)}, {kItemMaxRows, "x", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Tarrys t = Table({{"a", "b", "c"}});
        EXPECT_EQ(t.SetCell(0, c.row, c.text, false), c.stored);
        EXPECT_EQ(t.columns[0].cells.size(), c.cells);
        // Growth from 3 to 11 cells must fill rows 3 to 9 with empty text and put the new text in
        // row 10.
        if (c.cells == 11) {
            for (int r = 3; r < 10; ++r) EXPECT_EQ(t.GetCell(0, r, false), "");
            EXPECT_EQ(t.GetCell(0, 10, false), "x");
        }
    }
    // Initial values grow the same way: index 2 on an empty list first adds empty entries 0 and 1.
    Tarrys t = Table({{}});
    t.SetInitialValue(0, 2, "i", false);
    EXPECT_EQ(t.columns[0].initials, (Tstrs{"", "", "i"}));
}

TEST(ItemColumns, UsedRowCounts) {
    struct Case {
        Cells cells;
        bool counting;
        int used, usedNoEq;
    };
    // Trailing empty cells don't count but gaps do, so "t", "", "t", "", "" gives 3. With the
    // switch off, the NoEq count also passes over a trailing cell that starts with "=", so "a",
    // "=SUM(x)" gives 1; with it on, the result is 2.
    const Case cases[] = {
        {{"t", "", "t", "", ""}, false, 3, 3}, {{"", ""}, false, 0, 0}, {{"a", "=SUM(x)"}, false, 2, 1},
        {{"a", "=SUM(x)"}, true, 2, 2},        {{"=1"}, false, 1, 0},
    };
    for (const Case& c : cases) {
        Tarrys t = Table({c.cells});
        // The switch lives outside the table, so each case sets it before counting, and the test
        // turns it off at the end to keep it from leaking into later tests.
        SetFormulaCountingSwitch(c.counting);
        EXPECT_EQ(t.UsedRowCount(0, false), c.used);
        EXPECT_EQ(t.UsedRowCountNoEq(0, false), c.usedNoEq);
    }
    SetFormulaCountingSwitch(false);
}

TEST(ItemColumns, RowEditing) {
    // The failure trace prints the operation as a number, from 0 for Insert to 5 for Clear.
    enum Op { Insert, Delete, Truncate, Up, Down, Clear };
    struct Case {
        Op op;
        int row;
        std::vector<Cells> before, after;
    };
    // The columns differ in length on purpose, to show what a row operation does where the shorter
    // one has no such row.
    const std::vector<Cells> abc = {{"a", "b", "c"}, {"x"}};
    // Insert pads a short column up to the new row, but row -1 changes nothing. Delete with -1
    // empties the columns instead. A move treats a missing neighbour as empty: Up at row 1 turns
    // {"x"} into {"", "x"}. Where both rows are missing, as for Down at row 2, the short column
    // stays as it is. Clear blanks a cell without removing it and doesn't grow a column.
    const Case cases[] = {
        {Insert, 4, {{"p", "q"}}, {{"p", "q", "", "", ""}}},
        {Insert, 1, abc, {{"a", "", "b", "c"}, {"x", ""}}},
        {Insert, -1, abc, abc},
        {Delete, -1, abc, {{}, {}}},
        {Delete, 5, abc, abc},
        {Delete, 1, abc, {{"a", "c"}, {"x"}}},
        {Truncate, 1, abc, {{"a"}, {"x"}}},
        {Truncate, 0, abc, {{}, {}}},
        {Up, 0, abc, abc},
        {Up, 1, abc, {{"b", "a", "c"}, {"", "x"}}},
        {Down, 2, abc, {{"a", "b", "", "c"}, {"x"}}},  // the last row moves past the end
        {Down, 0, abc, {{"b", "a", "c"}, {"", "x"}}},
        {Down, -1, abc, abc},
        {Clear, 0, abc, {{"", "b", "c"}, {""}}},
        {Clear, 2, abc, {{"a", "b", ""}, {"x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " row " << c.row);
        Tarrys t = Table(c.before);
        int n = 0;
        switch (c.op) {
            case Insert:
                n = t.InsertRow(c.row);
                break;
            case Delete:
                n = t.DeleteRow(c.row);
                break;
            case Truncate:
                n = t.TruncateRows(c.row);
                break;
            case Up:
                n = t.MoveRowUp(c.row);
                break;
            case Down:
                n = t.MoveRowDown(c.row);
                break;
            case Clear:
                n = t.ClearRow(c.row);
                break;
        }
        // The result is the number of columns, not of cells changed: Insert at -1 alters nothing
        // and still returns 2.
        EXPECT_EQ(n, int(c.before.size()));
        EXPECT_EQ(CellsOf(t), c.after);
    }
}

TEST(ItemColumns, RowListShifts) {
    struct Case {
        bool insert;
        int row;
        std::vector<uint16_t> before, after;
    };
    // An insert at row 2 raises entries from 2 upward, so {1, 2, 5} becomes {1, 3, 6}; 0xFFFF
    // stays put instead of wrapping to 0. A delete drops entries equal to the row and lowers the
    // larger ones, so deleting row 2 gives {1, 4}.
    const Case cases[] = {
        {true, 2, {1, 2, 5}, {1, 3, 6}},  {true, 0, {0, 0xFFFF}, {1, 0xFFFF}}, {false, 2, {1, 2, 5}, {1, 4}},
        {false, 3, {1, 2, 5}, {1, 2, 4}}, {false, 0, {0, 0, 3}, {2}},  // a repeated entry never wraps below row 0
    };
    for (const Case& c : cases) {
        Tarrys t = Table({{}});
        t.columns[0].rowList = c.before;
        if (c.insert)
            t.ShiftRowListsForInsert(c.row);
        else
            t.ShiftRowListsForDelete(c.row);
        EXPECT_EQ(t.columns[0].rowList, c.after);
    }
}

TEST(ItemColumns, CopyLayout) {
    Tkdat src;
    src.flags = ITEM_TABLE | ITEM_LINKED;
    src.name = "lib";
    src.initial = "ini";
    src.attr = "IH";
    src.comment = "cm";
    src.numberWidth = 8;
    // Four columns are stored but only three displayed. The fourth is renamed to X below, which
    // gives two stored columns the same name.
    src.table = Table({{"x"}, {"y"}, {"z"}, {"x2"}}, {0, 1, 2});
    src.table.columns[0].name = "X";
    src.table.columns[1].name = "Y";
    src.table.columns[2].name = "Z";
    src.table.columns[3].name = "X";
    src.table.firstPageRows = 5;
    src.table.contRows = 6;
    src.table.rowCount = -1;

    struct Case {
        Tstrs ownNames;
        int keepPaging;
        std::vector<uint16_t> order;
        int first, cont;
    };
    // Own names are looked up among the source's stored columns, displayed or not. Z finds column
    // 2, Q finds none and is dropped, X finds column 0, giving {2, 0}. With three X names and two
    // such columns, the third is dropped. A nonzero keepPaging retains the item's own 1 and 2
    // rather than taking 5 and 6.
    const Case cases[] = {
        {{"Z", "Q", "X"}, 0, {2, 0}, 5, 6},
        {{"Z", "Q", "X"}, 1, {2, 0}, 1, 2},
        {{"X", "X", "X"}, 0, {0, 3}, 5, 6},  // same names take the next column of that name
    };
    for (const Case& c : cases) {
        Tkdat k;
        // Name, content and group belong to the item itself and must survive the copy.
        k.name = "mine";
        k.content = "value";
        k.group = 3;
        k.table.orderNames = c.ownNames;
        k.table.firstPageRows = 1;
        k.table.contRows = 2;
        k.CopyLayout(src, c.keepPaging);
        EXPECT_EQ(k.flags, src.flags);
        EXPECT_EQ(k.name, "mine");
        EXPECT_EQ(k.content, "value");
        EXPECT_EQ(k.group, 3);
        EXPECT_EQ(k.initial, "ini");
        EXPECT_EQ(k.attr, "IH");
        EXPECT_EQ(k.comment, "cm");
        EXPECT_EQ(k.numberWidth, 8);
        // The own names stay complete even when one has no match, so this list can be longer than
        // the order built from it.
        EXPECT_EQ(k.table.orderNames, c.ownNames);
        EXPECT_EQ(k.table.columns.size(), 4u);
        EXPECT_EQ(k.table.order, c.order);
        EXPECT_EQ(k.table.firstPageRows, c.first);
        EXPECT_EQ(k.table.contRows, c.cont);
        EXPECT_EQ(k.table.rowCount, -1);
    }
}

TEST(ItemColumns, JoinVisibleColumnNames) {
    struct Case {
        int32_t hidden;  // bit per display position
        const char* joined;
    };
    // Mask 2 hides B together with its dot. Mask 1 hides A, but the dot before B remains, so the
    // result starts with a dot.
    const Case cases[] = {{0, "A.B.C"}, {2, "A.C"}, {1, ".B.C"}, {7, ""}};
    for (const Case& c : cases) {
        Tkdat k;
        k.flags = ITEM_TABLE;
        k.table = Table({{}, {}, {}});
        // The masked bit converts to bool, so 2 and 4 count as true just as 1 does.
        for (int i = 0; i < 3; ++i) k.table.SetFlags(i, COL_HIDDEN, c.hidden & (1 << i), true);
        JoinVisibleColumnNames(k);
        EXPECT_EQ(k.content, c.joined);
    }
}

TEST(ItemColumns, NameChecks) {
    Tkdats items(10, 0, 5);
    // Only A counts as taken. D and H are in the list too, but their flags leave those names free,
    // as the cases below expect.
    for (auto [name, flags] : {std::pair{"A", 0}, {"D", ITEM_NOT_ENTRY}, {"H", ITEM_HIDDEN}}) {
        Tkdat k;
        k.name = name;
        k.flags = flags;
        items.items.push_back(k);
    }
    Tarrys cols = Table({{}, {}, {}}, {0, 2});  // B is not displayed
    cols.columns[2].flags = COL_HIDDEN;         // hidden but displayed: still taken

    struct Case {
        bool items;
        const char* name;
        bool quiet, bad;
        const char* message;  // UTF-8; null: no box
    };
    // A true result means the name is refused. Quiet drops the message box but not the refusal,
    // and names are compared by case, so "a" is accepted beside "A".
    const Case cases[] = {
        {true, "", false, true, "項目名が不明です"},
        {true, "A", false, true, "項目名が重複します"},
        {true, "A", true, true, nullptr},
        {true, "D", false, false, nullptr},
        {true, "H", false, false, nullptr},
        {true, "a", false, false, nullptr},
        {false, "", false, true, "要素名が不明です"},
        {false, "C", false, true, "要素名が重複します"},
        {false, "B", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps boxes from earlier cases out of the count.
        qrx::testing::MessageBoxRecorder boxes;
        bool bad = c.items ? items.CheckItemName(42, c.name, c.quiet) : cols.CheckElementName(42, c.name, c.quiet);
        EXPECT_EQ(bad, c.bad);
        if (!c.message) {
            EXPECT_TRUE(boxes.Calls().empty());
            continue;
        }
        // Stops the test if no box was recorded, since the checks below index the first call.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ(c.message));
        EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("Talvex : エラー"));
        EXPECT_EQ(boxes.Calls()[0].owner, 42u);
    }
}
