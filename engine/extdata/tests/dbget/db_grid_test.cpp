// The import window's grid through real mouse and key events: choosing
// records in single and multi mode, fitting, collapsing and scrolling.
#include "engine/extdata/dbget/db_grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/common/ui/ui_fonts.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"

using namespace qrx;

namespace {

// The window the grid lives in; counts the close requests it gets.
class GridHost : public Window {
public:
    GridHost() : Window(static_cast<Window*>(nullptr), "host") {
        // The style and size are filled in here because Show calls Create only after the
        // constructor has run.
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 700;
        Attr().h = 400;
    }
    int closes = 0;
    TDBWin* grid = nullptr;

protected:
    // The base handler is not called, so a close request is only counted and the window stays
    // usable. MultiSelectByTable relies on this: it goes on choosing rows after the first request.
    void OnClose() override { ++closes; }
    void OnSize(unsigned t, Size s) override {
        Window::OnSize(t, s);
        // Show sets the grid before it creates the host, so a size message sent during creation
        // can find a grid that has no window yet. Such a message is passed over, and Show moves
        // the grid itself afterwards.
        if (grid && grid->IsCreated()) grid->Move(0, 0, s.cx, s.cy);
    }
};

class DbGridTest : public extdata_test::ExtDataTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExtDataTest::SetUp());
        CreateUiFonts();
    }
    void TearDown() override {
        // The host goes first, while the message box recorder and the folders of the base fixture
        // still exist. The pump then delivers what its destruction left in the queue.
        host.reset();
        PumpMessages();
        ExtDataTest::TearDown();
    }
    // A table of n rows with the given header, opened and indexed, shown in
    // a grid.
    void Show(int rows, bool single, const std::string& header = "A,B,C") {
        // The header is free but the rows always have the three fields a<i>, b and c. With a
        // 30-column header the records are therefore shorter than the header, and with 0 rows the
        // file is the header alone.
        std::string text = header + "\r\n";
        for (int i = 0; i < rows; ++i) text += "a" + std::to_string(i) + ",b,c\r\n";
        WriteFile("C:\\SYS\\t.csv", text);
        // An ASSERT leaves only this function, so callers wrap Show in ASSERT_NO_FATAL_FAILURE;
        // without it a test would go on with a null host.
        ASSERT_EQ(db.Open("C:\\SYS\\t.csv"), 0);
        ASSERT_EQ(db.BuildIndex(nullptr, false), rows);
        host = std::make_unique<GridHost>();
        // The grid gets the address of db, not a table of its own, so tests can read the marks and
        // the cursor straight from db. No test deletes the grid, which is made with the host as
        // its parent.
        host->grid = new TDBWin(host.get(), &db, single);
        ASSERT_TRUE(host->Create());
        host->grid->Move(0, 0, 680, 360);
        host->grid->Reload();
        PumpMessages();
    }

public:
    // These are public because the step lambdas call RowPoint through a DbGridTest reference, and
    // a class made by TEST_F may not reach protected members through a reference to its base.
    TDBWinMain* Cells() { return host->grid->Main(); }
    // The point is the middle of the row: with a row height of 20, row 2 gives y = 2 * 20 + 10 =
    // 50. It counts from the top of the window, so it holds only while the grid is not scrolled
    // down.
    Point RowPoint(int row) { return Point{10, row * Cells()->RowHeight() + Cells()->RowHeight() / 2}; }
    // Shift held as a person holds it: its own key first.
    static void ShiftKey(Hwnd h, unsigned vk) {
        sim::KeyDown(h, VK_SHIFT);
        sim::Key(h, vk, sim::kShift);
        sim::KeyUp(h, VK_SHIFT);
    }
    std::string Chosen() {
        std::string s;
        // One character per record, in record order. Only the DB_MARK bit is looked at, so other
        // bits in a mark do not disturb the comparison.
        for (size_t i = 0; i < db.recordMarks.size(); ++i) s += (db.recordMarks[i] & DB_MARK) ? '1' : '0';
        return s;
    }

    // The table is declared before the host so that it is destroyed after it; the grid holds a
    // pointer to it.
    DB_LIB db;
    std::unique_ptr<GridHost> host;
};

