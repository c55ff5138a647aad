/*
 * Sends a list of files and folder trees to a folder on the server, one form post per folder made
 * or file sent. CallbackMultiUp is the entry: it splits the path list, takes the session's fields
 * from the engine and runs the dialog. Measure asks the server for the target's level and the
 * depth limit, then adds up the trees in scan_; Transfer walks the same paths again and sends
 * them. Measure has to come first, because Transfer works with the level, depth limit and progress
 * range it leaves behind. Both walks list folders through FolderEntries and apply the same depth
 * test, so they skip the same entries.
 */
#include "host/upload/multi_upload.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/save_to_server.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "host/upload/upload_dialog_p.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

// A file or folder of a tree, with its Linux path: the path of a name in a
// large folder is found once, not by a search of the folder per name.
struct TreeEntry {
    std::string name;  // CP932
    std::string real;  // Linux path
    bool isFolder = false;
    // A double, so sums of sizes can pass the 32-bit range; whole bytes stay exact up to 2^53.
    double size = 0;
};

// The entry at a Windows path; false when it is gone or is no file or folder.
bool Inspect(const std::string& winPath, const std::string& name, TreeEntry& e) {
    e.name = name;
    e.real = qrx::ToLinuxPath(winPath);
    struct stat st;
    if (!qrx::StatWalked(e.real, st)) return false;
    e.isFolder = S_ISDIR(st.st_mode);
    e.size = static_cast<double>(st.st_size);
    return e.isFolder || S_ISREG(st.st_mode);
}

// The folder's entries except names beginning with "." and links: a tree
// never reaches outside itself or loops.
std::vector<TreeEntry> FolderEntries(const std::string& winFolder, const std::string& realFolder) {
    std::vector<TreeEntry> out;
    for (const qrx::FindEntry& f : qrx::FindFiles(winFolder + "\\*.*")) {
        if (f.name.empty() || f.name[0] == '.') continue;
        TreeEntry e;
        e.name = f.name;
        e.real = realFolder + "/" + qrx::Cp932ToUtf8(f.name);
        struct stat st;
        // With LastLink::Keep the result describes a link itself and not its target; without it
        // S_ISLNK could not recognise one.
        if (!qrx::StatWalked(e.real, st, qrx::LastLink::Keep) || S_ISLNK(st.st_mode)) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        e.isFolder = S_ISDIR(st.st_mode);
        e.size = static_cast<double>(st.st_size);
        out.push_back(std::move(e));
    }
    return out;
}

// Returns the deepest depth reached, or -2 as soon as a limit is passed, which ends the whole
// scan. depth counts from the scanned entry, level from the server's root side and is what the
// limit applies to. A folder a at depth 0 holding a folder b with one file gives 2: the file is
// visited at depth 2, and b and a hand that up.
int ScanEntry(const TreeEntry& e, const std::string& folder, int depth, UploadScan& scan, int level) {
    if (e.isFolder) {
        // A folder at the limit is neither counted nor entered and is not an error. With lvlMax 7
        // and a start level of 5, folders at levels 5 and 6 are taken and one at 7 is left out.
        // UploadTree makes the same test; change both together, or the totals no longer match what
        // is sent.
        if (level >= scan.lvlMax) {
            scan.depthExceeded = true;
            return 0;
        }
        // Counted before the test, so on -2 the counter stands above its limit. Measure relies on
        // that to tell which limit was passed; the file and byte totals below work the same way.
        if (++scan.folders > kUploadMaxFolders) return -2;
        std::string path = folder + "\\" + e.name;
        std::vector<TreeEntry> entries = FolderEntries(path, e.real);
        if (entries.empty()) return depth + 1;
        int deepest = depth + 1;
        for (const TreeEntry& c : entries) {
            int r = ScanEntry(c, path, depth + 1, scan, level + 1);
            if (r == -2) return -2;
            if (r > deepest) deepest = r;
        }
        return deepest;
    }
    scan.bytes += e.size;
    ++scan.files;
    if (scan.bytes > kUploadMaxBytes || scan.files > kUploadMaxFiles) return -2;
    return depth;
}

// The default stands in only for an empty text; a text that does not start with a number gives 0
// through atoi.
int NumberOf(const std::string& text, int empty) {
    if (text.empty()) return empty;
    return std::atoi(text.c_str());
}

// The fields every request to the server's folder functions starts with.
std::string CalcCallForm(const UploadServerInfo& server, const char* function, const std::string& levelId) {
    std::string form;
    AppendFormField(form, "SID", server.sid);
    AppendFormField(form, "GID", server.gid);
    AppendFormField(form, "UID", server.uid);
    AppendFormField(form, "CMD", "CALCCALL");
    AppendFormField(form, "DATA", "PLANDEX.DLL");
    AppendFormField(form, "CSVFNC", function);
    AppendFormField(form, "LVLID", levelId);
    return form;
}

