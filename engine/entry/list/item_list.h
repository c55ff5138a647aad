#pragma once
// The item list of the entry screen: one row for every entry item, with
// its choice and database markers, its name and its value, which is typed
// into an editor laid over the current row.
#include <memory>
#include <string>

#include "engine/common/ui/window_x.h"
#include "engine/viewer/engine/lock_block.h"

class Tkdat;
class Tkdats;
class TSWin;
class TEdWin;
struct DbImportCache;

class TSWinMain : public TWindowX {
public:
    TSWinMain(TSWin* owner, Tkdats* items);
    ~TSWinMain() override;

    int CurrentRow = 0;
    int RowCount = 0;
    int LineHeight = 0;
    int MarkerWidth = 0;
    Tkdats* Items;
    int NameWidth = 0;
    int ValueWidth = 30000;
    TEdWin* Editor;
    TSWin* Owner;
    int PendingMarkerClick = 0;
    int DragAnchor = -1;
    int DragEnd = -1;
    bool DragUnmarks = false;

    int ValueX() const { return 2 * MarkerWidth + NameWidth + 3; }
    int FirstVisibleRow() const;
    // Right end of lines and cells: 30000, or the window's edge when nearer.
    int FarRight() const;
    void ResetFont();
    void MeasureNameColumn();
    void PlaceEditor(bool keep);
    void CommitEdit();
    void MoveToRow(int row);
    void ShowItemInfo();
    void UpdateScrollBar();
    void PressValueButton(int row);
    // The editor's rectangle on the current row (empty when it is parked).
    qrx::Rect EditorRect() const;

    // Entry commands of the current item.
    void CmSelect();
    // True when an external-database window opened.
    bool ImportFromExternalDb();
    void TakeDbResult();
    void ReleaseDbCache();
    bool DbImportOpen() const { return dbCache_ != nullptr; }
    void AddToExternalDb();
    void CmDateEntry();
    void CmLongEdit();
    void TakeLongEditText();
    void LongEditClosed();
    void Refresh();
    void CmSelAll();
    void CmSelNone();
    void CmMarkUnfilled();
    void CommandEnable(qrx::CommandEnabler& ce);
    bool LongEditOpen() const { return longEditor_ != 0; }

    // Moves by the key's rules (group rows skipped); count > 0 down.
    void MoveBy(int count);

protected:
    void SetupWindow() override;
    void EvKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnRButtonDown(unsigned keys, qrx::Point p) override;
    void OnMouseWheel(unsigned keys, int delta, qrx::Point screen) override;
    void OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    Tkdat* Current() const;
    bool RowReadOnly(int row) const;
    bool IsGroup(int row) const;
    void ScrollToRow(int first);
    void InvalidateRow(int row);
    void StoreValue(const std::string& value);
    void ToggleMarksPassedOver(int count);
    void PaintRow(qrx::Dc& dc, int row, int y);

    std::string longText_;  // the long-text editor's value while it is open
    qrx::Hwnd longEditor_ = 0;
    int longRow_ = -1;
    bool parked_ = true;
    LockHold longEditLock_;
    std::unique_ptr<DbImportCache> dbCache_;
};
