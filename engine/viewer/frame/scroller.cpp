/*
 * Keeps the scroll positions of the page view and the rulers and moves the window contents to
 * match. Scroll-bar messages become a new position in StepPosition, and ScrollTo clamps it and
 * shifts the pixels. The page view's scroller passes each range and position to the rulers first,
 * then applies it to itself, so the three move together.
 */
#include "engine/viewer/frame/scroller.h"

#include <algorithm>

#include "engine/viewer/frame/frame.h"
#include "engine/viewer/frame/rulers.h"

WindowScroller::WindowScroller(qrx::Window* window, int xUnit, int yUnit, int xRange, int yRange)
    : XRange(std::max(0, xRange)), YRange(std::max(0, yRange)), XUnit(xUnit), YUnit(yUnit), window_(window) {}

void WindowScroller::SetRange(int xRange, int yRange) {
    XRange = std::max(0, xRange);
    YRange = std::max(0, yRange);
    // A position beyond a shrunk range would show nothing.
    if (XPos > XRange || YPos > YRange) ScrollTo(std::min(XPos, XRange), std::min(YPos, YRange));
}

void WindowScroller::ScrollTo(int x, int y) {
    const int oldX = XPos, oldY = YPos;
    // std::clamp needs a range of at least 0, which the constructor and SetRange ensure.
    XPos = std::clamp(x, 0, XRange);
    YPos = std::clamp(y, 0, YRange);
    if (XPos != oldX || YPos != oldY) MoveContents(oldX, oldY);
}

void WindowScroller::MoveContents(int oldX, int oldY) {
    if (!window_ || !window_->IsCreated()) return;
    // Contents move against the position: going from 2 to 5 with a unit of 20 shifts them by -60
    // pixels.
    window_->ScrollWindow((oldX - XPos) * XUnit, (oldY - YPos) * YUnit);
    // The rulers are made without scroll-bar styles, so for them only the pixels move.
    if (window_->Style() & qrx::WS_HSCROLL) window_->SetScrollPos(qrx::SB_HORZ, XPos, true);
    if (window_->Style() & qrx::WS_VSCROLL) window_->SetScrollPos(qrx::SB_VERT, YPos, true);
}

TGScroller::TGScroller(qrx::Window* view, TGWin* frame, int xUnit, int yUnit, int xRange, int yRange)
    : WindowScroller(view, xUnit, yUnit, xRange, yRange), frame_(frame) {}

int TGScroller::XPage() const {
    qrx::Window* w = Window();
    if (!w || !w->IsCreated() || XUnit <= 0) return 1;
    return std::max(1, w->GetClientRect().Width() / XUnit);
}

int TGScroller::YPage() const {
    qrx::Window* w = Window();
    if (!w || !w->IsCreated() || YUnit <= 0) return 1;
    return std::max(1, w->GetClientRect().Height() / YUnit);
}

void TGScroller::SetRange(int xRange, int yRange) {
    if (frame_ && frame_->HRuler) frame_->HRuler->Scroller()->SetRange(xRange, 0);
    if (frame_ && frame_->VRuler) frame_->VRuler->Scroller()->SetRange(0, yRange);
    WindowScroller::SetRange(xRange, yRange);

    qrx::Window* w = Window();
    if (!w || !w->IsCreated()) return;
    const int xPage = XPage(), yPage = YPage();
    w->SetScrollPage(qrx::SB_HORZ, xPage);
    // A Windows scroll bar stops its thumb at maximum - page + 1. Range 30 with page 10 needs the
    // maximum 39 for the thumb to reach 30.
    w->SetScrollRange(qrx::SB_HORZ, 0, XRange ? XRange + xPage - 1 : 0, false);
    w->SetScrollPos(qrx::SB_HORZ, XPos, false);
    w->SetScrollPage(qrx::SB_VERT, yPage);
    w->SetScrollRange(qrx::SB_VERT, 0, YRange ? YRange + yPage - 1 : 0, false);
    w->SetScrollPos(qrx::SB_VERT, YPos, false);
    w->Invalidate(false);
}

void TGScroller::ScrollTo(int x, int y) {
    if (frame_ && frame_->HRuler) frame_->HRuler->Scroller()->ScrollTo(x, 0);
    if (frame_ && frame_->VRuler) frame_->VRuler->Scroller()->ScrollTo(0, y);
    WindowScroller::ScrollTo(x, y);
}

namespace {

// The new position for a scroll-bar message along one axis.
int StepPosition(unsigned code, int pos, int thumb, int line, int page, int range) {
    switch (code) {
        case qrx::SB_LINEUP:
            return pos - line;
        case qrx::SB_LINEDOWN:
            return pos + line;
        case qrx::SB_PAGEUP:
            return pos - page;
        case qrx::SB_PAGEDOWN:
            return pos + page;
        case qrx::SB_THUMBPOSITION:
        case qrx::SB_THUMBTRACK:
            return thumb;
        case qrx::SB_TOP:
            return 0;
        case qrx::SB_BOTTOM:
            return range;
        default:
            return pos;
    }
}

}  // namespace

void TGScroller::HScroll(unsigned code, int thumbPos) {
    ScrollTo(StepPosition(code, XPos, thumbPos, XLine, XPage(), XRange), YPos);
}

void TGScroller::VScroll(unsigned code, int thumbPos) {
    ScrollTo(XPos, StepPosition(code, YPos, thumbPos, YLine, YPage(), YRange));
}
