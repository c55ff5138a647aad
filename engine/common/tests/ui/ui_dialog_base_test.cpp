// Dialog and window bases: centring, captions and boxes of the engine's
// dialogs, the key flags of grid windows, file dialogs with a caption of
// their own, and the two validators.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/engine_validators.h"
#include "engine/common/ui/file_dialogs_x.h"
#include "engine/common/ui/window_x.h"
#include "platform/cp932.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

namespace {

constexpr const char* kTestModule = "engine_dialog_test";

// Registers the template all dialog tests share. The static flag makes this happen once for the
// whole program run, although each fixture's SetUp calls it. Edit field 101 and buttons 1 and 2
// are the ids the driver scripts use.
void AddTestDialogs() {
    static bool added = false;
    if (added) return;
    added = true;
    std::string err;
    bool ok = qrx::AddResourceText(kTestModule,
                                   "dialog 700 160 60\n"
                                   "  caption \"x\"\n"
                                   "  edit   101 \"\"  10 10 100 12\n"
                                   "  button 1 \"OK\" 10 40 40 14 default\n"
                                   "  button 2 \"Cancel\" 60 40 40 14\n"
                                   "end\n",
                                   &err);
    ASSERT_TRUE(ok) << err;
}

class DialogBaseTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        AddTestDialogs();
    }
    void TearDown() override {
        // Delivers messages still waiting from the test's windows before the base class takes its
        // environment down.
        qrx::PumpMessages();
        QrxTest::TearDown();
    }
};

// CenterDialog puts a window in the middle of its owner; a window without
// one (and no window of the program active) goes to the middle of the screen.
TEST_F(DialogBaseTest, CenterDialogMovesAWindowOverItsOwner) {
    EXPECT_FALSE(CenterDialog(0));
    // Starts the window at 3,4, well away from the middle, so that the move is visible. The middle
    // may be off by one, since halving an odd width or height rounds, but the size must stay
    // exactly the same.
    auto centres = [](qrx::Window* parent, const qrx::Rect& around) {
        qrx::Window w(parent, "w");
        w.Attr().style = qrx::WS_POPUP | qrx::WS_VISIBLE;
        w.Attr().x = 3;
        w.Attr().y = 4;
        w.Attr().w = 200;
        w.Attr().h = 100;
        ASSERT_TRUE(w.Create());
        qrx::PumpMessages();
        const qrx::Rect before = w.GetWindowRect();
        ASSERT_TRUE(CenterDialog(w.Handle()));
        qrx::PumpMessages();
        const qrx::Rect after = w.GetWindowRect();
        EXPECT_NEAR((after.left + after.right) / 2, (around.left + around.right) / 2, 1);
        EXPECT_NEAR((after.top + after.bottom) / 2, (around.top + around.bottom) / 2, 1);
        EXPECT_EQ(after.Width(), before.Width());
        EXPECT_EQ(after.Height(), before.Height());
    };
    {
        SCOPED_TRACE("without an owner");
        // Must run before the owner below is created: an active window of the program would be
        // used as the centre in place of the screen.
        centres(nullptr, qrx::Rect{0, 0, qrx::ScreenSize().cx, qrx::ScreenSize().cy});
    }
    qrx::Window owner(static_cast<qrx::Window*>(nullptr), "owner");
    owner.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    owner.Attr().x = 40;
    owner.Attr().y = 30;
    owner.Attr().w = 500;
    owner.Attr().h = 400;
    ASSERT_TRUE(owner.Create());
    qrx::PumpMessages();
    {
        SCOPED_TRACE("owned");
        centres(&owner, owner.GetWindowRect());
    }
}

// A dialog of the engine: centred and captioned when set up.
class CaptionedDialog : public T3DDialog {
public:
    CaptionedDialog(qrx::Window* parent, std::string caption)
        : T3DDialog(parent, 700, kTestModule), caption_(std::move(caption)) {}

protected:
    // Centring needs a window handle, so it is done here, once the base class has set the window
    // up, and not in the constructor.
    void SetupWindow() override {
        T3DDialog::SetupWindow();
        CenterDialog(Handle());
        SetCaption(caption_);
    }

private:
    std::string caption_;
};

