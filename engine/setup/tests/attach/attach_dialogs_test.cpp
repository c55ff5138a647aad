// The attachment list, attachment information and authentication text
// dialogs as a person uses them.
#include "engine/setup/attach/attach_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/common/ui/input_dialog.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogScript;
using qrx::testing::MessageBoxRecorder;

// Template ids, under which the driver keeps its scripts. A button that opens a second dialog
// needs a script of its own: Rename in the list runs the steps queued under kInput, and then the
// list's remaining steps go on.
constexpr int kList = 2518, kInfo = 2520, kAuth = 2519, kInput = TInputDialog::kTemplateId;
// Control ids hold within one template. The bare 301 used further down is the name field of the
// rename dialog, the title of the information dialog and the text of the authentication dialog.
constexpr int ID_LIST = 401, ID_DELETE = 201, ID_UP = 202, ID_DOWN = 203, ID_INFO = 204, ID_RENAME = 205;

class AttachDialogsTest : public DlgTest {
protected:
    // Entry 0 the shown document, then attachments "A", "B", "C" with the
    // attachment indexes 4, 5, 6.
    static TDicAry Sample(int attachments = 3) {
        TDicAry l;
        TDic d0;
        d0.number = 0;
        d0.key = "doc.wqd";
        d0.value = SJ("本書類");
        l.push_back(d0);
        for (int i = 0; i < attachments; ++i) {
            TDic d;
            // The number differs from both the vector position (1 + i) and the list row (i), so a
            // result built from the wrong index shows: "B" is row 1, entry 2, number 5.
            d.number = 4 + i;
            d.key = std::string(1, char('a' + i)) + ".txt";
            d.value = std::string(1, char('A' + i));
            l.push_back(d);
        }
        return l;
    }
    // Flattens the list so that one string comparison checks count, order, numbers and titles at
    // once. Each entry ends in a space, the last one too, so expected strings need it as well.
    static std::string Order(const TDicAry& l) {
        std::string s;
        for (const TDic& d : l) s += std::to_string(d.number) + ":" + d.value + " ";
        return s;
    }
};

TEST_F(AttachDialogsTest, ButtonStatesFollowTheSelection) {
    // A selection of -1 means no row is chosen and turns everything off. Up needs a row above and
    // Down a row below: row 2 of 3 can be removed or moved up, but not down.
    const struct {
        int sel, rows;
        bool remove, up, down;
    } cases[] = {
        {-1, 0, false, false, false}, {0, 1, true, false, false}, {0, 3, true, false, true},
        {1, 3, true, true, true},     {2, 3, true, true, false},  {-1, 3, false, false, false},
    };
    for (const auto& c : cases) {
        const AttachListButtons b = AttachListButtonStates(c.sel, c.rows);
        EXPECT_EQ(b.remove, c.remove) << c.sel << "/" << c.rows;
        EXPECT_EQ(b.up, c.up) << c.sel << "/" << c.rows;
        EXPECT_EQ(b.down, c.down) << c.sel << "/" << c.rows;
    }
}

