// The site choice of the library save and fill.
#include "engine/setup/site/library_site.h"

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/library/records/record_file.h"
#include "engine/setup/site/site_lock.h"
#include "engine/setup/site/site_select.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace {

// Runs the site dialogs of a library save and fill over one shared record. SetupWindow takes the
// root folder from the record or the unit settings and looks there for the record's site name;
// ChooseSite replaces that outcome with the user's pick. CmOk creates a new site when the record
// asks for one, then writes the outcome to the record and to system paths 3 and 4. Between these
// steps root_, dir_ and chosen_ carry the state, and OK goes through only once chosen_ is set.
enum : int {
    ID_COMMENT = 301,
    ID_RECORDS = 403,
    ID_CHOOSE = 201,
    ID_HELP = 9,
    ID_FORM = 901,
    ID_LIBRARY = 902,
    ID_SITE = 903,
    ID_ROOT = 904,
    ID_DIR = 905,
    ID_MARK = 906,
    ID_FIXED = 601,
    ID_NORMAL = 602,
    ID_UPDATE = 603,
};

// CreateNewSite takes this slot and CmOk gives it back. CmOk may release it on every path, since
// releasing a slot that holds no handle just clears it and returns 0.
constexpr int kLockSlot = 1;

// A stored site name on the three-line static.
std::string NameForStatic(std::string_view stored) {
    std::string out;
    for (char c : stored) {
        // 0x1F parts the lines of a stored name. It can't be the second byte of a CP932 character,
        // so a byte-by-byte scan is enough.
        if (c == 0x1F)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Gives the same result for a path with or without the trailing backslash, so folder and file
// names can be appended directly.
void OneBackslash(std::string& path) {
    StripBackslashStr(path);
    AppendBackslashStr(path);
}

// The folder a site lookup names, as the record keeps it: the root itself
// is the empty folder.
std::string PlainDir(const std::string& dir) { return dir == ".\\" || dir == "." || dir == " " ? "" : dir; }

}  // namespace

TrnsGnbDlgBase::TrnsGnbDlgBase(qrx::Hwnd parent, int templateId, TrnsGnbAttr& rec, bool fill)
    : qrx::Dialog(parent, templateId, kEngineResModule), rec_(rec), fill_(fill) {
    // Only the save edits a comment; in a fill rec_.comment is the base name of the record file to
    // read.
    if (!fill_) new qrx::EditControl(this, ID_COMMENT, int(kRecordCommentMax));
}

int TrnsGnbDlgBase::Message(const std::string& text, const std::string& caption, unsigned style) {
    return qrx::ShowMessageBox(Handle(), text, caption.empty() ? std::string(GetAppName()) : caption, style);
}

void TrnsGnbDlgBase::SetupWindow() {
    qrx::Dialog::SetupWindow();
    SetItemText(ID_FORM, rec_.formName);
    SetItemText(ID_LIBRARY, rec_.libTitle + qrx::SJ("（") + rec_.libName + qrx::SJ("）"));
    SetItemText(ID_SITE, NameForStatic(rec_.siteName));
    if (!rec_.rootDir.empty()) {
        root_ = rec_.rootDir;
        dir_ = rec_.siteDir;
    } else {
        std::string user;
        ReadSiteRootFolders(root_, user);
        dir_.clear();
    }
    SetItemText(ID_ROOT, root_);
    OneBackslash(root_);
    std::string found;
    // Three outcomes follow: a site to be created, a site found, or neither. In the last one
    // chosen_ stays false, and OK is refused until the user picks a site.
    const bool exists = ListSiteDirectories(root_, rec_.siteName, found);
    if (rec_.newSite) {
        SetItemText(ID_DIR, qrx::SJ("（新規作成）"));
        if (!exists) qrx::ShowWindow(ItemHandle(ID_MARK), qrx::SW_HIDE);
    } else if (exists) {
        // Set before FillRecords, which builds the record file's path from root_ and dir_.
        dir_ = PlainDir(found);
        SetItemText(ID_DIR, dir_);
        qrx::ShowWindow(ItemHandle(ID_MARK), qrx::SW_HIDE);
        chosen_ = true;
        if (fill_) FillRecords();
    } else {
        SetItemText(ID_DIR, qrx::SJ("（未定）"));
    }
    if (!fill_) {
        const int radio = rec_.mode == 0 ? ID_FIXED : rec_.mode == 1 ? ID_NORMAL : ID_UPDATE;
        CheckRadioButton(ID_FIXED, ID_UPDATE, radio);
        SetItemText(ID_COMMENT, rec_.comment.substr(0, qrx::SafeCutLength(rec_.comment, kRecordCommentMax)));
        // An update takes no comment: CmOk leaves rec_.comment alone in mode 2.
        qrx::EnableWindow(ItemHandle(ID_COMMENT), radio != ID_UPDATE);
    }
}

bool TrnsGnbDlgBase::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (notify == qrx::BN_CLICKED) {
        if (id == ID_CHOOSE) {
            ChooseSite();
            return true;
        }
        if (id == ID_HELP) return true;
        if (!fill_ && (id == ID_FIXED || id == ID_NORMAL || id == ID_UPDATE)) {
            qrx::EnableWindow(ItemHandle(ID_COMMENT), IsButtonChecked(ID_UPDATE) != qrx::BST_CHECKED);
            return true;
        }
    }
    // Selecting a row does nothing yet; CmOk reads the selection.
    if (id == ID_RECORDS) return true;
    return qrx::Dialog::OnCommand(id, notify, ctl);
}