// A single-select grid starts with row 0 chosen, without any click. The choice then follows the
// cursor, and shift changes nothing about there being just one chosen row.
TEST_F(DbGridTest, SingleSelectMovesTheOneChoiceWithTheCursor) {
    ASSERT_NO_FATAL_FAILURE(Show(5, true));
    EXPECT_EQ(Chosen(), "10000");
    sim::Click(Cells()->Handle(), RowPoint(2));
    EXPECT_EQ(Chosen(), "00100");
    EXPECT_EQ(db.currentRecord, 2);
    sim::Key(Cells()->Handle(), VK_DOWN);
    EXPECT_EQ(Chosen(), "00010");
    ShiftKey(Cells()->Handle(), VK_DOWN);
    sim::Key(Cells()->Handle(), VK_DOWN);
    EXPECT_EQ(Chosen(), "00001");  // the cursor stops at the last row
    // In single mode Esc and the right button both ask to close at once, although a row is chosen;
    // that makes the two requests counted below. The right click on row 1 does not move the choice
    // from row 4.
    sim::Key(Cells()->Handle(), VK_ESCAPE);
    sim::Click(Cells()->Handle(), RowPoint(1), 2);
    PumpMessages();
    EXPECT_EQ(host->closes, 2);
    EXPECT_EQ(Chosen(), "00001");
}

// The steps share one grid and build on each other: marks, cursor and the close count carry over
// from step to step. A step inserted or moved changes what the later ones must expect.
TEST_F(DbGridTest, MultiSelectByTable) {
    struct Step {
        const char* what;
        std::function<void(DbGridTest&)> act;  // NOLINT
        // The marks of all six rows after the step, not just the rows it touched. The closes
        // beside it are the running total since the window was opened.
        const char* chosen;
        int closes;
    };
    ASSERT_NO_FATAL_FAILURE(Show(6, false));
    const Hwnd cells = Cells()->Handle();
    const Step steps[] = {
        {"click toggles", [&](DbGridTest& t) { sim::Click(cells, t.RowPoint(1)); }, "010000", 0},
        {"click again", [&](DbGridTest& t) { sim::Click(cells, t.RowPoint(1)); }, "000000", 0},
        {"drag down sets like the anchor",
         [&](DbGridTest& t) {
             // Row 5 lies outside the drag that follows, so its mark must come through untouched.
             sim::Click(cells, t.RowPoint(5));  // row 5 chosen beforehand
             sim::MouseDown(cells, t.RowPoint(1));
             // A single move jumps from row 1 to row 4, so the grid itself must mark rows 2 and 3
             // in between. The button stays down here, because the next step goes on with the same
             // drag.
             sim::MouseMove(cells, t.RowPoint(4), MK_LBUTTON);
         },
         "011111", 0},
        {"and back restores what it left",
         [&](DbGridTest& t) {
             // The drag now covers rows 1 and 2 only. Rows 3 and 4 go back to their state before
             // it, unchosen, while row 5 keeps its own mark.
             sim::MouseMove(cells, t.RowPoint(2), MK_LBUTTON);
             sim::MouseUp(cells, t.RowPoint(2));
         },
         "011001", 0},
        {"drag from a chosen row unchooses",
         [&](DbGridTest& t) {
             // Row 2 is chosen, so pressing on it unchooses it and the drag gives the same state
             // to rows 1 and 0: 011001 becomes 000001.
             sim::MouseDown(cells, t.RowPoint(2));
             sim::MouseMove(cells, t.RowPoint(0), MK_LBUTTON);
             sim::MouseUp(cells, t.RowPoint(0));
         },
         "000001", 0},
        {"esc with chosen rows clears", [&](DbGridTest&) { sim::Key(cells, VK_ESCAPE); }, "000000", 0},
        {"esc with none closes", [&](DbGridTest&) { sim::Key(cells, VK_ESCAPE); }, "000000", 1},
        {"double click on an unchosen row chooses all", [&](DbGridTest& t) { sim::DoubleClick(cells, t.RowPoint(3)); },
         "111111", 1},
        {"double click on a chosen row clears all", [&](DbGridTest& t) { sim::DoubleClick(cells, t.RowPoint(3)); },
         "000000", 1},
        {"right button with chosen rows clears",
         [&](DbGridTest& t) {
             sim::Click(cells, t.RowPoint(0));
             sim::Click(cells, t.RowPoint(0), 2);
         },
         "000000", 1},
        {"right button with none closes", [&](DbGridTest& t) { sim::Click(cells, t.RowPoint(0), 2); }, "000000", 2},
        {"shift+down toggles and moves",
         [&](DbGridTest& t) {
             // Two clicks toggle row 4 on and off again, which leaves the cursor on it with
             // nothing chosen. Shift+down then chooses row 4 and moves to row 5.
             sim::Click(cells, t.RowPoint(4));
             sim::Click(cells, t.RowPoint(4));
             ShiftKey(cells, VK_DOWN);
         },
         "000010", 2},
        {"shift+down at the last row toggles it each time",
         [&](DbGridTest&) {
             // The cursor is on row 5, the last one, and cannot move on. The first press chooses
             // the row and the second unchooses it, so the marks end as they began.
             ShiftKey(cells, VK_DOWN);
             ShiftKey(cells, VK_DOWN);
         },
         "000010", 2},
        {"shift+down once more at the end", [&](DbGridTest&) { ShiftKey(cells, VK_DOWN); }, "000011", 2},
        {"shift+up at row 0 toggles row 0 each time",
         [&](DbGridTest& t) {
             // The click chooses row 0 and puts the cursor there; shift+up toggles it off again
             // and has nowhere to go. Rows 4 and 5 keep their marks from the steps before.
             sim::Click(cells, t.RowPoint(0));
             ShiftKey(cells, VK_UP);
         },
         "000011", 2},
        {"plain down moves without choosing", [&](DbGridTest&) { sim::Key(cells, VK_DOWN); }, "000011", 2},
    };
    for (const Step& s : steps) {
        s.act(*this);
        // Queued messages are delivered before the counts are compared, so that a close request
        // that was posted is not missed or counted in the next step.
        PumpMessages();
        EXPECT_EQ(Chosen(), s.chosen) << s.what;
        EXPECT_EQ(host->closes, s.closes) << s.what;
    }
}

