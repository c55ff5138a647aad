// The entry screen's side of the external-database import, with a stand-in
// for the import window: the objects it is handed, the record taken over on
// 8103, everything freed on 8104, and the hidden screen of button 40.
#include "engine/entry/rules/db_import.h"

#include <gtest/gtest.h>

#include "engine/entry/tests/screen/entry_fixture.h"

using namespace entry_test;

namespace {

// Opens the table the link names, links every item or element named like
// a column to it, puts the cursor on a record and answers as the window.
struct StandInWindow {
    int opened = 0, closed = 0;
    std::string linkText;
    bool singleRecord = false;
    int record = 1;
    DbImportCache* cache = nullptr;

    DbImportWindow Install() {
        DbImportWindow w;
        w.open = [this](qrx::Hwnd, TSWin&, DbImportCache& c, bool single, bool, bool) {
            ++opened;
            linkText = c.linkText;
            singleRecord = single;
            cache = &c;
            std::string path;
            std::vector<std::string> pairs;
            if (ParseDbLinkAttr(c.linkText.c_str(), path, pairs, nullptr) != 0) return false;
            if (c.db.Open(path.c_str()) != 0 || c.db.BuildIndex(nullptr, false) < 0) return false;
            for (Nstr& link : c.links)
                for (size_t col = 0; col < c.db.header.size(); ++col)
                    if (!link.text.empty() && link.text == c.db.header[col]) link.number = int(col);
            c.db.currentRecord = record;
            return true;
        };
        w.close = [this] {
            ++closed;
            cache = nullptr;
        };
        return w;
    }
};

class DbImport : public EntryScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntryScreen::SetUp());
        qrx::testing::MakeFolders("C:\\DB");
        WriteFile("C:\\DB\\M.CSV",
                  SJ("資材,単価,規格") + "\r\n" + SJ("鉄筋,28000,D13") + "\r\n" + SJ("生コン,15000") + "\r\n");
        SetDbImportWindow(window.Install());
    }
    void TearDown() override {
        SetDbImportWindow(DefaultDbImportWindow());
        EntryScreen::TearDown();
    }
    void Answer(int command) {
        OpenEntryFrameWindow()->SendMessage(qrx::WM_COMMAND, command, 0);
        qrx::PumpMessages();
    }
    static Tkdat Linked() {
        Tkdat k = Plain("資材", "", "DC:\\DB\\M.CSV");
        k.flags |= ITEM_DBLINK;
        return k;
    }
    StandInWindow window;
};

TEST_F(DbImport, TheListTakesTheCurrentRecordIntoItsLinkedItems) {
    Tkdat fixed = Plain("規格", "keep");
    fixed.flags |= ITEM_PROTECTED;
    ASSERT_NE(Show({Linked(), Plain("単価", "0"), Plain("備考", "x"), fixed}, "資材"), nullptr);
    DocumentItems()->items[2].flags |= ITEM_MARKED;
    ASSERT_NE(OpenScreen(), nullptr);
    ASSERT_TRUE(Enabled(CM_ENTRY_DB_IMPORT));
    Keys({qrx::VK_F3});
    ASSERT_EQ(window.opened, 1);
    EXPECT_EQ(window.linkText, "DC:\\DB\\M.CSV");
    EXPECT_TRUE(window.singleRecord);
    // A second import waits for the first window.
    Keys({qrx::VK_F3});
    EXPECT_EQ(window.opened, 1);

    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Item(0).content, SJ("生コン"));
    EXPECT_EQ(Item(1).content, "15000");
    EXPECT_EQ(Item(3).content, "keep");  // read-only items keep theirs
    // Exactly the items that took a value are marked.
    EXPECT_TRUE(Item(0).flags & ITEM_MARKED);
    EXPECT_TRUE(Item(1).flags & ITEM_MARKED);
    EXPECT_FALSE(Item(2).flags & ITEM_MARKED);
    EXPECT_EQ(Item(1).flags & (ITEM_CHANGED | ITEM_AS_LOADED), ITEM_CHANGED);

    Answer(CM_ENTRY_DB_CLOSED);
    EXPECT_EQ(window.closed, 1);
    EXPECT_FALSE(List()->DbImportOpen());
    ASSERT_NE(OpenEntryFrameWindow(), nullptr);  // opened by the user: it stays
    Keys({qrx::VK_F3});
    EXPECT_EQ(window.opened, 2);
}

TEST_F(DbImport, ARecordShorterThanItsLinksEmptiesThem) {
    window.record = 1;  // "生コン,15000": no third field
    ASSERT_NE(Show({Linked(), Plain("規格", "old")}, "資材"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_F3});
    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Item(1).content, "");
}

TEST_F(DbImport, ButtonFortyNeedsAnItemWithALinkAndTheWindow) {
    ASSERT_NE(Show({Plain("単価", "0")}, "単価"), nullptr);
    SelectInput();
    EXPECT_EQ(view->GetButtonState(40), BCDX_DISABLE);  // no table linked
    SetDbImportWindow({});
    ASSERT_NE(Show({Linked()}, "資材"), nullptr);
    SelectInput();
    EXPECT_EQ(view->GetButtonState(40), BCDX_DISABLE);  // no import window
    view->RunButton(40);
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
}

