#pragma once
// The small dialogs of the viewer: page to show (2504), how a clipboard
// picture is pasted (2506), paper (2503), zoom (2507), grid (2508) and the
// colours entry items are shown in (2512).
#include <string>

#include "engine/common/ui/dialog_base.h"
#include "engine/document/figdoc/gfile.h"

class TColorButton;
namespace qrx {
class ScrollBarControl;
}

// The page records the paper and grid dialogs edit.
using PaperSettings = GPageSize;
using GridSettings = GViewSettings;

// Portrait sizes of the papers the paper dialog offers (twips).
struct PaperSize {
    int code;
    int width;
    int height;
};
extern const PaperSize PaperSizeTable[5];
// Width and height of the paper code in the orientation (2 landscape); A4
// for a code not in the table.
void LookUpPaperSize(int code, int orientation, int& width, int& height);

// A grid length as typed: tenths of a millimetre as a negative number for
// "mm" and "cm" (and a bare number), twips for "inchi" and "pt". False when
// the value cannot be held.
bool ReadGridLength(const std::string& text, int& value);
// "%3.1f" (origins "%4.1f") in mm for a negative value, in pt for a positive one.
std::string GridLengthText(int value, bool origin);

class TPageMove : public T3DDialog {
public:
    TPageMove(qrx::Hwnd parent, int pageCount, int& page, const qrx::ResId& resId = 2504);
    ~TPageMove() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    int count_;
    int& page_;
    qrx::ScrollBarControl* bar_;
    bool inStep_ = false;
};

class TClipSel : public T3DDialog {
public:
    TClipSel(qrx::Hwnd parent, int kinds, int& result, const qrx::ResId& resId = 2506);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;

private:
    int kinds_;
    int& result_;
};

class TPaperSetup : public T3DDialog {
public:
    TPaperSetup(qrx::Hwnd parent, PaperSettings& paper, const qrx::ResId& resId = 2503);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    PaperSettings& paper_;
};

class TZoomSetup : public T3DDialog {
public:
    TZoomSetup(qrx::Hwnd parent, int& zoom, const qrx::ResId& resId = 2507);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    // The number in the box when it may be taken; false after the message.
    bool ReadZoom(int& value);
    void ShowRegistered();

    int& zoom_;
    std::string shown_;
    bool busy_ = true;
};

class TGridSetup : public T3DDialog {
public:
    TGridSetup(qrx::Hwnd parent, GridSettings& grid, const qrx::ResId& resId = 2508);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void ApplyEnabling();

    GridSettings& grid_;
};

class TViewColor : public T3DDialog {
public:
    explicit TViewColor(qrx::Hwnd parent, const qrx::ResId& resId = 2512);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnDrawItem(qrx::DrawItem& item, qrx::Dc& dc) override;
    void CmOk() override;

private:
    TColorButton* swatches_[4];
};

// The chosen page (0-based), or -1 when cancelled or the page is the current one.
int RunPageMove(qrx::Hwnd parent, int pageCount, int currentPage);
// kinds: bit 1 static picture, 2 embedded object, 4 link. The picture type
// to make (0, 1, 2 or 8), or -1 when nothing was chosen or nothing offered.
int RunClipSel(qrx::Hwnd parent, int kinds);
// 1 when the dialog ran (OK or Cancel); the record changes on OK only.
int RunPaperSetup(qrx::Hwnd parent, PaperSettings& paper);
int RunZoomSetup(qrx::Hwnd parent, int& zoom);
int RunGridSetup(qrx::Hwnd parent, GridSettings& grid);
// Edits the view colours of the engine's settings record.
int RunViewColor(qrx::Hwnd parent);
