// Text values (0x0801) and attribute lists (0x0B01): their grammars, the
// text the rewriter builds, and applying them to items and figures.
#include <gtest/gtest.h>

#include <functional>

#include "engine/document/figures/fig_command.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"

namespace {

using namespace rewrite_test;

// Texts of the tests hold no NUL.
std::string S(const char* text) { return text; }

// The value goes in as the present content; the item gets no initial value.
Tkdat Plain(const char* name, const char* value, int32_t flags = 0) {
    Tkdat k;
    k.name = name;
    k.content = value;
    k.flags = flags;
    return k;
}

// A table item with displayed columns, each with its cells.
Tkdat Table(const char* name, const std::vector<std::pair<const char*, std::vector<std::string>>>& cols,
            int32_t flags = 0) {
    Tkdat k;
    k.name = name;
    // The table flag is always set, and the flags passed in come on top of it.
    k.flags = ITEM_TABLE | flags;
    for (size_t i = 0; i < cols.size(); ++i) {
        Tarry c;
        c.name = cols[i].first;
        for (const std::string& cell : cols[i].second) c.cells.Add(cell);
        k.table.columns.push_back(std::move(c));
        // Lists every column as displayed, in the order given. A test that wants a hidden column
        // replaces the order afterwards.
        k.table.order.push_back(uint16_t(i));
    }
    return k;
}

// Copies the cells out for comparing. A column that is not found gives an empty list, so it looks
// the same as a column without cells.
std::vector<std::string> Cells(const Tkdat& k, int column) {
    const Tarry* c = k.table.Column(column, true);
    return c ? std::vector<std::string>(c->cells.begin(), c->cells.end()) : std::vector<std::string>{};
}

using RewriteAdText = RewriteTest;

TEST_F(RewriteAdText, TextValuesGrammar) {
    const std::string sj = qrx::SJ("値");
    struct Case {
        const char* what;
        std::string text;
        std::vector<AdTxtEntry> expected;
    };
    // An entry is a name, 0x01, a value and 0x01. For a table column the second part is the
    // column's name and 0x02, then each cell closed by 0x02, then 0x01; two 0x02 in a row are thus
    // an empty cell. An entry cut short or closed by the wrong byte is dropped, while those before
    // it stay. The literals are split because a letter from a to f or a digit after an escape
    // would be read as part of it.
    const Case cases[] = {
        {"value entry", S("a\x01v\x01"), {{"a", "v", false, {}}}},
        {"two entries",
         S("a\x01"
           "1\x01"
           "b\x01\x01"),
         {{"a", "1", false, {}}, {"b", "", false, {}}}},
        {"column entry",
         S("t\x01"
           "c\x02x\x02\x02y\x02\x01"),
         {{"t", "c", true, {"x", "", "y"}}}},
        {"column without cells",
         S("t\x01"
           "c\x02\x01"),
         {{"t", "c", true, {}}}},
        {"double-byte value", "a\x01" + sj + "\x01", {{"a", sj, false, {}}}},
        {"value without its end",
         S("a\x01"
           "1\x01"
           "b\x01v"),
         {{"a", "1", false, {}}}},
        {"cells without their end",
         S("a\x01"
           "1\x01t\x01"
           "c\x02x\x02y"),
         {{"a", "1", false, {}}}},
        {"cell closed by the wrong byte",
         S("t\x01"
           "c\x02x\x01"),
         {}},
        {"name ended by a cell mark", S("a\x02v\x01"), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AdTxtEntry> got;
        ParseAdTxtText(c.text, got);
        // Asserted, since the loop below uses the same index for both lists.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name);
            EXPECT_EQ(got[i].value, c.expected[i].value);
            EXPECT_EQ(got[i].column, c.expected[i].column);
            EXPECT_EQ(got[i].cells, c.expected[i].cells);
        }
    }
}

TEST_F(RewriteAdText, ValuesAreCutToTheirArea) {
    const std::string sj = qrx::SJ("値");
    struct Case {
        std::string value;
        size_t kept;
    };
    // At most 14999 bytes are kept. In the last case 14998 bytes and a two-byte character make
    // 15000; cutting at 14999 would leave half a character, so both its bytes go and 14998 remain.
    const Case cases[] = {
        {std::string(14999, 'x'), 14999},
        {std::string(15000, 'x'), 14999},
        {std::string(20000, 'x'), 14999},
        // A double-byte character across the limit goes whole.
        {std::string(14998, 'x') + sj, 14998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.size());
        std::vector<AdTxtEntry> got;
        // The same value is given once as an item's value and once as a table cell, as the limit
        // holds for both. The rest of an overlong value is skipped up to its separator, or the
        // second entry would not be found.
        ParseAdTxtText("a\x01" + c.value + "\x01" +
                           "t\x01"
                           "c\x02" +
                           c.value + "\x02\x01",
                       got);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].value, c.value.substr(0, c.kept));
        ASSERT_EQ(got[1].cells.size(), 1u);
        EXPECT_EQ(got[1].cells[0], c.value.substr(0, c.kept));

