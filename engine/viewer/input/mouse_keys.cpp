// The page view's mouse and keys in the editing display: item choice for
// the text bar, selecting, moving and resizing figures, the creation drags
// of the tools, Alt zoom, seals, macro buttons, page crossing and the
// choice combo box.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_select.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/drop/drop_files.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/scroller.h"
#include "engine/viewer/input/input_hooks.h"
#include "engine/viewer/input/input_rules.h"
#include "engine/viewer/items/item_editing_p.h"
#include "engine/viewer/links/field_links.h"
#include "engine/viewer/seal/stamp.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "engine/viewer/view/macro_wiring.h"
#include "platform/cp932.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"

namespace {

// The static is made on first use, so the hook can be set at any time; while it is empty,
// WaitOutside really sleeps.
std::function<void(int)>& DragWaitHook() {
    static std::function<void(int)> hook;
    return hook;
}

void WaitOutside(int ms) {
    if (DragWaitHook())
        DragWaitHook()(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool EditingDisplay() { return GetEngineState().displayMode == 0; }

bool ShiftOrCtrl(int flags) { return (flags & (TWindowX::kShiftHeld | TWindowX::kCtrlHeld)) != 0; }

GGG_LIST* ActiveList(const TGWinMain& v) { return v.ActiveDoc ? v.ActiveDoc->List1() : nullptr; }
GGG_LIST* FormList(const TGWinMain& v) { return v.FormDoc ? v.FormDoc->List1() : nullptr; }

// While a figure is being edited the bar belongs to it and stays open.
void EndTextBarIfIdle(TGWinMain& v) {
    if (v.EditedFigure) return;
    if (TTxWin* bar = TextBarOf(v)) bar->EndEdit();
}

// The page shown, as the page commands change it.
std::pair<int, int> ShownPage(const TGWinMain& v) {
    // Callers take this pair before and after a page command, and a difference tells them that the
    // page really changed. A missing document counts as -1.
    return {v.FormDoc ? v.FormDoc->GetCurrentPage() : -1, v.DataDoc ? v.DataDoc->GetCurrentPage() : -1};
}

void RepaintBand(TGWinMain& v) {
    if (v.IsCreated()) v.Invalidate(false);
}

// The link's item in the operation log: the data name, then ":element:row"
// with the row in the table when an element is named.
void LogItemSelected(const GCMD_ROOT& item, const CMD_OBJ& link) {
    WriteOpeLog(qrx::SJ("入力項目選択").c_str());
    std::string line = item.CommandName();
    // With element E, number 2 and row offset 3, ":E:5" follows the data name.
    if (!item.Parameter().empty())
        line += ":" + item.Parameter() + ":" + std::to_string(item.Number() + link.rowOffset);
    WriteOpeLog(line.c_str());
}

}  // namespace

void SetDragWaitHook(std::function<void(int)> hook) { DragWaitHook() = std::move(hook); }

void TGWinMain::RestoreToolCursor() {
    // During a drag the Alt state is kept, so releasing a key doesn't change the cursor in the
    // middle of it.
    if (!(KeyFlags() & kAltHeld) || TrackState == 2) return;
    SetKeyFlagBits(kAltHeld, false);
    // -1 means that no Alt cursor is up, so the next Alt press may set one.
    if (AltSavedToolMode != -1) {
        UpdateCursor();
        AltSavedToolMode = -1;
    }
}

void TGWinMain::EndFigureEdit() {
    GGG_DATA* f = EditedFigure;
    if (!f) return;
    // The text is committed while EditedFigure still names its figure; the pointer is cleared
    // last.
    if (f->Kind() == FIG_TEXT || IsItemFigure(f)) CommitTextBarEdit();
    if (IsCreated()) {
        PreparedViewDc dc(*this);
        f->SetSelected(Handle(), dc, false);
    } else {
        // Without a window there is nothing to draw on, so only the state bit is cleared.
        f->SetState(f->State() & ~unsigned(FIG_STATE_SELECTED));
    }
    EditedFigure = nullptr;
}

// Starts a press. TrackState is 0 when idle, 1 while the button is down without a drag, and 2
// during a drag. OnMouseMove takes it from 1 to 2, and OnLButtonUp or OnCaptureChanged sets it
// back to 0 and lowers the lock raised here.
void TGWinMain::OnLButtonDown(unsigned keys, qrx::Point p) {
    PressLock.Raise();
    // Moves and the release outside the window still reach the view; a
    // lost capture ends the press (OnCaptureChanged).
    if (IsCreated()) SetCapture();
    const int mode = GetEngineState().displayMode;
    if (mode == 0 && ShownKind != 1 && ActiveDoc && TrackState == 0) {
        TrackState = 1;
        // The modifier keys are recorded at the press; later decisions on Shift, Ctrl and Alt
        // mostly use this record, not the keys held at the release.
        TrackFlags = int(KeyFlags());
        // Kept in pixels for the drag threshold, while TrackOrigin is the same point in page
        // units.
        DownPoint = p;
        PreparedViewDc dc(*this);
        TrackOrigin = dc.DPtoLP(p);
        TrackSize = {};
    }
    DefaultProcessing();
    // The panel displays take the press themselves (the panel click holds
    // its own lock while its dialog runs).
    if (DropPanelLeftButtonDown(*this)) return;
    (void)keys;
}

// Turns a press into a drag and then follows it. The first move past the threshold sets
// TrackEdges, which EndDrag also goes by: negative for a rubber band (zoom or selection), 0 for a
// figure being created, positive for moving or sizing what was grabbed.
void TGWinMain::OnMouseMove(unsigned keys, qrx::Point p) {
    if (!EditingDisplay() || TrackState == 0 || !ActiveDoc) {
        DefaultProcessing();
        return;
    }
    GGG_LIST* list = ActiveList(*this);
    PreparedViewDc dc(*this);
    if (TrackState == 1) {
        if (!DragStarted(DownPoint, p)) {
            DefaultProcessing();
            return;
        }
        // With Shift or Ctrl the current edit and its selection stay, as they do for the zoom
        // tool.
        if (ToolMode != 1 && !ShiftOrCtrl(TrackFlags)) EndFigureEdit();
        const int kind = ToolModeFigureKind(ToolMode);
        // Alt is tested before the tool, so an Alt drag zooms in any tool mode.
        if (TrackFlags & kAltHeld) {
            SetKeyFlagBits(kAltZoomDrag, true);
            TrackEdges = -1;
        } else if (ToolMode == 0) {
            TrackAnchor = TrackOrigin;
            TrackEdges = list ? list->TrackHitTest(dc, TrackOrigin, &TrackAnchor) : 0;
            // A miss must become -1, because 0 would mean that a figure is being created.
            if (TrackEdges == 0) TrackEdges = -1;
        } else if (ToolMode == 1) {
            TrackEdges = -1;
        } else if (kind != 0 && PageTakesEdits()) {
            if (list) list->SetAllSelected(ViewHandle(*this), dc, false);
            // The origin is snapped before the figure is made, so the figure starts on the grid
            // and later sizes are measured from there.
            SnapToGrid(TrackOrigin);
            TrackFigure = list ? list->CreateFigure(kind, TrackOrigin) : nullptr;
            TrackEdges = 0;
            if (!TrackFigure) {
                // No figure came into being; with the state back at 0, further moves and the
                // release do nothing for this press.
                TrackState = 0;
                DefaultProcessing();
                return;
            }
        } else {
            // A tool without a drag action, or a page that takes no edits, ends the press here.
            TrackState = 0;
            EndTextBarIfIdle(*this);
            DefaultProcessing();
            return;
        }
        TrackState = 2;
    }

    // The pointer point in page units: snapped while moving or sizing, so
    // that the grabbed point lands on the grid.
    qrx::Point now = dc.DPtoLP(p);
    qrx::Point size;
    if (TrackEdges > 0) {
        // The grabbed anchor is snapped, not the pointer. With the anchor at 103, the press at 105
        // and the pointer at 118, the anchor would go to 116; if the grid snaps that to 120, the
        // size is 17.
        qrx::Point anchorNow{TrackAnchor.x + now.x - TrackOrigin.x, TrackAnchor.y + now.y - TrackOrigin.y};
        SnapToGrid(anchorNow);
        size = {anchorNow.x - TrackAnchor.x, anchorNow.y - TrackAnchor.y};
    } else if (TrackEdges == 0) {
        SnapToGrid(now);
        size = {now.x - TrackOrigin.x, now.y - TrackOrigin.y};
    } else {
        size = {now.x - TrackOrigin.x, now.y - TrackOrigin.y};
    }
    // Moves that snap to the same size cause no repaint.
    if (size != TrackSize) {
        TrackSize = size;
        RepaintBand(*this);
    }
    if (IsCreated()) {
        const qrx::Rect client = GetClientRect();
        // Right and bottom are exclusive. Each move outside the view holds the handler for 100 ms,
        // which slows the drag there.
        if (p.x < client.left || p.y < client.top || p.x >= client.right || p.y >= client.bottom)
            WaitOutside(100);
    }
    (void)keys;
}

void TGWinMain::OnLButtonUp(unsigned keys, qrx::Point p) {
    // The lock stays up while the click runs (a dialog it opens included)
    // and goes down however the handler ends.
    struct LowerAtEnd {
        TGWinMain& v;
        ~LowerAtEnd() {
            v.ReleaseRunning = false;
            v.PressLock.Lower();
        }
    } lower{*this};
    // Must be set before ReleaseCapture, which triggers OnCaptureChanged. Otherwise that handler
    // would lower the lock early and clear kAltZoomDrag, which EndDrag still needs to recognise an
    // Alt zoom.
    ReleaseRunning = true;
    const int state = TrackState;
    // Cleared before the click or drag runs, so messages handled inside a dialog find no press in
    // progress.
    TrackState = 0;
    if (IsCreated() && qrx::GetCapture() == Handle()) qrx::ReleaseCapture();
    if (!EditingDisplay() || ShownKind == 1 || !ActiveDoc || state == 0) {
        DefaultProcessing();
        return;
    }
    if (state == 1)
        ClickAt(p);
    else
        EndDrag();
    DefaultProcessing();
    (void)keys;
}

// Runs when the pointer never left the drag threshold. Alt comes before the tool mode, and the
// point used is TrackOrigin, the press point.
void TGWinMain::ClickAt(qrx::Point p) {
    if (TrackFlags & kAltHeld) {
        SetZoom(-150, &TrackOrigin);
        EndTextBarIfIdle(*this);
        RestoreToolCursor();
        return;
    }
    if (ToolMode == 1) {
        SetZoom(-150, &TrackOrigin);
    } else if (ToolMode == 8) {
        if (GetEngineState().electronicSeal) {
            PlaceElectronicSeal();
        } else {
            const int page = DataDoc ? DataDoc->GetCurrentPage() : 0;
            // A negative result means that no seal was placed, so nothing is repainted.
            if (GetEditingSealList().PlaceSeal(page, TrackOrigin.x, TrackOrigin.y) >= 0 && IsCreated()) Invalidate(true);
        }
    } else if (ToolMode == 0) {
        ClickInSelectMode(p);
    }
    // Closes the bar unless the click left a figure in EditedFigure.
    EndTextBarIfIdle(*this);
    UpdateCursor();
}

void TGWinMain::PlaceElectronicSeal() {
    // The seal product leaves the impression on the clipboard; without a
    // record (no product bound) nothing is placed.
    std::uint32_t impressId = 0;
    std::string record;
    // The record and the clipboard are checked before anything is pasted, so a failure at this
    // stage leaves the document unchanged.
    if (GetStampRecord(impressId, record) != 0) return;
    if (!GOLE_DATA::CanPasteFromClipboard(false)) return;
    GGG_LIST* list = ActiveList(*this);
    if (!list) return;
    GGG_DATA* f = list->PasteOleFromClipboard(TrackOrigin, 0);
    if (!f || f->Kind() != FIG_OLE) return;
    auto* picture = static_cast<GOLE_DATA*>(f);
    // Centred on the press point.
    qrx::Rect frame = picture->Frame();
    // The frame moves up and left by half its size: (100, 100, 140, 160) becomes (80, 70, 120,
    // 130).
    const int dx = (frame.right - frame.left) / 2, dy = (frame.bottom - frame.top) / 2;
    frame = {frame.left - dx, frame.top - dy, frame.right - dx, frame.bottom - dy};
    picture->SetFrame(frame);
    picture->CalcBounds();
    // The same id goes to the picture and to the seal list entry, which ties the two together.
    picture->SetBoundData(impressId);
    GetEditingSealList().AddBlank(impressId, record);
    if (IsCreated()) {
        PreparedViewDc dc(*this);
        picture->Invalidate(Handle(), dc);
    }
}

// Looks for what was hit in a fixed order: seals, then figures of the active layer, then items and
// buttons of the form. The first hit takes the click, so a seal hides whatever lies below it.
void TGWinMain::ClickInSelectMode(qrx::Point p) {
    PreparedViewDc dc(*this);
    const qrx::Hwnd h = ViewHandle(*this);
    const int page = DataDoc ? DataDoc->GetCurrentPage() : 0;
    // Seals of the current editing are searched before those of the document.
    XHanAry* sealLists[] = {&GetEditingSealList(), &GetDocumentSealList()};
    for (XHanAry* seals : sealLists) {
        const int index = seals->SealAtPoint(page, TrackOrigin.x, TrackOrigin.y);
        if (index >= 0) {
            seals->ShowInfo(h, index);
            return;
        }
    }
    GGG_LIST* list = ActiveList(*this);
    TrackFigure = list ? list->FigureAtPoint(dc, TrackOrigin, nullptr) : nullptr;
    GGG_DATA* f = TrackFigure;
    if (f && f->Kind() == FIG_OLE && static_cast<GOLE_DATA*>(f)->Object()) {
        // The host window is disabled while the object is being activated and enabled again
        // straight after.
        EnableHostWindow(false);
        static_cast<GOLE_DATA*>(f)->Activate(h);
        EnableHostWindow(true);
        OpenCurrentFigure();
        return;
    }
    if (f) {
        // This also deselects the edited figure. A plain click on the text being edited therefore
        // finds it unselected below, selects it again and reopens the bar instead of switching it
        // off.
        if (!ShiftOrCtrl(TrackFlags)) EndFigureEdit();
        if (EditingAllowed() && GetStampLockState() >= 0) {
            // Apart from that, a click toggles: a selected figure is deselected with its group, an
            // unselected one selected.
            if (f->IsSelected()) {
                list->SelectWithGroup(h, dc, f, false);
                TrackEdges = -1;
            } else {
                list->SelectWithGroup(h, dc, f, true);
                TrackEdges = 0;
                if (f->Kind() == FIG_TEXT) {
                    // Set before the bar opens; if it stayed null, EndTextBarIfIdle at the end of
                    // ClickAt would close the bar again.
                    EditedFigure = f;
                    BeginItemEdit(f);
                }
            }
        }
        return;
    }

    // Nothing of the active layer: the input items, picture frames and
    // macro buttons of the form, while the fields are shown.
    GGG_DATA* formFigure = nullptr;
    const SysSettings* s = GetSysSettings();
    if (s && (s->coloredDisplay & 1))
        if (GGG_LIST* form = FormList(*this)) {
            GGG_DATA* hit = form->FigureAtPoint(dc, TrackOrigin, nullptr);
            if (hit && (IsItemFigure(hit) || hit->Kind() == FIG_MACRO)) formFigure = hit;
        }
    TrackFigure = formFigure;
    // A click on the item already being edited keeps the edit going and only returns the focus to
    // its editor; a linked item also gets its choice applied.
    if (EditedFigure && EditedFigure == formFigure && IsItemFigure(formFigure)) {
        if (TEdWin* ed = TextBarEditorOfView(*this); ed && ed->IsCreated()) ed->SetFocus();
        UpdateCursor();
        if (CMD_OBJ* link = LinkOf(formFigure); link && (link->flags & LNK_HAS_LINK))
            ApplyChoiceAttribute(formFigure);
        return;
    }
    if (!ShiftOrCtrl(TrackFlags)) EndFigureEdit();
    if (!formFigure) return;
    GGG_LIST* form = FormList(*this);
    CMD_OBJ* link = LinkOf(formFigure);
    if (IsItemFigure(formFigure) && link) {
        form->SelectDataFigures(h, dc, formFigure);
        LogItemSelected(*static_cast<GCMD_ROOT*>(formFigure), *link);
        TrackEdges = 0;
        EditedFigure = formFigure;
        BeginItemEdit(formFigure);
    } else if (formFigure->Kind() == FIG_PICTURE_FRAME) {
        // The paste is tried first, and only when it reports false is the frame selected.
        if (!PastePictureIntoFrame(formFigure, TrackOrigin)) {
            form->SelectDataFigures(h, dc, formFigure);
            TrackEdges = 0;
            WriteOpeLog(qrx::SJ("貼り付け図形枠 選択").c_str());
        }
    } else if (formFigure->Kind() == FIG_MACRO) {
        if (EditingAllowed()) {
            const qrx::Rect b = formFigure->Bounds();
            qrx::Point a = dc.LPtoDP(qrx::Point{b.left, b.top}), z = dc.LPtoDP(qrx::Point{b.right, b.bottom});
            if (IsCreated()) {
                a = ClientToScreen(a);
                z = ClientToScreen(z);
            }
            // Normalized puts the corners in order, whichever way the page mapping runs; the macro
            // gets screen pixels when the window exists.
            const qrx::Rect r = qrx::Rect{a.x, a.y, z.x, z.y}.Normalized();
            // The text is copied and TrackFigure cleared before the macro runs, so this method
            // needs nothing more from the figure afterwards.
            const std::string macro = static_cast<GMCR_DATA*>(formFigure)->MacroText();
            TrackFigure = nullptr;
            // Logs the button and hands its frame to the interpreter.
            RunMacroButton(h, macro.c_str(), r.left, r.top, r.right, r.bottom);
        }
        TrackFigure = nullptr;
    } else {
        TrackFigure = nullptr;
    }
    (void)p;
}

// Finishes a drag by the sign of TrackEdges: a rubber band zooms or selects, a positive value
// applies the move or resize, and 0 completes the new figure or deletes it.
void TGWinMain::EndDrag() {
    PreparedViewDc dc(*this);
    const qrx::Hwnd h = ViewHandle(*this);
    GGG_LIST* list = ActiveList(*this);
    const bool shift = (TrackFlags & kShiftHeld) != 0;
    if (TrackEdges < 0) {
        RepaintBand(*this);
        if ((KeyFlags() & kAltZoomDrag) || ToolMode == 1) {
            SetKeyFlagBits(kAltZoomDrag, false);
            // The client size is converted to page units to match TrackSize. Without a window it
            // stays 0, and ZoomToFitPercent then answers -100.
            qrx::Size client{};
            if (IsCreated()) {
                const qrx::Rect c = GetClientRect();
                const qrx::Point a = dc.DPtoLP(qrx::Point{c.left, c.top});
                const qrx::Point b = dc.DPtoLP(qrx::Point{c.right, c.bottom});
                client = {b.x - a.x, b.y - a.y};
            }
            const int zoom = ZoomToFitPercent(client.cx, client.cy, TrackSize.x, TrackSize.y);
            // Halving the signed size also works for drags to the left or up: origin 100 and size
            // -40 give the centre 80.
            const qrx::Point centre{TrackOrigin.x + TrackSize.x / 2, TrackOrigin.y + TrackSize.y / 2};
            SetZoom(zoom, &centre);
        } else if (ToolMode == 0 && EditingAllowed() && list) {
            if (!shift) list->SetAllSelected(h, dc, false);
            // SelectInRect gets the top-left corner and a positive size: origin 100 and size -40
            // become corner 60 and width 40.
            const qrx::Point corner{std::min(TrackOrigin.x, TrackOrigin.x + TrackSize.x),
                                    std::min(TrackOrigin.y, TrackOrigin.y + TrackSize.y)};
            list->SelectInRect(h, dc, corner, qrx::Size{std::abs(TrackSize.x), std::abs(TrackSize.y)}, false);
        }
    } else {
        // The edit of a new text starts before it is known whether the figure stays; the deletion
        // below ends it again.
        if (TrackEdges == 0 && TrackFigure && TrackFigure->Kind() == FIG_TEXT) {
            EditedFigure = TrackFigure;
            BeginItemEdit(TrackFigure);
        }
        RepaintBand(*this);
        if (TrackEdges > 0 && list) {
            // Ctrl at the press makes a move into a copy: the selection is copied first, then the
            // offset is applied.
            if (TrackEdges == TRACK_MOVE && (TrackFlags & kCtrlHeld)) list->CopySelectedTo(true);
            list->ApplyTracking(h, dc, TrackSize, TrackEdges, shift);
        } else if (TrackEdges == 0 && TrackFigure && list) {
            GGG_DATA* f = TrackFigure;
            f->InvalidateBounds(h, dc);
            // A false result means the figure is not kept, for which it is deleted below.
            bool keep = f->ApplyMove(TrackSize, FIG_HANDLE_CREATE, shift);
            if (keep) {
                f->SetSelected(h, dc, true);
                f->InvalidateBounds(h, dc);
                // A data figure without a data name has nothing to show.
                if (f->Kind() == FIG_COMMAND && static_cast<GCMD_ROOT*>(f)->CommandName().empty()) keep = false;
                // A picture frame needs either the placeholder flag or a data name to stay.
                if (f->Kind() == FIG_PICTURE_FRAME && !(static_cast<GGCX_DATA*>(f)->Placement().flags & GCX_PLACEHOLDER) &&
                    static_cast<GCMD_ROOT*>(f)->CommandName().empty())
                    keep = false;
            }
            if (!keep) {
                if (EditedFigure == f) {
                    // Both pointers to the figure are dropped along with it, so no later edit or
                    // key reaches a deleted figure.
                    EditedFigure = nullptr;
                    if (TTxWin* bar = TextBarOf(*this)) bar->EndEdit();
                }
                list->DeleteFigure(f, true);
                TrackFigure = nullptr;
            }
        }
    }
    UpdateCursor();
}

void TGWinMain::OnCaptureChanged(qrx::Hwnd gaining) {
    // A release that never comes (the capture taken away, a dialog opened
    // by the press): the drag ends where it is and the lock goes down.
    if (ReleaseRunning || (IsCreated() && gaining == Handle())) return;
    if (TrackState == 2) RepaintBand(*this);
    // Only a figure under creation is deleted; an interrupted move or resize is simply not
    // applied.
    if (TrackState == 2 && TrackEdges == 0 && TrackFigure && ToolModeFigureKind(ToolMode) != 0) {
        // A figure being drawn is dropped rather than left half made.
        if (GGG_LIST* list = ActiveList(*this)) {
            if (EditedFigure == TrackFigure) {
                EditedFigure = nullptr;
                if (TTxWin* bar = TextBarOf(*this)) bar->EndEdit();
            }
            list->DeleteFigure(TrackFigure, true);
        }
        TrackFigure = nullptr;
    }
    TrackState = 0;
    SetKeyFlagBits(kAltZoomDrag, false);
    PressLock.Lower();
}

// Opens what was hit. On an attachment page only the square from 20 to 51 pixels, both ends
// included, reacts.
void TGWinMain::OnLButtonDblClk(unsigned keys, qrx::Point p) {
    DefaultProcessing();
    if (ShownKind == 1) {
        if (p.x >= 20 && p.x <= 51 && p.y >= 20 && p.y <= 51) CmOpenShownAttachment();
        return;
    }
    if (ShownKind != 0 || ToolMode != 0 || !EditingAllowed()) return;
    PreparedViewDc dc(*this);
    const qrx::Hwnd h = ViewHandle(*this);
    const qrx::Point at = dc.DPtoLP(p);
    GGG_LIST* list = ActiveList(*this);
    GGG_DATA* f = list ? list->FigureAtPoint(dc, at, nullptr) : nullptr;
    if (f) {
        TrackFigure = f;
        // Unlike a single click, this only ever selects and never toggles a selected figure off.
        if (!f->IsSelected() && GetStampLockState() >= 0) list->SelectWithGroup(h, dc, f, true);
        TrackEdges = 0;
        if (f->Kind() == FIG_TEXT) {
            EditedFigure = f;
            BeginItemEdit(f);
        }
    } else {
        GGG_LIST* form = FormList(*this);
        GGG_DATA* hit = form ? form->FigureAtPoint(dc, at, nullptr) : nullptr;
        TrackFigure = IsItemFigure(hit) ? hit : nullptr;
    }
    // A linked item gets its choice applied instead of being opened.
    if (CMD_OBJ* link = LinkOf(TrackFigure); link && (link->flags & LNK_HAS_LINK)) {
        ApplyChoiceAttribute(TrackFigure);
        return;
    }
    OpenCurrentFigure();
    (void)keys;
}

void TGWinMain::EvKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    const bool viewHasFocus = IsCreated() && qrx::GetFocus() == Handle();
    GGG_LIST* list = ActiveList(*this);
    if (key == qrx::VK_RETURN && viewHasFocus) {
        // TrackEdges, TrackSize and TrackFlags outlive the drag until the next one. After a Ctrl
        // move by (50, 0), Enter with Ctrl held copies the selection and applies (50, 0) again.
        if (TrackEdges == TRACK_MOVE && (TrackSize.x != 0 || TrackSize.y != 0) && (TrackFlags & kCtrlHeld) &&
            (KeyFlags() & kCtrlHeld) && list) {
            PreparedViewDc dc(*this);
            list->CopySelectedTo(true);
            list->ApplyTracking(ViewHandle(*this), dc, TrackSize, TRACK_MOVE, false);
        }
    } else if (key == qrx::VK_RETURN || key == qrx::VK_TAB || (key >= qrx::VK_LEFT && key <= qrx::VK_DOWN)) {
        GGG_DATA* f = EditedFigure;
        if (f && f->Kind() == FIG_TEXT) {
            // In a text figure only Enter acts here; Tab and the arrows don't leave it.
            if (key == qrx::VK_RETURN) CommitTextBarEdit();
        } else if (IsItemFigure(f)) {
            if (key == qrx::VK_RETURN)
                CommitTextBarEdit();
            else if (CMD_OBJ* link = LinkOf(f); link && TextBarOf(*this) && TextBarOf(*this)->CommitEdit(link->value)) {
                // The reload and the passing on of the value happen only when CommitEdit reports
                // true; the move to the next item follows in either case.
                ReloadIfPictureFrame(f);
                PropagateValue(*link);
            }
            MoveToAdjacentItem(key);
        }
    } else if (key == qrx::VK_ESCAPE) {
        // Escape works in two stages: the first press leaves the tool, and the next ends the edit
        // and clears the selection in both the data and the form layer.
        if (ToolMode != 0) {
            EndToolMode();
        } else {
            EndFigureEdit();
            if (TTxWin* bar = TextBarOf(*this)) bar->EndEdit();
            PreparedViewDc dc(*this);
            const qrx::Hwnd h = ViewHandle(*this);
            if (GGG_LIST* l = DataDoc ? DataDoc->List1() : nullptr) l->SetAllSelected(h, dc, false);
            if (GGG_LIST* l = FormList(*this)) l->SetAllSelected(h, dc, false);
        }
    } else if (key == qrx::VK_DELETE) {
        DeleteSelection();
    }
    TWindowX::EvKeyDown(key, repeat, flags);
}

void TGWinMain::EvKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    // Runs for every key released, but has an effect only while the Alt flag is set.
    RestoreToolCursor();
    TWindowX::EvKeyUp(key, repeat, flags);
}

