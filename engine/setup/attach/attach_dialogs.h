#pragma once
// The attachment dialogs of a package: the attachment list (2518: order,
// delete, rename, information), the version information of one attachment
// (2520) and the text of an authentication file (2519).
#include <string>

#include "engine/common/items/items.h"
#include "engine/common/ui/dialog_base.h"

// Button states of the list for a selected row (-1 none) of rows.
struct AttachListButtons {
    bool remove = false;
    bool up = false;
    bool down = false;
};
AttachListButtons AttachListButtonStates(int sel, int rows);

class TAppendFileDlg : public T3DDialog {
public:
    // list: entry 0 the shown document (not listed), then the attachments
    // (number the attachment's index, key its name, value its title). On
    // OK it holds entry 0 and the rows in their order.
    TAppendFileDlg(qrx::Hwnd parent, TDicAry& list, bool infoAllowed);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void UpdateButtons();
    void Move(int step);
    void Remove();
    void Info();
    void Rename();
    int Selected() const;

    TDicAry& list_;
    bool infoAllowed_;
};

class TAppVerDlg : public T3DDialog {
public:
    // The extension is kept but not shown. On OK both texts are taken back,
    // at most 128 bytes each.
    TAppVerDlg(qrx::Hwnd parent, const std::string& extension, std::string& appVer, std::string& docTitle);

protected:
    void SetupWindow() override;
    void CmOk() override;

private:
    std::string extension_;
    std::string& appVer_;
    std::string& docTitle_;
};

// The text an authentication file shows: its bytes up to the first NUL;
// "" for a file that does not open or is empty, "リードエラー" when it
// cannot be read, "メモリーエラー" when it cannot be held.
std::string AuthInfoText(const std::string& path);

class TKCIDispDlg : public T3DDialog {
public:
    TKCIDispDlg(qrx::Hwnd parent, const std::string& path);

protected:
    void SetupWindow() override;

private:
    std::string path_;
};

// Run functions.
int ExecuteAppendFileDlgBox(qrx::Hwnd owner, TDicAry& list, bool infoAllowed);
bool ExecuteAppVerDlgBox(qrx::Hwnd owner, const std::string& extension, std::string& appVer, std::string& docTitle);
void ShowAuthInfoFileBox(qrx::Hwnd owner, const std::string& path);
