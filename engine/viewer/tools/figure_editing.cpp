// The page view's commands on the selected figures: delete, the private
// clipboard, groups, the attribute dialogs, and the page jump.
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/workdir.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/figure.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/setup/attr/face_setup.h"
#include "engine/setup/attr/line_setup.h"
#include "engine/setup/attr/text_setup.h"
#include "engine/setup/cmd/cmd_setup.h"
#include "engine/setup/view/view_dialogs.h"
#include "engine/viewer/commands/edit_commands.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/frame/clipboard_formats.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/tools/clip_block.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursor.h"

namespace {

TEdWin* TextBarEditorOf(const TGWinMain& v) { return v.Frame ? v.Frame->TextBarEditor() : nullptr; }
int EditedKind(const TGWinMain& v) { return v.EditedFigure ? v.EditedFigure->Kind() : 0; }
// Decides where copy, cut and paste go: to the bar's editor while a figure of a text bar kind is
// being edited and the editor exists, otherwise to the page's figures. The Can... queries ask the
// same question, so they answer for the target the command will use.
bool TextBarEditRuns(const TGWinMain& v) { return IsTextBarFigureKind(EditedKind(v)) && TextBarEditorOf(v); }

GGG_LIST* ActiveList(const TGWinMain& v) { return v.ActiveDoc ? v.ActiveDoc->List1() : nullptr; }
GGG_LIST* FormList(const TGWinMain& v) { return v.FormDoc ? v.FormDoc->List1() : nullptr; }

std::string ClipFilePath() { return std::string(GetSessionTempFolder()) + "\\" + kClipFileName; }

// The host's window stays disabled while an attribute dialog runs.
class HostWindowDisabled {
public:
    HostWindowDisabled() { EnableHostWindow(false); }
    ~HostWindowDisabled() { EnableHostWindow(true); }
    // A copy's destructor would enable the host window while the first object still needs it
    // disabled.
    HostWindowDisabled(const HostWindowDisabled&) = delete;
    HostWindowDisabled& operator=(const HostWindowDisabled&) = delete;
};

// After a dialog applied to the form: the data layer takes the new
// settings of the selected command figures and picture frames.
void StoreDataSettings(TGWinMain& v, GGG_LIST* applied) {
    GGG_LIST* form = FormList(v);
    // Applied may be the active document's list instead of the form's, as the text setup falls
    // back to it; then there is nothing to hand to the data layer.
    if (!form || applied != form || !v.DataDoc) return;
    v.DataDoc->StoreDataFigureSettings(*form);
}

}  // namespace

void TGWinMain::DeleteSelection() {
    if (!PageTakesEdits()) return;
    TrackEdges = -1;
    // Ends the edit before the deletion, so EditedFigure does not go on pointing at a figure that
    // is about to go.
    AbandonTextBarEdit(*this);
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    PreparedViewDc dc(*this);
    // Logging is a static switch shared by all lists, so it is on just for this deletion.
    GGG_LIST::SetDeleteLogging(true);
    list->DeleteSelected(ViewHandle(*this), dc);
    GGG_LIST::SetDeleteLogging(false);
}

void TGWinMain::CmCopy() {
    if (TextBarEditRuns(*this)) {
        RunEditCommand(CM_ED_COPY, EditedKind(*this), TextBarEditorOf(*this));
        return;
    }
    if (!ActiveDoc) return;
    const std::string path = ClipFilePath();
    // The figures themselves travel in this file; the clipboard block written below carries only
    // its path and the bounds.
    ActiveDoc->WritePageFile(path.c_str());
    // Emptied once, ahead of both additions: emptying again after the picture's formats were put
    // there would drop them.
    if (!qrx::EmptyClipboard()) return;
    GGG_LIST* list = ActiveList(*this);
    // A single pasted picture also goes out in its own formats; the block
    // is put beside them.
    if (list)
        if (auto* picture = dynamic_cast<GOLE_DATA*>(list->GetSinglePicture())) picture->CopyToClipboard();
    ClipBlock block;
    block.kind = kClipBlockKindFigures;
    // Paste needs these bounds to work out how far the figures must move; without a list they keep
    // their default.
    if (list) block.bounds = list->GetSelectionBounds();
    block.path = path;
    qrx::ClipboardAddData(FigureClipboardFormat(), EncodeClipBlock(block));
}

void TGWinMain::CmCut() {
    if (TextBarEditRuns(*this)) {
        RunEditCommand(CM_ED_CUT, EditedKind(*this), TextBarEditorOf(*this));
        return;
    }
    // The copy must come first because the deletion removes the selection it reads.
    // DeleteSelection checks for itself whether the page takes edits, so on a page that does not,
    // a figure cut amounts to a copy.
    CmCopy();
    DeleteSelection();
}