TEST_F(DialogBaseTest, EngineDialogIsCaptionedAndCentredOnItsOwner) {
    qrx::Window owner(static_cast<qrx::Window*>(nullptr), "owner");
    owner.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    owner.Attr().x = 60;
    owner.Attr().y = 50;
    owner.Attr().w = 420;
    owner.Attr().h = 300;
    ASSERT_TRUE(owner.Create());
    qrx::PumpMessages();

    struct Case {
        std::string text, caption;
    } cases[] = {
        {SJ("フォントの指定"), "QrxView : " + SJ("フォントの指定")},
        {"", "QrxView : "},
    };
    for (const Case& c : cases) {
        DialogDriver driver;
        qrx::Rect seen;
        bool ownerEnabled = true;
        // The steps are laid down before Execute, which does not return until the dialog has
        // closed.
        driver.When(700)
            .Do([&](qrx::Dialog& d) {
                seen = d.GetWindowRect();
                // Read while the dialog is up, because the owner is disabled just for that time
                // and is enabled again after Execute. The variable starts as true, so a step that
                // never ran would fail the check below.
                ownerEnabled = owner.IsEnabled();
            })
            .Snapshot()
            .Press(1);
        CaptionedDialog dlg(&owner, c.text);
        EXPECT_EQ(dlg.Execute(), qrx::IDOK);
        // Recorded as it opened and at the snapshot.
        ASSERT_EQ(driver.Records().size(), 2u);
        // The engine puts its own prefix before the text, and an empty text still leaves the
        // prefix with its separator.
        EXPECT_EQ(driver.Records()[0].caption, c.caption);
        const qrx::Rect around = owner.GetWindowRect();
        EXPECT_NEAR((seen.left + seen.right) / 2, (around.left + around.right) / 2, 1);
        EXPECT_NEAR((seen.top + seen.bottom) / 2, (around.top + around.bottom) / 2, 1);
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(owner.IsEnabled());
        EXPECT_TRUE(driver.Errors().empty());
    }
}

TEST_F(DialogBaseTest, MessageBoxIsTheEnginesBoxOwnedByTheDialog) {
    MessageBoxRecorder boxes;
    // The answer is set before the dialog runs, so the box raised inside the driver's step returns
    // at once with IDNO.
    boxes.Answer(qrx::IDNO);
    DialogDriver driver;
    int answer = 0;
    qrx::Hwnd dialog = 0;
    driver.When(700).Do([&](qrx::Dialog& d) {
        dialog = d.Handle();
        answer = static_cast<T3DDialog&>(d).MessageBox(SJ("保存しますか？").c_str(), SJ("確認").c_str(), qrx::MB_YESNO);
        // No button is pressed in this script, so the step itself has to end the dialog or Execute
        // would not return.
        d.EndDialog(qrx::IDCANCEL);
    });
    T3DDialog dlg(static_cast<qrx::Window*>(nullptr), 700, kTestModule);
    EXPECT_EQ(dlg.Execute(), qrx::IDCANCEL);
    EXPECT_EQ(answer, qrx::IDNO);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, dialog);
    // The box's caption gets a prefix other than the one SetCaption uses, while the text and the
    // style are passed on unchanged.
    EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("確認"));
    EXPECT_EQ(boxes.Calls()[0].text, SJ("保存しますか？"));
    EXPECT_EQ(boxes.Calls()[0].style, unsigned(qrx::MB_YESNO));
}

TEST_F(DialogBaseTest, MissingTemplateCannotRun) {
    T3DDialog dlg(static_cast<qrx::Window*>(nullptr), 7999, kTestModule);
    // The module is registered but has no template 7999. Execute then answers -1, which cannot be
    // mistaken for a button's id.
    EXPECT_EQ(dlg.Execute(), -1);
}

// A grid window that keeps the keys it was given.
class Grid : public TWindowX {
public:
    Grid() : TWindowX(static_cast<qrx::Window*>(nullptr), "grid") {
        Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        Attr().w = 200;
        Attr().h = 100;
    }
    std::vector<unsigned> downs, ups;
    std::vector<unsigned> flagsAtDown;
    void EvKeyDown(unsigned key, unsigned repeat, unsigned flags) override {
        // The base class runs first so that KeyFlags already counts the key being pressed when it
        // is recorded two lines below. Recording before this call would show the state from before
        // the key.
        TWindowX::EvKeyDown(key, repeat, flags);
        downs.push_back(key);
        flagsAtDown.push_back(KeyFlags());
    }
    void EvKeyUp(unsigned key, unsigned repeat, unsigned flags) override {
        ups.push_back(key);
        TWindowX::EvKeyUp(key, repeat, flags);
    }
};

