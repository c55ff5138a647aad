#pragma once
// Cut, copy and paste of the text bar's editor as commands of the page
// view, and the pop-up menu a right click on the edited item opens.
#include <memory>

namespace qrx {
class CommandEnabler;
class Menu;
}  // namespace qrx
class TEdWin;

enum : int {
    CM_ED_CUT = 24322,
    CM_ED_COPY = 24323,
    CM_ED_PASTE = 24324,
    CM_LINE_SETUP = 32796,
    CM_FACE_SETUP = 32797,
    CM_TEXT_SETUP = 32798,
};

// Whether a figure kind has its text in the text bar (input item, text frame).
bool IsTextBarFigureKind(int kind);

// The enabler of 24322-24324; editedKind is the kind of the edited figure
// (0 none), editor the text bar's editor (null when there is none). False
// when the id is not one of them.
bool EnableEditCommand(qrx::CommandEnabler& ce, bool editingAllowed, int editedKind, TEdWin* editor);
// Runs 24322-24324 on the editor; false when the id is not one of them.
bool RunEditCommand(int id, int editedKind, TEdWin* editor);

// The pop-up menu of the edited item: cut, copy, paste, and with editing
// allowed a separator and the text setup, for a text frame also the line
// and face setups.
std::unique_ptr<qrx::Menu> BuildEditPopupMenu(bool editingAllowed, bool textFrame);
