// Modal and modeless dialogs from templates, run by the scripted driver.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/user_input.h"
#include "platform/ui/validators.h"
#include "platform/ui/window_icon.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

using testing::DialogDriver;

// Gives each test a visible, enabled owner window. The dialogs are run against it, and many tests
// check that it can be used again once the dialog is gone.
class DialogTest : public testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up ends just that function. The wrapper ends this one
        // too, so no window is made on a set-up that failed.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // Key state must not carry over from one test to the next; a Shift still held down would
        // turn Tab into a backward move.
        ResetKeyStateForTest();
        owner = std::make_unique<Window>(static_cast<Window*>(nullptr), "owner");
        owner->Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        owner->Attr().w = 500;
        owner->Attr().h = 400;
        ASSERT_TRUE(owner->Create());
        PumpMessages();
    }
    void TearDown() override {
        // The owner window goes first, while what the base class set up is still in place.
        owner.reset();
        QrxTest::TearDown();
    }
    std::unique_ptr<Window> owner;
};

// The example dialog with its values bound, as a screen of the program
// would set it up.
class ExampleDialog : public Dialog {
public:
    // The dialog is bound to the caller's variables by pointer, so they must outlive it. They fill
    // the controls when it opens, and the controls are copied back when it ends with OK, but not
    // when it is cancelled.
    ExampleDialog(Window* parent, std::string* name, int* noBack, ListBoxData* list, ComboBoxData* combo)
        : Dialog(parent, 100, "ui_example") {
        Transfer().Text(101, name);
        Transfer().Check(102, noBack);
        Transfer().List(106, list);
        Transfer().Combo(107, combo);
        // Attaches an edit object to control 101 of the template with a limit of 8. The limit
        // counts bytes, so it holds four two-byte characters.
        limited = new EditControl(this, 101, 8);
    }
    EditControl* limited;
    bool ownerEnabledDuringRun = true;

protected:
    void SetupWindow() override {
        Dialog::SetupWindow();
        // Checks 104 and clears the rest of the range 104 to 105. This and the caption are set
        // before the driver takes its opening record, which is why the record shows both.
        CheckRadioButton(104, 105, 104);
        SetCaption(SJ("記入例 : 設定"));
    }
};

// The script is queued first and runs inside Execute, which returns once a step closes the dialog.
// What the dialog looked like while open must therefore be caught by a step or read from the
// driver's records.
TEST_F(DialogTest, ScriptedModalRunAnswersTheButtonAndTransfersValues) {
    DialogDriver driver;
    std::string name = SJ("田中");
    int noBack = BST_UNCHECKED;
    // The three parts are the strings, the number kept with each string, and the selected indexes.
    // The index counts in the sorted list: 0 selects A3 when the dialog opens, although B4 stands
    // first here.
    ListBoxData list{{"B4", "A4", "A3"}, {12, 9, 8}, {0}};
    ComboBoxData combo{{SJ("縦"), SJ("横")}, {1, 2}, 0, ""};
    bool ownerEnabled = true;
    // Asks from within the run, since the owner is disabled just while the modal dialog is open.
    driver.When(100)
        .Do([&](Dialog&) { ownerEnabled = IsWindowEnabled(owner->Handle()); })
        .Type(101, SJ("山田太郎です"))  // 12 bytes: the edit takes 8
        .Check(102, BST_INDETERMINATE)
        .Pick(106, 2)
        .Pick(107, 1)
        .Press(1);
    ExampleDialog dlg(owner.get(), &name, &noBack, &list, &combo);
    EXPECT_EQ(dlg.Execute(), IDOK);
    // The streamed part is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    EXPECT_FALSE(dlg.IsCreated());

    EXPECT_EQ(name, SJ("山田太郎"));
    EXPECT_EQ(noBack, BST_INDETERMINATE);
    // The list was sorted as it was filled: A3, A4, B4.
    EXPECT_EQ(list.strings, (std::vector<std::string>{"A3", "A4", "B4"}));
    // The numbers move with their strings during the sort: B4 was first with 12 and is now last,
    // still with 12. Pick(106, 2) therefore chose B4.
    EXPECT_EQ(list.itemData, (std::vector<std::intptr_t>{8, 9, 12}));
    EXPECT_EQ(list.selected, (std::vector<int>{2}));
    EXPECT_EQ(combo.selIndex, 1);
    EXPECT_EQ(combo.selection, SJ("横"));

    // What the dialog showed when it opened.
    ASSERT_EQ(driver.Records().size(), 1u);
    // The first record is taken before any step runs, so it still shows the old name and the first
    // list entry, not what the script typed and picked.
    const testing::DialogRecord& r = driver.Records()[0];
    EXPECT_EQ(r.caption, SJ("記入例 : 設定"));
    EXPECT_EQ(r.texts.at(101), SJ("田中"));
    EXPECT_EQ(r.checks.at(104), BST_CHECKED);
    EXPECT_EQ(r.checks.at(105), BST_UNCHECKED);
    EXPECT_EQ(r.selections.at(106), 0);
    EXPECT_EQ(r.items.at(106), (std::vector<std::string>{"A3", "A4", "B4"}));
    // Button 9 is hidden in the template. A later test relies on this for a press that cannot be
    // done.
    EXPECT_FALSE(r.visible.at(9));
    EXPECT_TRUE(r.visible.at(1));
    // No value is bound to 108, so the transfer did not supply this text.
    EXPECT_EQ(r.texts.at(108), "1");
}

