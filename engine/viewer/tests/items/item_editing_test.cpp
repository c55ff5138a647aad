// Input items edited on the page: the value rules (choices, titles, macro
// targets, line breaks within the editors' room) and, on a live view, the
// commit and its write-through, item moves by key, choice attributes,
// dates through the host, the long-text editor and macro selection.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/ui/long_edit.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/edit_lock.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_get_dlg.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/frame/choice_combo.h"
#include "engine/viewer/items/entry_frame_open.h"
#include "engine/viewer/items/item_values.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"

namespace {

using namespace view_test;
using qrx::SJ;

// The two leading letters pick the kind (RT, RR or RC) and the rest is split at commas. An empty
// piece between two commas is kept, so "RCx,,y" gives three entries, yet a bare "RT" gives no
// entries rather than one empty one. A prefix outside those three yields None and an empty list.
TEST(ItemValues, ChoiceAttributes) {
    struct Case {
        const char* attr;
        ChoiceKind kind;
        std::vector<std::string> entries;
    } cases[] = {
        {"RTa,b,c", ChoiceKind::Toggle, {"a", "b", "c"}},
        {"RRg,off,on", ChoiceKind::Radio, {"g", "off", "on"}},
        {"RCx,,y", ChoiceKind::Combo, {"x", "", "y"}},
        {"RT", ChoiceKind::Toggle, {}},
        {"RXa", ChoiceKind::None, {}},
        {"Ta,b", ChoiceKind::None, {}},
        {"", ChoiceKind::None, {}},
    };
    for (const Case& c : cases) {
        const ChoiceAttribute a = ParseChoiceAttribute(c.attr);
        // The attribute text is streamed into both checks, so a failing row of the table can be
        // told from the others.
        EXPECT_EQ(a.kind, c.kind) << c.attr;
        EXPECT_EQ(a.entries, c.entries) << c.attr;
    }
}

// The next value is the entry after the current one, wrapping from "c" to "a". A value that is not
// in the list, the empty one included, has no position to step from and gives the first entry.
TEST(ItemValues, ToggleCyclesAndStartsOverOnAnUnknownValue) {
    const std::vector<std::string> list = {"a", "b", "c"};
    struct Case {
        const char* current;
        const char* next;
    } cases[] = {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"x", "a"}, {"", "a"}};
    for (const Case& c : cases) EXPECT_EQ(NextToggleValue(list, c.current), c.next) << c.current;
    // An empty list, which is what a bare "RT" parses to, has nothing to step to, so the current
    // value comes back unchanged instead of being blanked.
    EXPECT_EQ(NextToggleValue({}, "v"), "v");
}

// In an RR attribute the first entry is the group's name, the second its off value and the third
// its on value. "RRg,off" has two entries and is refused, since it gives no on value.
TEST(ItemValues, RadioGroupNeedsThreeEntries) {
    RadioGroup g;
    EXPECT_FALSE(ParseRadioGroup(ParseChoiceAttribute("RRg,off"), g));
    ASSERT_TRUE(ParseRadioGroup(ParseChoiceAttribute("RRg,off,on"), g));
    EXPECT_EQ(g.group, "g");
    EXPECT_EQ(g.off, "off");
    EXPECT_EQ(g.on, "on");
    // Membership compares the whole first entry, so "gg" is not in group "g". The kind counts too:
    // "RTg,0,1" begins with the same entry but is a toggle.
    EXPECT_TRUE(InRadioGroup("RRg,0,1", "g"));
    EXPECT_FALSE(InRadioGroup("RRgg,0,1", "g"));
    EXPECT_FALSE(InRadioGroup("RTg,0,1", "g"));
}

TEST(ItemValues, TitlesAndMacroTargets) {
    // The row is printed as it is passed, so a caller holding a zero-based row must add one first.
    // The date test below shows this: its input sits at row index 1 and the dialog's title reads
    // "T..d[2]".
    EXPECT_EQ(ItemTitle("T", "col", 3, true), "T..col[3]");
    EXPECT_EQ(ItemTitle("T", "", 3, false), "T");

    // Rows are one-based in the text and zero-based in the result, so "A:c:3" gives 2. A missing
    // row, a zero and a non-number all give 0, and anything after the third field is ignored. A
    // number too large for an int is held at 1000000 instead of wrapping.
    struct Case {
        const char* spec;
        const char* name;
        const char* element;
        int row;
    } cases[] = {
        {"A", "A", "", 0},
        {"A:c:3", "A", "c", 2},
        {"A:c:0", "A", "c", 0},
        {"A::5", "A", "", 4},
        {"A:c:2:9:9", "A", "c", 1},
        {"A:c:x", "A", "c", 0},
        {"A:c:99999999999", "A", "c", 1000000},
        {"", "", "", 0},
    };
    for (const Case& c : cases) {
        const ItemSpec s = ParseItemSpec(c.spec);
        EXPECT_EQ(s.name, c.name) << c.spec;
        EXPECT_EQ(s.element, c.element) << c.spec;
        EXPECT_EQ(s.row, c.row) << c.spec;
    }
}

// The list follows the letter S or s and two further characters, and ends at the next blank: "I3
// S01a,b R1" gives "a,b" without the " R1". The text is handed back unsplit, and the letter is
// reported as written because its case is kept apart.
TEST(ItemValues, ChoiceListOfAnAttributeText) {
    char letter = 0;
    std::string list;
    ASSERT_TRUE(FindChoiceList("I3 S01a,b R1", letter, list));
    EXPECT_EQ(letter, 'S');
    EXPECT_EQ(list, "a,b");
    ASSERT_TRUE(FindChoiceList("s00x", letter, list));
    EXPECT_EQ(letter, 's');
    EXPECT_EQ(list, "x");
    // A part that stops short of the two characters still counts as found, with an empty list. The
    // list is cleared as well, for it held "x" from the call before.
    ASSERT_TRUE(FindChoiceList("S0", letter, list));
    EXPECT_EQ(list, "");
    EXPECT_FALSE(FindChoiceList("I3 R1", letter, list));
    EXPECT_FALSE(FindChoiceList("", letter, list));
}