void TGWinMain::OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    if (key == qrx::VK_MENU) {
        if (TrackState != 2) {
            SetKeyFlagBits(kAltHeld, true);
            // A held key repeats this message; the test saves the tool mode and sets the cursor
            // just once.
            if (AltSavedToolMode == -1) {
                AltSavedToolMode = ToolMode;
                if (IsCreated()) SetCursor(EngineCursor(851));
            }
        }
    } else {
        // Another key pressed together with Alt ends the Alt state, so a key combination doesn't
        // leave the zoom cursor behind.
        RestoreToolCursor();
    }
    (void)repeat;
    (void)flags;
    DefaultProcessing();
}

void TGWinMain::OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    RestoreToolCursor();
    (void)key;
    (void)repeat;
    (void)flags;
    DefaultProcessing();
}

// Line steps at the page's edge turn the page. False leaves the ordinary scrolling to the caller;
// true means the step was used up, even when there was no further page.
bool TGWinMain::CrossPageScroll(unsigned code) {
    if (!Scroller || (code != qrx::SB_LINEUP && code != qrx::SB_LINEDOWN)) return false;
    if (code == qrx::SB_LINEUP) {
        if (Scroller->YPos != 0) return false;
        const auto before = ShownPage(*this);
        CmPrevPage();
        // Going back lands at the bottom of the previous page, so reading continues upwards; the
        // range is read after the page command.
        if (ShownPage(*this) != before) Scroller->ScrollTo(Scroller->XPos, Scroller->YRange);
        return true;
    }
    if (Scroller->YPos < Scroller->YRange) return false;
    const auto before = ShownPage(*this);
    CmNextPage();
    if (ShownPage(*this) != before) Scroller->ScrollTo(Scroller->XPos, 0);
    return true;
}

