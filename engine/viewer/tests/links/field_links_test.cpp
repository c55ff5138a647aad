// Field links: resolving a figure's reference against the items by table
// (state bits, list-form row offsets, locked cells, missing names), and the
// links built for a shown page (placeholder frames, macro buttons whose
// formula is empty, packages that do not allow editing).
#include "engine/viewer/links/field_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/figures/fig_text.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/viewer/tests/view/view_fixture.h"

namespace {

using namespace view_test;

// Builds the items ResolveByTable looks names up in. The expected values there depend on the order
// of the duplicates, the row numbers and the page sizes set here, so a change to any of them must
// be carried into the case table.
Tkdats Items() {
    Tkdats k(5, 0, 5);
    k.items.push_back(TextItem("hidden", "h", ITEM_NOT_ENTRY));
    // Renamed to share its name with the two visible items below while standing ahead of them. A
    // lookup that ignored ITEM_NOT_ENTRY would return "h" instead of "first".
    k.items.back().name = "dup";
    k.items.push_back(TextItem("dup", "first"));
    k.items.push_back(TextItem("dup", "second"));
    k.items.push_back(TextItem("flags", "v", ITEM_LINKED | ITEM_PROTECTED | ITEM_CHOICES | ITEM_DBLINK));
    // One string holds both parts, split at the blank: "I3Z" is expected back as the format and
    // "RRxyz" as the link.
    k.items.back().attr = "I3Z RRxyz";
    k.items.push_back(TextItem("plain", "p"));
    std::vector<std::vector<std::string>> rows;
    // Each cell carries its own row number, so a resolved value such as "n32" shows exactly which
    // row was read.
    for (int r = 0; r < 40; ++r) rows.push_back({"n" + std::to_string(r), "q" + std::to_string(r)});
    k.items.push_back(TableItem("list", {"name", "qty"}, rows));
    Tarrys& t = k.items.back().table;
    // With -1 the page offsets apply, unlike the limit of 5 in "fixed" below. Ten rows on the
    // first page and twenty on each later one make page 1 start at row 10 and page 2 at 10 + 20 =
    // 30.
    t.rowCount = -1;
    t.firstPageRows = 10;
    t.contRows = 20;
    t.columns[1].flags = int32_t(COL_RESETS) | int32_t(ITEM_CHOICES) | int32_t(COL_DBLINK);
    // Rows of this column that are locked, counted from 0 over the whole table. Row 32 is what a
    // figure's row 2 reaches on page 2 (30 + 2); row 3 is not listed and stays editable.
    t.columns[1].rowList = {2, 32};
    t.columns[1].attr = "IH RTlink";
    k.items.push_back(TableItem("fixed", {"c"}, {{"a"}, {"b"}}));
    Tarrys& f = k.items.back().table;
    f.firstPageRows = 10;
    f.contRows = 20;
    f.rowCount = 5;                   // a row limit within the first page: no offsets
    f.columns[0].flags = COL_RESETS;  // an empty row list locks every row
    return k;
}

TEST(FieldLinks, FindColumnByNameUsesTheDisplayOrder) {
    Tkdat k = TableItem("t", {"a", "b", "c"}, {{"1", "2", "3"}});
    // Position 0 now shows column 2 ("c") and position 1 shows column 0 ("a"). The function
    // returns the display position, not the index in the columns, and "b" has no position at all.
    k.table.order = {2, 0};
    EXPECT_EQ(FindColumnByName(k.table, "c"), 0);
    EXPECT_EQ(FindColumnByName(k.table, "a"), 1);
    EXPECT_EQ(FindColumnByName(k.table, "b"), -1);  // not displayed
    EXPECT_EQ(FindColumnByName(k.table, "z"), -1);
}

TEST(FieldLinks, ResolveByTable) {
    const Tkdats items = Items();
    struct Case {
        const char* what;
        bool editable;
        int page;
        const char* data;
        const char* element;
        int row, absolute;
        bool found;
        unsigned state;
        int offset;
        const char* value;
        const char* format;
        const char* link;
    };
    // The offset is added to the figure's row unless the reference is absolute: row 2 on page 2
    // reads 30 + 2 = "n32", the absolute one "n2" with offset 0. Row 15 there gives 45, past the
    // 40 rows, which still counts as found but with an empty value.
    const Case cases[] = {
        {"first of two visible items wins", true, 0, "dup", "", 0, 0, true, 0, 0, "first", "", ""},
        {"item flags and entries", true, 0, "flags", "", 0, 0, true,
         LNK_COMMON | LNK_READONLY | LNK_CHOICES | LNK_EXTERNAL | LNK_HAS_LINK, 0, "v", "I3Z", "RRxyz"},
        {"package not editable", false, 0, "plain", "", 0, 0, true, LNK_READONLY, 0, "p", "", ""},
        {"unknown item", true, 0, "none", "", 0, 0, false, 0, 0, "", "", ""},
        {"element named for a plain item", true, 0, "plain", "x", 0, 0, false, 0, 0, "", "", ""},
        {"table without element", true, 0, "list", "", 0, 0, false, 0, 0, "", "", ""},
        {"unknown column", true, 0, "list", "zzz", 0, 0, false, 0, 0, "", "", ""},
        {"first page", true, 0, "list", "name", 2, 0, true, 0, 0, "n2", "", ""},
        {"second page", true, 1, "list", "name", 2, 0, true, 0, 10, "n12", "", ""},
        {"third page", true, 2, "list", "name", 2, 0, true, 0, 30, "n32", "", ""},
        {"absolute row", true, 2, "list", "name", 2, 1, true, 0, 0, "n2", "", ""},
        {"past the last row", true, 2, "list", "name", 15, 0, true, 0, 30, "", "", ""},
        {"locked row of a column", true, 2, "list", "qty", 2, 0, true,
         LNK_READONLY | LNK_CHOICES | LNK_EXTERNAL | LNK_HAS_LINK, 30, "q32", "IH", "RTlink"},
        {"unlocked row of that column", true, 0, "list", "qty", 3, 0, true, LNK_CHOICES | LNK_EXTERNAL | LNK_HAS_LINK,
         0, "q3", "IH", "RTlink"},
        {"row limit within the first page", true, 2, "fixed", "c", 1, 0, true, LNK_READONLY, 0, "b", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResolvedLink r;
        // A marker to show that a failed lookup leaves the caller's value alone, and that a
        // successful one overwrites it even when the result is empty.
        r.value = "untouched";
        const bool found = ResolveFieldLink(items, c.editable, c.page, c.data, c.element, c.row, c.absolute, r);
        ASSERT_EQ(found, c.found);
        if (!found) {
            EXPECT_EQ(r.value, "untouched");
            continue;
        }
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.rowOffset, c.offset);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.link, c.link);
    }
}

