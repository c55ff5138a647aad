#pragma once
// The engine frame: the one window the engine puts into the host's view.
// It owns the page view, the two rulers, the corner box where they meet and
// the text bar, and places them by fixed constraints (the text bar on top,
// the rulers along the page's top and left edges when they are shown).
#include <string_view>

#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

class TGWinMain;
class TGWinHRuler;
class TGWinVRuler;
class TGWinDmy;
class TTxWin;
class TEdWin;

// Where each child goes, in pixels of the frame's client area. A hidden
// child keeps no rectangle of interest.
struct FrameLayout {
    qrx::Rect textBar, cornerBox, hRuler, vRuler, pageView;
    bool rulersVisible = false;
};

// The two sets of constraints: the editing display (with or without the
// rulers) and the view-only displays, where the page view takes the whole
// frame and the text bar no room. In the view-only form the rulers and the
// corner box keep the rectangles they had.
enum class FrameLayoutKind { Editing, TextPane };
FrameLayout ComputeFrameLayout(FrameLayoutKind kind, int clientWidth, int clientHeight, int lineHeight, int rulerSize,
                               bool rulersShown, const FrameLayout& previous = {});

class TGWin : public qrx::Window {
public:
    // Registers the clipboard formats, makes the UI fonts and the children
    // (page view, rulers, corner box, text bar) and lays them out.
    explicit TGWin(qrx::Window* hostParent);
    // The host's view known only by its handle: the frame belongs to the
    // engine, not to the host's view object. HostParent is the view's
    // object when the layer knows one (borrowed, may be null).
    explicit TGWin(qrx::Hwnd hostView);
    ~TGWin() override;

    // The editing display; also after the ruler toggle changed RulersShown.
    void LayoutChildren();
    // The view-only displays (file-transfer panel, picture and remote view).
    void SetTextPaneLayout();
    const FrameLayout& Layout() const { return layout_; }
    FrameLayoutKind LayoutKind() const { return layoutKind_; }

    // The editor of the text bar, or null while there is none. The edit
    // commands of the page view act on it.
    TEdWin* TextBarEditor() const { return textBarEditor_; }
    void SetTextBarEditor(TEdWin* editor) { textBarEditor_ = editor; }

    qrx::Window* HostParent = nullptr;
    TGWinHRuler* HRuler = nullptr;
    TGWinVRuler* VRuler = nullptr;
    TGWinMain* PageView = nullptr;
    TGWinDmy* CornerBox = nullptr;
    TTxWin* TextBar = nullptr;  // made by the text bar's own code when it exists
    int LineHeight = 0;
    int RulerSize = 16;
    int RulersShown = 0;

protected:
    void SetupWindow() override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;

private:
    void Build();
    void ApplyLayout();

    FrameLayout layout_;
    FrameLayoutKind layoutKind_ = FrameLayoutKind::Editing;
    TEdWin* textBarEditor_ = nullptr;
};

// The choice-entry command of the entry menu (key F2), sent on to the page view.
inline constexpr int kCmChooseItemValue = 2420;

