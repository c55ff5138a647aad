// The table grid of the entry screen through real keys, clicks and its
// commands: moving between cells, typing, marking rows, inserting,
// deleting, moving, copying and pasting rows.
#include <gtest/gtest.h>

#include "engine/entry/tests/screen/entry_fixture.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/ui/clipboard.h"
#include "testing/at_once.h"
#include "testing/dialog_driver.h"

using namespace entry_test;

namespace {

// Columns 品名, 数量, 単位; rows "p<r>", "<r>", "m".
Tkdat Materials(int rows, int rowSetting) {
    std::vector<std::vector<std::string>> cells;
    for (int r = 0; r < rows; ++r) cells.push_back({"p" + std::to_string(r), std::to_string(r), "m"});
    Tkdat k = TableItem(SJ("資材表"), {SJ("品名"), SJ("数量"), SJ("単位")}, cells);
    k.table.rowCount = rowSetting;
    return k;
}

class TableGrid : public EntryScreen {
protected:
    // The screen on the table, its grid open by Enter on the list. Button
    // 39 is greyed where the document takes no edits and runs nothing
    // there: the screen is opened as the view opens it, read-only.
    TAWinMain* OpenGrid(Tkdat table, bool editable = true) {
        if (!Show({Plain("A", "a"), std::move(table)}, "A", editable)) return nullptr;
        if (editable) {
            if (!OpenScreen()) return nullptr;
        } else {
            SelectInput();
            view->OpenEntryFrame(view->EntryTargetOfSelection(), 0);
            qrx::PumpMessages();
            if (!OpenEntryFrameWindow()) return nullptr;
        }
        List()->MoveToRow(1);
        Keys({qrx::VK_RETURN});
        if (Client()->Mode() != 1) return nullptr;
        return Client()->TableGrid();
    }
    const Tarrys& Cells() { return Item(1).table; }
    std::string Column0() {
        std::string out;
        for (int r = 0; r < Cells().GetRowCount(0, true); ++r)
            out += (r ? "," : "") + std::string(Cells().GetCell(0, r, true));
        return out;
    }
    std::string Marked(const TAWinMain& g) {
        std::string out;
        for (int r = 0; r < g.RowCount; ++r)
            if (IsMarked(g.Marks, r)) out += (out.empty() ? "" : ",") + std::to_string(r);
        return out;
    }
    // A key with Shift held, as a keyboard sends it: Shift goes down first.
    void Shifted(unsigned vk) {
        qrx::sim::KeyDown(Target(), qrx::VK_SHIFT, qrx::sim::kShift);
        qrx::sim::Key(Target(), vk, qrx::sim::kShift);
        qrx::sim::KeyUp(Target(), qrx::VK_SHIFT, 0);
        qrx::PumpMessages();
    }
    void Command(int id) {
        OpenEntryFrameWindow()->RouteCommand(id);
        qrx::PumpMessages();
    }
};

TEST_F(TableGrid, KeysMoveBetweenCellsAndTypedTextIsStored) {
    TAWinMain* g = OpenGrid(Materials(12, 12));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->CurrentColumn, 0);
    EXPECT_EQ(g->CurrentRow, 0);
    Keys({qrx::VK_DELETE, qrx::VK_DELETE});
    TypeHere(SJ("鉄筋").c_str());
    Keys({qrx::VK_RETURN});
    EXPECT_EQ(Cells().GetCell(0, 0, true), SJ("鉄筋"));
    EXPECT_EQ(g->CurrentRow, 1);
    EXPECT_TRUE(Item(1).flags & ITEM_CHANGED);
    Keys({qrx::VK_TAB});
    EXPECT_EQ(g->CurrentColumn, 1);
    Keys({qrx::VK_DELETE, qrx::VK_DELETE});
    TypeHere("25");
    Keys({qrx::VK_DOWN});
    EXPECT_EQ(Cells().GetCell(1, 1, true), "25");

