// The document list, the directory chooser and the figure-document choosers.
#include "engine/setup/doclist/doc_dialogs.h"

#include <cstdio>

#include "platform/cp932.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace {
constexpr int ID_LIST = 401;
// Labels and patterns alternate, divided by bars; SJ converts the text where it is used.
const char* const kKfmFilter = "Tamrin ﾌｧｲﾙ (*.KFM)|*.KFM|すべての ﾌｧｲﾙ(*.*)|*.*|";
}  // namespace

// ---- document list ----

DocSelDlg::DocSelDlg(qrx::Hwnd parent, const TDicAry& docs, int* ownerFlag)
    : T3DDialog(parent, 3010), parent_(parent), docs_(docs), ownerFlag_(ownerFlag) {}

DocSelDlg::~DocSelDlg() {
    // The flag is written when the dialog is destroyed, so it must live at least as long as the
    // dialog; a null pointer is accepted.
    if (ownerFlag_) *ownerFlag_ = 0;
}

void DocSelDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    char caption[64];
    std::snprintf(caption, sizeof caption, qrx::SJ("<%d書類>書類リスト").c_str(), int(docs_.size()));
    SetCaption(caption);
    auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST);
    if (!list) return;
    // Rows are added in document order because GetSelection hands out the row number as the
    // document's index; a list box that sorts would break this.
    for (const TDic& d : docs_) list->AddString(d.value);
    list->SetSelIndex(docs_.empty() ? -1 : 0);
    // Setting the selection from code sends no LBN_SELCHANGE, so the owner is told about the first
    // row here. With an empty list Tell posts nothing.
    Tell(kDocSelChanged);
}

int DocSelDlg::GetSelection() const {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST);
    return list ? list->GetSelIndex() : -1;
}

void DocSelDlg::Tell(int command) {
    // Posted, not sent: the owner acts on it later and has to ask GetSelection for the row, since
    // the message carries no index.
    if (GetSelection() >= 0) qrx::PostMessage(parent_, qrx::WM_COMMAND, qrx::WParam(command), 0);
}

bool DocSelDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_LIST) {
        if (notify == qrx::LBN_SELCHANGE) Tell(kDocSelChanged);
        else if (notify == qrx::LBN_DBLCLK) Tell(kDocSelChosen);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

// ---- directory chooser ----

TDirectry::TDirectry(qrx::Hwnd parent, std::uint8_t* chosen, std::string* path, FileDialogData& data,
                     const char* title)
    : parent_(parent), chosen_(chosen), path_(path), data_(data),
      title_(title && *title ? title : qrx::SJ("ディレクトリ参照").c_str()) {}

int TDirectry::Execute() {
    // Cleared first, so a cancelled run cannot leave an old 1 behind.
    if (chosen_) *chosen_ = 0;
    std::string folder = data_.initialDir;
    // Without a place to store the path the flag stays 0, even if a folder was picked.
    if (qrx::ChooseFolder(parent_, title_, folder) && !folder.empty() && path_) {
        // The path keeps its case: Linux names differ by case.
        *path_ = folder;
        if (chosen_) *chosen_ = 1;
    }
    return qrx::IDCANCEL;
}

// ---- figure documents ----

bool ChooseKfmToOpen(qrx::Hwnd window, const std::string& startFolder, std::string& path) {
    FileDialogData d;
    d.filter = qrx::SJ(kKfmFilter);
    d.initialDir = startFolder;
    d.fileName = path;
    d.flags = qrx::OFN_FILEMUSTEXIST | qrx::OFN_PATHMUSTEXIST | qrx::OFN_HIDEREADONLY;
    TFileOpenDlgX dlg(window, d, nullptr);
    if (dlg.Execute() != qrx::IDOK) return false;
    // The dialog was built on d and leaves the chosen name there; path keeps its old value on
    // cancel.
    path = d.fileName;
    return true;
}

bool ChooseKfmToSave(qrx::Hwnd window, const std::string& drivePath, std::string& path) {
    FileDialogData d;
    d.filter = qrx::SJ(kKfmFilter);
    // The first three characters are the drive root: "C:\DATA\A.KFM" gives "C:\". An empty path
    // gives an empty start folder.
    d.initialDir = drivePath.substr(0, 3);
    d.fileName = path;
    d.flags = qrx::OFN_OVERWRITEPROMPT | qrx::OFN_HIDEREADONLY;
    TFileSaveDlgX dlg(window, d, nullptr);
    if (dlg.Execute() != qrx::IDOK) return false;
    path = d.fileName;
    return true;
}
