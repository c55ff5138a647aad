// Site listing, the site selection dialog and the new-site dialog.
#include "engine/setup/site/site_select.h"

#include <cstdio>

#include "engine/common/env/sysenv.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/setup/common/work_file.h"
#include "engine/setup/site/plain_name.h"
#include "engine/setup/site/site_lock.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace {

// Lists the sites below a root folder, lets the user pick one, and creates, renames or deletes
// sites. ListSites reads the folders from disk; Rebuild fills the list box from the result, and
// UpdateSelection copies the selected site into dir_ and name_ for the other commands. The
// selection dialog works on its own copies of root and directory, and CmOk alone hands them to the
// caller. NewGenbaDlg writes its results straight into its creator's strings. Creating, renaming
// and deleting hold site lock slot 1 while they touch the site's files, and must release it on
// each way out.
enum : int {
    ID_LIST = 401,
    ID_NAME = 301,
    ID_DIR = 302,
    ID_ROOT = 901,
    ID_DIRNAME = 902,
    ID_ROOT_CHANGE = 201,
    ID_NEW = 202,
    ID_DELETE = 203,
    ID_RENAME = 204,
    ID_HELP = 9,
};

// In bytes. TypedName applies it to the text as typed, PackSiteName to the stored form.
constexpr int kSiteNameMax = 255;

const std::string& SelectCaption() { return qrx::SJ("現場選択"); }
const std::string& NewCaption() { return qrx::SJ("新規現場作成"); }

// A stored name as the multi-line edits show it, and back.
std::string NameForEdit(std::string_view stored) {
    std::string out;
    // Going byte by byte is enough: a CP932 trail byte is 0x40 or higher, so 0x1F is never half of
    // a character.
    for (char c : stored) {
        if (c == 0x1F)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// A name for the list: one row, its line breaks shown as blanks.
std::string NameForRow(std::string_view stored) {
    std::string out(stored);
    for (char& c : out)
        if (c == 0x1F) c = ' ';
    return out;
}

}  // namespace

// ---- listing ----

void ReadSiteRootFolders(std::string& root, std::string& user) {
    // Sites are made and read there: a folder the group's unit file names
    // elsewhere reads as not named.
    root = ReadPlaceWithFallback(UnitIniPath(), kUnitIniFallback, "Rendak", "GL_root_dir", "", 260);
    // The user folder is looked up only when GL_root_dir gave a root, and with that root as a
    // further argument. On the fallbacks below it comes back empty.
    if (!root.empty()) {
        user = ReadPlaceWithFallback(UnitIniPath(), kUnitIniFallback, "Rendak", "GL_usr_dir", "", 260, root.c_str());
        return;
    }
    root = ReadPlaceWithFallback(UnitIniPath(), kUnitIniFallback, "Install", "SystemPath", "", 260);
    if (root.empty()) root = "C:\\";
    user.clear();
}

namespace {

// A site whose file is there but cannot be read is left out of the list,
// as one without a site file is; that one is written to the debug log.
void NoteSiteLeftOut(const std::string& file) {
    const qrx::Failure f = qrx::FailureFor(file);
    if (f && f.cause != qrx::Cause::NotThere) qrx::NoteLeftOut(f, qrx::SJ("現場リスト"));
}

}  // namespace

std::vector<TStr2> ListSites(const std::string& root, const char* rootDirName) {
    std::vector<TStr2> out;
    // A drive's root folder, such as C:\, has no "." entry. The flag tells whether the root's own
    // site was already tried in the loop or still has to be read after it.
    bool sawDot = false;
    char name[260];
    for (const qrx::FindEntry& fe : qrx::FindFiles(root + "*.*")) {
        if (fe.name == ".." || !fe.isDirectory) continue;
        std::string file, dir;
        if (fe.name == ".") {
            sawDot = true;
            file = root + "GENBA.KYX";
            dir = rootDirName;
        } else {
            file = root + fe.name + "\\GENBA.KYX";
            dir = fe.name;
        }
        if (ReadSiteName(file.c_str(), name) > 0)
            out.push_back({name, dir});
        else
            NoteSiteLeftOut(file);
    }
    if (!sawDot && ReadSiteName((root + "GENBA.KYX").c_str(), name) > 0) out.push_back({name, rootDirName});
    return out;
}

bool ListSiteDirectories(const std::string& root, std::string_view name, std::string& dir) {
    // The ".\" given here becomes the directory of a site in the root, a spelling SiteFolderOf
    // maps back to the root. Without a match dir keeps its old value.
    for (const TStr2& s : ListSites(root, ".\\")) {
        if (qrx::EqualsNoCase(s.name, name)) {
            dir = s.dir;
            return true;
        }
    }
    return false;
}

int MakeDefaultSiteDirName(const std::string& root, std::string& name) {
    // When FileExists reports GD0001 and GD0002, the name becomes GD0003 and 3 is returned.
    // Counting starts at 1, which leaves 0 free to mean that no name was found.
    for (int n = 1; n <= 9999; ++n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "GD%04d", n);
        if (!qrx::FileExists(root + buf)) {
            name = buf;
            return n;
        }
    }
    name.clear();
    return 0;
}

