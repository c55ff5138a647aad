// Entry items from record files: the whole note, one imported record, a
// table item back from its record, and resetting items.
#include "engine/library/records/record_load.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/library/names/vcname.h"
#include "engine/library/open_library.h"
#include "engine/library/records/record_file.h"
#include "engine/library/tests/library_fixture.h"

namespace {

using librarytest::Items;
using librarytest::Plain;
using librarytest::Table;

// Each test starts from the same two record files. BASE.KSX holds an imported record and the
// note's own record under NOTE, with different values for the same keys, so a result tells which
// of the two was read. REC.KYX supplies the linked items. A test builds its items, calls a loader
// and then checks contents and flags.
class RecordLoad : public librarytest::LibraryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        note = std::make_unique<MNote>("NOTE", nullptr);
        note->SetArchivePath("BASE");
        // Makes the note's common list {0}, one index to go with the single REC entry in names.
        note->SetCommonRecords(1);
        names.emplace_back(-1, 0, "REC");
        // The imported record's headline has a blank after NOTE, the own record's a colon. Key a
        // is "imported" in the first and "ind" in the second, stamp is S2 and S1. The byte 0x01
        // separates the cells of a column, so N-c1 holds p and q.
        WriteFile(Site("BASE.KSX"),
                  ":BASE:\r\n"
                  ":NOTE 2024/01/02 10:00 L\r\nK-a:imported\r\nK-" +
                      qrx::SJ("工事名") +
                      ":x\r\nT-stamp:S2\r\nK-//PARA:p1\r\n"
                      ":NOTE:2024 01 01\r\nM-:the memo\r\nK-a:ind\r\nK-init:\x02\r\n"
                      "H-T:\r\nN-c1:p\x01q\r\nN-zz:9\r\n--:\r\nH-E:\r\nN-other:1\r\n--:\r\n"
                      "T-check:2\r\nT-stamp:S1\r\n\x1a");
        // A hex escape takes in every hex digit that follows it, so the text after \x01 must not
        // begin with 0-9 or a-f; r1 is fine here.
        WriteFile(Site("REC.KYX"), ":REC:\r\nK-lnk:common\r\nH-LT:\r\nN-c:r0\x01r1\x01r2\r\n--:\r\n\x1a");
    }
    Tkdats Document() {
        Tkdat init = Plain("init", "own", 0);
        init.initial = "first";
        Tkdat missing = Plain("missing", "kept", 0);
        missing.initial = "start";
        Tkdat table = Table("T", {{"c1", {"old"}}, {"c2", {"old"}}});
        table.table.columns[1].initials = {"i0", "i1"};
        Tkdat empty = Table("E", {{"c", {"old"}}});
        // The tests address these items by position, so the order matters: 0 a, 1 init, 2 missing,
        // 3 T, 4 E, 5 prot, 6 hid, 7 lnk, 8 the construction name. Add new items at the end.
        return Items({Plain("a", "old"), init, missing, table, empty, Plain("prot", "p", ITEM_PROTECTED),
                      Plain("hid", "h", ITEM_NOT_ENTRY), Plain("lnk", "l", ITEM_LINKED, 0),
                      Plain(qrx::SJ("工事名"), "site")});
    }
    std::unique_ptr<MNote> note;
    VCnames names;
};

TEST_F(RecordLoad, WholeNote) {
    Tkdats items = Document();
    // Set beforehand so that the check at the end proves that loading clears the flag.
    note->state = MNOTE_MEMO_CHANGED;
    ASSERT_EQ(LoadRecordIntoItems(*note, items, 0, nullptr, 0, false, names), 0);
    struct Want {
        const char* name;
        const char* content;
        // False for a and lnk, whose lines carry a plain value. True for init, whose line holds
        // only 0x02 and which gets its initial value, and for missing and prot, which have no
        // line; prot has no initial value either and ends up empty.
        bool asLoaded;
    } want[] = {
        {"a", "ind", false}, {"init", "first", true}, {"missing", "start", true},
        {"prot", "", true},  {"hid", "h", true},      {"lnk", "common", false},
    };
    for (const Want& w : want) {
        const Tkdat* k = nullptr;
        for (const Tkdat& i : items.items)
            if (i.name == w.name) k = &i;
        // Stops the test before k is dereferenced when no item has the wanted name.
        ASSERT_TRUE(k) << w.name;
        EXPECT_EQ(k->content, w.content) << w.name;
        EXPECT_EQ((k->flags & ITEM_AS_LOADED) != 0, w.asLoaded) << w.name;
        EXPECT_FALSE(k->flags & ITEM_CHANGED) << w.name;
    }
    // The table takes its N lines; a column without a line is emptied; the
    // H line present but naming no column leaves all columns empty.
    EXPECT_EQ(items.items[3].table.columns[0].cells, (TstrsLarge{"p", "q"}));
    // Column c2 has the initial values i0 and i1, yet a whole-note load does not fall back on
    // them.
    EXPECT_TRUE(items.items[3].table.columns[1].cells.empty());
    EXPECT_TRUE(items.items[4].table.columns[0].cells.empty());
    EXPECT_EQ(note->memo, "the memo");
    EXPECT_EQ(note->state & MNOTE_MEMO_CHANGED, 0);
    std::string v;
    EXPECT_TRUE(RecordKeyValues().Find("check", v));
    EXPECT_EQ(v, "2");
    EXPECT_TRUE(RecordKeyValues().Find("stamp", v));
    // Both records have a stamp line; S1 shows that the own record's value is the one kept.
    EXPECT_EQ(v, "S1");
}

