// The query, search and element-name dialogs of the import window, driven
// as a person uses them.
#include "engine/extdata/dbget/db_dialogs.h"

#include <gtest/gtest.h>

#include "engine/common/env/applog.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/work_files.h"
#include "testing/dialog_driver.h"

using namespace qrx;
using qrx::testing::DialogDriver;
using qrx::testing::DialogRecord;

namespace {

// Plays scripted input into the real dialogs over a small table in the test's C:\SYS folder. A
// test opens the table, queues scripts with When, then calls Execute, and the next script queued
// for that template runs in the dialog that opens. The driver adds a record at each opening and
// another at each Snapshot, so Records()[0] shows the first dialog before its script has touched
// it. Tests compare these records with what the dialog wrote back through the pointers it was
// given.
class DbDialogsTest : public extdata_test::ExtDataTest {
protected:
    // A failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test too. The one record has three values even under a two-column header; the
    // dialogs here are checked on column names, not on data.
    void OpenTable(const std::string& header) {
        WriteFile("C:\\SYS\\t.csv", header + "\r\n1,2,3\r\n");
        ASSERT_EQ(db.Open("C:\\SYS\\t.csv"), 0);
        db.BuildIndex(nullptr, false);
    }
    // The star takes two bytes in Shift-JIS, so star and space are as long as the three spaces of
    // Blank, and names line up in the list.
    static std::string Marked(const std::string& name) { return SJ("★ ") + name; }
    static std::string Blank(const std::string& name) { return "   " + name; }
    DB_LIB db;
};

TEST_F(DbDialogsTest, QueryShowsAllWhenNothingIsLinkedAndOnlyTheLinkedOtherwise) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME,FIRM"));
    Nstrs none = {{"ID", -1}, {"", -1}, {"X", -1}};
    Nstrs some = {{"ID", 1}, {"", -1}, {"X", -1}};
    DialogDriver driver;
    // The first script serves the dialog over "none", the second the one over "some". With the one
    // Snapshot that makes three records.
    driver.When(kDbEditDlgId).Press(2);
    driver.When(kDbEditDlgId).Check(801, BST_CHECKED).Snapshot().Press(2);
    EXPECT_EQ(DBEditDlg(0, &db, &none).Execute(), IDCANCEL);
    EXPECT_EQ(DBEditDlg(0, &db, &some).Execute(), IDCANCEL);
    ASSERT_EQ(driver.Records().size(), 3u);
    const DialogRecord& all = driver.Records()[0];
    EXPECT_EQ(all.caption, std::string(GetAppName()) + " : " + SJ("ＤＢ取込クエリー編集"));
    EXPECT_EQ(all.checks.at(801), BST_CHECKED);
    // The unnamed item is left out, so list rows and item indexes differ: X is items[2] but row 1.
    EXPECT_EQ(all.items.at(401), (std::vector<std::string>{Blank("ID"), Blank("X")}));
    EXPECT_EQ(all.items.at(402), (std::vector<std::string>{SJ("（なし）"), "ID", "NAME", "FIRM"}));
    EXPECT_EQ(all.texts.at(301), "ID");
    EXPECT_EQ(all.texts.at(302), "");
    const DialogRecord& linked = driver.Records()[1];
    EXPECT_EQ(linked.checks.at(801), BST_UNCHECKED);
    EXPECT_EQ(linked.items.at(401), (std::vector<std::string>{Marked("ID")}));
    // Entry 0 of list 402 means no column, so column n sits at entry n + 1. ID is linked to column
    // 1, hence entry 2, NAME.
    EXPECT_EQ(linked.selections.at(402), 2);
    EXPECT_EQ(linked.texts.at(302), "NAME");
    EXPECT_EQ(driver.Records()[2].items.at(401), (std::vector<std::string>{Marked("ID"), Blank("X")}));
    EXPECT_FALSE(driver.Records()[0].visible.at(9));
}

