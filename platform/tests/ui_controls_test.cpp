// Controls: edit byte limits and notifications, list and combo boxes,
// buttons with two and three states, radio groups, scroll bars, up-downs.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/paint_hook.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

// A parent that keeps the notifications of its controls.
class Host : public Window {
public:
    // The cast gives the null pointer the type of a parent window. The attributes are filled in
    // here, ahead of the Create call that the fixture makes.
    Host() : Window(static_cast<Window*>(nullptr), "host") {
        Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        Attr().w = 400;
        Attr().h = 300;
    }
    struct Note {
        int id;
        unsigned code;
    };
    // Kept in order of arrival and not cleared between the steps of a test, so a later step
    // compares with a count taken before it.
    std::vector<Note> notes;
    // Holds vertical and horizontal scroll messages together; the message field tells them apart.
    std::vector<Msg> scrolls;
    // The codes from one control in the order they came, for tests that check the exact sequence.
    std::vector<unsigned> Codes(int id) const {
        std::vector<unsigned> v;
        for (const Note& n : notes)
            if (n.id == id) v.push_back(n.code);
        return v;
    }
    size_t Count(int id, unsigned code) const {
        size_t n = 0;
        // Each match adds true as 1, so n ends as the number of notes that have both this id and
        // this code.
        for (const Note& x : notes) n += x.id == id && x.code == code;
        return n;
    }

protected:
    bool OnCommand(int id, unsigned code, Hwnd) override {
        notes.push_back({id, code});
        return true;
    }
    // The whole message is copied while it is being handled, so a test can later look at its
    // wParam and lParam.
    void OnVScroll(unsigned, int, Hwnd) override { scrolls.push_back(*CurrentMessage()); }
    void OnHScroll(unsigned, int, Hwnd) override { scrolls.push_back(*CurrentMessage()); }
};

// Fixture with a new Host for each test. The tests create controls with new and name the host, or
// another window, as parent, and do not delete them. Input comes through sim, as from a person, or
// through the control's methods and messages, as from the program; many checks turn on that
// difference.
class ControlsTest : public testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // Keys left down by an earlier test must not change what the simulated typing means.
        ResetKeyStateForTest();
        host = std::make_unique<Host>();
        ASSERT_TRUE(host->Create());
        PumpMessages();
    }
    void TearDown() override {
        // The host goes before the base class tears down what was set up ahead of it.
        host.reset();
        QrxTest::TearDown();
    }
    std::unique_ptr<Host> host;
};

TEST_F(ControlsTest, EditLimitCountsCp932BytesAndTellsOfChanges) {
    // The last argument is the limit, 6 bytes of Shift-JIS rather than 6 characters.
    auto* e = new EditControl(host.get(), 301, "", 10, 10, 200, 24, 6);
    ASSERT_TRUE(e->Create());
    Hwnd h = e->Handle();
    sim::TypeText(h, "ab");
    sim::TypeText(h, SJ("工事名"));  // 6 more bytes; only 4 fit
    // "ab" takes 2 of the 6 bytes and each kanji 2 more, so two kanji fill the limit and the third
    // is left out whole.
    EXPECT_EQ(e->GetText(), "ab" + SJ("工事"));
    // a, b, and each character of the input method's text that fitted.
    EXPECT_EQ(host->Count(301, EN_CHANGE), 4u);
    // One refusal is told once, for the text as a whole.
    EXPECT_EQ(host->Count(301, EN_MAXTEXT), 1u);
    EXPECT_TRUE(e->IsModified());

    // Typing at the limit is refused; half-width katakana count one byte each.
    sim::TypeText(h, "x");
    EXPECT_EQ(e->GetText(), "ab" + SJ("工事"));
    sim::ReplaceText(h, SJ("ｱｲｳｴｵｶｷ"));
    // Seven characters of one byte each were offered to a limit of 6, so the last one is dropped.
    EXPECT_EQ(e->GetText(), SJ("ｱｲｳｴｵｶ"));

    // The program's own text is not cut, tells of the change and clears
    // the modified flag.
    size_t changes = host->Count(301, EN_CHANGE);
    e->SetText("0123456789");
    EXPECT_EQ(e->GetText(), "0123456789");
    EXPECT_EQ(host->Count(301, EN_CHANGE), changes + 1);
    EXPECT_FALSE(e->IsModified());
    // The text now has 10 bytes with a limit of 6. It stays as the program set it, but typing
    // cannot add to it.
    sim::TypeText(h, "z");
    EXPECT_EQ(e->GetText(), "0123456789");

    // The program's text leaves the caret at the start, as the system's does.
    int a = -1, b = -1;
    // Both variables start at -1, so the zeros expected next can only come from this call.
    e->GetSelection(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);

    // A lifted limit takes anything.
    SendMessage(h, EM_LIMITTEXT, 0);
    // The caret is at the start after SetText, so it is moved behind the tenth byte for the "z" to
    // land at the end.
    e->SetSelection(10, 10);
    sim::TypeText(h, "z");
    EXPECT_EQ(e->GetText(), "0123456789z");
}

