// The earlier record operations: their switches on the one implementation,
// the check-state rewrite, the maintenance of a note's records and archives.
#include "engine/library/records/earlier_records.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/document/archive/archive.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/record_file.h"
#include "engine/library/records/record_import.h"
#include "engine/library/records/record_load.h"
#include "engine/library/tests/library_fixture.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/work_files.h"

namespace {

using librarytest::Items;
using librarytest::Plain;
using librarytest::Table;

// Each test starts with a note named NOTE whose archive path is BASE, so its record file is
// BASE.KSX in the site folder, and with a names list whose single entry is REC.
class Earlier : public librarytest::LibraryTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp would only return from that call; the macro makes
        // this one stop too, so nothing below runs on a half-built site.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        // The tag values live outside the fixture and end up as T- lines in imported sections.
        // They are cleared here and again in TearDown so that one test's check or stamp entry
        // can't show up in another's expected bytes.
        RecordTagValues().clear();
        ResetArchiveStateForTest(1);
        note = std::make_unique<MNote>("NOTE", nullptr);
        note->SetArchivePath("BASE");
        // A test that calls SetCommonRecords(1) on a note gets this entry, which is why its files
        // then open with ":REC:rc" instead of ":BASE:".
        names.emplace_back(-1, 0, "REC");
        names[0].SetComment("rc");
    }
    void TearDown() override {
        RecordTagValues().clear();
        LibraryTest::TearDown();
    }
    std::unique_ptr<MNote> note;
    VCnames names;
};

// Each case carries out of the last minute through hour, day, month or year, except the last two,
// which stop at the hour and at the minute. 1900 goes from 28 February to 1 March while 2000 has a
// 29th, so the century rule of the Gregorian calendar is covered as well as the four-year one.
TEST_F(Earlier, AdvanceStampMinute) {
    struct Case {
        qrx::LocalTime from, to;
    } cases[] = {
        {{2024, 2, 28, 23, 59}, {2024, 2, 29, 0, 0}},  {{2024, 2, 29, 23, 59}, {2024, 3, 1, 0, 0}},
        {{2023, 2, 28, 23, 59}, {2023, 3, 1, 0, 0}},   {{1900, 2, 28, 23, 59}, {1900, 3, 1, 0, 0}},
        {{2000, 2, 28, 23, 59}, {2000, 2, 29, 0, 0}},  {{2024, 12, 31, 23, 59}, {2025, 1, 1, 0, 0}},
        {{2024, 4, 30, 10, 59}, {2024, 4, 30, 11, 0}}, {{2024, 4, 30, 10, 5}, {2024, 4, 30, 10, 6}},
    };
    for (const Case& c : cases) {
        qrx::LocalTime t = c.from;
        AdvanceStampMinute(t);
        // Comparing the five fields as one vector makes a failure print the whole stamp, not just
        // the first field that differs.
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute}),
                  std::vector<int>({c.to.year, c.to.month, c.to.day, c.to.hour, c.to.minute}))
            << c.from.year << "/" << c.from.month << "/" << c.from.day;
    }
}

