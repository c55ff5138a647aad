#include "host/clip/web_clip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/browser.h"
#include "host/doc/save_to_server.h"
#include "host/net/param_list.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/ui/dialog.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

constexpr uint16_t kServerInfoTag = 0x1001;
// The server information is a few lines; more than this is not kept.
constexpr uint32_t kMaxServerInfo = 64 * 1024;

std::string g_folderForTest;

void Say(qrx::Hwnd owner, const char* text, const std::string& caption, unsigned style = qrx::MB_OK) {
    qrx::ShowMessageBox(owner, qrx::SJ(text), caption, style);
}

std::string ServerInfoText() {
    std::string info(2048, '\0');
    if (Qelto().GetSvrInfo) Qelto().GetSvrInfo(info.data());
    info.resize(std::strlen(info.c_str()));
    return info;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    int fd_;
};

bool ReadExact(int fd, void* buf, std::size_t n) { return qrx::FileRead(fd, buf, n) == static_cast<long>(n); }
bool WriteExact(int fd, const void* buf, std::size_t n) { return qrx::FileWrite(fd, buf, n) == static_cast<long>(n); }

// The working folder this process made, known by what it is: a folder put
// at its name later is no folder of this process's.
struct MadeFolder {
    std::string linux, win;
    dev_t dev = 0;
    ino_t ino = 0;
};
MadeFolder& Made() {
    static MadeFolder made;
    return made;
}
bool StillMade(const MadeFolder& f) {
    struct stat st;
    return !f.linux.empty() && qrx::StatWalked(f.linux, st, qrx::LastLink::Keep) && S_ISDIR(st.st_mode) &&
           st.st_dev == f.dev && st.st_ino == f.ino;
}

}  // namespace

void RemoveWebClipFolder() {
    if (!g_folderForTest.empty()) return;
    MadeFolder& f = Made();
    // Only the folder made here, and never through a link at its name.
    if (StillMade(f) && qrx::EmptyAndRemoveOwnFolder(f.linux)) qrx::ReleaseWorkFileAt(f.linux);
    f = MadeFolder();
}

std::string WebClipFolder() {
    if (!g_folderForTest.empty()) return g_folderForTest;
    MadeFolder& f = Made();
    if (StillMade(f)) return f.win;
    // One folder per process, only the user's, made here and now under a
    // name nothing else has: no other process or user can put a file or
    // link in place of the work files, and a folder already at the name
    // (another program's, or a link) is neither used nor emptied. Listed as
    // it is made, so its files go with it when a process is killed in the
    // middle of a clip.
    f = MadeFolder();
    std::string linux;
    const int fd = qrx::NewWorkFolder("WQDC", linux);
    if (fd < 0) return {};
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) {
        if (qrx::EmptyAndRemoveOwnFolder(linux)) qrx::ReleaseWorkFileAt(linux);
        return {};
    }
    f.linux = linux;
    f.win = qrx::TempFolder() + linux.substr(linux.rfind('/') + 1);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    return f.win;
}

std::string WebClipPath() { return qrx::TempFolder() + "wqdclip.tmp"; }

std::string WebClipWorkPath() {
    std::string folder = WebClipFolder();
    return folder.empty() ? std::string() : folder + "\\wqdcwrk.tmp";
}

void SetWebClipFolderForTest(const std::string& winFolder) { g_folderForTest = winFolder; }

int StripServerInfoRecord(const std::string& source, const std::string& destination, std::string& serverInfo) {
    serverInfo.clear();
    Fd in(qrx::FileOpen(source, qrx::kOpenRead));
    if (in.get() < 0) return 1;
    if (destination.empty()) return 2;
    std::string dst = qrx::ToLinuxPath(destination);
    qrx::UnlinkWalked(dst);
    Fd out(qrx::OpenWalked(dst, qrx::LastLink::Keep, O_WRONLY | O_CREAT | O_EXCL));
    if (out.get() < 0) return 2;
    auto fail = [&](int code) {
        out.Close();
        qrx::UnlinkWalked(dst);
        return code;
    };
    int64_t size = qrx::FileSize(in.get());
    if (size < 4) return fail(3);
    unsigned char header[4];
    if (!ReadExact(in.get(), header, 4)) return fail(3);
    if (!WriteExact(out.get(), header, 4)) return fail(2);
    int64_t pos = 4;
    std::vector<char> buf(1 << 16);
    while (pos < size) {
        unsigned char rec[8];
        // Every record is checked against what the file holds before any
        // of it is written: a damaged clip sends nothing.
        if (size - pos < 8 || !ReadExact(in.get(), rec, 8)) return fail(3);
        pos += 8;
        uint16_t tag = static_cast<uint16_t>(rec[0] | (rec[1] << 8));
        uint32_t len = static_cast<uint32_t>(rec[4]) | (static_cast<uint32_t>(rec[5]) << 8) |
                       (static_cast<uint32_t>(rec[6]) << 16) | (static_cast<uint32_t>(rec[7]) << 24);
        if (static_cast<int64_t>(len) > size - pos) return fail(3);
        bool keep = tag != kServerInfoTag;
        if (keep && !WriteExact(out.get(), rec, 8)) return fail(2);
        uint32_t left = len;
        std::string info;
        while (left > 0) {
            std::size_t n = left < buf.size() ? left : buf.size();
            if (!ReadExact(in.get(), buf.data(), n)) return fail(3);
            if (keep) {
                if (!WriteExact(out.get(), buf.data(), n)) return fail(2);
            } else if (info.size() < kMaxServerInfo) {
                info.append(buf.data(), n < kMaxServerInfo - info.size() ? n : kMaxServerInfo - info.size());
            }
            left -= static_cast<uint32_t>(n);
        }
        pos += len;
        if (!keep) serverInfo = info.substr(0, info.find('\0'));
    }
    if (!out.Close()) return fail(2);
    return 0;
}

