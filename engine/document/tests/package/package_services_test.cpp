// The library services the package code relies on.
#include <gtest/gtest.h>

#include "engine/document/package/library_services.h"
#include "platform/process.h"
#include "testing/qrx_test.h"

namespace {

using PackageServices = qrx::testing::QrxTest;

// The content is what the item holds now, the initial value what a reset puts back.
Tkdat Item(const char* name, int32_t flags, const char* content, const char* initial) {
    Tkdat it;
    it.name = name;
    it.flags = flags;
    it.content = content;
    it.initial = initial;
    return it;
}

TEST_F(PackageServices, MakeTempPathAddsOneBackslash) {
    std::string out;
    MakeTempPath(out, "a.txt");
    EXPECT_EQ(out, "C:\\TEMP\\a.txt");
    // The folder is given without a closing backslash; the path must still have exactly one
    // between folder and name.
    qrx::testing::MakeFolders("D:\\T");
    qrx::SetTempFolder("D:\\T");
    MakeTempPath(out, "b");
    EXPECT_EQ(out, qrx::TempFolder() + "b");
    EXPECT_EQ(out.find("\\\\"), std::string::npos);
    qrx::SetTempFolder("");
}

TEST_F(PackageServices, ResetToInitialValuesLeavesProtectedAndExcludedItems) {
    Tkdats items(0, 0, 5);
    items.items.push_back(Item("plain", ITEM_MARKED, "typed", "init"));
    items.items.push_back(Item("locked", ITEM_PROTECTED, "typed", "init"));
    items.items.push_back(Item("divider", ITEM_NOT_ENTRY, "typed", "init"));
    Tkdat table = Item("table", ITEM_TABLE, "c1", "");
    Tarry col;
    col.name = "c1";
    col.cells = {"x", "y", "z"};
    col.initials = {"i0", "i1"};
    table.table.columns.push_back(col);
    table.table.order = {0};
    items.items.push_back(table);

    // The first number chooses initial values (1) or emptying (0). The second is an item's index,
    // or -1 for the items that are not protected and -2 to take in protected ones. The last says
    // whether that index is to be used as such.
    EXPECT_EQ(ResetItemValues(items, 1, -1, 0), 0);
    // A reference into the list, so it also shows the effect of the second reset below.
    const auto& it = items.items;
    EXPECT_EQ(it[0].content, "init");
    EXPECT_EQ(it[0].flags, ITEM_MARKED | ITEM_CHANGED | ITEM_AS_LOADED);
    EXPECT_EQ(it[1].content, "typed");
    EXPECT_EQ(it[1].flags, ITEM_PROTECTED);
    EXPECT_EQ(it[2].content, "typed");
    EXPECT_EQ(it[2].flags, ITEM_NOT_ENTRY);
    // The column takes the length of its initial values: three cells become two.
    EXPECT_EQ(std::vector<std::string>(it[3].table.columns[0].cells.begin(), it[3].table.columns[0].cells.end()),
              (std::vector<std::string>{"i0", "i1"}));
    EXPECT_EQ(it[3].flags, ITEM_TABLE | ITEM_MARKED | ITEM_CHANGED | ITEM_AS_LOADED);

    // -2 takes protected items too; emptying clears the as-loaded mark.
    items.items[1].flags |= ITEM_AS_LOADED;
    // The mark was added to the protected item just before, so that its loss can be seen.
    ResetItemValues(items, 0, -2, 0);
    EXPECT_EQ(it[1].content, "");
    EXPECT_EQ(it[1].flags, ITEM_PROTECTED | ITEM_MARKED | ITEM_CHANGED);
    EXPECT_TRUE(it[3].table.columns[0].cells.empty());
}

TEST_F(PackageServices, ResetOneItem) {
    Tkdats items(0, 0, 5);
    items.items.push_back(Item("a", 0, "x", "ia"));
    items.items.push_back(Item("b", 0, "y", "ib"));
    // With byIndex set, only the item at index 1 is reset, and its neighbour keeps value and
    // flags.
    ResetItemValues(items, 1, 1, 1);
    EXPECT_EQ(items.items[0].content, "x");
    EXPECT_EQ(items.items[0].flags, 0);
    EXPECT_EQ(items.items[1].content, "ib");
    EXPECT_EQ(items.items[1].flags, ITEM_MARKED | ITEM_CHANGED | ITEM_AS_LOADED);
    // Without byIndex, the item is chosen only when none is marked.
    items.items[1].content = "y";
    // Index 0 is passed, but the first reset left b marked, so b is reset and a is not.
    ResetItemValues(items, 1, 0, 0);
    EXPECT_EQ(items.items[0].content, "x");
    EXPECT_EQ(items.items[1].content, "ib");
}

TEST_F(PackageServices, BoxTypes) {
    BoxTypePair t;
    t.tbType = 7;
    t.rbType = 8;
    // A key that is not in the text leaves its value alone, so tbType stays 7. Entries may be
    // parted by a line feed or by 0x1F, and a value that is no number gives 0.
    ParseBoxTypes(t, "RB_TYPE=1\nOTHER=5");
    EXPECT_EQ(t.tbType, 7);
    EXPECT_EQ(t.rbType, 1);
    ParseBoxTypes(t,
                  "TB_TYPE=2\x1F"
                  "RB_TYPE=x");
    EXPECT_EQ(t.tbType, 2);
    EXPECT_EQ(t.rbType, 0);
}

TEST_F(PackageServices, DialogsRunOnlyWhenRegistered) {
    std::string ver = "1", title = "t";
    // Without a registered dialog the call gives false and leaves both strings as they were.
    EXPECT_FALSE(ExecuteAppVerDlg(0, "DOC", ver, title));
    EXPECT_EQ(ver, "1");
    // The dialog answers through its references, so DOC comes back to the caller as DOC2.
    SetAppVerDialog([](qrx::Hwnd, const std::string& ext, std::string& v, std::string& t) {
        v = ext + "2";
        t = "T";
        return true;
    });
    EXPECT_TRUE(ExecuteAppVerDlg(0, "DOC", ver, title));
    EXPECT_EQ(ver, "DOC2");
    EXPECT_EQ(title, "T");
    // The registration is not tied to this test and would otherwise stay for later ones.
    SetAppVerDialog(nullptr);
}

}  // namespace