        Tkdats items(0, 0, 5);
        items.items.push_back(Plain("a", "", ITEM_CHANGED));
        items.items[0].content = c.value;
        // Building the text cuts in the same way as parsing it.
        EXPECT_EQ(BuildAdTxtText(items), "a\x01" + c.value.substr(0, c.kept) + "\x01");
    }
}

TEST_F(RewriteAdText, AttributeListGrammar) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<TADITEM> expected;
    };
    // An entry is the target, 0x02, a key, 0x02, a value and 0x02. The target is an item,
    // optionally followed by 0x01 and a column, and then by 0x01 and a row. Without a row the
    // number is -1. A star means every item, so a column or row given with it has no meaning and
    // is dropped. An unfinished entry at the end is lost, but not the ones before it.
    const Case cases[] = {
        {"item", S("i\x02K\x02V\x02"), {{"i", "", -1, "K", "V"}}},
        {"column",
         S("i\x01"
           "c\x02K\x02V\x02"),
         {{"i", "c", -1, "K", "V"}}},
        {"column and row",
         S("i\x01"
           "c\x01"
           "12\x02K\x02V\x02"),
         {{"i", "c", 12, "K", "V"}}},
        {"every item: column and row dropped",
         S("*\x01"
           "c\x01"
           "3\x02K\x02"
           "0\x02"),
         {{"*", "", -1, "K", "0"}}},
        {"empty value", S("i\x02K\x02\x02"), {{"i", "", -1, "K", ""}}},
        {"two entries",
         S("a\x02K\x02"
           "1\x02"
           "b\x02L\x02"
           "2\x02"),
         {{"a", "", -1, "K", "1"}, {"b", "", -1, "L", "2"}}},
        {"value without its end",
         S("a\x02K\x02"
           "1\x02"
           "b\x02L\x02"
           "2"),
         {{"a", "", -1, "K", "1"}}},
        {"key only", S("a\x02K"), {}},
        {"row without its end",
         S("a\x01"
           "c\x01"
           "5"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TADITEM> got;
        ParseAdAtrText(c.text, got);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].item, c.expected[i].item);
            EXPECT_EQ(got[i].column, c.expected[i].column);
            EXPECT_EQ(got[i].row, c.expected[i].row);
            EXPECT_EQ(got[i].key, c.expected[i].key);
            EXPECT_EQ(got[i].value, c.expected[i].value);
        }
    }
    // Each part holds 199 bytes.
    std::vector<TADITEM> got;
    // The item is one byte too long, the key just fits and the value is far too long. The surplus
    // is passed over up to the separator, so a long item does not spill into the key.
    ParseAdAtrText(std::string(200, 'i') + "\x02" + std::string(199, 'k') + "\x02" + std::string(300, 'v') + "\x02",
                   got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].item, std::string(199, 'i'));
    EXPECT_EQ(got[0].key, std::string(199, 'k'));
    EXPECT_EQ(got[0].value, std::string(199, 'v'));
}