    struct Step {
        unsigned key, mods;
        int column, row;
    } steps[] = {
        {qrx::VK_TAB, 0, 2, 2},
        {qrx::VK_TAB, 0, 2, 2},  // the last column: no move
        {qrx::VK_TAB, qrx::sim::kShift, 1, 2},
        {qrx::VK_TAB, qrx::sim::kShift, 0, 2},
        {qrx::VK_TAB, qrx::sim::kShift, 0, 2},  // the first column: no move
        {qrx::VK_PRIOR, 0, 0, 0},               // row 2: the current row number
        {qrx::VK_PRIOR, 0, 0, 0},               // row 0: no move
        {qrx::VK_UP, 0, 0, 0},
        {qrx::VK_NEXT, 0, 0, 10},
        {qrx::VK_NEXT, 0, 0, 11},  // the rows left below
        {qrx::VK_DOWN, 0, 0, 11},  // the last row: nothing
        {qrx::VK_RETURN, 0, 0, 11},
        {qrx::VK_UP, 0, 0, 10},
    };
    for (const Step& s : steps) {
        if (s.mods)
            Shifted(s.key);
        else
            Keys({s.key});
        EXPECT_EQ(g->CurrentColumn, s.column) << s.key << " " << s.mods;
        EXPECT_EQ(g->CurrentRow, s.row) << s.key << " " << s.mods;
    }
    // Esc returns to the list.
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(Client()->Mode(), 0);
}

TEST_F(TableGrid, HiddenColumnsArePassedOver) {
    Tkdat t = Materials(3, 3);
    TAWinMain* g = OpenGrid(t);
    ASSERT_NE(g, nullptr);
    g->DragColumnWidth(1, 3);  // narrower than a row: hidden
    EXPECT_TRUE(Cells().GetFlags(1, true) & COL_TABLE_HIDDEN);
    EXPECT_LT(g->ColumnWidths[1], 0);
    Keys({qrx::VK_TAB});
    EXPECT_EQ(g->CurrentColumn, 2);
    Shifted(qrx::VK_TAB);
    EXPECT_EQ(g->CurrentColumn, 0);
    // The current column cannot be hidden.
    g->DragColumnWidth(0, 2);
    EXPECT_GT(g->ColumnWidths[0], 0);
    // Re-opening the item shows its hidden columns again.
    Keys({qrx::VK_ESCAPE});
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 1);
    EXPECT_GT(g->ColumnWidths[1], 0);
    EXPECT_FALSE(Cells().GetFlags(1, true) & COL_TABLE_HIDDEN);
}

TEST_F(TableGrid, ShiftArrowsAndTheStripMarkRows) {
    TAWinMain* g = OpenGrid(Materials(6, 6));
    ASSERT_NE(g, nullptr);
    Shifted(qrx::VK_DOWN);
    Shifted(qrx::VK_DOWN);
    EXPECT_EQ(Marked(*g), "0,1");
    EXPECT_EQ(g->MarkCount, 2);
    // A click on the strip toggles a row and moves the cursor there.
    qrx::sim::Click(g->Strip->Handle(), {10, 4 * g->RowHeight + 3});
    qrx::PumpMessages();
    EXPECT_EQ(Marked(*g), "0,1,4");
    EXPECT_EQ(g->CurrentRow, 4);
    // Esc with marks clears them and stays.
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(Marked(*g), "");
    EXPECT_EQ(Client()->Mode(), 1);
    Keys({'A'}, qrx::sim::kCtrl);
    EXPECT_EQ(Marked(*g), "0,1,2,3,4,5");
    // A right click clears the marks.
    qrx::sim::Click(g->Handle(), {5, 5}, 2);
    qrx::PumpMessages();
    EXPECT_EQ(g->MarkCount, 0);
}

TEST_F(TableGrid, AClickMakesTheCellCurrent) {
    TAWinMain* g = OpenGrid(Materials(6, 6));
    ASSERT_NE(g, nullptr);
    const int x = ColumnLeft(g->ColumnWidths, 2) + 10;
    qrx::sim::Click(g->Handle(), {x, 3 * g->RowHeight + 4});
    qrx::PumpMessages();
    EXPECT_EQ(g->CurrentColumn, 2);
    EXPECT_EQ(g->CurrentRow, 3);
    TypeHere("kg");
    // Below the table nothing happens; the typed text stays in the editor.
    qrx::sim::Click(g->Handle(), {5, 8 * g->RowHeight});
    qrx::PumpMessages();
    EXPECT_EQ(g->CurrentRow, 3);
    qrx::sim::Click(g->Handle(), {5, 5});
    qrx::PumpMessages();
    EXPECT_EQ(Cells().GetCell(2, 3, true), "kgm");  // typed where the caret starts
    EXPECT_EQ(g->CurrentRow, 0);
}

