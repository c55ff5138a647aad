/*
 * Runs the entry screen: a status line above one of three views on the same items, namely the list
 * (mode_ 0), the table grid (1) or the element editor (2). mode_ decides which view is shown, has
 * the focus and receives commands, commits and results. OpenItemEditor goes from the list to an
 * editor, and ShowItemList commits and comes back. A database import sets dbImportBusy;
 * EndDbImport clears it when no database window opened, DbWindowClosed when one has closed.
 * Commands that change values ask CanEdit(true) first.
 */
#include "engine/entry/client/sw_win.h"

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/package/edit_lock.h"
#include "engine/entry/client/status_pane.h"
#include "engine/entry/csvio/ext_csv.h"
#include "engine/entry/element/element_editor.h"
#include "engine/entry/entry_commands.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/list/item_list.h"
#include "engine/entry/rules/db_import.h"
#include "engine/entry/table/table_grid.h"
#include "engine/extdata/itemfile/item_csv.h"
#include "engine/setup/photo/photo_driver.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"

using qrx::SJ;

namespace {
constexpr qrx::ColorRef kLightGrey = qrx::Rgb(192, 192, 192);
constexpr qrx::ColorRef kWhite = qrx::Rgb(255, 255, 255);
}  // namespace

// ---- headers

TSWinRuler::TSWinRuler(qrx::Window* parent, bool element) : qrx::Window(parent), element_(element) {
    SetClassName(element ? "TBWinRuler" : "TSWinRuler");
    SetBackgroundColor(kLightGrey);
}

void TSWinRuler::OnPaint(qrx::Dc& dc, bool, const qrx::Rect&) {
    const int h = GetClientRect().Height();
    dc.SelectFont(GetUiBoldFont());
    dc.SetBkMode(qrx::TRANSPARENT);
    // The text is drawn twice, in white one pixel to the right and down and then in black on top,
    // which gives it a light edge.
    auto cell = [&](int x, int w, const std::string& text, bool centred) {
        DrawCellButton(dc, x, 1, w, h - 2, nullptr, false, nullptr, false);
        dc.SetTextColor(kWhite);
        DrawCellCaption(dc, x + 1, 2, w, h - 2, text, centred);
        dc.SetTextColor(0);
        DrawCellCaption(dc, x, 1, w, h - 2, text, centred);
    };
    cell(3, nameCellWidth_, element_ ? SJ("要素名") : SJ("項目名"), element_);
    // The value cell is far wider than the window, so it reaches the right edge at every usual
    // size.
    cell(valueX_, 30000, SJ("　記　入　内　容"), false);
}

// ---- the client

TSWin::TSWin(TZuFrame* frame, EntryNote* note, Tkdats* items, bool design)
    : qrx::Window(static_cast<qrx::Window*>(nullptr)), frame_(frame), design_(design), note_(note), items_(items) {
    SetClassName("TSWin");
    status_ = new TLWinStat(this);
    list_ = new TSWinMain(this, items);
    listRuler_ = new TSWinRuler(this, false);
    element_ = new TBWinMain(this);
    elementRuler_ = new TSWinRuler(this, true);
    grid_ = new TAWinMain(this);
    // Both rulers take the grid in their constructors, so the grid has to exist first; it gets its
    // pointers back to them below.
    gridHeader_ = new TAWinHRuler(this, grid_);
    gridStrip_ = new TAWinVRuler(this, grid_);
    gridCorner_ = new TAWinDmy(this);
    grid_->Header = gridHeader_;
    grid_->Strip = gridStrip_;
    // This runs before the window is created and reads the note without a test, so note must not
    // be null. A null frame is allowed.
    PrepareScreen();
}

TSWin::~TSWin() = default;

int TSWin::LineHeight() const { return GetUiLineHeight(); }

void TSWin::PrepareScreen() {
    status_->SetText(SJ("更新日付：").c_str(), 1);
    status_->SetText(SJ("現場メモ：").c_str(), 2);
    UpdateCaption();
    status_->SetLabelColor(kWhite);
    status_->SetLabelBkColor(qrx::Rgb(0, 0, 128));
    status_->SetLabel(SJ("書類作成").c_str());
    status_->SetTextCount(3);
    UpdateStatusTexts();
}

