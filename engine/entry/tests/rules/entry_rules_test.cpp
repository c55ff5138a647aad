// Rules of the entry screen that need no window.
#include "engine/entry/rules/entry_rules.h"

#include <gtest/gtest.h>

#include "engine/common/items/items.h"
#include "platform/cp932.h"

using qrx::SJ;

namespace {

// Flag 0x8 refuses both reading and writing and wins over 0x2000. 0x2000 and 0x4000, alone or
// together, refuse writing only, while 0x800 and 0x1 change nothing.
TEST(EntryRules, CanEditByNoteFlags) {
    struct Case {
        int32_t flags;
        bool read, write;
    } cases[] = {
        {0, true, true},       {0x8, false, false}, {0x2000, true, false}, {0x4000, true, false},
        {0x6000, true, false}, {0x800, true, true}, {0x1, true, true},     {0x8 | 0x2000, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryCanEdit(c.flags, false), c.read) << std::hex << c.flags;
        EXPECT_EQ(EntryCanEdit(c.flags, true), c.write) << std::hex << c.flags;
    }
}

// Makes one item for each attribute string, in the given order; an empty list gives no items.
Tkdats ItemsWithAttrs(std::initializer_list<const char*> attrs) {
    Tkdats t(0, 0, 5);
    for (const char* a : attrs) {
        Tkdat k;
        k.attr = a;
        t.items.push_back(k);
    }
    return t;
}

// The count runs up to the last item without a Z entry. An attribute holds entries parted by
// spaces, so "I Z" counts as a Z item and the first list ends after "S0a", giving 2.
TEST(EntryRules, TrailingZItemsAreNotShown) {
    EXPECT_EQ(CountShownRows(ItemsWithAttrs({"", "S0a", "Z1", "I Z"})), 2);
    EXPECT_EQ(CountShownRows(ItemsWithAttrs({"Z1", ""})), 2);  // a Z item followed by a normal one stays
    EXPECT_EQ(CountShownRows(ItemsWithAttrs({"Z"})), 0);
    EXPECT_EQ(CountShownRows(ItemsWithAttrs({"aZ"})), 1);  // the entry must begin with Z
    EXPECT_EQ(CountShownRows(ItemsWithAttrs({})), 0);
}

// A page is 10 rows, cut short at the ends of the list but never below 1. From row 35 of 40 the
// last row is 39, so down gives 4; on row 39 it still gives 1, as up does on row 0.
TEST(EntryRules, PagingCounts) {
    struct Case {
        int current, count, down, up;
    } cases[] = {
        {7, 40, 10, 7}, {25, 40, 10, 10}, {38, 40, 1, 10}, {39, 40, 1, 10}, {0, 40, 10, 1}, {35, 40, 4, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageDownCount(c.current, c.count), c.down) << c.current;
        EXPECT_EQ(PageUpCount(c.current), c.up) << c.current;
    }
}

// The step goes to the value after the current one and wraps from the last to the first; content
// that is not listed, such as "", starts at the first. With fewer than two values, or an unknown
// letter after R, there is no change.
TEST(EntryRules, ValueButtonCycles) {
    struct Case {
        const char* entry;
        const char* content;
        bool change;
        const char* value;
    } cases[] = {
        {"RT有,無", "無", true, "有"}, {"RT有,無", "有", true, "無"}, {"RT有,無", "", true, "有"},
        {"RCa,b,c", "c", true, "a"},   {"RCa", "a", false, "a"},      {"RT", "x", false, ""},
        {"RRG1,1,0", "0", true, "1"},  {"RRG1,1,0", "1", true, "0"},  {"RRG1,1", "1", false, ""},
        {"RX1,2", "1", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.content);
        const ValueButtonStep s = NextButtonValue(SJ(c.entry), SJ(c.content));
        EXPECT_EQ(s.change, c.change);
        // The value column of the table counts only for rows that change.
        if (c.change) {
            EXPECT_EQ(s.value, SJ(c.value));
        }
    }
    const ValueButtonStep r = NextButtonValue("RRG1,1,0", "0");
    EXPECT_TRUE(r.radio);
    EXPECT_EQ(r.group, "G1");
    EXPECT_EQ(r.valueA, "1");
}

TEST(EntryRules, CaptionAndStatusTexts) {
    EntryNote n;
    n.name = SJ("日報");
    EXPECT_EQ(EntryCaption(n, ""), SJ("項目記入画面"));
    EXPECT_EQ(EntryCaption(n, SJ("橋梁")), SJ("項目記入画面 橋梁"));
    n.flags = 0x2000;
    EXPECT_EQ(EntryCaption(n, SJ("橋梁")), SJ("項目記入画面 [書込禁止] 橋梁"));
    // With 0x8 the caption loses the site name as well, not just the write mark.
    n.flags = 0x8;
    EXPECT_EQ(EntryCaption(n, SJ("橋梁")), SJ("項目記入画面"));

    std::string t[3];
    EntryStatusTexts(n, t);  // read-only: the name three times
    for (const std::string& s : t) EXPECT_EQ(s, SJ("日報"));

    n.flags = 0;
    // Byte 0x1f parts the lines of a memo, and only the first line is shown. The date is still
    // unset here, which gives the "not updated" text.
    n.memo = SJ("一行目") + "\x1f" + SJ("二行目");
    EntryStatusTexts(n, t);
    EXPECT_EQ(t[0], SJ("書類名：日報"));
    EXPECT_EQ(t[1], SJ("（未更新）"));
    EXPECT_EQ(t[2], SJ("現場メモ：一行目"));
    n.year = 2026;
    n.month = 3;
    n.day = 9;
    // The memo is cut at 100 bytes, never inside a double-byte character.
    n.memo = "x" + std::string();
    // The leading "x" puts the double-byte characters at odd offsets: 1 + 49 * 2 = 99 bytes fit,
    // and the 50th character would straddle byte 100. The label is not counted in the limit.
    for (int i = 0; i < 60; ++i) n.memo += SJ("あ");
    EntryStatusTexts(n, t);
    EXPECT_EQ(t[1], "2026/03/09");
    EXPECT_EQ(t[2].size(), SJ("現場メモ：").size() + 99);
}

Tkdat Linked(const char* name, const char* attr, const char* content, int32_t flags = ITEM_AS_LOADED) {
    Tkdat k;
    k.name = name;
    k.attr = attr;
    k.content = content;
    // The flags argument replaces the default, so a caller that adds a flag must pass
    // ITEM_AS_LOADED again.
    k.flags = flags | ITEM_HAS_R;
    return k;
}

TEST(EntryRules, PropagateLinkedValueFollowsTheExactGroup) {
    Tkdats items(0, 0, 5);
    items.items = {Linked("a", "RRA,1,0", "0"), Linked("b", "RRAB,1,0", "0"), Linked("c", "RRA,1,0", "1"),
                   Linked("d", "RRA,1,0", "0", ITEM_PROTECTED | ITEM_AS_LOADED), Linked("e", "RRA,1,0", "x")};
    Tkdat table;
    table.name = "t";
    table.flags = ITEM_TABLE;
    for (int c = 0; c < 2; ++c) {
        Tarry col;
        col.name = c ? "fixed" : "free";
        col.attr = "RRA,1,0";
        col.cells = {"0", "0", "0"};
        if (c == 1) {
            col.flags = COL_RESETS;
            // Rows count from 0, so this lists the last of the three cells.
            col.rowList = {2};
        }
        table.table.columns.push_back(col);
        table.table.order.push_back(uint16_t(c));
    }
    items.items.push_back(table);
    std::vector<std::tuple<int, int, int>> heard;
    // The callback hears the item index, column and row of each change; a plain item gives -1 for
    // the last two.
    const bool any =
        PropagateLinkedValue(items, 0, "A", "0", "x", [&](int i, int c, int r) { heard.emplace_back(i, c, r); });
    EXPECT_TRUE(any);
    // The source text itself and the value already there are left; AB is no A.
    EXPECT_EQ(items.items[0].content, "0");
    EXPECT_EQ(items.items[1].content, "0");
    EXPECT_EQ(items.items[2].content, "x");
    // A propagated value counts as an edit: the changed flag is set and the as-loaded flag is
    // cleared.
    EXPECT_EQ(items.items[2].flags & (ITEM_CHANGED | ITEM_AS_LOADED), ITEM_CHANGED);
    EXPECT_EQ(items.items[3].content, "0");  // read-only item
    EXPECT_EQ(items.items[4].content, "x");
    // Source-text cells are left too; so only a changed cell would be heard.
    EXPECT_EQ(heard, (std::vector<std::tuple<int, int, int>>{{2, -1, -1}}));

    // With other cell values: every row of the free column, the fixed
    // column all but its listed row.
    for (Tarry& col : items.items[5].table.columns) col.cells = {"1", "1", "1"};
    heard.clear();
    // The cells now hold "1", neither the source text "0" nor the new "y", so only the row list
    // can keep one back.
    PropagateLinkedValue(items, 0, "A", "0", "y", [&](int i, int c, int r) { heard.emplace_back(i, c, r); });
    const Tarrys& t = items.items[5].table;
    // GetCell takes the column before the row.
    EXPECT_EQ(t.GetCell(0, 2, true), "y");
    EXPECT_EQ(t.GetCell(1, 0, true), "y");
    EXPECT_EQ(t.GetCell(1, 2, true), "1");
    // A protected note changes nothing.
    EXPECT_FALSE(PropagateLinkedValue(items, 0x4000, "A", "0", "z", nullptr));
}

}  // namespace