TEST_F(Earlier, ImportsInOneMinuteGetStampsAMinuteApartAndTagLines) {
    note->SetCommonRecords(1);
    SetCheckEntry(2);
    // The second call replaces the first entry instead of adding one: the sections below carry a
    // single T-check line, with 3.
    SetCheckEntry(3);
    TDic stamp;
    stamp.key = "stamp";
    stamp.value = "UID=a;";
    RecordTagValues().push_back(stamp);
    Tkdats items = Items({Plain("a", "=1+2"), Table("T", {{"c", {"=2*3", "x"}}})});
    std::string s1, s2;
    ASSERT_EQ(earlier::ImportRecordIntoNote(0, *note, items, "L", -1, &s1, names), 0);
    // The same minute is already taken by the first import, so this one moves on from 14:07 to
    // 14:08. Stamps have no seconds, and two equal ones would leave the sections indistinguishable
    // by note and time.
    ASSERT_EQ(earlier::ImportRecordIntoNote(0, *note, items, "L", -1, &s2, names), 0);
    EXPECT_EQ(s1, "2024/03/05 14:07 L");
    EXPECT_EQ(s2, "2024/03/05 14:08 L");
    // The newer section stands above the older one. "=1+2" is stored as 3 and "=2*3" as 6, and the
    // cells of a column are joined by 0x01.
    EXPECT_EQ(ReadFile(Site("BASE.KSX")),
              ":REC:rc\r\n"
              ":NOTE 2024/03/05 14:08 L\r\nT-check:3\r\nT-stamp:UID=a;\r\nK-a:3\r\nH-T:\r\nN-c:6\x01x\r\n--:\r\n"
              ":NOTE 2024/03/05 14:07 L\r\nT-check:3\r\nT-stamp:UID=a;\r\nK-a:3\r\nH-T:\r\nN-c:6\x01x\r\n--:\r\n\x1a")
        << "the file header is the last common record's; formulas go in evaluated";
    // State 0 takes the entry out of the table, so a later import would have no T-check line at
    // all, as opposed to "T-check:0".
    SetCheckEntry(0);
    std::string v;
    EXPECT_FALSE(RecordTagValues().Find("check", v));

    // The calculation header and folder keys.
    Tkdats calc = Items({Plain("x", "1")});
    ASSERT_EQ(
        earlier::WriteRecordDocument(Site("Z.IN").c_str(), calc, "ZU", "CULC", 2, nullptr, "K-//PARA:p\r\n", false), 0);
    // Order matters in this run: the caller's extra lines come first, then the two folder keys,
    // then the items. Just this stretch is searched for, leaving the header before it unchecked.
    const std::string in = ReadFile(Site("Z.IN"));
    EXPECT_NE(in.find("K-//PARA:p\r\nK-//GDIR:C:\\LIB\\SITE\r\nK-//MDIR:C:\\SYS\\\r\nK-x:1\r\n"), std::string::npos)
        << in;
}

TEST_F(Earlier, CommonRowsTakeOnlyFlaggedItems) {
    RecordLineTable old;
    WriteFile(Site("REC.KYX"), ":REC:rc\r\nK-a:old\r\nK-b:old\r\nH-T:\r\nN-c1:o\r\n--:\r\n\x1a");
    // The old rows are read up front because the writer merges them with the items: a row whose
    // item isn't flagged for the common record is taken from here, so b keeps "old" and its new
    // content "nb" is not written.
    ReadRecordSectionInto(old, Site("REC.KYX").c_str(), "REC", -1);
    Tkdats items = Items({Plain("a", "new", ITEM_DBLINK | ITEM_AS_LOADED, 0), Plain("b", "nb", 0, 0),
                          Table("T", {{"c1", {"n"}}, {"c2", {"m"}}}, ITEM_DBLINK | ITEM_AS_LOADED, 0)});
    ASSERT_EQ(earlier::WriteRecordRows(Site("OUT.KYX").c_str(), items, 0, names, old), 0);
    EXPECT_EQ(ReadFile(Site("OUT.KYX")), ":REC:rc\r\nK-b:old\r\nH-T:\r\nN-c1:n\r\nN-c2:\x02\r\n--:\r\n\x1a")
        << "an initial content drops its line; b has no 0x02 and is copied";
}