TEST_F(DbDialogsTest, QueryLinksUnlinksAndWritesBackOnlyAtOk) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME,FIRM"));
    Nstrs items = {{"ID", -1}, {"X", -1}, {"Y", 2}};
    DialogDriver driver;
    driver.When(kDbEditDlgId).Check(801, BST_CHECKED).Pick(401, 1).Pick(402, 2).Snapshot().Press(2);
    EXPECT_EQ(DBEditDlg(0, &db, &items).Execute(), IDCANCEL);
    // The list already showed X as linked, but the dialog works on its own state and Cancel leaves
    // the caller's vector alone.
    EXPECT_EQ(items[1].number, -1);
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[1].items.at(401)[1], Marked("X"));
    EXPECT_EQ(driver.Records()[1].texts.at(302), "NAME");

    // Starts from the same vector, still as it was before the cancelled run. X takes entry 2,
    // which is column 1; Y takes entry 0, so its link to column 2 becomes -1.
    driver.When(kDbEditDlgId).Check(801, BST_CHECKED).Pick(401, 1).Pick(402, 2).Pick(401, 2).Pick(402, 0).Press(1);
    EXPECT_EQ(DBEditDlg(0, &db, &items).Execute(), IDOK);
    EXPECT_EQ(items[0].number, -1);
    EXPECT_EQ(items[1].number, 1);
    EXPECT_EQ(items[2].number, -1);
}

TEST_F(DbDialogsTest, UnlinkAllAndLinkSameNames) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME,ID"));  // the same name twice: the later column wins
    // ID starts on column 1, which is NAME, and Q on column 0, which is ID. The buttons must
    // therefore replace and drop existing links, not just fill empty ones.
    Nstrs items = {{"ID", 1}, {"NAME", -1}, {"Q", 0}};
    DialogDriver driver;
    driver.When(kDbEditDlgId).Press(201).Snapshot().Press(202).Snapshot().Press(1);
    EXPECT_EQ(DBEditDlg(0, &db, &items).Execute(), IDOK);
    ASSERT_EQ(driver.Records().size(), 3u);
    const DialogRecord& unlinked = driver.Records()[1];
    EXPECT_EQ(unlinked.checks.at(801), BST_CHECKED);  // clicked on its own
    EXPECT_EQ(unlinked.items.at(401), (std::vector<std::string>{Blank("ID"), Blank("NAME"), Blank("Q")}));
    const DialogRecord& same = driver.Records()[2];
    EXPECT_EQ(same.items.at(401), (std::vector<std::string>{Marked("ID"), Marked("NAME"), Blank("Q")}));
    EXPECT_EQ(items[0].number, 2);
    EXPECT_EQ(items[1].number, 1);
    EXPECT_EQ(items[2].number, -1);  // unlinked by the first button, no equal column
}

TEST_F(DbDialogsTest, ChoosingAColumnWithNoEntryDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME"));
    Nstrs items = {{"", -1}};
    DialogDriver driver;
    // The unnamed item gives list 401 no row, so the picked column has nothing to be linked to.
    // The dialog must survive that and still close with OK.
    driver.When(kDbEditDlgId).Pick(402, 1).Snapshot().Press(1);
    EXPECT_EQ(DBEditDlg(0, &db, &items).Execute(), IDOK);
    EXPECT_TRUE(driver.Records()[1].items.at(401).empty());
    EXPECT_EQ(items[0].number, -1);
}

TEST_F(DbDialogsTest, SearchMarksFollowTheTextAndArrowsStepThroughColumns) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME,FIRM"));
    Nstrs conds = {{"7", 0}};
    int substring = 1;
    DialogDriver driver;
    // Keys at the text field, where the person types.
    auto key = [](unsigned vk) { return [vk](Dialog& d) { sim::Key(d.ItemHandle(301), vk); }; };
    // Starts on column 0 with "7". Emptying the text unmarks ID, Down moves to NAME, where the
    // typed text sets a mark, then Down and Up go to FIRM and back. The snapshot thus proves that
    // a column's text survives leaving it.
    driver.When(kDbSearchDlgId)
        .Type(301, "")  // the only text goes: the mark too
        .Do(key(VK_DOWN))
        .Type(301, SJ("山田"))
        .Do(key(VK_DOWN))
        .Do(key(VK_UP))
        .Snapshot()
        .Check(801, BST_CHECKED)
        .Press(1);
    EXPECT_EQ(DBSearchDlg(0, &db, &conds, &substring, "C:\\SYS\\t.csv", false).Execute(), IDOK);
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[0].caption, std::string(GetAppName()) + " : " + SJ("ＤＢ取込検索設定"));
    EXPECT_EQ(driver.Records()[0].items.at(401),
              (std::vector<std::string>{Marked("ID"), Blank("NAME"), Blank("FIRM")}));
    EXPECT_EQ(driver.Records()[0].texts.at(301), "7");
    EXPECT_EQ(driver.Records()[1].items.at(401),
              (std::vector<std::string>{Blank("ID"), Marked("NAME"), Blank("FIRM")}));
    EXPECT_EQ(driver.Records()[1].selections.at(401), 1);
    EXPECT_EQ(driver.Records()[1].texts.at(301), SJ("山田"));
    // The emptied condition on column 0 is dropped rather than handed back with an empty text.
    ASSERT_EQ(conds.size(), 1u);
    EXPECT_EQ(conds[0].text, SJ("山田"));
    EXPECT_EQ(conds[0].number, 1);
    // Box 801 works the other way round from the flag: checking it turns substring from 1 to 0.
    EXPECT_EQ(substring, 0);
}