TEST_F(DbGridTest, TheRowStripChoosesLikeTheCells) {
    ASSERT_NO_FATAL_FAILURE(Show(4, false));
    // The strip is a window of its own with its own handle. RowPoint, worked out from the cells'
    // row height, serves for both because their rows stand at the same heights.
    const Hwnd strip = host->grid->RowStrip()->Handle();
    sim::MouseDown(strip, RowPoint(0));
    sim::MouseMove(strip, RowPoint(2), MK_LBUTTON);
    sim::MouseUp(strip, RowPoint(2));
    EXPECT_EQ(Chosen(), "1110");
    // Switching to single select keeps the cursor row alone.
    host->grid->SetSingleSelect(true);
    // The row left is 0, where the drag began, and not row 2, where it ended: dragging marks rows
    // without taking the cursor along.
    EXPECT_EQ(Chosen(), "1000");
}

TEST_F(DbGridTest, EmptyTableChoosesNothingAndEscCloses) {
    ASSERT_NO_FATAL_FAILURE(Show(0, false));
    // The click falls where row 0 would be. It must neither mark a record nor change that Esc,
    // with nothing chosen, closes.
    sim::Click(Cells()->Handle(), RowPoint(0));
    sim::Key(Cells()->Handle(), VK_ESCAPE);
    PumpMessages();
    EXPECT_EQ(host->closes, 1);
    // The answer is laid ready before the key, since the box is opened and answered while the key
    // is being handled.
    Boxes().Answer(IDOK);
    sim::Key(Cells()->Handle(), VK_DELETE);
    EXPECT_EQ(Boxes().Calls().size(), 1u);  // asked, and nothing to delete
}