// Each case types into the bound edit before closing, so a copy made on the wrong way out would
// show up as "x" in `name`.
TEST_F(DialogTest, CancelAndEscapeLeaveTheValuesAlone) {
    struct Case {
        const char* name;
        std::function<void(testing::DialogScript&)> script;
        int answer;
    };
    // Cancel button, Escape and close box give the same answer. Enter is the contrast: it presses
    // the default button, ends with OK and does transfer the value.
    const Case cases[] = {
        {"cancel button", [](testing::DialogScript& s) { s.Type(101, "x").Press(2); }, IDCANCEL},
        {"escape key", [](testing::DialogScript& s) { s.Type(101, "x").Key(VK_ESCAPE); }, IDCANCEL},
        {"close box",
         [](testing::DialogScript& s) { s.Type(101, "x").Do([](Dialog& d) { sim::CloseWindow(d.Handle()); }); },
         IDCANCEL},
        {"enter presses the default button", [](testing::DialogScript& s) { s.Type(101, "x").Key(VK_RETURN); }, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver driver;
        // The script must be in place before Execute, as a dialog without one is cancelled at
        // once.
        c.script(driver.When(100));
        std::string name = "before";
        int check = BST_CHECKED;
        ListBoxData list;
        ComboBoxData combo;
        ExampleDialog dlg(owner.get(), &name, &check, &list, &combo);
        EXPECT_EQ(dlg.Execute(), c.answer);
        EXPECT_EQ(name, c.answer == IDOK ? "x" : "before");
        EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    }
}

// Pressing OK runs the validators first. If one refuses, a message box appears, the dialog stays
// open and what was typed is kept for correction.
TEST_F(DialogTest, RefusedValidationKeepsTheDialogOpen) {
    testing::MessageBoxRecorder boxes;
    DialogDriver driver;
    // The same template, with just the number field 108 held to the range 1 to 5.
    class Ranged : public Dialog {
    public:
        explicit Ranged(Window* p) : Dialog(p, 100, "ui_example") {
            auto* e = new EditControl(this, 108);
            e->SetValidator(std::make_unique<RangeValidator>(1, 5));
        }
    };
    // 9 is out of range, so the press does not close the dialog. The snapshot adds a record after
    // the refusal, and then the script has run out, which ends the run with kLeftOpen.
    driver.When(100).Type(108, "9").Press(1).Snapshot();
    Ranged dlg(owner.get());
    EXPECT_EQ(dlg.Execute(), DialogDriver::kLeftOpen);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The message has to name the upper limit.
    EXPECT_NE(boxes.Calls()[0].text.find("5"), std::string::npos);
    // Record 0 is the opening and record 1 the snapshot. The record marked as left open is looked
    // up as the last one, so its exact position does not matter.
    ASSERT_GE(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[1].texts.at(108), "9");
    EXPECT_TRUE(driver.Records().back().leftOpen);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));

    // A value in range closes it.
    DialogDriver again;
    // The first driver is still alive at this point; the newer one is the one that runs this
    // dialog.
    again.When(100).Type(108, "4").Press(1);
    Ranged ok(owner.get());
    EXPECT_EQ(ok.Execute(), IDOK);
    // Still the one message from the refused run: an accepted value shows none.
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