TEST_F(Earlier, LoadersKeepFormulasApplyWidthsAndPassLockedLinks) {
    // The literal is split after 0x01 because a hex escape swallows any hex digits that follow;
    // unsplit, "\x01b" would be one character and the column would lose its second cell.
    WriteFile(Site("L.KSX"),
              ":L:\r\n:CULC\r\nK-f:9\r\nK-p:8\r\nK-lnk:7\r\nH-T:\r\nN-c:a\x01"
              "b\r\n--:\r\nK-//PARA:pp\r\n\x1a");
    Tkdat lnk = Plain("lnk", "l", ITEM_LINKED, 0);
    Tkdats items = Items({Plain("f", "=1"), Plain("p", "x"), lnk, Table("T", {{"c", {"=x", "old"}}})});
    // An entry with number 1 holds the link locked: the name of the common record is the key and
    // the item's key is the value.
    TDic lock;
    lock.number = 1;
    lock.key = "REC";
    lock.value = "lnk";
    items.dics.push_back(lock);
    std::string para;
    // The section is found by name behind the file's own ":L:" header. Formulas are kept cell by
    // cell: in column c "=x" survives where the file has "a", while "old" in the next row becomes
    // "b".
    ASSERT_EQ(earlier::LoadRecordSection(0, items, Site("L.KSX").c_str(), "CULC", -1, &para, true), 0);
    EXPECT_EQ(items.items[0].content, "=1") << "a formula stays";
    EXPECT_EQ(items.items[1].content, "8");
    EXPECT_EQ(items.items[2].content, "l") << "a locked link is passed over";
    EXPECT_EQ(items.items[3].table.columns[0].cells, (TstrsLarge{"=x", "b"}));
    EXPECT_EQ(para, "pp");
    // -2 considers every item, locked or not.
    ASSERT_EQ(earlier::LoadRecordSection(0, items, Site("L.KSX").c_str(), "CULC", -2, &para, false), 0);
    EXPECT_EQ(items.items[2].content, "7");

    // The old calculation results: read from the temporary folder, then both files gone.
    std::string out, in;
    // ReadCalcResultsOld is given no path, so both files have to sit under these exact names in
    // the temporary folder.
    MakeTempPath(out, "ZUCULC.OUT");
    MakeTempPath(in, "ZUCULC.IN");
    qrx::testing::MakeFolders("C:\\TEMP\\");
    WriteFile(out, ":CULC\r\nK-p:5\r\n\x1a");
    WriteFile(in, "x");
    ASSERT_EQ(ReadCalcResultsOld(items, &para), 0);
    EXPECT_EQ(items.items[1].content, "5");
    EXPECT_FALSE(qrx::FileExists(out));
    EXPECT_FALSE(qrx::FileExists(in));

    // Linked items: collected unless protected; the list locks and frees them.
    Tkdats linked =
        Items({Plain("u", "", ITEM_LINKED, 0), Plain("v", "", ITEM_LINKED | ITEM_PROTECTED, 0), Plain("w", "")});
    TDicAry list;
    // Of the three, u is the one collected: v is linked but already protected, and w isn't linked.
    CollectLinkedItems(linked, list, names);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, "REC");
    EXPECT_EQ(list[0].value, "u");
    // Number 1 is what the lock entry further up carries too; it is set by hand here before the
    // list is applied to the items.
    list[0].number = 1;
    ProtectLinkedItems(linked, list);
    EXPECT_TRUE(linked.items[0].flags & ITEM_PROTECTED);
    EXPECT_TRUE(IsLinkLocked(linked.items[0], list));
    EXPECT_FALSE(IsLinkLocked(linked.items[2], list));
    ReleaseLinkedItems(linked, list);
    EXPECT_FALSE(linked.items[0].flags & ITEM_PROTECTED);

    // Resets: every item but hidden ones; flagged columns by their row list.
    Tkdat t = Table("T", {{"c", {"x", "y", "z"}}});
    t.table.columns[0].initials = {"i0", "i1", "i2"};
    t.table.columns[0].flags = COL_RESETS;
    // Row numbers count from 0, so 2 picks the third cell: "z" becomes "i2" while "x" and "y"
    // stay.
    t.table.columns[0].rowList = {2};
    ResetFlaggedColumns(t.table);
    EXPECT_EQ(t.table.columns[0].cells, (TstrsLarge{"x", "y", "i2"}));
    Tkdat a = Plain("a", "v", ITEM_PROTECTED);
    a.initial = "A";
    Tkdats all = Items({a, Plain("h", "v", ITEM_NOT_ENTRY), t});
    // This reset ignores the row list, so the rows that the flagged reset left alone now take
    // their initials as well. Being protected doesn't spare an item either.
    ResetAllItems(all);
    EXPECT_EQ(all.items[0].content, "A");
    EXPECT_EQ(all.items[0].flags, ITEM_PROTECTED) << "flags are not touched";
    EXPECT_EQ(all.items[1].content, "v");
    EXPECT_EQ(all.items[2].table.columns[0].cells, (TstrsLarge{"i0", "i1", "i2"}));
}

