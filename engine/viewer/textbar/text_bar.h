#pragma once
// The one-line bar above the page: the page indicator, the working mode and
// the site name, the attachment tab, and while an item of the page is
// edited its label and the in-place editor.
#include <optional>
#include <string>
#include <vector>

#include "engine/viewer/textbar/text_bar_model.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

class TGWin;
class TEdWin;

class TTxWin : public qrx::Window {
public:
    explicit TTxWin(TGWin* frame);
    ~TTxWin() override;

    void SetTitleText(const char* text);
    void SetBkColor(qrx::ColorRef c) { TitleBkColor = c; }
    void SetTitleTextColor(qrx::ColorRef c) { TitleTextColor = c; }
    void SetCaptionTextColor(qrx::ColorRef c) { CaptionTextColor = c; }
    void SetCaptionBkColor(qrx::ColorRef c) { CaptionBkColor = c; }
    void SetCaptionSlot(const char* text, int slot);
    void SetCaptionCount(int n) { CaptionCount = n; }
    void SetPageIndicator(int current, int total) { PageText = FormatPageIndicator(current, total); }

    void BeginEdit(const char* value, unsigned flags, const char* itemName, const char* elementName, int rowIndex);
    bool CommitEdit(std::string& target);
    void EndEdit();
    bool Editing() const { return EditKind >= 0; }

    void SelectAttachment(int n);
    void ShowAttachMenu(qrx::Point clientPoint);
    void ReorderAttachments();
    void CmAddAttachment();
    // The attachment menu's items for the open set as it is now.
    std::vector<AttachMenuItem> AttachMenuModel() const;
    void Layout();
    // The whole bar into dc (client coordinates).
    void Paint(qrx::Dc& dc);
    // The caption slot on show.
    const std::string& ShownCaption() const;
    // The attachment tab shows unless the open document's note is read-only
    // (flag 0x8: a document without a part of its own).
    bool AttachAreaShown() const;

    TextBarSizes Sizes;
    std::string Label;
    int EditKind = -1;
    unsigned EditFlags = 0;
    int LabelWidth = 0;
    int EditorWidth = 0;
    std::string PageText;
    TEdWin* Editor = nullptr;  // a child window: the window layer deletes it
    // Bitmap 6 of the engine (19 x 19), left of the attachment tab; none
    // when the resources are missing.
    std::optional<qrx::Dib> ClipBitmap;
    qrx::ColorRef TitleTextColor = 0x000000;
    std::string Title;
    int TitleWidth = 0;
    qrx::ColorRef TitleBkColor = 0xC0C0C0;
    qrx::ColorRef CaptionBkColor = 0xC0C0C0;
    qrx::ColorRef CaptionTextColor = 0x000000;
    std::string Captions[3];
    int CaptionCount = 1;
    int CaptionIndex = 0;
    TGWin* Frame = nullptr;

protected:
    void SetupWindow() override;
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnMouseWheel(unsigned keys, int delta, qrx::Point screen) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;

private:
    void MeasureTitle();
    void AdvanceCaption();
    void ForwardKey(unsigned msg, unsigned key, unsigned repeat, unsigned flags);
    void PaintPageIndicator(qrx::Dc& dc);
};
