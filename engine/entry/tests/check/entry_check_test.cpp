// The entry check before saving: letters, number and date forms, and the
// run over items and tables with a reporter that records and answers.
#include "engine/entry/check/entry_check.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/common/items/items.h"
#include "engine/entry/check/imode_check_dlg.h"
#include "platform/cp932.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

using qrx::SJ;

namespace {

// Takes the place of the dialogs in the runs below. Each question is logged and answered from the
// front of the queue: 0 goes on, 1 goes on without further dialogs, -1 stops the check.
class RecordingReporter : public EntryCheckReporter {
public:
    std::deque<int> answers;  // 0 when empty
    std::vector<std::string> asked;
    std::vector<bool> cancelAllowed;
    std::vector<std::string> deleted;
    // Lets a test tell rewritten items from untouched ones.
    int repaints = 0;

    int AskFailure(qrx::Hwnd, const std::string& title, const std::string& message, bool cancel) override {
        EXPECT_EQ(title, SJ("記入項目チェック"));
        asked.push_back(message);
        cancelAllowed.push_back(cancel);
        // With no answer queued the run simply goes on, so tests that set none see the findings of
        // the whole run.
        if (answers.empty()) return 0;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void TellNumberDeleted(qrx::Hwnd, const std::string& title, const std::string& message) override {
        EXPECT_EQ(title, SJ("記入項目チェック"));
        deleted.push_back(message);
    }
    void Repaint(qrx::Hwnd) override { ++repaints; }
};

// The literals pass through SJ so that the items hold code page 932 text, the form the expected
// messages are built in as well. With the default flags an item counts as filled in by the user.
Tkdat Item(const char* name, const char* attr, const char* content, int32_t flags = 0) {
    Tkdat k;
    k.name = SJ(name);
    k.attr = SJ(attr);
    k.content = SJ(content);
    k.flags = flags;
    return k;
}

// These helpers build the full expected message. For a table cell the name is a path such as
// 表：数量：3.
std::string NumberMsg(const char* name) {
    return SJ("[数値記入項目]に数値以外の記入があります\n項目名称：　　") + SJ(name);
}
std::string RequiredMsg(const char* name) { return SJ("[必須記入項目]に記入がありません\n項目名称：　　") + SJ(name); }
std::string DateMsg(const char* name) {
    return SJ("[日付記入項目]に日付以外の記入があります\n項目名称：　　") + SJ(name);
}

TEST(EntryCheckWords, FindWordStart) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"IXN", 0}, {"Sabc IXN", 5}, {"SIX IX", 4}, {"S  I", 3},  // the second blank begins an empty word
        {"", -1},   {"D Hx", 2},     {"abc", -1},   {"S  ", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindWordStart(c.text, 'I', 'H', 'I'), c.expected);
    }
}

TEST(EntryCheckWords, CheckLetters) {
    struct Case {
        const char* attr;
        int expected;
    } cases[] = {
        {"", 0},
        {"S,a,b", 0},
        {"IX", CHECK_REQUIRED},
        {"IN", CHECK_NUMBER},
        {"ID", CHECK_DATE},
        {"INH", CHECK_NUMBER | CHECK_DELETE},
        {"IH", CHECK_DELETE},
        {"IXNDZS", CHECK_REQUIRED | CHECK_NUMBER | CHECK_DATE},
        {"Sx IN IX", CHECK_NUMBER},  // only the first I word counts
        {"R,IX", 0},                 // an I inside another word is none
        {"IX D", CHECK_REQUIRED},    // the word ends at the blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        EXPECT_EQ(CheckLetters(c.attr), c.expected);
    }
}

