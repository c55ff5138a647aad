#pragma once
// The grid in which the entry screen edits a table item: one column per
// element in display order, one row per cell, an editor laid over the
// current cell, a mark per row for the row commands; with the column header
// above it, the row-number strip on its left and the corner between them.
#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/window_x.h"
#include "engine/entry/table/table_rows.h"
#include "engine/viewer/engine/lock_block.h"

class Tkdat;
class Tarrys;
class TSWin;
class TEdWin;
class TAWinMain;
struct DbImportCache;

class TAWinHRuler : public qrx::Window {
public:
    TAWinHRuler(qrx::Window* parent, TAWinMain* grid);

protected:
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;

private:
    TAWinMain* grid_;
    int dragColumn_ = -1;
    bool widthCursor_ = false;
};

class TAWinVRuler : public qrx::Window {
public:
    TAWinVRuler(qrx::Window* parent, TAWinMain* grid);

protected:
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;

private:
    int RowAt(int y) const;
    TAWinMain* grid_;
    int anchor_ = -1;
    int last_ = -1;
    bool anchorWasMarked_ = false;
};

class TAWinDmy : public qrx::Window {
public:
    explicit TAWinDmy(qrx::Window* parent);
};

class TAWinMain : public TWindowX {
public:
    explicit TAWinMain(TSWin* owner);
    ~TAWinMain() override;

    int CurrentColumn = -1;
    int ColumnCount = 0;
    int CurrentRow = -1;
    int RowCount = 0;
    int RowHeight = 0;
    int ButtonWidth = 0;
    RowMarks Marks;
    int MarkCount = 0;
    int StripWidth = 0;
    // Any number of columns; negative: hidden, keeping its magnitude.
    std::vector<int> ColumnWidths;
    Tarrys* Columns = nullptr;
    Tkdat* Item = nullptr;
    int EditLimit = 1024;
    TEdWin* Editor;
    TSWin* Owner;
    int ImportColumn = -1;
    TAWinHRuler* Header = nullptr;
    TAWinVRuler* Strip = nullptr;

    void SetItem(Tkdat* item, int rowCount);
    void MoveToCell(int column, int row);
    void ScrollToCurrent(bool placementOnly);
    void CommitEdit();
    void UpdateLayout();
    void ClearRowSelection(bool repaint);
    void UpdateMarkCount(bool repaint);
    void GetCurrentPosition(std::string& item, std::string& column, int& row) const;
    void PressCellButton(int column, int row);
    void ResetColumnWidths();
    void CmAutoColumnWidth();
    // Which columns show and how wide, through the column display dialog.
    void CmColumnDisplay();
    // Flags of the columns in display order.
    std::vector<int32_t> ColumnFlags() const;
    bool IsCellProtected(int column, int row) const;
    int ScrollX() const;
    int TopRow() const;
    void ScrollTo(int x, int top);
    int ColumnAtX(int x) const;  // x in table pixels; -1 right of the table
    void ToggleMark(int row);
    // A column dragged to a new width on the header (hides it when narrower
    // than a row).
    void DragColumnWidth(int column, int width);

    // The external-database window: for the whole item (asking between the
    // item's and the column's own table when it has both), for the current
    // column, and its result taken over.
    bool ImportFromExternalDb();
    bool ImportColumnFromExternalDb();
    void TakeDbResult();
    // The current row, or the marked rows, added to the external database.
    void AddToExternalDb();
    void ReleaseDbCache();
    bool DbImportOpen() const { return dbCache_ != nullptr; }

    void CmRowInsert();
    void CmRowDelete();
    void CmRowUp();
    void CmRowDown();
    void CmRowCopy();
    void CmRowPaste();
    void CmSelAll();
    void CmSelNone();
    void CmSelect();
    void CmDateEntry();
    void CmLongEdit();
    void TakeLongEditText();
    void LongEditClosed();
    // 2970 revert, 2950 initial value, 2940 clear.
    void ValueCommand(int id);
    void CommandEnable(qrx::CommandEnabler& ce);

protected:
    void SetupWindow() override;
    void EvKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnRButtonDown(unsigned keys, qrx::Point p) override;
    void OnMouseWheel(unsigned keys, int delta, qrx::Point screen) override;
    void OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    void OnHScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    bool ClickCell(qrx::Point p, bool& pressedButton);
    void FinishRowChange();
    bool RowsLocked() const;
    // The insert, the paste and the database import refuse alike when a
    // column has no room left for the rows (titled with the command).
    void RefuseRowInsert(const char* title);
    std::string CellTitle() const;
    void StoreCell(const std::string& value, bool widthFormat);
    bool StartDbImport(int column, const std::string& linkText, bool paste);
    std::unique_ptr<DbImportCache> dbCache_;
    bool pasteImport_ = false;
    bool parked_ = true;
    std::string longText_;
    qrx::Hwnd longEditor_ = 0;
    LockHold longEditLock_;
};

// The file copied rows go to (in the temporary folder, kept between documents and processes).
std::string RowCopyFilePath();