// A non-zero state replaces the T-check line of the note's undated-stamp section, putting it last
// there, or adds a section dated 0000 00 00 if there is none. State 0 removes the line; a
// placeholder section left empty goes with it, and so does a file left with nothing but its
// header. Imported sections, which have a space after the note's name, are never touched.
TEST_F(Earlier, CheckStateRewrites) {
    struct Case {
        const char* before;  // null: no record file
        int state;
        const char* after;  // null: no record file
    } cases[] = {
        {nullptr, 2, ":BASE:\r\n:NOTE:0000 00 00\r\nT-check:2\r\n\x1a"},
        {nullptr, 0, nullptr},
        {":BASE:\r\n:NOTE 2024/01/01 10:00 L\r\nK-a:1\r\n\x1a", 2,
         ":BASE:\r\n:NOTE 2024/01/01 10:00 L\r\nK-a:1\r\n:NOTE:0000 00 00\r\nT-check:2\r\n\x1a"},
        {":BASE:\r\n:NOTE:0000 00 00\r\nT-check:2\r\n\x1a", 0, nullptr},
        {":BASE:\r\n:NOTE:2024 01 01\r\nT-check:1\r\nK-a:1\r\n:OTHER:2024 01 01\r\nK-b:2\r\n\x1a", 3,
         ":BASE:\r\n:NOTE:2024 01 01\r\nK-a:1\r\nT-check:3\r\n:OTHER:2024 01 01\r\nK-b:2\r\n\x1a"},
        {":BASE:\r\n:NOTE:2024 01 01\r\nT-check:1\r\nK-a:1\r\n\x1a", 0, ":BASE:\r\n:NOTE:2024 01 01\r\nK-a:1\r\n\x1a"},
        {":BASE:\r\n:NOTE:0000 00 00\r\nT-check:1\r\n:NOTE 2024/01/01 10:00 L\r\nK-a:1\r\n\x1a", 0,
         ":BASE:\r\n:NOTE 2024/01/01 10:00 L\r\nK-a:1\r\n\x1a"},
    };
    // A stale file at the first name a work file would take: it gives way,
    // and its bytes never reach the record.
    const std::string stale = qrx::WorkNameFor(Site("BASE.KSX"), ".~wr", "stalepart000");
    // The first part leads to the name of the planted file and the second to a free one, so the
    // writer has to notice the collision and try again.
    qrx::SetWorkNamePartsForTest({"stalepart000", "freshpart000"});
    for (const Case& c : cases) {
        qrx::DeleteFileAt(Site("BASE.KSX"));
        if (c.before) WriteFile(Site("BASE.KSX"), c.before);
        // 300 bytes is longer than any record in the table, so a writer that reused this file
        // without cutting it would leave Z bytes behind the new text.
        WriteFile(stale, std::string(300, 'Z'));
        const int r = SetCheckState("BASE", "NOTE", c.state);
        // Clearing a state where no record file exists is the one case that gives -1. Clearing
        // that ends in deleting the file still returns 0.
        EXPECT_EQ(r, !c.before && c.state == 0 ? -1 : 0) << (c.before ? c.before : "none") << c.state;
        if (c.after) {
            EXPECT_EQ(ReadFile(Site("BASE.KSX")), c.after) << (c.before ? c.before : "none") << c.state;
        } else {
            EXPECT_FALSE(qrx::FileExists(Site("BASE.KSX"))) << (c.before ? c.before : "none");
        }
        EXPECT_EQ(ReadFile(stale), std::string(300, 'Z'));
        // The planted file has the extension searched for next, so it must go first; whatever is
        // found after that would be a work file left behind.
        qrx::DeleteFileAt(stale);
        EXPECT_TRUE(qrx::FindFiles(Site("*.~wr")).empty());
    }
}