TEST_F(DbGridTest, FitFollowsTheRules) {
    // The test writes its own table because Show gives every cell a short value; here one column
    // is led by its header or a short value, one by a long value and one has an empty field.
    WriteFile("C:\\SYS\\t.csv", "ID,LongHeaderNameHere,C\r\nx,a much longer value than the header,\r\n");
    ASSERT_EQ(db.Open("C:\\SYS\\t.csv"), 0);
    db.BuildIndex(nullptr, false);
    host = std::make_unique<GridHost>();
    host->grid = new TDBWin(host.get(), &db, false);
    ASSERT_TRUE(host->Create());
    host->grid->Reload();
    TDBWinMain* m = Cells();
    const int h = m->RowHeight();
    // A column may take at most four fifths of the screen: 800 pixels on a screen 1000 wide.
    const int limit = ScreenSize().cx * 4 / 5;
    auto bold = [](const std::string& s) { return DbGridTextWidth(GetUiBoldFont(), s); };
    auto normal = [](const std::string& s) { return DbGridTextWidth(GetUiFont(), s); };
    // The wider of header and value wins, each with its own margin. The division comes first and
    // drops the rest: a row height of 18 gives (18 / 4) * 2 + 7 = 15 pixels beside the value.
    EXPECT_EQ(m->ColumnWidth(0), std::max(bold("ID") + 5, normal("x") + (h / 4) * 2 + 7));
    EXPECT_EQ(m->ColumnWidth(1),
              std::min(limit, std::max(bold("LongHeaderNameHere") + 5,
                                       normal("a much longer value than the header") + (h / 4) * 2 + 7)));
    EXPECT_EQ(m->ColumnWidth(2), bold("C") + 5);  // an empty field needs nothing
    // A collapsed column stays collapsed through a fit.
    m->SetColumnWidth(1, -40);
    m->FitColumns();
    EXPECT_EQ(m->ColumnWidth(1), -40);
    EXPECT_EQ(m->ShownWidth(1), 5);
}

TEST_F(DbGridTest, HeaderDragCollapsesAndBringsBack) {
    ASSERT_NO_FATAL_FAILURE(Show(3, false));
    TDBWinMain* m = Cells();
    const Hwnd header = host->grid->Header()->Handle();
    const int w0 = m->ColumnWidth(0);
    // Two pixels inside the right edge of column 0, near enough for the header to take it as that
    // column's edge. The assertion below makes sure the drag really grabs column 0.
    const int edge = m->ColumnLeft(0) + m->ShownWidth(0) - 2;
    ASSERT_EQ(host->grid->Header()->HotColumnAt(edge), 0);
    sim::MouseDown(header, Point{edge, 5});
    sim::MouseMove(header, Point{5, 5}, MK_LBUTTON);
    sim::MouseUp(header, Point{5, 5});
    // Collapsing turns the sign and keeps the size: a column 60 wide becomes -60.
    EXPECT_EQ(m->ColumnWidth(0), -w0);
    // The 5-pixel strip dragged wider than a row height comes back at that width.
    sim::MouseDown(header, Point{3, 5});
    // No move is sent, so the release position alone sets the width. Column 0 starts at x = 0, so
    // with a row height of 20 a release at 50 makes it 50 wide.
    sim::MouseUp(header, Point{m->RowHeight() + 30, 5});
    EXPECT_EQ(m->ColumnWidth(0), m->RowHeight() + 30);
    // Dragging a collapsed column narrow again leaves it as it is.
    m->SetColumnWidth(0, -w0);
    sim::MouseDown(header, Point{3, 5});
    sim::MouseUp(header, Point{1, 5});
    EXPECT_EQ(m->ColumnWidth(0), -w0);
}