void TrnsGnbDlgBase::ChooseSite() {
    // The site dialog works on copies, so cancelling it leaves root_ and dir_ as they were.
    std::string root = root_, dir = dir_;
    TZUSHLDlgClient dlg(Handle(), root, dir);
    if (dlg.Execute() != qrx::IDOK) return;
    // An existing site was picked, so CmOk must not create one.
    rec_.newSite = 0;
    chosen_ = true;
    root_ = root;
    dir_ = PlainDir(dir);
    OneBackslash(root_);
    SetSysPath(3, root_.c_str());
    SetSysPath(4, dir_.c_str());
    SetItemText(ID_SITE, NameForStatic(GetSiteName()));
    NoteSiteNameLeftOut();
    SetItemText(ID_ROOT, root_);
    SetItemText(ID_DIR, dir_);
    qrx::ShowWindow(ItemHandle(ID_MARK), qrx::SW_HIDE);
    if (fill_) FillRecords();
}

void TrnsGnbDlgBase::FillRecords() {
    auto* lb = ItemAs<qrx::ListBoxControl>(ID_RECORDS);
    if (!lb) return;
    // With root_ "C:\S\", dir_ "A1" and comment "R" this gives "C:\S\A1\R.KSX"; an empty dir_
    // gives "C:\S\R.KSX".
    const std::string path = root_ + (dir_.empty() ? "" : dir_ + "\\") + rec_.comment + ".KSX";
    Tstrs entries;
    ListRecordEntries(entries, path.c_str(), rec_.formName.c_str());
    lb->ClearList();
    // A record's comment is how the user tells records apart: shown whole.
    lb->WrapRows();
    // Row data is the entry's index less one: the first row carries -1, the update document, and
    // the second 0, the first imported record.
    for (size_t i = 0; i < entries.size(); ++i) lb->SetItemData(lb->AddString(entries[i]), std::intptr_t(i) - 1);
    lb->SetSelIndex(lb->GetCount() > 0 ? 0 : -1);
}

