#pragma once
// The grid of the import window: the indexed records of a table database,
// one row each, under a strip of column names and beside a strip of row
// numbers. The grid keeps no data; it reads records as it paints, and the
// chosen records live in the table's record marks, where the window's
// owner finds them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/common/ui/window_x.h"
#include "platform/gdi/gdi_types.h"

class DB_LIB;
class TDBWin;
class TDBWinMain;

inline constexpr int kDbGridMaxColumns = 100;

// Width of a text in a font, as the grid measures it.
int DbGridTextWidth(const qrx::LogFont& font, std::string_view text);

// Keeps the cells, the header and the row strip at one position: pixels
// across (snapped to column edges), rows down.
class TDBScroller {
public:
    explicit TDBScroller(TDBWinMain& cells) : cells_(cells) {}
    int X() const { return x_; }
    int Y() const { return y_; }
    int XRange() const { return xRange_; }
    int YRange() const { return yRange_; }
    void SetRanges(int xRange, int yRange);
    // A coordinate of -10000 or less is kept, and then the strips stay.
    void ScrollTo(int x, int y);
    // The scroll bar's horizontal command: target, then snapped to the left
    // edge of the column holding it.
    void HScroll(unsigned code, int thumb);
    void VScroll(unsigned code, int thumb);
    // Moves cells and strips by offsets (kept for completeness).
    void ScrollBy(int dx, int dy);

private:
    TDBWinMain& cells_;
    int x_ = 0, y_ = 0, xRange_ = 0, yRange_ = 0;
};

// The row strip's scroller: while the strip is pressed, its scrolling moves
// the cells too.
class TDBVScroller {
public:
    explicit TDBVScroller(TDBWinMain& cells) : cells_(cells) {}
    void ScrollTo(int row, bool pressed);

private:
    TDBWinMain& cells_;
};

class TDBWinMain : public TWindowX {
public:
    TDBWinMain(TDBWin* parent, DB_LIB* db);
    ~TDBWinMain() override;

    void Reload();
    void FitColumns();
    void ComputeColumnWidths();
    void UpdateScrollRanges();

    int ColumnCount() const { return columns_; }
    int RowCount() const { return rows_; }
    int CursorRow() const { return cursor_; }
    int RowHeight() const { return h_; }
    int RowNumberWidth() const { return rowNumberWidth_; }
    int ColumnWidth(int c) const { return widths_[size_t(c)]; }
    void SetColumnWidth(int c, int w) { widths_[size_t(c)] = w; }
    // Width on screen: a collapsed column is a 5-pixel strip.
    int ShownWidth(int c) const { return widths_[size_t(c)] > 5 ? widths_[size_t(c)] : 5; }
    // Left edge of column c in unscrolled pixels.
    int ColumnLeft(int c) const;
    TDBScroller& Scroller() { return scroller_; }
    bool IsChosen(int row) const;
    bool SingleSelect() const;
    // The record under a client point's row (-1 when none).
    int RowAt(int y) const;

    void MoveCursor(int row);
    // The mouse on a row (cells or strip).
    void PressRow(int row);
    void DragToRow(int row);
    void ReleaseDrag();
    void DoubleClickRow();
    // Right button and Esc.
    void ClearOrClose();
    void DeleteAtCursor();
    void OnlyCursorChosen();
    DB_LIB* Db() const { return db_; }
    // Paints the cells into a device as the window shows them.
    void PaintCells(qrx::Dc& dc);

    void EvKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void EvKeyUp(unsigned key, unsigned repeat, unsigned flags) override;

protected:
    void SetupWindow() override;
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;
    void OnRButtonDown(unsigned keys, qrx::Point p) override;
    void OnHScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    void OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) override;

private:
    friend class TDBScroller;
    void CountColumns(bool tell);
    void SetRow(int row);  // as the drag sets it
    void SaveChosen();
    void RepaintStrips();
    int VisibleRows() const;

    TDBWin* grid_;
    DB_LIB* db_;
    TDBScroller scroller_;
    int columns_ = 0, rows_ = 0, cursor_ = 0;
    int h_ = 20, rowNumberWidth_ = 40;
    std::array<int, kDbGridMaxColumns> widths_{};
    int anchor_ = -1, last_ = -1;
    bool unchoosing_ = false;
};

class TDBWinHRuler : public qrx::Window {
public:
    TDBWinHRuler(TDBWin* parent, TDBWinMain* cells);
    int ScrollX() const { return x_; }
    void SetScrollX(int x);
    bool Resizing() const { return resizing_ >= 0; }
    // Column whose hot zone holds x (client), or -1.
    int HotColumnAt(int x) const;

protected:
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;

private:
    void DrawLine(int x);
    TDBWinMain* cells_;
    int x_ = 0;
    int resizing_ = -1;
    int lineX_ = -1;
    int shownCursor_ = 0;
};

class TDBWinVRuler : public qrx::Window {
public:
    TDBWinVRuler(TDBWin* parent, TDBWinMain* cells);
    int ScrollRow() const { return row_; }
    void SetScrollRow(int row);
    bool Pressed() const { return pressed_; }

protected:
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;

private:
    TDBWinMain* cells_;
    TDBVScroller scroller_;
    int row_ = 0;
    bool pressed_ = false;
};

class TDBWinDmy : public qrx::Window {
public:
    explicit TDBWinDmy(TDBWin* parent);
};

class TDBWin : public qrx::Window {
public:
    TDBWin(qrx::Window* parent, DB_LIB* db, bool singleSelect);
    ~TDBWin() override;

    void SetSingleSelect(bool on);
    bool SingleSelect() const { return singleSelect_; }
    // Off for a read-only table: the Delete key does nothing.
    void SetDeleteAllowed(bool on) { deleteAllowed_ = on; }
    bool DeleteAllowed() const { return deleteAllowed_; }
    void Reload() { main_->Reload(); }
    void FitColumns() { main_->FitColumns(); }
    // Told after every reload of the rows (the window says what the rows
    // shown leave out).
    void SetReloadNotice(std::function<void()> notice) { reloaded_ = std::move(notice); }
    void Reloaded() {
        if (reloaded_) reloaded_();
    }

    TDBWinMain* Main() const { return main_; }
    TDBWinHRuler* Header() const { return header_; }
    TDBWinVRuler* RowStrip() const { return strip_; }
    TDBWinDmy* Corner() const { return corner_; }
    void Layout();

protected:
    void SetupWindow() override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;

private:
    TDBWinMain* main_;
    TDBWinHRuler* header_;
    TDBWinVRuler* strip_;
    TDBWinDmy* corner_;
    bool singleSelect_;
    bool deleteAllowed_ = true;
    std::function<void()> reloaded_;
};