// Fixture for links built by really opening a package, so the figures under test are those the
// view read from the file.
class PageLinks : public ViewTest {
protected:
    // Writes a one-document package whose figures come from the callback, then opens it. A
    // serverAttr of 1 allows editing in these tests and 0 does not. The open is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    TGWinMain* Show(int serverAttr, std::function<void(GGG_LIST&)> form) {
        DocSpec d;
        d.items = {TextItem("A", "a"), TextItem("P", "photo.jpg")};
        d.form = std::move(form);
        PackageBytes p;
        p.Text(0x1001, uint16_t(serverAttr), "*LMTTIME=2099/12/31 23:59:59\n");
        p.Doc(0, d.name, d.title, DocBody(d));
        WritePackage("C:\\IN\\l.wqd", p);
        TGWinMain* view = Create();
        EXPECT_EQ(Open("C:\\IN\\l.wqd"), 0);
        return view;
    }
};

TEST_F(PageLinks, EveryDataFigureButAPlaceholderFrameGetsALink) {
    GCMD_DATA* a = nullptr;
    GCMD_DATA* missing = nullptr;
    GGCX_DATA* frame = nullptr;
    GGCX_DATA* placeholder = nullptr;
    GMCR_DATA* empty = nullptr;
    GMCR_DATA* shown = nullptr;
    TGWinMain* view = Show(1, [&](GGG_LIST& l) {
        auto* owner = dynamic_cast<GFILE_DATA*>(l.Document());
        l.Append(Input("A"));
        l.Append(Input("none"));
        auto f = std::make_unique<GGCX_DATA>(owner);
        f->SetNaming(GCMD_NAME_ATR{"P", "", 0, 0});
        l.Append(std::move(f));
        auto ph = std::make_unique<GGCX_DATA>(owner);
        ph->SetNaming(GCMD_NAME_ATR{"P", "", 0, 0});
        // Both frames name the item "P", so this flag alone decides that the second one gets no
        // link.
        ph->Placement().flags |= GCX_PLACEHOLDER;
        l.Append(std::move(ph));
        auto m1 = std::make_unique<GMCR_DATA>();
        // The name matches nothing, so the formula gives an empty text and the button must be
        // hidden; "=1+1" below has a result and stays visible.
        m1->SetCaption("=NOSUCHNAME");
        l.Append(std::move(m1));
        auto m2 = std::make_unique<GMCR_DATA>();
        m2->SetCaption("=1+1");
        l.Append(std::move(m2));
    });
    ASSERT_EQ(view->ShownKind, 0);
    GGG_LIST* list = view->FormDoc->List1();
    ASSERT_NE(list, nullptr);
    // The figures appended above went into the file, so their counterparts are looked up in the
    // opened form. The first of each kind goes to one pointer and the next to the other, which
    // ties this loop to the order of the Append calls. Kind() is tested before each static_cast,
    // as the cast itself checks nothing.
    for (int i = 0; i < list->Count(); ++i) {
        GGG_DATA* f = list->At(i);
        if (f->Kind() == FIG_COMMAND && !a)
            a = static_cast<GCMD_DATA*>(f);
        else if (f->Kind() == FIG_COMMAND)
            missing = static_cast<GCMD_DATA*>(f);
        else if (f->Kind() == FIG_PICTURE_FRAME && !frame)
            frame = static_cast<GGCX_DATA*>(f);
        else if (f->Kind() == FIG_PICTURE_FRAME)
            placeholder = static_cast<GGCX_DATA*>(f);
        else if (f->Kind() == FIG_MACRO && !empty)
            empty = static_cast<GMCR_DATA*>(f);
        else if (f->Kind() == FIG_MACRO)
            shown = static_cast<GMCR_DATA*>(f);
    }
    ASSERT_TRUE(a && missing && frame && placeholder && empty && shown);
    // Two input figures and the ordinary frame make three; the placeholder and both macro buttons
    // add none.
    ASSERT_EQ(view->FieldLinks.size(), 3u);
    ASSERT_NE(a->Link(), nullptr);
    EXPECT_EQ(a->Link()->value, "a");
    EXPECT_EQ(a->Link()->flags, 0u);
    ASSERT_NE(missing->Link(), nullptr);  // linked, but empty
    EXPECT_EQ(missing->Link()->value, "");
    EXPECT_EQ(missing->Link()->flags, 0u);
    ASSERT_NE(frame->Link(), nullptr);
    EXPECT_EQ(frame->Link()->value, "photo.jpg");
    EXPECT_EQ(placeholder->Link(), nullptr);
    EXPECT_TRUE(empty->IsHidden());
    EXPECT_FALSE(shown->IsHidden());
    // Every link belongs to its figure.
    for (const auto& link : view->FieldLinks) EXPECT_EQ(static_cast<GCMD_ROOT*>(link->figure)->Link(), link.get());

    // Rebuilt, never patched: a value changed in the items shows after a rebuild.
    DocumentItems()->items[0].content = "changed";
    // The figures stay, so the pointer in a is still good, but its link must be fetched again
    // through Link() because the view's links are rebuilt. The count of 3 shows that no old links
    // are left behind.
    view->BuildFieldLinks(0);
    ASSERT_EQ(view->FieldLinks.size(), 3u);
    EXPECT_EQ(a->Link()->value, "changed");
}

TEST_F(PageLinks, APackageThatAllowsNoEditingMakesEveryLinkReadOnly) {
    TGWinMain* view = Show(0, [](GGG_LIST& l) {
        l.Append(Input("A"));
        l.Append(Input("P"));
    });
    // Checked first, since the loop below would pass without testing anything if no links were
    // built.
    ASSERT_EQ(view->FieldLinks.size(), 2u);
    // Only the read-only bit is compared, so other state bits may be set without failing the test.
    for (const auto& link : view->FieldLinks) EXPECT_EQ(link->flags & LNK_READONLY, unsigned(LNK_READONLY));
}

}  // namespace