TEST_F(RecordLoad, MarkedSelectionAndFolder) {
    Tkdats items = Document();
    // Selection 1 without a mark loads item itemIndex only; a passed folder marks it changed.
    ASSERT_EQ(LoadRecordIntoItems(*note, items, 1, librarytest::kSite, 0, false, names), 0);
    EXPECT_EQ(items.items[0].content, "ind");
    EXPECT_TRUE(items.items[0].flags & ITEM_CHANGED);
    // A whole-note load would have turned this item into "start"; "kept" shows that only item 0
    // was touched.
    EXPECT_EQ(items.items[2].content, "kept");
    // A protected item chosen by index loads nothing.
    Tkdats again = Document();
    ASSERT_EQ(LoadRecordIntoItems(*note, again, 1, nullptr, 5, false, names), 0);
    EXPECT_EQ(again.items[0].content, "old");
    // Selection 2 marks every loaded item and skips protected ones.
    Tkdats all = Document();
    ASSERT_EQ(LoadRecordIntoItems(*note, all, 2, nullptr, 0, false, names), 0);
    EXPECT_TRUE(all.items[0].flags & ITEM_MARKED);
    // Selection 0 empties this same item, so protection counts only for the narrower selections.
    EXPECT_EQ(all.items[5].content, "p");
    EXPECT_FALSE(all.items[5].flags & ITEM_MARKED);
}

TEST_F(RecordLoad, LinkedItemsLoadFromTheirCommonRecord) {
    // Linked items that are entry items load from the common record file.
    Tkdats items = Items({Plain("lnk", "l", ITEM_LINKED, 0), Table("LT", {{"c", {}}}, ITEM_LINKED, 0)});
    ASSERT_EQ(LoadRecordIntoItems(*note, items, 0, nullptr, 0, false, names), 0);
    // BASE.KSX has no line for lnk or LT, so both values can only come from REC.KYX. The column of
    // LT starts without cells and grows to the three pieces of its line.
    EXPECT_EQ(items.items[0].content, "common");
    EXPECT_EQ(items.items[1].table.columns[0].cells, (TstrsLarge{"r0", "r1", "r2"}));
}

TEST_F(RecordLoad, ImportedRecordLeavesItemsWithoutALine) {
    Tkdats items = Document();
    ASSERT_EQ(ReadKsxRecord(*note, items, 0, 0, nullptr), 0);
    EXPECT_EQ(items.items[0].content, "imported");
    EXPECT_TRUE(items.items[0].flags & ITEM_MARKED);
    EXPECT_TRUE(items.items[0].flags & ITEM_CHANGED);
    EXPECT_EQ(items.items[2].content, "kept") << "no line: unchanged";
    EXPECT_EQ(items.items[8].content, "site") << "the construction name is never loaded";
    std::string para = "x", stamp;
    // The blank at the end of the section name picks the imported headline; the //PARA line of
    // that record comes back through para.
    ASSERT_EQ(LoadRecordSection(1, items, Site("BASE.KSX").c_str(), "NOTE ", 0, &para), 0);
    EXPECT_EQ(para, "p1");
    EXPECT_TRUE(RecordKeyValues().Find("stamp", stamp));
    EXPECT_EQ(stamp, "S2");
    // Item a was marked and changed by the import above, so this shows that loading a section
    // clears these flags.
    for (const Tkdat& k : items.items) EXPECT_FALSE(k.flags & (ITEM_MARKED | ITEM_CHANGED | ITEM_WORKING)) << k.name;
    // The own record has no //PARA line, so the p1 left in para must be replaced by an empty text.
    ASSERT_EQ(LoadRecordSection(0, items, Site("BASE.KSX").c_str(), "NOTE", -1, &para), 0);
    EXPECT_EQ(para, "");
}