TEST(ItemValues, LineBreaksUnpackAndPackWithinTheEditorsRoom) {
    // A stored line break is the single byte 0x1F and the editor's is CR LF. The literal is split
    // in two because a hex escape takes in all the hex digits that follow it: written together,
    // the "b" would become part of the escape.
    EXPECT_EQ(UnpackForEditor("a\x1F"
                              "b",
                              kLongTextArea),
              "a\r\nb");
    EXPECT_EQ(PackFromEditor("a\r\nb", kLongTextArea),
              "a\x1F"
              "b");
    // Two breaks in a row survive the round trip, so an empty line in the text is not lost. The
    // second argument is the room in bytes, of which the text may use one less.
    EXPECT_EQ(PackFromEditor(UnpackForEditor("x\x1F\x1Fy", 100), 100), "x\x1F\x1Fy");

    // A long stored value is cut to the room, never through a character
    // or between CR and LF.
    const std::string kana = SJ("あ");
    // Each kana takes two bytes in code page 932, so 3000 of them make 6000 bytes, more than the
    // editor's room.
    std::string longValue;
    for (int i = 0; i < 3000; ++i) longValue += kana;
    const std::string cut = UnpackForEditor(longValue, kLongTextArea);
    EXPECT_LE(cut.size(), kLongTextArea - 1);
    // An odd length would mean that the cut left the lead byte of a character at the end.
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_EQ(cut, longValue.substr(0, cut.size()));

    const std::string breaks(3000, '\x1F');  // 6000 bytes as CR LF
    // Each stored break grows from one byte to two, so the room has to be measured on the unpacked
    // text, not on the stored one. A cut inside a pair would leave CR as the last byte.
    const std::string unpacked = UnpackForEditor(breaks, kLongTextArea);
    EXPECT_LE(unpacked.size(), kLongTextArea - 1);
    EXPECT_EQ(unpacked.back(), '\n');
    // Packing is bounded as well: 5000 single-byte characters come back filling the room to its
    // last usable byte.
    EXPECT_EQ(PackFromEditor(std::string(5000, 'z'), kLongTextArea).size(), kLongTextArea - 1);
    // A room of zero gives an empty text, not the uncut value.
    EXPECT_EQ(UnpackForEditor("abc", 0), "");
}

// ---- on a live view

GCMD_DATA* NthInput(TGWinMain* v, int n) {
    // The result is null when there is no form, no list or no such input, which is why the tests
    // assert it before use. The figure stays the property of the list.
    GGG_LIST* l = v->FormDoc ? v->FormDoc->List1() : nullptr;
    if (!l) return nullptr;
    // The count n drops just when the kind matches, because the right side of && is not evaluated
    // otherwise. Other figures on the page therefore do not shift the numbering, which is
    // zero-based and follows the list.
    for (int i = 0; i < l->Count(); ++i)
        if (l->At(i)->Kind() == FIG_COMMAND && n-- == 0) return static_cast<GCMD_DATA*>(l->At(i));
    return nullptr;
}

// Builds an input 250 units high at the given y, with h as its entry order and vert as its column
// order. Callers space them 400 apart, so the frames do not overlap. Opening the document can
// replace these orders with ones taken from the geometry, so a test that depends on differing
// orders sets them again on the live figures.
std::unique_ptr<GCMD_DATA> OrderedInput(std::string_view name, int h, int vert, int y) {
    auto f = Input(name);
    f->SetFrame({100, y, 2000, y + 250});
    f->CalcBounds();
    f->SetEntryOrder(h);
    f->SetColumnOrder(vert);
    return f;
}

// Show must run before the other helpers, since they reach the editor and the text bar through the
// view it stores. The view is a plain pointer: a test that deletes the engine sets it to null
// itself.
class ItemEditing : public ViewTest {
protected:
    // Writes a package holding the given items and form, opens it in a new view and returns that
    // view. The items keep the order they are passed in, and Item and the tests index them by it.
    TGWinMain* Show(std::vector<Tkdat> items, std::function<void(GGG_LIST&)> form,
                    const std::string& info = "*LMTTIME=2099/12/31 23:59:59\n", uint16_t attr = 1) {
        DocSpec d;
        d.items = std::move(items);
        d.form = std::move(form);
        PackageBytes p;
        p.Text(0x1001, attr, info);
        p.Doc(0, d.name, d.title, DocBody(d));
        WritePackage("C:\\IN\\i.wqd", p);
        view = Create();
        // This is an EXPECT because a gtest ASSERT returns without a value and cannot stand in a
        // function that returns a pointer. A failed open is therefore reported here, and the test
        // goes on.
        EXPECT_EQ(Open("C:\\IN\\i.wqd"), 0);
        // Messages posted while opening are handled now, so that they do not arrive in the middle
        // of a test's steps.
        qrx::PumpMessages();
        return view;
    }
    TEdWin* Editor() { return view->Frame->TextBarEditor(); }
    TTxWin* Bar() { return view->Frame->TextBar; }
    // The modified mark is set by hand because a commit takes in a changed editor only; it plays
    // the part of the user's keystrokes.
    void Type(const std::string& text) {
        Editor()->SetText(text);
        Editor()->SetModified(true);
    }
    // Reads the value stored in the document, as opposed to the value in a figure's link on the
    // page. Many tests check both, as a commit has to reach the two of them.
    const Tkdat& Item(int i) { return DocumentItems()->items[size_t(i)]; }

    TGWinMain* view = nullptr;
};

TEST_F(ItemEditing, ACommittedValueReachesTheOtherItemOfTheSameNameAndTheEntryItem) {
    Show({TextItem("A", "old"), TextItem("B", "b")}, [](GGG_LIST& l) {
        l.Append(OrderedInput("A", 0, 0, 100));
        l.Append(OrderedInput("A", 1, 1, 500));
        l.Append(OrderedInput("B", 2, 2, 900));
    });
    GCMD_DATA* first = NthInput(view, 0);
    GCMD_DATA* second = NthInput(view, 1);
    GCMD_DATA* other = NthInput(view, 2);
    ASSERT_TRUE(first && second && other && first->Link());
    // The figure is made the edited one first and then handed to BeginItemEdit, which loads its
    // value into the text bar's editor. The tests below start an edit with the same two steps.
    view->EditedFigure = first;
    view->BeginItemEdit(first);
    ASSERT_TRUE(Bar()->Editing());
    EXPECT_EQ(Editor()->GetText(), "old");
    Type("new");
    // The editor's commit goes through the frame to the view.
    view->Frame->SendMessage(qrx::WM_COMMAND, CM_TEXTBAR_COMMIT, 0);
    EXPECT_EQ(first->Link()->value, "new");
    EXPECT_EQ(second->Link()->value, "new");
    EXPECT_EQ(other->Link()->value, "b");
    EXPECT_EQ(Item(0).content, "new");
    // A commit swaps the marks of the item it changes: ITEM_CHANGED is set and ITEM_AS_LOADED
    // goes. Item B keeps its loaded mark, so the write-through touches the named item alone.
    EXPECT_TRUE(Item(0).flags & ITEM_CHANGED);
    EXPECT_FALSE(Item(0).flags & ITEM_AS_LOADED);
    EXPECT_TRUE(Item(1).flags & ITEM_AS_LOADED);
    EXPECT_TRUE(Bar()->Editing());  // the edit goes on

    // Committing ends the edit; an unchanged editor changes nothing.
    view->CommitEdit();
    EXPECT_FALSE(Bar()->Editing());
    EXPECT_EQ(view->EditedFigure, nullptr);
}