TEST_F(ControlsTest, EditSelectionAndCharactersSpeakBytes) {
    auto* e = new EditControl(host.get(), 302, "", 10, 10, 200, 24);
    ASSERT_TRUE(e->Create());
    Hwnd h = e->Handle();
    e->SetText("ab" + SJ("工事"));
    // Positions count bytes: "ab" covers 0 to 2, the first kanji 2 to 4 and the second 4 to 6. The
    // range 2 to 4 is therefore exactly the first kanji, which ReplaceSelection exchanges below.
    e->SetSelection(2, 4);
    int a = 0, b = 0;
    e->GetSelection(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    std::uint32_t s = 0, t = 0;
    // This message writes both ends through 32-bit pointers, hence the fixed-width variables.
    SendMessage(h, EM_GETSEL, WParam(&s), LParam(&t));
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(t, 4u);
    e->ReplaceSelection(SJ("名"));
    EXPECT_EQ(e->GetText(), "ab" + SJ("名事"));
    // A double-byte character posted as two WM_CHARs is one character.
    e->SetSelection(0, -1);
    // The first byte alone is not yet a character, so it has to wait for the second. Both are
    // posted and then pumped, which delivers them in order, and the pair replaces the text, all of
    // which was selected.
    PostMessage(h, WM_CHAR, 0x84, 0x201C0001);
    PostMessage(h, WM_CHAR, 0xAD, 0x201C0001);
    PumpMessages();
    EXPECT_EQ(e->GetText(), "\x84\xAD");
    // A short buffer gets whole characters only.
    char buf[2];
    // One of the 2 bytes goes to the terminating zero. The one left cannot hold a double-byte
    // character, so nothing is copied and the buffer holds an empty text.
    EXPECT_EQ(SendMessage(h, WM_GETTEXT, sizeof buf, LParam(buf)), 0);
    EXPECT_EQ(buf[0], '\0');
}

TEST_F(ControlsTest, MultiLineEditCountsLineBreaksAsTwoBytes) {
    // The limit is 5 bytes and the edit is multi-line.
    auto* e = new EditControl(host.get(), 303, "", 10, 10, 200, 100, 5, true);
    ASSERT_TRUE(e->Create());
    Hwnd h = e->Handle();
    sim::TypeText(h, "ab");
    sim::Key(h, VK_RETURN);
    sim::TypeText(h, "cd");
    // "ab" is 2 bytes and the line break 2 more, which leaves one: "c" fits and "d" is refused.
    EXPECT_EQ(e->GetText(), "ab\r\nc");
    EXPECT_EQ(e->GetLineCount(), 2);
    e->SetText("x\r\ny\rz");
    // A lone carriage return also counts as a line break and is read back as the full pair. The 7
    // bytes pass the limit of 5, since the program's text is not cut.
    EXPECT_EQ(e->GetText(), "x\r\ny\r\nz");
    // The program's text on a multi-line edit does not tell of a change.
    size_t before = host->Count(303, EN_CHANGE);
    e->SetText("q");
    EXPECT_EQ(host->Count(303, EN_CHANGE), before);
}

TEST_F(ControlsTest, EditStylesRefuseWhatTheyDoNotTake) {
    auto* num = new EditControl(host.get(), 304, "", 10, 10, 100, 24);
    // The style is added between construction and Create, so the control is made with it.
    num->Attr().style |= ES_NUMBER;
    auto* ro = new EditControl(host.get(), 305, "fixed", 10, 40, 100, 24);
    ro->Attr().style |= ES_READONLY;
    ASSERT_TRUE(num->Create());
    ASSERT_TRUE(ro->Create());
    sim::TypeText(num->Handle(), "1a2");
    // The letter is dropped by itself; the digits on both sides of it are kept.
    EXPECT_EQ(num->GetText(), "12");
    sim::TypeText(ro->Handle(), "x");
    EXPECT_EQ(ro->GetText(), "fixed");
    // A read-only edit shows on the window's colour, an editable one on the base colour.
    QWidget* roWidget = WidgetOf(ro->Handle());
    // The expected colours are taken from the parent's palette, so the test holds under any colour
    // scheme.
    QPalette around = roWidget->parentWidget()->palette();
    EXPECT_EQ(roWidget->palette().color(QPalette::Base), around.color(QPalette::Window));
    // Changes the living control: both its background and its response to typing must follow.
    ro->SetReadOnly(false);
    EXPECT_EQ(roWidget->palette().color(QPalette::Base), around.color(QPalette::Base));
    // Puts the caret behind the five letters of "fixed", so the typed letter is added at the end.
    ro->SetSelection(5, 5);
    sim::TypeText(ro->Handle(), "x");
    EXPECT_EQ(ro->GetText(), "fixedx");
}

TEST_F(ControlsTest, ListBoxSortsKeepsItemDataAndTellsOfUserSelections) {
    auto* lb = new ListBoxControl(host.get(), 106, 10, 10, 150, 120, LBS_NOTIFY | LBS_SORT);
    ASSERT_TRUE(lb->Create());
    PumpMessages();
    // Case is ignored in the order; the index of each insertion comes back.
    EXPECT_EQ(lb->AddString("b"), 0);
    // "A" goes in front of "b", so its index is 0 as well and "b" moves to 1. "c" then follows at
    // 2 and the special character at 3.
    EXPECT_EQ(lb->AddString("A"), 0);
    EXPECT_EQ(lb->AddString("c"), 2);
    std::string special = "\x87\x40";  // a circled one: kept byte for byte
    EXPECT_EQ(lb->AddString(special), 3);
    // Index 1 is "b" at this point, and the data must stay with that item.
    lb->SetItemData(1, 2002);
    EXPECT_EQ(lb->GetString(0), "A");
    EXPECT_EQ(lb->GetString(3), special);
    EXPECT_EQ(lb->GetItemData(1), 2002);
    // There are four items, so index 9 is out of range and answers with the error value.
    EXPECT_EQ(lb->GetItemData(9), LB_ERR);
    EXPECT_EQ(lb->FindString("B"), 1);
    EXPECT_EQ(lb->FindStringExact("C"), 2);
    EXPECT_EQ(lb->FindString("z"), LB_ERR);

    // The program's selection is silent; a person's is told.
    EXPECT_EQ(lb->SetSelIndex(2), 2);
    EXPECT_EQ(lb->GetSelIndex(), 2);
    EXPECT_TRUE(host->Codes(106).empty());
    // Acts as a person would. Item 2 was selected by the program, so picking item 1 is a change
    // and gives exactly one notification.
    ASSERT_TRUE(sim::PickItem(lb->Handle(), 1));
    EXPECT_EQ(lb->GetSelIndex(), 1);
    EXPECT_EQ(host->Codes(106), (std::vector<unsigned>{LBN_SELCHANGE}));
    ASSERT_TRUE(sim::DoubleClickItem(lb->Handle(), 1));
    EXPECT_EQ(host->Count(106, LBN_DBLCLK), 1u);

    // Removing an item moves the data of the others with them.
    EXPECT_EQ(lb->DeleteString(0), 3);
    // "A" was removed, so "b" moved from index 1 to 0 and brought its 2002 along.
    EXPECT_EQ(lb->GetItemData(0), 2002);
    // Messages reach the same items; a text comes back only into a sized buffer.
    EXPECT_EQ(SendMessage(lb->Handle(), LB_GETCOUNT), 3);
    // The list is now "b", "c" and the special character, so "d" is sorted in at index 2.
    EXPECT_EQ(SendMessage(lb->Handle(), LB_ADDSTRING, 0, LParam("d")), 2);
    char buf[64];
    // The message carries an index and a pointer but no buffer size, so it is refused even though
    // this buffer would be large enough.
    EXPECT_EQ(SendMessage(lb->Handle(), LB_GETTEXT, 0, LParam(buf)), LB_ERR);
    lb->AddString(SJ("工事"));
    // The sort order decides where the text went, so its index is looked up.
    int at = lb->FindStringExact(SJ("工事"));
    char small[4];
    // Three bytes are free beside the terminating zero. The first kanji takes 2, and the second
    // would need 4 in all, so it is left out whole and the length is 2.
    EXPECT_EQ(lb->GetString(at, small, sizeof small), 2);
    EXPECT_EQ(std::string(small), SJ("工"));
}

TEST_F(ControlsTest, MultiSelectListBoxKeepsEachSelection) {
    auto* lb = new ListBoxControl(host.get(), 107, 10, 10, 150, 120, LBS_NOTIFY | LBS_MULTIPLESEL);
    ASSERT_TRUE(lb->Create());
    for (const char* s : {"one", "two", "three"}) lb->AddString(s);
    EXPECT_TRUE(lb->SetSel(0, true));
    EXPECT_TRUE(lb->SetSel(2, true));
    EXPECT_EQ(lb->GetSelIndexes(), (std::vector<int>{0, 2}));
    EXPECT_EQ(lb->GetSelCount(), 2);
    // Index -1 stands for all items, so a single call clears both selections.
    EXPECT_TRUE(lb->SetSel(-1, false));
    EXPECT_EQ(lb->GetSelCount(), 0);
    // Strings, item data and selected indexes, in that order: "x" has 7, "y" has 8, and "y" is
    // selected. SetData replaces the three items added before, as reading everything back shows.
    ListBoxData d{{"x", "y"}, {7, 8}, {1}};
    lb->SetData(d);
    ListBoxData back;
    lb->GetData(back);
    EXPECT_EQ(back.strings, d.strings);
    EXPECT_EQ(back.itemData, d.itemData);
    EXPECT_EQ(back.selected, d.selected);
}

TEST_F(ControlsTest, ComboBoxSelectionItemDataAndEditPart) {
    auto* list = new ComboBoxControl(host.get(), 12, 10, 10, 150, 24, CBS_DROPDOWNLIST);
    // A sorted combo box with an edit part, which is limited to 4 bytes.
    auto* edit = new ComboBoxControl(host.get(), 13, 10, 50, 150, 24, CBS_DROPDOWN | CBS_SORT, 4);
    ASSERT_TRUE(list->Create());
    ASSERT_TRUE(edit->Create());
    for (const char* s : {"red", "green", "blue"}) list->AddString(s);
    list->SetItemData(2, 0xFF0000);
    // Adding items selects none of them, so the index is -1 and the text empty.
    EXPECT_EQ(list->GetSelIndex(), -1);
    EXPECT_EQ(list->GetText(), "");
    ASSERT_TRUE(sim::PickItem(list->Handle(), 2));
    EXPECT_EQ(host->Codes(12), (std::vector<unsigned>{CBN_SELCHANGE}));
    EXPECT_EQ(list->GetSelIndex(), 2);
    EXPECT_EQ(list->GetText(), "blue");
    EXPECT_EQ(list->GetItemData(list->GetSelIndex()), 0xFF0000);
    list->SetSelIndex(0);
    // Still only the notification of the person's pick: the program's own selection is silent.
    EXPECT_EQ(host->Codes(12).size(), 1u);
    EXPECT_EQ(SendMessage(list->Handle(), CB_GETCURSEL), 0);

    edit->AddString("b");
    edit->AddString("a");
    EXPECT_EQ(edit->GetString(0), "a");
    // The edit part keeps to its limit in bytes and tells of typing.
    sim::TypeText(edit->Handle(), "ab" + SJ("工事"));
    // "ab" and one kanji make 4 bytes, so the second kanji does not fit.
    EXPECT_EQ(edit->GetText(), "ab" + SJ("工"));
    // At least one is enough here; the exact number of notifications per typed text is left open.
    EXPECT_GE(host->Count(13, CBN_EDITCHANGE), 1u);
    ComboBoxData d;
    edit->GetData(d);
    EXPECT_EQ(d.strings, (std::vector<std::string>{"a", "b"}));
    // The selection field carries the text of the edit part, even though it matches none of the
    // list's items.
    EXPECT_EQ(d.selection, "ab" + SJ("工"));
}

TEST_F(ControlsTest, CheckBoxesCycleAsTheSystemsDo) {
    auto* tri = new ButtonControl(host.get(), 801, "tri", 10, 10, 100, 20, BS_AUTO3STATE);
    auto* two = new ButtonControl(host.get(), 802, "two", 10, 40, 100, 20, BS_AUTOCHECKBOX);
    auto* manual = new ButtonControl(host.get(), 803, "manual", 10, 70, 100, 20, BS_3STATE);
    // The casts give the three buttons one common type, which the braced list needs for the loop.
    for (Window* w : {static_cast<Window*>(tri), static_cast<Window*>(two), static_cast<Window*>(manual)})
        ASSERT_TRUE(w->Create());
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(sim::ClickButton(tri->Handle()));
        seen.push_back(tri->GetCheck());
    }
    // The automatic box with three states goes from unchecked to checked, then to indeterminate,
    // then back to unchecked. The fourth click shows that the cycle starts again.
    EXPECT_EQ(seen, (std::vector<int>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED, BST_CHECKED}));
    EXPECT_EQ(host->Count(801, BN_CLICKED), 4u);
    sim::ClickButton(two->Handle());
    sim::ClickButton(two->Handle());
    EXPECT_EQ(two->GetCheck(), BST_UNCHECKED);
    // A box that is not automatic only tells of the click.
    sim::ClickButton(manual->Handle());
    EXPECT_EQ(manual->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(host->Count(803, BN_CLICKED), 1u);
    manual->SetCheck(BST_INDETERMINATE);
    EXPECT_EQ(SendMessage(manual->Handle(), BM_GETCHECK), BST_INDETERMINATE);
    // The count stays at 1, since a state set by the program is not told to the parent.
    EXPECT_EQ(host->Count(803, BN_CLICKED), 1u);

    // Switching to two states: an indeterminate box becomes unchecked and
    // no longer reaches the third state.
    tri->SetCheck(BST_INDETERMINATE);
    SendMessage(tri->Handle(), BM_SETSTYLE, BS_AUTOCHECKBOX, 0);
    EXPECT_EQ(tri->GetCheck(), BST_UNCHECKED);
    sim::ClickButton(tri->Handle());
    sim::ClickButton(tri->Handle());
    // Two clicks from unchecked lead back to unchecked only with two states; with three, the box
    // would now be indeterminate.
    EXPECT_EQ(tri->GetCheck(), BST_UNCHECKED);
    // The type is changed back first, so that the box can take the third state again.
    tri->SetButtonType(BS_AUTO3STATE);
    tri->SetCheck(BST_INDETERMINATE);
    EXPECT_EQ(tri->GetCheck(), BST_INDETERMINATE);
}

