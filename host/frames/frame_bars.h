#pragma once
// The frames' bar decisions that do not need a window: the dialog bar's
// state (it is never shown, but kept up to date for the document open),
// the upload buttons, the auto-save mark of the pop-up and the dialog
// bar's place.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

// Dialog bar 130: combo 1001 with the document names, buttons 1011 (attach),
// 1013 (stamp), 1014, 1015 (filing product) and 1016 (acknowledge).
class CDocDialogBar {
public:
    struct Button {
        std::string text;  // CP932
        bool enabled = true;
        bool visible = true;
        int check = 0;     // BST_*
        int picture = 0;   // bitmap resource, 0 none
    };
    // Controls as dialog template 130 of the host's resources gives them.
    CDocDialogBar();
    int id = 0;          // 131 stand-alone, 132 in place
    bool visible = true;
    std::optional<qrx::Rect> dockHint;

    std::vector<std::string> names;  // combo 1001
    int selection = -1;
    bool comboEnabled = true;
    std::map<int, Button> buttons;
    Button& At(int id) { return buttons[id]; }

    // Combo and attach button from the document-name list (NUL-separated,
    // ending with an empty name).
    void FillDocumentNames(const char* list, std::size_t size);
    // The stamp button by the engine's bits for code 27: bit 1 checked with
    // picture 142; else bit 2 the third state with picture 141.
    void ApplyStampState(int bits);
};

// The bar of the frame built last (the document open fills its names).
CDocDialogBar* LastDialogBar();
void SetLastDialogBar(CDocDialogBar* bar);

struct UploadButtonsPlan {
    bool add = false;       // the update button (and the separator under it)
    bool endEdit = false;   // the end-edit button beside it
    int separatorWidth = 0; // 95, or 185 with the end-edit button
};
// viewOnly: ViewOnlyDocument; code33: the engine's bits for code 33;
// gdtmd: GetGdtmdFlags.
UploadButtonsPlan PlanUploadButtons(bool viewOnly, int code33, int gdtmd);

// The command of the auto-save submenu that carries the radio mark, 0 for
// none. In place every other interval marks 32829 and no main frame marks
// nothing; stand-alone other intervals mark nothing.
int AutoSaveMarkedCommand(bool inPlace, bool haveMainFrame, int minutes);

// Where the dialog bar docks: from 30 pixels right of the frame's left edge,
// 1000 pixels wide (in place) or to 1000 pixels right of its right edge
// (stand-alone); no hint on a screen 800 pixels wide or less.
std::optional<qrx::Rect> DialogBarDockHint(const qrx::Rect& frame, int screenWidth, bool inPlace);