// A dialog class can take a command before the base class acts on it. Button 2 would otherwise
// cancel the dialog with IDCANCEL.
TEST_F(DialogTest, OwnCommandHandlersSeeButtonsFirst) {
    class Chooser : public Dialog {
    public:
        explicit Chooser(Window* p) : Dialog(p, 100, "ui_example") {}
        std::vector<int> seen;

    protected:
        bool OnCommand(int id, unsigned code, Hwnd ctl) override {
            // Notes which controls report a change, without consuming the notification; it still
            // goes on to the base class.
            if (code == EN_CHANGE) seen.push_back(id);
            if (id == 2 && code == BN_CLICKED) {
                EndDialog(202);  // a button that closes the dialog with its own answer
                // True means handled. Passing the click on to the base class as well would let it
                // answer the same button a second time.
                return true;
            }
            return Dialog::OnCommand(id, code, ctl);
        }
    };
    DialogDriver driver;
    driver.When(100).Type(101, "ab").Press(2);
    Chooser dlg(owner.get());
    EXPECT_EQ(dlg.Execute(), 202);
    EXPECT_FALSE(dlg.seen.empty());
    // Just the edit that was typed into may report a change. Field 108 opens with a text as well,
    // and filling it must not count as one.
    for (int id : dlg.seen) EXPECT_EQ(id, 101);
}

// A dialog nobody scripted must not hang the test run waiting for input. It is cancelled, and the
// record says that no script was behind it.
TEST_F(DialogTest, UnscriptedDialogsAreRecordedAndCancelled) {
    DialogDriver driver;
    Dialog dlg(owner.get(), 100, "ui_example");
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_FALSE(driver.Records()[0].scripted);
}

// With no template there is no window to run. Execute must answer -1 without leaving the owner
// disabled.
TEST_F(DialogTest, MissingTemplateAnswersMinusOne) {
    Dialog dlg(owner.get(), 4242, "ui_example");
    EXPECT_EQ(dlg.Execute(), -1);
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
}

// The Do steps between the keys read the focus at once, because after Execute the controls are
// gone.
TEST_F(DialogTest, TabMovesAmongTabStopsAndSkipsDisabledOnes) {
    DialogDriver driver;
    std::vector<int> focusIds;
    driver.When(100)
        .Do([&](Dialog& d) {
            // 102 lies between 101 and 104 in the tab order, so with it disabled both the forward
            // and the backward move have to jump over it.
            EnableWindow(d.ItemHandle(102), false);
            SetFocus(d.ItemHandle(101));
        })
        .Key(VK_TAB)
        .Do([&](Dialog&) { focusIds.push_back(GetDlgCtrlID(GetFocus())); })
        .Key(VK_TAB, sim::kShift)
        .Do([&](Dialog&) { focusIds.push_back(GetDlgCtrlID(GetFocus())); })
        .Press(2);
    Dialog dlg(owner.get(), 100, "ui_example");
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
    // 102 is disabled, so the next stop after the name is the first radio button.
    EXPECT_EQ(focusIds, (std::vector<int>{104, 101}));
}

