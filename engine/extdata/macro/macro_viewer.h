#pragma once
// What the macro commands and the calculation exchange ask of the viewer.
// The viewer fills these in when the engine starts; the library cannot call
// the viewer itself (the viewer links it, not the other way round). An
// empty entry means "no viewer": the command then does nothing.
#include <functional>
#include <string>

#include "platform/types.h"

class Tkdats;

struct MacroViewerOps {
    // The open document's entry items (null: none open).
    std::function<Tkdats*()> items;
    // Selects the input item by name (mode 0: for the entry frame, 1: for
    // the text bar); true when one was found on the current page.
    std::function<bool(qrx::Hwnd view, const std::string& name, int mode)> selectItemByName;
    std::function<void(qrx::Hwnd view)> openTableForSelection;
    std::function<void(qrx::Hwnd view)> chooseItemValue;
    // Takes over the text being edited in the text bar.
    std::function<void(qrx::Hwnd view)> commitTextBarEdit;
    // Brings the page up to date after a calculation changed the items.
    std::function<void(qrx::Hwnd view)> refreshAfterCalc;
};

MacroViewerOps& GetMacroViewerOps();

// The macro-button rectangle of the viewer window (screen pixels): set by
// the viewer before a macro-button run, zeros otherwise, and zeroed at the
// end of every run.
struct MacroButtonRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
MacroButtonRect& GetMacroButtonRect();