// Full-width characters become ASCII where such a form exists, and the given character is removed
// from the result. A dropped character of 0 removes nothing.
TEST(EntryCheckValues, StripChar) {
    struct Case {
        const char* in;
        char dropped;
        const char* out;
    } cases[] = {
        {"１，２３４", ',', "1234"}, {"1,234", ',', "1234"},
        {"ー１２", 0, "ー12"},     // a long vowel mark has no ASCII form
        {"工事１", 0, "工事1"},    // other double-byte characters stay whole
        {"ＡＢ　Ｃ", ' ', "ABC"},  // the full-width blank is converted, then dropped
        {"－５", 0, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        StripChar(SJ(c.in), out, c.dropped);
        EXPECT_EQ(out, SJ(c.out));
    }
}

// The result is 0 when the text is already a plain number, 1 when it was rewritten and -1 when it
// is no number. In "１，２３４円" the digits are narrowed, the comma goes and the trailing unit is cut,
// leaving 1234; "円12" fails because the number has to come first.
TEST(EntryCheckValues, NormalizeNumber) {
    struct Case {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"", 0, ""},          {"12", 0, "12"},          {"１，２３４円", 1, "1234"},
        {"1,234", 1, "1234"}, {"-1.5e3m", 1, "-1.5e3"}, {"1.5e", 1, "1.5"},  // an exponent without digits is not read
        {".5", 0, ".5"},      {"－１２", 1, "-12"},     {"abc", -1, ""},
        {"nan", -1, ""},      {"inf", -1, ""},          {"infinity", -1, ""},
        {"0x1A", -1, ""},     {"-0X10", -1, ""},        {"+", -1, ""},
        {".", -1, ""},        {"円12", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Starting with other text shows that a failed call empties the output instead of leaving
        // it alone.
        std::string out = "junk";
        EXPECT_EQ(NormalizeNumber(SJ(c.in), out), c.result);
        EXPECT_EQ(out, SJ(c.out));
    }
}

// A result of 0 does not mean that the output equals the input: a full-width date in the pattern's
// own form gives 0, yet the output is ASCII. Era years are converted, so 平成5 becomes 1988 + 5 =
// 1993 and 令和6 becomes 2018 + 6 = 2024.
TEST(EntryCheckValues, NormalizeDate) {
    struct Case {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"", 0, ""},
        {"2026/1/2", 1, "2026/01/02"},
        {"２０２６年１月２日", 1, "2026/01/02"},
        {"２０２６／０１／０２", 0, "2026/01/02"},  // the pattern's own form stays as typed
        {"あした", -1, ""},
        // Parts left out are written as blanks, and that form is taken again.
        {"令和6", 1, "2024/  /  "},
        {"平成5", 1, "1993/  /  "},
        {"H5.3", 1, "1993/03/  "},
        {"2013//7", 1, "2013/  /07"},
        {"２０１３／／７", 1, "2013/  /07"},
        {"2024/  /  ", 1, "2024/  /  "},
        {"1993/03/  ", 1, "1993/03/  "},
        {"２０２４／　　／　　", 0, "2024/  /  "},  // the pattern's own form, full width
        {"平成5年", -1, ""},                        // a marker leaves month and day unset: no date
        {"2013/5/", -1, ""},                        // a day missing without its blanks
        {"2013/13/  ", -1, ""},
        {"2013/ 1/  ", -1, ""},
        {"2024/2/30", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        EXPECT_EQ(NormalizeDate(SJ(c.in), out), c.result);
        EXPECT_EQ(out, SJ(c.out));
    }
}

// What the fuzz target asserts, on the forms that came close to breaking it.
TEST(EntryCheckValues, NormalFormsAreStable) {
    for (const char* v :
         {"  12", "+.5", "1e5", "1E+05x", "-0", "１２．５", "\t3", "0x", "00x1", "2024/2/30", "令和6年5月1日",
          "２０２４／０５／０１", "H6.1.1", "令和6", "H5.3", "2013//7", "5/0", "0", "2013/  /  "}) {
        SCOPED_TRACE(v);
        std::string out, again;
        // An accepted number must come back from a second pass with result 0 and the same text, or
        // saving twice could change it twice.
        if (NormalizeNumber(SJ(v), out) >= 0) {
            EXPECT_EQ(NormalizeNumber(out, again), 0);
            EXPECT_EQ(again, out);
        }
        // Dates are held to less: the second pass must accept the form but may return 1 again, as
        // "2024/  /  " does in the table above.
        if (NormalizeDate(SJ(v), out) == 1) {
            EXPECT_GE(NormalizeDate(out, again), 0);
        }
    }
}

class EntryCheckRun : public qrx::testing::QrxTest {};

TEST_F(EntryCheckRun, NumbersAreNormalisedAndOnlyChangesRepaint) {
    Tkdats items(0, 0, 10);
    items.items = {Item("金額", "IN", "１，２３４円"), Item("数量", "IN", "12"), Item("単価", "IN", "1,234")};
    RecordingReporter rep;
    EXPECT_TRUE(CheckEntryItems(true, 0, items, rep));
    EXPECT_EQ(items.items[0].content, "1234");
    EXPECT_EQ(items.items[1].content, "12");
    EXPECT_EQ(items.items[2].content, "1234");
    // Three items are checked but 数量 was already normal, so only two repaints are due.
    EXPECT_EQ(rep.repaints, 2);
    EXPECT_TRUE(rep.asked.empty());
}

// The items hold the same text and differ only in their letters. N with H empties the content and
// tells the user, while N alone asks and leaves the text as it is.
TEST_F(EntryCheckRun, RequiredNumbersAreDeletedOthersReported) {
    Tkdats items(0, 0, 10);
    items.items = {Item("A", "INH", "abc"), Item("B", "IN", "abc"), Item("C", "IH", "abc")};
    RecordingReporter rep;
    EXPECT_TRUE(CheckEntryItems(true, 0, items, rep));
    EXPECT_EQ(items.items[0].content, "");
    ASSERT_EQ(rep.deleted.size(), 1u);
    EXPECT_EQ(rep.deleted[0],
              SJ("[数値記入項目]に数値以外の記入があります\n　　（必須数値項目なので削除します）\n項目名称：　　A"));
    EXPECT_EQ(items.items[1].content, "abc");
    // The emptied item A must not be asked about as well.
    EXPECT_EQ(rep.asked, std::vector<std::string>{NumberMsg("B")});
    EXPECT_EQ(items.items[2].content, "abc");  // H alone takes no check
}

TEST_F(EntryCheckRun, RequiredFailsOnEmptyOrUntouched) {
    Tkdats items(0, 0, 10);
    // The text in 初期 does not satisfy the required check, because ITEM_AS_LOADED marks it as
    // untouched. The protected and non-entry items are empty too but are skipped for their flags.
    items.items = {Item("空", "IX", ""),
                   Item("初期", "IX", "x", ITEM_AS_LOADED),
                   Item("記入", "IX", "x"),
                   Item("保護", "IX", "", ITEM_PROTECTED),
                   Item("見出", "IX", "", ITEM_NOT_ENTRY),
                   Item("日付", "ID", "あした"),
                   Item("初期日付", "IXD", "あした", ITEM_AS_LOADED)};
    RecordingReporter rep;
    // Findings alone do not fail the run; it returns false only when an answer cancels it.
    EXPECT_TRUE(CheckEntryItems(true, 0, items, rep));
    // An untouched item is reported as required only; its value is not read.
    EXPECT_EQ(rep.asked, (std::vector<std::string>{RequiredMsg("空"), RequiredMsg("初期"), DateMsg("日付"),
                                                   RequiredMsg("初期日付")}));
}

TEST_F(EntryCheckRun, IgnoreAllStopsDialogsButNotNormalising) {
    Tkdats items(0, 0, 10);
    items.items = {Item("A", "IX", ""), Item("B", "IX", ""), Item("C", "INH", "abc"), Item("D", "IN", "1,0")};
    RecordingReporter rep;
    // The single answer goes to item A. From then on B raises no question and C is emptied without
    // a notice, while D is still rewritten.
    rep.answers = {1};
    EXPECT_TRUE(CheckEntryItems(true, 0, items, rep));
    EXPECT_EQ(rep.asked.size(), 1u);
    EXPECT_TRUE(rep.deleted.empty());
    EXPECT_EQ(items.items[2].content, "");
    EXPECT_EQ(items.items[3].content, "10");
}

// The check works in item order and undoes nothing: A is already rewritten when the answer for B
// stops the run, and C is never reached.
TEST_F(EntryCheckRun, CancelStopsAndKeepsWhatWasRewritten) {
    Tkdats items(0, 0, 10);
    items.items = {Item("A", "IN", "1,000"), Item("B", "IX", ""), Item("C", "IN", "2,000")};
    RecordingReporter rep;
    rep.answers = {-1};
    EXPECT_FALSE(CheckEntryItems(true, 0, items, rep));
    EXPECT_EQ(items.items[0].content, "1000");
    EXPECT_EQ(items.items[2].content, "2,000");
    EXPECT_EQ(rep.cancelAllowed, std::vector<bool>{true});
}

TEST_F(EntryCheckRun, WithoutSavingTheDialogOffersNoCancel) {
    Tkdats items(0, 0, 10);
    items.items = {Item("A", "IX", "")};
    RecordingReporter rep;
    // The first argument is what AskFailure receives as its cancel flag, so false here must show
    // up in cancelAllowed.
    EXPECT_TRUE(CheckEntryItems(false, 0, items, rep));
    EXPECT_EQ(rep.cancelAllowed, std::vector<bool>{false});
}

// The columns have 3, 4 and 5 cells on purpose, so that the number of rows checked differs from
// the length of the column being checked.
Tkdat TableItem() {
    Tkdat t = Item("表", "", "");
    t.flags = ITEM_TABLE;
    Tarry a;
    a.name = SJ("数量");
    a.attr = "INX";
    // One cell for each outcome: a number to rewrite, an empty required cell and a text that is no
    // number.
    a.cells = {"1,0", "", "x"};
    Tarry b;
    b.name = SJ("日付");
    b.attr = "ID";
    b.cells = {"2026/1/2", "", "", ""};
    Tarry c;
    c.name = SJ("備考");
    // The lone text in the fifth cell keeps five rows in use, which makes 数量 answer for rows 4 and
    // 5 that it does not store.
    c.cells = {"", "", "", "", "z"};
    t.table.columns = {a, b, c};
    t.table.order = {2, 0, 1};  // display order differs: the check uses stored order
    return t;
}

TEST_F(EntryCheckRun, TableCellsByStoredColumnAndUsedRows) {
    Tkdats items(0, 0, 10);
    items.items = {TableItem()};
    RecordingReporter rep;
    EXPECT_TRUE(CheckEntryItems(true, 0, items, rep));
    const Tarrys& t = items.items[0].table;
    EXPECT_EQ(t.GetCell(0, 0, false), "10");
    EXPECT_EQ(t.GetCell(1, 0, false), "2026/01/02");
    // Rows are counted over all columns (5 here): empty cells of a required
    // column are findings, named item：column：row.
    EXPECT_EQ(rep.asked, (std::vector<std::string>{RequiredMsg("表：数量：2"), NumberMsg("表：数量：3"),
                                                   RequiredMsg("表：数量：4"), RequiredMsg("表：数量：5")}));
}

TEST_F(EntryCheckRun, EmptyTableChecksNothingAndUnfilledColumnIsRequired) {
    Tkdats items(0, 0, 10);
    Tkdat t = TableItem();
    // With no cells in any column there are no rows, so even the required column has nothing to
    // report.
    for (Tarry& col : t.table.columns) col.cells.clear();
    items.items = {t};
    RecordingReporter rep;
    EXPECT_TRUE(CheckEntryItems(true, 0, items, rep));
    EXPECT_TRUE(rep.asked.empty());

    Tkdat u = TableItem();
    // With this flag set the column counts as unfilled, so its first cell is reported as required
    // although it holds 1,0.
    u.table.columns[0].flags = 0x80;
    u.table.columns[2].cells.clear();
    items.items = {u};
    // Cancelling at the first finding keeps the expected list to one entry. The reporter is
    // reused, which works because the first half asked nothing.
    rep.answers = {-1};
    EXPECT_FALSE(CheckEntryItems(true, 0, items, rep));
    EXPECT_EQ(rep.asked, std::vector<std::string>{RequiredMsg("表：数量：1")});
    EXPECT_EQ(items.items[0].table.GetCell(0, 0, false), "1,0");  // never entered: not normalised
}

// Ties the real dialog to the answers used above: button 1 gives 0, 201 gives 1 and 202 gives -1.
TEST_F(EntryCheckRun, DialogShowsItsButtonsAndAnswers) {
    struct Case {
        bool cancel;
        int press;
        int result;
    } cases[] = {{true, 1, 0}, {true, 201, 1}, {true, 202, -1}, {false, 201, 1}};
    for (const Case& c : cases) {
        qrx::testing::DialogDriver driver;
        // Escape is sent before the snapshot and the button, so the expected result has to come
        // from the button and not from Escape.
        driver.When(3038).Key(qrx::VK_ESCAPE).Snapshot().Press(c.press);
        EXPECT_EQ(ExecuteIModeChkDlg(0, SJ("記入項目チェック").c_str(), "msg", c.cancel), c.result);
        // This has to be an ASSERT, because back() on an empty list is undefined.
        ASSERT_GE(driver.Records().size(), 1u);
        const qrx::testing::DialogRecord& r = driver.Records().back();
        EXPECT_FALSE(r.leftOpen);
        EXPECT_EQ(r.texts.at(901), "msg");
        EXPECT_EQ(r.visible.at(202), c.cancel);
        EXPECT_NE(r.caption.find(SJ("記入項目チェック")), std::string::npos);
        // The explanation must name the cancel button exactly when that button is visible.
        bool mentionsCancel = r.texts.at(902).find(SJ("[キャンセル]")) != std::string::npos;
        EXPECT_EQ(mentionsCancel, c.cancel);
    }
}

}  // namespace
