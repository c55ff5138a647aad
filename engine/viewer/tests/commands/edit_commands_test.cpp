/*
 * Checks the edit commands at three points: the popup menu built for them, the enabler that
 * decides whether each can be chosen, and the runner that carries them out. The menu test needs
 * only two flags, while the other two work on a real TEdWin inside an owner window and on the
 * clipboard. The enabler and the runner are both given the kind of the edited figure, where 0
 * means nothing is edited, and an editor that may be null. The clipboard is shared state, so the
 * tests put known text there before they rely on it.
 */
#include "engine/viewer/commands/edit_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/common/ui/ed_win.h"
#include "engine/document/figures/figure.h"
#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "testing/qrx_test.h"

namespace {

// The whole id list is compared, so an extra, missing or misplaced item fails. The 0 is the entry
// between the clipboard commands and the setup commands. Without editing it goes together with the
// setups, even for a text frame.
TEST(EditPopupMenu, ItemsWithAndWithoutEditing) {
    struct Case {
        const char* what;
        bool editing, textFrame;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"input item, editing", true, false, {CM_ED_CUT, CM_ED_COPY, CM_ED_PASTE, 0, CM_TEXT_SETUP}},
        {"text frame, editing",
         true,
         true,
         {CM_ED_CUT, CM_ED_COPY, CM_ED_PASTE, 0, CM_TEXT_SETUP, CM_LINE_SETUP, CM_FACE_SETUP}},
        {"text frame, no editing", false, true, {CM_ED_CUT, CM_ED_COPY, CM_ED_PASTE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<qrx::Menu> m = BuildEditPopupMenu(c.editing, c.textFrame);
        std::vector<int> ids;
        for (int i = 0; i < m->ItemCount(); ++i) ids.push_back(m->ItemId(i));
        EXPECT_EQ(ids, c.ids);
    }
    std::unique_ptr<qrx::Menu> m = BuildEditPopupMenu(true, true);
    EXPECT_EQ(m->ItemText(CM_ED_CUT), qrx::SJ("切り取り"));
    EXPECT_EQ(m->ItemText(CM_ED_COPY), qrx::SJ("コピー"));
    EXPECT_EQ(m->ItemText(CM_ED_PASTE), qrx::SJ("貼り付け"));
    EXPECT_EQ(m->ItemText(CM_TEXT_SETUP), qrx::SJ("文字設定"));
    EXPECT_EQ(m->ItemText(CM_LINE_SETUP), qrx::SJ("線設定"));
    EXPECT_EQ(m->ItemText(CM_FACE_SETUP), qrx::SJ("面設定"));
}

class EditCommands : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        owner = std::make_unique<qrx::Window>();
        ASSERT_TRUE(owner->Create());
        // The fixture never deletes the editor. TearDown clears this pointer before it resets the
        // owner window, so no test code is left with a stale one.
        editor = new TEdWin(owner.get(), 4000, 0);
        editor->Attr().w = 200;
        editor->Attr().h = 24;
        ASSERT_TRUE(editor->Create());
        qrx::PumpMessages();
    }
    void TearDown() override {
        editor = nullptr;
        owner.reset();
        qrx::PumpMessages();
        QrxTest::TearDown();
    }
    // Enabled state of a command, or -1 when the enabler did not take it.
    int State(int id, bool editing, int kind, TEdWin* ed) {
        // A result of 0 means the command was recognised and disabled, while -1 means it belongs
        // to somebody else. Handled() is checked only in the first case.
        qrx::CommandEnabler ce(id);
        if (!EnableEditCommand(ce, editing, kind, ed)) return -1;
        EXPECT_TRUE(ce.Handled());
        return ce.Enabled() ? 1 : 0;
    }

    std::unique_ptr<qrx::Window> owner;
    TEdWin* editor = nullptr;
};