// A reply that is not a status reply is told to the user as a network error.
bool StatusOrError(qrx::Hwnd owner, const std::string& reply) {
    if (reply.compare(0, 6, "STATUS") == 0) return true;
    qrx::ShowMessageBox(owner, qrx::SJ("インターネットエラー"), AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    return false;
}

}  // namespace

// The list is a run of zero-terminated strings closed by an empty one: "a\0b\0\0" gives a and b.
// The closing empty string is required, since the loop has no other end. Null gives an empty list.
std::vector<std::string> SplitPathList(const char* paths) {
    std::vector<std::string> out;
    if (!paths) return out;
    for (const char* p = paths; *p; p += std::strlen(p) + 1) out.emplace_back(p);
    return out;
}

// Splits at the last real backslash: "C:\a\b.txt" gives "C:\a" and "b.txt", while "C:\" gives "C:"
// and an empty name, which callers have to test for. Without a backslash both parts are cleared
// and the result is -1.
int SplitFolderAndName(const std::string& path, std::string& folder, std::string& name) {
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // The second byte of a CP932 character can be 0x5C, the code of the backslash, as in 表
        // (0x95 0x5C). Both bytes are stepped over together, or such a name would be cut in the
        // middle of a character.
        if (qrx::IsLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '\\') last = static_cast<std::ptrdiff_t>(i);
    }
    if (last < 0) {
        folder.clear();
        name.clear();
        return -1;
    }
    folder = path.substr(0, static_cast<std::size_t>(last));
    name = path.substr(static_cast<std::size_t>(last) + 1);
    return 0;
}

// Returns the sum of the file sizes and fills names with files and folders alike; folders add
// nothing to the sum, and their contents are not visited.
double ListFolderFiles(const std::string& pattern, std::vector<std::string>& names) {
    names.clear();
    std::string folder, ignored;
    SplitFolderAndName(pattern, folder, ignored);
    const std::string real = qrx::ToLinuxPath(folder);
    double total = 0;
    for (const qrx::FindEntry& e : qrx::FindFiles(pattern)) {
        if (e.name.empty() || e.name[0] == '.') continue;
        // Links are not followed: a tree never reaches outside itself or loops.
        struct stat st;
        if (!qrx::StatWalked(real + "/" + qrx::Cp932ToUtf8(e.name), st, qrx::LastLink::Keep) || S_ISLNK(st.st_mode))
            continue;
        names.push_back(e.name);
        if (!e.isDirectory) total += static_cast<double>(e.size);
    }
    return total;
}