TEST_F(ItemEditing, ATableCellIsStoredAtItsRowPlusTheRowOffset) {
    std::vector<std::vector<std::string>> rows(15, std::vector<std::string>{"", ""});
    Show({TableItem("T", {"c1", "c2"}, rows)}, [](GGG_LIST& l) { l.Append(Input("T", "c2", 2)); });
    GCMD_DATA* cell = NthInput(view, 0);
    ASSERT_TRUE(cell && cell->Link());
    // The input names row index 2 and the offset is 10, so the value belongs in row 12 of the 15.
    // It is put straight into the link, which tests the propagation without an editor.
    cell->Link()->rowOffset = 10;
    cell->Link()->value = "v12";
    view->PropagateValue(*cell->Link());
    const Tarrys& t = Item(0).table;
    EXPECT_EQ(std::string(t.GetCell(1, 12, true)), "v12");
    // The row without the offset has to stay empty; a value here would mean that the offset was
    // left out.
    EXPECT_EQ(std::string(t.GetCell(1, 2, true)), "");
    EXPECT_TRUE(Item(0).flags & ITEM_CHANGED);

    // An element the table does not have stores nothing.
    const std::string content = Item(0).content;
    // An unknown element and an empty one are both refused for a table. Neither may fall back to
    // the first column, hence the look at cell 0, 0 below.
    view->StoreItemValue("T", "nope", 0, "x");
    view->StoreItemValue("T", "", 0, "x");
    EXPECT_EQ(Item(0).content, content);
    EXPECT_EQ(std::string(t.GetCell(0, 0, true)), "");
}

TEST_F(ItemEditing, KeysMoveTheEditAlongTheInputOrder) {
    Show({TextItem("A", "a"), TextItem("B", "b"), TextItem("C", "c")}, [](GGG_LIST& l) {
        l.Append(OrderedInput("A", 0, 1, 100));
        l.Append(OrderedInput("B", 1, 0, 500));
        l.Append(OrderedInput("C", 2, 2, 900));
    });
    GCMD_DATA* a = NthInput(view, 0);
    GCMD_DATA* b = NthInput(view, 1);
    GCMD_DATA* c = NthInput(view, 2);
    ASSERT_TRUE(a && b && c);
    // Orders of our own, not those the page's geometry gives.
    a->SetEntryOrder(0), a->SetColumnOrder(1);
    // The entry order is now A, B, C and the column order B, A, C. Tab, Left and Right follow the
    // first, Up and Down the second. As the two differ, a key that used the wrong order would land
    // on another item: Down from B gives A, while Right from B gives C.
    b->SetEntryOrder(1), b->SetColumnOrder(0);
    c->SetEntryOrder(2), c->SetColumnOrder(2);
    view->EditedFigure = a;
    view->BeginItemEdit(a);
    auto key = [&](unsigned k) { view->SendMessage(qrx::WM_KEYDOWN, k, 0); };

    key(qrx::VK_TAB);
    EXPECT_EQ(view->EditedFigure, b);
    EXPECT_EQ(Editor()->GetText(), "b");
    EXPECT_TRUE(b->IsSelected());
    key(qrx::VK_RIGHT);
    EXPECT_EQ(view->EditedFigure, c);
    key(qrx::VK_TAB);  // the highest number: the edit stays
    EXPECT_EQ(view->EditedFigure, c);
    key(qrx::VK_LEFT);
    EXPECT_EQ(view->EditedFigure, b);
    key(qrx::VK_UP);  // b is vertical 0: nothing above
    EXPECT_EQ(view->EditedFigure, b);
    key(qrx::VK_DOWN);
    EXPECT_EQ(view->EditedFigure, a);

    // Shift+Tab goes back; on number 0 it does nothing.
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_SHIFT, 0);
    key(qrx::VK_TAB);
    EXPECT_EQ(view->EditedFigure, a);
    // The keys start from EditedFigure, so setting it is enough to place the edit on C. Going back
    // from entry order 2 then gives B.
    view->EditedFigure = c;
    key(qrx::VK_TAB);
    EXPECT_EQ(view->EditedFigure, b);
    // The view has been told that Shift is down and has to be told of its release, or the next Tab
    // would go back to A instead of on to C.
    view->SendMessage(qrx::WM_KEYUP, qrx::VK_SHIFT, 0);

    // A typed value is taken in before the move.
    Type("typed");
    key(qrx::VK_TAB);
    EXPECT_EQ(view->EditedFigure, c);
    EXPECT_EQ(Item(1).content, "typed");

    // Tab typed in the text bar's editor reaches the view the same way.
    view->EditedFigure = a;
    view->BeginItemEdit(a);
    ASSERT_TRUE(Editor()->IsCreated());
    // The key is sent to the editor's window here, not to the view's, so the editor has to pass it
    // on.
    Editor()->SendMessage(qrx::WM_KEYDOWN, qrx::VK_TAB, 0);
    EXPECT_EQ(view->EditedFigure, b);
}