TEST_F(EditCommands, Enablers) {
    editor->SetText("abc");
    // Paste needs something to paste, so the clipboard is filled before the rows that expect it
    // enabled.
    ASSERT_TRUE(qrx::ClipboardSetText("x"));
    struct Case {
        const char* what;
        int id;
        bool editing;
        int kind;
        bool withEditor;
        int state;
    };
    // Cut and paste need editing to be allowed, while copy does not: the same input item without
    // editing gives 0 for cut and 1 for copy.
    const Case cases[] = {
        {"cut on an input item", CM_ED_CUT, true, FIG_COMMAND, true, 1},
        {"cut on a text frame", CM_ED_CUT, true, FIG_TEXT, true, 1},
        {"cut without editing", CM_ED_CUT, false, FIG_COMMAND, true, 0},
        {"cut on a rectangle", CM_ED_CUT, true, FIG_RECT, true, 0},
        {"cut with nothing edited", CM_ED_CUT, true, 0, true, 0},
        {"cut without a text bar", CM_ED_CUT, true, FIG_COMMAND, false, 0},
        {"copy without editing", CM_ED_COPY, false, FIG_COMMAND, true, 1},
        {"copy with nothing edited", CM_ED_COPY, true, 0, true, 0},
        {"paste on an input item", CM_ED_PASTE, true, FIG_COMMAND, true, 1},
        {"paste without editing", CM_ED_PASTE, false, FIG_TEXT, true, 0},
        {"not an edit command", CM_TEXT_SETUP, true, FIG_TEXT, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(State(c.id, c.editing, c.kind, c.withEditor ? editor : nullptr), c.state);
    }
    // Copy needs text in the editor; a choice-only item takes no cut or paste.
    editor->SetText("");
    EXPECT_EQ(State(CM_ED_COPY, true, FIG_COMMAND, editor), 0);
    editor->SetText("abc");
    editor->SetFormat("S");
    EXPECT_EQ(State(CM_ED_CUT, true, FIG_COMMAND, editor), 0);
    EXPECT_EQ(State(CM_ED_PASTE, true, FIG_COMMAND, editor), 0);
    EXPECT_EQ(State(CM_ED_COPY, true, FIG_COMMAND, editor), 1);
    // A read-only editor (a locked item) copies, and neither cuts nor pastes.
    editor->SetFormat("");
    editor->SetReadOnly(true);
    // With the whole text selected, the refusals below cannot come from an empty selection.
    editor->SetSelection(0, -1);
    EXPECT_EQ(State(CM_ED_CUT, true, FIG_COMMAND, editor), 0);
    EXPECT_EQ(State(CM_ED_PASTE, true, FIG_COMMAND, editor), 0);
    EXPECT_EQ(State(CM_ED_COPY, true, FIG_COMMAND, editor), 1);
}

TEST_F(EditCommands, CopyAndPasteThroughTheEditor) {
    editor->SetText(qrx::SJ("工事"));
    // The marker text shows up an unwanted copy: it must still be there after the call with kind
    // 0.
    ASSERT_TRUE(qrx::ClipboardSetText("before"));
    // Nothing edited: the copy does nothing.
    EXPECT_TRUE(RunEditCommand(CM_ED_COPY, 0, editor));
    std::string clip;
    ASSERT_TRUE(qrx::ClipboardGetText(clip));
    EXPECT_EQ(clip, "before");
    EXPECT_TRUE(RunEditCommand(CM_ED_COPY, FIG_COMMAND, editor));
    ASSERT_TRUE(qrx::ClipboardGetText(clip));
    EXPECT_EQ(clip, qrx::SJ("工事"));

    ASSERT_TRUE(qrx::ClipboardSetText("12"));
    // Selecting everything makes the paste replace the old text, so the result is exactly "12".
    editor->SetSelection(0, -1);
    EXPECT_TRUE(RunEditCommand(CM_ED_PASTE, FIG_COMMAND, editor));
    EXPECT_EQ(editor->GetText(), "12");
    editor->SetSelection(0, -1);
    EXPECT_TRUE(RunEditCommand(CM_ED_CUT, FIG_COMMAND, editor));
    EXPECT_EQ(editor->GetText(), "");
    ASSERT_TRUE(qrx::ClipboardGetText(clip));
    EXPECT_EQ(clip, "12");
    // Without a text bar the commands are taken and do nothing.
    EXPECT_TRUE(RunEditCommand(CM_ED_PASTE, FIG_COMMAND, nullptr));
    // The return value tells whether the id is an edit command, not whether anything was done.
    EXPECT_FALSE(RunEditCommand(CM_LINE_SETUP, FIG_TEXT, editor));
}

}  // namespace