bool ChooseFolder(qrx::Hwnd owner, std::string& path, const char* title) {
    const std::string text = "QrxWeb : " + std::string(title ? title : qrx::SJ("現場ﾃﾞｨﾚｸﾄﾘ選択").c_str());
    StripBackslashStr(path);
    std::string chosen = path;
    if (!qrx::ChooseFolder(owner, text, chosen)) {
        // Undoes the strip above, so that after a cancel the path can still be joined with a name.
        AppendBackslashStr(path);
        return false;
    }
    if (chosen.empty()) return false;
    path = chosen;
    AppendBackslashStr(path);
    return true;
}

// ---- site files ----

bool IsValidSiteDirName(std::string_view name) {
    // Bytes before and after the dot. "ABCDEFGH.123" gives 8 and 3 and passes this count;
    // "ABCDEFGHI" gives 9 and fails, and "A.B.C" fails at its second dot.
    int before = 0, after = 0;
    bool dot = false;
    for (size_t i = 0; i < name.size();) {
        // A double-byte character is taken in one step and adds 2 to its count. A lead byte at the
        // very end has no partner and counts 1.
        const size_t len = qrx::IsLeadByte(name[i]) && i + 1 < name.size() ? 2 : 1;
        if (name[i] == '.') {
            if (dot || before > 8) return false;
            dot = true;
        } else if (dot) {
            after += int(len);
        } else {
            before += int(len);
        }
        i += len;
    }
    if (!dot && before > 8) return false;
    if (after > 3) return false;
    // The name becomes one folder of the root, never a path out of it.
    return name.empty() || IsPlainBaseName(name);
}

std::string PackSiteName(std::string_view name) {
    std::string packed;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair becomes one 0x1F, as does a lone CR or LF: "A", CR, LF, "B" is stored
            // in 3 bytes. Packing a packed name again changes no break.
            if (c == '\r' && i + 1 < name.size() && name[i + 1] == '\n') ++i;
            packed += char(0x1F);
        } else {
            packed += c;
        }
    }
    packed.resize(qrx::SafeCutLength(packed, kSiteNameMax));
    return packed;
}

std::string SiteFileText(std::string_view name) {
    // The name is packed here, so callers pass it as typed. An unpacked line break would end the
    // name's line early.
    return qrx::SJ(":GENBA:工事名") + "\r\n" + qrx::SJ("K-工事名:") + PackSiteName(name) + "\r\n";
}

bool WriteSiteFile(const std::string& folder, std::string_view name) {
    return WriteThroughWorkFile(folder + "GENBA.KYX", SiteFileText(name));
}

std::string SiteFolderOf(const std::string& root, const std::string& dir) {
    // The spellings of the root come from different places: " " from the dialog's listing, ".\"
    // from OkNewSite and ListSiteDirectories, "." once NewSite has stripped that, and empty from a
    // caller or NewName. The root comes back unchanged, so callers can compare the result with
    // root_ to recognise this case.
    if (dir.empty() || dir == " " || dir == ".\\" || dir == ".") return root;
    std::string f = root + dir;
    AppendBackslashStr(f);
    return f;
}

// ---- site selection dialog ----