void TSWin::UpdateCaption() {
    const char* site = GetSiteName();
    if (frame_) frame_->SetText(EntryCaption(*note_, site ? site : ""));
    if (!(note_->flags & NOTE_READ_ONLY)) NoteSiteNameLeftOut();
}

void TSWin::UpdateStatusTexts() {
    std::string t[3];
    EntryStatusTexts(*note_, t);
    for (int i = 0; i < 3; ++i) status_->SetText(t[i].c_str(), i);
    // A negative record index gets black on grey; from 0 upwards the line is white on a coloured
    // ground.
    if (note_->recordIndex < 0) {
        status_->SetTextColor(0);
        status_->SetTextBkColor(kLightGrey);
    } else {
        status_->SetTextColor(kWhite);
        status_->SetTextBkColor(qrx::Rgb(0, 128, 128));
    }
    // The constructor also comes through here, when there is no window yet to repaint.
    if (status_->IsCreated()) status_->Invalidate(true);
}

void TSWin::SetupWindow() {
    qrx::Window::SetupWindow();
    Relayout();
}

void TSWin::SetupFrameBars(int size) {
    if (!frame_) return;
    frame_->SetMenu(qrx::Menu::Load(kEngineResModule, qrx::ResId("MENU_S")));
    SetAcceleratorTable(qrx::ModuleResources(kEngineResModule).Accelerators(1520));
    // With size -1 the menu and the accelerators are set and the tool bar is left as it is.
    if (size == -1) return;
    DeleteControlBarGadgets(*frame_);
    qrx::ToolBar* bar = frame_->FindToolBar(1);
    if (!bar) return;
    const qrx::ResourceSet& res = qrx::ModuleResources(kEngineResModule);
    // A 0 fills up a group of fewer than four commands and is skipped. A separator follows each
    // group, the last one included.
    const int groups[][4] = {{CM_ENTRY_CLOSE, 0, 0, 0},
                             {CM_ENTRY_SELECT, CM_ENTRY_DB_IMPORT_TOOL, CM_ENTRY_DATE, 0},
                             {24322, 24323, 24324, 0},
                             {2100, 2080, 5060, 5050}};
    const int pictures[] = {3160, 3170, 3180};
    for (const auto& group : groups) {
        for (int cmd : group) {
            if (cmd == 0) continue;
            // A command's own id is also its picture id, except for three that look theirs up:
            // 24322 takes 3160 and 24324 takes 3180. A button whose picture is not found is added
            // without one.
            int picture = cmd;
            if (cmd >= 24322 && cmd <= 24324) picture = pictures[cmd - 24322];
            const qrx::ImageResource* image = res.Bitmap(picture);
            if (image)
                bar->AddButtonWithImage(cmd, image->file);
            else
                bar->AddButton(cmd);
        }
        bar->AddSeparator(2);
    }
}

void TSWin::Relayout() {
    // Calls before creation do nothing; SetupWindow lays the screen out once the window exists.
    if (!IsCreated()) return;
    // The name column is as wide as two markers and the name together, so the header lines up with
    // the view below it.
    listRuler_->SetColumns(2 * list_->MarkerWidth + list_->NameWidth, list_->ValueX());
    elementRuler_->SetColumns(2 * element_->MarkerWidth + element_->NameWidth, element_->ValueX());
    const qrx::Rect c = GetClientRect();
    const int w = c.Width(), h = c.Height();
    // One line height serves all modes. With L = 20 and a height of 300, the status line is at 0,
    // the header at 20 and the view at 40 with a height of 260.
    const int L = list_->LineHeight;
    status_->Move(0, 0, w, L);
    const bool listShown = mode_ == 0, elementShown = mode_ == 2, gridShown = mode_ == 1;
    listRuler_->Show(listShown ? qrx::SW_SHOW : qrx::SW_HIDE);
    list_->Show(listShown ? qrx::SW_SHOW : qrx::SW_HIDE);
    elementRuler_->Show(elementShown ? qrx::SW_SHOW : qrx::SW_HIDE);
    element_->Show(elementShown ? qrx::SW_SHOW : qrx::SW_HIDE);
    // Within this loop w is a window and hides the width of the same name.
    for (qrx::Window* w : {static_cast<qrx::Window*>(grid_), static_cast<qrx::Window*>(gridHeader_),
                           static_cast<qrx::Window*>(gridStrip_), static_cast<qrx::Window*>(gridCorner_)})
        w->Show(gridShown ? qrx::SW_SHOW : qrx::SW_HIDE);
    if (listShown) {
        listRuler_->Move(0, L, w, L);
        // In a window lower than two lines the difference would be negative, so the height stops
        // at 0.
        list_->Move(0, 2 * L, w, std::max(0, h - 2 * L));
    } else if (elementShown) {
        elementRuler_->Move(0, L, w, L);
        element_->Move(0, 2 * L, w, std::max(0, h - 2 * L));
    } else if (gridShown) {
        // The corner fills the square where the two rulers meet: the header starts to the right of
        // the strip, and the strip below the header.
        const int sw = grid_->StripWidth;
        gridCorner_->Move(0, L, sw, L);
        gridHeader_->Move(sw, L, std::max(0, w - sw), L);
        gridStrip_->Move(0, 2 * L, sw, std::max(0, h - 2 * L));
        grid_->Move(sw, 2 * L, std::max(0, w - sw), std::max(0, h - 2 * L));
    }
}