TEST_F(ItemEditing, ToggleAndRadioAttributes) {
    Tkdat t = TextItem("T", "c");
    t.attr = "RTa,b,c";
    Tkdat r1 = TextItem("R1", "1"), r2 = TextItem("R2", "0"), r3 = TextItem("R3", "1");
    // The three inputs share group "g" with "0" as off and "1" as on. R1 and R3 both start on, so
    // that switching R2 on has two others to clear.
    r1.attr = r2.attr = r3.attr = "RRg,0,1";
    Show({t, r1, r2, r3}, [](GGG_LIST& l) {
        l.Append(OrderedInput("T", 0, 0, 100));
        l.Append(OrderedInput("R1", 1, 1, 500));
        l.Append(OrderedInput("R2", 2, 2, 900));
        l.Append(OrderedInput("R3", 3, 3, 1300));
    });
    GCMD_DATA* toggle = NthInput(view, 0);
    GCMD_DATA* radio[3] = {NthInput(view, 1), NthInput(view, 2), NthInput(view, 3)};
    ASSERT_TRUE(toggle && toggle->Link());
    // The item's attribute arrives in the link's reference text when the document opens. The link
    // has no read-only flag yet; the end of the test adds it.
    EXPECT_EQ(toggle->Link()->reference, "RTa,b,c");
    EXPECT_EQ(toggle->Link()->flags, unsigned(LNK_HAS_LINK));
    // The mode is set and the resulting state checked first, so that a lock cannot be the reason a
    // value below fails to change.
    SealLockMode = -1;
    ASSERT_EQ(GetStampLockState(), 0);

    // The value "c" is the last of the list, so the first step wraps to "a" and the second gives
    // "b".
    view->ApplyChoiceAttribute(toggle);
    EXPECT_EQ(toggle->Link()->value, "a");
    EXPECT_EQ(Item(0).content, "a");
    EXPECT_EQ(view->EditedFigure, toggle);
    view->ApplyChoiceAttribute(toggle);
    EXPECT_EQ(toggle->Link()->value, "b");

    // The second of three: it goes on, the others off; again: off.
    view->ApplyChoiceAttribute(radio[1]);
    EXPECT_EQ(radio[0]->Link()->value, "0");
    EXPECT_EQ(radio[1]->Link()->value, "1");
    EXPECT_EQ(radio[2]->Link()->value, "0");
    EXPECT_EQ(Item(1).content, "0");
    EXPECT_EQ(Item(3).content, "0");
    // A second choice of the same input turns it off, and the group is left with none on.
    view->ApplyChoiceAttribute(radio[1]);
    EXPECT_EQ(radio[1]->Link()->value, "0");

    // A read-only link keeps its value.
    toggle->Link()->flags |= LNK_READONLY;
    view->ApplyChoiceAttribute(toggle);
    // Without the read-only flag this step would have given "c".
    EXPECT_EQ(toggle->Link()->value, "b");
}

TEST_F(ItemEditing, ComboChoiceIsWrittenBack) {
    Tkdat k = TextItem("K", "y");
    k.attr = "RCx,y,z";
    Show({k}, [](GGG_LIST& l) { l.Append(OrderedInput("K", 0, 0, 100)); });
    GCMD_DATA* item = NthInput(view, 0);
    view->TrackFigure = item;
    view->ApplyChoiceAttribute(item);
    ASSERT_TRUE(view->ChoiceCombo && view->ChoiceCombo->IsCreated());
    ASSERT_EQ(view->ChoiceCombo->GetCount(), 3);
    // The box opens on the item's present value: "y" is entry 1 of x, y, z.
    EXPECT_EQ(view->ChoiceCombo->GetSelIndex(), 1);
    view->ChoiceCombo->SetSelIndex(2);
    // The selection is set from code, and the test sends the change notification itself, with the
    // box's id and the code packed into one parameter. It is this message that makes the view
    // write the value back.
    view->SendMessage(qrx::WM_COMMAND, qrx::MakeWParam(kChoiceComboId, qrx::CBN_SELCHANGE), 0);
    EXPECT_EQ(item->Link()->value, "z");
    EXPECT_EQ(Item(0).content, "z");
    EXPECT_EQ(view->EditedFigure, item);
    EXPECT_EQ(Editor()->GetText(), "z");
}

// The box is given 100 pixels: with its list open it takes no more, the
// list scrolling through the rest of a long list.
TEST_F(ItemEditing, TheValueListOpensWithinTheHeightItIsGiven) {
    Tkdat k = TextItem("K", "c");
    k.attr = "RCa,b,c,d,e,f,g,h,i,j";
    Show({k}, [](GGG_LIST& l) { l.Append(OrderedInput("K", 0, 0, 100)); });
    GCMD_DATA* item = NthInput(view, 0);
    view->TrackFigure = item;
    view->ApplyChoiceAttribute(item);
    auto* box = qobject_cast<QComboBox*>(qrx::WidgetOf(view->ChoiceCombo->Handle()));
    ASSERT_NE(box, nullptr);
    // The click and the measurements need a window that is on the screen.
    box->window()->show();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(view->ChoiceCombo->IsListShown());
    QAbstractItemView* list = box->view();
    // The row height is measured because it depends on the font and style in use.
    const int row = list->visualRect(box->model()->index(0, 0)).height();
    ASSERT_GT(row, 0);
    const int open = box->height() + list->window()->height();
    EXPECT_LE(open, 100 + 4);  // the list's frame may round up
    // The list should also use the room it has, to within one row. With rows of 20 pixels, for
    // example, the box and its list together must take more than 76 pixels and at most 104.
    EXPECT_GT(open, 100 - row - 4);
    EXPECT_EQ(list->window()->y(), box->mapToGlobal(QPoint(0, box->height())).y());  // below the box
    // The item's value "c" is entry 2, and the list has to open with that row in sight.
    EXPECT_TRUE(list->visualRect(box->model()->index(2, 0)).intersects(list->viewport()->rect()));
    EXPECT_EQ(box->currentText().toStdString(), "c");
    view->ChoiceCombo->ShowList(false);
}

// The fake dialog is called through a plain function pointer, which can capture nothing, so its
// answer and what it was shown are kept in variables outside the tests. Zero means a date was
// chosen, anything else that the dialog was cancelled.
int g_dateAnswer = 0;
std::string g_dateTitle, g_dateSeen;
// The value is both input and output: the text to start from is recorded, then overwritten in
// place. The caller's buffer must hold at least 11 bytes, ten for the date and one for the
// terminator. On a cancel it is left as it came.
int FakeDateDialog(const char* title, char* value) {
    g_dateTitle = title;
    g_dateSeen = value;
    if (g_dateAnswer == 0) std::strcpy(value, "2026/12/14");
    return g_dateAnswer;
}