TEST_F(Earlier, ImportedRecordsAreListedRelabelledAndDeleted) {
    note->SetCommonRecords(1);
    // The counts are set by hand, and 3 is more than the two NOTE imports in the file. The calls
    // below adjust them by one at a time and don't recount: importCount ends at 1 although no
    // import of the note remains.
    note->importCount = 3;
    note->fixedCount = 1;
    // NOTEX begins with the same letters as NOTE and lies between its two imports, so matching by
    // prefix would show up in the lists, the indexes and the deletions.
    WriteFile(Site("BASE.KSX"),
              ":REC:rc\r\n:NOTE:2024 01 01\r\nK-a:0\r\n:NOTE 2024/01/03 10:00 [F]one\r\nK-a:1\r\n"
              ":NOTEX 2024/01/02 10:00 x\r\nK-a:x\r\n:NOTE 2024/01/02 10:00 two\r\nK-a:2\r\n\x1a");
    Tstrs list;
    ListImportRecords(*note, nullptr, list);
    EXPECT_EQ(list, (Tstrs{"2024/01/03 10:00 [F]one", "2024/01/02 10:00 two"}));
    std::string label;
    // The index counts the note's own imports from 0 and skips the NOTEX section, so 1 is "two".
    GetImportRecordLabel(*note, 1, label);
    EXPECT_EQ(label, "2024/01/02 10:00 two");
    EXPECT_TRUE(ImportLabelExists("BASE", "NOTE", "two"));
    EXPECT_FALSE(ImportLabelExists("BASE", "NOTE", "x"));
    // Unlike the import list, this one covers the sections of other notes in the file too. A dated
    // section is keyed by note name, 0x01 and stamp without its label; the others by name alone.
    ListRecordMemberKeys(*note, nullptr, list);
    EXPECT_EQ(list, (Tstrs{"REC", "NOTE",
                           "NOTE\x01"
                           "2024/01/03 10:00",
                           "NOTEX\x01"
                           "2024/01/02 10:00",
                           "NOTE\x01"
                           "2024/01/02 10:00"}));

    // A label that starts with [F] counts as fixed, so gaining the prefix takes fixedCount from 1
    // to 2. Deleting such a record below lowers both counts.
    ASSERT_EQ(RelabelImportRecord(*note, nullptr, 1, "[F]two", names), 0);
    EXPECT_EQ(note->fixedCount, 2);
    EXPECT_TRUE(ImportLabelExists("BASE", "NOTE", "[F]two"));
    ASSERT_EQ(DeleteImportRecord(*note, nullptr, 0, names), 0);
    EXPECT_EQ(note->importCount, 2);
    EXPECT_EQ(note->fixedCount, 1);
    ASSERT_EQ(DeleteImportRecordByLabel(*note, "[F]two", names), 0);
    EXPECT_EQ(note->importCount, 1);
    EXPECT_EQ(note->fixedCount, 0);
    // An unknown label is not an error: the call returns 0, so callers can't tell from the result
    // whether anything was deleted.
    EXPECT_EQ(DeleteImportRecordByLabel(*note, "nosuch", names), 0);
    EXPECT_EQ(note->importCount, 1) << "nothing dropped, nothing counted";
    EXPECT_EQ(ReadFile(Site("BASE.KSX")),
              ":REC:rc\r\n:NOTE:2024 01 01\r\nK-a:0\r\n:NOTEX 2024/01/02 10:00 x\r\nK-a:x\r\n\x1a");

    // The only record of the note: the record file goes.
    auto only = std::make_unique<MNote>("ONLY", nullptr);
    only->SetArchivePath("ONE");
    only->importCount = 1;
    WriteFile(Site("ONE.KSX"), ":ONE:\r\n:ONLY 2024/01/01 10:00 L\r\nK-a:1\r\n\x1a");
    ASSERT_EQ(DeleteImportRecord(*only, nullptr, 0, names), 0);
    EXPECT_FALSE(qrx::FileExists(Site("ONE.KSX")));
    EXPECT_EQ(only->importCount, 0);
    EXPECT_TRUE(qrx::FindFiles(Site("*.~wr")).empty());
}