// Shift and Ctrl each have their own flag, and releasing one must leave the other set. An ordinary
// key such as 'A' changes neither flag, whether pressed or released.
TEST_F(DialogBaseTest, GridWindowKeepsShiftAndCtrlApart) {
    Grid g;
    ASSERT_TRUE(g.Create());
    EXPECT_EQ(g.ClassName(), "TWindowX");
    EXPECT_EQ(g.KeyFlags(), 0u);
    qrx::Hwnd h = g.Handle();
    struct Step {
        bool down;
        unsigned vk;
        unsigned flagsAfter;
    } steps[] = {
        {true, qrx::VK_SHIFT, TWindowX::kShiftHeld},
        {true, qrx::VK_CONTROL, TWindowX::kShiftHeld | TWindowX::kCtrlHeld},
        {true, 'A', TWindowX::kShiftHeld | TWindowX::kCtrlHeld},
        {false, qrx::VK_SHIFT, TWindowX::kCtrlHeld},  // Ctrl stays
        {false, 'A', TWindowX::kCtrlHeld},
        {false, qrx::VK_CONTROL, 0},
        {false, qrx::VK_CONTROL, 0},  // a second release changes nothing
    };
    for (const Step& s : steps) {
        if (s.down)
            qrx::sim::KeyDown(h, s.vk);
        else
            qrx::sim::KeyUp(h, s.vk);
        EXPECT_EQ(g.KeyFlags(), s.flagsAfter) << (s.down ? "down " : "up ") << s.vk;
    }
    EXPECT_EQ(g.downs, (std::vector<unsigned>{qrx::VK_SHIFT, qrx::VK_CONTROL, 'A'}));
    // The last key pressed was 'A' with both modifiers down, so the handler must have seen both
    // flags at that moment.
    EXPECT_EQ(g.flagsAtDown.back(), unsigned(TWindowX::kShiftHeld | TWindowX::kCtrlHeld));
    // Shift, 'A' and Ctrl twice make four releases: the second Ctrl release still reaches the
    // handler although it leaves the flags at 0.
    EXPECT_EQ(g.ups.size(), 4u);
}

TEST_F(DialogBaseTest, FileDialogsTakeTheirOwnCaptionOrKeepTheSystems) {
    DialogDriver driver;
    // Answers are used up in the order they are queued: the open dialog gets the first with filter
    // index 2, the save dialog the second, and the last dialog is cancelled.
    driver.AnswerFile("C:\\JOV\\a.wqd", 2);
    driver.AnswerFile("C:\\JOV\\b.csv");
    driver.CancelNext();

    FileDialogData open;
    open.filter = SJ("書類(*.wqd)|*.wqd|すべての ﾌｧｲﾙ(*.*)|*.*|");
    open.flags = qrx::OFN_FILEMUSTEXIST;
    TFileOpenDlgX o(0, open, SJ("書類を開く").c_str());
    EXPECT_EQ(o.Execute(), qrx::IDOK);
    // The chosen path and filter index are written back into the caller's own structure, which the
    // dialog was given at construction.
    EXPECT_EQ(open.fileName, "C:\\JOV\\a.wqd");
    EXPECT_EQ(open.filterIndex, 2);

    FileDialogData save;
    save.fileName = "b.csv";
    TFileSaveDlgX s(0, save, nullptr);
    EXPECT_EQ(s.Execute(), qrx::IDOK);
    // The proposed bare name is replaced by the full path that was chosen.
    EXPECT_EQ(save.fileName, "C:\\JOV\\b.csv");

    FileDialogData cancelled;
    cancelled.fileName = "keep.txt";
    TFileSaveDlgX c(0, cancelled, "");
    EXPECT_EQ(c.Execute(), qrx::IDCANCEL);
    // Cancelling leaves the caller's file name as it was.
    EXPECT_EQ(cancelled.fileName, "keep.txt");

    ASSERT_EQ(driver.CommonCalls().size(), 3u);
    EXPECT_EQ(driver.CommonCalls()[0].kind, qrx::CommonDialogCall::kOpen);
    EXPECT_EQ(driver.CommonCalls()[0].title, SJ("書類を開く"));
    EXPECT_EQ(driver.CommonCalls()[0].filter, open.filter);
    EXPECT_EQ(driver.CommonCalls()[0].flags, unsigned(qrx::OFN_FILEMUSTEXIST));
    EXPECT_EQ(driver.CommonCalls()[1].kind, qrx::CommonDialogCall::kSave);
    EXPECT_EQ(driver.CommonCalls()[1].title, "");  // null: the system's caption
    // An empty caption is treated like a null one and also leaves the title to the system.
    EXPECT_EQ(driver.CommonCalls()[2].title, "");
}

