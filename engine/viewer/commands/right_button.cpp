// The page view's right button, its pop-up menu and the text bar editor's
// edit commands.
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/package.h"
#include "engine/viewer/commands/edit_commands.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/view/page_view.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/menu.h"

namespace {

TEdWin* TextBarEditorOf(const TGWinMain& v) { return v.Frame ? v.Frame->TextBarEditor() : nullptr; }

int EditedKind(const TGWinMain& v) { return v.EditedFigure ? v.EditedFigure->Kind() : 0; }

// Deselects every figure of a document's lists.
void DeselectAll(TGWinMain& v, GFILE_DATA* doc, const qrx::Dc& dc) {
    if (!doc) return;
    if (GGG_LIST* l = doc->List1()) l->SetAllSelected(v.Handle(), dc, false);
    if (GGG_LIST* l = doc->List2()) l->SetAllSelected(v.Handle(), dc, false);
}

}  // namespace

bool TGWinMain::HandleEditCommand(int id) {
    switch (id) {
        case CM_ED_CUT:
        case CM_ED_COPY:
        case CM_ED_PASTE:
            return RunEditCommand(id, EditedKind(*this), TextBarEditorOf(*this));
        case CM_LINE_SETUP:
            RunButton(20);
            return true;
        case CM_FACE_SETUP:
            RunButton(21);
            return true;
        case CM_TEXT_SETUP:
            RunButton(22);
            return true;
        default:
            return false;
    }
}

void TGWinMain::OnCommandEnable(qrx::CommandEnabler& ce) {
    if (EnableEditCommand(ce, Package().EditingAllowed != 0, EditedKind(*this), TextBarEditorOf(*this))) return;
    TWindowX::OnCommandEnable(ce);
}

void TGWinMain::OnRButtonDown(unsigned keys, qrx::Point p) {
    if (ShownKind == 1) return;
    TrackFlags = int(KeyFlags());
    if (ToolMode == 0 && EditedFigure && IsTextBarFigureKind(EditedFigure->Kind()) && GetRClickPopupMenu() == 1) {
        // The menu of the edited item; a click beside it ends the edit below.
        const bool textFrame = EditedFigure->Kind() == FIG_TEXT;
        std::unique_ptr<qrx::Menu> menu = BuildEditPopupMenu(Package().EditingAllowed != 0, textFrame);
        const qrx::Point screen = ClientToScreen(p);
        qrx::TrackPopupMenu(*menu, qrx::TPM_LEFTALIGN | qrx::TPM_RIGHTBUTTON, screen.x, screen.y, Handle());
        DefaultProcessing();
        return;
    }
    if (ToolMode == 0) {
        // As a click elsewhere: the edit ends and nothing stays selected,
        // the data layer first, then the form.
        EditedFigure = nullptr;
        qrx::ImageDc dc(1, 1);
        DeselectAll(*this, DataDoc, dc);
        DeselectAll(*this, FormDoc, dc);
    }
    (void)keys;
    DefaultProcessing();
}
