// Item contents written to and read from an outside CSV file through the
// entry screen's commands: the file chosen in the file dialog, the
// questions about an existing file and the selection.
#include "engine/entry/csvio/ext_csv.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "engine/entry/tests/screen/entry_fixture.h"
#include "platform/files.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"

using namespace entry_test;

namespace {

// The cells hold what CSV must escape: a comma, double quotes and a \x1f line break. Four rows are
// declared but only two are given, so the table is larger than its data.
Tkdat Workers() {
    Tkdat k = TableItem(SJ("作業員"), {SJ("氏名"), SJ("備考")},
                        {{SJ("佐藤,一郎"), SJ("\"班長\"") + "\x1f" + SJ("二行目")}, {SJ("山田"), ""}});
    k.table.rowCount = 4;
    return k;
}

class ExtCsv : public EntryScreen {
protected:
    // Inside this class the name hides the Open that takes a path. A fatal assertion leaves only
    // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well. The order
    // fixes the indexes: 0 is the plain item, 1 the table.
    void Open() {
        ASSERT_NE(Show({Plain("現場", "橋梁,第２工区"), Workers()}, "現場"), nullptr);
        ASSERT_NE(OpenScreen(), nullptr);
    }
    // Needs the entry frame open. Messages are pumped so that work the command posted is done
    // before the caller checks its result.
    void Command(int id) {
        OpenEntryFrameWindow()->RouteCommand(id);
        qrx::PumpMessages();
    }
    // A writable reference, so a test can change the document directly without going through the
    // editor.
    Tkdat& Items(int i) { return DocumentItems()->items[size_t(i)]; }
};

TEST_F(ExtCsv, WrittenAndReadBackWithShiftJisQuotesCommasAndBreaks) {
    ASSERT_NO_FATAL_FAILURE(Open());
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.AnswerFile("C:\\OUT\\items.csv");
        qrx::testing::MakeFolders("C:\\OUT");
        Command(CM_ENTRY_CSV_OUTPUT);
        ASSERT_EQ(driver.CommonCalls().size(), 1u);
        EXPECT_EQ(driver.CommonCalls()[0].title, "QrxView" + SJ(" : 外部ＣＳＶ出力"));
    }
    EXPECT_TRUE(boxes->Calls().empty()) << BoxTexts();  // no question without a selection
    const std::string written = ReadFile("C:\\OUT\\items.csv");
    // The value has a comma of its own, so it must stand in quotes to remain one field.
    EXPECT_NE(written.find(SJ("\"橋梁,第２工区\"")), std::string::npos) << written;
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\items.csv.$$$"));

    // Overwrite these three values in memory, so that finding them restored below proves they came
    // from the file.
    Items(0).content = "x";
    Items(1).table.SetCell(0, 0, "y", true);
    Items(1).table.SetCell(1, 0, "z", true);
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.AnswerFile("C:\\OUT\\items.csv");
        Command(CM_ENTRY_CSV_INPUT);
        ASSERT_EQ(driver.CommonCalls().size(), 1u);
    }
    EXPECT_EQ(Items(0).content, SJ("橋梁,第２工区"));
    EXPECT_EQ(Items(1).table.GetCell(0, 0, true), SJ("佐藤,一郎"));
    // Column 1 of row 0: the quotes come back as single characters and the break as \x1f, just as
    // Workers set them.
    EXPECT_EQ(Items(1).table.GetCell(1, 0, true), SJ("\"班長\"") + "\x1f" + SJ("二行目"));
    EXPECT_EQ(Items(1).table.GetCell(0, 1, true), SJ("山田"));
}

TEST_F(ExtCsv, AnExistingFileIsReplacedMergedOrChosenAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    WriteFile("C:\\OUT\\old.csv", "other,keep\r\n");
    struct Case {
        int answer;
        bool keeps;  // the record of another program stays
    } cases[] = {{qrx::IDYES, false}, {qrx::IDNO, true}};
    for (const Case& c : cases) {
        // Written anew for each answer, since the export of the previous pass has changed it. It
        // holds one record under our item's name and one that matches no item.
        WriteFile("C:\\OUT\\old.csv", SJ("現場,旧") + "\r\nother,keep\r\n");
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.AnswerFile("C:\\OUT\\old.csv");
        boxes->Answer(c.answer);
        Command(CM_ENTRY_CSV_OUTPUT);
        const std::string now = ReadFile("C:\\OUT\\old.csv");
        EXPECT_EQ(now.find("other,keep") != std::string::npos, c.keeps) << now;
        EXPECT_NE(now.find(SJ("\"橋梁,第２工区\"")), std::string::npos) << now;
        // The old value goes with either answer: merging replaces the record of the same name and
        // leaves only the foreign one.
        EXPECT_EQ(now.find(SJ("旧")), std::string::npos) << now;
    }
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(
        boxes->Calls().back().text,
        SJ("指定のファイルは既に存在します。\n既存のファイルを削除して出力しますか？\n（いいえの場合はマージします）"));
    // Cancel to the question opens the dialog again; cancelled there, nothing is written.
    WriteFile("C:\\OUT\\old.csv", "other,keep\r\n");
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    driver.AnswerFile("C:\\OUT\\old.csv");
    // Queued after the file name, so it meets the second dialog: the name is chosen, the question
    // is cancelled, the dialog returns and is cancelled too. That makes the two calls counted
    // below.
    driver.CancelNext();
    boxes->Answer(qrx::IDCANCEL);
    Command(CM_ENTRY_CSV_OUTPUT);
    EXPECT_EQ(driver.CommonCalls().size(), 2u);
    EXPECT_EQ(ReadFile("C:\\OUT\\old.csv"), "other,keep\r\n");
}