// The blank is refused wherever it stands, even as the last character. In code page 932 the
// full-width blank is the two bytes 0x81 0x40, so it does not contain the single byte 0x20 that is
// refused.
TEST(ValidatorsTest, SpaceValidatorRefusesOnlyTheSingleByteBlank) {
    TValidatorSpace v;
    EXPECT_EQ(v.Title(), SJ("文字入力"));
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"a b", false},
        {" ", false},
        {"abc ", false},
        {SJ("　"), true},    // the full-width blank is a character of the value
        {SJ("ソ表"), true},  // trail bytes 0x5C
        {SJ("工事 名"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(v.IsValid(c.text), c.valid) << c.text;
    std::string typed = "a b";
    // A blank is let through while the user types and is refused by IsValid, when the finished
    // text is checked.
    EXPECT_TRUE(v.IsValidInput(typed, false));  // typing is not checked
}

TEST(ValidatorsTest, FilterNotValidatorRefusesAnyByteOfItsSet) {
    unsigned char set[32] = {};
    // The set is a map of 256 bits, with character c at bit c % 8 of byte c / 8. For example '<'
    // is 60, so it sets bit 4 of byte 7, and the backslash, 92, sets bit 4 of byte 11. The cast to
    // unsigned char keeps the index from going negative.
    for (unsigned char c : std::string("<>\\")) set[c / 8] |= static_cast<unsigned char>(1u << (c % 8));
    TFilterNotValidator v(set);
    // This would forbid the bytes 0 to 7 if the validator still looked at the caller's array. The
    // "\x01" case below stays valid and so proves the copy.
    set[0] = 0xFF;  // the validator keeps its own copy
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},      {"abc", true},  {"a<b", false},     {">", false},
        {"x\\y", false}, {"\x01", true}, {SJ("工事"), true}, {SJ("ソ"), false},  // byte-wise: its trail byte is 0x5C
    };
    for (const Case& c : cases) {
        std::string input = c.text;
        // Here the text is checked during typing as well, with the same answer as the final check,
        // unlike TValidatorSpace, which lets typing pass.
        EXPECT_EQ(v.IsValidInput(input, false), c.valid) << c.text;
        EXPECT_EQ(v.IsValid(c.text), c.valid) << c.text;
    }
}

// Follows a refused OK from the validator to the user and back. The validator's title ends up in
// the box's caption, the dialog stays open with the text untouched, and a second OK with valid
// text closes it.
TEST_F(DialogBaseTest, DialogWithSpaceValidatorReportsAndStaysOpenUntilTheTextIsFixed) {
    MessageBoxRecorder boxes;
    DialogDriver driver;
    std::string value;
    class Dlg : public T3DDialog {
    public:
        explicit Dlg(std::string* value) : T3DDialog(static_cast<qrx::Window*>(nullptr), 700, kTestModule) {
            // Attaches a control object to the template's edit field 101, so that the validator
            // has something to sit on. The transfer entry below carries the field's text into the
            // caller's string.
            auto* e = new qrx::EditControl(this, 101);
            e->SetValidator(std::make_unique<TValidatorSpace>(SJ("名前").c_str()));
            Transfer().Text(101, value);
        }
    } dlg(&value);
    // The first press of button 1 is refused because of the blank, so the snapshot still finds the
    // dialog open. The second press, after the text is replaced, ends it with IDOK.
    driver.When(700).Type(101, "a b").Press(1).Snapshot().Type(101, "ab").Press(1);
    EXPECT_EQ(dlg.Execute(), qrx::IDOK);
    EXPECT_EQ(value, "ab");
    // One box for two presses: the accepted text raises none.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("名前"));
    EXPECT_EQ(boxes.Calls()[0].text, SJ("空白は入力できません。"));
    ASSERT_EQ(driver.Records().size(), 2u);
    // Record 0 was taken as the dialog opened, so the snapshot is record 1. It shows that the
    // refusal did not clear or alter what was typed.
    EXPECT_EQ(driver.Records()[1].texts.at(101), "a b");  // still open after the refusal
    EXPECT_TRUE(driver.Errors().empty());
}

}  // namespace
