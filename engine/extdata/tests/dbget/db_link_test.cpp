// The link grammar, the column matching, the rebuilt link and the search
// state file of the import window.
#include "engine/extdata/dbget/db_link.h"

#include <gtest/gtest.h>

#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"

using qrx::SJ;

namespace {

class DbLinkTest : public extdata_test::ExtDataTest {};

TEST_F(DbLinkTest, GrammarByTable) {
    const std::string kanji = SJ("作業員表.csv");
    const std::string soFolder = SJ("C:\\データ\\表") + "\\a.csv";  // "表" ends in the byte 0x5C
    struct Case {
        std::string text;
        int mode;
        std::string path, base;
        bool overwrite;
        std::string rest;  // text from the pairs position on
    } cases[] = {
        {"", 2, "", "", false, ""},
        {"D+w.csv", 0, "C:\\SYS\\w.csv", "w.csv", false, ""},
        {"D-w.csv", 1, "C:\\SYS\\w.csv", "w.csv", false, ""},
        {"Dw.csv", 2, "C:\\SYS\\w.csv", "w.csv", false, ""},
        {"D+C:\\T\\w.csv", 0, "C:\\T\\w.csv", "w.csv", false, ""},
        {"D-C:\\T\\w.csv,=OVR,A=B", 1, "C:\\T\\w.csv", "w.csv", true, ",A=B"},
        {"D+w.csv,=X,=OVR", 0, "C:\\SYS\\w.csv", "w.csv", true, ""},
        {"D+w.csv,A=B,=OVR", 0, "C:\\SYS\\w.csv", "w.csv", false, ",A=B,=OVR"},
        {"D+w.csv,=ovr", 0, "C:\\SYS\\w.csv", "w.csv", false, ""},
        {"D+" + kanji, 0, "C:\\SYS\\" + kanji, kanji, false, ""},
        {"D+" + soFolder, 0, soFolder, "a.csv", false, ""},
        {"D+" + SJ("表.csv"), 0, "C:\\SYS\\" + SJ("表.csv"), SJ("表.csv"), false, ""},  // 0x5C is no folder
        {"X+w.csv", 2, "", "", false, ""},
    };
    for (const Case& c : cases) {
        DbLink link;
        ParseDbLink(c.text, link);
        EXPECT_EQ(link.openMode, c.mode) << c.text;
        EXPECT_EQ(link.path, c.path) << c.text;
        EXPECT_EQ(link.baseName, c.base) << c.text;
        EXPECT_EQ(link.overwrite, c.overwrite) << c.text;
        EXPECT_EQ(c.text.substr(std::min(link.pairsPos, c.text.size())), c.rest) << c.text;
    }
}

TEST_F(DbLinkTest, OverLongNamesAreRefusedNeverCut) {
    DbLink link;
    EXPECT_TRUE(ParseDbLink("D+" + std::string(261, 'a'), link));
    EXPECT_EQ(link.baseName.size(), 261u);
    EXPECT_FALSE(ParseDbLink("D+" + std::string(262, 'a') + ",A=B", link));
    EXPECT_EQ(link.openMode, 2);
    EXPECT_TRUE(link.path.empty());
    EXPECT_FALSE(ParseDbLink("D+w.csv,=" + std::string(262, 'O') + ",=OVR", link));
    EXPECT_TRUE(link.overwrite);
    // A name with a control byte or a lead byte without its trail is no file name.
    EXPECT_FALSE(ParseDbLink(std::string("D+w\0x.csv", 10), link));
    EXPECT_TRUE(link.path.empty());
    EXPECT_FALSE(ParseDbLink("D+w.c\x83", link));
    EXPECT_EQ(link.openMode, 2);

    const std::string name31(31, 'c'), name32(32, 'c');
    auto pairs = ReadDbLinkPairs("," + name31 + "=" + name31 + "," + name32 + "=x,y=" + name32 + ",a=b", 0);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].column, name31);
    EXPECT_EQ(pairs[1].column, "a");
}

TEST_F(DbLinkTest, PairsEndAtATrailingCommaOrAPairWithoutEquals) {
    const std::string nameWithEq = SJ("ソ") + "=";  // "ソ" ends in 0x83 0x5C, no stop byte
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {"", {}},
        {",A=B,C=D", {{"A", "B"}, {"C", "D"}}},
        {",A=B,", {{"A", "B"}}},
        {",A=B,CD,E=F", {{"A", "B"}}},
        {",A=", {{"A", ""}}},
        {"," + SJ("氏名") + "=" + SJ("作業員"), {{SJ("氏名"), SJ("作業員")}}},
        {"," + nameWithEq + "x", {{SJ("ソ"), "x"}}},
    };
    for (const Case& c : cases) {
        auto pairs = ReadDbLinkPairs(c.text, 0);
        ASSERT_EQ(pairs.size(), c.pairs.size()) << c.text;
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].column, c.pairs[i].first);
            EXPECT_EQ(pairs[i].item, c.pairs[i].second);
        }
    }
}