TEST_F(ItemEditing, DatesComeFromTheHostsDialog) {
    Show({TableItem("T", {"d"}, {{"x"}, {"old"}})}, [](GGG_LIST& l) { l.Append(Input("T", "d", 1)); });
    GetHostCallbacks().dateDlg = &FakeDateDialog;
    GCMD_DATA* item = NthInput(view, 0);
    view->TrackFigure = item;
    view->TrackEdges = 0;
    EXPECT_EQ(view->CanEnterDate(), 0);

    g_dateAnswer = 1;  // cancelled: nothing changes
    view->CmEnterDate();
    // The dialog is shown the item's present value even though this run is cancelled.
    EXPECT_EQ(g_dateSeen, "old");
    EXPECT_EQ(item->Link()->value, "old");

    g_dateAnswer = 0;
    // The date button runs the same entry as the command above. The accepted date has to reach the
    // link and the table cell at row index 1, and the item becomes the edited one.
    EXPECT_EQ(view->RunButton(35), 0);
    EXPECT_EQ(g_dateTitle, "T..d[2]");
    EXPECT_EQ(item->Link()->value, "2026/12/14");
    EXPECT_EQ(std::string(Item(0).table.GetCell(0, 1, true)), "2026/12/14");
    EXPECT_EQ(view->EditedFigure, item);

    // Not while a selection band is the last thing, nor without a figure.
    view->TrackEdges = -1;
    EXPECT_EQ(view->CanEnterDate(), -1);
    view->TrackEdges = 0;
    view->TrackFigure = nullptr;
    EXPECT_EQ(view->CanEnterDate(), -1);
}

// An item made current by Tab or an arrow key takes the date button as one
// clicked does, also when a click had made another item current before.
TEST_F(ItemEditing, TheItemTheKeysReachTakesTheDate) {
    Show({TextItem("A", "a"), TextItem("B", "b"), TextItem("C", "c")}, [](GGG_LIST& l) {
        l.Append(OrderedInput("A", 0, 1, 100));
        l.Append(OrderedInput("B", 1, 0, 500));
        l.Append(OrderedInput("C", 2, 2, 900));
    });
    // Orders of our own, not those the page's geometry gives.
    const int orders[3][2] = {{0, 1}, {1, 0}, {2, 2}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(NthInput(view, i), nullptr);
        NthInput(view, i)->SetEntryOrder(orders[i][0]);
        NthInput(view, i)->SetColumnOrder(orders[i][1]);
    }
    GetHostCallbacks().dateDlg = &FakeDateDialog;
    g_dateAnswer = 0;
    // The from and to fields are the inputs' numbers on the page. Down from 0 leads to 2 because
    // the column order is B, A, C, in which C follows A.
    struct Case {
        int from;
        unsigned key;
        int to;
        bool clickedBefore;
    } cases[] = {
        {0, qrx::VK_TAB, 1, false}, {1, qrx::VK_RIGHT, 2, false}, {2, qrx::VK_LEFT, 1, true},
        {1, qrx::VK_DOWN, 0, true}, {0, qrx::VK_DOWN, 2, false},
    };
    for (const Case& c : cases) {
        GCMD_DATA* from = NthInput(view, c.from);
        GCMD_DATA* to = NthInput(view, c.to);
        ASSERT_TRUE(from && to);
        // The links are reset for each case, as the date entered in the case before would
        // otherwise pass for this one's result.
        for (int i = 0; i < 3; ++i) NthInput(view, i)->Link()->value = "old";
        // Without an earlier click there is no tracked figure and the edges are -1, a state in
        // which a date is refused. The key has to make its target current, or the button stays
        // grey. With an earlier click the tracked figure is the item being left, and the date must
        // not go there.
        view->TrackFigure = c.clickedBefore ? from : nullptr;
        view->TrackEdges = c.clickedBefore ? 0 : -1;
        view->EditedFigure = from;
        view->BeginItemEdit(from);
        view->SendMessage(qrx::WM_KEYDOWN, c.key, 0);
        ASSERT_EQ(view->EditedFigure, to) << c.key;
        EXPECT_EQ(view->GetButtonState(35) & 1, 0) << c.key << ": the date button is grey";
        // The title of the case before is cleared, so that a dialog that never opened cannot pass
        // the check.
        g_dateTitle.clear();
        EXPECT_EQ(view->RunButton(35), 0);
        EXPECT_EQ(g_dateTitle, to->CommandName()) << c.key;
        EXPECT_EQ(to->Link()->value, "2026/12/14") << c.key;
        EXPECT_EQ(from->Link()->value, "old") << c.key;
        EXPECT_EQ(view->EditedFigure, to) << c.key;
    }
}

TEST_F(ItemEditing, LongTextEditorHoldsTheLockAndWritesBack) {
    Tkdat d = TextItem("D", "2026/01/01");
    Show({TextItem("L", std::string("a\x1F"
                                    "b")),
          d},
         [](GGG_LIST& l) {
             l.Append(OrderedInput("L", 0, 0, 100));
             l.Append(OrderedInput("D", 1, 1, 500));
         });
    GCMD_DATA* text = NthInput(view, 0);
    GCMD_DATA* date = NthInput(view, 1);
    // The same call opens the long-text editor for the text item, but not for a link with this
    // format.
    date->Link()->format = "D";
    // Lock counts are compared with the count at the start, since locks may already be held before
    // the editor opens.
    const int lockBefore = LockBlockCount();

    view->TrackFigure = date;
    view->TrackEdges = 0;
    view->OpenCurrentFigure();
    EXPECT_FALSE(view->LongTextOpen);

    view->TrackFigure = text;
    view->OpenCurrentFigure();
    ASSERT_TRUE(view->LongTextOpen);
    EXPECT_EQ(view->LongTextValue, "a\r\nb");
    EXPECT_EQ(LockBlockCount(), lockBefore + 1);

    view->LongTextValue = "x\r\ny";
    // Storing packs the view's text, CR LF becoming 0x1F, and writes it to the link and to the
    // entry item. It does not end the editing, so the lock stays.
    view->SendMessage(qrx::WM_COMMAND, kCmdLongTextStored, 0);
    EXPECT_EQ(text->Link()->value, "x\x1Fy");
    EXPECT_EQ(Item(0).content, "x\x1Fy");
    EXPECT_EQ(LockBlockCount(), lockBefore + 1);  // the editor is still open
    // Closing the editor window tells the view.
    ASSERT_TRUE(qrx::IsWindow(view->LongTextEditor));
    qrx::DestroyWindow(view->LongTextEditor);
    // The view's state is reset while the window is being destroyed; no message needs to be pumped
    // for it.
    EXPECT_FALSE(view->LongTextOpen);
    EXPECT_EQ(view->LongTextEditor, 0u);
    EXPECT_EQ(LockBlockCount(), lockBefore);
    // A further notice of closing must not release a second lock, which would take the count below
    // where it started.
    view->SendMessage(qrx::WM_COMMAND, kCmdLongTextClosed, 0);
    EXPECT_EQ(LockBlockCount(), lockBefore);
    qrx::PumpMessages();
}