namespace {
// Lines a wheel notch scrolls: one line is a small step of the page.
constexpr int kWheelLines = 3;
}  // namespace

// Only the sign of delta counts: negative scrolls down, positive up, and 0 does nothing. At range
// 10 and position 9 a notch moves one line and stops, and the next notch turns the page.
void TGWinMain::EvMouseWheel(unsigned keys, int delta) {
    (void)keys;
    if (!Scroller) return;
    if (delta < 0) {
        if (Scroller->YPos >= Scroller->YRange) {
            const auto before = ShownPage(*this);
            CmNextPage();
            // When the page stays the same, as at the last one, neither the log nor the position
            // changes.
            if (ShownPage(*this) != before) {
                WriteOpeLog(qrx::SJ("ホイールによる次ページ移動").c_str());
                Scroller->ScrollTo(Scroller->XPos, 0);
            }
        } else {
            // A notch is three lines, as desktop programs scroll; it stops
            // at the bottom, and only the next notch crosses the page.
            for (int i = 0; i < kWheelLines && Scroller->YPos < Scroller->YRange; ++i)
                Scroller->VScroll(qrx::SB_LINEDOWN, 0);
        }
    } else if (delta > 0) {
        if (Scroller->YPos <= 0) {
            const auto before = ShownPage(*this);
            CmPrevPage();
            if (ShownPage(*this) != before) {
                WriteOpeLog(qrx::SJ("ホイールによる前ページ移動").c_str());
                Scroller->ScrollTo(Scroller->XPos, Scroller->YRange);
            }
        } else {
            for (int i = 0; i < kWheelLines && Scroller->YPos > 0; ++i) Scroller->VScroll(qrx::SB_LINEUP, 0);
        }
    }
}

void TGWinMain::OnMouseWheel(unsigned keys, int delta, qrx::Point) { EvMouseWheel(keys, delta); }

// The point is in client coordinates, so the scroll bars lie at or beyond the client rectangle's
// right and bottom edges.
int TGWinMain::NcHitTest(qrx::Point clientPoint) const {
    return ViewHitArea(clientPoint, IsCreated() ? GetClientRect() : qrx::Rect{});
}