void TGWinMain::CmPaste() {
    // Stands before the text editor branch, so unlike copying, pasting into the bar's editor also
    // needs a page that takes edits.
    if (!PageTakesEdits()) return;
    if (TextBarEditRuns(*this)) {
        RunEditCommand(CM_ED_PASTE, EditedKind(*this), TextBarEditorOf(*this));
        return;
    }
    if (!ActiveDoc) return;
    const unsigned format = FigureClipboardFormat();
    // The private block wins over other formats. Once it is on the clipboard, a block that fails a
    // check below ends the paste and does not fall through to the OLE data.
    if (format && qrx::IsClipboardFormatAvailable(format)) {
        std::string bytes;
        if (!qrx::ClipboardGetData(format, bytes)) return;
        const auto block = DecodeClipBlock(bytes);
        if (!block || block->kind != kClipBlockKindFigures) return;
        // Any program can put a block on the clipboard: only a figure file
        // of our own temporary folder is read.
        if (!ClipFileAcceptable(block->path)) {
            WriteOpeLog("CmPaste: figure file refused");
            return;
        }
        if (ActiveDoc->ReadPageFile(block->path.c_str()) != 0) return;
        PreparedViewDc dc(*this);
        // The window's origin in page coordinates is where the copied bounds' corner should land.
        // With the origin at (50, 80) and bounds starting at (200, 300), the selection moves by
        // (-150, -220), so figures copied elsewhere on the page come into sight.
        const qrx::Point visible = dc.DPtoLP(qrx::Point{0, 0});
        if (GGG_LIST* list = ActiveList(*this))
            list->MoveSelected({visible.x - block->bounds.left, visible.y - block->bounds.top});
        if (IsCreated()) Invalidate(true);
        return;
    }
    if (!GOLE_DATA::CanPasteFromClipboard(false)) return;
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    PreparedViewDc dc(*this);
    const qrx::Point visible = dc.DPtoLP(qrx::Point{0, 0});
    // Null means nothing was pasted, so there is no area to repaint.
    if (GGG_DATA* f = list->PasteOleFromClipboard(visible, 0))
        if (IsCreated()) InvalidateRect(dc.LPtoDP(f->Bounds()), true);
}

bool TGWinMain::CanCopy() {
    if (TextBarEditRuns(*this)) return TextBarEditorOf(*this)->CanCutCopy();
    GGG_LIST* list = ActiveList(*this);
    return list && list->HasSelection();
}

bool TGWinMain::CanCut() { return CanCopy(); }

bool TGWinMain::CanPaste() {
    if (TextBarEditRuns(*this)) return TextBarEditorOf(*this)->CanPaste();
    if (!ActiveDoc) return false;
    const unsigned format = FigureClipboardFormat();
    // Only the presence of the format is tested here, so CmPaste can still refuse the block's
    // contents.
    if (format && qrx::IsClipboardFormatAvailable(format)) return true;
    return GOLE_DATA::CanPasteFromClipboard(false);
}

void TGWinMain::CmGroup() {
    if (!PageTakesEdits()) return;
    // The edited figure may be among those grouped, so its edit is dropped before the list is
    // changed.
    AbandonTextBarEdit(*this);
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    PreparedViewDc dc(*this);
    list->GroupSelected(ViewHandle(*this), dc);
}

void TGWinMain::CmRemoveGroup() {
    if (!PageTakesEdits()) return;
    AbandonTextBarEdit(*this);
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    PreparedViewDc dc(*this);
    list->UngroupSelected(ViewHandle(*this), dc);
}

// Gathers the attributes of the selected figures into a local record, runs the dialog on it and
// applies it only after the dialog was accepted. Count and mask from the gathering go to both
// later steps. The other attribute commands work the same way; this one opens its dialog even when
// the count is 0.
void TGWinMain::CmLineSetup() {
    ClearKeyFlags();
    if (!PageTakesEdits()) return;
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    GLIN_ATR line;
    int mask = 0;
    const int n = list->GatherLineAttr(line, &mask);
    bool ok;
    {
        // The block ends this object's life right after the dialog, so the host window is enabled
        // again before the result is applied, and on cancel too.
        HostWindowDisabled off;
        ok = RunLineSetup(ViewHandle(*this), line, mask, n);
    }
    if (!ok) return;
    // Made only after the dialog, so it is prepared from the view as it stands when the attributes
    // are applied.
    PreparedViewDc dc(*this);
    list->SetLineAttr(n, line, mask, ViewHandle(*this), dc, false);
}

void TGWinMain::CmFaceSetup() {
    ClearKeyFlags();
    if (!PageTakesEdits()) return;
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    GFAS_ATR fill;
    GLIN_ATR line;
    int fillMask = 0, lineMask = 0;
    const int n = list->GatherFillAttr(fill, &fillMask, line, &lineMask);
    bool ok;
    {
        HostWindowDisabled off;
        ok = RunFaceSetup(ViewHandle(*this), fill, fillMask, line, lineMask, n);
    }
    if (!ok) return;
    PreparedViewDc dc(*this);
    list->SetFillAttr(n, fill, fillMask, ViewHandle(*this), dc, false);
    // The fill is applied even with a count of 0, the line attributes only when figures were
    // gathered.
    if (n > 0) list->SetLineAttr(n, line, lineMask, ViewHandle(*this), dc, false);
}

