/*
 * Builds the engine's frame window from a page view, two rulers, a corner box and a text bar, and
 * keeps them arranged inside it. ComputeFrameLayout turns a client size into rectangles without
 * touching a window; ApplyLayout feeds it the present size and carries the result to the children.
 * Construction, window set-up and size changes all end in ApplyLayout, so the arrangement is kept
 * both before and after the windows exist. Focus goes on to the page view, and a text bar commit
 * to a handler installed from outside.
 */
#include "engine/viewer/frame/frame.h"

#include "engine/common/env/engine_state.h"
#include "engine/common/ui/ui_fonts.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_env.h"
#include "engine/viewer/frame/clipboard_formats.h"
#include "engine/viewer/frame/rulers.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/page_view.h"

namespace {

TextBarCommitHandler& CommitHandler() {
    static TextBarCommitHandler handler = nullptr;
    return handler;
}

}  // namespace

// Hands back the handler it replaces, so a caller can restore it later. With nullptr installed a
// commit is still taken but does nothing.
TextBarCommitHandler SetTextBarCommitHandler(TextBarCommitHandler handler) {
    TextBarCommitHandler old = CommitHandler();
    CommitHandler() = handler;
    return old;
}

FrameLayout ComputeFrameLayout(FrameLayoutKind kind, int clientWidth, int clientHeight, int lineHeight, int rulerSize,
                               bool rulersShown, const FrameLayout& previous) {
    FrameLayout l;
    const int w = clientWidth, h = clientHeight;
    if (kind == FrameLayoutKind::TextPane) {
        // The ruler rectangles and their visibility are carried over from the previous layout;
        // only the bar, at zero height, and the page view are set anew.
        l = previous;
        l.textBar = qrx::Rect{0, 0, w, 0};
        l.pageView = qrx::Rect{0, 0, w, h};
        return l;
    }
    // With lineHeight 20 and rulerSize 16, barBottom is 21: the corner box spans 21 to 37, the
    // vertical ruler starts at 36 and the page view at 37.
    const int barBottom = lineHeight + 1;
    l.textBar = qrx::Rect{0, 0, w, barBottom};
    if (!rulersShown) {
        l.rulersVisible = false;
        l.pageView = qrx::Rect{0, barBottom, w, h};
        return l;
    }
    l.rulersVisible = true;
    l.cornerBox = qrx::RectFromXYWH(0, barBottom, rulerSize, rulerSize);
    // The horizontal ruler is as wide as the frame, starting at the corner box.
    l.hRuler = qrx::RectFromXYWH(rulerSize, barBottom, w, rulerSize);
    // The vertical ruler starts one pixel higher than the others.
    l.vRuler = qrx::Rect{0, lineHeight + rulerSize, rulerSize, h};
    l.pageView = qrx::Rect{rulerSize, lineHeight + rulerSize + 1, w, h};
    return l;
}

TGWin::TGWin(qrx::Window* hostParent) : qrx::Window(hostParent), HostParent(hostParent) { Build(); }

TGWin::TGWin(qrx::Hwnd hostView) : qrx::Window(hostView), HostParent(qrx::WindowFromHandle(hostView)) { Build(); }

void TGWin::Build() {
    SetClassName("TFrameX");
    RegisterEngineClipboardFormats();
    PrintingFlag = 0;

    CreateUiFonts();
    LineHeight = GetUiLineHeight();
    RulerSize = 16;
    RulersShown = (GetEngineState().rulerFlags & 1) ? 1 : 0;

    // The rulers take the page view's pointer, so it is made first and, in the destructor, deleted
    // last.
    PageView = new TGWinMain(this);
    HRuler = new TGWinHRuler(this, PageView);
    VRuler = new TGWinVRuler(this, PageView);
    CornerBox = new TGWinDmy(this);
    TextBar = new TTxWin(this);
    // Borrowed from the bar, which is why the destructor only clears it.
    textBarEditor_ = TextBar->Editor;
    LayoutChildren();
}

TGWin::~TGWin() {
    // The rulers and the corner box go before the page view they look at.
    delete HRuler;
    // Cleared after its delete, so the null checks elsewhere skip a child that is already gone
    // during the rest of the tear-down.
    HRuler = nullptr;
    delete VRuler;
    VRuler = nullptr;
    delete CornerBox;
    CornerBox = nullptr;
    // The bar and its editor look at the page view too.
    textBarEditor_ = nullptr;
    delete TextBar;
    TextBar = nullptr;
    delete PageView;
    PageView = nullptr;
}

void TGWin::LayoutChildren() {
    layoutKind_ = FrameLayoutKind::Editing;
    ApplyLayout();
}

void TGWin::SetTextPaneLayout() {
    layoutKind_ = FrameLayoutKind::TextPane;
    ApplyLayout();
}

void TGWin::ApplyLayout() {
    int w = 0, h = 0;
    if (IsCreated()) {
        qrx::Rect c = GetClientRect();
        w = c.Width();
        h = c.Height();
    } else {
        // Before creation there is no client area to measure, so the requested size stands in.
        w = Attr().w;
        h = Attr().h;
    }
    layout_ = ComputeFrameLayout(layoutKind_, w, h, LineHeight, RulerSize, RulersShown != 0, layout_);

    auto place = [](qrx::Window* child, const qrx::Rect& r) {
        if (!child) return;
        // A small frame can give negative extents: a height of 30 with the page view's top at 37
        // makes -7, which is taken as 0.
        const int cw = r.Width() > 0 ? r.Width() : 0, ch = r.Height() > 0 ? r.Height() : 0;
        if (child->IsCreated())
            child->Move(r.left, r.top, cw, ch, true);
        else {
            child->Attr().x = r.left;
            child->Attr().y = r.top;
            child->Attr().w = cw;
            child->Attr().h = ch;
        }
    };
    auto show = [](qrx::Window* child, bool on) {
        if (!child) return;
        if (child->IsCreated())
            child->Show(on ? qrx::SW_SHOW : qrx::SW_HIDE);
        else if (on)
            child->Attr().style |= qrx::WS_VISIBLE;
        else
            child->Attr().style &= ~qrx::WS_VISIBLE;
    };
    place(PageView, layout_.pageView);
    place(TextBar, layout_.textBar);
    if (layoutKind_ == FrameLayoutKind::Editing) {
        place(CornerBox, layout_.cornerBox);
        place(HRuler, layout_.hRuler);
        place(VRuler, layout_.vRuler);
        show(CornerBox, layout_.rulersVisible);
        show(HRuler, layout_.rulersVisible);
        show(VRuler, layout_.rulersVisible);
    }
}

void TGWin::SetupWindow() {
    qrx::Window::SetupWindow();
    // The layout made in Build used the requested size; it is redone here for the window that now
    // exists.
    ApplyLayout();
}

void TGWin::OnSize(unsigned sizeType, qrx::Size size) {
    qrx::Window::OnSize(sizeType, size);
    ApplyLayout();
}

void TGWin::OnSetFocus(qrx::Hwnd) {
    if (PageView && PageView->IsCreated()) PageView->SetFocus();
}

bool TGWin::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    // The choice entry (F2) belongs to the page view's input-item editing,
    // which is not part of the engine yet: the command is taken and dropped.
    if (id == kCmChooseItemValue) return true;
    if (id == CM_TEXTBAR_COMMIT) {
        if (PageView && CommitHandler()) CommitHandler()(*PageView);
        return true;
    }
    return qrx::Window::OnCommand(id, notify, ctl);
}
