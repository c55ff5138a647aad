#pragma once
// The file-open and file-save dialogs with a caption of the caller's.
#include <string>

#include "platform/types.h"

// What the caller gives a file dialog and gets back from it.
struct FileDialogData {
    unsigned flags = 0;      // OFN_* of platform/ui/common_dialogs.h
    std::string filter;      // "description|patterns|..."
    int filterIndex = 1;     // 1-based; the chosen one comes back
    std::string fileName;    // in: proposed name; out: the chosen path (Windows form)
    std::string initialDir;  // Windows path; empty: the dialog's default folder
    std::string defExt;      // added to a saved name without an extension
};

class TFileOpenDlgX {
public:
    // title null or empty: the dialog keeps its own caption.
    TFileOpenDlgX(qrx::Hwnd parent, FileDialogData& data, const char* title);
    ~TFileOpenDlgX();
    // IDOK with the data filled in, or IDCANCEL.
    int Execute();
    const std::string& Title() const { return title_; }

private:
    qrx::Hwnd parent_;
    FileDialogData& data_;
    std::string title_;
};

class TFileSaveDlgX {
public:
    TFileSaveDlgX(qrx::Hwnd parent, FileDialogData& data, const char* title);
    ~TFileSaveDlgX();
    int Execute();
    const std::string& Title() const { return title_; }

private:
    qrx::Hwnd parent_;
    FileDialogData& data_;
    std::string title_;
};