TEST_F(ItemEditing, AnOpenLongTextEditorGoesWithTheView) {
    Show({TextItem("L", "long")}, [](GGG_LIST& l) { l.Append(OrderedInput("L", 0, 0, 100)); });
    view->TrackFigure = NthInput(view, 0);
    view->TrackEdges = 0;
    view->OpenCurrentFigure();
    // The handle is copied because the view that holds it is gone after EngineDelete, and the
    // check comes later.
    const qrx::Hwnd editor = view->LongTextEditor;
    ASSERT_TRUE(qrx::IsWindow(editor));
    // The document closes while the editor is open: no editor stays behind.
    EngineDelete();
    // The view went with the engine, so the fixture's pointer is cleared before anything can use
    // it.
    view = nullptr;
    EXPECT_FALSE(qrx::IsWindow(editor));
    qrx::PumpMessages();
}

TEST_F(ItemEditing, AnOpenExternalDatabaseWindowGoesWithTheView) {
    Show({TextItem("L", "x")}, [](GGG_LIST& l) { l.Append(OrderedInput("L", 0, 0, 100)); });
    qrx::testing::MakeFolders("C:\\T");
    FILE* f = qrx::StreamOpen("C:\\T\\w.csv", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("L\r\n1\r\n", f);
    std::fclose(f);
    SetDbGetCsvLibraryForTest("QrxCsvNone.dll");
    // The window is given the addresses of these three locals, so they have to outlive it. They
    // do: EngineDelete closes the window before the test's scope ends.
    DB_LIB db;
    Nstrs items = {{"L", -1}};
    std::string link = "D+C:\\T\\w.csv";
    ASSERT_TRUE(OpenDBGetDlg(view->Handle(), 0, &db, &items, &link, true, false, false));
    qrx::PumpMessages();
    ASSERT_NE(CurrentDBGetDlg(), nullptr);
    const qrx::Hwnd window = CurrentDBGetDlg()->Handle();
    EngineDelete();
    view = nullptr;
    EXPECT_FALSE(qrx::IsWindow(window));
    EXPECT_EQ(CurrentDBGetDlg(), nullptr);
    // The library name was replaced for this test and is put back, so that it does not carry over
    // into later ones.
    SetDbGetCsvLibraryForTest(nullptr);
    qrx::PumpMessages();
}

TEST_F(ItemEditing, AnOverlongValueReachesTheEditorsCutAtACharacter) {
    std::string value;
    // Each kanji takes two bytes in code page 932, which makes the value 5000 bytes long.
    for (int i = 0; i < 2500; ++i) value += SJ("漢");
    Show({TextItem("L", value)}, [](GGG_LIST& l) { l.Append(OrderedInput("L", 0, 0, 100)); });
    GCMD_DATA* item = NthInput(view, 0);
    view->TrackFigure = item;
    view->TrackEdges = 0;
    view->EditLongText();
    ASSERT_TRUE(view->LongTextOpen);
    EXPECT_LE(view->LongTextValue.size(), kLongTextArea - 1);
    EXPECT_EQ(view->LongTextValue, value.substr(0, view->LongTextValue.size()));
    qrx::DestroyWindow(view->LongTextEditor);

    view->EditedFigure = item;
    view->BeginItemEdit(item);
    const std::string shown = Editor()->GetText();
    // The text bar's editor has a limit of its own, apart from the room of the long-text editor.
    EXPECT_LE(shown.size(), size_t(kTextBarEditorLimit - 1));
    EXPECT_EQ(shown, value.substr(0, shown.size()));
    qrx::PumpMessages();
}

TEST_F(ItemEditing, APageChangeCommitsTheValueBeingTyped) {
    DocSpec d;
    d.items = {TextItem("A", "a")};
    d.form = [](GGG_LIST& l) { l.Append(Input("A")); };
    // The test builds its package itself because it needs two pages, and Show leaves the page
    // counts as DocSpec gives them.
    d.formPages = d.entryPages = 2;
    PackageBytes p;
    p.Text(0x1001, 1, "*LMTTIME=2099/12/31 23:59:59\n");
    p.Doc(0, d.name, d.title, DocBody(d));
    WritePackage("C:\\IN\\p.wqd", p);
    view = Create();
    ASSERT_EQ(Open("C:\\IN\\p.wqd"), 0);
    GCMD_DATA* a = NthInput(view, 0);
    ASSERT_TRUE(a && a->Link());
    view->EditedFigure = a;
    view->BeginItemEdit(a);
    Type("typed");
    view->CmNextPage();
    // Pages count from 0, so this is the second one. The typed value was stored on the way and the
    // edit ended, as its input belongs to the page just left.
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 1);
    EXPECT_EQ(Item(0).content, "typed");
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(Bar()->Editing());
}

TEST_F(ItemEditing, TextFrameTextIsCommittedByEnterAndTakesADate) {
    Show({TextItem("A", "a")}, nullptr);
    GGG_LIST* l = view->ActiveDoc->List1();
    // The list takes ownership of the frame and the test keeps a plain pointer to it.
    auto* frame = static_cast<GTXT_DATA*>(l->Append(std::make_unique<GTXT_DATA>(qrx::Point{100, 100})));
    frame->SetText("before");
    // Adding the frame and setting its text may mark the document as changed. The mark is cleared
    // so that the check further down proves that the commit set it.
    view->ActiveDoc->SetChanged(false);
    view->TrackFigure = frame;
    view->TrackEdges = 0;
    view->EditedFigure = frame;
    view->BeginItemEdit(frame);
    EXPECT_EQ(Bar()->EditKind, 0);
    EXPECT_EQ(Editor()->GetText(), "before");
    // The one-line editor shows a line break as its display mark.
    Type("line1" + SJ("┓") + "line2");
    // Enter typed in the text bar's editor reaches the view.
    Editor()->SetFocus();
    view->SendMessage(qrx::WM_KEYDOWN, qrx::VK_RETURN, 0);
    // The display mark is turned back into the stored line break 0x1F.
    EXPECT_EQ(frame->Text(), "line1\x1Fline2");
    EXPECT_TRUE(view->ActiveDoc->IsChanged());
    EXPECT_EQ(view->EditedFigure, frame);

    GetHostCallbacks().dateDlg = &FakeDateDialog;
    g_dateAnswer = 0;
    EXPECT_EQ(view->CanEnterDate(), 0);
    view->CmEnterDate();
    // A text frame has no item name, so the dialog gets a general title in its place.
    EXPECT_EQ(g_dateTitle, SJ("テキスト"));
    EXPECT_EQ(frame->Text(), "2026/12/14");
    EXPECT_EQ(Editor()->GetText(), "2026/12/14");
}

