/*
 * Asks what to transfer and which file to use, and writes items to a CSV file under a lock.
 * ImportCsv and ExportCsv log the operation, ask the scope question and run a file dialog; they
 * hand back path and scope and do not touch the file's contents. ReplaceWithItemsCsv does the
 * writing, into a work file that is put in the target's place at the end.
 */
#include "engine/entry/csvio/ext_csv.h"

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/file_dialogs_x.h"
#include "engine/extdata/itemfile/item_csv.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/common_dialogs.h"

using qrx::SJ;

namespace {

// The all-or-selection question; false when cancelled.
bool AskScope(qrx::Hwnd parent, const char* question, int& scope) {
    if (scope == -1) return true;
    // A scope of 1 coming in makes No the default button, so Enter picks the selection; 0 leaves
    // Yes as the default.
    const unsigned style = qrx::MB_YESNOCANCEL | (scope != 0 ? qrx::MB_DEFBUTTON2 : 0u);
    const int answer = qrx::ShowMessageBox(parent, SJ(question), "Talvex", style);
    if (answer == qrx::IDCANCEL) return false;
    scope = answer == qrx::IDYES ? 0 : 1;
    return true;
}

FileDialogData CsvDialogData(unsigned flags) {
    FileDialogData d;
    d.flags = flags;
    d.filter = SJ("ｶﾝﾏ区切りのﾃｷｽﾄﾌｧｲﾙ (*.CSV)|*.csv|すべてのﾌｧｲﾙ (*.*)|*.*|");
    d.defExt = "CSV";
    // The dialog starts in the site folder; the process's current folder
    // is never changed.
    std::string site;
    MakeSysPathStr(site, SP_DIR_SITE, nullptr, nullptr);
    if (site.size() > 3 && site.back() == '\\') site.pop_back();
    d.initialDir = site;
    return d;
}

std::string Title(const char* what) { return std::string(GetAppName()) + SJ(" : ") + SJ(what); }

}  // namespace

bool ImportCsv(qrx::Hwnd parent, std::string& path, int& scope) {
    WriteOpeLog(SJ("外部ＣＳＶ入力").c_str());
    if (!AskScope(parent, "全てを読み込みますか？\n（いいえのときは選択されている部分だけを取り込みます）", scope))
        return false;
    FileDialogData d = CsvDialogData(qrx::OFN_FILEMUSTEXIST | qrx::OFN_HIDEREADONLY);
    if (!path.empty()) d.initialDir = path;
    d.fileName.clear();
    const std::string title = Title("外部ＣＳＶ入力");
    TFileOpenDlgX dlg(parent, d, title.c_str());
    // On cancel path stays as it was, though scope may already hold the answer to the question.
    if (dlg.Execute() != qrx::IDOK || d.fileName.empty()) return false;
    path = d.fileName;
    return true;
}

int ExportCsv(qrx::Hwnd parent, std::string& path, int& scope) {
    WriteOpeLog(SJ("外部ＣＳＶ出力").c_str());
    if (!AskScope(parent, "全てを保存しますか？\n（いいえのときは選択されている部分だけを保存します）", scope))
        return 0;
    const std::string title = Title("外部ＣＳＶ出力");
    for (;;) {
        FileDialogData d = CsvDialogData(qrx::OFN_HIDEREADONLY);
        d.fileName.clear();
        TFileSaveDlgX dlg(parent, d, title.c_str());
        if (dlg.Execute() != qrx::IDOK || d.fileName.empty()) return 0;
        // 1 stands for a file that does not exist yet; for an existing one Yes keeps 1 and No
        // gives 2.
        int result = 1;
        if (qrx::FileExists(d.fileName)) {
            const int answer = AppMessageBox(parent,
                                             SJ("指定のファイルは既に存在します。\n既存のファイルを削除して出力しますか"
                                                "？\n（いいえの場合はマージします）")
                                                 .c_str(),
                                             SJ("外部ＣＳＶ出力確認").c_str(), qrx::MB_YESNOCANCEL);
            // Cancelling here goes back to the file dialog, so another name can be chosen without
            // starting the export again.
            if (answer == qrx::IDCANCEL) continue;
            result = answer == qrx::IDYES ? 1 : 2;
        }
        path = d.fileName;
        return result;
    }
}

int ReplaceWithItemsCsv(const std::string& path, Tkdat* items, int count) {
    if (qrx::FileExists(path) && FioIsReadOnly(path.c_str())) return -1;
    // Another document may merge into the file at the same time: replaced
    // under its lock, through a work file of this process's own.
    qrx::FileRewriteLock lock;
    if (!lock.Take(path)) {
        FioError |= FIO_CREATE_FAILED;
        return -1;
    }
    std::string work;
    // FioError is tested besides the writer's result, so an error noted there also keeps the
    // target from being replaced.
    FILE* f = FioFOpenWork(lock, work, "wb");
    // A work file not put in place goes with the hold.
    if (!f || WriteItemsCsvTo(f, items, count) != 0 || FioError != 0) return -1;
    return lock.PutInPlace(work) ? 0 : -1;
}
