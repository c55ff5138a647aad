// The saved-data list: what it shows of the store (sites, rows newest
// first, preselection) and its deletions, through the models and through
// the dialog as a person uses it; where its rows' dates are drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QWidget>
#include <ctime>
#include <string>
#include <vector>

#include "host/store/mem_box.h"
#include "host/store/save_list_dlg.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// Gives each test an empty store in a folder of its own, with box_ locked and loaded on it. The
// dialogs work directly on box_ through SetStore, so what they delete shows in box_ at once, while
// StoredEntries tells what has reached the files. C:\WORK\state.wqd is the saved state that Add
// hands in for each entry.
class SaveListTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // The folder must be set before Lock and Load below, or they would work on the folder set
        // before it. TearDown puts the empty setting back so that the next test does not inherit
        // this one.
        SetStoreFolderForTest("C:\\BOX\\WqdBox");
        qrx::testing::MakeFolders("C:\\BOX\\");
        WriteFile("C:\\WORK\\state.wqd", "state");
        ASSERT_EQ(box_.Lock(), 0);
        ASSERT_EQ(box_.Load(), 0);
    }
    void TearDown() override {
        SetStoreFolderForTest("");
        QrxTest::TearDown();
    }
    // Puts one entry into box_, with the clock and the entry's own time both at t. An autosave is
    // an ordinary entry whose site text starts with AutoSaveSiteMark(). The assertion inside
    // leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE. Nothing here calls
    // Save; tests that look at the stored files do that themselves.
    void Add(const std::string& site, const std::string& doc, time_t t, bool autoSave = false) {
        qrx::SetFixedTimeForTest(t);
        CMemBoxEntry e;
        e.site = autoSave ? AutoSaveSiteMark() + site : site;
        e.document = doc;
        // The entry keeps its time in 32 bits, so t has to stay within that range, which ends in
        // January 2038.
        e.time = static_cast<int32_t>(t);
        ASSERT_EQ(box_.Add(e, "C:\\WORK\\state.wqd"), 0);
    }
    // Loads a second box from the store folder, so the count comes from the files and not from the
    // array in box_. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    std::size_t StoredEntries() {
        CMemBox other;
        EXPECT_EQ(other.Load(), 0);
        return other.GetCount();
    }
    CMemBox box_;
};

TEST_F(SaveListTest, SitesAreDistinctAndAutoSavesAreSitesOfTheirOwn) {
    ASSERT_NO_FATAL_FAILURE(Add("B", "d1", 1000));
    ASSERT_NO_FATAL_FAILURE(Add("A", "d2", 2000));
    ASSERT_NO_FATAL_FAILURE(Add("B", "d3", 3000));
    ASSERT_NO_FATAL_FAILURE(Add("B", "d4", 4000, true));
    // Sites come in the order of their first entry, neither sorted nor newest first: B at entry 0,
    // A at entry 1, and d3 adds nothing new. The autosave d4 carries the mark before its B, so it
    // makes a third site.
    EXPECT_EQ(StoreSites(box_), (std::vector<std::string>{"B", "A", AutoSaveSiteMark() + "B"}));
}

TEST_F(SaveListTest, RowsComeNewestFirstWithTheirEntriesAndDates) {
    // mktime reads these fields as local time, the way dateText is expected to show them. Months
    // count from 0, so 2 is March, and tm_isdst = -1 lets the library work out daylight saving.
    struct tm tm {};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    ASSERT_NO_FATAL_FAILURE(Add("S", "old", t));
    // This entry of another site sits between the two of S, so the rows of S must carry entries 2
    // and 0. These are positions in the box, not positions among the rows, and without it the two
    // could be confused.
    ASSERT_NO_FATAL_FAILURE(Add("X", "other", t + 1));
    ASSERT_NO_FATAL_FAILURE(Add("S", "new", t + 2));
    std::vector<SaveListRow> rows = StoreRowsOfSite(box_, "S");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].document, "new");
    EXPECT_EQ(rows[0].entry, 2u);
    EXPECT_EQ(rows[1].document, "old");
    EXPECT_EQ(rows[1].entry, 0u);
    EXPECT_EQ(rows[1].dateText, "2026/03/04 05:06:07");
}

