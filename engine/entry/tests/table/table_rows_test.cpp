// Row work of the table grid on a table item, without windows.
#include "engine/entry/table/table_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/common/items/items.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

using qrx::SJ;

namespace {

// Columns A and B; row r holds "a<r>" and "b<r>" for the rows given.
Tkdat Table(int rows, int rowSetting) {
    Tkdat k;
    k.name = "T";
    k.flags = ITEM_TABLE | ITEM_AS_LOADED;
    for (const char* name : {"A", "B"}) {
        Tarry col;
        col.name = name;
        // Adding 32 makes the ASCII letter small, so row 2 of column A holds "a2" and row 2 of
        // column B "b2". The shared number lets a test see whether the two cells of a row stayed
        // together.
        for (int r = 0; r < rows; ++r) col.cells.Add(std::string(1, char(name[0] + 32)) + std::to_string(r));
        k.table.columns.push_back(std::move(col));
        // The size is read before the push, so the order becomes 0, 1. The order and its names
        // grow together, one entry for each column.
        k.table.order.push_back(uint16_t(k.table.order.size()));
        k.table.orderNames.Add(name);
    }
    // The row setting is independent of the cells stored: Table(6, 4) has two cells in each column
    // below the four rows of the grid.
    k.table.rowCount = rowSetting;
    return k;
}

// The cells of column A, checking column B moved with it.
std::string Rows(const Tarrys& t) {
    std::string out;
    // The longer column sets the end, so a cell left over in only one of them is noticed too.
    for (int r = 0; r < std::max(t.GetRowCount(0, true), t.GetRowCount(1, true)); ++r) {
        const std::string a = t.GetCell(0, r, true), b = t.GetCell(1, r, true);
        // "a3" must stand beside "b3", and an empty cell beside an empty one. A test that changes
        // one column alone therefore has to read its cells directly instead of calling this.
        EXPECT_EQ(a.empty() ? "" : "b" + a.substr(1), b) << "row " << r;
        out += (r ? "," : "") + (a.empty() ? std::string("_") : a.substr(1));
    }
    return out;
}

// One element for each row, with 1 for a marked row. The row numbers must be below the row count,
// since the index is not checked.
RowMarks Marks(int rows, std::initializer_list<int> marked) {
    RowMarks m(size_t(rows), 0);
    for (int r : marked) m[size_t(r)] = 1;
    return m;
}

std::string Marked(const RowMarks& m) {
    std::string out;
    for (size_t r = 0; r < m.size(); ++r)
        if (m[r] & 1) out += (out.empty() ? "" : ",") + std::to_string(r);
    return out;
}

// Both no setting (-1) and a setting above the limit give 9999 rows.
TEST(TableRows, RowCountOfTheGrid) {
    EXPECT_EQ(GridRowCount(-1), 9999);
    EXPECT_EQ(GridRowCount(30), 30);
    EXPECT_EQ(GridRowCount(20000), 9999);
}

TEST(TableRows, InsertKeepsThePushedCellPastTheCount) {
    struct Case {
        int cells, rowCount, row;
        bool inserted;
        const char* after;
    } cases[] = {
        // A full table: the last cell moves past the count.
        {4, 4, 0, true, "_,0,1,2,3"},
        {4, 4, 2, true, "0,1,_,2,3"},
        {4, 4, 3, true, "0,1,2,_,3"},
        // Past the count: nothing.
        {4, 4, 4, false, "0,1,2,3"},
        {4, 4, -1, false, "0,1,2,3"},
        // Room left: nothing goes past the count; below the cells the
        // column is padded up to the row; cells already hidden move on down.
        {2, 5, 1, true, "0,_,1"},
        {2, 5, 4, true, "0,1,_,_,_"},
        {6, 4, 1, true, "0,_,1,2,3,4,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, row " << c.row);
        Tkdat k = Table(c.cells, c.rowCount);
        // The row is checked against the grid's row count and not against the cells stored. Row 4
        // is refused in a grid of four rows but taken in a grid of five whose columns hold only
        // two cells: rows 2 and 3 are padded and row 4 is the new empty one.
        EXPECT_EQ(InsertGridRow(k.table, c.row, c.rowCount), c.inserted);
        EXPECT_EQ(Rows(k.table), c.after);
    }
}

TEST(TableRows, InsertThenDeleteGivesTheTableBack) {
    for (int row = 0; row < 3; ++row) {
        Tkdat k = Table(3, 3);
        ASSERT_TRUE(InsertGridRow(k.table, row, 3));
        // With no marks the delete takes the given row and pulls up everything below, including
        // the cell past the count. For row 1 the table goes from "0,1,2" to "0,_,1,2" and back.
        DeleteGridRows(k.table, {}, row);
        EXPECT_EQ(Rows(k.table), "0,1,2") << row;
    }
}

TEST(TableRows, InsertIntoAColumnHoldingEveryStorableCellIsRefused) {
    Tkdat k = Table(2, 3);
    // Only column B is full; column A has two cells and could take the row. The insert must look
    // at every column before it moves the first one, or A would shift while B could not and the
    // rows would come apart.
    k.table.columns[1].cells.GrowTo(size_t(kItemMaxRows));
    k.table.columns[1].cells[size_t(kItemMaxRows) - 1] = "last";
    EXPECT_FALSE(InsertGridRow(k.table, 1, 3));
    EXPECT_EQ(k.table.GetCell(0, 1, true), "a1");
    EXPECT_EQ(k.table.GetCell(1, kItemMaxRows - 1, true), "last");
}

TEST(TableRows, SeveralRowsGoInWholeOrNotAtAll) {
    struct Case {
        // The limit is on the cells a column can store, not on the rows of the grid: with three
        // cells free, three rows go in at row 1 of a three-row grid, and four are refused. A
        // negative count is refused as well.
        int held;  // cells of column B
        int count;
        bool inserted;
    } cases[] = {
        {kItemMaxRows - 3, 3, true},  {kItemMaxRows - 3, 4, false}, {kItemMaxRows - 1, 1, true},
        {kItemMaxRows - 1, 2, false}, {2, kItemMaxRows + 1, false}, {2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " cells, " << c.count << " rows");
        Tkdat k = Table(2, 3);
        k.table.columns[1].cells.resize(size_t(c.held));
        // The text in the last cell shows whether the end of the column was lost. After an insert
        // it must be found exactly as many rows further down.
        k.table.columns[1].cells.back() = "last";
        EXPECT_EQ(InsertGridRow(k.table, 1, 3, c.count), c.inserted);
        const int moved = c.inserted ? c.count : 0;
        EXPECT_EQ(k.table.GetRowCount(1, true), c.held + moved);
        EXPECT_EQ(k.table.GetCell(1, c.held + moved - 1, true), "last");
        // Column A has room in almost every case, so its "a1" shows that it moved with column B
        // or, after a refusal, did not move at all.
        EXPECT_EQ(k.table.GetCell(0, 1 + moved, true), "a1");
    }
}

TEST(TableRows, DeleteMarkedOrCurrent) {
    struct Case {
        // Marks win over the current row: with 2 and 5 marked, current row 0 stays. Without marks
        // the current row goes, and a row outside the table, such as 9, deletes nothing.
        std::initializer_list<int> marks;
        int current;
        const char* after;
    } cases[] = {
        {{}, 0, "1,2,3,4,5,6"},   {{}, 6, "0,1,2,3,4,5"},   {{2, 5}, 0, "0,1,3,4,6"},
        {{0, 6}, 3, "1,2,3,4,5"}, {{}, 9, "0,1,2,3,4,5,6"},
    };
    for (const Case& c : cases) {
        Tkdat k = Table(7, 7);
        // Here the marks have seven elements, all zero, which must count as no marks just as an
        // empty list does.
        DeleteGridRows(k.table, Marks(7, c.marks), c.current);
        EXPECT_EQ(Rows(k.table), c.after);
    }
}

TEST(TableRows, MoveMarkedBlocks) {
    struct Case {
        bool up;
        std::initializer_list<int> marks;
        const char* rows;
        const char* marked;
        // The cursor goes to the first marked row after a move up and to the last one after a move
        // down; -1 means that nothing moved. Moving 1 and 3 down reorders rows 1 to 4: the
        // unmarked 2 and 4 come first, then 1 and 3 at rows 3 and 4, so the cursor is 4.
        int cursor;
    } cases[] = {
        // One unmarked row between two marked ones: the marked rows close up
        // at the top of the window and the unmarked row follows.
        {true, {2, 4}, "0,2,4,1,3,5", "1,2", 1}, {true, {0, 1}, "0,1,2,3,4,5", "0,1", -1},  // already at the top
        {true, {1}, "1,0,2,3,4,5", "0", 0},      {false, {1, 3}, "0,2,4,1,3,5", "3,4", 4},
        {false, {5}, "0,1,2,3,4,5", "5", -1},  // already at the bottom
        {false, {4}, "0,1,2,3,5,4", "5", 5},     {true, {}, "0,1,2,3,4,5", "", -1},
    };
    for (const Case& c : cases) {
        Tkdat k = Table(6, 6);
        RowMarks m = Marks(6, c.marks);
        // The marks are changed in place to follow their rows, so the same command can be given
        // again for the same block.
        const int cursor = c.up ? MoveMarkedRowsUp(k.table, m, 6) : MoveMarkedRowsDown(k.table, m, 6);
        EXPECT_EQ(Rows(k.table), c.rows) << c.up << " " << c.rows;
        EXPECT_EQ(Marked(m), c.marked) << c.rows;
        EXPECT_EQ(cursor, c.cursor) << c.rows;
    }
}

TEST(TableRows, FixedElementsTakeTheirValuesAgain) {
    Tkdat k = Table(4, 4);
    Tarry& b = k.table.columns[1];
    b.flags |= COL_RESETS;
    b.initials.Add("i0");
    b.initials.Add("i1");
    b.initials.Add("i2");
    b.initials.Add("i3");
    // The list holds row numbers, and the initial values are looked up by row and not by place in
    // the list: row 1 takes "i1", though it is the first entry.
    b.rowList.push_back(1);
    b.rowList.push_back(3);
    EXPECT_TRUE(IsFixedByColumn(k.table, 1, 3, true));
    EXPECT_FALSE(IsFixedByColumn(k.table, 1, 2, true));
    EXPECT_FALSE(IsFixedByColumn(k.table, 0, 1, true));
    // Column B is now b1, b2, b3. The reset replaces b2 at row 1 and leaves b1 and b3 alone; row 3
    // has lost its cell to the delete and gets "i3" all the same. Fixed values belong to a
    // position and do not travel with the rows.
    DeleteGridRows(k.table, Marks(4, {}), 0);
    ResetElementValues(k.table);
    EXPECT_EQ(k.table.GetCell(1, 0, true), "b1");
    EXPECT_EQ(k.table.GetCell(1, 1, true), "i1");
    EXPECT_EQ(k.table.GetCell(1, 2, true), "b3");
    EXPECT_EQ(k.table.GetCell(1, 3, true), "i3");
    // An empty list fixes the first cells, one per initial value.
    b.rowList.clear();
    // With an empty list the last argument decides the answer, even for row 7, which is past the
    // four initial values.
    EXPECT_TRUE(IsFixedByColumn(k.table, 1, 7, true));
    EXPECT_FALSE(IsFixedByColumn(k.table, 1, 7, false));
    ResetElementValues(k.table);
    EXPECT_EQ(k.table.GetCell(1, 0, true), "i0");
    EXPECT_EQ(k.table.GetCell(1, 2, true), "i2");
}

// Copy comes first in a test: it creates the buffers and reads the header, leaving the file at the
// first data row. Later reads must use the same buffers with the same file, and the test closes
// the file.
class RowCopy : public qrx::testing::QrxTest {
protected:
    // The copy of a table as a file, read back to its header.
    FILE* Copy(const Tkdat& k, const RowMarks& m, int current) {
        FILE* f = std::tmpfile();
        WriteRowCopy(f, k.table, m, current);
        // The stream was just written, and C requires a repositioning before it may be read.
        std::rewind(f);
        buffers = CsvAllocBuffers();
        EXPECT_EQ(CsvReadRecord(*buffers, f, &header), 0);
        return f;
    }
    std::unique_ptr<CsvBuffers> buffers;
    CsvRecord header;
};

TEST_F(RowCopy, CopyWritesTheHeaderAndTheRows) {
    Tkdat k = Table(5, 5);
    // The comma and the quotes would break the record if they were written bare, so this cell
    // checks that the copy quotes its fields and that they read back byte for byte, control
    // character included.
    k.table.SetCell(0, 1, SJ("鉄筋,Ｄ１３") + "\x1f" + SJ("二行目\"引用\""), true);
    struct Case {
        std::initializer_list<int> marks;
        int current;
        std::vector<std::string> first;
    } cases[] = {{{}, 3, {"a3"}}, {{1, 4}, 0, {SJ("鉄筋,Ｄ１３") + "\x1f" + SJ("二行目\"引用\""), "a4"}}};
    for (const Case& c : cases) {
        FILE* f = Copy(k, Marks(5, c.marks), c.current);
        EXPECT_EQ(header, (CsvRecord{"A", "B"}));
        CsvRecord rec;
        for (const std::string& want : c.first) {
            ASSERT_EQ(CsvReadRecord(*buffers, f, &rec), 0);
            EXPECT_EQ(rec[0], want);
        }
        // Nothing may follow the wanted rows: one record for the current row, or two for the marks
        // 1 and 4.
        EXPECT_NE(CsvReadRecord(*buffers, f, &rec), 0);
        std::fclose(f);
    }
}

TEST_F(RowCopy, HeaderMatchesOnlyTheExactNames) {
    Tkdat k = Table(1, 1);
    // The last argument is the number of columns that take data. The header must have just that
    // many names, in the same letter case.
    EXPECT_TRUE(RowHeaderMatches(k.table, {"A", "B"}, 2));
    EXPECT_FALSE(RowHeaderMatches(k.table, {"A", "b"}, 2));
    EXPECT_FALSE(RowHeaderMatches(k.table, {"A", "B", "C"}, 2));
    EXPECT_FALSE(RowHeaderMatches(k.table, {"A"}, 2));
    // A design-mode table takes no data in its last column.
    EXPECT_TRUE(RowHeaderMatches(k.table, {"A"}, 1));
}

TEST_F(RowCopy, PasteInsertAndOverwrite) {
    struct Case {
        PasteMode mode;
        int at;
        const char* rows;
        const char* marked;
        int written;
    } cases[] = {
        {PasteMode::Insert, 0, "1,3,0,1,2,3,4", "0,1", 2},
        // Two rows at the second-last row: the rows pushed below the table
        // are kept there.
        {PasteMode::Insert, 3, "0,1,2,1,3,3,4", "3,4", 2},
        {PasteMode::Overwrite, 1, "0,1,3,3,4", "1,2", 2},
        // Rows past the count are not written.
        {PasteMode::Overwrite, 4, "0,1,2,3,1", "4", 1},
    };
    Tkdat from = Table(5, 5);
    for (const Case& c : cases) {
        FILE* f = Copy(from, Marks(5, {1, 3}), 0);
        Tkdat k = Table(5, 5);
        RowMarks m(5, 0);
        // The file stands behind its header, so the paste starts with the first copied row. Rows 1
        // and 3 overwriting from row 1 give "0,1,3,3,4". The result counts the rows written: from
        // row 4 of five only one fits, and only that one is marked.
        EXPECT_EQ(PasteGridRows(k, *buffers, f, 2, c.at, 5, c.mode, &m), c.written);
        EXPECT_EQ(Rows(k.table), c.rows);
        EXPECT_EQ(Marked(m), c.marked);
        std::fclose(f);
    }
}

TEST_F(RowCopy, ShortRecordsPasteEmptyCells) {
    FILE* f = std::tmpfile();
    std::fputs("A,B\r\nx\r\n", f);
    std::rewind(f);
    auto b = CsvAllocBuffers();
    // The header has to be read off first, or it would be pasted as a data row.
    CsvReadRecord(*b, f, nullptr);
    Tkdat k = Table(2, 2);
    PasteGridRows(k, *b, f, 2, 0, 2, PasteMode::Overwrite, nullptr);
    EXPECT_EQ(k.table.GetCell(0, 0, true), "x");
    // The record has one field for two columns. The missing one empties the cell; the old "b0"
    // must not stay beside the new "x".
    EXPECT_EQ(k.table.GetCell(1, 0, true), "");
    std::fclose(f);
}

TEST(RowBlock, EncodedToItsSizeAndReadWithABound) {
    const std::string path = "C:\\TMP\\" + SJ("表") + "\\CLIPARRY.CSV";
    const std::string block = EncodeRowBlock(path);
    EXPECT_EQ(block.size(), kRowBlockSize);
    EXPECT_EQ(DecodeRowBlock(block), path);
    // No NUL inside the block: refused, whatever follows it.
    EXPECT_EQ(DecodeRowBlock(std::string(kRowBlockSize, 'x') + std::string(1, '\0')), std::nullopt);
    EXPECT_EQ(DecodeRowBlock(""), std::nullopt);
    EXPECT_EQ(DecodeRowBlock(std::string(kRowBlockSize, '\0')), std::nullopt);
    // A path too long for the block is cut on a character boundary.
    const std::string longPath(300, '\x88');
    // 0x88 is the first byte of a two-byte character in cp932 and is also valid as the second, so
    // the text is 150 such characters. 254 bytes hold 127 whole ones; a 255th would be half a
    // character.
    EXPECT_EQ(DecodeRowBlock(EncodeRowBlock(longPath))->size(), 254u);
}

class RowCopyFile : public qrx::testing::QrxTest {};

TEST_F(RowCopyFile, OnlyOurOwnCopyFileIsAccepted) {
    namespace fs = std::filesystem;
    const std::string temp = qrx::TempFolder();
    qrx::testing::MakeFolders(temp + "\\S1");
    WriteFile(temp + "\\S1\\CLIPARRY.CSV", "A\r\n");
    WriteFile(temp + "\\S1\\OTHER.CSV", "A\r\n");
    WriteFile("C:\\ELSE\\CLIPARRY.CSV", "A\r\n");
    fs::create_symlink(qrx::ToLinuxPath("C:\\ELSE\\CLIPARRY.CSV"), qrx::ToLinuxPath(temp + "\\S1\\L"));
    qrx::testing::MakeFolders(temp + "\\S2");
    // This link has the right name, lies in the temporary folder and points to an acceptable file,
    // yet it must be refused: the link itself is judged, not only its target.
    fs::create_symlink(qrx::ToLinuxPath(temp + "\\S1\\CLIPARRY.CSV"), qrx::ToLinuxPath(temp + "\\S2\\CLIPARRY.CSV"));
    // A folder with the name of the copy file, which must not pass as a file.
    qrx::testing::MakeFolders(temp + "\\S3\\CLIPARRY.CSV");
    // An accepted path needs the right file name, a place inside the temporary folder and an
    // existing regular file. The path with ".." begins with the temporary folder but climbs out of
    // it, so comparing the beginning of the text would not be enough.
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {temp + "\\S1\\CLIPARRY.CSV", true},  {temp + "\\S1\\OTHER.CSV", false},
        {"C:\\ELSE\\CLIPARRY.CSV", false},    {temp + "\\S2\\CLIPARRY.CSV", false},
        {temp + "\\S3\\CLIPARRY.CSV", false}, {temp + "\\S1\\..\\..\\ELSE\\CLIPARRY.CSV", false},
        {temp + "\\S9\\CLIPARRY.CSV", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(RowCopyFileAcceptable(c.path), c.ok) << c.path;
}

TEST(GridMath, StepsSkipHiddenColumns) {
    // Columns 1 and 4 are hidden. The steps count shown columns only: two steps right from 0 pass
    // 2 and reach 3. A third would leave the table, which gives -1 instead of stopping at the last
    // column.
    const std::vector<int32_t> f{0, COL_TABLE_HIDDEN, 0, 0, COL_TABLE_HIDDEN};
    struct Case {
        int from, step, n, to;
    } cases[] = {
        {0, 1, 1, 2},   {2, -1, 1, 0}, {3, 1, 1, -1},  // Tab on the last shown column does not move
        {0, -1, 1, -1}, {0, 1, 2, 3},  {0, 1, 3, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(StepShownColumn(f, c.from, c.step, c.n), c.to) << c.from << c.step << c.n;
    // The search goes right first and then left, after an index outside the table is brought to
    // its nearest end. Without columns there is nothing to find, hence -1.
    EXPECT_EQ(ShownColumnFor(f, 1), 2);
    EXPECT_EQ(ShownColumnFor(f, 4), 3);  // none on the right: the nearest on the left
    EXPECT_EQ(ShownColumnFor(f, 99), 3);
    EXPECT_EQ(ShownColumnFor(f, -3), 0);
    EXPECT_EQ(ShownColumnFor({}, 0), -1);
}

TEST(GridMath, ScrollingBringsTheCellIntoView) {
    const std::vector<int> w{100, 3, -80, 100, 250, 100};  // drawn: 100 5 5 100 250 100
    EXPECT_EQ(DrawnWidth(3), 5);
    EXPECT_EQ(DrawnWidth(-80), 5);
    EXPECT_EQ(ColumnLeft(w, 3), 110);
    // The drawn left edges are 0, 100, 105, 110, 210 and 460. Column 4 ends at 460, so a window of
    // 300 must start at 160 or later; the next column edge is 210. Column 5 ends at 560 and needs
    // 260 or later, which leads to its own edge, 460.
    struct Case {
        int column, scrollX, client, x;
    } cases[] = {
        {0, 110, 300, 0},  // left of the view: its left edge
        {3, 0, 300, 0},    // fully in view: stays
        {4, 0, 300, 210},  // ends as far right as it can
        {5, 0, 300, 460},  // 100 + 250 >= 300: itself
        {4, 0, 200, 210},  // wider than the window: itself
        {5, 0, 400, 210},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollXForColumn(w, c.column, c.scrollX, c.client), c.x) << c.column << " " << c.client;
    // The last row in view is the top row plus the visible rows less one: from top 5, ten rows
    // reach row 14, so the view stays.
    struct Row {
        int row, top, visible, newTop;
    } rows[] = {{0, 5, 10, 0}, {14, 5, 10, 14 - 9}, {14, 6, 10, 6}, {3, 0, 10, 0}};
    for (const Row& r : rows) EXPECT_EQ(TopRowForRow(r.row, r.top, r.visible), r.newTop);
}

TEST(GridMath, HorizontalPositionSnapsToColumnEdges) {
    // The left edges are 0, 100, 150 and 350. A target goes down to the nearest edge at or before
    // it, so 149 gives 100, and one beyond the end stops at 350, which keeps the last column in
    // view.
    const std::vector<int> w{100, 50, 200, 80};
    struct Case {
        int target, x;
    } cases[] = {{-5, 0}, {0, 0}, {99, 0}, {100, 100}, {149, 100}, {360, 350}, {30000, 350}};
    for (const Case& c : cases) EXPECT_EQ(SnapScrollX(w, c.target), c.x) << c.target;
}

}  // namespace