void TGWinMain::CmTextSetup() {
    ClearKeyFlags();
    if (!PageTakesEdits()) return;
    GTXT_ATR text;
    int mask = 0;
    GGG_LIST* list = FormList(*this);
    int n = list ? list->GatherTextAttr(text, &mask) : 0;
    // The form's figures come first; only when none of them is gathered does the active document's
    // list get its turn. List then names the one that is both gathered from and applied to.
    if (n == 0) {
        list = ActiveList(*this);
        if (!list) return;
        // Cleared because the first gathering was handed the same variable.
        mask = 0;
        n = list->GatherTextAttr(text, &mask);
    }
    bool ok;
    {
        HostWindowDisabled off;
        ok = RunTextSetup(ViewHandle(*this), text, mask, n);
    }
    if (!ok) return;
    {
        PreparedViewDc dc(*this);
        list->SetTextAttr(n, text, mask, ViewHandle(*this), dc, false);
    }
    // Passing the list actually used lets the helper skip the store when it was not the form's.
    StoreDataSettings(*this, list);
}

void TGWinMain::CmCmdSetup() {
    ClearKeyFlags();
    if (!PageTakesEdits()) return;
    GGG_LIST* list = FormList(*this);
    if (!list) return;
    GCMD_ATR record;
    int mask = 0;
    const int n = list->GatherCommandAttr(record, &mask);
    // Without a selected command figure there is nothing to set, so no dialog opens.
    if (n == 0) return;
    bool ok;
    {
        HostWindowDisabled off;
        ok = RunCmdSetup(ViewHandle(*this), record, mask, n);
    }
    if (!ok) return;
    {
        PreparedViewDc dc(*this);
        list->SetCommandAttr(n, record, mask, ViewHandle(*this), dc, false);
    }
    StoreDataSettings(*this, list);
}

void TGWinMain::CmGCmdSetup() {
    ClearKeyFlags();
    if (!PageTakesEdits()) return;
    GGG_LIST* list = FormList(*this);
    if (!list) return;
    GGCMD_ATR record;
    int mask = 0;
    const int n = list->GatherPictureFrameAttr(record, &mask);
    // Picture frames follow the rule of the command figures: none selected, no dialog.
    if (n == 0) return;
    bool ok;
    {
        HostWindowDisabled off;
        ok = RunGCmdSetup(ViewHandle(*this), record, mask, n);
    }
    if (!ok) return;
    {
        PreparedViewDc dc(*this);
        list->SetPictureFrameAttr(n, record, mask, ViewHandle(*this), dc, false);
    }
    StoreDataSettings(*this, list);
}

void TGWinMain::CmPageMove() {
    if (!FormDoc || !DataDoc || !ActiveDoc) return;
    // A list form has its own page count, since its data can run over more pages than the form
    // has.
    const int count = ListFormFlag ? ListPageCount : FormDoc->GetPageCount();
    if (count <= 1) return;
    const int p = RunPageMove(ViewHandle(*this), count, ActiveDoc->GetCurrentPage());
    // Pages count from 0 and a negative result means no jump; the log shows the number from 1.
    if (p < 0) return;
    WriteOpeLog((qrx::SJ("ページ移動:") + std::to_string(p + 1)).c_str());
    qrx::WaitCursor wait;
    // Must run while the old page is still current in both documents.
    LeaveShownPage();
    // Read before the data document moves, because the choice of form page below compares the old
    // page with the new one.
    const int dataPage = DataDoc->GetCurrentPage();
    // A plain form turns to the same page as the data. A list form uses page 0 for the first data
    // page and page 1 for the later ones: from 0 to 3 it goes to page 1, from 3 to 0 back to page
    // 0. From 2 to 4 it stays, and is reloaded only if TADATRARY is not empty.
    if (!ListFormFlag) {
        FormDoc->GotoPage(p);
    } else if (dataPage == 0 && p > 0 && FormDoc->GetPageCount() >= 2) {
        FormDoc->GotoPage(1);
    } else if (dataPage != 0 && p == 0) {
        FormDoc->GotoPage(0);
    } else if (!Package().TADATRARY.empty()) {
        FormDoc->LoadCurrentPage();
    }
    if (p < DataDoc->GetPageCount()) {
        DataDoc->GotoPage(p);
    } else {
        // Fills the gap up to the wanted page: with 2 pages and p = 4, 4 + 1 - 2 = 3 are added, so
        // index 4 exists.
        AppendEmptyViewPages(*DataDoc, p + 1 - DataDoc->GetPageCount());
        DataDoc->GotoPage(p);
    }
    // Settings and field links depend on the page, so both wait until form and data have turned.
    if (FormDoc->List1()) DataDoc->LoadDataFigureSettings(*FormDoc->List1());
    BuildFieldLinks(DataDoc->GetCurrentPage());
    UpdatePageIndicator();
    const qrx::Point topLeft{0, 0};
    SetZoom(100, &topLeft);
    UpdateCursor();
}