int RunWebPasteDialog(qrx::Hwnd owner) {
    class PasteDlg : public qrx::Dialog {
    public:
        explicit PasteDlg(qrx::Hwnd owner) : Dialog(owner, 151, "qrxweb") {}
        int choice = 0;

    protected:
        void SetupWindow() override {
            Dialog::SetupWindow();
            CheckRadioButton(1019, 1021, 1019 + choice);
        }
        bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override {
            if (id == 1) {
                for (int i = 0; i < 3; ++i)
                    if (IsButtonChecked(1019 + i)) choice = i;
            }
            return Dialog::OnCommand(id, notify, ctl);
        }
    };
    PasteDlg dlg(owner);
    if (dlg.Execute() != 1) return -1;
    return dlg.choice;
}

void UploadClipFile(qrx::Hwnd owner, const std::string& path) {
    CParamList info;
    info.Parse(ServerInfoText());
    std::string address = info.Take("WQD_RCV");
    std::string rurl = info.Take("RURL");
    std::string sid = info.Take("SID");
    info.RemoveStarred();
    std::string query = info.ToQuery();
    if (address.empty()) {
        Say(owner, "WQDファイルの転送先が設定されていません", "QRXWEB");
        return;
    }
    std::string folder = WebClipFolder();
    std::string package = folder.empty() ? std::string() : folder + "\\qrxwrk.wqd";
    if (!package.empty()) qrx::DeleteFileAt(package);
    std::vector<char> name(package.begin(), package.end());
    name.resize(260, '\0');
    if (package.empty() || !Qelto().MakeFile || Qelto().MakeFile(name.data(), 0) != 0) {
        if (!package.empty()) qrx::DeleteFileAt(package);
        Say(owner, "WQDファイルの作成に失敗しました", "QRXVIEW");
        return;
    }
    CParamList reply;
    if (SendWqdFile(path, address, reply, sid) != 0) {
        qrx::DeleteFileAt(path);
        Say(owner, "WQDファイルの転送に失敗しました", "QRXVIEW");
        return;
    }
    qrx::DeleteFileAt(path);
    std::string storedName = reply.GetValue("WQDFNAME");
    std::string target = !rurl.empty() ? rurl : reply.GetValue("WQD_REDIRECT");
    // Only a web address is opened: the reply could name a local program.
    if (target.empty() || storedName.empty() || !IsWebAddress(target)) {
        Say(owner, "リダイレクトアドレスが異常です", "QRXVIEW");
        return;
    }
    LeavingPage = true;
    NavigateBrowser(owner, NextPageAddress(target, storedName, query), std::string());
}

void ProcessWebClip(qrx::Hwnd owner) {
    CParamList info;
    info.Parse(ServerInfoText());
    std::string what = info.GetValue("WQDCLIP");
    const std::string& caption = AppTitle();
    std::string clip = WebClipPath();
    if (what == "COPY") {
        // A complete new clip replaces the old one, or the old one stays;
        // every program's clip is this one file, so it is replaced under
        // its lock through a work file of this process's own.
        qrx::FileRewriteLock hold;
        int src = hold.Take(clip) ? qrx::FileOpen(DocTempPath, qrx::kOpenRead) : -1;
        std::string fresh;
        bool ok = false;
        if (src >= 0) {
            int dst = hold.NewWorkFile(fresh);
            if (dst >= 0) {
                std::vector<char> buf(1 << 16);
                ok = true;
                for (;;) {
                    long n = ::read(src, buf.data(), buf.size());
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) {
                        ok = ok && n == 0;
                        break;
                    }
                    if (!WriteExact(dst, buf.data(), static_cast<std::size_t>(n))) {
                        ok = false;
                        break;
                    }
                }
                ok = qrx::FileClose(dst) == 0 && ok;
            }
            qrx::FileClose(src);
        }
        // A work file not put in place goes with the hold.
        if (ok) ok = hold.PutInPlace(fresh);
        hold.Release();
        // A copy that failed is not reported as done.
        Say(owner, ok ? "データのコピー完了" : "データ転送エラー", caption);
    } else if (what == "CLEAR") {
        if (!qrx::FileExists(clip)) {
            Say(owner, "一時記憶データはありません", caption);
        } else if (qrx::ShowMessageBox(owner, qrx::SJ("一時記憶データを削除します"), caption, qrx::MB_OKCANCEL) ==
                   qrx::IDOK) {
            qrx::DeleteFileAt(clip);
        }
    } else if (what == "PASTE") {
        std::string work = WebClipWorkPath();
        std::string ignored;
        int r = StripServerInfoRecord(clip, work, ignored);
        if (r == 1) {
            Say(owner, "貼り付けるデータはありません", caption);
        } else if (r != 0) {
            Say(owner, "データ転送エラー", caption);
        } else {
            int choice = RunWebPasteDialog(owner);
            if (choice == 0 || choice == 1) UploadClipFile(owner, work);
            if (choice == 0 || choice == 2) qrx::DeleteFileAt(clip);
        }
        if (!work.empty()) qrx::DeleteFileAt(work);
        RemoveWebClipFolder();
    }
}