TEST_F(ExtCsv, AReadOnlyTargetStaysWholeAndTheFailureIsTold) {
    ASSERT_NO_FATAL_FAILURE(Open());
    WriteFile("C:\\OUT\\ro.csv", "other,keep\r\n");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\OUT\\ro.csv", true));
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    driver.AnswerFile("C:\\OUT\\ro.csv");
    boxes->Answer(qrx::IDYES);
    Command(CM_ENTRY_CSV_OUTPUT);
    // Yes was answered to deleting the file, yet the failed export must leave its old bytes
    // intact.
    EXPECT_EQ(ReadFile("C:\\OUT\\ro.csv"), "other,keep\r\n");
    // At least the question about the existing file and then the error, which comes last.
    ASSERT_GE(boxes->Calls().size(), 2u);
    EXPECT_NE(boxes->Calls().back().caption.find(SJ("ファイルエラー")), std::string::npos) << BoxTexts();
    qrx::SetFileReadOnly("C:\\OUT\\ro.csv", false);
}

TEST_F(ExtCsv, TheSelectionQuestionAndItsDefault) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A marked item is what brings up the selection question; the first test marks none and sees
    // no box.
    Items(0).flags |= ITEM_MARKED;
    qrx::testing::MakeFolders("C:\\OUT");
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    driver.AnswerFile("C:\\OUT\\sel.csv");
    boxes->Answer(qrx::IDNO);  // the selection only
    Command(CM_ENTRY_CSV_OUTPUT);
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(boxes->Calls()[0].text, SJ("全てを保存しますか？\n（いいえのときは選択されている部分だけを保存します）"));
    EXPECT_EQ(boxes->Calls()[0].caption, "Talvex");
    const std::string written = ReadFile("C:\\OUT\\sel.csv");
    EXPECT_NE(written.find(SJ("現場")), std::string::npos);
    // The table item is not marked, so its name must not appear.
    EXPECT_EQ(written.find(SJ("作業員")), std::string::npos) << written;
    // A scope of 1 makes "no" the default; -1 asks nothing.
    std::string path;
    int scope = 1;
    const size_t before = boxes->Calls().size();
    // Cancel at the question ends the export with 0, and only this one box is added.
    boxes->Answer(qrx::IDCANCEL);
    EXPECT_EQ(ExportCsv(0, path, scope), 0);
    ASSERT_EQ(boxes->Calls().size(), before + 1);
    EXPECT_TRUE(boxes->Calls().back().style & qrx::MB_DEFBUTTON2);
    scope = -1;
    // With no question asked, the import goes straight to the file dialog, and cancelling that
    // makes it return false.
    driver.CancelNext();
    EXPECT_FALSE(ImportCsv(0, path, scope));
    EXPECT_EQ(scope, -1);
    EXPECT_EQ(boxes->Calls().size(), before + 1);
}

// Paint events of a widget, counted while alive.
class PaintCounter : public QObject {
public:
    // The widget is not owned and must outlive the counter, whose destructor still uses it.
    explicit PaintCounter(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False passes the event on, so the widget still paints as usual.
        return false;
    }

private:
    QWidget* widget_;
};

// A read that fails part way: what was read before it is taken, the failure
// is told, and the list is drawn again to show what was taken.
TEST_F(ExtCsv, AReadThatFailsPartWayIsToldAndTheListShowsWhatWasTaken) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Records of other programs after ours make the file span several reads.
    std::string bytes = SJ("現場,新しい現場") + "\r\n";
    while (bytes.size() < 256 * 1024) bytes += "other,keep keep keep keep keep keep keep keep\r\n";
    WriteFile("C:\\OUT\\part.csv", bytes);
    QWidget* list = qrx::ClientWidgetOf(List()->Handle());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // Paints still pending from opening the screen are delivered here, before the counter exists,
    // so they cannot pass for the redraw under test.
    qrx::PumpMessages();
    PaintCounter paints(list);
    {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.AnswerFile("C:\\OUT\\part.csv");
        // The first read tells the file kind, the next holds our record.
        qrx::FailReadAfterForTest(3, qrx::ReadFault::Error);
        Command(CM_ENTRY_CSV_INPUT);
        // Switch the fault off again so that later reads are not hit by it.
        qrx::FailReadAfterForTest(0);
    }
    EXPECT_EQ(Items(0).content, SJ("新しい現場"));
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_NE(boxes->Calls().back().caption.find(SJ("ファイルエラー")), std::string::npos) << BoxTexts();
    // A requested repaint arrives as an event, so the queue is run before the count is read.
    qrx::PumpMessages();
    EXPECT_GT(paints.count, 0);
}

}  // namespace
