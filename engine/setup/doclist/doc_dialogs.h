#pragma once
// Small choosers: the document list (3010), which tells its owner which of
// a set of documents the user points at; the directory chooser; and the
// file choosers of figure documents (".KFM").
#include <cstdint>
#include <string>

#include "engine/common/items/items.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/file_dialogs_x.h"

// Commands the document list posts to its parent (WM_COMMAND, nothing more).
constexpr int kDocSelChanged = 8090;
constexpr int kDocSelChosen = 8091;

class DocSelDlg : public T3DDialog {
public:
    // docs: the entries' values are the titles. ownerFlag is set to 0 when
    // the dialog goes.
    DocSelDlg(qrx::Hwnd parent, const TDicAry& docs, int* ownerFlag);
    ~DocSelDlg() override;
    // The selected row (the document's index), negative when none.
    int GetSelection() const;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;

private:
    void Tell(int command);
    qrx::Hwnd parent_;
    const TDicAry& docs_;
    int* ownerFlag_;
};

// The directory chooser. Its run always answers Cancel: chosen tells
// whether path holds the chosen directory (1) or the user cancelled (0).
// The older system dialog it stood on has no form here; the desktop's
// folder chooser serves, starting in data.initialDir.
class TDirectry {
public:
    TDirectry(qrx::Hwnd parent, std::uint8_t* chosen, std::string* path, FileDialogData& data, const char* title);
    int Execute();

private:
    qrx::Hwnd parent_;
    std::uint8_t* chosen_;
    std::string* path_;
    FileDialogData& data_;
    std::string title_;
};

// True and the chosen file in path; false when cancelled.
bool ChooseKfmToOpen(qrx::Hwnd window, const std::string& startFolder, std::string& path);
// Starts in the root folder of drivePath's drive.
bool ChooseKfmToSave(qrx::Hwnd window, const std::string& drivePath, std::string& path);