void TSWin::OnSize(unsigned sizeType, qrx::Size size) {
    qrx::Window::OnSize(sizeType, size);
    Relayout();
}

// A mode other than 1 or 2 gives the list, so the result follows the same numbering as Relayout.
qrx::Window* TSWin::ActiveWindow() const {
    if (mode_ == 2) return element_;
    if (mode_ == 1) return grid_;
    return list_;
}

void TSWin::OnSetFocus(qrx::Hwnd) {
    // The client passes the focus on, so that typing reaches the view on show.
    qrx::Window* w = ActiveWindow();
    if (w && w->IsCreated()) w->SetFocus();
}

// Without write just the note's flags count. With write the values must be writable too; missing
// items do not forbid it.
bool TSWin::CanEdit(bool write) const {
    return EntryCanEdit(note_->flags, write) && (!write || !items_ || ValuesWritable(*items_));
}

bool TSWin::CanClose() {
    forcedClose_ = false;
    return AllowClose(0);
}

bool TSWin::AllowClose(int) {
    // A database window still open goes with the screen, and so do the
    // objects handed to it.
    ReleaseImport();
    // The opener takes input again before the frame is closed.
    if (frame_ && frame_->opener) qrx::EnableWindow(frame_->opener, true);
    return true;
}

void TSWin::OpenItemEditor(Tkdat& item) {
    if (item.flags & ITEM_NOT_ENTRY) return;
    int n = item.table.rowCount;
    // A negative row count stands for an open number of rows and becomes 9999, so such an item
    // goes to the grid. Just a count of exactly 1 uses the element editor.
    if (n < 0) n = 9999;
    if (n != 1) {
        mode_ = 1;
        grid_->SetItem(&item, n);
        Relayout();
        // The grid works out its layout after Relayout has given it its size.
        grid_->UpdateLayout();
        grid_->MoveToCell(0, 0);
        // While focusHold is set, the view changes but the focus stays where it is.
        if (!focusHold) grid_->SetFocus();
        return;
    }
    element_->SetItem(&item, 1);
    mode_ = 2;
    Relayout();
    if (!focusHold) element_->SetFocus();
}

void TSWin::ShowItemList() {
    // The three views commit whatever the mode, and they do so before mode_ changes, so text still
    // in an editor is in the items when the list is drawn.
    list_->CommitEdit();
    element_->CommitEdit();
    grid_->CommitEdit();
    mode_ = 0;
    // This goes by mode_, so it has to follow the change to 0 to place the list's editor.
    ScrollActiveToCurrent();
    Relayout();
    if (!focusHold) list_->SetFocus();
    list_->ShowItemInfo();
    list_->Invalidate(true);
}

void TSWin::ScrollActiveToCurrent() {
    if (mode_ == 0)
        list_->PlaceEditor(false);
    else if (mode_ == 2)
        element_->ScrollToCurrent();
    else if (mode_ == 1)
        grid_->ScrollToCurrent(false);
}

// Called before items are written out, read in or left, so that text still being typed is part of
// them.
void TSWin::CommitActiveEdit() {
    if (mode_ == 0)
        list_->CommitEdit();
    else if (mode_ == 2)
        element_->CommitEdit();
    else if (mode_ == 1)
        grid_->CommitEdit();
}