TEST_F(RewriteAdText, TheChangedItemsMakeTheValuesText) {
    // Only entries that are marked changed, are not as loaded and can be filled in belong in the
    // text; the items here fail these conditions one at a time.
    Tkdats items(0, 0, 5);
    items.items.push_back(Plain("unchanged", "u"));
    items.items.push_back(Plain("changed", "c", ITEM_CHANGED));
    items.items.push_back(Plain("as loaded", "l", ITEM_CHANGED | ITEM_AS_LOADED));
    items.items.push_back(Plain("divider", "d", ITEM_CHANGED | ITEM_NOT_ENTRY));
    // The two bytes are the separators of the format and would end the value early, so they are
    // left out: x, y and z close up to xyz.
    items.items.push_back(Plain("separators", "x\x01y\x02z", ITEM_CHANGED));
    Tkdat t = Table("t", {{"c1", {"a", "", "b"}}, {"c2", {}}, {"hidden", {"h"}}}, ITEM_CHANGED);
    t.table.order = {1, 0};  // the third column is not displayed
    items.items.push_back(t);
    // Each displayed column makes an entry of its own that repeats the table's name, in display
    // order, so c2 comes before c1. A column without cells is still written, which tells the
    // receiver that it is empty.
    EXPECT_EQ(BuildAdTxtText(items), S("changed\x01"
                                       "c\x01"
                                       "separators\x01xyz\x01"
                                       "t\x01"
                                       "c2\x02\x01"
                                       "t\x01"
                                       "c1\x02"
                                       "a\x02\x02"
                                       "b\x02\x01"));
    for (Tkdat& k : items.items) k.flags &= ~ITEM_CHANGED;
    EXPECT_EQ(BuildAdTxtText(items), "");
}

