// The column display dialog and the paste question of the table grid,
// driven as a person would through the dialog driver.
#include <gtest/gtest.h>

#include "engine/entry/table/hyou_set_dlg.h"
#include "engine/entry/table/paste_mode_dlg.h"
#include "engine/entry/tests/screen/entry_fixture.h"
#include "testing/dialog_driver.h"

using namespace entry_test;

namespace {

// Sizes go through whole millimetres (25.4 to the inch) and round to the nearest on both sides of
// zero: 100 pixels at 96 dpi are 26.46 mm, so 26, and -100 gives -26. The sign has to survive
// because a negative size marks a hidden column. The trip there and back is not exact: 96 pixels
// become 25 mm, which become 94 pixels.
TEST(ColumnSizes, MillimetresAndPixelsRoundToTheNearest) {
    struct Case {
        int pixels, dpi, mm;
    } cases[] = {{96, 96, 25}, {100, 96, 26}, {0, 96, 0}, {-100, 96, -26}, {19, 96, 5}, {600, 300, 51}};
    for (const Case& c : cases) EXPECT_EQ(PixelsToMm(c.pixels, c.dpi), c.mm) << c.pixels;
    EXPECT_EQ(MmToPixels(25, 96), 94);
    EXPECT_EQ(MmToPixels(-26, 96), -98);
    // The text counts only if it is one to three digits. Anything else gives 0 rather than a
    // shortened number, so "1234" is 0 and not 123.
    struct Digits {
        const char* text;
        int mm;
    } digits[] = {{"", 0}, {"7", 7}, {"123", 123}, {"1234", 0}, {"1.5", 0}, {"0", 0}, {"a1", 0}};
    for (const Digits& d : digits) EXPECT_EQ(ParseMmDigits(d.text), d.mm) << d.text;
}

TEST(ColumnSizes, ShownColumnsArePositiveAndTheCurrentOneStays) {
    HSTfStruct t;
    t.names = {"a", "b", "c", "d"};
    t.sizes = {10, -20, 0, 0};
    t.shown = {false, true, true, false};
    t.defaultSize = 5;
    // Column 0 is current but not marked as shown, so the call puts it back and returns false. The
    // other columns are still worked out: -20 turns to 20, and a size of 0 takes the default 5,
    // negative where the column stays hidden.
    t.current = 0;
    EXPECT_FALSE(ApplyShownColumns(t));
    EXPECT_EQ(t.sizes, (std::vector<int>{10, 20, 5, -5}));
    EXPECT_TRUE(t.shown[0]);
    t.shown = {true, false, true, true};
    EXPECT_TRUE(ApplyShownColumns(t));
    EXPECT_EQ(t.sizes, (std::vector<int>{10, -20, 5, 5}));
}

class TableDialogs : public EntryScreen {
protected:
    // The table is item 1, behind a plain item, so the list moves to row 1 before Enter opens it.
    // Each failed step gives null, which the tests must check before they use the grid.
    TAWinMain* OpenGrid() {
        Tkdat k = TableItem(SJ("表"), {SJ("品名"), SJ("数量"), SJ("単位")}, {{"a", "1", "m"}, {"b", "2", "kg"}});
        if (!Show({Plain("A", "a"), k}, "A")) return nullptr;
        if (!OpenScreen()) return nullptr;
        List()->MoveToRow(1);
        Keys({qrx::VK_RETURN});
        return Client()->Mode() == 1 ? Client()->TableGrid() : nullptr;
    }
    void Command(int id) {
        OpenEntryFrameWindow()->RouteCommand(id);
        qrx::PumpMessages();
    }
};

TEST_F(TableDialogs, ColumnDisplayHidesAColumnAndSetsAWidth) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(Enabled(2090));
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        // The answers are set before the command, since the dialog opens and closes while the
        // command runs. List 401 switches column 1 between shown and hidden; 701 picks column 2,
        // which takes the millimetres typed in 301.
        driver.When(2016).Pick(401, 1).Pick(701, 2).Type(301, "30").Press(1);
        Command(2090);
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].caption, "QrxView" + SJ(" : 列表示の変更"));
    }
    // Hiding is kept in two places that must agree: a negative width in the grid and a flag on the
    // item's column.
    EXPECT_LT(g->ColumnWidths[1], 0);
    EXPECT_TRUE(Item(1).table.GetFlags(1, true) & COL_TABLE_HIDDEN);
    EXPECT_EQ(g->ColumnWidths[2], MmToPixels(30, 96));
    Keys({qrx::VK_TAB});
    EXPECT_EQ(g->CurrentColumn, 2);  // the hidden column is passed over
    // Shown again by selecting it; cancel changes nothing.
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(2016).Pick(401, 1).Press(2);
        Command(2090);
    }
    EXPECT_LT(g->ColumnWidths[1], 0);
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(2016).Pick(401, 1).Press(1);
        Command(2090);
    }
    EXPECT_GT(g->ColumnWidths[1], 0);
    EXPECT_FALSE(Item(1).table.GetFlags(1, true) & COL_TABLE_HIDDEN);
}

TEST_F(TableDialogs, TheCurrentColumnCannotBeHidden) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    driver.When(2016).Pick(401, 0).Press(1);
    Command(2090);
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(boxes->Calls().back().text, SJ("指定の項目は非表示にできません"));
    EXPECT_GT(g->ColumnWidths[0], 0);
}

TEST_F(TableDialogs, ASizeOfZeroAsksWhetherToHide) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    // The default is the row height taken to whole millimetres and back, so it can differ from the
    // row height by some pixels.
    const int defaultWidth = MmToPixels(PixelsToMm(g->RowHeight, 96), 96);
    struct Case {
        int answer;
        bool hidden;
    } cases[] = {{qrx::IDNO, false}, {qrx::IDYES, true}};
    // Both rounds use the same grid. Either answer replaces the size 0 with the default width, and
    // only the sign tells whether the column is hidden.
    for (const Case& c : cases) {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(2016).Pick(701, 2).Type(301, "0").Press(1);
        boxes->Answer(c.answer);
        Command(2090);
        ASSERT_FALSE(boxes->Calls().empty());
        EXPECT_EQ(boxes->Calls().back().text, SJ("非表示にしますか？"));
        EXPECT_EQ(g->ColumnWidths[2], c.hidden ? -defaultWidth : defaultWidth) << c.answer;
    }
}

TEST_F(TableDialogs, ThePasteQuestionAnswersByItsButtons) {
    ASSERT_NE(OpenGrid(), nullptr);
    struct Case {
        // Button 1 inserts the rows and 201 overwrites; cancel, button 2, must give 0 so that the
        // caller pastes nothing.
        int button, result;
    } cases[] = {{1, 1}, {201, 2}, {202, 3}, {2, 0}};
    for (const Case& c : cases) {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(3042).Press(c.button);
        EXPECT_EQ(ExecuteAryPasteModeDlg(OpenEntryFrameWindow()->Handle()), c.result) << c.button;
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].caption, "QrxView" + SJ(" : 行データのペースト指定"));
    }
}

}  // namespace