// 0 when the list is on show and has a marked item, otherwise -1. It does not return 1, so the 1
// tested by the CSV commands can come only from the dialog call that is given scope.
int TSWin::CsvScope() const {
    if (mode_ != 0) return -1;
    for (const Tkdat& k : items_->items)
        if (k.flags & ITEM_MARKED) return 0;
    return -1;
}

void TSWin::CmCsvInput() {
    if (!CanEdit(true)) return;
    CommitActiveEdit();
    const qrx::Hwnd owner = frame_ ? frame_->Handle() : Handle();
    std::string path;
    int scope = CsvScope();
    if (!ImportCsv(owner, path, scope)) return;
    // Just scope 1 keeps the marks. Otherwise they are cleared before the read, which is handed
    // the whole item array.
    if (scope != 1)
        for (Tkdat& k : items_->items) k.flags &= ~ITEM_MARKED;
    // Rows read before a failure are taken: the screen shows them either way.
    if (ReadItemsCsv(path.c_str(), items_->items.data(), int(items_->items.size())) != 0)
        FioShowError(owner, FioError ? FioError : 1, path.c_str());
    // The editor is placed again after the read so that it takes up the new values.
    ScrollActiveToCurrent();
    if (qrx::Window* w = ActiveWindow(); w && w->IsCreated()) w->Invalidate(true);
    if (grid_->IsCreated() && mode_ == 1) grid_->UpdateLayout();
}

void TSWin::CmCsvOutput() {
    CommitActiveEdit();
    const qrx::Hwnd owner = frame_ ? frame_->Handle() : Handle();
    std::string path;
    int scope = CsvScope();
    // 0 ends the command without a file being written, 1 replaces the file, and another answer
    // updates it.
    const int how = ExportCsv(owner, path, scope);
    if (how == 0) return;
    // The whole document unless only the selection was asked for.
    if (scope != 1)
        for (Tkdat& k : items_->items) k.flags &= ~ITEM_MARKED;
    Tkdat* items = items_->items.data();
    const int count = int(items_->items.size());
    const int failed = how == 1 ? ReplaceWithItemsCsv(path, items, count) : UpdateItemsCsv(path.c_str(), items, count);
    // For an update FioError is tested as well, so an error that the return value does not show
    // still reaches the user.
    if (failed != 0 || (how == 2 && FioError != 0)) FioShowError(owner, FioError ? FioError : 2, path.c_str());
    // The marks may just have been cleared, so the list is drawn again.
    if (list_->IsCreated()) list_->Invalidate(true);
}

void TSWin::CmClose() {
    CommitActiveEdit();
    // From an editor a close returns to the list; a second one, from the list, closes the frame.
    if (mode_ != 0) {
        ShowItemList();
        return;
    }
    // Posted, not sent, so this command has finished before the frame handles the close.
    if (frame_) frame_->PostMessage(qrx::WM_CLOSE);
}

void TSWin::PropagateLinkedItems(const std::string& sourceName, const std::string& sourceText,
                                 const std::string& newValue) {
    // The callback only notes that something changed, and the view is repainted once at the end. A
    // column below 0 means the item itself and not a table cell, and the list then moves to its
    // row.
    bool repaint = false;
    PropagateLinkedValue(*items_, note_->flags, sourceName, sourceText, newValue, [&](int item, int column, int) {
        repaint = true;
        if (column < 0 && mode_ == 0) list_->MoveToRow(item);
    });
    if (!repaint) return;
    if (qrx::Window* w = ActiveWindow(); w && w->IsCreated()) w->Invalidate(true);
}

void TSWin::CmDbImport() {
    bool opened = false;
    if (CanEdit(true)) {
        // Set before the view starts the import and left on when a window opened; DbWindowClosed
        // then clears it.
        dbImportBusy = true;
        if (mode_ == 0)
            opened = list_->ImportFromExternalDb();
        else if (mode_ == 2)
            opened = element_->ImportFromExternalDb();
        else if (mode_ == 1)
            opened = grid_->ImportFromExternalDb();
    }
    // Also reached when editing is refused, so a screen opened just for the import is closed in
    // that case too.
    if (!opened) EndDbImport();
}