// Within a radio group an arrow key moves the focus and the choice together. Focus, check marks
// and click notifications are recorded separately, since each could go wrong alone.
TEST_F(DialogTest, ArrowsWalkTheRadioGroupAndChooseAsTheyGo) {
    class Recording : public Dialog {
    public:
        explicit Recording(Window* p) : Dialog(p, 100, "ui_example") {}
        std::vector<int> clicked;

    protected:
        bool OnCommand(int id, unsigned code, Hwnd ctl) override {
            // Collects the clicks that the arrow keys cause, to show that choosing by key notifies
            // the dialog as a mouse click would.
            if (code == BN_CLICKED && (id == 104 || id == 105)) clicked.push_back(id);
            return Dialog::OnCommand(id, code, ctl);
        }
    };
    struct Seen {
        int focus;
        bool check104, check105;
    };
    std::vector<Seen> seen;
    // One note after each key: the focused control and the state of both radio buttons at that
    // moment.
    auto note = [&](Dialog& d) {
        seen.push_back({GetDlgCtrlID(GetFocus()), d.IsButtonChecked(104) == BST_CHECKED,
                        d.IsButtonChecked(105) == BST_CHECKED});
    };
    DialogDriver driver;
    driver.When(100)
        .Do([&](Dialog& d) {
            // Setting the check mark from code sends no click, so this 104 is missing from
            // `clicked`.
            d.CheckButton(104, BST_CHECKED);
            SetFocus(d.ItemHandle(104));
        })
        .Key(VK_DOWN)
        .Do(note)
        .Key(VK_LEFT)
        .Do(note)
        .Key(VK_RIGHT)
        .Do(note)
        // From a disabled neighbour's side the walk passes it over and
        // leaves the choice where it was.
        .Do([&](Dialog& d) {
            // 105 is still chosen from the step before. Disabling it and moving the focus to 104
            // changes neither check mark, so Down starts on a button that is not the chosen one.
            EnableWindow(d.ItemHandle(105), false);
            SetFocus(d.ItemHandle(104));
        })
        .Key(VK_DOWN)
        .Do(note)
        // An edit keeps its arrows.
        .Do([&](Dialog& d) { SetFocus(d.ItemHandle(101)); })
        .Key(VK_DOWN)
        .Do(note)
        .Press(2);
    Recording dlg(owner.get());
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].focus, 105);
    EXPECT_TRUE(seen[0].check105 && !seen[0].check104) << "down reaches 105 and chooses it";
    EXPECT_EQ(seen[1].focus, 104);
    EXPECT_TRUE(seen[1].check104 && !seen[1].check105);
    EXPECT_EQ(seen[2].focus, 105);
    // The test leaves open which control gets the focus next; it must merely be neither of the two
    // radio buttons.
    EXPECT_NE(seen[3].focus, 105) << "a disabled button is passed over";
    EXPECT_NE(seen[3].focus, 104);
    EXPECT_TRUE(seen[3].check105 && !seen[3].check104) << "moving on to another kind of control chooses nothing";
    EXPECT_EQ(seen[4].focus, 101);
    // One click for each of the three moves that chose a button: down to 105, left to 104, right
    // to 105. The last two key presses add none.
    EXPECT_EQ(dlg.clicked, (std::vector<int>{105, 104, 105}));
}

// An edit that asks the dialog for keys, as a control answering
// WM_GETDLGCODE does.
class KeenEdit : public EditControl {
public:
    KeenEdit(Window* parent, int id) : EditControl(parent, id) {}
    unsigned code = 0;
    unsigned onlyFor = 0;  // the code is the answer for this key alone (0: any)
    std::vector<unsigned> keys;

protected:
    // Answers the dialog's question about which keys the control wants, and notes each key press
    // that gets through. Before a key is handled the dialog asks with WM_GETDLGCODE, carrying the
    // key in wParam.
    LResult WindowProc(Msg& m) override {
        if (m.message == WM_GETDLGCODE) {
            LResult own = EditControl::WindowProc(m);
            if (onlyFor && m.wParam != onlyFor) return own;
            // The wish is added to the edit's own answer, so what an edit normally asks for stays
            // in force.
            return own | LResult(code);
        }
        // A key that the dialog takes for itself does not get here, so this list shows who
        // received it.
        if (m.message == WM_KEYDOWN) keys.push_back(unsigned(m.wParam));
        return EditControl::WindowProc(m);
    }
};