TZUSHLDlgClient::TZUSHLDlgClient(qrx::Hwnd parent, std::string& root, std::string& siteDir)
    : qrx::Dialog(parent, 2000, kEngineResModule), callerRoot_(root), callerDir_(siteDir), root_(root), dir_(siteDir) {
    // ListSites and SiteFolderOf join names directly to the root, so it must end in a backslash
    // before SetupWindow lists anything.
    AppendBackslashStr(root_);
}

void TZUSHLDlgClient::SetupWindow() {
    qrx::Dialog::SetupWindow();
    SetCaption(SelectCaption());
    SetItemText(ID_ROOT, root_);
    Rebuild(true);
}

int TZUSHLDlgClient::SelectedSite() const {
    auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST);
    const int row = list ? list->GetSelIndex() : -1;
    if (row < 0) return -1;
    // The item data is an index into sites_. The range check keeps a bad value from being used as
    // one; callers then see -1, as with no selection.
    const auto index = list->GetItemData(row);
    return index >= 0 && size_t(index) < sites_.size() ? int(index) : -1;
}

void TZUSHLDlgClient::Rebuild(bool selectCurrent) {
    sites_ = ListSites(root_, " ");
    auto* list = ItemAs<qrx::ListBoxControl>(ID_LIST);
    if (!list) return;
    list->ClearList();
    // The first row is the fallback when the current directory is not in the list, for example
    // after its site was deleted.
    int select = 0;
    bool found = false;
    for (size_t i = 0; i < sites_.size(); ++i) {
        const int row = list->AddString(NameForRow(sites_[i].name));
        // Ties the row to its site by index, because the row text cannot: NameForRow has changed
        // its line breaks, and two sites may share a name.
        list->SetItemData(row, std::intptr_t(i));
        const std::string& d = sites_[i].dir;
        // The listing calls the root's own site " ", while dir_ may hold "" from the caller or "."
        // from NewSite.
        const bool same = qrx::EqualsNoCase(d, dir_) || (d == " " && (dir_.empty() || dir_ == "."));
        if (selectCurrent && !found && same) {
            select = row;
            found = true;
        }
    }
    list->SetSelIndex(sites_.empty() ? -1 : select);
    // Setting a list box selection from code sends no LBN_SELCHANGE, so the texts, buttons, dir_
    // and name_ are brought up to date here.
    UpdateSelection();
}

void TZUSHLDlgClient::UpdateSelection() {
    const int i = SelectedSite();
    for (int id : {int(qrx::IDOK), int(ID_DELETE), int(ID_RENAME)}) qrx::EnableWindow(ItemHandle(id), i >= 0);
    // dir_ and name_ keep their last values here. The rename button, whose command uses them, is
    // disabled, and CmOk and DeleteSite check the selection themselves.
    if (i < 0) {
        SetItemText(ID_DIRNAME, "");
        SetItemText(ID_NAME, "");
        return;
    }
    dir_ = sites_[size_t(i)].dir;
    name_ = sites_[size_t(i)].name;
    SetItemText(ID_DIRNAME, dir_);
    SetItemText(ID_NAME, NameForEdit(name_));
}

bool TZUSHLDlgClient::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_LIST) {
        if (notify == qrx::LBN_SELCHANGE)
            UpdateSelection();
        else if (notify == qrx::LBN_DBLCLK)
            CmOk();
        return true;
    }
    if (notify == qrx::BN_CLICKED) {
        switch (id) {
            case ID_ROOT_CHANGE:
                ChangeRoot();
                return true;
            case ID_NEW:
                NewSite();
                return true;
            case ID_DELETE:
                DeleteSite();
                return true;
            case ID_RENAME:
                NewName();
                return true;
            case ID_HELP:
                return true;
            default:
                break;
        }
    }
    return qrx::Dialog::OnCommand(id, notify, ctl);
}

void TZUSHLDlgClient::CmOk() {
    const int i = SelectedSite();
    if (i < 0) return;
    callerRoot_ = root_;
    const std::string& d = sites_[size_t(i)].dir;
    // The blank is a mark of the listing only; the caller gets an empty directory for the site in
    // the root.
    callerDir_ = d == " " ? std::string() : d;
    EndDialog(qrx::IDOK);
}

void TZUSHLDlgClient::ChangeRoot() {
    std::string path = root_;
    if (!ChooseFolder(Handle(), path, nullptr)) return;
    root_ = path;
    SetItemText(ID_ROOT, root_);
    // dir_ belonged to the old root, so it is not looked for; the first site of the new root is
    // selected and replaces it.
    Rebuild(false);
}