void TSWin::EndDbImport() {
    dbImportBusy = false;
    // No database window came up: a screen opened only for the import must
    // not stay behind hidden with the host disabled.
    if (closeAfterImport && frame_ && !list_->DbImportOpen() && !element_->DbImportOpen() && !grid_->DbImportOpen()) {
        // Cleared before the close is posted, so that a later call does not ask for it again.
        closeAfterImport = false;
        frame_->PostMessage(qrx::WM_CLOSE);
    }
}

void TSWin::ReleaseImport() {
    if (!list_->DbImportOpen() && !element_->DbImportOpen() && !grid_->DbImportOpen()) return;
    // The window is closed before the views release their caches, because it may still be using
    // what they handed to it.
    if (const DbImportWindow& w = GetDbImportWindow(); w.close) w.close();
    list_->ReleaseDbCache();
    element_->ReleaseDbCache();
    grid_->ReleaseDbCache();
}

void TSWin::TakeLongEditText() {
    if (mode_ == 0)
        list_->TakeLongEditText();
    else if (mode_ == 2)
        element_->TakeLongEditText();
    else if (mode_ == 1)
        grid_->TakeLongEditText();
}

void TSWin::LongEditClosed() {
    // All three views are told, since the mode may no longer be the one in which the long editor
    // was opened.
    list_->LongEditClosed();
    element_->LongEditClosed();
    grid_->LongEditClosed();
}

void TSWin::TakeDbResult() {
    if (mode_ == 0)
        list_->TakeDbResult();
    else if (mode_ == 2)
        element_->TakeDbResult();
    else if (mode_ == 1)
        grid_->TakeDbResult();
}

int TSWin::RefillPhotoList() {
    // A failure returns -1 and leaves the screen as it is.
    if (FillPhotoList(*items_) != 0) return -1;
    if (qrx::Window* w = ActiveWindow(); w && w->IsCreated()) {
        // The list's editor lies over a value that may have been refilled, so it is placed again
        // before the repaint.
        if (mode_ == 0) list_->PlaceEditor(false);
        w->Invalidate(true);
    }
    return 0;
}

void TSWin::DbWindowClosed() {
    Enable(true);
    // Runs before the closing commands are posted, so the views hold no import objects by the time
    // those arrive.
    ReleaseImport();
    dbImportBusy = false;
    if (closeAfterImport) {
        closeAfterImport = false;
        // The first returns from an editor to the list, the second closes.
        PostMessage(qrx::WM_COMMAND, CM_ENTRY_CLOSE, 0);
        // Both messages wait in the queue, so mode_ here is still the mode from before the first
        // one runs.
        if (mode_ != 0) PostMessage(qrx::WM_COMMAND, CM_ENTRY_CLOSE, 0);
    }
}