TEST_F(DbImport, ButtonFortyEndsWithTheWholeScreenClosed) {
    ASSERT_NE(Show({Linked(), Plain("単価", "0")}, "資材"), nullptr);
    SelectInput();
    const int before = LockBlockCount();
    // The button lights up for an input item linked to a table.
    ASSERT_EQ(view->GetButtonState(40), BCDX_ENABLE);
    view->RunButton(40);
    qrx::PumpMessages();
    ASSERT_NE(OpenEntryFrameWindow(), nullptr);
    EXPECT_FALSE(OpenEntryFrameWindow()->IsVisible());
    EXPECT_EQ(window.opened, 1);
    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Item(1).content, "15000");
    Answer(CM_ENTRY_DB_CLOSED);
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
    EXPECT_EQ(window.closed, 1);
    EXPECT_EQ(LockBlockCount(), before);
    EXPECT_TRUE(qrx::IsWindowEnabled(HostTop()));
}

TEST_F(DbImport, ClosingTheScreenClosesTheWindowAndFreesWhatItHeld) {
    ASSERT_NE(Show({Linked()}, "資材"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_F3});
    ASSERT_EQ(window.opened, 1);
    qrx::sim::CloseWindow(OpenEntryFrameWindow()->Handle());
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
    EXPECT_EQ(window.closed, 1);
    // The next screen imports again.
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_F3});
    EXPECT_EQ(window.opened, 2);
}

// A press and release on a row's "D" cell, as the mouse gives them, opens
// the window only where the import may write: a linked plain item that is
// not read-only, in a document open for editing.
struct MarkerCase {
    const char* what;
    unsigned flags;  // added to the linked item's
    bool table;
    bool linked;
    bool editable;
    bool onD;  // else the "S" cell beside it
    int opened;
};

const MarkerCase kMarkerCases[] = {
    {"linked_item", 0, false, true, true, true, 1},
    {"its_S_cell", 0, false, true, true, false, 0},
    {"read_only_item", ITEM_PROTECTED, false, true, true, true, 0},
    {"table_item", 0, true, true, true, true, 0},
    {"unlinked_item", 0, false, false, true, true, 0},
    {"read_only_document", 0, false, true, false, true, 0},
};

class DbMarker : public DbImport, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(DbMarker, AClickOnTheDMarkerOpensTheWindowWhereTheImportMayWrite) {
    const MarkerCase& c = GetParam();
    Tkdat item = Linked();
    if (c.table) {
        item = TableItem(SJ("資材"), {SJ("資材")}, {{""}});
        item.attr = "DC:\\DB\\M.CSV";
        item.flags |= ITEM_DBLINK;
    }
    if (!c.linked) item = Plain("資材", "");
    item.flags |= c.flags;
    ASSERT_NE(Show({Plain("単価", "0"), item}, "単価", c.editable), nullptr);
    SelectInput();
    view->OpenEntryFrame(view->EntryTargetOfSelection(), 0);
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    TSWinMain* l = List();
    ASSERT_EQ(l->CurrentRow, 0);
    const int w = l->MarkerWidth;
    const qrx::Point at{c.onD ? 3 + w + w / 2 : 3 + w / 2, l->LineHeight + l->LineHeight / 2};
    qrx::sim::MouseDown(l->Handle(), at);
    qrx::PumpMessages();
    EXPECT_EQ(window.opened, 0);  // the release opens it
    qrx::sim::MouseUp(l->Handle(), at);
    qrx::PumpMessages();
    EXPECT_EQ(l->CurrentRow, 1);
    EXPECT_EQ(window.opened, c.opened);
    if (window.opened) {
        EXPECT_EQ(window.linkText, "DC:\\DB\\M.CSV");
        Answer(CM_ENTRY_DB_RESULT);
        EXPECT_EQ(Item(1).content, SJ("生コン"));
        Answer(CM_ENTRY_DB_CLOSED);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DbMarker, ::testing::ValuesIn(kMarkerCases),
                         [](const ::testing::TestParamInfo<MarkerCase>& i) { return std::string(i.param.what); });

TEST_F(DbImport, TheElementEditorAsksWhichTableWhenItHasBoth) {
    Tkdat el = TableItem(SJ("資材表"), {SJ("資材"), SJ("単価")}, {{"", ""}});
    el.table.rowCount = 1;
    el.attr = "DC:\\DB\\M.CSV D(" + SJ("資材") + ")C:\\DB\\M.CSV,x=y";
    ASSERT_NE(Show({el}, "資材表"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    const size_t boxesBefore = boxes->Calls().size();
    boxes->Answer(qrx::IDCANCEL);
    Keys({qrx::VK_F3});
    EXPECT_EQ(window.opened, 0);
    ASSERT_EQ(boxes->Calls().size(), boxesBefore + 1);
    EXPECT_NE(boxes->Calls().back().text.find(SJ("基本DB及び個別DB")), std::string::npos);
    boxes->Answer(qrx::IDNO);  // the element's own table
    Keys({qrx::VK_F3});
    ASSERT_EQ(window.opened, 1);
    EXPECT_EQ(window.linkText, "DC:\\DB\\M.CSV,x=y");
    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Item(0).table.GetCell(0, 0, true), SJ("生コン"));
    EXPECT_EQ(Item(0).table.GetCell(1, 0, true), "15000");
    Answer(CM_ENTRY_DB_CLOSED);
    EXPECT_EQ(window.closed, 1);
    EXPECT_EQ(Client()->Mode(), 2);
}

}  // namespace