void TZUSHLDlgClient::NewSite() {
    std::string name, dir;
    NewGenbaDlg dlg(Handle(), root_, name, dir, 0);
    if (dlg.Execute() != qrx::IDOK) return;
    // The dialog returns "GD0001\" or ".\", but the list holds directories without a backslash.
    // Stripping gives "GD0001" or ".", which Rebuild can match.
    StripBackslashStr(dir);
    dir_ = dir;
    Rebuild(true);
}

void TZUSHLDlgClient::NewName() {
    std::string name = name_;
    std::string dir = dir_ == " " ? std::string() : dir_;
    NewGenbaDlg dlg(Handle(), root_, name, dir, 1);
    if (dlg.Execute() != qrx::IDOK) return;
    // The directory is unchanged, so Rebuild finds the same site again and shows the new name as
    // read from its file.
    Rebuild(true);
}

void TZUSHLDlgClient::DeleteSite() {
    const int i = SelectedSite();
    if (i < 0) return;
    const std::string dir = sites_[size_t(i)].dir;
    const std::string name = sites_[size_t(i)].name;
    const std::string folder = SiteFolderOf(root_, dir);
    // The lock comes first because PruneUpdateLists works through the slot that holds it.
    if (AcquireSiteLock(Handle(), 1, folder.c_str()) != 0) return;
    // Not only a count of pending lists refuses the deletion but also -1, when the list file could
    // not be read or written: then nobody can tell whether the site is in use.
    if (PruneUpdateLists(1) != 0) {
        ReleaseSiteLock(1);
        qrx::ShowMessageBox(Handle(), qrx::SJ("この現場は、他のユーザが使用中のため\n削除することが出来ません．"),
                            SelectCaption(), qrx::MB_OK);
        return;
    }
    char ask[512];
    std::snprintf(ask, sizeof ask, qrx::SJ("工事現場|「%s」|を削除します").c_str(), NameForRow(name).c_str());
    if (qrx::ShowMessageBox(Handle(), ask, qrx::SJ("現場削除"), qrx::MB_OKCANCEL) != qrx::IDOK) {
        ReleaseSiteLock(1);
        return;
    }
    // Never through another's link at the site folder's name; a link at a
    // file's name goes as a link.
    for (const char* pattern : {"*.KYX", "*.KSX", "*.KFX", "*.KFM", "*.KGG"})
        for (const qrx::FindEntry& fe : qrx::FindFiles(folder + pattern))
            if (!fe.isDirectory) qrx::DeleteFileForCleanup(folder + fe.name);
    // Must come before the folder is removed: the locked list file lies in that folder, and the
    // release closes it and deletes it when no update list is pending. For the site in the root
    // only the files go and the folder stays.
    ReleaseSiteLock(1);
    // By its full path: the process's current folder is never moved.
    if (folder != root_) {
        std::string f = folder;
        StripBackslashStr(f);
        qrx::RemoveFolder(f);
    }
    Rebuild(true);
}

// ---- new-site dialog ----

NewGenbaDlg::NewGenbaDlg(qrx::Hwnd parent, const std::string& root, std::string& name, std::string& dir, int mode)
    : qrx::Dialog(parent, 2004, kEngineResModule), root_(root), name_(name), dir_(dir), mode_(mode) {
    AppendBackslashStr(root_);
    new qrx::EditControl(this, ID_NAME, 256);
    new qrx::EditControl(this, ID_DIR, 511);
}

void NewGenbaDlg::SetupWindow() {
    qrx::Dialog::SetupWindow();
    if (mode_ == 0) {
        SetCaption(NewCaption());
        SetItemText(ID_NAME, "");
        std::string def;
        // With no free name the field starts empty, which OkNewSite takes as the root itself.
        SetItemText(ID_DIR, MakeDefaultSiteDirName(root_, def) ? def : std::string());
    } else {
        SetCaption(qrx::SJ("現場名称変更"));
        SetItemText(ID_DIR, dir_);
        if (auto* e = ItemAs<qrx::EditControl>(ID_DIR)) e->SetReadOnly(true);
        SetItemText(ID_NAME, NameForEdit(name_));
    }
    qrx::EnableWindow(ItemHandle(qrx::IDOK), !GetItemText(ID_NAME).empty());
}