// The units change at uneven points: GB starts only at 2 GB, so 1.5 GB reads "1536.00 MB", and KB
// loses its decimals from 100 KB on. 1536 bytes read "1.50 KB" and 204800 read "200 KB".
std::string FormatByteSize(double x) {
    char buf[64];
    if (x >= 2147483648.0)
        std::snprintf(buf, sizeof buf, "%.2f GB", x / 1073741824.0);
    else if (x == 0)
        std::snprintf(buf, sizeof buf, "0 KB");
    else if (x < 1024)
        std::snprintf(buf, sizeof buf, "%.0f byte", x);
    else if (x < 102400)
        std::snprintf(buf, sizeof buf, "%.2f KB", x / 1024);
    else if (x < 1048576)
        std::snprintf(buf, sizeof buf, "%.0f KB", x / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.2f MB", x / 1048576.0);
    return buf;
}

// Adds to scan without resetting it, so several paths can share one total; the caller clears it
// beforehand. A path that is gone adds nothing and is not an error here, whereas UploadTree fails
// on it.
int ScanUploadTree(const std::string& folder, const std::string& name, int depth, UploadScan& scan, int level) {
    TreeEntry e;
    if (!Inspect(folder + "\\" + name, name, e)) return depth;
    return ScanEntry(e, folder, depth, scan, level);
}

CFileUploadDlg::CFileUploadDlg(qrx::Hwnd parent, const UploadServerInfo& server, const std::string& targetId,
                               std::vector<std::string> paths)
    : parent_(parent), server_(server), targetId_(targetId), paths_(std::move(paths)) {}

CFileUploadDlg::~CFileUploadDlg() = default;

// Also stores the depth limit in scan_.lvlMax, 7 when the reply names none. A result of -1 covers
// both a reply without a status and one without DRLVL. No box is shown; Measure turns the result
// into its status text.
int CFileUploadDlg::GetDirLevel(const std::string& id, std::string& writeAttr) {
    std::string form = CalcCallForm(server_, "GETDRLVL", id);
    std::string reply;
    PostForm(server_.rcv, form, reply, nullptr);
    if (reply.compare(0, 6, "STATUS") != 0) return -1;
    std::string v;
    GetReplyValue(reply, "WRTATTR", writeAttr);
    v.clear();
    GetReplyValue(reply, "LVLMAX", v);
    scan_.lvlMax = NumberOf(v, 7);
    v.clear();
    GetReplyValue(reply, "DRLVL", v);
    return NumberOf(v, -1);
}

// The new folder's id has to be positive. A missing, zero or negative NEWID becomes -1, so
// UploadTree cannot go on to fill a folder that has no id.
int CFileUploadDlg::MakeServerDir(const std::string& parentId, const std::string& folder, const std::string& name) {
    (void)folder;
    std::string form = CalcCallForm(server_, "MAKEDIR", parentId);
    AppendFormField(form, "DIRNAME", name);
    std::string reply;
    PostForm(server_.rcv, form, reply, nullptr);
    if (!StatusOrError(WindowHandle(), reply)) return -1;
    std::string v;
    GetReplyValue(reply, "NEWID", v);
    int id = NumberOf(v, -1);
    return id > 0 ? id : -1;
}

int CFileUploadDlg::MakeServerFile(const std::string& id, const std::string& folder, const std::string& name) {
    std::string form = CalcCallForm(server_, "MAKEFILE", id);
    AppendFormField(form, "FILENAME", name);
    std::string reply;
    std::string path = folder + "\\" + name;
    PostForm(server_.rcv, form, reply, path.c_str());
    if (!StatusOrError(WindowHandle(), reply)) return -1;
    return 0;
}

// Returns 0 to go on, -1 for an abort and -2 for a failed branch. id is the server folder that
// receives the entry; the id returned for a new folder becomes the target of its children, so a
// folder must be made before anything in it is sent.
int CFileUploadDlg::UploadTree(const std::string& id, const std::string& folder, const std::string& name, int& count,
                               double& bytes, int level) {
    std::string path = folder + "\\" + name;
    TreeEntry e;
    // A file that went away since the measuring fails its branch.
    if (!Inspect(path, name, e)) return -2;
    if (e.isFolder) {
        if (level >= scan_.lvlMax) return 0;
        int newId = MakeServerDir(id, folder, name);
        if (newId <= 0) return -2;
        for (const TreeEntry& c : FolderEntries(path, e.real)) {
            int r = UploadTree(std::to_string(newId), path, c.name, count, bytes, level + 1);
            // The first result other than 0 leaves the loop, so entries after a failed one in the
            // same folder are not sent, and the code travels up unchanged to Transfer.
            if (r != 0) return r;
        }
    } else {
        if (MakeServerFile(id, folder, name) < 0) return -2;
        bytes += e.size;
        ++count;
        ShowTransferProgress(count, bytes);
        if (afterFileForTest) afterFileForTest(*this);
    }
    // Messages are handled after each entry that went through, which is where an abort takes
    // effect, between files and not within one. Entries already sent are not taken back here.
    return PumpMessages() ? -1 : 0;
}

bool CFileUploadDlg::Measure() {
    error_ = false;
    status_.clear();
    std::string attr;
    // Has to run before the scan, because it sets the scan_.lvlMax that ScanEntry compares with.
    // The resets below leave that field alone for the same reason.
    level_ = GetDirLevel(targetId_, attr);
    writeAttr_ = attr;
    if (level_ < 0) {
        status_ = qrx::SJ("サーバとの通信に異常が発生しました");
        error_ = true;
        return false;
    }
    scan_.depthExceeded = false;
    scan_.files = scan_.folders = 0;
    scan_.bytes = 0;
    char buf[256];
    for (const std::string& p : paths_) {
        std::string folder, name;
        // A path that does not split names nothing (not the drive's root).
        if (SplitFolderAndName(p, folder, name) != 0 || name.empty()) continue;
        // The totals run on over all the paths, so the limits apply to the upload as a whole and
        // not to each path.
        if (ScanUploadTree(folder, name, 0, scan_, level_) != -2) continue;
        if (scan_.folders > kUploadMaxFolders)
            std::snprintf(buf, sizeof buf, qrx::SJ("指定フォルダ数が最大(%d 個)を越えました").c_str(),
                          kUploadMaxFolders);
        else if (scan_.files > kUploadMaxFiles)
            std::snprintf(buf, sizeof buf, qrx::SJ("指定ファイル数が最大(%d 個)を越えました").c_str(), kUploadMaxFiles);
        else
            std::snprintf(buf, sizeof buf, qrx::SJ("指定ファイルサイズが最大(%s)を越えました").c_str(),
                          FormatByteSize(kUploadMaxBytes).c_str());
        status_ = buf;
        error_ = true;
        return false;
    }
    std::string size = FormatByteSize(scan_.bytes);
    if (scan_.folders > 0) {
        // The write attribute matters only once a folder was counted; plain files go ahead without
        // it.
        if (writeAttr_ != "1") {
            status_ = qrx::SJ("フォルダの転送は禁止されています");
            error_ = true;
        } else {
            std::snprintf(buf, sizeof buf, qrx::SJ("%d 個 (%s) のファイルを転送します (フォルダ:%d 個)").c_str(),
                          scan_.files, size.c_str(), scan_.folders);
            status_ = buf;
        }
    } else if (scan_.files > 0) {
        std::snprintf(buf, sizeof buf, qrx::SJ("%d 個 (%s) のファイルを転送します").c_str(), scan_.files, size.c_str());
        status_ = buf;
    } else {
        status_ = qrx::SJ("ファイルの転送はできません");
        error_ = true;
    }
    totalBytes_ = scan_.bytes;
    // The progress range is an int, which cannot hold 2147483648 or more. From there on it counts
    // in MB: 3 GB becomes a range of 3072.
    bigRange_ = totalBytes_ >= 2147483648.0;
    progressMax_ = static_cast<int>(bigRange_ ? totalBytes_ / 1048576.0 : totalBytes_);
    return !error_;
}

// Skips the same unusable paths as Measure. After a failed path the remaining ones are still
// tried, and the failure is remembered for the result: -2 if a path failed, -1 at once on an
// abort, 0 when all went through.
int CFileUploadDlg::Transfer() {
    abort_ = false;
    failed_ = false;
    int count = 0;
    double bytes = 0;
    progressPos_ = 0;
    for (const std::string& p : paths_) {
        std::string folder, name;
        if (SplitFolderAndName(p, folder, name) != 0 || name.empty()) continue;
        int r = UploadTree(targetId_, folder, name, count, bytes, level_);
        // An abort stops everything; a failed branch stops only that branch.
        if (r == -1) return -1;
        if (r == -2) failed_ = true;
    }
    return failed_ ? -2 : 0;
}

void CFileUploadDlg::ShowTransferProgress(int count, double bytes) {
    char buf[256];
    std::snprintf(buf, sizeof buf, qrx::SJ("%d 個 (%s) のファイルを転送中").c_str(), count,
                  FormatByteSize(bytes).c_str());
    countText_ = buf;
    // Uses the unit chosen in Measure, so position and range agree. A file that grew after the
    // measuring can carry the sum past the range, hence the cap below.
    progressPos_ = static_cast<int>(bigRange_ ? bytes / 1048576.0 : bytes);
    if (progressPos_ > progressMax_) progressPos_ = progressMax_;
    UpdateProgressControls();
}

extern "C" int CallbackMultiUp(const char* paths) {
    std::vector<std::string> list = SplitPathList(paths);
    // Filled with zeros, so the length found below is 0 when the engine offers no GetSvrInfo; the
    // first key is then reported as missing. The resize cuts the buffer back to the text itself.
    std::string info(2048, '\0');
    if (Qelto().GetSvrInfo) Qelto().GetSvrInfo(info.data());
    info.resize(std::strlen(info.c_str()));
    CParamList params;
    params.Parse(info);
    UploadServerInfo server;
    // Checked in this order, and the first empty one is named in the message and ends the call, so
    // the server address is reported before the ids.
    const std::pair<const char*, std::string*> keys[] = {
        {"WQD_RCV", &server.rcv}, {"SID", &server.sid}, {"GID", &server.gid}, {"UID", &server.uid}};
    for (const auto& [key, value] : keys) {
        *value = params.GetValue(key);
        if (value->empty()) {
            std::string text = qrx::SJ("システムパラメタ異常のため実行できません(ERROR:") + key + ")";
            qrx::ShowMessageBox(HostFrameWindow, text, qrx::SJ("ファイルアップロード"),
                                qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            return -1;
        }
    }
    std::string target = params.GetValue("TGTDIR");
    if (target.empty()) return -1;
    // Reduces the folder id to a plain number: "007" becomes "7", and a text without a leading
    // number becomes "0".
    target = std::to_string(std::atoi(target.c_str()));
    CFileUploadDlg dlg(HostFrameWindow, server, target, std::move(list));
    // A failed or aborted transfer keeps the edit open: the user can retry.
    if (!dlg.Execute()) return -1;
    // Already set while SaveToServer runs. It stays set when that returns 0 and is dropped on any
    // other result; the return value is 0 either way, because the upload itself has succeeded.
    UploadBusy = true;
    if (SaveToServer(HostFrameWindow, 1) != 0) UploadBusy = false;
    return 0;
}