TEST_F(DialogTest, AControlThatAsksForKeysGetsThemBeforeTheDialog) {
    struct Case {
        unsigned code, onlyFor, key;
        bool reachesEdit, dialogEnds, focusStays;
    };
    // The first row is plain Tab: the dialog moves the focus and the edit sees nothing. With
    // WANTALLKEYS limited to Enter, Enter reaches the edit, but Escape is asked about separately
    // and still closes the dialog.
    const Case cases[] = {
        {0, 0, VK_TAB, false, false, false},
        {DLGC_WANTTAB, 0, VK_TAB, true, false, true},
        {DLGC_WANTALLKEYS, 0, VK_TAB, true, false, true},
        {0, 0, VK_RETURN, false, true, false},
        {DLGC_WANTALLKEYS, VK_RETURN, VK_RETURN, true, false, true},
        {DLGC_WANTALLKEYS, VK_RETURN, VK_ESCAPE, false, true, false},
        {0, 0, VK_ESCAPE, false, true, false},
        {DLGC_WANTALLKEYS, 0, VK_ESCAPE, true, false, true},
        {DLGC_WANTARROWS, 0, VK_DOWN, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " key " << c.key);
        // Made with new because SetDeleteOnDestroy hands the object to its window: once the window
        // is destroyed, the dialog object is gone too.
        auto* dlg = new Dialog(owner.get(), 100, "ui_example");
        auto* edit = new KeenEdit(dlg, 101);
        edit->code = c.code;
        edit->onlyFor = c.onlyFor;
        ASSERT_TRUE(dlg->Create());
        dlg->SetDeleteOnDestroy(true);
        dlg->Show(SW_SHOW);
        PumpMessages();
        // The handles are copied now, since the key may end the dialog, and then the objects can
        // no longer be asked for them.
        Hwnd dh = dlg->Handle(), eh = edit->Handle();
        SetFocus(eh);
        PumpMessages();
        // Without real focus the key test would say nothing about the dialog, so the whole test is
        // skipped rather than failed.
        if (GetFocus() != eh) GTEST_SKIP() << "no keyboard focus on this platform";
        sim::KeyDown(eh, c.key);
        EXPECT_EQ(!IsWindow(dh), c.dialogEnds);
        // `edit` may be read only while the dialog still exists. In rows where the key ends the
        // dialog, `reachesEdit` and `focusStays` are therefore not checked.
        if (IsWindow(dh)) {
            // Exactly one arrival counts as reached; a key delivered twice would fail the rows
            // that expect it.
            EXPECT_EQ(std::count(edit->keys.begin(), edit->keys.end(), c.key) == 1, c.reachesEdit);
            EXPECT_EQ(GetFocus() == eh, c.focusStays);
            // A dialog that survived the key has to be closed by hand, which also deletes it
            // before the next row makes its own.
            DestroyWindow(dh);
        }
        PumpMessages();
    }
}

// A modeless dialog is recorded by the driver when it is created, but not cancelled for lack of a
// script; it stays until its button is clicked.
TEST_F(DialogTest, ModelessDialogLivesUntilItEnds) {
    DialogDriver driver;
    auto* dlg = new Dialog(owner.get(), 100, "ui_example");
    ASSERT_TRUE(dlg->Create());
    EXPECT_FALSE(dlg->IsVisible());  // the template does not say visible
    dlg->Show(SW_SHOW);
    dlg->SetDeleteOnDestroy(true);
    // The owner is locked although the dialog is not modal, and it must come free again when the
    // dialog goes.
    dlg->DisableWhileAlive(owner->Handle());
    // Kept for the check after the click, when `dlg` has been deleted.
    Hwnd h = dlg->Handle();
    EXPECT_FALSE(dlg->IsModal());
    EXPECT_EQ(driver.Records().size(), 1u);
    EXPECT_FALSE(IsWindowEnabled(owner->Handle()));
    // OK destroys the window and with it the object, so `dlg` must not be used from here on.
    sim::ClickButton(dlg->ItemHandle(IDOK));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
    PumpMessages();
}