bool NewGenbaDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if ((id == ID_NAME || id == ID_DIR) && notify == qrx::EN_CHANGE) {
        // Only the name decides whether OK is enabled; an empty directory is a valid entry.
        qrx::EnableWindow(ItemHandle(qrx::IDOK), !GetItemText(ID_NAME).empty());
        return true;
    }
    if (id == ID_HELP && notify == qrx::BN_CLICKED) {
        ShowHelpContext(Handle(), mode_ == 0 ? 101 : 102);
        return true;
    }
    return qrx::Dialog::OnCommand(id, notify, ctl);
}

std::string NewGenbaDlg::TypedName() const {
    std::string name = GetItemText(ID_NAME);
    // The cut comes before packing, so a typed CR LF still counts 2 bytes: 250 letters with two
    // line breaks make 254 and fit, though only 252 are stored.
    name.resize(qrx::SafeCutLength(name, kSiteNameMax));
    return name;
}

void NewGenbaDlg::CmOk() {
    if (GetItemText(ID_NAME).empty()) return;
    if (mode_ == 0)
        OkNewSite();
    else
        OkNewName();
}

void NewGenbaDlg::OkNewSite() {
    const std::string name = TypedName();
    std::string dir = GetItemText(ID_DIR);
    dir.resize(qrx::SafeCutLength(dir, 259));
    auto refuse = [this] {
        qrx::ShowMessageBox(Handle(), qrx::SJ("ディレクトリ名が正しくありません"), NewCaption(), qrx::MB_OK);
    };
    if (!IsValidSiteDirName(dir)) return refuse();
    if (dir.empty()) dir = ".\\";
    const std::string folder = SiteFolderOf(root_, dir);
    // The folder has to exist before the lock is taken, since the list file to be locked lies in
    // it. An existing folder is accepted; whether it already holds a site is checked under the
    // lock.
    if (folder != root_) {
        std::string f = folder;
        StripBackslashStr(f);
        // A folder the file system refuses is told at once; waiting for its
        // lock would never end.
        if (!qrx::CreateFolder(f) && !qrx::DirectoryExists(f)) return refuse();
    }
    if (AcquireSiteLock(Handle(), 1, folder.c_str()) != 0) return;
    // Checked while the lock is held, so that two of the engine's processes cannot both find the
    // folder free and then both write a site file.
    if (qrx::FileExists(folder + "GENBA.KYX")) {
        ReleaseSiteLock(1);
        qrx::ShowMessageBox(
            Handle(), qrx::SJ("指定のディレクトリには、他の現場が存在します。\n別のディレクトリを指定して下さい。"),
            NewCaption(), qrx::MB_OK);
        return;
    }
    const bool written = WriteSiteFile(folder, name);
    // Released before any message box opens; otherwise others would wait for the site until the
    // user answers.
    ReleaseSiteLock(1);
    if (!written) {
        qrx::ShowMessageBox(Handle(), qrx::SJ("ﾌｧｲﾙ作成ｴﾗｰ"), NewCaption(), qrx::MB_OK);
        return;
    }
    // Reached only after a successful write. On each failure above the dialog stays open and the
    // creator's strings are unchanged. The name is handed back packed, the same form the file
    // holds.
    name_ = PackSiteName(name);
    dir_ = dir;
    AppendBackslashStr(dir_);
    EndDialog(qrx::IDOK);
}

void NewGenbaDlg::OkNewName() {
    const std::string name = TypedName();
    // dir_ is the directory the creator passed in, not the text of the read-only field; empty
    // means the site in the root. It is never changed in this mode.
    const std::string folder = SiteFolderOf(root_, dir_);
    if (AcquireSiteLock(Handle(), 1, folder.c_str()) != 0) return;
    const bool written = WriteSiteFile(folder, name);
    ReleaseSiteLock(1);
    if (!written) {
        qrx::ShowMessageBox(Handle(), qrx::SJ("ﾌｧｲﾙ作成ｴﾗｰ"), qrx::SJ("現場名称変更"), qrx::MB_OK);
        return;
    }
    name_ = PackSiteName(name);
    EndDialog(qrx::IDOK);
}