TEST_F(Earlier, TreeCountsFromRecordAndKeptFiles) {
    MBook root("root");
    auto* n1 = new MNote("N1");
    auto* n2 = new MNote("N2");
    root.AppendChild(n1);
    root.AppendChild(n2);
    n1->SetCommonRecords(1);
    n2->importCount = 9;
    // The section without a time supplies the update date, and the two timed ones make the count
    // 2, replacing the stale 7.
    WriteFile(Site("REC.KSX"), ":REC:rc\r\n:N1:2024 02 03\r\n:N1 2024/01/01 10:00 a\r\n:N1 2024/01/02 10:00 b\r\n\x1a");
    n1->importCount = 7;
    RecountLibraryNotes(&root, names);
    EXPECT_EQ(n1->importCount, 2);
    EXPECT_EQ(n1->updateYear, 2024);
    EXPECT_EQ(n1->updateMonth, 2);
    EXPECT_EQ(n1->updateDay, 3);
    EXPECT_EQ(n2->importCount, 9) << "not of that common record";

    Tkdats items = Items({Plain("a", "1", ITEM_MARKED), Plain("b", "2")});
    // Marked items alone are written, so b is missing from the file. The first line names the note
    // that the kept file belongs to.
    ASSERT_EQ(earlier::SaveKeptDocument(&root, *n1, items, "K1"), 0);
    EXPECT_EQ(ReadFile(Sys("K1.KKK")), ":KKK:N1\r\n:N1\r\nK-a:1\r\n\x1a");
    EXPECT_EQ(n1->keptCount, 1);
    // The mark is set again so that the second save doesn't depend on what the first one left of
    // it.
    items.items[0].flags |= ITEM_MARKED;
    ASSERT_EQ(earlier::SaveKeptDocument(&root, *n2, items, "K1"), 0);
    EXPECT_EQ(n1->keptCount, 0) << "the replaced file's note loses it";
    EXPECT_EQ(n2->keptCount, 1);
    WriteFile(Sys("K2.KKK"), ":KKK:N2\r\n");
    WriteFile(Sys("K3.KKK"), "nothing");
    // Zeroed so that the 2 must come from the files: K1, which now belongs to N2, and K2. K3 has
    // no ":KKK:" line and counts for no note.
    n2->keptCount = 0;
    CountKeptDocuments(&root);
    EXPECT_EQ(n2->keptCount, 2);
    EXPECT_EQ(n1->keptCount, 0);
}

TEST_F(Earlier, ArchiveCheckAsksBeforeItRepairs) {
    WriteFile(Site("BASE.KSX"), ":BASE:\r\n:NOTE:2024 01 01\r\n:NOTE 2024/01/02 10:00 L\r\n\x1a");
    WriteFile(Site("body.bin"), "body");
    // An archive member is matched to its record section by this key. The first has its section in
    // BASE.KSX; the second has none, which is the one fault reported below.
    const std::string good = std::string("NOTE\x01") + "2024/01/02 10:00";
    const std::string stray = std::string("NOTE\x01") + "2023/12/31 09:00";
    ASSERT_EQ(ArchiveStoreMember("BASE", good.c_str(), Site("body.bin").c_str(), nullptr), 0);
    ASSERT_EQ(ArchiveStoreMember("BASE", stray.c_str(), Site("body.bin").c_str(), nullptr), 0);
    Tstrs members;
    {
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDCANCEL);
        EXPECT_EQ(CheckNoteArchive(0, *note, nullptr), 0);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("記録ファイルエラー"));
        EXPECT_NE(boxes.Calls()[0].text.find(qrx::SJ("1件の障害")), std::string::npos);
        ArchiveListMembers("BASE", members);
        EXPECT_EQ(members.size(), 2u) << "cancelled: nothing changes";
    }
    {
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDOK);
        EXPECT_EQ(CheckNoteArchive(0, *note, nullptr), 0);
        // The question comes first and the report of success second. After the repair the member
        // without a section is gone and the good one is kept.
        ASSERT_EQ(boxes.Calls().size(), 2u);
        EXPECT_EQ(boxes.Calls()[1].text, qrx::SJ("エラー修復に成功しました"));
        ArchiveListMembers("BASE", members);
        EXPECT_EQ(members, Tstrs{good});
    }
    // Deleting the note's records empties the archive of them.
    auto other = std::string("OTHER\x01") + "2024/01/01 10:00";
    // A second note shares the archive, to show that deleting NOTE's records leaves the members of
    // others in place.
    ASSERT_EQ(ArchiveStoreMember("BASE", other.c_str(), Site("body.bin").c_str(), nullptr), 0);
    EXPECT_EQ(DeleteNoteRecords(*note), 0);
    ArchiveListMembers("BASE", members);
    EXPECT_EQ(members, Tstrs{other});
    // With nothing left to delete the result is 1, not 0.
    EXPECT_EQ(DeleteNoteRecords(*note), 1);
    // Starting from -1 shows that the 0 was written by the call.
    int count = -1, size = -1;
    GetNoteRecordInfo(*note, &count, &size);
    EXPECT_EQ(count, 0);
}

}  // namespace