TEST(SaveListPreselectTest, SiteByExactTextThenPrefixThenTheFirst) {
    // The order matters: "beta site" stands before "Beta", so a plain prefix search for "Beta"
    // would stop at 1, while the exact match must win with 2. "bet" equals no site and takes the
    // first prefix match, 1.
    const std::vector<std::string> sites = {"Alpha", "beta site", "Beta", "gamma"};
    struct Case {
        const char* current;
        int index;
    } cases[] = {
        {"Beta", 2}, {"bet", 1},  // the list box's own prefix search ignores case
        {"GAM", 3},  {"zeta", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PreselectSite(sites, c.current), c.index) << c.current;
    // With no sites there is no first one to fall back on, so the answer is -1 and not 0.
    EXPECT_EQ(PreselectSite({}, "x"), -1);
}

TEST(SaveListPreselectTest, TheNewestRowOfTheCurrentDocument) {
    // Rows arrive newest first, so the first match is the newest save. The answer is the row's
    // position, 1, and not its entry, 2. Unlike the site, an unknown document has no fallback and
    // gives -1.
    std::vector<SaveListRow> rows = {{"a", 3, ""}, {"doc", 2, ""}, {"doc", 1, ""}};
    EXPECT_EQ(PreselectRow(rows, "doc"), 1);
    EXPECT_EQ(PreselectRow(rows, "none"), -1);
}

// An unknown current site falls back to the first site, but its rows stay unselected, so OK cannot
// hand over a save the user never picked.
TEST_F(SaveListTest, ADifferentSiteOpensWithNoRowSelected) {
    ASSERT_NO_FATAL_FAILURE(Add("Only", "d", 1000));
    qrx::testing::DialogDriver driver;
    // The script is laid down before Execute, which runs it while the dialog is open. Pressing OK
    // with no row selected must leave the dialog open, since the script still has to close it with
    // Cancel, button 2.
    driver.When(139).Snapshot().Press(1).Snapshot().Press(2);
    CSaveListDlg dlg;
    dlg.SetStore(&box_);
    dlg.SetCurrent("Elsewhere", "another");
    EXPECT_FALSE(dlg.Execute());
    ASSERT_GE(driver.Records().size(), 2u);
    const auto& shown = driver.Records()[0];
    EXPECT_EQ(shown.caption, SJ("保存データの流し込み"));
    // Control 1005 is the list of sites and 1006 the rows of the chosen site. Button 1009 deletes
    // the selected save, so it needs a row; button 1010 deletes the whole site, so a selected site
    // is enough.
    EXPECT_EQ(shown.selections.at(1005), 0);
    EXPECT_EQ(shown.selections.at(1006), -1);
    EXPECT_FALSE(shown.enabled.at(1));
    EXPECT_FALSE(shown.enabled.at(1009));
    EXPECT_TRUE(shown.enabled.at(1010));
    EXPECT_EQ(dlg.ChosenIndex(), -1);
}

TEST_F(SaveListTest, OkTakesThePreselectedNewestSave) {
    ASSERT_NO_FATAL_FAILURE(Add("S", "doc", 1000));
    ASSERT_NO_FATAL_FAILURE(Add("S", "doc", 2000));
    ASSERT_NO_FATAL_FAILURE(Add("S", "other", 3000));
    qrx::testing::DialogDriver driver;
    driver.When(139).Press(1);
    CSaveListDlg dlg;
    dlg.SetStore(&box_);
    dlg.SetCurrent("S", "doc");
    EXPECT_TRUE(dlg.Execute());
    // The saves lie at entries 0, 1 and 2. "doc" is at 0 and 1, and the newer of the two is
    // preselected; entry 2 is newer still but belongs to another document.
    EXPECT_EQ(dlg.ChosenIndex(), 1);
    EXPECT_FALSE(dlg.Deleted());
}

TEST_F(SaveListTest, DeletingTheLastSaveOfASiteMovesToTheNextSite) {
    ASSERT_NO_FATAL_FAILURE(Add("A", "a1", 1000));
    ASSERT_NO_FATAL_FAILURE(Add("B", "b1", 2000));
    ASSERT_NO_FATAL_FAILURE(Add("B", "b2", 3000));
    // Writes all three entries to the files first, so that the count of 2 at the end shows that
    // the dialog stored its deletion and did not merely change box_.
    ASSERT_EQ(box_.Save(), 0);
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    qrx::testing::DialogDriver driver;
    // Site A is preselected with its one save; delete it, then pick the
    // first row of the site now shown and take it.
    driver.When(139).Pick(1006, 0).Press(1009).Snapshot().Pick(1006, 0).Press(1);
    CSaveListDlg dlg;
    dlg.SetStore(&box_);
    dlg.SetCurrent("A", "none");
    EXPECT_TRUE(dlg.Execute());
    EXPECT_TRUE(dlg.Deleted());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("選択されている書類を削除します"));
    // The mask 0xF00 cuts out the bits of the message box style that choose the default button.
    // The question must open with its second button as the default.
    EXPECT_EQ(boxes.Calls()[0].style & 0xF00, unsigned(qrx::MB_DEFBUTTON2));
    const auto& after = driver.Records().back();
    EXPECT_EQ(after.items.at(1005), (std::vector<std::string>{"B"}));
    // The rows' entries follow the array as it is after the deletion.
    ASSERT_EQ(box_.GetCount(), 2u);
    // Before the deletion a1, b1 and b2 were entries 0, 1 and 2; afterwards b1 is 0 and b2 is 1.
    // The first row is the newest, b2, so the answer must be 1. An index kept from before, 2,
    // would point past the end of the array.
    EXPECT_EQ(dlg.ChosenIndex(), 1);
    EXPECT_EQ(box_.GetAt(1).document, "b2");
    EXPECT_EQ(StoredEntries(), 2u);
}