TEST_F(DbLinkTest, MatchColumnsSameNamesThenPairs) {
    const CsvRecord header = {"ID", SJ("氏名"), SJ("会社"), SJ("氏名")};
    Nstrs items = {{SJ("氏名"), -1}, {"", -1}, {SJ("所属"), -1}, {"ID", -1}, {"X", 7}};
    std::vector<uint8_t> marks;
    // The pair overrides the same-name link of "ID"; pairs naming a column
    // or an entry that does not exist change nothing.
    const std::vector<DbLinkPair> pairs = {{SJ("会社"), SJ("所属")}, {SJ("会社"), "ID"}, {"Q", "X"}, {"ID", "none"}};
    EXPECT_EQ(MatchDbColumns(header, items, pairs, marks), 4);
    EXPECT_EQ(items[0].number, 1);  // the first column of that name
    EXPECT_EQ(items[1].number, -1);
    EXPECT_EQ(items[2].number, 2);
    EXPECT_EQ(items[3].number, 2);
    EXPECT_EQ(items[4].number, 7);  // kept; beyond the header, so no mark
    EXPECT_EQ(marks, (std::vector<uint8_t>{0, 1, 1, 0}));
}

TEST_F(DbLinkTest, RebuiltLink) {
    const CsvRecord header = {"ID", SJ("氏名"), SJ("会社")};
    Nstrs none = {{"ID", -1}};
    EXPECT_EQ(RebuildDbLink("C:\\T\\w.csv", true, none, header), "");
    Nstrs items = {{"ID", 0}, {SJ("所属"), 2}, {"", -1}, {SJ("名"), 1}};
    EXPECT_EQ(RebuildDbLink("C:\\T\\w.csv", false, items, header),
              "D+w.csv," + SJ("会社") + "=" + SJ("所属") + "," + SJ("氏名") + "=" + SJ("名"));
    EXPECT_EQ(RebuildDbLink("w.csv", true, items, header).substr(0, 12), "D+w.csv,=OVR");

    // A pair the grammar cannot carry is left out: an empty column name
    // would read back as an option, a comma would end the pair.
    const CsvRecord odd = {"", "a,b", "c"};
    Nstrs oddItems = {{"OVR", 0}, {"x", 1}, {"y,z", 2}};
    EXPECT_EQ(RebuildDbLink("w.csv", false, oddItems, odd), "D+w.csv");

    // Read back, the rebuilt link gives the same links.
    const std::string link = RebuildDbLink("C:\\T\\w.csv", true, items, header);
    DbLink parsed;
    ASSERT_TRUE(ParseDbLink(link, parsed));
    EXPECT_TRUE(parsed.overwrite);
    Nstrs again = {{"ID", -1}, {SJ("所属"), -1}, {"", -1}, {SJ("名"), -1}};
    std::vector<uint8_t> marks;
    MatchDbColumns(header, again, ReadDbLinkPairs(link, parsed.pairsPos), marks);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(again[i].number, items[i].number) << i;
}

TEST_F(DbLinkTest, SearchStateRoundTripAndLimits) {
    const std::string csv = "C:\\SYS\\w.csv";
    EXPECT_EQ(SearchStatePath(csv), "C:\\SYS\\w.KSC");
    const Nstrs conds = {{SJ("山田"), 1}, {"", 2}, {"a,b", 3}};
    ASSERT_TRUE(SaveSearchState(csv, conds, 0));
    std::string raw = ReadFile("C:\\SYS\\w.KSC");
    EXPECT_EQ(raw, "0\n" + SJ("山田") + ",1\na,b,3\n");
    Nstrs back;
    int substring = 5;
    LoadSearchState(csv, back, substring);
    EXPECT_EQ(substring, 0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].text, "a,b");  // restored whole
    EXPECT_EQ(back[1].number, 3);

    WriteFile("C:\\SYS\\w.KSC", "1\nx,201\ny,200\nnocomma\nz,-1\nw,abc\n");
    LoadSearchState(csv, back, substring);
    EXPECT_EQ(substring, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "y");

    // No conditions: the file goes and none is written.
    ASSERT_TRUE(SaveSearchState(csv, {{"", 1}}, 1));
    EXPECT_FALSE(Exists("C:\\SYS\\w.KSC"));
    LoadSearchState(csv, back, substring);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(substring, 1);
}

TEST_F(DbLinkTest, SearchStateThatCannotBeWritten) {
    EXPECT_FALSE(SaveSearchState("C:\\NOFOLDER\\w.csv", {{"a", 0}}, 1));
    // A new state that cannot be written leaves the old one as it was.
    WriteFile("C:\\SYS\\w.KSC", "1\nold,1\n");
    // Every name a work file could take is in the way.
    qrx::SetWorkNamePartsForTest({"blockedpart0"});
    WriteFile(qrx::WorkNameFor("C:\\SYS\\w.KSC", ".~wr", "blockedpart0") + "\\in the way", "");
    EXPECT_FALSE(SaveSearchState("C:\\SYS\\w.csv", {{"new", 2}}, 0));
    EXPECT_FALSE(WriteSearchStateText("C:\\SYS\\w.csv", "0\n"));
    EXPECT_EQ(ReadFile("C:\\SYS\\w.KSC"), "1\nold,1\n");
}

}  // namespace
