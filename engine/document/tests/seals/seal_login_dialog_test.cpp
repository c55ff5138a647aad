// The seal login dialog on its own: what it shows for the settings, the
// explanation mode and the document's presets, and what OK and Cancel
// hand back.
#include "engine/document/seals/seal_login_dialog.h"

#include "engine/document/tests/seals/seal_login_fixture.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_loop.h"

namespace seal_login_test {
namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogRecord;

// The dialog's variables as the login holds them.
struct Values {
    // The -1 in type and kind stands for no choice made yet. OK replaces it with the choice on
    // screen, and Cancel leaves it, which is how the tests tell the two apart.
    std::string id = "yamada", password;
    int32_t type = -1, kind = -1;
    int lock = 0, noTime = 0, hide = 0;
};

// Each test sets up settings files or document options, fills a Values and opens the real dialog
// once through Run. Run registers the script with a DialogDriver, executes the dialog and returns
// a record of the controls as they first appeared. The outcome is read from the Values, which the
// dialog changes through references. Checks on the record therefore concern the opening state, and
// checks on the Values concern what OK or Cancel handed back.
class SealLoginDialog : public SealLoginTest {
protected:
    void TearDown() override {
        // Messages still waiting are handled before the base class takes the test environment
        // down.
        qrx::PumpMessages();
        SealLoginTest::TearDown();
    }
    // Runs the dialog once with the script; answers what it showed at first.
    DialogRecord Run(Values& v, int mode, const std::function<void(qrx::testing::DialogScript&)>& script,
                     int* answer = nullptr) {
        DialogDriver driver;
        // The steps have to be registered before Execute, because the dialog runs inside that call
        // and the script is what closes it.
        script(driver.When(kDialog));
        THanGetID dlg(0, v.id, v.password, v.type, v.kind, v.lock, v.noTime, v.hide, mode);
        int r = dlg.Execute();
        if (answer) *answer = r;
        // Steps that could not be carried out are reported here, so the tests need no check of
        // their own.
        EXPECT_TRUE(driver.Errors().empty());
        // If no dialog appeared, the record is empty, and a later at() on its maps throws instead
        // of passing unnoticed.
        return driver.Records().empty() ? DialogRecord{} : driver.Records()[0];
    }
    static void PressOk(qrx::testing::DialogScript& s) { s.Press(qrx::IDOK); }
};

// With no earlier choice the dialog opens on the medium size (104) and the confirmation kind
// (112), and OK hands both back. The ID is in field 103 and the password in field 101.
TEST_F(SealLoginDialog, ShowsTheTemplate) {
    Values v;
    v.password = "pw";
    DialogRecord r = Run(v, 0, PressOk);
    EXPECT_EQ(r.caption, SJ("押印の選択"));
    EXPECT_EQ(r.texts.at(103), "yamada");
    EXPECT_EQ(r.texts.at(101), "pw");
    EXPECT_FALSE(r.visible.at(106));
    EXPECT_EQ(r.checks.at(104), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(102), qrx::BST_UNCHECKED);
    EXPECT_EQ(r.checks.at(105), qrx::BST_UNCHECKED);
    EXPECT_EQ(r.checks.at(112), qrx::BST_CHECKED);
    EXPECT_EQ(r.checks.at(111), qrx::BST_UNCHECKED);
    ASSERT_NE(r.Static(0), nullptr);
    EXPECT_EQ(r.Static(0)->text, SJ("ユーザＩＤ"));
    ASSERT_NE(r.StaticWithText(SJ("押印サイズ")), nullptr);
    // The size heading is a group box, and Windows makes those from the "Button" class.
    EXPECT_EQ(r.StaticWithText(SJ("押印サイズ"))->className, "Button");
    // The hint is looked up by its position in the dialog, so moving it in the template breaks
    // this check.
    const qrx::testing::StaticRecord* hint = r.StaticAt(20, 170);
    ASSERT_NE(hint, nullptr);
    EXPECT_NE(hint->text.find(SJ("【ヒント】")), std::string::npos);
    EXPECT_EQ(v.type, SEAL_SIZE_MEDIUM);
    EXPECT_EQ(v.kind, SEAL_CONFIRMATION);
}

TEST_F(SealLoginDialog, KindTextsAreRedAndBlue) {
    Values v;
    // Each variable starts with a value its check rejects, so a script step that never ran cannot
    // pass.
    qrx::ColorRef approval = qrx::CLR_INVALID, confirmation = qrx::CLR_INVALID, other = 0;
    Run(v, 0, [&](qrx::testing::DialogScript& s) {
        // The colours have to be read while the dialog is open, since the control handles end with
        // it.
        s.Do([&](qrx::Dialog& d) {
             approval = qrx::GetControlTextColor(d.ItemHandle(111));
             confirmation = qrx::GetControlTextColor(d.ItemHandle(112));
             other = qrx::GetControlTextColor(d.ItemHandle(104));
         }).Press(qrx::IDOK);
    });
    // A colour value holds blue, green and red from the high byte to the low one, so red is
    // 0x0000FF and blue 0xFF0000.
    EXPECT_EQ(approval, 0x0000FFu);      // red
    EXPECT_EQ(confirmation, 0xFF0000u);  // blue
    // CLR_INVALID means the control was given no text colour of its own.
    EXPECT_EQ(other, qrx::CLR_INVALID);
}

// Of the 200 characters typed into each field, 127 come back.
TEST_F(SealLoginDialog, FieldsTakeNoMoreThanCanBeRemembered) {
    Values v;
    Run(v, 0, [](qrx::testing::DialogScript& s) {
        s.Type(103, std::string(200, 'i')).Type(101, std::string(200, 'p')).Press(1);
    });
    EXPECT_EQ(v.id, std::string(127, 'i'));
    EXPECT_EQ(v.password, std::string(127, 'p'));
}

// The mode changes what is said about the approval seal, while the line on the confirmation seal
// stays the same. Modes 1 and 3 share their first sentence, and 3 adds that text boxes stay open.
// A mode outside 0 to 3 shows the confirmation line alone.
TEST_F(SealLoginDialog, ExplanationByMode) {
    const std::string confirm = SJ("確認印　：　押印しても固定化しないので追記が可能です。");
    const std::string fixes = SJ("承認印　：　押印後、書類を固定化します。") + "\r\n";
    struct Case {
        int mode;
        std::string text;
    } cases[] = {
        {0, SJ("承認印　：　押印しても固定化しないので追記が可能です。") + "\r\n" + confirm},
        {1, fixes + confirm},
        {2, SJ("承認印　：　押印後、書類を記録します。") + "\r\n" + confirm},
        {3, fixes + SJ("　　　　　　　　（ただし、テキストボックスでの追記は可能）") + "\r\n" + confirm},
        {4, confirm},
        {-1, confirm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Values v;
        EXPECT_EQ(Run(v, c.mode, PressOk).texts.at(113), c.text);
    }
}

TEST(SealExplanationModeTest, FollowsTheDocumentsLockMode) {
    // "/S1" fixes with text boxes still open, "/S2" keeps the document
    // open, no switch fixes it.
    const std::string options[] = {"WQDOPTION=ABC /S1", "WQDOPTION=ABC /S2", "WQDOPTION=ABC", ""};
    // The steps are switch, lock mode, explanation mode: "/S1" gives 1 and then 3, "/S2" gives 0
    // and then 0, and no switch gives -1 and then 1.
    const int modes[] = {3, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        LoadSealOptions(options[i]);
        EXPECT_EQ(SealExplanationMode(CurrentSealOptions().lockMode), modes[i]) << options[i];
    }
    // This test does not use the fixture, so it has to put the shared options back itself.
    CurrentSealOptions() = SealOptions{};
}

// The free date field appears when DATEFREE is the word TRUE in any case, read from the viewer's
// settings or from either of the two fallback files. Other words, and a longer value that merely
// begins with TRUE, leave it hidden.
TEST_F(SealLoginDialog, FreeDateFieldFollowsDATEFREE) {
    struct Case {
        const char* what;
        const char* file;
        const char* value;
        bool shown;
    } cases[] = {
        {"absent everywhere", nullptr, nullptr, false},
        {"viewer settings", "C:\\JOV\\QRXWEB.INI", "TRUE", true},
        {"first fallback, any case", "C:\\WINDOWS\\xxxQRXWEB.INI", "true", true},
        {"second fallback", "C:\\WINDOWS\\QRXVIEW.INI", "True", true},
        {"another word", "C:\\JOV\\QRXWEB.INI", "yes", false},
        {"longer than nine", "C:\\JOV\\QRXWEB.INI", "TRUEEEEEEEE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the three files first keeps the value of the previous case from being found as
        // a fallback.
        WriteFile(kViewerIni, "");
        WriteFile("C:\\WINDOWS\\xxxQRXWEB.INI", "");
        WriteFile("C:\\WINDOWS\\QRXVIEW.INI", "");
        if (c.file) WriteFile(c.file, std::string("[RIVEV]\r\nDATEFREE=") + c.value + "\r\n");
        // Old text must not survive: it ends as what was typed, or as empty when the field is
        // hidden.
        FreeDateText = "stale";
        Values v;
        DialogRecord r = Run(v, 0, [&](qrx::testing::DialogScript& s) {
            // The script types into the field only in the cases where it is expected to be
            // visible.
            if (c.shown) s.Type(109, SJ("令和5年1月1日"));
            s.Press(1);
        });
        EXPECT_EQ(r.visible.at(109), c.shown);
        EXPECT_EQ(r.visible.at(110), c.shown);
        EXPECT_EQ(r.checks.at(108), c.shown ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
        EXPECT_EQ(GetSealLoginState().dateFree, c.shown ? 1 : 0);
        EXPECT_EQ(FreeDateText, c.shown ? SJ("令和5年1月1日") : "");
        // The medium size is 0, so the type handed back is SEAL_WITH_DATE alone, or plain 0
        // without the date tick.
        EXPECT_EQ(v.type, c.shown ? SEAL_WITH_DATE : 0);
    }
}

// Kind preset 1 offers confirmation alone, 2 offers both with approval ticked, and 3 offers
// approval alone. The red-only setting decides over the preset: together with preset 1 both
// choices are hidden, yet approval is still ticked and handed back. The square option is added to
// the size bits of the type.
TEST_F(SealLoginDialog, KindAndSizePresets) {
    struct Case {
        const char* what;
        bool redOnly;
        int kindPreset, sizePreset;
        bool square;
        bool approvalShown, confirmationShown;
        int approvalCheck, confirmationCheck;
        int32_t kind, type;
    } cases[] = {
        {"none", false, 0, 0, false, true, true, 0, 1, SEAL_CONFIRMATION, SEAL_SIZE_MEDIUM},
        {"red only", true, 0, 0, false, true, false, 1, 0, SEAL_APPROVAL, SEAL_SIZE_MEDIUM},
        {"kind preset 1", false, 1, 0, false, false, true, 0, 1, SEAL_CONFIRMATION, SEAL_SIZE_MEDIUM},
        {"kind preset 2", false, 2, 0, false, true, true, 1, 0, SEAL_APPROVAL, SEAL_SIZE_MEDIUM},
        {"kind preset 3", false, 3, 0, false, true, false, 1, 0, SEAL_APPROVAL, SEAL_SIZE_MEDIUM},
        {"red only, kind preset 1", true, 1, 0, false, false, false, 1, 0, SEAL_APPROVAL, SEAL_SIZE_MEDIUM},
        {"small", false, 0, 1, false, true, true, 0, 1, SEAL_CONFIRMATION, SEAL_SIZE_SMALL},
        {"large, square", false, 0, 2, true, true, true, 0, 1, SEAL_CONFIRMATION, SEAL_SIZE_LARGE | SEAL_SQUARE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written again in each case, so a red-only setting from an earlier one is
        // gone.
        WriteFile(kViewerIni, c.redOnly ? "[RIVEV]\r\nTypeRedOnly=true\r\n" : "");
        CurrentSealOptions() = SealOptions{};
        CurrentSealOptions().kindPreset = c.kindPreset;
        CurrentSealOptions().sizePreset = c.sizePreset;
        CurrentSealOptions().squareSeals = c.square;
        Values v;
        DialogRecord r = Run(v, 1, PressOk);
        EXPECT_EQ(r.visible.at(111), c.approvalShown);
        EXPECT_EQ(r.visible.at(112), c.confirmationShown);
        EXPECT_EQ(r.checks.at(111), c.approvalCheck);
        EXPECT_EQ(r.checks.at(112), c.confirmationCheck);
        EXPECT_EQ(r.checks.at(104), c.sizePreset == 0 ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
        // The red-only setting replaces the whole explanation, whatever the mode would have shown.
        EXPECT_EQ(r.texts.at(113), c.redOnly ? SJ("承認印が押印されます。") : THanGetID::ExplanationText(1));
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.type, c.type);
    }
}

// The hide tick (106) depends on the password lock (801). Coming in with hide on and lock off, it
// is shown cleared and disabled, and OK hands back 0.
TEST_F(SealLoginDialog, HideTickIsUsableOnlyWithThePasswordLock) {
    struct Case {
        int lockIn, hideIn;
        bool hideEnabled;
        int hideShown;
    } cases[] = {
        {0, 0, false, 0},
        {0, 1, false, 0},  // the tick goes with the lock
        {1, 0, true, 0},
        {1, 1, true, 1},
    };
    for (const Case& c : cases) {
        // The trace number joins both inputs, so 10 is lock without hide and 11 is both.
        SCOPED_TRACE(c.lockIn * 10 + c.hideIn);
        Values v;
        v.lock = c.lockIn;
        v.hide = c.hideIn;
        DialogRecord r = Run(v, 0, PressOk);
        EXPECT_EQ(r.checks.at(801), c.lockIn);
        EXPECT_EQ(r.enabled.at(106), c.hideEnabled);
        EXPECT_EQ(r.checks.at(106), c.hideShown);
        EXPECT_EQ(v.lock, c.lockIn);
        EXPECT_EQ(v.hide, c.hideShown);
    }

    // Clicking the lock follows the same rule.
    Values v;
    v.lock = 1;
    v.hide = 1;
    // These start as the opposite of what is expected, so they fail if the step in the script is
    // skipped.
    bool enabledAfterUntick = true;
    int hideAfterUntick = -1;
    int answer = 0;
    Run(
        v, 0,
        [&](qrx::testing::DialogScript& s) {
            s.Check(801, 0)
                .Do([&](qrx::Dialog& d) {
                    enabledAfterUntick = qrx::IsWindowEnabled(d.ItemHandle(106));
                    hideAfterUntick = d.IsButtonChecked(106);
                })
                .Check(801, 1)
                .Press(qrx::IDCANCEL);
        },
        &answer);
    EXPECT_FALSE(enabledAfterUntick);
    EXPECT_EQ(hideAfterUntick, qrx::BST_UNCHECKED);
    EXPECT_EQ(answer, qrx::IDCANCEL);
    // Ticking the lock again does not bring the hide tick back. Both values arrive although the
    // dialog was cancelled.
    EXPECT_EQ(v.lock, 1);
    EXPECT_EQ(v.hide, 0);
}

// Cancel drops the typed ID and password as well as the size and no-time ticks, but the password
// lock is still handed back. A user can therefore switch the lock on or off without logging in.
TEST_F(SealLoginDialog, CancelTakesOnlyTheTicks) {
    Values v;
    v.noTime = 0;
    FreeDateText = "kept";
    int answer = 0;
    Run(
        v, 0,
        [](qrx::testing::DialogScript& s) {
            s.Type(103, "other").Type(101, "pw").Check(107, 1).Check(102, 1).Check(801, 1).Press(qrx::IDCANCEL);
        },
        &answer);
    EXPECT_EQ(answer, qrx::IDCANCEL);
    EXPECT_EQ(v.id, "yamada");
    EXPECT_EQ(v.password, "");
    EXPECT_EQ(v.noTime, 0);
    EXPECT_EQ(v.type, -1);
    EXPECT_EQ(v.kind, -1);
    EXPECT_EQ(v.lock, 1);
    EXPECT_EQ(FreeDateText, "");  // emptied when the dialog opened

    // Closing by the title bar is Cancel too.
    Values w;
    Run(
        w, 0,
        [](qrx::testing::DialogScript& s) { s.Check(801, 1).Do([](qrx::Dialog& d) { d.SendMessage(qrx::WM_CLOSE); }); },
        &answer);
    EXPECT_EQ(answer, qrx::IDCANCEL);
    // The lock tick arrives here too, so closing the window takes the same path as the Cancel
    // button.
    EXPECT_EQ(w.lock, 1);
}

}  // namespace
}  // namespace seal_login_test