TEST_F(RecordLoad, TableItemBackFromItsRecord) {
    Tkdats items = Document();
    Tkdat& t = items.items[3];
    t.table.columns[0].cells = {"x", "y", "z"};
    t.table.columns[0].initials = {"I0", "I1", "I2"};
    t.table.SetCell(1, 1, "w", false);
    struct Case {
        int column, row;
        const char* cell;
    } cells[] = {{0, 1, "q"}, {0, 2, ""}, {1, 1, ""}};
    // Without a mask only the addressed cell changes, and initial values are not used: row 2 lies
    // past the pieces p and q and becomes empty despite I2, and column 1 has no line at all.
    for (const Case& c : cells) {
        EXPECT_EQ(LoadTableItemFromRecord(*note, t, nullptr, c.column, c.row), 1);
        EXPECT_EQ(t.table.GetCell(c.column, c.row, true), c.cell) << c.column << "," << c.row;
    }
    EXPECT_TRUE(t.flags & ITEM_CHANGED);
    // Masked rows: a row past the pieces gets its initial value.
    t.table.columns[0].cells = {"x", "y", "z"};
    std::vector<uint8_t> mask = {0, 1, 1};
    // The mask picks the rows, not the row argument: row 0 is passed but keeps x, row 1 gets q and
    // row 2 gets I2.
    EXPECT_EQ(LoadTableItemFromRecord(*note, t, &mask, 0, 0), 1);
    EXPECT_EQ(t.table.columns[0].cells, (TstrsLarge{"x", "q", "I2"}));
    Tkdat absent = Table("nosuch", {{"c", {"v"}}});
    // The record has no H line for this table, so the answer is 0 and the cells stay as they were.
    EXPECT_EQ(LoadTableItemFromRecord(*note, absent, nullptr, 0, 0), 0);
    EXPECT_EQ(absent.table.columns[0].cells, TstrsLarge{"v"});

    // A linked item needs a names list: without one the answer is 0.
    Tkdat linked = Table("LT", {{"c", {"a", "b"}}}, ITEM_LINKED, 0);
    // Clears the open document's names, which would otherwise serve as the list when none is
    // passed.
    ResetOpenLibrary();
    EXPECT_EQ(LoadTableItemFromRecord(*note, linked, nullptr, 0, 1), 0);
    EXPECT_EQ(LoadTableItemFromRecord(*note, linked, nullptr, 0, 1, &names), 1);
    EXPECT_EQ(linked.table.columns[0].cells, (TstrsLarge{"a", "r1"}));
    CurrentCommonNames() = names;
    linked.table.columns[0].cells = {"a", "b", "c"};
    EXPECT_EQ(LoadTableItemFromRecord(*note, linked, nullptr, 0, 2), 1) << "the open document's list";
    EXPECT_EQ(linked.table.columns[0].cells, (TstrsLarge{"a", "b", "r2"}));
    // Drops the names set above so that they do not reach later tests.
    ResetOpenLibrary();
}

TEST_F(RecordLoad, ResetItemValuesByTable) {
    struct Case {
        // A which of -1 resets the unprotected entry items and -2 the protected ones as well.
        // toInitial 0 empties an item instead of giving it its initial value.
        int toInitial, which, byIndex;
        const char* a;     // content of item a afterwards
        const char* prot;  // of the protected item
        bool aMarked;
    } cases[] = {
        {1, -1, 0, "A0", "p", true}, {1, -2, 0, "A0", "P0", true}, {0, -1, 0, "", "p", true},
        {1, 1, 0, "a", "p", false},  {1, 0, 1, "A0", "p", true},
    };
    for (const Case& c : cases) {
        Tkdat a = Plain("a", "a");
        a.initial = "A0";
        Tkdat b = Plain("b", "b");
        Tkdat prot = Plain("prot", "p", ITEM_PROTECTED);
        prot.initial = "P0";
        Tkdats items = Items({a, b, prot, Plain("hid", "h", ITEM_NOT_ENTRY)});
        ResetItemValues(items, c.toInitial, c.which, c.byIndex);
        EXPECT_EQ(items.items[0].content, c.a) << c.which;
        EXPECT_EQ(items.items[2].content, c.prot) << c.which;
        EXPECT_EQ((items.items[0].flags & ITEM_MARKED) != 0, c.aMarked) << c.which;
        // An item that is not for entry keeps its content in every case, even with -2.
        EXPECT_EQ(items.items[3].content, "h");
        EXPECT_FALSE(items.items[3].flags & ITEM_MARKED) << "only reset items are marked";
    }
}

}  // namespace