TEST_F(AttachDialogsTest, ListEditsComeBackInRowOrderOnlyOnExecute) {
    struct Case {
        const char* what;
        std::function<void(DialogScript&)> steps;
        int answer;
        std::string order;
    };
    const std::string untouched = "0:" + SJ("本書類") + " 4:A 5:B 6:C ";
    // Rows count from 0 and leave out the shown document, so row 2 is "C". The double move works
    // because the selection travels with the moved row: A B C becomes B A C, then B C A. Were it
    // to stay on row 0, the second press would restore A B C.
    const Case cases[] = {
        {"unchanged", [](DialogScript& s) { s.Press(qrx::IDOK); }, 1, untouched},
        {"last row up", [](DialogScript& s) { s.Pick(ID_LIST, 2).Press(ID_UP).Press(qrx::IDOK); }, 1,
         "0:" + SJ("本書類") + " 4:A 6:C 5:B "},
        {"first row down twice",
         [](DialogScript& s) { s.Pick(ID_LIST, 0).Press(ID_DOWN).Press(ID_DOWN).Press(qrx::IDOK); }, 1,
         "0:" + SJ("本書類") + " 5:B 6:C 4:A "},
        {"middle row deleted", [](DialogScript& s) { s.Pick(ID_LIST, 1).Press(ID_DELETE).Press(qrx::IDOK); }, 1,
         "0:" + SJ("本書類") + " 4:A 6:C "},
        {"deleted then cancelled", [](DialogScript& s) { s.Pick(ID_LIST, 1).Press(ID_DELETE).Press(qrx::IDCANCEL); }, 0,
         untouched},
        {"moved then cancelled", [](DialogScript& s) { s.Pick(ID_LIST, 2).Press(ID_UP).Press(qrx::IDCANCEL); }, 0,
         untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDicAry list = Sample();
        DialogDriver driver(DialogDriver::Mode::Strict);
        // When() hands back the script itself, so the case appends its steps to it before the
        // dialog runs.
        c.steps(driver.When(kList));
        EXPECT_EQ(ExecuteAppendFileDlgBox(Owner(), list, true), c.answer);
        // Entry 0 has no row, yet it must come back in front. For the cancelled cases this shows
        // that moves and deletions stay in the dialog until OK.
        EXPECT_EQ(Order(list), c.order);
    }
}

TEST_F(AttachDialogsTest, ListShowsTitlesAndButtonsAsRowsAreChosen) {
    TDicAry list = Sample();
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kList).Snapshot().Pick(ID_LIST, 1).Snapshot().Pick(ID_LIST, 2).Snapshot().Press(qrx::IDCANCEL);
    ExecuteAppendFileDlgBox(Owner(), list, false);
    // Opening a dialog adds a record and each Snapshot() adds another. Record 0 is therefore the
    // opening, record 1 the first snapshot with row 0 chosen, and records 2 and 3 follow the picks
    // of rows 1 and 2.
    const auto& first = driver.Records().at(1);
    EXPECT_EQ(first.caption, "QrxView : " + SJ("添付ファイル"));
    EXPECT_EQ(first.items.at(ID_LIST), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(first.selections.at(ID_LIST), 0);
    EXPECT_FALSE(first.visible.at(ID_INFO));  // no information without the version mode
    EXPECT_TRUE(first.enabled.at(ID_DELETE));
    EXPECT_FALSE(first.enabled.at(ID_UP));
    EXPECT_TRUE(first.enabled.at(ID_DOWN));
    EXPECT_TRUE(driver.Records().at(2).enabled.at(ID_UP));
    EXPECT_TRUE(driver.Records().at(2).enabled.at(ID_DOWN));
    EXPECT_TRUE(driver.Records().at(3).enabled.at(ID_UP));
    EXPECT_FALSE(driver.Records().at(3).enabled.at(ID_DOWN));

    // The smallest lists: with 0 there is just the shown document and an empty list box, with 1 a
    // single row that can be deleted but has nowhere to move.
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        TDicAry few = Sample(n);
        DialogDriver d2(DialogDriver::Mode::Strict);
        d2.When(kList).Snapshot().Press(qrx::IDOK);
        EXPECT_EQ(ExecuteAppendFileDlgBox(Owner(), few, true), 1);
        const auto& r = d2.Records().at(1);
        EXPECT_TRUE(r.visible.at(ID_INFO));
        EXPECT_EQ(r.enabled.at(ID_DELETE), n == 1);
        EXPECT_FALSE(r.enabled.at(ID_UP));
        EXPECT_FALSE(r.enabled.at(ID_DOWN));
        EXPECT_EQ(few.size(), size_t(n + 1));
    }
}

TEST_F(AttachDialogsTest, RenameTakesTheTypedNameAndRefusesAnEmptyOne) {
    struct Case {
        const char* what;
        std::string typed;
        bool ok;
        std::string title;
        bool refused;
    };
    // 64 bytes with the NUL: a double-byte character that would end at
    // byte 64 is left out whole.
    const std::string longName = std::string(62, 'x') + SJ("名前");
    // An empty name brings a message and the old title stays, although the input dialog was closed
    // with OK. The long name is 66 bytes; 63 fit before the NUL, which would cut the first
    // double-byte character in half, so 62 remain.
    const Case cases[] = {
        {"new name", SJ("図面"), true, SJ("図面"), false},
        {"empty", "", true, "B", true},
        {"cancelled", SJ("別名"), false, "B", false},
        {"long", longName, true, std::string(62, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDicAry list = Sample();
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The input dialog runs inside the Rename press. The records are therefore the list
        // opening (0), the input opening (1), its snapshot (2) and the list after the rename (3).
        driver.When(kList).Pick(ID_LIST, 1).Press(ID_RENAME).Snapshot().Press(qrx::IDOK);
        driver.When(kInput).Snapshot().Type(301, c.typed).Press(c.ok ? qrx::IDOK : qrx::IDCANCEL);
        // The list itself is confirmed in each case, so the answer is 1 even when the rename was
        // cancelled or refused.
        EXPECT_EQ(ExecuteAppendFileDlgBox(Owner(), list, true), 1);
        const auto& input = driver.Records().at(2);
        EXPECT_EQ(input.caption, SJ("添付名前"));
        EXPECT_EQ(input.texts.at(901), SJ("添付ファイルの名称を入力してください:"));
        EXPECT_EQ(input.texts.at(301), "B");
        // Row 1 is entry 2, because the shown document sits at entry 0. A rename changes the title
        // and leaves the number at 5.
        EXPECT_EQ(list.at(2).value, c.title);
        EXPECT_EQ(list.at(2).number, 5);
        const auto& after = driver.Records().at(3);
        EXPECT_EQ(after.items.at(ID_LIST).at(1), c.title);
        EXPECT_EQ(after.selections.at(ID_LIST), 1);
        // Stops the test on a wrong count, before the first call is read below.
        ASSERT_EQ(boxes.Calls().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(boxes.Calls()[0].text, SJ("正しい名称を記入してください"));
        }
    }
}

TEST_F(AttachDialogsTest, RowsNamingNoEntryAreLeftOutWithTheirMessages) {
    MessageBoxRecorder boxes;
    TDicAry list = Sample();
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kList)
        .Do([](qrx::Dialog& d) {
            auto* lb = d.ItemAs<qrx::ListBoxControl>(ID_LIST);
            // The item data ties a row to its entry when OK rebuilds the list. Here -1 lies below
            // the range and 9 beyond the four entries, while row 1 keeps its proper value.
            lb->SetItemData(0, -1);
            lb->SetItemData(2, 9);
        })
        .Press(qrx::IDOK);
    EXPECT_EQ(ExecuteAppendFileDlgBox(Owner(), list, true), 1);
    // Both bad rows are dropped, but the dialog still succeeds and keeps the shown document and
    // "B". The messages come in row order: "Error1" for the negative value, "Error2" for the one
    // too large.
    EXPECT_EQ(Order(list), "0:" + SJ("本書類") + " 5:B ");
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, "Error1");
    EXPECT_EQ(boxes.Calls()[1].text, "Error2");
}

