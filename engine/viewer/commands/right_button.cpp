// The page view's right button, its pop-up menu and the text bar editor's
// edit commands.
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/commands/edit_commands.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/view/page_view.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/menu.h"

namespace {

TEdWin* TextBarEditorOf(const TGWinMain& v) { return v.Frame ? v.Frame->TextBarEditor() : nullptr; }

int EditedKind(const TGWinMain& v) { return v.EditedFigure ? v.EditedFigure->Kind() : 0; }

// The button code a setup of the pop-up menu runs; 0 for another command.
int SetupButtonOf(int id) {
    switch (id) {
        case CM_LINE_SETUP:
            return 20;
        case CM_FACE_SETUP:
            return 21;
        case CM_TEXT_SETUP:
            return 22;
        default:
            return 0;
    }
}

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
        default:
            break;
    }
    const int code = SetupButtonOf(id);
    if (code) RunButton(code);
    return code != 0;
}

void TGWinMain::OnCommandEnable(qrx::CommandEnabler& ce) {
    if (ce.Id() == 13009) {
        ce.Enable(CanPrevPage());
        return;
    }
    if (ce.Id() == 13010) {
        ce.Enable(CanNextPage());
        return;
    }
    if (EnableSealCommand(ce)) return;
    if (EnableEditCommand(ce, Package().EditingAllowed != 0, EditedKind(*this), TextBarEditorOf(*this))) return;
    // The setups of the pop-up menu are the buttons they run, in their states.
    if (const int code = SetupButtonOf(ce.Id())) {
        ce.Enable((GetButtonState(code) & BCDX_DISABLE) == 0);
        return;
    }
    TWindowX::OnCommandEnable(ce);
}

void TGWinMain::OnRButtonDown(unsigned keys, qrx::Point p) {
    if (ShownKind == 1) return;
    // A device context with the view's mapping turns the press into page units.
    qrx::ImageDc dc(1, 1);
    PrepareDC(dc);
    TrackOrigin = dc.DPtoLP(p);
    TrackFlags = int(KeyFlags());

    if ((TrackFlags & kAltHeld) || ToolMode == 1) {
        SetZoom(-67, &TrackOrigin);
    } else if (ToolMode == 8) {
        DeleteSealAt(TrackOrigin);
    } else if (ToolMode == 0 && EditedFigure && IsTextBarFigureKind(EditedFigure->Kind()) &&
               GetRClickPopupMenu() == 1 &&
               EditedFigure->HitTest(TrackOrigin, HandleHalfSize(dc).cx, nullptr) != FIG_HIT_NONE) {
        const bool textFrame = EditedFigure->Kind() == FIG_TEXT;
        std::unique_ptr<qrx::Menu> menu = BuildEditPopupMenu(Package().EditingAllowed != 0, textFrame);
        const qrx::Point screen = ClientToScreen(p);
        qrx::TrackPopupMenu(*menu, qrx::TPM_LEFTALIGN | qrx::TPM_RIGHTBUTTON, screen.x, screen.y, Handle());
    } else if (ToolMode == 2 || ToolMode == 3 || ToolMode == 4 || ToolMode == 7) {
        EndToolMode();
    } else if (ToolMode == 0) {
        // As a click elsewhere: what was typed is taken, the edit ends and
        // nothing stays selected, the data layer first, then the form.
        CommitEdit();
        DeselectAll(*this, DataDoc, dc);
        DeselectAll(*this, FormDoc, dc);
    }
    (void)keys;
    DefaultProcessing();
}

bool TGWinMain::DeleteSealAt(qrx::Point pagePoint) {
    qrx::ImageDc map(1, 1);
    PrepareDC(map);
    auto invalidatePage = [&](const qrx::Rect& area) {
        if (!IsCreated()) return;
        const qrx::Point a = map.LPtoDP(qrx::Point{area.left, area.top});
        const qrx::Point b = map.LPtoDP(qrx::Point{area.right, area.bottom});
        InvalidateRect(qrx::Rect{a.x, a.y, b.x, b.y}.Normalized(), true);
    };
    // An electronic seal is a pasted picture bound to a blank seal entry
    // by its number: both go.
    GGG_LIST* list = ActiveDoc ? ActiveDoc->List1() : nullptr;
    if (GGG_DATA* f = list ? list->FigureAtPoint(map, pagePoint, nullptr) : nullptr;
        f && f->Kind() == FIG_OLE && (f->StoredFlags() & FIG_BOUND_PICTURE)) {
        GetEditingSealList().RemoveBlankById(static_cast<GOLE_DATA*>(f)->Extra());
        const qrx::Rect area = f->Bounds();
        // Nothing of the view may keep pointing at the deleted picture.
        if (EditedFigure == f) EditedFigure = nullptr;
        if (TrackFigure == f) TrackFigure = nullptr;
        // Taking one's seal back is sealing, not an edit the lock refuses.
        EditLockExempt sealing;
        list->DeleteFigure(f, true);
        invalidatePage(area);
        return true;
    }

    const int page = DataDoc ? DataDoc->GetCurrentPage() : 0;
    // The seals placed here lie over those that came with the document.
    XHanAry* sealLists[] = {&GetEditingSealList(), &GetDocumentSealList()};
    for (XHanAry* seals : sealLists) {
        const int index = seals->SealAtPoint(page, pagePoint.x, pagePoint.y);
        if (index < 0) continue;
        qrx::Rect area;
        const bool known = seals->GetSealRect(index, area);
        if (!seals->DeleteSeal(Handle(), index)) return false;
        if (known) invalidatePage(area);
        return true;
    }
    return false;
}