// Icon statics name an icon of the dialog's module; top-level windows
// take an icon of their own.
TEST_F(DialogTest, IconsOfStaticsAndOfTheWindow) {
    std::string err;
    // Controls 10 and 13 both carry the text "7", and only the icon keyword makes 10 show a
    // picture. Icon 8 is declared with a picture that does not exist, while 9 is not declared at
    // all.
    ASSERT_TRUE(AddResourceText("icon_test",
                                "dialog 300 120 60\n"
                                "  static 10 \"7\" 4 4 20 20 icon\n"
                                "  static 11 \"#7\" 30 4 20 20 icon\n"
                                "  static 12 \"NOSUCH\" 56 4 20 20 icon\n"
                                "  static 13 \"7\" 4 30 60 8\n"
                                "  button 2 \"Cancel\" 70 40 40 14\n"
                                "end\n"
                                "icon 7 \"xwidcnfg_icon.xpm\"\n"
                                "icon 8 \"no_such_picture.png\"\n",
                                &err))
        << err;
    DialogDriver driver;
    // These are filled by a step while the dialog is open and checked after it has closed, when
    // the controls can no longer be asked.
    std::vector<Size> sizes;
    bool childRefused = false, badRefused = false, missingRefused = false;
    Size before, after;
    driver.When(300)
        .Do([&](Dialog& d) {
            for (int id : {10, 11, 12, 13}) sizes.push_back(d.ItemAs<StaticControl>(id)->IconSize());
            // A control is a child window, and icons are for top-level windows, so this is refused
            // even though icon 7 exists.
            childRefused = !SetWindowIcon(d.ItemHandle(10), "icon_test", 7);
            badRefused = !SetWindowIcon(d.Handle(), "icon_test", 8);
            missingRefused = !SetWindowIcon(d.Handle(), "icon_test", 9);
            // Measured after the refused calls, so an empty size also shows that a failed attempt
            // leaves no icon behind.
            before = WindowIconSize(d.Handle());
            EXPECT_TRUE(SetWindowIcon(d.Handle(), "icon_test", 7));
            after = WindowIconSize(d.Handle());
        })
        .Press(IDCANCEL);
    Dialog dlg(owner.get(), 300, "icon_test");
    EXPECT_EQ(dlg.Execute(), IDCANCEL);
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0], (Size{32, 32})) << "by number";
    EXPECT_EQ(sizes[1], (Size{32, 32})) << "by #number";
    EXPECT_EQ(sizes[2], Size{}) << "missing icon";
    EXPECT_EQ(sizes[3], Size{}) << "a text static";
    EXPECT_TRUE(childRefused);
    EXPECT_TRUE(badRefused);
    EXPECT_TRUE(missingRefused);
    EXPECT_EQ(before, Size{});
    EXPECT_EQ(after, (Size{32, 32}));
    ASSERT_EQ(driver.Records().size(), 1u);
    // An icon static keeps the icon's name as its text, and the record reports it like other text.
    EXPECT_EQ(driver.Records()[0].texts.at(10), "7");
}

