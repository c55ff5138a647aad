#pragma once
// The set-up dialog's logic: shows the stored list path, lets the user pick a
// list file and stores the path as Config/MdbPath of "Xwidchk.ini". The
// window (dialog template 102) is the window layer's; it reaches this class
// through its handlers and serves it through XwidcnfgDialogView.
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

// Dialog 102 as the logic sees it.
class XwidcnfgDialogView {
public:
    virtual ~XwidcnfgDialogView() = default;
    virtual qrx::Hwnd Handle() const = 0;
    // Text of the path edit control (id 1000), CP932.
    virtual std::string PathText() const = 0;
    virtual void SetPathText(const std::string& text) = 0;
    // The system's open-file dialog for one existing file, with a filter of
    // "description|pattern|...||" pairs and a preset file name; false on
    // Cancel. One file only: a multiple selection would hand back a folder.
    virtual bool ChooseFile(const std::string& filter, const std::string& initialName, std::string& chosen) = 0;
    virtual void EndDialog(int result) = 0;
};

class CXwidcnfgDlg {
public:
    enum { IDD = 102, IDC_PATH = 1000, IDC_BROWSE = 1001 };

    explicit CXwidcnfgDlg(std::string settingsPath);
    void SetView(XwidcnfgDialogView* view) { view_ = view; }

    bool OnInitDialog();
    void OnBrowse();
    void OnOK();
    void OnCancel();

    // The open-file dialog's filter: the kind of the current path first.
    static std::string BrowseFilter(std::string_view pathText);
    // The edit control's text as read: at most 255 bytes, never half a
    // double-byte character.
    static std::string CutToEditLimit(std::string_view text);
    // The path as OK stores it: a Linux path ("/...") in its Windows form,
    // as the file dialog gives it; any other text as typed.
    static std::string StoredForm(std::string_view text);
    static const std::string& Caption();

private:
    // A stored value is read up to this many bytes, so one over the limit
    // is shown as it stands.
    static constexpr size_t kStoredPathReadMax = 32768;

    std::string settingsPath_;
    XwidcnfgDialogView* view_ = nullptr;
    // The stored path is longer than the lookup reads: shown as it is, and
    // kept by an OK that leaves the field as it was shown.
    bool storedTooLong_ = false;
    std::string shownStored_;
};

// The window layer's part: shows dialog 102 modally over the logic, calling
// SetView and the handlers; answers how it ended (IDOK or IDCANCEL).
using XwidcnfgDialogRunner = std::function<int(CXwidcnfgDlg& dlg)>;

class CXwidcnfgApp {
public:
    CXwidcnfgApp();
    const std::string& SettingsPath() const { return settingsPath_; }
    // Runs the dialog; false, so the program ends when it closes. Without a
    // runner the dialog cannot be shown, which the user is told.
    bool InitInstance(const XwidcnfgDialogRunner& runner);

private:
    std::string settingsPath_;
};
