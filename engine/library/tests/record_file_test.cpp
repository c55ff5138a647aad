// Record-document files: the line grammar, the section search, the writers
// and the rewrites through a work file.
#include "engine/library/records/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/library/names/vcname.h"
#include "engine/library/records/record_import.h"
#include "engine/library/records/record_load.h"
#include "engine/library/tests/library_fixture.h"
#include "platform/cp932.h"
#include "platform/cp932_check.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

using librarytest::Items;
using librarytest::Plain;
using librarytest::Table;

// Works on real files in the site folder and compares whole file texts, so a stray line or a
// changed order shows at once. Section reads a section back through the line table, and Note makes
// a note bound to a record file.
class RecordFile : public librarytest::LibraryTest {
protected:
    struct Line {
        char kind;
        std::string key, value;
        // Lets whole vectors of lines be compared, kind included, so that a K line and an N line
        // of equal text still differ.
        bool operator==(const Line& o) const { return kind == o.kind && key == o.key && value == o.value; }
    };
    // Copies the lines out of the table as strings, so the result stays valid after the table is
    // gone. An occurrence of -1 looks for the name itself; from 0 up it counts headers that begin
    // with the given text.
    std::vector<Line> Section(const std::string& path, const char* name, int occurrence) {
        RecordLineTable t;
        ReadRecordSectionInto(t, path.c_str(), name, occurrence);
        std::vector<Line> out;
        for (int i = 0; i < t.lineCount; ++i) out.push_back({t.Kind(i), t.Key(i), t.Value(i)});
        return out;
    }
    std::unique_ptr<MNote> Note(const char* name = "NOTE", const char* base = "BASE") {
        auto n = std::make_unique<MNote>(name, nullptr);
        // The record file of the note is this base name with .KSX in the site folder, so the
        // default note uses BASE.KSX.
        n->SetArchivePath(base);
        return n;
    }
};

TEST_F(RecordFile, LineGrammar) {
    WriteFile(Site("G.KSX"),
              ":G:\r\n"
              ":S\r\n"
              "K-a:b:c\r\n"
              "K-a%:b:c\r\n"
              "K-p%%q:v%w\r\n"
              "K-nocolon\r\n"
              "H-T:\x02\r\n"
              "N-c1:x\x01y\x01\r\n"
              "--:\r\n"
              "M-:memo\n"
              "T-check:2\r\n"
              "\r\n"
              "K-after:blank\r\n");
    // The first colon that is not escaped ends the key, and later ones belong to the value:
    // "a:b:c" gives "a" and "b:c", while "a%:b:c" gives "a:b" and "c". A doubled percent sign in a
    // key stands for one, but a percent sign in a value is plain text. The M line ends in LF alone
    // and is read like the others.
    const std::vector<Line> want = {
        {'K', "a", "b:c"},         {'K', "a:b", "c"}, {'K', "p%q", "v%w"}, {'K', "nocolon", ""}, {'H', "T", "\x02"},
        {'N', "c1", "x\x01y\x01"}, {'-', "", ""},     {'M', "", "memo"},   {'T', "check", "2"},
    };
    EXPECT_EQ(Section(Site("G.KSX"), "S", -1), want) << "an empty line ends the section";

    WriteFile(Site("H.KSX"), ":S\r\nK-a:1\r\nK-b:2");
    EXPECT_EQ(Section(Site("H.KSX"), "S", -1), (std::vector<Line>{{'K', "a", "1"}}))
        << "a last line without LF is not read";
    // The mark counts even with a complete line after it, so nothing behind it can slip into the
    // section.
    WriteFile(Site("I.KSX"), ":S\r\nK-a:1\r\n\x1aK-b:2\r\n");
    EXPECT_EQ(Section(Site("I.KSX"), "S", -1), (std::vector<Line>{{'K', "a", "1"}})) << "reading stops at the end mark";
}

// A file whose last line has no line end was cut there: that line is not
// read, and the reader notes so for the message (failure.h); a whole file,
// or one ended by its end mark, notes nothing.
TEST_F(RecordFile, ALastLineWithoutItsEndIsNotedAsCut) {
    // The end mark does not stand in for a line end: in the third case it follows "K-a" directly,
    // and the line still counts as cut. An empty file has no last line and is whole.
    struct Case {
        const char* what;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"whole", ":GENBA:x\r\nK-a:1\r\n\x1a", ""},
        {"cut in its last line", ":GENBA:x\r\nK-a:1\r\nK-b:", "（途中で切れています：最後の行）"},
        {"an end mark after a cut line", ":GENBA:x\r\nK-a\x1a", "（途中で切れています：最後の行）"},
        {"empty", "", ""},
    };
    qrx::testing::MakeFolders("C:\\R\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\R\\GENBA.KYX", c.bytes);
        // All cases use one path, so a failure noted for the case before would otherwise be taken
        // for this one's.
        qrx::ForgetFailuresForTest();
        RecordFileLines lines;
        ASSERT_TRUE(lines.Open("C:\\R\\GENBA.KYX"));
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureFor("C:\\R\\GENBA.KYX"))), c.cause);
    }
    qrx::ForgetFailuresForTest();
    RecordFileLines lines;
    // A file that is not there makes Open fail and leaves a cause of its own, distinct from that
    // of a cut file, which does open.
    EXPECT_FALSE(lines.Open("C:\\R\\NONE.KYX"));
    EXPECT_EQ(qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureFor("C:\\R\\NONE.KYX"))), "（ファイルがありません）");
}