TEST_F(TableGrid, RowKeysInsertDeleteAndMoveRows) {
    TAWinMain* g = OpenGrid(Materials(5, 5));
    ASSERT_NE(g, nullptr);
    Keys({qrx::VK_DOWN});
    Keys({'I'}, qrx::sim::kCtrl);  // insert at row 1; the last row moves past the count
    EXPECT_EQ(Column0(), "p0,,p1,p2,p3,p4");
    EXPECT_EQ(Cells().GetCell(2, 5, true), "m");
    // ... and the delete brings it back: nothing was lost.
    Keys({'Y'}, qrx::sim::kCtrl);
    EXPECT_EQ(Column0(), "p0,p1,p2,p3,p4");
    EXPECT_EQ(Cells().GetCell(1, 4, true), "4");
    Keys({qrx::VK_DOWN}, qrx::sim::kAlt);
    EXPECT_EQ(Column0(), "p0,p2,p1,p3,p4");
    EXPECT_EQ(g->CurrentRow, 2);
    Keys({qrx::VK_UP}, qrx::sim::kAlt);
    Keys({qrx::VK_UP}, qrx::sim::kAlt);
    EXPECT_EQ(Column0(), "p1,p0,p2,p3,p4");
    EXPECT_EQ(g->CurrentRow, 0);
    // Marked rows 1 and 3 move up as a block.
    Keys({qrx::VK_DOWN});
    Shifted(qrx::VK_DOWN);
    Keys({qrx::VK_DOWN});
    Shifted(qrx::VK_DOWN);
    ASSERT_EQ(Marked(*g), "1,3");
    Command(5060);
    EXPECT_EQ(Column0(), "p0,p3,p1,p2,p4");
    EXPECT_EQ(Marked(*g), "0,1");
    EXPECT_EQ(g->CurrentRow, 0);
    // Deleting the marked rows.
    Command(2080);
    EXPECT_EQ(Column0(), "p1,p2,p4");
    EXPECT_EQ(Marked(*g), "");
    // The other columns went with them.
    EXPECT_EQ(Cells().GetCell(1, 0, true), "1");
}

