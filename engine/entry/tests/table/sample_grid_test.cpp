// The fill-in sample's table edited through the grid with keys and clicks
// and read back from the written package.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/entry/tests/screen/entry_fixture.h"
#include "platform/ui/window_picture.h"
#include "testing/dialog_driver.h"
#include "tools/wqdtool/entry_sample.h"

using namespace entry_test;

namespace {

class SampleGrid : public EntryScreen {
protected:
    // Builds a one-document package holding the sample's items and inputs, writes it and opens it
    // in a new view. The ASSERT in here only leaves this function, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void ShowSample() {
        DocSpec d;
        d.items = wqdtool::EntrySampleItems();
        d.form = [](GGG_LIST& l) { wqdtool::AddEntrySampleInputs(l, 1000); };
        PackageBytes p;
        p.Text(0x1001, 1, "*LMTTIME=2099/12/31 23:59:59\n");
        p.Doc(0, d.name, d.title, DocBody(d));
        WritePackage("C:\\IN\\fill.wqd", p);
        view = Create();
        ASSERT_EQ(Open("C:\\IN\\fill.wqd"), 0) << BoxTexts();
        qrx::PumpMessages();
    }
    // The first item of that name in the document now open, or -1; the name is converted with SJ
    // before it is compared.
    int IndexOf(const char* name) {
        for (size_t i = 0; i < DocumentItems()->items.size(); ++i)
            if (DocumentItems()->items[i].name == SJ(name)) return int(i);
        return -1;
    }
    // The middle of a cell's mark button.
    qrx::Point Button(const TAWinMain& g, int column, int row) {
        // The button is taken to start at the column's left edge and to be as wide as a row is
        // high, so half a row height reaches its middle both ways. With TopRow 0, row 3 gives y =
        // 3.5 row heights.
        return {ColumnLeft(g.ColumnWidths, column) - g.ScrollX() + g.RowHeight / 2,
                (row - g.TopRow()) * g.RowHeight + g.RowHeight / 2};
    }
};

TEST_F(SampleGrid, TheTableIsEditedByKeysAndClicksAndSaved) {
    ASSERT_NO_FATAL_FAILURE(ShowSample());
    view->EditedFigure = nullptr;
    view->RunButton(39);
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    const int index = IndexOf("資材明細");
    ASSERT_GE(index, 0);
    List()->MoveToRow(index);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 1);
    TAWinMain* g = Client()->TableGrid();
    EXPECT_EQ(g->RowCount, wqdtool::kEntrySampleGridRows);
    EXPECT_EQ(g->ColumnCount, 4);

    // A new row typed in at row 3, its check button clicked.
    Keys({qrx::VK_DOWN, qrx::VK_DOWN, qrx::VK_DOWN});
    TypeHere(SJ("砂利").c_str());
    Keys({qrx::VK_TAB});
    TypeHere("40mm");
    Keys({qrx::VK_TAB});
    TypeHere("8");
    Keys({qrx::VK_TAB});
    EXPECT_EQ(g->CurrentColumn, 3);
    qrx::sim::Click(g->Handle(), Button(*g, 3, 3));
    qrx::PumpMessages();
    EXPECT_EQ(Item(index).table.GetCell(3, 3, true), SJ("済"));
    qrx::sim::Click(g->Handle(), Button(*g, 3, 1));  // 未 to 済
    qrx::PumpMessages();

    // The 鉄筋 row copied and inserted above row 4.
    Keys({qrx::VK_TAB}, qrx::sim::kShift);
    // Row 1 must already have been clicked to 済, as the copy carries that value along. Three downs
    // from row 1 then reach row 4, where the paste goes in.
    Client()->TableGrid()->MoveToCell(0, 1);
    OpenEntryFrameWindow()->RouteCommand(5100);
    Keys({qrx::VK_DOWN, qrx::VK_DOWN, qrx::VK_DOWN});
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(3042).Press(1);
        OpenEntryFrameWindow()->RouteCommand(5110);
        qrx::PumpMessages();
        EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    }
    // The last row scrolled into view by PgDn.
    for (int i = 0; i < 4; ++i) Keys({qrx::VK_NEXT});
    // Typed only after the paste: a row inserted above would push this text down from row 29,
    // where it is looked for at the end.
    EXPECT_EQ(g->CurrentRow, wqdtool::kEntrySampleGridRows - 1);
    TypeHere(SJ("最終行").c_str());
    Keys({qrx::VK_RETURN});
    EXPECT_GT(g->TopRow(), 0);
    if (const char* picture = std::getenv("QRX_TABLE_GRID_PICTURE"))
        qrx::SaveWindowPicture(OpenEntryFrameWindow()->Handle(), picture);

    // The pasted row is marked: the first Esc clears the mark.
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(Client()->Mode(), 1);
    Keys({qrx::VK_ESCAPE});
    EXPECT_EQ(Client()->Mode(), 0);
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    ASSERT_EQ(OpenEntryFrameWindow(), nullptr);
    char out[] = "C:\\IN\\filled.wqd";
    ASSERT_EQ(EngineMakeFile(out, 0), 0);
    ASSERT_EQ(Open(out), 0) << BoxTexts();
    // The index is looked up again because the written package has been opened in place of the
    // first document.
    const Tarrys& t = Item(IndexOf("資材明細")).table;
    struct Cell {
        int column, row;
        const char* text;
    } cells[] = {
        {0, 0, "生コン"}, {0, 1, "鉄筋"}, {3, 1, "済"},  {0, 3, "砂利"}, {1, 3, "40mm"}, {2, 3, "8"},
        {3, 3, "済"},     {0, 4, "鉄筋"}, {1, 4, "D13"}, {3, 4, "済"},   {0, 5, ""},     {0, 29, "最終行"},
    };
    // Row 4 is the pasted copy with its 済, row 1 still has the original, and the empty row 5 shows
    // that just one row was inserted.
    for (const Cell& c : cells) EXPECT_EQ(t.GetCell(c.column, c.row, true), SJ(c.text)) << c.column << "," << c.row;
}

}  // namespace
