/*
 * Declares the window that edits one table row of an item as a vertical list of elements, with
 * names on the left and values on the right. SetItem supplies the item and its row limit, while
 * CurrentRow and CurrentElement hold the position that the editor, scrolling and commands share.
 * Long text editing and database import span several calls, so their state stays in private
 * members between them.
 */
#pragma once
// The element editor of the entry screen: one row of an item's table part
// turned on its side, one line per element, the value typed into an editor
// laid over the current line.
#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/window_x.h"
#include "engine/viewer/engine/lock_block.h"

class Tkdat;
class TSWin;
class TEdWin;
struct DbImportCache;

class TBWinMain : public TWindowX {
public:
    explicit TBWinMain(TSWin* owner);
    // Must be defined where DbImportCache is a complete type, as must the constructor: dbCache_ is
    // a unique_ptr to a type only forward-declared here, and its deleter needs the full
    // definition.
    ~TBWinMain() override;

    int CurrentRow = 0;
    int RowLimit = 0;
    int CurrentElement = 0;
    int ElementCount = 0;
    int LineHeight = 0;
    int MarkerWidth = 0;
    std::vector<unsigned char> Marks;
    int MarkEnd = 0;
    int NameWidth = 0;
    int ValueWidth = 0;
    // Null until an item is set, so code reading it has to allow for that.
    Tkdat* Item = nullptr;
    int EditLimit = 1024;
    // Neither this pointer nor Owner has a default value, so the constructor has to set both
    // before anything reads them.
    TEdWin* Editor;
    TSWin* Owner;
    int PendingMarkerClick = 0;
    // -1 means no line, because 0 is a valid element index.
    int DragAnchor = -1;
    int DragEnd = -1;
    bool DragUnmarks = false;

    // Left edge of the value column in client pixels: two marker widths, the name column and 3
    // extra. With MarkerWidth 10 and NameWidth 80 it is 20 + 80 + 3 = 103.
    int ValueX() const { return 2 * MarkerWidth + NameWidth + 3; }
    int FirstVisibleLine() const;
    void SetItem(Tkdat* item, int rowLimit);
    void MeasureNameColumn();
    void PlaceEditor(bool keep);
    void CommitEdit();
    void MoveToElement(int row, int element);
    // Has no scrolling code of its own, so changes to PlaceEditor with keep false also apply here.
    void ScrollToCurrent() { PlaceEditor(false); }
    void UpdateScrollBar();
    void ClearMarks(bool repaint);
    void UpdateMarkCount(bool repaint);
    void PressValueButton();
    // A cell of element e in row r that may not be typed into.
    bool FixedCell(int element, int row) const;
    int32_t ItemFlags() const;

    void CmSelect();
    bool ImportFromExternalDb();
    // The current element's own database, without asking.
    bool ImportElementFromExternalDb();
    void TakeDbResult();
    void ReleaseDbCache();
    // The cache's existence is the only open flag; resetting dbCache_ is what ends the import.
    bool DbImportOpen() const { return dbCache_ != nullptr; }
    void AddToExternalDb();
    void CmDateEntry();
    void CmLongEdit();
    void TakeLongEditText();
    void LongEditClosed();
    // 2970 revert, 2950 initial content, 2940 clear.
    void ValueCommand(int id);
    void CmSelAll();
    void CmSelNone();
    void CommandEnable(qrx::CommandEnabler& ce);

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
    void ScrollToLine(int first);
    void StoreCell(const std::string& value, bool widthFormat);
    std::string CellTitle() const;

    std::string longText_;
    qrx::Hwnd longEditor_ = 0;
    LockHold longEditLock_;
    std::unique_ptr<DbImportCache> dbCache_;
    bool StartDbImport(int element);
    bool parked_ = true;
};