TEST_F(RewriteAdText, ApplyingValues) {
    const std::string site = qrx::SJ("工事名");
    // Makes new items for each case, because applying the values changes them.
    auto fresh = [] {
        Tkdats items(0, 0, 5);
        items.items.push_back(Plain("p", "old", ITEM_AS_LOADED));
        items.items.push_back(Plain("locked", "old", ITEM_PROTECTED | ITEM_AS_LOADED));
        items.items.push_back(Plain("x", "old", ITEM_NOT_ENTRY));
        Tkdat t = Table("t", {{"c", {"1", "2"}}, {"lock", {"9"}}, {"rows", {"9"}}}, ITEM_AS_LOADED);
        // Two columns carry the flag, but only the second of them also has a row list. The
        // difference decides what a restricted run does with them.
        t.table.columns[1].flags = COL_RESETS;
        t.table.columns[2].flags = COL_RESETS;
        t.table.columns[2].rowList = {0};
        items.items.push_back(t);
        return items;
    };
    std::vector<TADTXT> list(1);
    // Two of the names are no items: the site name goes to the package's SiteName, and the value
    // of SYSTEMATTR is parsed into its box types.
    list[0].text = "p\x01new\x01locked\x01new\x01x\x01new\x01" + site + "\x01" + qrx::SJ("見本工事") +
                   "\x01SYSTEMATTR\x01TB_TYPE=1\nRB_TYPE=2\x01"
                   "t\x01"
                   "c\x02"
                   "a\x02"
                   "b\x02"
                   "c\x02\x01"
                   "t\x01lock\x02"
                   "L\x02\x01"
                   "t\x01rows\x02R\x02\x01";
    struct Case {
        bool restricted;
        const char* locked;
        std::vector<std::string> lockColumn;
        const char* siteName;
    };
    // Unrestricted, protected items and columns take the new values too. Restricted, the protected
    // item and the flagged column without a row list keep theirs, and the site name is not taken
    // over. The box types are set either way.
    const Case cases[] = {
        {false, "new", {"L"}, "見本工事"},
        {true, "old", {"9"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restricted);
        // Both belong to the shared package state, so the first case's values would otherwise make
        // the second pass or fail wrongly.
        Package().SiteName.clear();
        Package().BoxTypes = BoxTypePair{};
        Tkdats items = fresh();
        ApplyAdTxtValues(list, items, c.restricted);
        EXPECT_EQ(items.items[0].content, "new");
        // An item that was given a value no longer counts as loaded; the table is treated the same
        // way.
        EXPECT_EQ(items.items[0].flags & ITEM_AS_LOADED, 0);
        EXPECT_EQ(items.items[1].content, c.locked);
        // An item that cannot be filled in keeps its content even when the run is not restricted.
        EXPECT_EQ(items.items[2].content, "old");
        // The cells are replaced as a whole, so the column grows from two to three.
        EXPECT_EQ(Cells(items.items[3], 0), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(Cells(items.items[3], 1), c.lockColumn);
        // A protected column with a row list takes the values all the same.
        EXPECT_EQ(Cells(items.items[3], 2), std::vector<std::string>{"R"});
        EXPECT_EQ(items.items[3].flags & ITEM_AS_LOADED, 0);
        EXPECT_EQ(Package().SiteName, qrx::SJ(c.siteName));
        EXPECT_EQ(Package().BoxTypes.tbType, 1);
        EXPECT_EQ(Package().BoxTypes.rbType, 2);
    }
}

TEST_F(RewriteAdText, ProtectingAndFreeingItemsColumnsAndRows) {
    // Starts with b protected and with row 7 in the list of column c2, so that both setting and
    // clearing can be seen.
    auto fresh = [] {
        Tkdats items(0, 0, 5);
        items.items.push_back(Plain("a", ""));
        items.items.push_back(Plain("b", "", ITEM_PROTECTED));
        items.items.push_back(Plain("x", "", ITEM_NOT_ENTRY));
        Tkdat t = Table("t", {{"c1", {}}, {"c2", {}}});
        t.table.columns[1].rowList = {7};
        items.items.push_back(t);
        return items;
    };
    // Reduces the items to six numbers: the protection of the four items, then the flag of the
    // table's two columns. It relies on the table being the fourth item.
    auto flags = [](const Tkdats& items) {
        std::vector<int32_t> f;
        for (const Tkdat& k : items.items) f.push_back(k.flags & (ITEM_PROTECTED));
        f.push_back(items.items[3].table.columns[0].flags & COL_RESETS);
        f.push_back(items.items[3].table.columns[1].flags & COL_RESETS);
        return f;
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> flags;  // a, b, x, t; then columns c1, c2
        std::vector<uint16_t> c2Rows;
    };
    // Also used for the two column places, where COL_RESETS is meant, so the expected lists hold
    // only while both flags have the same value.
    const int P = ITEM_PROTECTED;
    // Protecting a table takes its columns along, and a star takes every item except the divider
    // x. Naming a row marks its column and adds the row to the list, so 7 becomes 7, 3. Row 99999
    // still marks the column but is not added. Freeing clears the flags and leaves the row lists
    // as they are.
    const Case cases[] = {
        {"protect an item",
         S("a\x02"
           "DESLOCK\x02"
           "1\x02"),
         {P, P, 0, 0, 0, 0},
         {7}},
        {"free an item",
         S("b\x02"
           "DESLOCK\x02"
           "0\x02"),
         {0, 0, 0, 0, 0, 0},
         {7}},
        {"other keys change nothing",
         S("a\x02"
           "FCOL\x02"
           "1\x02"),
         {0, P, 0, 0, 0, 0},
         {7}},
        {"a whole table",
         S("t\x02"
           "DESLOCK\x02"
           "1\x02"),
         {0, P, 0, P, P, P},
         {7}},
        {"a column and a row",
         S("t\x01"
           "c2\x01"
           "3\x02"
           "DESLOCK\x02"
           "1\x02"),
         {0, P, 0, 0, 0, P},
         {7, 3}},
        {"a row past a column's rows",
         S("t\x01"
           "c2\x01"
           "99999\x02"
           "DESLOCK\x02"
           "1\x02"),
         {0, P, 0, 0, 0, P},
         {7}},
        {"every item",
         S("*\x02"
           "DESLOCK\x02"
           "1\x02"),
         {P, P, 0, P, P, P},
         {7}},
        {"every item freed keeps the row lists",
         S("*\x02"
           "DESLOCK\x02"
           "0\x02"),
         {0, 0, 0, 0, 0, 0},
         {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tkdats items = fresh();
        std::vector<TADITEM> list;
        // Goes through the parser instead of building entries by hand, so the cases also cover how
        // column and row arrive from the text.
        ParseAdAtrText(c.text, list);
        ApplyAdAtrList(list, items);
        EXPECT_EQ(flags(items), c.flags);
        EXPECT_EQ(items.items[3].table.columns[1].rowList, c.c2Rows);
    }
}

TEST_F(RewriteAdText, ColourKeysOnTheFiguresOfThePage) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const GCMD_DATA&)> check;
    };
    // The text gives red, green and blue, while the stored number has red in its lowest byte:
    // 102030 becomes 0x302010. Digits are read in pairs, and a pair that is no number counts as 0,
    // so zz10q0 leaves only green 0x10. A key that ends in X changes the screen colour and keeps
    // the old look for printing.
    const Case cases[] = {
        {"fill colour",
         S("f\x02"
           "FCOL\x02"
           "102030\x02"),
         [](const GCMD_DATA& f) {
             EXPECT_EQ(f.FillAttr()->color, 0x302010u);
             EXPECT_EQ(f.FillAttr()->kind, FILL_SOLID);
             // A plain FCOL sets no separate colour for paper, unlike FCOLX below.
             EXPECT_EQ(f.FillAttr()->printColor, kNoPrintColor);
         }},
        {"no fill",
         S("f\x02"
           "FCOL\x02\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.FillAttr()->kind, FILL_NONE); }},
        {"fill kept for paper",
         S("f\x02"
           "FCOLX\x02"
           "FF0000\x02"),
         [](const GCMD_DATA& f) {
             EXPECT_EQ(f.FillAttr()->color, 0x0000FFu);
             // The colour and the fill kind the figure had before move to the print values.
             EXPECT_EQ(f.FillAttr()->printColor, 0x00ABCDEFu);
             EXPECT_EQ(f.FillAttr()->printKind, FILL_SCREEN_COLOR);
         }},
        {"text colour",
         S("f\x02"
           "TCOL\x02"
           "00FF00\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.TextAttr()->color, 0x00FF00u); }},
        {"text colour empty is black",
         S("f\x02"
           "TCOL\x02\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.TextAttr()->color, 0u); }},
        {"text kept for paper",
         S("f\x02"
           "TCOLX\x02"
           "0000FF\x02"),
         [](const GCMD_DATA& f) {
             EXPECT_EQ(f.TextAttr()->color, 0xFF0000u);
             EXPECT_EQ(f.TextAttr()->printColor, 0x00123456u);
         }},
        {"line colour gives a line",
         S("f\x02"
           "LCOL\x02"
           "FFFFFF\x02"),
         [](const GCMD_DATA& f) {
             EXPECT_EQ(f.LineAttr()->color, 0xFFFFFFu);
             // The figure starts with width 0, so setting a colour alone would show nothing; the
             // line gets width 1.
             EXPECT_EQ(f.LineAttr()->width, 1);
         }},
        {"no line",
         S("f\x02"
           "LCOL\x02\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.LineAttr()->width, 0); }},
        {"line kept for paper",
         S("f\x02"
           "LCOLX\x02"
           "010203\x02"),
         [](const GCMD_DATA& f) {
             EXPECT_EQ(f.LineAttr()->color, 0x030201u);
             // The print width is the figure's old 0, so a line that shows on the screen still
             // does not appear on paper.
             EXPECT_EQ(f.LineAttr()->printWidth, 0);
             EXPECT_EQ(f.LineAttr()->printColor, 0x00777777u);
         }},
        {"a colour that is not hexadecimal",
         S("f\x02"
           "FCOL\x02zz10q0\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.FillAttr()->color, 0x000000u | (0x10u << 8)); }},
        {"another item",
         S("g\x02"
           "FCOL\x02"
           "102030\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.FillAttr()->color, 0xABCDEFu); }},
        {"every item",
         S("*\x02"
           "TCOL\x02"
           "0000AA\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.TextAttr()->color, 0xAA0000u); }},
        {"DESLOCK leaves figures alone",
         S("f\x02"
           "DESLOCK\x02"
           "1\x02"),
         [](const GCMD_DATA& f) { EXPECT_EQ(f.FillAttr()->color, 0xABCDEFu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be declared before the links, which only point to it, so that it outlives them.
        GCMD_DATA figure;
        figure.SetNaming(GCMD_NAME_ATR{"f", "", 0, 0});
        // The starting values differ for fill, text and line, so a print value shows which
        // attribute it was taken from.
        figure.FillAttr()->color = 0xABCDEF;
        figure.FillAttr()->kind = FILL_SCREEN_COLOR;
        figure.TextAttr()->color = 0x123456;
        figure.LineAttr()->color = 0x777777;
        figure.LineAttr()->width = 0;
        CMD_LNK links;
        links.push_back(std::make_unique<CMD_OBJ>());
        links[0]->figure = &figure;
        std::vector<TADITEM> list;
        ParseAdAtrText(c.text, list);
        ApplyAdAtrColors(list, links);
        c.check(figure);
    }
}

TEST_F(RewriteAdText, ColourOfTableCellsByColumnAndRow) {
    // Row 2 of column "c" is figure number 0 with a link row offset of 2.
    struct Case {
        std::string text;
        bool applies;
    };
    // A target applies when every part it names fits: row 2 does and row 1 does not, a column
    // without a row covers all its rows, and a table name alone covers all columns. Another column
    // or another table leaves the figure as it was.
    const Case cases[] = {
        {S("t\x01"
           "c\x01"
           "2\x02"
           "TCOL\x02"
           "0000FF\x02"),
         true},
        {S("t\x01"
           "c\x01"
           "1\x02"
           "TCOL\x02"
           "0000FF\x02"),
         false},
        {S("t\x01"
           "c\x02"
           "TCOL\x02"
           "0000FF\x02"),
         true},
        {S("t\x01"
           "d\x02"
           "TCOL\x02"
           "0000FF\x02"),
         false},
        {S("t\x02"
           "TCOL\x02"
           "0000FF\x02"),
         true},
        {S("u\x02"
           "TCOL\x02"
           "0000FF\x02"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GCMD_DATA figure;
        figure.SetNaming(GCMD_NAME_ATR{"t", "c", 0, 0});
        figure.TextAttr()->color = 0;
        CMD_LNK links;
        links.push_back(std::make_unique<CMD_OBJ>());
        links[0]->figure = &figure;
        // The figure's own number is 0 and the link adds 2, so the cell counts as row 2. Comparing
        // the figure's number alone would miss it.
        links[0]->rowOffset = 2;
        std::vector<TADITEM> list;
        ParseAdAtrText(c.text, list);
        ApplyAdAtrColors(list, links);
        EXPECT_EQ(figure.TextAttr()->color, c.applies ? 0xFF0000u : 0u);
    }
}

TEST_F(RewriteAdText, TheListsOfTheOpenPackage) {
    PackageBytes p;
    p.Doc(0, "d", "t")
        .Text(0x0B01, 0,
              S("a\x02"
                "DESLOCK\x02"
                "1\x02"))
        .Text(0x0B01, 1,
              S("b\x02"
                "DESLOCK\x02"
                "1\x02"
                "c\x02K\x02V\x02"))
        .Text(0x0801, 0,
              "a\x01"
              "1\x01")
        .Text(0x0801, 0,
              "a\x01"
              "2\x01");
    // Opens the package for real, so the lists come from the records by way of the shared state
    // and not from the test.
    ASSERT_EQ(OpenBytes(p.bytes()), 1);
    // Counts entries, not records: one in the first attribute list and two in the second.
    EXPECT_EQ(GetAdAtrCount(), 3);
    Tkdats items(0, 0, 5);
    items.items.push_back(Plain("a", ""));
    items.items.push_back(Plain("b", ""));
    ApplyAdTxtList(items, false);
    // The records are applied in file order, so the value of the later one stays.
    EXPECT_EQ(items.items[0].content, "2");
    ApplyAdAtrListToDoc(items);
    // Entries of both attribute records take effect, although the records' attributes are 0 and 1.
    EXPECT_EQ(items.items[0].flags & ITEM_PROTECTED, ITEM_PROTECTED);
    EXPECT_EQ(items.items[1].flags & ITEM_PROTECTED, ITEM_PROTECTED);
    ClearAdTxtList();
    // Emptied by hand, so that a value left in the list would show when it is applied again.
    items.items[0].content.clear();
    ApplyAdTxtList(items, false);
    EXPECT_EQ(items.items[0].content, "");
}

TEST_F(RewriteAdText, MarkingAndResettingItems) {
    Tkdats items(0, 0, 5);
    items.items.push_back(Plain("a", "", ITEM_AS_LOADED));
    items.items.push_back(Plain("p", "", ITEM_AS_LOADED | ITEM_PROTECTED));
    items.items.push_back(Plain("x", "", ITEM_AS_LOADED | ITEM_NOT_ENTRY));
    MarkItemsChanged(items);
    // The changed mark takes the place of the as-loaded mark. Together with the rule of
    // BuildAdTxtText this makes the item part of the values text.
    EXPECT_EQ(items.items[0].flags, ITEM_CHANGED);
    // Protected items and those that cannot be filled in keep their flags.
    EXPECT_EQ(items.items[1].flags, ITEM_AS_LOADED | ITEM_PROTECTED);
    EXPECT_EQ(items.items[2].flags, ITEM_AS_LOADED | ITEM_NOT_ENTRY);

    Tkdat t = Table("t", {{"c", {"1", "2", "3"}}});
    t.table.columns[0].initials.Add("i");
    // With false the cells become the initial values, so three cells shrink to one; with true they
    // are emptied. The sense is the reverse of ResetItemValues, where 1 puts back the initial
    // values and 0 empties.
    ResetTableCells(t.table, false);
    EXPECT_EQ(Cells(t, 0), std::vector<std::string>{"i"});
    ResetTableCells(t.table, true);
    EXPECT_TRUE(Cells(t, 0).empty());
}

}  // namespace