TEST_F(TableGrid, AReadOnlyDocumentRefusesTypingAndRowCommands) {
    TAWinMain* g = OpenGrid(Materials(3, 3), false);
    ASSERT_NE(g, nullptr);
    EXPECT_LT(g->Editor->GetWindowRect().right - g->Editor->GetWindowRect().left, 1);
    TypeHere("x");
    Keys({qrx::VK_DOWN});
    Keys({'I'}, qrx::sim::kCtrl);
    EXPECT_EQ(Column0(), "p0,p1,p2");
    for (int id : {2100, 2080, 5050, 5060, 5100, 5110}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(TableGrid, RowCommandsEnabledOnlyInTheGrid) {
    ASSERT_NE(OpenGrid(Materials(3, 3)), nullptr);
    for (int id : {2100, 2080, 5050, 5060, 5100, 2070}) EXPECT_TRUE(Enabled(id)) << id;
    qrx::EmptyClipboard();
    EXPECT_FALSE(Enabled(5110));
    Keys({qrx::VK_ESCAPE});
    for (int id : {2100, 2080, 5050, 5060, 5100, 5110, 2070}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(TableGrid, CopiedRowsArePastedInsertedOrOverwritten) {
    TAWinMain* g = OpenGrid(Materials(6, 6));
    ASSERT_NE(g, nullptr);
    Shifted(qrx::VK_DOWN);
    Keys({qrx::VK_DOWN});
    Shifted(qrx::VK_DOWN);
    ASSERT_EQ(Marked(*g), "0,2");
    Command(5100);
    ASSERT_TRUE(Enabled(5110));
    Keys({qrx::VK_ESCAPE});
    Keys({qrx::VK_DOWN});
    ASSERT_EQ(g->CurrentRow, 4);
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(3042).Press(1);
        Command(5110);
        EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
        ASSERT_EQ(driver.Records().size(), 1u);
    }
    // Two rows inserted at the second-last row: the grid keeps six rows and
    // the two pushed below it are kept, in every column ...
    EXPECT_EQ(Column0(), "p0,p1,p2,p3,p0,p2,p4,p5");
    EXPECT_EQ(Cells().GetCell(1, 7, true), "5");
    EXPECT_EQ(Marked(*g), "4,5");
    // ... so deleting the pasted rows brings them back.
    Command(2080);
    EXPECT_EQ(Column0(), "p0,p1,p2,p3,p4,p5");
    Keys({qrx::VK_PRIOR});
    ASSERT_EQ(g->CurrentRow, 0);
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(3042).Press(201);
        Command(5110);
        EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    }
    EXPECT_EQ(Column0(), "p0,p2,p2,p3,p4,p5");
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(3042).Press(2);
        Command(5110);
        EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    }
    EXPECT_EQ(Column0(), "p0,p2,p2,p3,p4,p5");
}

// A column of the item can store only so many cells: an insert that would
// pass the limit, by the key or by a paste, is refused whole with a message.
TEST_F(TableGrid, InsertsRefusedWhenAColumnWouldPassTheStorableCells) {
    TAWinMain* g = OpenGrid(Materials(3, 3));
    ASSERT_NE(g, nullptr);
    Shifted(qrx::VK_DOWN);
    Shifted(qrx::VK_DOWN);
    ASSERT_EQ(Marked(*g), "0,1");
    Command(5100);  // two rows copied
    Keys({qrx::VK_ESCAPE});
    Keys({qrx::VK_UP});
    ASSERT_EQ(g->CurrentRow, 1);
    Tarrys& table = DocumentItems()->items[1].table;
    const Tarrys full = table;
    const std::string refused = SJ("表の行数が上限に達しているため行を挿入出来ません");
    struct Case {
        int room;  // cells column 単位 may still take
        bool paste;
        int inserted;  // 0: refused
    } cases[] = {
        {1, false, 1},
        {0, false, 0},
        {1, true, 0},
        {2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << (c.paste ? ", paste" : ", key"));
        table = full;
        table.columns[2].cells.resize(size_t(kItemMaxRows - c.room));
        table.columns[2].cells.back() = "last";
        const size_t calls = boxes->Calls().size();
        if (c.paste) {
            qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
            driver.When(3042).Press(1);
            Command(5110);
        } else {
            Keys({'I'}, qrx::sim::kCtrl);
        }
        EXPECT_EQ(Column0(), c.inserted == 0 ? "p0,p1,p2" : c.inserted == 1 ? "p0,,p1,p2" : "p0,p0,p1,p1,p2");
        EXPECT_EQ(Cells().GetRowCount(2, true), kItemMaxRows - c.room + c.inserted);
        EXPECT_EQ(Cells().GetCell(2, kItemMaxRows - c.room + c.inserted - 1, true), "last");
        if (c.inserted) {
            EXPECT_EQ(boxes->Calls().size(), calls);
        } else {
            ASSERT_EQ(boxes->Calls().size(), calls + 1);
            EXPECT_EQ(boxes->Calls().back().text, refused);
            EXPECT_TRUE(boxes->Calls().back().caption.ends_with(SJ(c.paste ? "行ペースト" : "行挿入")))
                << boxes->Calls().back().caption;
        }
    }
}

TEST_F(TableGrid, CopiedRowsStayOutOfTheDocumentAndPasteAfterItIsOpenedAgain) {
    TAWinMain* g = OpenGrid(Materials(4, 4));
    ASSERT_NE(g, nullptr);
    Keys({qrx::VK_DOWN});
    Command(5100);  // row 1
    Keys({qrx::VK_ESCAPE});
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    ASSERT_EQ(OpenEntryFrameWindow(), nullptr);
    // Saved, then updated twice: no package carries the copied rows.
    qrx::testing::MakeFolders("C:\\OUT");
    char saved[] = "C:\\OUT\\saved.wqd", up[] = "C:\\OUT\\up.wqd", again[] = "C:\\OUT\\again.wqd";
    ASSERT_EQ(EngineSaveFile(saved), 0);
    ASSERT_EQ(EngineMakeFile(up, 0), 0);
    ASSERT_EQ(EngineMakeFile(again, 1), 0);
    for (const char* f : {saved, up, again}) {
        const std::string bytes = ReadFile(f);
        ASSERT_FALSE(bytes.empty()) << f;
        EXPECT_EQ(bytes.find("CLIPARRY"), std::string::npos) << f;
    }

    // A fresh engine on the document: the rows copied before paste.
    EngineDelete();
    view = Create();
    ASSERT_EQ(Open("C:\\IN\\e.wqd"), 0) << BoxTexts();
    qrx::PumpMessages();
    ASSERT_NE(OpenScreen(), nullptr);
    List()->MoveToRow(1);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 1);
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    driver.When(3042).Press(1);
    Command(5110);
    EXPECT_EQ(Column0(), "p1,p0,p1,p2,p3");  // the last row pushed below the table, kept
}