TEST_F(RecordFile, SectionSearch) {
    WriteFile(Site("NOTE.KSX"),
              ":NOTE:\r\n"
              ":NOTE:2024 01 02\r\nK-a:1\r\n"
              ":NOTE 2024/01/03 10:00 L1\r\nK-a:2\r\n"
              ":NOTE 2024/01/02 09:00 L0\r\nK-a:3\r\n"
              ":NOTE2:2024 01 01\r\nK-a:4\r\n"
              ":LAST\r\n");
    // With a count, a header matches if it begins with the text, the file header included. For
    // "NOTE" the matches are 0 the file header, 1 the individual record, 2 and 3 the imports and 4
    // NOTE2, so occurrence 4 gives "4". The blank in "NOTE " narrows this to the imports. With -1
    // the whole name must agree, which is why "NOT" finds nothing. LAST is there but has no lines.
    struct Case {
        const char* name;
        int occurrence;
        const char* value;  // of "a"; null: nothing read
    } cases[] = {
        {"NOTE", -1, "1"},  // the file header of the same name is passed over
        {"NOTE ", 0, "2"},    {"NOTE ", 1, "3"}, {"NOTE ", 2, nullptr}, {"NOTE2", -1, "4"},    {"NOT", -1, nullptr},
        {"NOTE", 0, nullptr}, {"NOTE", 1, "1"},  {"NOTE", 4, "4"},      {"LAST", -1, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<Line> got = Section(Site("NOTE.KSX"), c.name, c.occurrence);
        if (!c.value) {
            EXPECT_TRUE(got.empty()) << c.name << " " << c.occurrence;
        } else {
            ASSERT_EQ(got.size(), 1u) << c.name << " " << c.occurrence;
            EXPECT_EQ(got[0].value, c.value) << c.name << " " << c.occurrence;
        }
    }
    RecordLineTable t;
    EXPECT_EQ(ReadRecordSection(0, Site("NOTE.KSX").c_str(), t, "NOTE2", -1), 6) << "measured: K-a NUL 4 NUL";
    EXPECT_EQ(ReadRecordSection(1, Site("MISSING.KSX").c_str(), t, "NOTE", -1), 0);
    EXPECT_EQ(FioError & FIO_OPEN_FAILED, 0) << "a missing file is no file error";
}

TEST_F(RecordFile, KeysWithPercentAndColonAndValuesWithLineBreaksReadBack) {
    const std::string pct = qrx::SJ("進捗%");
    // The length of 11 takes in the NUL at the end. CR LF and a lone LF each become one 0x1F,
    // while the end mark and the NUL are dropped, since either a line break or an end mark in a
    // value would break up the file.
    Tkdats items = Items({Plain(pct, "50"), Plain("a:b", "v:w"), Plain("multi", std::string("l1\r\nl2\nl3\x1a\0", 11)),
                          Plain("bad\nname", "x")});
    ASSERT_EQ(WriteRecordDocument(Site("E.WRK").c_str(), items, "E", "S", 2, nullptr, 0), 0);
    EXPECT_EQ(ReadFile(Site("E.WRK")),
              ":E:\r\n:S\r\nK-" + qrx::SJ("進捗") + "%%:50\r\nK-a%:b:v:w\r\nK-multi:l1\x1fl2\x1fl3\r\n")
        << "a name with a line break is not written";
    // Keys come back just as they were. Line breaks come back as 0x1F, so turning them into real
    // ones is left to whoever uses the value.
    const std::vector<Line> want = {{'K', pct, "50"}, {'K', "a:b", "v:w"}, {'K', "multi", "l1\x1fl2\x1fl3"}};
    EXPECT_EQ(Section(Site("E.WRK"), "S", -1), want);
}

TEST_F(RecordFile, NoValueMarkerBySelection) {
    // The items are built anew for each use, because the writer works with flags on the items
    // themselves.
    auto make = [] {
        return Items({Plain("init", "c0", ITEM_AS_LOADED), Plain("own", "c1"),
                      Table("T", {{"c", {"x"}}}, ITEM_AS_LOADED), Plain("hid", "h", ITEM_NOT_ENTRY),
                      Plain("linked", "l", 0, 0), Plain(qrx::SJ("工事名"), "site")});
    };
    // Selection 0 leaves out linked items and "工事名"; 1 and 2 write them too. In 0 and 1 an item
    // that still holds its loaded content gets the marker 0x02 in place of the content, for a
    // table in the head line and in each column. Selection 2 writes the contents themselves. An
    // item flagged ITEM_NOT_ENTRY is left out of all three.
    struct Case {
        int selection;
        std::string body;
    } cases[] = {
        {0, "K-init:\x02\r\nK-own:c1\r\nH-T:\x02\r\nN-c:\x02\r\n--:\r\n"},
        {1, "K-init:\x02\r\nK-own:c1\r\nH-T:\x02\r\nN-c:\x02\r\n--:\r\nK-linked:l\r\nK-" + qrx::SJ("工事名") +
                ":site\r\n"},
        {2, "K-init:c0\r\nK-own:c1\r\nH-T:\r\nN-c:x\r\n--:\r\nK-linked:l\r\nK-" + qrx::SJ("工事名") + ":site\r\n"},
    };
    for (const Case& c : cases) {
        Tkdats items = make();
        ASSERT_EQ(WriteRecordDocument(Site("W.WRK").c_str(), items, "W", "S", c.selection, "", 0), 0);
        EXPECT_EQ(ReadFile(Site("W.WRK")), ":W:\r\n:S\r\n" + c.body) << c.selection;
        // Marks belong to a single write; one left behind would make a later write with selection
        // 1 take only that item.
        for (const Tkdat& k : items.items) EXPECT_FALSE(k.flags & ITEM_MARKED) << c.selection;
    }
    // Selection 1 with marks writes only the marked items and clears the marks.
    Tkdats items = make();
    // One mark is enough to change the meaning of selection 1: the unmarked items, which it wrote
    // above, are now left out.
    items.items[1].flags |= ITEM_MARKED;
    ASSERT_EQ(WriteRecordDocument(Site("W.WRK").c_str(), items, "W", "S", 1, "", 0), 0);
    EXPECT_EQ(ReadFile(Site("W.WRK")), ":W:\r\n:S\r\nK-own:c1\r\n");
    EXPECT_FALSE(items.items[1].flags & ITEM_MARKED);
}

TEST_F(RecordFile, IndividualSaveGoldenAndCheckStateCarriedOver) {
    auto notePtr = Note();
    MNote& note = *notePtr;
    note.memo = "m1\r\nm2";
    note.state = MNOTE_MEMO_CHANGED;
    // Empty cells inside a column must keep their place, but those at its end carry nothing: "x",
    // "", "y", "" is written as x, 0x01, 0x01, y. A column without cells still gets its N line, so
    // the column itself is not lost.
    Tkdats items = Items({Plain("a", "1", ITEM_CHANGED), Table("T", {{"c1", {"x", "", "y", ""}}, {"c2", {}}}),
                          Plain("lnk", "L", ITEM_CHANGED, 0), Plain(qrx::SJ("工事名"), "site")});
    WriteFile(Site("BASE.KSX"),
              ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:old\r\nT-check:3\r\n:NOTE 2023/01/02 10:00 L\r\n"
              "K-a:imp\r\n:OTHER:2023 01 01\r\nK-a:o\r\n\x1a");
    ASSERT_EQ(SaveIndividualRecord(note, items), 0);
    // The old individual section is replaced as a whole, and only its T-check line passes into the
    // new one, at the end. The memo comes first. The import and the other note's section follow
    // unchanged. The linked item and "工事名" are absent, as with selection 0.
    const std::string golden =
        ":BASE:\r\n:NOTE:2024 03 05\r\nM-:m1\x1fm2\r\nK-a:1\r\nH-T:\r\nN-c1:x\x01\x01y\r\n"
        "N-c2:\r\n--:\r\nT-check:3\r\n:NOTE 2023/01/02 10:00 L\r\nK-a:imp\r\n"
        ":OTHER:2023 01 01\r\nK-a:o\r\n\x1a";
    EXPECT_EQ(ReadFile(Site("BASE.KSX")), golden);
    EXPECT_TRUE(qrx::FindFiles(Site("*.~wr")).empty());
    EXPECT_EQ(note.state & MNOTE_MEMO_CHANGED, 0);
    // The note takes the date that was written into the header, here that of the fixture's clock.
    EXPECT_EQ(note.updateYear, 2024);
    EXPECT_EQ(note.updateMonth, 3);
    EXPECT_EQ(note.updateDay, 5);
    EXPECT_FALSE(items.items[0].flags & ITEM_CHANGED);
    EXPECT_TRUE(items.items[2].flags & ITEM_CHANGED) << "a linked item is saved with its common record";
    // Again: still one individual record, first, with the check state.
    ASSERT_EQ(SaveIndividualRecord(note, items), 0);
    // The second save must find and replace the section the first one wrote; a doubled section or
    // a lost check state would show here.
    EXPECT_EQ(ReadFile(Site("BASE.KSX")), golden);
    EXPECT_EQ(ReadCheckState(Site("BASE.KSX").c_str(), "NOTE"), 3);
}

TEST_F(RecordFile, ImportGoldenOrderAndSameMinute) {
    auto notePtr = Note();
    MNote& note = *notePtr;
    // The first item is flagged as loaded and as changed, so the two kinds of save can be told
    // apart by what they write for it; the second must not appear in the file at all.
    Tkdats items = Items({Plain("a", "1", ITEM_AS_LOADED | ITEM_CHANGED), Plain("h", "x", ITEM_NOT_ENTRY)});
    std::string stamp;
    ASSERT_EQ(ImportRecordIntoNote(0, note, items, "L1", -1, &stamp), 0);
    EXPECT_EQ(stamp, "2024/03/05 14:07 L1");
    EXPECT_EQ(ReadFile(Site("BASE.KSX")), ":BASE:\r\n:NOTE 2024/03/05 14:07 L1\r\nK-a:1\r\n\x1a")
        << "a missing file: the new section is the whole file";
    ASSERT_EQ(SaveIndividualRecord(note, items), 0);
    items.items[0].content = "2";
    ASSERT_EQ(ImportRecordIntoNote(0, note, items, "L1", -1, &stamp), 0);
    // The newest import goes directly after the file header, ahead of the individual record. Two
    // imports of the same minute and label stay two sections, so a record is told by its position
    // and not by its stamp. The import holds the content "2", while the individual record holds
    // only the marker 0x02 for the same item.
    EXPECT_EQ(ReadFile(Site("BASE.KSX")),
              ":BASE:\r\n:NOTE 2024/03/05 14:07 L1\r\nK-a:2\r\n:NOTE:2024 03 05\r\nK-a:\x02\r\n"
              ":NOTE 2024/03/05 14:07 L1\r\nK-a:1\r\n\x1a");
    EXPECT_EQ(note.importCount, 2);
    EXPECT_FALSE(items.items[0].flags & ITEM_CHANGED);
    // Listing and stamps of the note's records.
    Tstrs list;
    ListRecordEntries(list, Site("BASE.KSX").c_str(), "NOTE");
    // The line for the individual record comes first whatever its place in the file, and the
    // imports follow in file order. A caller that turns a list row into an import number must
    // allow for that first row.
    EXPECT_EQ(list, (Tstrs{qrx::SJ("[更新書類 : 2024/03/05]"), qrx::SJ("[記録 : 2024/03/05]  L1"),
                           qrx::SJ("[記録 : 2024/03/05]  L1")}));
    std::string at = "unchanged";
    // Imports are numbered from 0, so 1 is the second and 2 is past the end. The result is date
    // and time without the label.
    EXPECT_EQ(FindRecordStamp(Site("BASE.KSX").c_str(), "NOTE", 1, at), 0);
    EXPECT_EQ(at, "2024/03/05 14:07");
    EXPECT_EQ(FindRecordStamp(Site("BASE.KSX").c_str(), "NOTE", 2, at), -1);
    ListRecordEntries(list, Site("NONE.KSX").c_str(), "NOTE");
    // Without a file the list still has its first row, saying that nothing is registered, so row
    // numbers mean the same in every case.
    EXPECT_EQ(list, Tstrs{qrx::SJ("[更新書類 : 未登録]")});
}

TEST_F(RecordFile, CommonRecordMergeGolden) {
    VCnames names;
    // An item's group is an index into these names, so the items of group 1 below belong to REC.
    // OTHERREC stands at 0 to show that a record without linked items is passed over.
    names.emplace_back(-1, 0, "OTHERREC");
    names.emplace_back(-1, 0, "REC");
    names[1].SetComment("comment");
    auto notePtr = Note();
    MNote& note = *notePtr;
    note.SetCommonRecords(2);
    WriteFile(Site("REC.KYX"),
              ":REC:old\r\nK-keep:k\r\nK-a:old\r\nH-T:\x02\r\nN-c1:o1\r\nN-gone:g\r\n--:\r\n"
              "T-x:y\r\n\x1a");
    Tkdats items = Items({Plain("a", "new", ITEM_CHANGED, 1), Table("T", {{"c1", {"n1"}}, {"c2", {"n2"}}}, 0, 1),
                          Plain("fresh", "f", 0, 1), Plain("init", "i", ITEM_AS_LOADED, 1), Plain("own", "o")});
    ASSERT_EQ(SaveCommonRecords(note, items, names), 0);
    // The merge goes through the old lines and changes them where they stand. Lines and columns
    // without an item, such as K-keep, N-gone and T-x, stay. A new column goes in before the block
    // end, and a new item goes after the old lines. "init" holds only loaded content and has no
    // old line, so it is not added; "own" is linked to no record. The header takes the comment of
    // the name.
    EXPECT_EQ(ReadFile(Site("REC.KYX")),
              ":REC:comment\r\nK-keep:k\r\nK-a:new\r\nH-T:\r\nN-c1:n1\r\nN-gone:g\r\nN-c2:n2\r\n--:\r\nT-x:y\r\n"
              "K-fresh:f\r\n\x1a");
    EXPECT_FALSE(qrx::FileExists(Site("OTHERREC.KYX"))) << "no item links the other record";
    EXPECT_FALSE(items.items[0].flags & ITEM_CHANGED);
    // The merge must not leave its working flag on an item, or a later save could find it there.
    for (const Tkdat& k : items.items) EXPECT_FALSE(k.flags & ITEM_WORKING);

    // Items that all hold their initial content and no old data lines leave no file.
    Tkdats initial = Items({Plain("x", "", ITEM_AS_LOADED, 0)});
    WriteFile(Site("OTHERREC.KYX"), ":OTHERREC:\r\nT-x:y\r\n\x1a");
    // A T line alone does not keep the file alive: with no data line old or new, the record is
    // deleted, and this counts as success.
    ASSERT_EQ(SaveCommonRecords(note, initial, names), 0);
    EXPECT_FALSE(qrx::FileExists(Site("OTHERREC.KYX")));
    EXPECT_TRUE(qrx::FindFiles(Site("*.~wr")).empty());
}

TEST_F(RecordFile, ReadOnlyCommonRecordStopsBeforeTheNoteRecord) {
    qrx::testing::MessageBoxRecorder boxes;
    VCnames names;
    names.emplace_back(-1, 0, "REC");
    auto notePtr = Note();
    MNote& note = *notePtr;
    note.SetCommonRecords(1);
    WriteFile(Site("REC.KYX"), ":REC:\r\nK-a:1\r\n\x1a");
    ASSERT_TRUE(qrx::SetFileReadOnly(Site("REC.KYX"), true));
    Tkdats items = Items({Plain("a", "2", ITEM_CHANGED, 0), Plain("b", "3", ITEM_CHANGED)});
    EXPECT_EQ(SaveCommonRecords(note, items, names), -1);
    // One failure gives exactly one box, and the -1 tells the caller to go no further, so the
    // note's own record is not written while its common part is out of date.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(qrx::SJ("ファイルが書き込み禁止です")), std::string::npos);
    EXPECT_EQ(ReadFile(Site("REC.KYX")), ":REC:\r\nK-a:1\r\n\x1a");
    EXPECT_FALSE(qrx::FileExists(Site("BASE.KSX")));
    EXPECT_TRUE(items.items[0].flags & ITEM_CHANGED) << "a failed save leaves the document changed";
}

// A failure at every write step leaves the target as it was and no work file.
TEST_F(RecordFile, FailedWriteAtEachStepLeavesTheTarget) {
    qrx::testing::MessageBoxRecorder boxes;
    const std::string before = ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:old\r\n:NOTE 2023/01/02 10:00 L\r\nK-a:i\r\n\x1a";
    const std::string common = ":REC:\r\nK-c:old\r\n\x1a";
    VCnames names;
    names.emplace_back(-1, 0, "REC");
    struct Road {
        const char* what;
        std::function<int(MNote&, Tkdats&)> run;
        std::string target;
    } roads[] = {
        {"individual", [](MNote& n, Tkdats& k) { return SaveIndividualRecord(n, k); }, "BASE.KSX"},
        {"import", [](MNote& n, Tkdats& k) { return ImportRecordIntoNote(0, n, k, "L", -1, nullptr); }, "BASE.KSX"},
        {"common", [&](MNote& n, Tkdats& k) { return SaveCommonRecords(n, k, names); }, "REC.KYX"},
        {"stamp", [](MNote& n, Tkdats&) { return StampConfirmation(n, -1, "UID=x;"); }, "BASE.KSX"},
    };
    for (const Road& road : roads) {
        bool succeeded = false;
        // The fault moves one write further on each round until none is left to fail and the save
        // succeeds. In this way each write of the save gets its turn, however many there are; the
        // limit of 50 only keeps the loop from running on.
        for (int step = 1; step < 50 && !succeeded; ++step) {
            // Both files are written anew in each round, so a failure is measured against the
            // untouched texts and not against what an earlier round left.
            WriteFile(Site("BASE.KSX"), before);
            WriteFile(Site("REC.KYX"), common);
            auto notePtr = Note();
            MNote& note = *notePtr;
            note.SetCommonRecords(1);
            Tkdats items = Items({Plain("a", "new"), Plain("c", "new", 0, 0)});
            FioFailWriteAfterForTest(step);
            const int r = road.run(note, items);
            FioFailWriteAfterForTest(0);
            if (r == 0) {
                succeeded = true;
                EXPECT_GT(step, 2) << road.what << ": every road writes more than two pieces";
                // Guards against a save that reports success without having changed its file.
                EXPECT_NE(ReadFile(Site(road.target)), road.target == "REC.KYX" ? common : before) << road.what;
            } else {
                EXPECT_EQ(r, -1) << road.what << " step " << step;
                // Both files are compared whichever one the save aims at, so damage to the other
                // would show as well.
                EXPECT_EQ(ReadFile(Site("BASE.KSX")), before) << road.what << " step " << step;
                EXPECT_EQ(ReadFile(Site("REC.KYX")), common) << road.what << " step " << step;
            }
            EXPECT_TRUE(qrx::FindFiles(Site("*.~wr")).empty()) << road.what << " step " << step;
        }
        EXPECT_TRUE(succeeded) << road.what;
    }
    EXPECT_FALSE(boxes.Calls().empty()) << "every failure is reported";
}

TEST_F(RecordFile, MergeAndStamp) {
    // Only the individual record: nothing is copied.
    WriteFile(Site("BASE.KSX"), ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:1\r\n\x1a");
    // The number -1 stands for the individual record, which is left out of the copy. Nothing else
    // remains, so the result is 1 and the output holds just the end mark; the calls below, which
    // do copy sections, give 0.
    EXPECT_EQ(MergeRecordFile(Site("BASE.KSX").c_str(), Site("OUT.TXT").c_str(), "NOTE", -1, nullptr, nullptr), 1);
    EXPECT_EQ(ReadFile(Site("OUT.TXT")), "\x1a");

    // Relabel and drop the imported records of one note only.
    WriteFile(Site("BASE.KSX"),
              ":BASE:\r\n:NOTEX 2023/01/01 10:00 X\r\nK-a:x\r\n:NOTE 2023/01/02 10:00 OLD\r\n"
              "K-a:1\r\n:NOTE 2023/01/01 10:00 OLD2\r\nK-a:2\r\n\x1a");
    std::string old;
    qrx::DeleteFileAt(Site("OUT.TXT"));
    // The count takes in only this note's imports: NOTEX comes first in the file but is not number
    // 0. A new label replaces the text after date and time, and the old stamp comes back with its
    // label. The file header is not copied, so whoever builds a full file from this has to write
    // it.
    EXPECT_EQ(MergeRecordFile(Site("BASE.KSX").c_str(), Site("OUT.TXT").c_str(), "NOTE", 0, "NEW", &old), 0);
    EXPECT_EQ(old, "2023/01/02 10:00 OLD");
    EXPECT_EQ(ReadFile(Site("OUT.TXT")),
              ":NOTEX 2023/01/01 10:00 X\r\nK-a:x\r\n:NOTE 2023/01/02 10:00 NEW\r\nK-a:1\r\n"
              ":NOTE 2023/01/01 10:00 OLD2\r\nK-a:2\r\n\x1a")
        << "a note whose name begins with this one's keeps its record";
    qrx::DeleteFileAt(Site("OUT.TXT"));
    // Without a new label the numbered import is dropped instead of renamed, and its old stamp is
    // still handed back.
    EXPECT_EQ(MergeRecordFile(Site("BASE.KSX").c_str(), Site("OUT.TXT").c_str(), "NOTE", 1, nullptr, &old), 0);
    EXPECT_EQ(old, "2023/01/01 10:00 OLD2");
    EXPECT_EQ(ReadFile(Site("OUT.TXT")),
              ":NOTEX 2023/01/01 10:00 X\r\nK-a:x\r\n:NOTE 2023/01/02 10:00 OLD\r\nK-a:1\r\n\x1a");

    // A stamp replaces the old one and stands last in its section; a stale
    // file at the name a work file would take first gives way, untouched.
    WriteFile(Site("BASE.KSX"),
              ":BASE:\r\n:NOTE:2023 01 01\r\nT-stamp:old\r\nK-a:1\r\n:NOTE 2023/01/01 10:00 L\r\n"
              "K-a:2\r\n\x1a");
    // The stale file gets exactly the name that the first queued part would give, so the rewrite
    // meets it at its first try and has to go on to the second.
    const std::string stale = qrx::WorkNameFor(Site("BASE.KSX"), ".~wr", "stalepart000");
    WriteFile(stale, std::string(500, 'Z'));
    qrx::SetWorkNamePartsForTest({"stalepart000", "freshpart000"});
    auto notePtr = Note();
    MNote& note = *notePtr;
    ASSERT_EQ(StampConfirmation(note, -1, "UID=a;"), 0);
    // The old T-stamp stood before K-a and the new one stands after it, so the line is removed and
    // written anew rather than changed in place. The import's section is left alone, because -1
    // means the individual record.
    EXPECT_EQ(ReadFile(Site("BASE.KSX")),
              ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:1\r\nT-stamp:UID=a;\r\n"
              ":NOTE 2023/01/01 10:00 L\r\nK-a:2\r\n\x1a");
    // Number 0 is the first import. The line break in the text becomes 0x1F; left as it was,
    // "T-check:1" would be read as a line of its own and set a check state.
    ASSERT_EQ(StampConfirmation(note, 0, "UID=b;\r\nT-check:1"), 0);
    EXPECT_EQ(ReadFile(Site("BASE.KSX")),
              ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:1\r\nT-stamp:UID=a;\r\n"
              ":NOTE 2023/01/01 10:00 L\r\nK-a:2\r\nT-stamp:UID=b;\x1fT-check:1\r\n\x1a")
        << "a stamp never adds a line";
    EXPECT_EQ(ReadFile(stale), std::string(500, 'Z'));
    EXPECT_EQ(StampConfirmation(*Note("NOTE", "NONE"), -1, "x"), -1) << "no record file";
}

TEST_F(RecordFile, CheckState) {
    WriteFile(Site("C.KSX"),
              ":NOTE:\r\n:NOTE 2023/01/01 10:00 L\r\nT-check:1\r\n:NOTE:2023 01 01\r\nK-a:1\r\n"
              "T-check:2\r\nT-check:x\r\n:NOTE:2024 01 01\r\nT-check:3\r\n\x1a");
    // The file header and the import with its value 1 are passed over. Within the section the
    // first T-check line counts, so the "x" after it does not matter, nor does the 3 in the later
    // section.
    EXPECT_EQ(ReadCheckState(Site("C.KSX").c_str(), "NOTE"), 2) << "the first individual section decides";
    // An unknown name and a missing file both give 0, so a caller cannot tell them from a note
    // whose state is 0.
    EXPECT_EQ(ReadCheckState(Site("C.KSX").c_str(), "OTHER"), 0);
    EXPECT_EQ(ReadCheckState(Site("NONE.KSX").c_str(), "NOTE"), 0);
}

TEST_F(RecordFile, OutsideBaseNamesNameNoFile) {
    qrx::testing::MessageBoxRecorder boxes;
    // The base name becomes part of a path and of a header line, so parents, separators, drive
    // letters, line breaks and the empty name are refused before any file is touched.
    for (const char* bad : {"..\\X", "a/b", "C:X", "", "..", "x\ny"}) {
        EXPECT_FALSE(IsPlainBaseName(bad)) << bad;
        auto notePtr = Note("NOTE", bad);
        MNote& note = *notePtr;
        Tkdats items = Items({Plain("a", "1")});
        EXPECT_EQ(SaveIndividualRecord(note, items), -1) << bad;
        EXPECT_EQ(ImportRecordIntoNote(0, note, items, "L", -1, nullptr), -1) << bad;
    }
    // The first character is the bytes 83 5C in code page 932. A search for a backslash byte by
    // byte would refuse this name, so the check has to step over whole characters.
    EXPECT_TRUE(IsPlainBaseName(qrx::SJ("ソ表"))) << "a trail byte 0x5C is no separator";
    // This is where "..\X" would lead from the site folder if it were simply put in front of the
    // extension.
    EXPECT_FALSE(qrx::FileExists("C:\\LIB\\X.KSX"));
}

}  // namespace

namespace {

// The old fixed buffers are limits no more: long sections, large common
// records, long cells and long header texts go through whole.
TEST_F(RecordFile, LimitsAreLiftedNeverOverrun) {
    std::string big = ":S\r\n";
    // Each line takes at least 66 bytes in the table: 5 for "K-k0" and its NUL, and 61 for the
    // value and its NUL. Over 5000 lines that is at least 330000 bytes, well past the 256000 asked
    // for below.
    for (int i = 0; i < 5000; ++i) big += "K-k" + std::to_string(i) + ":" + std::string(60, 'v') + "\r\n";
    WriteFile(Site("BIG.KYX"), big + "\x1a");
    RecordLineTable t;
    EXPECT_EQ(ReadRecordSectionInto(t, Site("BIG.KYX").c_str(), "S", -1), 5000);
    EXPECT_GT(t.text.size(), 256000u);
    EXPECT_STREQ(t.Key(4999), "k4999");

    // A common record of more than 256000 bytes is merged whole.
    VCnames names;
    names.emplace_back(-1, 0, "S");
    auto notePtr = Note();
    MNote& note = *notePtr;
    note.SetCommonRecords(1);
    Tkdats items = Items({Plain("k4999", "new", 0, 0), Table("T", {{"c", {std::string(10000, 'x'), "y"}}}, 0, 0)});
    WriteFile(Site("S.KYX"), big + "\x1a");
    ASSERT_EQ(SaveCommonRecords(note, items, names), 0);
    ASSERT_EQ(ReadRecordSectionInto(t, Site("S.KYX").c_str(), "S", -1), 5000 + 3) << "H, N and the block end";
    // The last of the old lines is replaced in its place and the first is unchanged, so the merge
    // has gone through the whole section in order.
    EXPECT_STREQ(t.Value(4999), "new");
    EXPECT_STREQ(t.Value(0), std::string(60, 'v').c_str());
    // The 10000-byte cell comes back whole.
    Tkdat back = Table("T", {{"c", {}}}, ITEM_LINKED, 0);
    // The table comes in with its column but no cells, flagged as linked and with group 0, so its
    // content can come only from the common record S.
    EXPECT_EQ(LoadTableItemFromRecord(note, back, nullptr, 0, 0, &names), 1);
    EXPECT_EQ(back.table.GetCell(0, 0, true), std::string(10000, 'x'));

    // A header text of 300 bytes is listed and found whole.
    const std::string label(280, 'L');
    WriteFile(Site("BASE.KSX"), ":BASE:\r\n:NOTE 2024/01/01 10:00 " + label + "\r\n\x1a");
    Tstrs list;
    ListRecordEntries(list, Site("BASE.KSX").c_str(), "NOTE");
    // The file has no individual record, yet the list has its row for it, so the import is at 1.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], qrx::SJ("[記録 : 2024/01/01]  ") + label);
}

// A damaged stamp with double-byte characters where the date ends or the
// comment begins lists no part of a character: the list shows only text.
TEST_F(RecordFile, ARecordListedFromADamagedStampCutsNoCharacter) {
    const std::string a = qrx::SJ("あ"), comment = qrx::SJ("見本の記録");
    // The date takes 10 bytes and the stamp with its time 16. In the first case byte 10 is the
    // first half of "あ", so the date must stop after 9 bytes; in the second, byte 16 is, so a
    // comment taken from a fixed place would begin with half a character.
    const struct {
        std::string stamp, date;
    } cases[] = {
        {"2024/03/0" + a + " 14:07", "2024/03/0"},
        {"2024/03/05 14:0" + a, "2024/03/05"},
        {"2024/03/05 14:07", "2024/03/05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qrx::Cp932ToUtf8(c.stamp));
        WriteFile(Site("BASE.KSX"), ":BASE:\r\n:NOTE " + c.stamp + " " + comment + "\r\n\x1a");
        Tstrs list;
        ListRecordEntries(list, Site("BASE.KSX").c_str(), "NOTE");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(qrx::IsValidCp932(list[1])) << qrx::Cp932ToUtf8(list[1]);
        // Searching backwards from position 0 can only match at the start, so this checks how the
        // row begins.
        EXPECT_EQ(list[1].rfind(qrx::SJ("[記録 : ") + c.date + "] ", 0), 0u) << qrx::Cp932ToUtf8(list[1]);
        // The row must still end in the whole comment: dropping the damaged part may not eat into
        // the text after it.
        EXPECT_EQ(list[1].substr(list[1].size() - comment.size()), comment);
    }
}

// A failed save leaves the memo marked unsaved.
TEST_F(RecordFile, AFailedIndividualSaveKeepsTheMemoChanged) {
    qrx::testing::MessageBoxRecorder boxes;
    WriteFile(Site("BASE.KSX"), ":BASE:\r\n:NOTE:2023 01 01\r\nK-a:1\r\n\x1a");
    auto notePtr = Note();
    MNote& note = *notePtr;
    note.memo = "m";
    note.state = MNOTE_MEMO_CHANGED;
    Tkdats items = Items({Plain("a", "2")});
    bool failedOnce = false;
    // The same note is used for all rounds, so the flag has to survive every failure in a row. The
    // loop ends with the first save that gets through, and only that one may clear it.
    for (int step = 1; step < 30; ++step) {
        FioFailWriteAfterForTest(step);
        const int r = SaveIndividualRecord(note, items);
        FioFailWriteAfterForTest(0);
        if (r == 0) break;
        failedOnce = true;
        EXPECT_TRUE(note.state & MNOTE_MEMO_CHANGED) << step;
    }
    EXPECT_TRUE(failedOnce);
    EXPECT_FALSE(note.state & MNOTE_MEMO_CHANGED);
}

}  // namespace

namespace {

// Names are found whatever their case, and a rewrite replaces the file
// that is there instead of making a second one.
TEST_F(RecordFile, NamesIgnoreCase) {
    // The file lies on disk in small letters while the note asks for BASE.KSX, so both the lookup
    // and the replacement have to find it under a name spelled differently.
    WriteFile(Site("base.ksx"), ":BASE:\r\n:NOTE:2023 01 01\r\nT-check:2\r\n\x1a");
    EXPECT_EQ(ReadCheckState(Site("BASE.KSX").c_str(), "NOTE"), 2);
    auto notePtr = Note();
    Tkdats items = Items({Plain("a", "1")});
    ASSERT_EQ(SaveIndividualRecord(*notePtr, items), 0);
    size_t files = 0;
    // Lists the folder through the host's own file system, where two names that differ only in
    // case can stand side by side. A lookup through the platform layer ignores case and would not
    // show a second file.
    for (const auto& e : std::filesystem::directory_iterator(qrx::ToLinuxPath(librarytest::kSite)))
        files += qrx::EqualsNoCase(e.path().filename().string(), "BASE.KSX") ? 1 : 0;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(ReadCheckState(Site("base.ksx").c_str(), "NOTE"), 2) << "the check state was carried over";
}

}  // namespace
