#pragma once
// Scrolling of the page view and of the two rulers. Positions and ranges
// are in units of 20 device pixels (the line unit); a window with a
// scroller draws with its origin moved by -position x unit.
#include "platform/ui/window.h"

class TGWin;

// The scroll state of one window: positions 0..range in both directions.
class WindowScroller {
public:
    WindowScroller(qrx::Window* window, int xUnit, int yUnit, int xRange, int yRange);
    virtual ~WindowScroller() = default;

    virtual void SetRange(int xRange, int yRange);
    // Clamps to 0..range, moves the window's contents and the scroll bars.
    virtual void ScrollTo(int x, int y);
    void ScrollBy(int dx, int dy) { ScrollTo(XPos + dx, YPos + dy); }

    // The logical point shown at the client's top-left corner.
    int OriginX() const { return XPos * XUnit; }
    int OriginY() const { return YPos * YUnit; }

    qrx::Window* Window() const { return window_; }

    int XPos = 0, YPos = 0;
    int XRange = 0, YRange = 0;
    int XUnit = 20, YUnit = 20;
    int XLine = 1, YLine = 1;

protected:
    // Moves the window's pixels and repaints what came into view.
    void MoveContents(int oldX, int oldY);

private:
    qrx::Window* window_;
};

// The page view's scroller: keeps the rulers in step with the page.
class TGScroller : public WindowScroller {
public:
    TGScroller(qrx::Window* view, TGWin* frame, int xUnit = 20, int yUnit = 20, int xRange = 0, int yRange = 0);

    // The rulers get (x, 0) and (0, y); the view's scroll bars show the
    // range with the page size of its client area.
    void SetRange(int xRange, int yRange) override;
    void ScrollTo(int x, int y) override;

    // A scroll-bar message of the view (SB_* code and the thumb position).
    void HScroll(unsigned code, int thumbPos);
    void VScroll(unsigned code, int thumbPos);

    // Client size in units (at least 1): the page a click beside the thumb moves.
    int XPage() const;
    int YPage() const;

    TGWin* Frame() const { return frame_; }

private:
    TGWin* frame_;
};
