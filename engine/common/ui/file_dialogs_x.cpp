/*
 * Runs the platform's open and save dialogs over data the caller holds. Both Execute methods build
 * a request from that data, run their dialog on it and let Finish carry the answer back. The
 * dialog objects keep a reference to the data, not a copy, so it must outlive them.
 */
#include "engine/common/ui/file_dialogs_x.h"

#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"

namespace {

qrx::FileDialogRequest RequestOf(qrx::Hwnd parent, const FileDialogData& data, const std::string& title) {
    qrx::FileDialogRequest req;
    req.owner = parent;
    // An empty title leaves the system's caption.
    req.title = title;
    req.filter = data.filter;
    req.filterIndex = data.filterIndex;
    req.initialDir = data.initialDir;
    req.fileName = data.fileName;
    req.defExt = data.defExt;
    req.flags = data.flags;
    return req;
}

// Only the path and the chosen filter go back, and only after OK, so a cancelled dialog leaves the
// caller's data as it was.
int Finish(bool ok, const qrx::FileDialogRequest& req, FileDialogData& data) {
    if (!ok) return qrx::IDCANCEL;
    data.fileName = req.fileName;
    data.filterIndex = req.filterIndex;
    return qrx::IDOK;
}

}  // namespace

TFileOpenDlgX::TFileOpenDlgX(qrx::Hwnd parent, FileDialogData& data, const char* title)
    : parent_(parent), data_(data), title_(title ? title : "") {}
TFileOpenDlgX::~TFileOpenDlgX() = default;

int TFileOpenDlgX::Execute() {
    qrx::FileDialogRequest req = RequestOf(parent_, data_, title_);
    bool ok = qrx::RunOpenFileDialog(req);
    return Finish(ok, req, data_);
}

TFileSaveDlgX::TFileSaveDlgX(qrx::Hwnd parent, FileDialogData& data, const char* title)
    : parent_(parent), data_(data), title_(title ? title : "") {}
TFileSaveDlgX::~TFileSaveDlgX() = default;

int TFileSaveDlgX::Execute() {
    qrx::FileDialogRequest req = RequestOf(parent_, data_, title_);
    bool ok = qrx::RunSaveFileDialog(req);
    return Finish(ok, req, data_);
}