TEST_F(DbGridTest, HorizontalScrollingSnapsToColumnEdges) {
    std::string header;
    for (int c = 0; c < 30; ++c) header += (c ? ",H" : "H") + std::to_string(c);
    ASSERT_NO_FATAL_FAILURE(Show(2, false, header));
    TDBScroller& s = Cells()->Scroller();
    // If all 30 columns fitted the window, nothing could scroll and the checks below would prove
    // nothing.
    ASSERT_GT(s.XRange(), 0);
    Cells()->SendMessage(WM_HSCROLL, SB_BOTTOM);
    // ColumnLeft counts from the left of the table and not of the window, so it can be compared
    // with the scroll position directly.
    EXPECT_EQ(s.X(), Cells()->ColumnLeft(29));  // "end": the last column at the left
    EXPECT_EQ(host->grid->Header()->ScrollX(), s.X());
    Cells()->SendMessage(WM_HSCROLL, SB_TOP);
    Cells()->SendMessage(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(s.X(), Cells()->ColumnLeft(1));
    Cells()->SendMessage(WM_HSCROLL, SB_LINELEFT);
    EXPECT_EQ(s.X(), 0);
    // WM_HSCROLL carries the thumb position in the high word of its first parameter. Seven pixels
    // into column 3 falls back to that column's left edge.
    Cells()->SendMessage(WM_HSCROLL, MakeWParam(SB_THUMBTRACK, unsigned(Cells()->ColumnLeft(3) + 7)));
    EXPECT_EQ(s.X(), Cells()->ColumnLeft(3));
    // A coordinate of -10000 keeps it and leaves the strips alone.
    s.ScrollTo(-10000, 1);
    EXPECT_EQ(s.X(), Cells()->ColumnLeft(3));
}

TEST_F(DbGridTest, AHundredAndOneColumnsShowAHundredAndTellOncePerReload) {
    std::string header;
    for (int c = 0; c < 101; ++c) header += (c ? ",H" : "H") + std::to_string(c);
    ASSERT_NO_FATAL_FAILURE(Show(1, false, header));
    EXPECT_EQ(Cells()->ColumnCount(), 100);
    // How often opening the window tells is left open, at least once. What is checked exactly is
    // that one more Reload adds one more message.
    const size_t told = Boxes().Calls().size();
    EXPECT_GE(told, 1u);
    host->grid->Reload();
    EXPECT_EQ(Boxes().Calls().size(), told + 1);
    EXPECT_NE(Boxes().Calls().back().text.find(SJ("100を越えました")), std::string::npos);
}

TEST_F(DbGridTest, DeleteKeyAsksThenDeletesTheChosenRows) {
    ASSERT_NO_FATAL_FAILURE(Show(4, false));
    sim::Click(Cells()->Handle(), RowPoint(1));
    sim::Click(Cells()->Handle(), RowPoint(2));
    Boxes().Answer(IDCANCEL);
    sim::Key(Cells()->Handle(), VK_DELETE);
    EXPECT_EQ(db.rowCount, 4);
    Boxes().Answer(IDOK);
    // The cancelled question left the choice as it was, so this key asks about the same rows 1 and
    // 2 without choosing them again.
    sim::Key(Cells()->Handle(), VK_DELETE);
    EXPECT_EQ(db.rowCount, 2);
    EXPECT_EQ(Cells()->RowCount(), 2);
    // The rows are gone from the file on disk too, and the records left keep their bytes and
    // order.
    EXPECT_EQ(ReadFile("C:\\SYS\\t.csv"), "A,B,C\r\na0,b,c\r\na3,b,c\r\n");
    host->grid->SetDeleteAllowed(false);
    sim::Key(Cells()->Handle(), VK_DELETE);
    EXPECT_EQ(Boxes().Calls().size(), 2u);  // not even asked
}

TEST_F(DbGridTest, CellColoursFollowChoiceAndLinks) {
    ASSERT_NO_FATAL_FAILURE(Show(3, false));
    db.columnMarks = {0, 1, 0};  // column B is linked
    sim::Click(Cells()->Handle(), RowPoint(1));
    const Rect r = Cells()->GetClientRect();
    ImageDc dc(r.Width(), r.Height());
    // The cells are painted straight into an image, without a paint message, so single pixels can
    // be read back.
    Cells()->PaintCells(dc);
    const int h = Cells()->RowHeight();
    auto at = [&](int column, int row) { return dc.PixelAt(Cells()->ColumnLeft(column) + 3, row * h + 3); };
    EXPECT_EQ(at(0, 0), Rgb(0xFF, 0xFF, 0xFF));  // not chosen: white
    EXPECT_EQ(at(1, 1), Rgb(0x90, 0, 0x90));     // chosen, linked: purple
    EXPECT_EQ(at(0, 1), Rgb(0x80, 0x80, 0x80));  // chosen, not linked: grey
    // A collapsed column is a strip of the workspace colour.
    Cells()->SetColumnWidth(2, -Cells()->ColumnWidth(2));
    // A fresh image, so no pixel of the first painting can stand in for one that was not painted.
    ImageDc dc2(r.Width(), r.Height());
    Cells()->PaintCells(dc2);
    EXPECT_EQ(Cells()->ShownWidth(2), 5);
    EXPECT_EQ(dc2.PixelAt(Cells()->ColumnLeft(2) + 2, 3), Rgb(0xAB, 0xAB, 0xAB));
    // No record: light grey all over.
    DB_LIB empty;
    TDBWin* other = new TDBWin(host.get(), &empty, false);
    other->Create();
    other->Move(0, 0, 200, 100);
    ImageDc dc3(100, 50);
    other->Main()->PaintCells(dc3);
    EXPECT_EQ(dc3.PixelAt(10, 10), Rgb(0xC0, 0xC0, 0xC0));
}

}  // namespace