// Deleting a site removes the entries whose site text is exactly the selected one. The marked
// autosave site of the same name is a different text, so entries 0 and 1 go and the third save
// stays.
TEST_F(SaveListTest, DeletingASiteLeavesItsAutoSaveSite) {
    ASSERT_NO_FATAL_FAILURE(Add("S", "d", 1000));
    ASSERT_NO_FATAL_FAILURE(Add("S", "d2", 2000));
    ASSERT_NO_FATAL_FAILURE(Add("S", "d", 3000, true));
    ASSERT_EQ(box_.Save(), 0);
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    qrx::testing::DialogDriver driver;
    driver.When(139).Press(1010).Snapshot().Press(2);
    CSaveListDlg dlg;
    dlg.SetStore(&box_);
    dlg.SetCurrent("S", "");
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(dlg.Deleted());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("選択されている現場の書類を削除します"));
    ASSERT_EQ(box_.GetCount(), 1u);
    EXPECT_EQ(box_.GetAt(0).site, AutoSaveSiteMark() + "S");
    EXPECT_EQ(StoredEntries(), 1u);
    const auto& after = driver.Records().back();
    // After a whole site is deleted no site is selected, although one is left. The rows are
    // therefore empty and both OK and the site's delete button are disabled. Deleting a single
    // save behaves differently: there the next site is shown.
    EXPECT_EQ(after.selections.at(1005), -1);
    EXPECT_FALSE(after.enabled.at(1010));
    EXPECT_FALSE(after.enabled.at(1));
    EXPECT_TRUE(after.items.at(1006).empty());
}

TEST_F(SaveListTest, ACancelledDeletionKeepsEverything) {
    ASSERT_NO_FATAL_FAILURE(Add("S", "d", 1000));
    ASSERT_EQ(box_.Save(), 0);
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);
    qrx::testing::DialogDriver driver;
    // "x" matches no save, so no row is preselected and the script has to pick one before the
    // delete button can work.
    driver.When(139).Pick(1006, 0).Press(1009).Press(2);
    CSaveListDlg dlg;
    dlg.SetStore(&box_);
    dlg.SetCurrent("S", "x");
    dlg.Execute();
    EXPECT_FALSE(dlg.Deleted());
    EXPECT_EQ(StoredEntries(), 1u);
}

// The columns of an image part that hold ink (pixels far from the part's
// background, taken at its first column): the first and last, and how many.
struct Ink {
    // Columns are counted from the left edge of the image and last is included. A first of -1
    // means that no ink was found.
    int first = -1, last = -1, columns = 0;
};
// Walks the part column by column and counts a column as soon as one of its pixels differs from
// the ground by more than 96 of 255 grey levels, which leaves out faint smoothed edges. Ink in
// columns 5, 6 and 9 gives first 5, last 9 and columns 3. The part must lie inside the image and
// begin in a blank column, since the ground is read there at half height.
Ink InkOf(const QImage& image, const QRect& part) {
    Ink ink;
    const QRgb ground = image.pixel(part.left(), part.center().y());
    for (int x = part.left(); x <= part.right(); ++x) {
        bool any = false;
        for (int y = part.top(); y <= part.bottom() && !any; ++y)
            any = std::abs(qGray(image.pixel(x, y)) - qGray(ground)) > 96;
        if (!any) continue;
        if (ink.first < 0) ink.first = x;
        ink.last = x;
        ++ink.columns;
    }
    return ink;
}