TEST_F(ItemEditing, ADrawingToolAbandonsTheEdit) {
    Show({TextItem("A", "kept")}, [](GGG_LIST& l) { l.Append(Input("A")); });
    GCMD_DATA* a = NthInput(view, 0);
    view->EditedFigure = a;
    view->BeginItemEdit(a);
    Type("dropped");
    // Choosing a tool drops the typed text, where a page change stores it. Both the link and the
    // entry item keep the old value.
    view->CmLineMode();
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_FALSE(Bar()->Editing());
    EXPECT_EQ(a->Link()->value, "kept");
    EXPECT_EQ(Item(0).content, "kept");
}

TEST_F(ItemEditing, ChoiceEntryPreviewsTheItemsChoices) {
    Tkdat k = TextItem("K", "");
    // The byte 0x02 separates the choices and the blank ends the list, so this attribute holds
    // two: "one" and "two".
    k.attr = std::string("I3 S01one\x02two R1");
    Show({k, TextItem("N", "")}, [](GGG_LIST& l) {
        l.Append(OrderedInput("K", 0, 0, 100));
        l.Append(OrderedInput("N", 1, 1, 500));
    });
    GCMD_DATA* with = NthInput(view, 0);
    GCMD_DATA* without = NthInput(view, 1);
    view->EditedFigure = without;
    view->BeginItemEdit(without);
    view->Frame->SendMessage(qrx::WM_COMMAND, kCmChooseItemValue, 0);  // F2
    // An item without a choice list ignores the command, and the editor stays in plain editing.
    EXPECT_FALSE(Editor()->InChoice());
    view->EditedFigure = with;
    view->BeginItemEdit(with);
    view->Frame->SendMessage(qrx::WM_COMMAND, kCmChooseItemValue, 0);
    EXPECT_TRUE(Editor()->InChoice());
    EXPECT_EQ(Editor()->ChoiceCount(), 2);
}

// The press on the bar's "S" box takes the focus from the editor; the
// commit that loss posts must not end the preview the press opened.
TEST_F(ItemEditing, PressOnTheChoiceBoxKeepsThePreviewOpen) {
    Tkdat k = TextItem("K", "two", ITEM_AS_LOADED | ITEM_CHOICES);
    k.attr = std::string("I3 S01one\x02two R1");
    Show({k}, [](GGG_LIST& l) { l.Append(OrderedInput("K", 0, 0, 100)); });
    GCMD_DATA* item = NthInput(view, 0);
    view->EditedFigure = item;
    view->BeginItemEdit(item);
    ASSERT_TRUE(Bar()->Editing());
    QWidget* top = qrx::WidgetOf(Bar()->Handle())->window();
    top->show();
    top->activateWindow();
    // Focus changes reach the editor only in an active window, so the test waits for the window
    // system to activate this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    Editor()->SetFocus();
    qrx::PumpMessages();
    ASSERT_EQ(qrx::GetFocus(), Editor()->Handle());
    QWidget* bar = qrx::ClientWidgetOf(Bar()->Handle());
    // The box begins where the page field ends, so half its width further on is its middle.
    const QPoint box(Bar()->Sizes.pageWidth + Bar()->Sizes.boxWidth / 2, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, box);
    // The commit is posted, not sent, so it runs here. Checking before this point would not show
    // whether it ends the preview.
    qrx::PumpMessages();
    EXPECT_TRUE(Editor()->InChoice());
    // The preview starts on the item's value: "two" is choice 1. Left then moves it to choice 0,
    // which Enter takes.
    EXPECT_EQ(Editor()->CurrentChoice(), 1);
    // Taking a choice with the keyboard still commits it.
    QTest::keyClick(qrx::WidgetOf(Editor()->Handle()), Qt::Key_Left);
    QTest::keyClick(qrx::WidgetOf(Editor()->Handle()), Qt::Key_Return);
    qrx::PumpMessages();
    EXPECT_FALSE(Editor()->InChoice());
    EXPECT_EQ(item->Link()->value, "one");
    EXPECT_EQ(Item(0).content, "one");
}

// The keys of a choice list in the text bar: Left and Right step through
// the choices and Enter takes one; Up and Down close the list without
// taking one and go on to the item above or below.
TEST_F(ItemEditing, ChoiceListKeysStepTakeOrLeaveForTheNextItem) {
    Tkdat k = TextItem("K", "two", ITEM_AS_LOADED | ITEM_CHOICES);
    k.attr = std::string("I3 S01one\x02two\x02three R1");
    Show({TextItem("U", "u"), k, TextItem("D", "d")}, [](GGG_LIST& l) {
        l.Append(OrderedInput("U", 0, 0, 100));
        l.Append(OrderedInput("K", 1, 1, 500));
        l.Append(OrderedInput("D", 2, 2, 900));
    });
    GCMD_DATA* item = NthInput(view, 1);
    ASSERT_NE(item, nullptr);
    QWidget* top = qrx::WidgetOf(Bar()->Handle())->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    struct Case {
        const char* what;
        Qt::Key step, then;
        int shown;          // the choice shown after the step
        const char* value;  // the item's value afterwards
        int edited;         // the item edited afterwards: 0 above, 1 itself, 2 below
    } cases[] = {
        {"Right, then Up", Qt::Key_Right, Qt::Key_Up, 2, "two", 0},
        {"Left, then Down", Qt::Key_Left, Qt::Key_Down, 0, "two", 2},
        {"Right, then Enter", Qt::Key_Right, Qt::Key_Return, 2, "three", 1},
        {"Left, then Enter", Qt::Key_Left, Qt::Key_Return, 1, "two", 1},
    };
    // The cases share one item and depend on their order. The first two leave "two" in place, the
    // third stores "three", and so the fourth starts on choice 2, where Left gives 1 and Enter
    // stores "two" again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->EditedFigure = item;
        view->BeginItemEdit(item);
        Editor()->SetFocus();
        qrx::PumpMessages();
        QWidget* bar = qrx::ClientWidgetOf(Bar()->Handle());
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          QPoint(Bar()->Sizes.pageWidth + Bar()->Sizes.boxWidth / 2, bar->height() / 2));
        qrx::PumpMessages();
        ASSERT_TRUE(Editor()->InChoice());
        QWidget* editor = qrx::WidgetOf(Editor()->Handle());
        QTest::keyClick(editor, c.step);
        EXPECT_EQ(Editor()->CurrentChoice(), c.shown);
        QTest::keyClick(editor, c.then);
        qrx::PumpMessages();
        EXPECT_FALSE(Editor()->InChoice());
        EXPECT_EQ(item->Link()->value, c.value);
        EXPECT_EQ(Item(1).content, c.value);
        // The edited field is also the input's number on the page: U is 0, K is 1 and D is 2.
        EXPECT_EQ(view->EditedFigure, NthInput(view, c.edited));
    }
}