// Labels share the id -1: the driver keeps each apart, by order, by place
// and by text, and keeps them out of the id maps.
TEST_F(DialogTest, ControlsWithoutAnIdAreRecordedApart) {
    std::string err;
    ASSERT_TRUE(AddResourceText("statics_test",
                                "dialog 300 200 100\n"
                                "  static -1 \"first\" 5 5 40 8\n"
                                "  edit 101 \"\" 50 5 60 12\n"
                                "  group -1 \"box\" 5 20 120 40\n"
                                "  static -1 \"inside\" 10 32 40 8\n"
                                "  static -1 \"hidden\" 10 70 40 8 hidden\n"
                                "  button 1 \"OK\" 150 80 40 14 default\n"
                                "end\n",
                                &err))
        << err;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(300).Press(IDOK);
    Dialog dlg(owner.get(), 300, "statics_test");
    EXPECT_EQ(dlg.Execute(), IDOK);
    ASSERT_EQ(driver.Records().size(), 1u);
    const testing::DialogRecord& r = driver.Records()[0];
    // The three labels and the group box, all with id -1. The edit and the button have ids and are
    // found through the id maps.
    ASSERT_EQ(r.statics.size(), 4u);
    const char* order[] = {"first", "box", "inside", "hidden"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(r.Static(i), nullptr);
        EXPECT_EQ(r.Static(i)->text, order[i]);
    }
    // An index past the end gives null, so a test can ask without checking the count first.
    EXPECT_EQ(r.Static(4), nullptr);
    // A group box counts as one of the statics here although its window class is Button.
    EXPECT_EQ(r.Static(1)->className, "Button");
    // Hidden labels are recorded as well and keep their place in the order, marked as not visible.
    EXPECT_FALSE(r.Static(3)->visible);
    EXPECT_TRUE(r.Static(0)->visible);
    EXPECT_EQ(r.texts.count(-1), 0u);
    EXPECT_EQ(r.texts.at(101), "");
    // By place, in the template's dialog units: the innermost made last.
    struct Place {
        // The point 44,12 is the last unit inside "first", which spans 5 to 45 across and 5 to 13
        // down. The point 12,34 lies in both the box and the label within it, and the label wins;
        // 6,50 touches the box alone.
        int x, y;
        const char* text;  // null: none there
    } places[] = {{6, 6, "first"}, {44, 12, "first"}, {6, 50, "box"}, {12, 34, "inside"}, {100, 90, nullptr}};
    for (const Place& p : places) {
        const testing::StaticRecord* s = r.StaticAt(p.x, p.y);
        if (!p.text) {
            EXPECT_EQ(s, nullptr) << p.x << "," << p.y;
            continue;
        }
        ASSERT_NE(s, nullptr) << p.x << "," << p.y;
        EXPECT_EQ(s->text, p.text) << p.x << "," << p.y;
    }
    ASSERT_NE(r.StaticWithText("inside"), nullptr);
    // Both lookups return a pointer to the same record, not to copies.
    EXPECT_EQ(r.StaticWithText("inside"), r.Static(2));
    EXPECT_EQ(r.StaticWithText("nowhere"), nullptr);
}

// A step that cannot be done: kept in the errors; a strict driver also
// fails the test, a lenient one leaves that to the test.
TEST_F(DialogTest, StrictDriverFailsTheTestOnAStepThatCannotBeDone) {
    // The error text is the step, the control's id and the reason. Button 9 is there but hidden,
    // 4242 is not in the template, and 101 exists but is an edit, which cannot be checked.
    struct Case {
        const char* name;
        std::function<void(testing::DialogScript&)> step;
        const char* error;
    } cases[] = {
        {"a hidden button", [](testing::DialogScript& s) { s.Press(9); }, "press 9: not usable"},
        {"a missing control", [](testing::DialogScript& s) { s.Type(4242, "x"); }, "type 4242: not usable"},
        {"a check on no button", [](testing::DialogScript& s) { s.Check(101, BST_CHECKED); },
         "check 101: no such button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (DialogDriver::Mode mode : {DialogDriver::Mode::Lenient, DialogDriver::Mode::Strict}) {
            // The impossible step is the whole script, so nothing closes the dialog and both modes
            // must end with kLeftOpen.
            auto run = [&](DialogDriver& driver) {
                c.step(driver.When(100));  // then left open: the script has run out
                Dialog dlg(owner.get(), 100, "ui_example");
                EXPECT_EQ(dlg.Execute(), DialogDriver::kLeftOpen);
            };
            DialogDriver driver(mode);
            if (mode == DialogDriver::Mode::Strict) {
                // The macro wants exactly one non-fatal failure containing this text. A failing
                // check inside `run` would be a second one and make it fail.
                EXPECT_NONFATAL_FAILURE(run(driver), c.error);
            } else {
                run(driver);
            }
            // The error is kept in either mode; the mode decides only whether the test fails as
            // well.
            ASSERT_EQ(driver.Errors().size(), 1u);
            EXPECT_EQ(driver.Errors()[0], c.error);
        }
    }
}

