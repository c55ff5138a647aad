#include "idlookup/xwidcnfg/xwidcnfg_dlg.h"

#include "idlookup/xwidchk/xwidchk_settings.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

CXwidcnfgDlg::CXwidcnfgDlg(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

const std::string& CXwidcnfgDlg::Caption() { return qrx::SJ("Xwidchk 管理ﾌｧｲﾙ設定"); }

std::string CXwidcnfgDlg::CutToEditLimit(std::string_view text) {
    return std::string(text.substr(0, qrx::SafeCutLength(text, kXwidchkPathMax)));
}

std::string CXwidcnfgDlg::StoredForm(std::string_view text) {
    // A Linux path names a file only in its Windows form: the lookup takes
    // any other text as a Windows path.
    if (!text.empty() && text.front() == '/') return qrx::ToWindowsPath(qrx::Cp932ToUtf8(text));
    return std::string(text);
}

std::string CXwidcnfgDlg::BrowseFilter(std::string_view pathText) {
    bool csv = pathText.size() >= 3 && qrx::EqualsNoCase(pathText.substr(pathText.size() - 3), "csv");
    return csv ? qrx::SJ("ｶﾝﾏ区切りのﾃｷｽﾄﾌｧｲﾙ (*.csv)|*.csv|MDB ﾌｧｲﾙ (*.mdb)|*.mdb||")
               : qrx::SJ("MDB ﾌｧｲﾙ (*.mdb)|*.mdb|ｶﾝﾏ区切りのﾃｷｽﾄﾌｧｲﾙ (*.csv)|*.csv||");
}

namespace {
// A file another's link kept from being read is said at once: an empty
// field or a chooser that starts elsewhere says nothing of why.
void SayRefused(qrx::Hwnd owner, const qrx::ReadRefusalWatch& reads) {
    if (reads.Met())
        qrx::ShowMessageBox(owner, reads.TakeText(), CXwidcnfgDlg::Caption(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}
}  // namespace

bool CXwidcnfgDlg::OnInitDialog() {
    if (!view_) return false;
    const qrx::ReadRefusalWatch reads;
    // Read whole: a path longer than the lookup takes is shown as it is
    // stored, and said.
    const std::string stored =
        qrx::GetProfileStr(kXwidchkSection, kXwidchkPathKey, "", settingsPath_, kStoredPathReadMax);
    view_->SetPathText(stored);
    storedTooLong_ = stored.size() > kXwidchkPathMax;
    shownStored_ = storedTooLong_ ? view_->PathText() : std::string();
    SayRefused(view_->Handle(), reads);
    // So is a settings file that is there but could not be read: the
    // empty field is no setting of the user's.
    if (const std::string notRead = qrx::TakeSettingsNotReadText(); !notRead.empty())
        qrx::ShowMessageBox(view_->Handle(), notRead, Caption(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    if (storedTooLong_) {
        qrx::Failure f;
        f.file = settingsPath_;
        f.cause = qrx::Cause::OverLimit;
        f.where = XwidchkPathLimitText();
        qrx::ShowMessageBox(view_->Handle(),
                            qrx::FailureText(qrx::SJ("設定されているＩＤ管理ファイルのパスは長すぎるため、ＩＤの照合"
                                                     "に使えません。\n別のパスを指定するまで、設定は変更しません。"),
                                             f),
                            Caption(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    }
    return true;
}

void CXwidcnfgDlg::OnBrowse() {
    if (!view_) return;
    const std::string text = CutToEditLimit(StoredForm(view_->PathText()));
    // The dialog starts on the current file only when there is one.
    const qrx::ReadRefusalWatch reads;
    const bool isFile = !text.empty() && qrx::FileExists(text) && !qrx::DirectoryExists(text);
    SayRefused(view_->Handle(), reads);
    std::string chosen;
    if (view_->ChooseFile(BrowseFilter(text), isFile ? text : std::string(), chosen)) view_->SetPathText(chosen);
}

void CXwidcnfgDlg::OnOK() {
    if (!view_) return;
    const std::string typed = view_->PathText();
    if (storedTooLong_ && typed == shownStored_) {
        // The stored path as it was shown: kept, not written cut.
        view_->EndDialog(qrx::IDOK);
        return;
    }
    const std::string whole = StoredForm(typed);
    if (whole.size() > kXwidchkPathMax) {
        // The lookup reads no more than this: a path cut to it would name
        // another file, or none. The stored path stays, and the dialog.
        qrx::ShowMessageBox(view_->Handle(),
                            qrx::SJ("ＩＤ管理ファイルのパスが長すぎるため設定出来ません。\n（") +
                                std::to_string(kXwidchkPathMax) + qrx::SJ("バイトまでです。指定のパスは") +
                                std::to_string(whole.size()) + qrx::SJ("バイトです）\n設定は変更していません。"),
                            Caption(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    const std::string text = CutToEditLimit(whole);
    // The settings folder may not exist yet on a fresh system.
    qrx::SplitPathResult sp = qrx::SplitPath(settingsPath_);
    const std::string folder = sp.drive + sp.dir;
    if (!qrx::DirectoryExists(folder)) qrx::CreateFolder(folder);
    qrx::WriteOperation op(view_->Handle(), Caption());
    if (!qrx::WriteProfileString(kXwidchkSection, kXwidchkPathKey, text.c_str(), settingsPath_)) {
        // Closing as if stored would leave the lookup on the old list
        // unnoticed. Said with what kept it from being written.
        std::vector<qrx::Failure> failed = op.TakeNotWritten();
        if (failed.empty()) failed.push_back(qrx::FailureFor(settingsPath_, true));
        std::string said = qrx::SJ("設定ファイルに書き込めませんでした。");
        for (const qrx::Failure& f : failed) said += "\n" + qrx::FileWithCause(f);
        qrx::ShowMessageBox(view_->Handle(), qrx::WithTempFolderFault(said), Caption(), qrx::MB_OK | qrx::MB_ICONHAND);
        return;
    }
    view_->EndDialog(qrx::IDOK);
}

void CXwidcnfgDlg::OnCancel() {
    if (view_) view_->EndDialog(qrx::IDCANCEL);
}

CXwidcnfgApp::CXwidcnfgApp() : settingsPath_(XwidchkSettingsPath()) {}

bool CXwidcnfgApp::InitInstance(const XwidcnfgDialogRunner& runner) {
    // Work files a killed program left beside the settings files go at
    // every start.
    qrx::SweepDeadWorkFiles();
    CXwidcnfgDlg dlg(settingsPath_);
    if (!runner) {
        qrx::ShowMessageBox(0, qrx::SJ("設定画面を表示できません。"), CXwidcnfgDlg::Caption(),
                            qrx::MB_OK | qrx::MB_ICONHAND);
        return false;
    }
    runner(dlg);  // the dialog's result is not used
    return false;
}
