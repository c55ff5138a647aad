/*
 * Handles the three clipboard commands of the text bar's editor and builds the menu that offers
 * them. The enabler and the runner both report by their result whether the id was theirs, so a
 * caller can try them in turn. The editing permission is weighed in the enabler; the runner does
 * not ask for it.
 */
#include "engine/viewer/commands/edit_commands.h"

#include "engine/common/env/applog.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figures/figure.h"
#include "platform/cp932.h"
#include "platform/ui/menu.h"

bool IsTextBarFigureKind(int kind) { return kind == FIG_COMMAND || kind == FIG_TEXT; }

bool EnableEditCommand(qrx::CommandEnabler& ce, bool editingAllowed, int editedKind, TEdWin* editor) {
    const int id = ce.Id();
    if (id != CM_ED_CUT && id != CM_ED_COPY && id != CM_ED_PASTE) return false;
    // The id counts as handled even when it is greyed, so the caller looks for no other enabler.
    if (!IsTextBarFigureKind(editedKind) || !editor) {
        ce.Enable(false);
        return true;
    }
    // Copying changes nothing, so it is answered before the permission test and depends on the
    // text alone.
    if (id == CM_ED_COPY) {
        ce.Enable(!editor->GetText().empty());
        return true;
    }
    if (!editingAllowed) {
        ce.Enable(false);
        return true;
    }
    if (id == CM_ED_CUT)
        editor->CeEditCut(ce);
    else
        editor->CeEditPaste(ce);
    return true;
}

bool RunEditCommand(int id, int editedKind, TEdWin* editor) {
    switch (id) {
        case CM_ED_CUT:
            WriteOpeLog("CmEdCut");
            if (editor) editor->CmEditCut();
            return true;
        case CM_ED_COPY:
            // With nothing being edited, copy is taken without a log entry, while cut and paste
            // log first in any case.
            if (!editedKind) return true;
            WriteOpeLog("CmEdCopy");
            if (editor && IsTextBarFigureKind(editedKind) && !editor->GetText().empty()) editor->CmEditCopy();
            return true;
        case CM_ED_PASTE:
            WriteOpeLog("CmEdPaste");
            if (editor) editor->CmEditPaste();
            return true;
        default:
            return false;
    }
}

std::unique_ptr<qrx::Menu> BuildEditPopupMenu(bool editingAllowed, bool textFrame) {
    auto menu = std::make_unique<qrx::Menu>();
    menu->AppendItem(CM_ED_CUT, qrx::SJ("切り取り"));
    menu->AppendItem(CM_ED_COPY, qrx::SJ("コピー"));
    menu->AppendItem(CM_ED_PASTE, qrx::SJ("貼り付け"));
    if (!editingAllowed) return menu;
    menu->AppendSeparator();
    menu->AppendItem(CM_TEXT_SETUP, qrx::SJ("文字設定"));
    if (textFrame) {
        menu->AppendItem(CM_LINE_SETUP, qrx::SJ("線設定"));
        menu->AppendItem(CM_FACE_SETUP, qrx::SJ("面設定"));
    }
    return menu;
}