// A button with WS_GROUP starts a group, which runs on in order of creation until the next button
// that has the style. The four buttons thus form the pairs 601, 602 and 603, 604.
TEST_F(ControlsTest, AutoRadioButtonsClearOnlyTheirOwnGroup) {
    auto make = [&](int id, bool group) {
        // The last digit of the id sets the row: 601 is placed at y 30, 602 at 50, up to 604 at
        // 90.
        auto* b = new ButtonControl(host.get(), id, "r", 10, 10 + id % 10 * 20, 100, 20, BS_AUTORADIOBUTTON);
        if (group) b->Attr().style |= WS_GROUP;
        // An EXPECT, because the function returns a value and an ASSERT could not be used in it.
        EXPECT_TRUE(b->Create());
        return b;
    };
    auto* a1 = make(601, true);
    auto* a2 = make(602, false);
    auto* b1 = make(603, true);
    auto* b2 = make(604, false);
    sim::ClickButton(a1->Handle());
    sim::ClickButton(b2->Handle());
    // Clicked last, and in the first group: it must clear a1 but leave b2 of the other group
    // checked.
    sim::ClickButton(a2->Handle());
    EXPECT_EQ(a1->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(a2->GetCheck(), BST_CHECKED);
    EXPECT_EQ(b1->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(b2->GetCheck(), BST_CHECKED);
}

// A control's text colour shows in its drawn text, and goes back to the
// usual colour on request; a top-level window is no control.
TEST_F(ControlsTest, TextColourOfAControl) {
    auto* radio = new ButtonControl(host.get(), 701, "WWWW", 10, 10, 120, 24, BS_AUTORADIOBUTTON);
    auto* label = new StaticControl(host.get(), 702, "WWWW", 10, 40, 120, 24);
    ASSERT_TRUE(radio->Create());
    ASSERT_TRUE(label->Create());
    PumpMessages();
    // Draws the control into an image and counts its clearly red pixels. The thresholds leave room
    // for the blended edges of smoothed letters while leaving out black, grey and white.
    auto reddish = [](Hwnd h) {
        QImage img = WidgetOf(h)->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QColor c = img.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    for (Control* c : std::initializer_list<Control*>{radio, label}) {
        // CLR_INVALID is the answer while no colour has been set, and setting it further down
        // removes the colour again.
        EXPECT_EQ(GetControlTextColor(c->Handle()), CLR_INVALID);
        EXPECT_EQ(reddish(c->Handle()), 0);
        // Red is in the lowest byte of this colour value, so 0x0000FF is pure red.
        EXPECT_TRUE(SetControlTextColor(c->Handle(), 0x0000FF));
        EXPECT_EQ(GetControlTextColor(c->Handle()), 0x0000FFu);
        EXPECT_GT(reddish(c->Handle()), 0) << c->Id();
        EXPECT_TRUE(SetControlTextColor(c->Handle(), CLR_INVALID));
        EXPECT_EQ(GetControlTextColor(c->Handle()), CLR_INVALID);
        EXPECT_EQ(reddish(c->Handle()), 0) << c->Id();
    }
    EXPECT_FALSE(SetControlTextColor(host->Handle(), 0x0000FF));
    // A null handle is refused with false, as the top-level window is.
    EXPECT_FALSE(SetControlTextColor(0, 0x0000FF));
}

TEST_F(ControlsTest, ScrollBarMovesItselfThenTellsItsParent) {
    auto* sb = new ScrollBarControl(host.get(), 199, 300, 10, 16, 100, true);
    ASSERT_TRUE(sb->Create());
    sb->SetRange(1, 5);
    // Position 3 of the range 1 to 5 leaves room for a step in either direction.
    sb->SetPosition(3);
    auto* q = qobject_cast<QScrollBar*>(WidgetOf(sb->Handle()));
    ASSERT_NE(q, nullptr);
    std::vector<int> seenPos;
    // Triggers on the Qt widget what its up arrow does. It gives two messages, the step itself and
    // then the end of scrolling, and moves the position from 3 to 2.
    q->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(host->scrolls.size(), 2u);
    EXPECT_EQ(host->scrolls[0].message, unsigned(WM_VSCROLL));
    EXPECT_EQ(LoWord(host->scrolls[0].wParam), unsigned(SB_LINEUP));
    // The lParam carries the scroll bar's handle, by which a parent can tell its scroll bars
    // apart.
    EXPECT_EQ(Hwnd(host->scrolls[0].lParam), sb->Handle());
    EXPECT_EQ(LoWord(host->scrolls[1].wParam), unsigned(SB_ENDSCROLL));
    EXPECT_EQ(sb->GetPosition(), 2);
    q->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(sb->GetPosition(), 5);  // ten a page, held at the end
}

TEST_F(ControlsTest, UpDownStepsItsBuddyAndTellsItsParent) {
    // Created before the up-down on purpose: with UDS_AUTOBUDDY the up-down takes the control that
    // precedes it as its buddy.
    auto* buddy = new EditControl(host.get(), 301, "", 10, 10, 60, 24);
    auto* ud = new UpDownControl(host.get(), 302, 70, 10, 16, 24, UDS_SETBUDDYINT | UDS_AUTOBUDDY);
    ASSERT_TRUE(buddy->Create());
    ASSERT_TRUE(ud->Create());
    EXPECT_EQ(ud->GetBuddy(), buddy->Handle());
    ud->SetRange(1, 3);
    ud->SetPosition(2);
    EXPECT_EQ(buddy->GetText(), "2");
    ud->Step(+1);
    EXPECT_EQ(buddy->GetText(), "3");
    // One step sends two messages. The first has the code in the low word of its wParam and the
    // new position, 3, in the high word.
    ASSERT_EQ(host->scrolls.size(), 2u);
    EXPECT_EQ(LoWord(host->scrolls[0].wParam), unsigned(SB_THUMBPOSITION));
    EXPECT_EQ(HiShort(host->scrolls[0].wParam), 3);
    ud->Step(+1);  // at the end: nothing moves, nothing is told
    EXPECT_EQ(host->scrolls.size(), 2u);
    // What a person typed into the buddy is the position.
    buddy->SetText("1");
    // The position is read back from the buddy's text, so it follows a change made there without
    // any call to the up-down.
    EXPECT_EQ(ud->GetPosition(), 1);
    // 1234 would lie outside the earlier range of 1 to 3.
    ud->SetRange(0, 5000);
    ud->SetPosition(1234);
    // The number is written to the buddy with a comma between the thousands.
    EXPECT_EQ(buddy->GetText(), "1,234");
}

TEST_F(ControlsTest, OwnerDrawnItemsAreDrawnByTheParent) {
    // Static because a class defined inside a function cannot use that function's ordinary locals.
    // It outlives the test body, so it is emptied before use.
    static std::vector<DrawItem> drawn;
    drawn.clear();
    class Owner : public Host {
    protected:
        void OnDrawItem(DrawItem& item, Dc&) override { drawn.push_back(item); }
    };
    // A parent of its own instead of the fixture's host, since the drawing request goes to the
    // window that holds the list box.
    Owner owner;
    ASSERT_TRUE(owner.Create());
    auto* lb = new ListBoxControl(&owner, 501, 10, 10, 150, 120, LBS_NOTIFY | LBS_OWNERDRAWFIXED);
    ASSERT_TRUE(lb->Create());
    lb->AddString(SJ("縦"));
    lb->AddString(SJ("横"));
    lb->SetItemData(1, 141);
    lb->SetSelIndex(1);
    // While this factory is set, the paint function it is handed is called at once, so OnDrawItem
    // runs during the repaint below and records each item.
    SetPaintDcFactory([](QPainter&, QWidget&, const std::function<void(Dc&)>& paint) {
        alignas(8) char stand[16] = {};
        paint(*reinterpret_cast<Dc*>(stand));
    });
    PumpMessages();
    // The items of a scroll area are painted on its viewport, not on the outer widget.
    auto* view = qobject_cast<QAbstractScrollArea*>(WidgetOf(lb->Handle()))->viewport();
    // repaint() paints before it returns, unlike update(), so the records are there on the next
    // line.
    view->repaint();
    // Taken out before the first ASSERT, so that a failure cannot leave the factory in place for
    // later tests.
    SetPaintDcFactory(nullptr);
    // Two items, but possibly more records, as the list may be painted more than once.
    ASSERT_GE(drawn.size(), 2u);
    const DrawItem* second = nullptr;
    // Keeps the last record of item 1. The pointer stays valid because nothing is added to the
    // vector after this.
    for (const DrawItem& d : drawn)
        if (d.itemId == 1) second = &d;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ctlType, 3u);
    EXPECT_EQ(second->ctlId, 501);
    EXPECT_EQ(second->itemData, 141);
    EXPECT_EQ(second->text, SJ("横"));
    EXPECT_EQ(second->hwndItem, lb->Handle());
    // Item 1 was selected with SetSelIndex above, and its record must say so.
    EXPECT_TRUE(second->state & DrawItem::kSelected);
    EXPECT_GT(second->rect.Height(), 0);
}

}  // namespace
}  // namespace qrx