TEST_F(ItemEditing, ChoiceDialogValueIsCommittedThroughTheTextBar) {
    Tkdat k = TextItem("K", "a");
    // The literal is split after each 0x02 because "b" and "c" are hex digits and would otherwise
    // be read as part of the escape.
    k.attr = std::string(
        "s01a\x02"
        "b\x02"
        "c");
    Show({k}, [](GGG_LIST& l) { l.Append(OrderedInput("K", 0, 0, 100)); });
    GCMD_DATA* item = NthInput(view, 0);
    view->EditedFigure = item;
    view->BeginItemEdit(item);
    qrx::testing::DialogDriver driver;
    // The answers are set up before the call, since the dialog runs inside ChooseItemValue. Entry
    // 1 of the list is "b".
    driver.When(2014).Pick(401, 1).Press(201).Press(qrx::IDOK);
    view->ChooseItemValue();
    // The text after << is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_NE(driver.Records()[0].caption.find("K"), std::string::npos);
    EXPECT_EQ(item->Link()->value, "b");
    EXPECT_EQ(Item(0).content, "b");
    EXPECT_EQ(view->EditedFigure, item);
}

TEST_F(ItemEditing, MacroSelectionByName) {
    std::vector<std::vector<std::string>> rows(3, std::vector<std::string>{"", ""});
    Show({TableItem("T", {"c1", "c2"}, rows), TextItem("A", "a")}, [](GGG_LIST& l) {
        l.Append(Input("T", "c1", 0));
        l.Append(Input("T", "c2", 1));
        l.Append(Input("A"));
    });
    GCMD_DATA* c1 = NthInput(view, 0);
    GCMD_DATA* c2 = NthInput(view, 1);

    // A named element and row picks that one.
    view->SelectItemByName("T:c2:2", 1);
    // The row in the text is one-based: "T:c2:2" means row index 1, which is where the c2 input
    // sits.
    EXPECT_EQ(view->EditedFigure, c2);
    EXPECT_TRUE(c2->IsSelected());
    EXPECT_FALSE(c1->IsSelected());
    EXPECT_TRUE(Bar()->Editing());

    // Name, two colons and a row: every input item of the name, the last
    // one staying the edited one.
    view->SelectItemByName("T::1", 0);
    EXPECT_EQ(view->EditedFigure, c2);
    // The bare name selects like the form with a row does, and again the last input of the name
    // ends up edited.
    view->SelectItemByName("T", 0);
    EXPECT_EQ(view->EditedFigure, c2);
    // A name that matches nothing leaves the present edit alone.
    view->SelectItemByName("nothing:x:1", 0);
    EXPECT_EQ(view->EditedFigure, c2);
}

// DBSEL and TXSEL as a document macro runs them, and the text bar's commit
// the calculation asks for.
TEST_F(ItemEditing, MacroSelectionThroughTheInterpreter) {
    std::vector<std::vector<std::string>> rows(3, std::vector<std::string>{"", ""});
    Show({TableItem("T", {"c1", "c2"}, rows), TextItem("A", "a")}, [](GGG_LIST& l) {
        l.Append(Input("T", "c1", 0));
        l.Append(Input("T", "c2", 1));
        l.Append(Input("A"));
    });
    GCMD_DATA* c2 = NthInput(view, 1);
    GCMD_DATA* a = NthInput(view, 2);
    const qrx::Hwnd h = view->Handle();

    EXPECT_EQ(RunMacro(h, "TXSEL T:c2:2"), 0) << BoxTexts();
    EXPECT_EQ(view->EditedFigure, c2);
    EXPECT_TRUE(c2->IsSelected());
    EXPECT_TRUE(Bar()->Editing());

    // DBSEL selects the item and opens the entry frame for its database
    // import, which ends the page's edit. The item names no table: the
    // import window asks for one, is cancelled, and the hidden frame closes
    // with it.
    const int lockBefore = LockBlockCount();
    // The driver has to be in place before the macro runs, as it answers the import window's
    // question for a table.
    qrx::testing::DialogDriver driver;
    // The settings folder the frame's placement is kept in, as installed.
    qrx::testing::MakeFolders("C:\\JOV");
    EXPECT_EQ(RunMacro(h, "DBSEL A"), 0) << BoxTexts();
    // The number of rounds is limited, so a frame that stays open fails the check below instead of
    // hanging the test.
    for (int i = 0; i < 5 && OpenEntryFrameWindow(); ++i) qrx::PumpMessages();
    EXPECT_FALSE(driver.CommonCalls().empty());  // the import window asked for a table
    EXPECT_EQ(view->EditedFigure, nullptr);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(c2->IsSelected());
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
    EXPECT_EQ(LockBlockCount(), lockBefore);

    const MacroViewerOps& ops = GetMacroViewerOps();
    ASSERT_TRUE(ops.selectItemByName && ops.commitTextBarEdit);
    // The result tells whether an item was found. The second call also starts the edit of A, which
    // the typing below needs.
    EXPECT_FALSE(ops.selectItemByName(h, "nothing", 0));
    EXPECT_TRUE(ops.selectItemByName(h, "A", 1));

    // The value being typed is taken in; the edit goes on.
    Type("typed");
    ops.commitTextBarEdit(h);
    EXPECT_EQ(Item(1).content, "typed");
    EXPECT_EQ(a->Link()->value, "typed");
    EXPECT_TRUE(Bar()->Editing());
    EXPECT_EQ(view->EditedFigure, a);
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
}

}  // namespace