TEST_F(AttachDialogsTest, VersionInformationIsTakenBackOnOkOnly) {
    // 127 single bytes and a double-byte character make 129 bytes. The title comes back with the
    // 127 single bytes and no half character.
    const std::string longText = std::string(127, 'v') + SJ("版");
    const struct {
        const char* what;
        std::function<void(DialogScript&)> steps;
        bool ok;
        std::string ver, title;
    } cases[] = {
        {"typed", [](DialogScript& s) { s.Type(701, "Word 2.0").Type(301, SJ("見積書")).Press(qrx::IDOK); }, true,
         "Word 2.0", SJ("見積書")},
        {"picked", [](DialogScript& s) { s.Pick(701, 0).Press(qrx::IDOK); }, true,
         "Microsoft Excel for Windows95 Version 7.0", SJ("旧内容")},
        {"cancelled", [](DialogScript& s) { s.Type(301, "x").Press(qrx::IDCANCEL); }, false, "old", SJ("旧内容")},
        {"long", [&](DialogScript& s) { s.Type(301, longText).Press(qrx::IDOK); }, true, "old", std::string(127, 'v')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string ver = "old", title = SJ("旧内容");
        DialogDriver driver(DialogDriver::Mode::Strict);
        // The snapshot is queued ahead of the case's own steps, so record 1 shows the values as
        // they were passed in.
        auto& s = driver.When(kInfo).Snapshot();
        c.steps(s);
        // Version and title go in and come back through the same variables. On Cancel both must
        // still hold their old values, even after typing.
        EXPECT_EQ(ExecuteAppVerDlgBox(Owner(), "DOC", ver, title), c.ok);
        EXPECT_EQ(ver, c.ver);
        EXPECT_EQ(title, c.title);
        const auto& shown = driver.Records().at(1);
        EXPECT_EQ(shown.caption, "QrxView : " + SJ("添付ファイル情報"));
        EXPECT_EQ(shown.texts.at(701), "old");
        EXPECT_EQ(shown.texts.at(301), SJ("旧内容"));
        EXPECT_EQ(shown.items.at(701).size(), 3u);
    }
}

TEST_F(AttachDialogsTest, AuthenticationTextShowsTheFileUpToItsFirstNul) {
    qrx::testing::MakeFolders("C:\\K\\SUB\\");
    WriteFile("C:\\K\\A.KCI", SJ("認証者：山田\n日時：2026/01/01"));
    // The explicit length of 7 keeps the NUL inside the file; a plain literal would end at "abc"
    // and leave nothing to test.
    WriteFile("C:\\K\\N.KCI", std::string("abc\0def", 7));
    WriteFile("C:\\K\\E.KCI", "");
    const struct {
        const char* path;
        std::string text;
    } cases[] = {
        {"C:\\K\\A.KCI", SJ("認証者：山田\r\n日時：2026/01/01")},
        {"C:\\K\\N.KCI", "abc"},
        {"C:\\K\\E.KCI", ""},
        {"C:\\K\\MISSING.KCI", ""},
        {"C:\\K\\SUB", ""},  // a folder: nothing to show
    };
    // A bare line feed in the file comes back as CR LF, the line break that a Windows edit control
    // shows. A missing file and a folder both give an empty text.
    for (const auto& c : cases) EXPECT_EQ(AuthInfoText(c.path), c.text) << c.path;

    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kAuth).Snapshot().Press(qrx::IDCANCEL);
    ShowAuthInfoFileBox(Owner(), "C:\\K\\A.KCI");
    const auto& shown = driver.Records().at(1);
    EXPECT_EQ(shown.caption, "QrxView : " + SJ("認証情報"));
    EXPECT_EQ(shown.texts.at(301), SJ("認証者：山田\r\n日時：2026/01/01"));
}

}  // namespace