// What a strict driver was told to do and never did fails the test too.
TEST_F(DialogTest, StrictDriverFailsOnScriptsThatNeverRan) {
    // Here the fault lies in what was left over, which can be known only when the driver goes
    // away. The last three cases do not open a dialog at all.
    struct Case {
        const char* name;
        std::function<void(DialogDriver&)> run;
        const char* failure;
    } cases[] = {
        {"steps after the dialog closed",
         [this](DialogDriver& d) {
             // Step 1 closes the dialog, so step 2 has nothing left to type into.
             d.When(100).Press(IDCANCEL).Type(101, "late");
             Dialog dlg(owner.get(), 100, "ui_example");
             EXPECT_EQ(dlg.Execute(), IDCANCEL);
         },
         "dialog 100: closed before step 2 of 2"},
        {"a dialog that never opened", [](DialogDriver& d) { d.When(4711).Press(IDOK); },
         "dialog 4711: 1 script(s) never ran"},
        {"a file answer never asked for", [](DialogDriver& d) { d.AnswerFile("C:\\A.TXT"); },
         "1 common dialog answer(s) never used"},
        {"a menu choice never asked for", [](DialogDriver& d) { d.ChooseFromMenu(5); }, "1 menu choice(s) never used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver lives in a block inside the macro so that it is destroyed there. The failure
        // it reports on leaving then counts as the expected one, not as a failure of this test.
        EXPECT_NONFATAL_FAILURE(
            {
                DialogDriver driver(DialogDriver::Mode::Strict);
                c.run(driver);
            },
            c.failure);
        // The same leftovers with a lenient driver must pass without any failure.
        DialogDriver lenient;
        c.run(lenient);
    }
}

}  // namespace
}  // namespace qrx

namespace qrx {
namespace {

// A system-modal template keeps the whole program out of reach while it
// runs (Linux has no system-modal windows); others only their owner.
TEST_F(DialogTest, SystemModalTemplatesBlockTheWholeProgram) {
    std::string err;
    // The two templates differ in the style line, and sysmodal appears in 400 alone, so 401 shows
    // the ordinary case.
    ASSERT_TRUE(AddResourceText("modal_test",
                                "dialog 400 100 50\n"
                                "  style popup caption modalframe sysmodal\n"
                                "  button 2 \"x\" 5 5 40 14\n"
                                "end\n"
                                "dialog 401 100 50\n"
                                "  button 2 \"x\" 5 5 40 14\n"
                                "end\n",
                                &err))
        << err;
    for (int id : {400, 401}) {
        // Starts as non-modal, so if the step did not run, the check for 400 would fail instead of
        // passing by chance.
        Qt::WindowModality seen = Qt::NonModal;
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The modality is read while the dialog is running, from the Qt widget behind its handle.
        driver.When(id).Do([&seen](Dialog& d) { seen = WidgetOf(d.Handle())->windowModality(); }).Press(IDCANCEL);
        Dialog dlg(owner.get(), id, "modal_test");
        EXPECT_EQ(dlg.Execute(), IDCANCEL);
        // Compares two yes-or-no answers: 400 must block the whole application, and 401 may have
        // any other modality.
        EXPECT_EQ(seen == Qt::ApplicationModal, id == 400) << id;
    }
}

}  // namespace
}  // namespace qrx