// The ink of a text drawn alone in a font, as a whole text shows.
Ink InkOfText(const QString& text, const QFont& font) {
    const QFontMetrics fm(font);
    // Leaves 4 pixels free on the left and right and 2 above and below. The blank first column is
    // what InkOf needs to read the ground.
    QImage image(fm.horizontalAdvance(text) + 8, fm.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(4, 2 + fm.ascent(), text);
    // Painting has to be finished before the pixels are read.
    p.end();
    return InkOf(image, image.rect());
}

// A row's date is drawn whole, starting where its heading 記録日付 starts,
// with a short or a long document name before it, and with enough rows for
// a scroll bar.
TEST_F(SaveListTest, TheDateStandsWholeUnderItsHeading) {
    struct Case {
        const char* what;
        std::string document;
        int rows;
    } cases[] = {
        {"one row", SJ("見本書類"), 1},
        {"a long name", SJ("とても長い名前の見本書類とても長い名前の見本書類とても長い名前の見本書類"), 1},
        {"rows past the bottom", SJ("見本書類"), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A site of the case's own is shown.
        const std::string site = c.what;
        // The times rise with i, so the last entry added is the first row. Its date is the one
        // read below and compared with list item 0.
        for (int i = 0; i < c.rows; ++i) ASSERT_NO_FATAL_FAILURE(Add(site, c.document, 1000000 + i));
        const std::string date = StoreRowsOfSite(box_, site).at(0).dateText;
        // Filled in while the dialog is open, since its widgets are needed for that, and checked
        // after Execute. A failed ASSERT in the step leaves just that step; the values then keep
        // their -1 and the checks on heading and dated end the test.
        Ink heading, name, dated, whole;
        QRect rowsArea, row;
        qrx::testing::DialogDriver driver;
        driver.When(139)
            .Do([&](qrx::Dialog& d) {
                auto* list = qobject_cast<QListWidget*>(qrx::WidgetOf(d.ItemHandle(1006)));
                QWidget* label = qrx::WidgetOf(d.ItemHandle(1011));
                ASSERT_TRUE(list && label);
                ASSERT_EQ(list->count(), c.rows);
                const QImage labelShot = label->grab().toImage();
                heading = InkOf(labelShot, labelShot.rect());
                // The heading was measured in the label's own picture, so its start is moved into
                // the coordinates of the list's viewport. With the label at screen x 210, the
                // viewport at 100 and ink from column 3, the start becomes 113.
                heading.first += label->mapToGlobal(QPoint(0, 0)).x() - list->viewport()->mapToGlobal(QPoint(0, 0)).x();
                const QImage shot = list->viewport()->grab().toImage();
                row = list->visualItemRect(list->item(0));
                rowsArea = list->viewport()->rect();
                name = InkOf(shot, QRect(row.left(), row.top(), heading.first - row.left(), row.height()));
                // Starts 6 pixels before the heading, so that the first column is blank ground and
                // a date drawn slightly too far left is still found whole.
                dated = InkOf(shot,
                              QRect(heading.first - 6, row.top(), rowsArea.right() - heading.first + 6, row.height()));
                whole = InkOfText(QString::fromStdString(qrx::Cp932ToUtf8(date)), list->font());
            })
            .Press(2);
        CSaveListDlg dlg;
        dlg.SetStore(&box_);
        // No save is called "none", so no row is selected and the first row is drawn without the
        // selection colours.
        dlg.SetCurrent(site, "none");
        dlg.Execute();
        ASSERT_GE(heading.first, 0) << "no heading drawn";
        ASSERT_GE(dated.first, 0) << "no date drawn";
        EXPECT_NEAR(dated.first, heading.first, 2) << "the date does not start under 記録日付";
        // Compares the widths of the ink, not the positions: a date cut off at the edge loses its
        // last digits and comes out narrower than the same text drawn alone in the list's font.
        EXPECT_EQ(dated.last - dated.first, whole.last - whole.first) << "the date is not drawn whole";
        EXPECT_LT(name.last, heading.first) << "the name runs into the date";
        EXPECT_LE(dated.last, rowsArea.right());
    }
}

}  // namespace