// The copied-rows file lies in the temporary folder every engine process of
// the user shares. Another process keeps its lock (it is putting its own
// copy there): a row copy waits for it, then says it could not write the
// rows, leaving the other's file and the clipboard as they were. Once the
// other lets go, the copy puts a whole new file in the name's place.
TEST_F(TableGrid, ARowCopyReplacesTheSharedFileUnderItsLock) {
    TAWinMain* g = OpenGrid(Materials(3, 3));
    ASSERT_NE(g, nullptr);
    qrx::SetRewriteLockWaitForTest(300);
    const std::string path = qrx::TempFolder() + "CLIPARRY.CSV";
    WriteFile(path, "other\r\n");
    const std::string before = EncodeRowBlock(path);
    ASSERT_TRUE(qrx::ClipboardSetData(EntryRowsClipboardFormat(), "before"));
    Keys({qrx::VK_DOWN});
    {
        qrx::testing::LockKeptElsewhere kept(path);
        ASSERT_TRUE(kept.Kept());
        const size_t shown = boxes->Calls().size();
        Command(5100);
        EXPECT_EQ(ReadFile(path), "other\r\n");
        ASSERT_EQ(boxes->Calls().size(), shown + 1);
        EXPECT_EQ(boxes->Calls().back().text, SJ("行データを作業ファイルに書き出せませんでした"));
        std::string bytes;
        ASSERT_TRUE(qrx::ClipboardGetData(EntryRowsClipboardFormat(), bytes));
        EXPECT_EQ(bytes, "before");
    }
    const size_t shown = boxes->Calls().size();
    Command(5100);
    EXPECT_EQ(boxes->Calls().size(), shown);
    EXPECT_EQ(ReadFile(path), SJ("品名,数量,単位") + "\r\np1,1,m\r\n");
    std::string bytes;
    ASSERT_TRUE(qrx::ClipboardGetData(EntryRowsClipboardFormat(), bytes));
    EXPECT_EQ(bytes, before);
}

TEST_F(TableGrid, ABlockNamingAnotherFileIsRefused) {
    TAWinMain* g = OpenGrid(Materials(3, 3));
    ASSERT_NE(g, nullptr);
    WriteFile("C:\\ELSE\\CLIPARRY.CSV", SJ("品名,数量,単位") + "\r\nx,y,z\r\n");
    ASSERT_TRUE(qrx::ClipboardSetData(EntryRowsClipboardFormat(), EncodeRowBlock("C:\\ELSE\\CLIPARRY.CSV")));
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    Command(5110);
    EXPECT_TRUE(driver.Records().empty());
    EXPECT_EQ(Column0(), "p0,p1,p2");
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(boxes->Calls().back().text, SJ("クリップボードの行データは貼り付け出来ません"));
}

}  // namespace