TEST_F(DbDialogsTest, SaveConditionsThenCancelKeepsTheFileAndTheWindowState) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME,FIRM"));
    Nstrs conds = {{"a,b", 2}};
    int substring = 1;
    DialogDriver driver;
    driver.When(kDbSearchDlgId).Pick(401, 0).Type(301, "x").Press(202).Press(201).Press(2);
    // Kept in a variable because Changed() is read after Execute has returned.
    DBSearchDlg dlg(0, &db, &conds, &substring, "C:\\SYS\\t.csv", false);
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
    // The first line matches the substring flag, then comes one line per condition in column
    // order, text before column number. Commas in the text are not quoted: "a,b" on column 2
    // becomes a,b,2, so only the last comma separates.
    EXPECT_EQ(ReadFile("C:\\SYS\\t.KSC"), "1\nx,0\na,b,2\n");
    EXPECT_TRUE(dlg.Changed());  // cleared after the save, set again by the clear-all
    ASSERT_EQ(conds.size(), 1u);
    EXPECT_EQ(conds[0].text, "a,b");

    // Table-paste mode cannot save; a failed save says so and stays open.
    driver.When(kDbSearchDlgId).Press(2);
    DBSearchDlg(0, &db, &conds, &substring, "C:\\SYS\\t.csv", true).Execute();
    EXPECT_FALSE(driver.Records().back().enabled.at(202));
    // The folder C:\NONE was not made, so the state file cannot be created. The script's second
    // press needs the dialog to be still open after the failure.
    driver.When(kDbSearchDlgId).Press(202).Press(2);
    DBSearchDlg(0, &db, &conds, &substring, "C:\\NONE\\t.csv", false).Execute();
    ASSERT_FALSE(Boxes().Calls().empty());
    EXPECT_NE(Boxes().Calls().back().text.find(SJ("状態保存ファイルが作成できません。")), std::string::npos);

    // A save that cannot be written keeps the state saved before.
    // Every name a work file could take is in the way.
    qrx::SetWorkNamePartsForTest({"blockedpart0"});
    // Writing a file beneath the work name turns that name into a folder, so the save cannot
    // create its work file there. The name part fixed above leaves no other name to try.
    WriteFile(qrx::WorkNameFor("C:\\SYS\\t.KSC", ".~wr", "blockedpart0") + "\\in the way", "");
    const size_t boxes = Boxes().Calls().size();
    driver.When(kDbSearchDlgId).Pick(401, 0).Type(301, "y").Press(202).Press(2);
    DBSearchDlg(0, &db, &conds, &substring, "C:\\SYS\\t.csv", false).Execute();
    EXPECT_EQ(Boxes().Calls().size(), boxes + 1);
    // Still holds x from the first save, not the y typed here: a save must not touch the old file
    // before the new content is written.
    EXPECT_EQ(ReadFile("C:\\SYS\\t.KSC"), "1\nx,0\na,b,2\n");
}