// Steps of a new site: refusals leave the dialog open.
bool TrnsGnbDlgBase::CreateNewSite() {
    // On success the site lock is still held, and CmOk releases it after storing the result. Each
    // refusal after the lock was taken releases it here.
    std::string found;
    if (ListSiteDirectories(root_, rec_.siteName, found)) {
        Message(qrx::SJ("指定の現場は既に作成されています。\n現場選択をしてから実行して下さい。"), "", qrx::MB_OK);
        return false;
    }
    std::string dir;
    if (MakeDefaultSiteDirName(root_, dir) == 0) {
        Message(qrx::SJ("現場ﾃﾞｨﾚｸﾄﾘが作成できません。"), "", qrx::MB_OK);
        return false;
    }
    StripBackslashStr(dir);
    // Made by its full path: the process's current folder is never moved.
    const std::string folder = SiteFolderOf(root_, dir);
    if (!qrx::MakeFolderIfMissing(folder)) {
        Message(qrx::SJ("現場ﾃﾞｨﾚｸﾄﾘが作成できません。"), "", qrx::MB_OK);
        return false;
    }
    // No message here: AcquireSiteLock has already shown its own wait dialog when the lock was
    // busy.
    if (AcquireSiteLock(Handle(), kLockSlot, folder.c_str()) != 0) return false;
    // Checked under the lock, so another process using the same lock can't write its site file
    // between this test and WriteSiteFile.
    if (qrx::FileExists(folder + "GENBA.KYX")) {
        ReleaseSiteLock(kLockSlot);
        Message(qrx::SJ("指定のディレクトリには、他の現場が存在します。\n別のディレクトリを指定して下さい。"),
                qrx::SJ("新規現場作成"), qrx::MB_OK);
        return false;
    }
    if (!WriteSiteFile(folder, rec_.siteName)) {
        ReleaseSiteLock(kLockSlot);
        Message(qrx::SJ("ﾌｧｲﾙ作成ｴﾗｰ"), qrx::SJ("新規現場作成"), qrx::MB_OK);
        return false;
    }
    dir_ = dir;
    chosen_ = true;
    return true;
}

void TrnsGnbDlgBase::CmOk() {
    if (rec_.newSite && !CreateNewSite()) return;
    if (!chosen_) {
        ReleaseSiteLock(kLockSlot);
        Message(qrx::SJ("現場が選択されていません。\n現場を選択してから実行して下さい。"), "", qrx::MB_OK);
        return;
    }
    if (!fill_) {
        const int mode = IsButtonChecked(ID_FIXED) == qrx::BST_CHECKED    ? 0
                         : IsButtonChecked(ID_NORMAL) == qrx::BST_CHECKED ? 1
                                                                          : 2;
        // Asked before anything is stored in the record, so declining leaves the dialog open with
        // rec_.mode unchanged.
        if (mode == 2 &&
            Message(qrx::SJ("既に登録されている書類の内容は共通項目を含め上書きされます。\nよろしいですか？"),
                    qrx::SJ("ポルナへの取込"), qrx::MB_OKCANCEL) != qrx::IDOK) {
            ReleaseSiteLock(kLockSlot);
            return;
        }
        rec_.mode = mode;
        if (mode != 2) {
            const std::string text = GetItemText(ID_COMMENT);
            rec_.comment = text.substr(0, qrx::SafeCutLength(text, kRecordCommentMax));
        }
    }
    OneBackslash(root_);
    SetSysPath(3, root_.c_str());
    rec_.rootDir = root_;
    SetSysPath(4, dir_.c_str());
    rec_.siteDir = dir_;
    // Read after both system paths are set, as GetSiteName is given no folder; the name may differ
    // from the one first looked for.
    rec_.siteName = GetSiteName();
    ReleaseSiteLock(kLockSlot);
    if (fill_) {
        auto* lb = ItemAs<qrx::ListBoxControl>(ID_RECORDS);
        const int sel = lb ? lb->GetSelIndex() : -1;
        // An empty list has no selection and yields -1, the same value as the update document's
        // row.
        rec_.recordIndex = sel >= 0 ? int(lb->GetItemData(sel)) : -1;
    }
    EndDialog(qrx::IDOK);
}

// The results in rec count only when this returns true.
bool RunSaveToSiteDialog(qrx::Hwnd parent, TrnsGnbAttr& rec) {
    GetTrnsGnbDlg dlg(parent, rec);
    return dlg.Execute() == qrx::IDOK;
}

// rec.comment must already hold the record file's base name, as this dialog has no field for it.
bool RunFillFromSiteDialog(qrx::Hwnd parent, TrnsGnbAttr& rec) {
    GetTrnsGnbDlg2 dlg(parent, rec);
    return dlg.Execute() == qrx::IDOK;
}