namespace {

class TableGridCells : public TableGrid {};

TEST_F(TableGridCells, ClearOnMarkedRowsKeepsFixedValues) {
    Tkdat t = Materials(5, 5);
    Tarry& unit = t.table.columns[2];
    unit.flags |= COL_RESETS;
    for (int r = 0; r < 5; ++r) unit.initials.Add("m");
    unit.rowList.push_back(3);
    TAWinMain* g = OpenGrid(t);
    ASSERT_NE(g, nullptr);
    Keys({qrx::VK_DOWN});
    Shifted(qrx::VK_DOWN);
    Keys({qrx::VK_DOWN});
    Shifted(qrx::VK_DOWN);
    ASSERT_EQ(Marked(*g), "1,3");
    Keys({qrx::VK_DELETE}, qrx::sim::kShift);  // clear
    EXPECT_EQ(Column0(), "p0,,p2,,p4");
    EXPECT_EQ(Cells().GetCell(1, 1, true), "");
    EXPECT_EQ(Cells().GetCell(2, 1, true), "");
    EXPECT_EQ(Cells().GetCell(2, 3, true), "m");  // a fixed row takes its value again
    // Without marks only the current cell, and a fixed cell not at all.
    Keys({qrx::VK_ESCAPE});
    Keys({qrx::VK_UP, qrx::VK_TAB, qrx::VK_TAB});
    ASSERT_EQ(g->CurrentColumn, 2);
    ASSERT_EQ(g->CurrentRow, 3);
    EXPECT_TRUE(g->IsCellProtected(2, 3));
    Keys({qrx::VK_DELETE}, qrx::sim::kShift);
    EXPECT_EQ(Cells().GetCell(2, 3, true), "m");
    Keys({qrx::VK_UP, qrx::VK_UP});
    Keys({qrx::VK_DELETE}, qrx::sim::kShift);
    Keys({qrx::VK_UP});
    Keys({qrx::VK_DELETE}, qrx::sim::kShift);
    EXPECT_EQ(Cells().GetCell(2, 0, true), "");
    EXPECT_EQ(Cells().GetCell(1, 0, true), "0");  // the other cells of the row stay
}

TEST_F(TableGridCells, MarkButtonsCycleTheirValues) {
    Tkdat t = Materials(3, 3);
    t.table.columns[2].attr = SJ("RT済,,未");
    t.table.columns[2].flags |= COL_HAS_R;
    t.table.columns[2].cells[0] = "x";
    TAWinMain* g = OpenGrid(t);
    ASSERT_NE(g, nullptr);
    const qrx::Point button{ColumnLeft(g->ColumnWidths, 2) + g->RowHeight / 2, g->RowHeight / 2};
    const char* expected[] = {"済", "", "未", "済"};  // a text not in the list becomes the first
    for (const char* want : expected) {
        qrx::sim::Click(g->Handle(), button);
        qrx::PumpMessages();
        EXPECT_EQ(Cells().GetCell(2, 0, true), SJ(want));
    }
    EXPECT_EQ(g->CurrentColumn, 2);
}

TEST_F(TableGridCells, HeaderBoxesAskForTheirCommands) {
    Tkdat t = Materials(3, 3);
    t.table.columns[1].flags |= 0x1;
    t.table.columns[1].attr = std::string("S00a\x02") + "b";
    TAWinMain* g = OpenGrid(t);
    ASSERT_NE(g, nullptr);
    // The select box of column 1: the column becomes current, its choices open in the cell.
    qrx::sim::Click(g->Header->Handle(), {ColumnLeft(g->ColumnWidths, 1) + 2, g->RowHeight / 2});
    qrx::PumpMessages();
    EXPECT_EQ(g->CurrentColumn, 1);
    EXPECT_TRUE(g->Editor->InChoice());
}

}  // namespace

namespace {

class TableGridMouse : public TableGrid {};

TEST_F(TableGridMouse, HeaderGripsDragWidthsAndTheWheelScrolls) {
    TAWinMain* g = OpenGrid(Materials(40, 40));
    ASSERT_NE(g, nullptr);
    const qrx::Hwnd header = g->Header->Handle();
    const int y = g->RowHeight / 2;
    auto grip = [&](int c) { return ColumnLeft(g->ColumnWidths, c + 1) - 2; };
    // Column 1 dragged narrower than a row: hidden, and passed over.
    const int left1 = ColumnLeft(g->ColumnWidths, 1);
    qrx::sim::MouseDown(header, {grip(1), y});
    qrx::sim::MouseMove(header, {left1 + 3, y}, 1);
    qrx::sim::MouseUp(header, {left1 + 3, y});
    qrx::PumpMessages();
    EXPECT_LT(g->ColumnWidths[1], 0);
    Keys({qrx::VK_TAB});
    EXPECT_EQ(g->CurrentColumn, 2);
    // Its 5-pixel strip dragged wide shows it again with that width.
    qrx::sim::MouseDown(header, {ColumnLeft(g->ColumnWidths, 2) - 2, y});
    qrx::sim::MouseUp(header, {left1 + 120, y});
    qrx::PumpMessages();
    EXPECT_EQ(g->ColumnWidths[1], 120);
    // The current column is not hidden by a drag.
    qrx::sim::MouseDown(header, {grip(2), y});
    qrx::sim::MouseUp(header, {ColumnLeft(g->ColumnWidths, 2) + 2, y});
    qrx::PumpMessages();
    EXPECT_GT(g->ColumnWidths[2], 0);
    // The wheel scrolls a row at a time.
    EXPECT_EQ(g->TopRow(), 0);
    qrx::sim::Wheel(g->Handle(), -120);
    qrx::PumpMessages();
    EXPECT_EQ(g->TopRow(), 1);
    qrx::sim::Wheel(g->Handle(), 120);
    qrx::PumpMessages();
    EXPECT_EQ(g->TopRow(), 0);
}

}  // namespace