TEST_F(DbDialogsTest, ElementNamesAddMoveDeleteAndRefuseDuplicates) {
    std::vector<std::string> names;
    // Only the first item can be offered in the name dialog's list 402: ID sits on column 0 and
    // the last has no name.
    Nstrs items = {{SJ("氏名"), -1}, {"ID", 0}, {"", 3}};
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Each script serves one opening of the name dialog. The third press of 203 uses up two, since
    // the refused duplicate "A" opens it again.
    driver.When(kCsvYosoDlgId).Type(301, "A").Press(1);
    driver.When(kCsvYosoDlgId).Type(301, "B").Press(1);
    driver.When(kCsvYosoDlgId).Type(301, "A").Press(1);  // a duplicate: told, then asked again
    driver.When(kCsvYosoDlgId).Pick(402, 0).Press(1);
    driver.When(kMakeNewCsvDlgId)
        .Press(203)
        .Press(203)  // "B" goes before the chosen "A"
        .Pick(401, 1)
        .Press(203)
        .Snapshot()
        .Pick(401, 0)
        .Press(201)  // the first goes to the end
        .Snapshot()
        .Press(202)  // the last goes to the top: B, 氏名, A
        .Pick(401, 2)
        .Press(205)  // deleting the last selects the first
        .Snapshot()
        .Press(1);
    EXPECT_EQ(TMakeNewCsv(0, &names, &items, "C:\\SYS\\n.csv").Execute(), IDOK);
    EXPECT_TRUE(driver.Errors().empty());
    // Records of the nested name dialogs lie between those of the main one, so they are filtered
    // out. Four remain: the opening and three snapshots.
    std::vector<const DialogRecord*> made;
    for (const DialogRecord& r : driver.Records())
        if (r.templateId == kMakeNewCsvDlgId) made.push_back(&r);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->caption, std::string(GetAppName()) + " : " + SJ("CSV ファイル設定(") + "C:\\SYS\\n.csv)");
    EXPECT_FALSE(made[0]->enabled.at(1));
    EXPECT_FALSE(made[0]->enabled.at(201));
    EXPECT_EQ(made[1]->items.at(401), (std::vector<std::string>{"B", SJ("氏名"), "A"}));
    EXPECT_EQ(made[2]->items.at(401), (std::vector<std::string>{SJ("氏名"), "A", "B"}));
    EXPECT_EQ(made[3]->items.at(401), (std::vector<std::string>{"B", SJ("氏名")}));
    EXPECT_EQ(made[3]->selections.at(401), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"B", SJ("氏名")}));

    // Record 0 is the main dialog's opening, so the first name dialog comes next.
    const DialogRecord& first = driver.Records()[1];
    EXPECT_EQ(first.templateId, kCsvYosoDlgId);
    EXPECT_EQ(first.caption, std::string(GetAppName()) + " : " + SJ("CSV 要素追加"));
    EXPECT_FALSE(first.enabled.at(1));                                       // an empty name cannot be confirmed
    EXPECT_EQ(first.items.at(402), (std::vector<std::string>{SJ("氏名")}));  // named and not on the first column
    bool told = false;
    // Looks through all boxes, so the test does not depend on the message's place among them.
    for (const auto& call : Boxes().Calls()) told = told || call.text == SJ("指定の名称は既に含まれます．");
    EXPECT_TRUE(told);
}

TEST_F(DbDialogsTest, ElementNameRefusesSeparatorsAndStopsAtItsLimit) {
    std::string name;
    DialogDriver driver;
    // Blank, comma and quote must not stay in the field; the record checked is the snapshot after
    // typing.
    driver.When(kCsvYosoDlgId).Type(301, "a b,c\"d").Snapshot().Press(2);
    EXPECT_EQ(TCsvYosoDialog(0, &name, nullptr, TCsvYosoDialog::kAdd).Execute(), IDCANCEL);
    EXPECT_EQ(driver.Records()[1].texts.at(301).find_first_of(" ,\""), std::string::npos);

    // A name given longer than the limit is cut at a character's end.
    name = "a" + std::string(70, '\0');
    name.clear();
    for (int i = 0; i < 70; ++i) name += SJ("名");
    name = "x" + name;  // 141 bytes; 127 would split a character
    driver.When(kCsvYosoDlgId).Press(1);
    EXPECT_EQ(TCsvYosoDialog(0, &name, nullptr, TCsvYosoDialog::kChange).Execute(), IDOK);
    // The x and 63 two-byte characters make 1 + 63 * 2 = 127, so the last whole character begins
    // at byte 125.
    EXPECT_EQ(name.size(), 127u);
    EXPECT_EQ(name.substr(125), SJ("名"));
}

TEST_F(DbDialogsTest, TheSearchTextHasTheFocusAndItsArrowsStepThroughTheColumns) {
    ASSERT_NO_FATAL_FAILURE(OpenTable("ID,NAME,FIRM"));
    Nstrs conds;
    int substring = 1;
    DialogDriver driver;
    int focused = -1;
    driver.When(kDbSearchDlgId)
        .Do([&](Dialog&) {
            // Lets messages still waiting from the opening run first, so that the focus has
            // settled before it is read.
            PumpMessages();
            focused = GetDlgCtrlID(GetFocus());
        })
        .Key(VK_DOWN)  // at the focused control, as a person presses it
        .Key(VK_DOWN)
        .Key(VK_UP)
        .Snapshot()
        .Press(2);
    DBSearchDlg(0, &db, &conds, &substring, "C:\\SYS\\t.csv", false).Execute();
    EXPECT_EQ(focused, 301);
    // From column 0, Down, Down and Up lead to 1, 2 and back to 1. The keys went to whichever
    // control had the focus, not to field 301 by its handle as in the earlier arrow test.
    EXPECT_EQ(driver.Records().back().selections.at(401), 1);
}

}  // namespace