bool TSWin::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case CM_ENTRY_CLOSE:
            CmClose();
            return true;
        case CM_ENTRY_SELECT:
            // A refused command still counts as handled and is not passed to the base window.
            if (!CanEdit(true)) return true;
            if (mode_ == 0) list_->CmSelect();
            if (mode_ == 2) element_->CmSelect();
            if (mode_ == 1) grid_->CmSelect();
            return true;
        case CM_ENTRY_DB_IMPORT:
        case CM_ENTRY_DB_IMPORT_TOOL:
            CmDbImport();
            return true;
        case CM_ENTRY_DB_IMPORT_ELEMENT:
            if (mode_ == 2 && CanEdit(true)) {
                dbImportBusy = true;
                // A failed start clears the busy mark here, as CmDbImport does for the whole-item
                // import.
                if (!element_->ImportElementFromExternalDb()) EndDbImport();
            }
            if (mode_ == 1 && CanEdit(true)) {
                dbImportBusy = true;
                if (!grid_->ImportColumnFromExternalDb()) EndDbImport();
            }
            return true;
        case CM_ENTRY_DB_ADD:
            if (!CanEdit(true)) return true;
            if (mode_ == 0) list_->AddToExternalDb();
            if (mode_ == 2) element_->AddToExternalDb();
            if (mode_ == 1) grid_->AddToExternalDb();
            return true;
        case CM_ENTRY_REVERT:
        case CM_ENTRY_INITIAL:
        case CM_ENTRY_CLEAR:
            if (!CanEdit(true)) return true;
            // The list refreshes itself for all three commands, while the editors are given the id
            // and tell them apart.
            if (mode_ == 0) list_->Refresh();
            if (mode_ == 2) element_->ValueCommand(id);
            if (mode_ == 1) grid_->ValueCommand(id);
            return true;
        case CM_ENTRY_DATE:
            if (mode_ == 0) list_->CmDateEntry();
            if (mode_ == 2) element_->CmDateEntry();
            if (mode_ == 1) grid_->CmDateEntry();
            return true;
        case CM_ENTRY_LONG_EDIT:
            if (mode_ == 0) list_->CmLongEdit();
            if (mode_ == 2) element_->CmLongEdit();
            if (mode_ == 1) grid_->CmLongEdit();
            return true;
        case CM_ENTRY_CSV_INPUT:
            CmCsvInput();
            return true;
        case CM_ENTRY_CSV_OUTPUT:
            CmCsvOutput();
            return true;
        case CM_ENTRY_SEL_ALL:
            if (mode_ == 0) list_->CmSelAll();
            if (mode_ == 2) element_->CmSelAll();
            if (mode_ == 1) grid_->CmSelAll();
            return true;
        case 2070:
        case 2080:
        case 2090:
        case 2100:
        case 5050:
        case 5060:
        case 5100:
        case 5110:
            // The grid handles its row and column commands itself. In the other modes they are
            // taken without effect.
            if (mode_ == 1) grid_->SendMessage(qrx::WM_COMMAND, unsigned(id), 0);
            return true;
        default:
            return qrx::Window::OnCommand(id, notify, ctl);
    }
}

void TSWin::OnCommandEnable(qrx::CommandEnabler& ce) {
    switch (ce.Id()) {
        case CM_ENTRY_SELECT:
        case CM_ENTRY_DB_IMPORT:
        case CM_ENTRY_DB_IMPORT_TOOL:
        case CM_ENTRY_DB_ADD:
            if (!CanEdit(true)) {
                ce.Enable(false);
                return;
            }
            if (mode_ == 0) list_->CommandEnable(ce);
            if (mode_ == 2) element_->CommandEnable(ce);
            if (mode_ == 1) grid_->CommandEnable(ce);
            // When no view has answered for the command, it is greyed.
            if (!ce.Handled()) ce.Enable(false);
            return;
        case CM_ENTRY_CSV_INPUT:
            ce.Enable(CanEdit(true));
            return;
        case CM_ENTRY_CSV_OUTPUT:
            ce.Enable(true);
            return;
        case CM_ENTRY_REVERT:
        case CM_ENTRY_INITIAL:
        case CM_ENTRY_CLEAR:
            if (!CanEdit(true)) {
                ce.Enable(false);
                return;
            }
            if (mode_ == 2) {
                // A protected item keeps its values even in a document that can be edited.
                ce.Enable(!(element_->ItemFlags() & ITEM_PROTECTED));
                return;
            }
            if (mode_ == 1) {
                // Without an item the grid has nothing to act on, so the pointer is tested before
                // the flag.
                ce.Enable(grid_->Item && !(grid_->Item->flags & ITEM_PROTECTED));
                return;
            }
            ce.Enable(true);
            return;
        case CM_ENTRY_DATE:
        case CM_ENTRY_LONG_EDIT:
        case CM_ENTRY_SEL_ALL:
            if (mode_ == 0) list_->CommandEnable(ce);
            if (mode_ == 2) element_->CommandEnable(ce);
            if (mode_ == 1) grid_->CommandEnable(ce);
            return;
        // Row commands and the column widths of the table grid.
        case 2070:
        case 2090:
        case 2080:
        case 2100:
        case 5050:
        case 5060:
        case 5100:
        case 5110:
            // CanEdit(false) does not ask whether values are writable, so the grid can still
            // decide on these commands when they are not.
            if (mode_ == 1 && CanEdit(false))
                grid_->CommandEnable(ce);
            else
                ce.Enable(false);
            return;
        // The edit commands no window carries.
        case 24321:
        case 24325:
        case 24326:
            ce.Enable(false);
            return;
        default:
            qrx::Window::OnCommandEnable(ce);
    }
}
