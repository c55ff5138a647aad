// The site lock slots, the list file and the update lists.
#include "engine/setup/site/site_lock.h"

#include <random>
#include <string_view>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/setup/site/plain_name.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

TLockDT Slots[kSiteLockSlots];
std::string ConflictUser;

constexpr size_t kLineMax = 255;
constexpr int kWaitButton = 201;

bool BadSlot(int slot) { return slot < 0 || slot >= kSiteLockSlots; }

void ClearLock(TLockDT& s) {
    s.lockPath.clear();
    s.ownHandle = -1;
    s.listHandle = -1;
}

// Whole text of an open file from its start; false on a read error.
bool ReadAll(int fd, std::string& out) {
    out.clear();
    if (qrx::FileSeek(fd, 0, SEEK_SET) < 0) return false;
    char buf[4096];
    for (;;) {
        const long n = qrx::FileRead(fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, size_t(n));
        if (out.size() > (1u << 20)) return false;  // no list file is that long
    }
}

// Lines split at CR and LF, empty ones skipped, each cut to the line buffer.
template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string_view::npos) e = text.size();
        std::string_view line = text.substr(i, e - i);
        if (!line.empty()) fn(line.substr(0, qrx::SafeCutLength(line, kLineMax)));
        i = e + 1;
    }
}

// Comma-separated field n (0-based), at most 255 bytes; empty when missing.
std::string Field(std::string_view line, int n) {
    size_t start = 0;
    for (int k = 0; k < n; ++k) {
        const size_t c = line.find(',', start);
        if (c == std::string_view::npos) return std::string();
        start = c + 1;
    }
    size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view f = line.substr(start, end - start);
    return std::string(f.substr(0, qrx::SafeCutLength(f, kLineMax)));
}

std::string FolderOf(const std::string& lockPath) {
    const qrx::SplitPathResult sp = qrx::SplitPath(lockPath);
    return sp.drive + sp.dir;
}

// The list file written anew: a work file beside it is written whole,
// synced and locked, then renamed over it, so a failed write leaves the old
// list in place. Entries with a negative number are left out (their update
// list file is deleted when asked, once the new list is in place). The
// descriptor that now holds the lock, or -1 (fd still holds it then); fd
// itself is closed on success and every slot that held it holds the new one.
int RewriteSiteList(int fd, const std::string& lockPath, const TDicAry& entries, const std::string& folder,
                    bool deleteMarked) {
    std::string text;
    for (const TDic& d : entries)
        if (d.number >= 0) text += d.key + "," + d.value + "\n";
    // A work file of this process's own, listed before it exists: a
    // process killed while writing it leaves nothing behind.
    std::string work;
    const int out = FioCreateWork(lockPath, ".~wr", work);
    if (out < 0) return -1;
    bool ok = qrx::TryLockFile(out, qrx::FileLockKind::Write);
    if (ok && !text.empty()) ok = FioWrite(out, text.data(), text.size()) == long(text.size());
    ok = ok && qrx::ReplaceFileWith(work, lockPath);
    if (!ok) {
        qrx::FileClose(out);
        qrx::DeleteFileAt(work);
        return -1;
    }
    for (TLockDT& s : Slots) {
        if (s.listHandle == fd) s.listHandle = out;
        if (s.ownHandle == fd) s.ownHandle = out;
    }
    qrx::FileClose(fd);
    // Never through another's link at the site folder's name.
    if (deleteMarked)
        for (const TDic& d : entries)
            if (d.number < 0 && IsPlainBaseName(d.key)) qrx::DeleteFileForCleanup(folder + d.key + ".UX");
    return out;
}

// The update list of an entry, or "" for a name that is not a plain name
// in the site folder (such a line is dropped as gone).
std::string UpdateListPath(const std::string& folder, const std::string& key) {
    return IsPlainBaseName(key) ? folder + key + ".UX" : std::string();
}

int KindOf(const std::string& f) {
    if (qrx::EqualsNoCase(f, "U")) return 0;
    if (qrx::EqualsNoCase(f, "D")) return 1;
    if (qrx::EqualsNoCase(f, "K")) return 2;
    return 3;
}

}  // namespace

std::string SiteLockPath(const char* folder) {
    std::string f;
    if (folder && *folder) {
        f = folder;
    } else {
        // The current site's folder: the process's current folder moves
        // with every file dialog and would guard an unrelated folder.
        MakeSysPathStr(f, SP_DIR_SITE, nullptr, nullptr);
    }
    StripBackslashStr(f);
    AppendBackslashStr(f);
    return f + "GULIST.SX";
}

int OpenSiteLockFile(const std::string& path) {
    // A release removes the file it held; a lock won on such a removed file
    // guards nothing, so the open is made again on the file now there.
    for (int tries = 0; tries < 20; ++tries) {
        // Never through a link planted at the lock's name.
        const int fd = qrx::FileOpen(path, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenNoLink);
        if (fd < 0) return -1;
        if (!qrx::TryLockFile(fd, qrx::FileLockKind::Write)) {
            qrx::FileClose(fd);
            return -1;
        }
        if (qrx::IsSameFile(fd, path)) {
            // The other members of the site open it to wait on it: a lock
            // made now, empty, takes its mode at once.
            qrx::GiveNewFileItsMode(fd);
            return fd;
        }
        qrx::FileClose(fd);
    }
    return -1;
}

// ---- wait dialog ----

TOpenWaidDlg::TOpenWaidDlg(qrx::Hwnd parent, const std::string& lockPath, int* result, const std::string& caption)
    : qrx::Dialog(parent, 5001, kEngineResModule), path_(lockPath), result_(result), caption_(caption) {}

void TOpenWaidDlg::SetupWindow() {
    qrx::Dialog::SetupWindow();
    SetCaption(caption_);
    for (unsigned id = 1; id <= 15 && !timer_; ++id)
        if (SetTimer(id, 1000)) timer_ = id;
    if (!timer_) qrx::ShowMessageBox(Handle(), qrx::SJ("タイマーが使用できません"), qrx::SJ("待機エラー"), qrx::MB_OK);
    SetFocus();
}

void TOpenWaidDlg::StopTimer() {
    if (timer_) KillTimer(timer_);
    timer_ = 0;
}

void TOpenWaidDlg::OnTimer(unsigned id) {
    if (id != timer_) return qrx::Dialog::OnTimer(id);
    const int fd = OpenSiteLockFile(path_);
    if (fd < 0) return;
    if (result_) *result_ = fd;
    StopTimer();
    EndDialog(qrx::IDOK);
}

bool TOpenWaidDlg::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == kWaitButton && notify == qrx::BN_CLICKED) {
        if (result_) *result_ = -1;
        StopTimer();
        EndDialog(qrx::IDCANCEL);
        return true;
    }
    return qrx::Dialog::OnCommand(id, notify, ctl);
}

void TOpenWaidDlg::CleanupWindow() {
    StopTimer();
    qrx::Dialog::CleanupWindow();
}

// ---- slots ----

int AcquireSiteLock(qrx::Hwnd, int slot, const char* folder) {
    if (BadSlot(slot)) return -1;
    if (Slots[slot].listHandle >= 0) {
        const int r = ReleaseSiteLock(slot);
        if (r != 0) return r;
    }
    const std::string path = SiteLockPath(folder);
    int fd = OpenSiteLockFile(path);
    if (fd < 0) {
        fd = -1;
        TOpenWaidDlg wait(0, path, &fd, qrx::SJ("現場アクセス"));
        wait.Execute();
    }
    if (fd < 0) return -1;
    TLockDT& s = Slots[slot];
    s.ownHandle = fd;
    s.listHandle = fd;
    s.lockPath = path;
    return 0;
}

int ReleaseSiteLock(int slot) {
    if (BadSlot(slot)) return -1;
    TLockDT& s = Slots[slot];
    if (s.ownHandle < 0) {
        ClearLock(s);
        return 0;
    }
    for (int k = 0; k < kSiteLockSlots; ++k) {
        if (k != slot && Slots[k].listHandle == s.listHandle) {
            Slots[k].ownHandle = s.ownHandle;
            ClearLock(s);
            return 0;
        }
    }
    const int pending = PruneUpdateLists(slot);
    // The list file goes only while it is still held, so no other process
    // can have locked it in between.
    if (pending == 0 && qrx::IsSameFile(s.ownHandle, s.lockPath)) qrx::DeleteFileAt(s.lockPath);
    if (qrx::FileClose(s.ownHandle) != 0) return -1;
    ClearLock(s);
    return 0;
}

int FindSiteLock(const char* folder) {
    const std::string path = SiteLockPath(folder);
    for (int k = 0; k < kSiteLockSlots; ++k)
        if (!Slots[k].lockPath.empty() && qrx::EqualsNoCase(Slots[k].lockPath, path)) return k;
    return -1;
}

const TLockDT& SiteLockSlot(int slot) { return Slots[BadSlot(slot) ? 0 : slot]; }
const std::string& LockConflictUser() { return ConflictUser; }

// ---- list file and update lists ----

bool ReadSiteList(int listHandle, TDicAry& entries) {
    entries.clear();
    std::string text;
    if (!ReadAll(listHandle, text)) return false;
    ForEachLine(text, [&](std::string_view line) {
        TDic d;
        d.number = 0;
        d.key = Field(line, 0);
        d.value = Field(line, 1);
        entries.push_back(std::move(d));
    });
    return true;
}

int ReadUpdateList(const char* path, TDicAry& entries) {
    entries.clear();
    if (!path || !*path || !qrx::FileExists(path)) return -1;
    int fd = qrx::FileOpen(path, qrx::kOpenRead);
    if (fd < 0) return -1;
    if (!qrx::TryLockFile(fd, qrx::FileLockKind::Read)) {
        qrx::FileClose(fd);
        return -1;
    }
    std::string text;
    const bool read = ReadAll(fd, text);
    if (read) {
        ForEachLine(text, [&](std::string_view line) {
            TDic d;
            d.number = KindOf(Field(line, 0));
            d.key = Field(line, 1);
            d.value = Field(line, 2);
            entries.push_back(std::move(d));
        });
    }
    qrx::FileClose(fd);
    // Every list, an empty or unreadable one too, is pending only while its
    // owner holds it: one left by a process that died is swept.
    fd = qrx::FileOpen(path, qrx::kOpenReadWrite);
    if (fd < 0) return read ? 0 : 1;
    if (!qrx::TryLockFile(fd, qrx::FileLockKind::Write)) {
        qrx::FileClose(fd);
        return read ? 0 : 1;
    }
    if (qrx::IsSameFile(fd, path)) qrx::DeleteFileForCleanup(path);
    qrx::FileClose(fd);
    return -1;
}

namespace {

// Creates the list (never over an existing file) and writes it under a
// write lock; the descriptor, still locked, or -1 with nothing left behind.
int CreateUpdateList(const char* path, const TDicAry* keys, const char* first, const char* second) {
    const int fd = qrx::FileOpen(path, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
    if (fd < 0) return -1;
    std::string text = "U," + std::string(GetEngineUserName()) + "\n";
    text += "D";
    if (first) text += "," + std::string(first);
    if (second) text += "," + std::string(second);
    text += "\n";
    if (keys)
        for (const TDic& k : *keys)
            if (k.number >= 0) text += "K," + k.key + "," + k.value + "\n";
    if (!qrx::TryLockFile(fd, qrx::FileLockKind::Write) ||
        qrx::FileWrite(fd, text.data(), text.size()) != long(text.size())) {
        qrx::DeleteFileAt(path);
        qrx::FileClose(fd);
        return -1;
    }
    // Written: others may read who holds it while it is held.
    qrx::GiveNewFileItsMode(fd);
    return fd;
}

}  // namespace

bool WriteUpdateList(const char* path, const TDicAry* keys, const char* first, const char* second) {
    const int fd = CreateUpdateList(path, keys, first, second);
    if (fd < 0) return false;
    return qrx::FileClose(fd) == 0;
}

void MakeUpdateListName(std::string& name, const char* folder, const char* ext) {
    static std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> below(0, 9999);
    name.clear();
    for (int tries = 0; tries < 10000; ++tries) {
        char base[16];
        std::snprintf(base, sizeof base, "UAI%04d", below(gen));
        if (!qrx::FileExists(std::string(folder ? folder : "") + base + "." + (ext ? ext : ""))) {
            name = base;
            return;
        }
    }
}

int PruneUpdateLists(int slot) {
    if (BadSlot(slot) || Slots[slot].listHandle < 0) return -1;
    TLockDT& s = Slots[slot];
    TDicAry entries;
    // A list that was not read whole is left as it is: its lost lines would
    // free documents that others still hold.
    if (!ReadSiteList(s.listHandle, entries)) return -1;
    const std::string folder = FolderOf(s.lockPath);
    int pending = 0;
    for (TDic& d : entries) {
        TDicAry lines;
        const std::string path = UpdateListPath(folder, d.key);
        if (path.empty() || ReadUpdateList(path.c_str(), lines) < 0)
            d.number = -1;
        else
            ++pending;
    }
    if (RewriteSiteList(s.listHandle, s.lockPath, entries, folder, true) < 0) return -1;
    return pending;
}

int RegisterUpdateList(const char* first, const char* second, TDicAry* keys, int slot) {
    if (BadSlot(slot) || Slots[slot].listHandle < 0) return -1;
    TLockDT& s = Slots[slot];
    if (s.updateHandle >= 0) CloseUpdateList(slot);
    const std::string a = first ? first : "";
    const std::string b = second ? second : "";
    const std::string folder = FolderOf(s.lockPath);
    TDicAry entries;
    if (!ReadSiteList(s.listHandle, entries)) return -1;
    bool refused = false;
    for (TDic& e : entries) {
        TDicAry lines;
        const std::string path = UpdateListPath(folder, e.key);
        const int held = path.empty() ? -1 : ReadUpdateList(path.c_str(), lines);
        if (held < 0) {
            e.number = -1;
            continue;
        }
        if (held > 0) {
            // Held by its owner but not read: what it holds is unknown.
            ConflictUser.clear();
            refused = true;
            break;
        }
        std::string user;
        for (const TDic& l : lines) {
            if (l.number == 0) {
                user = l.key;
            } else if (l.number == 1) {
                if (l.key.empty() && l.value.empty()) continue;
                if (qrx::EqualsNoCase(l.key, a) && (b.empty() || l.value.empty() || qrx::EqualsNoCase(l.value, b))) {
                    refused = true;
                    ConflictUser = user;
                }
            } else if (l.number == 2 && keys) {
                for (TDic& k : *keys)
                    if (k.number >= 0 && qrx::EqualsNoCase(k.key, l.key) && qrx::EqualsNoCase(k.value, l.value))
                        k.number = -1;
            }
        }
        if (refused) break;
    }
    if (refused) return -1;
    std::string name;
    MakeUpdateListName(name, folder.c_str(), "UX");
    if (name.empty()) return -1;
    const std::string path = folder + name + ".UX";
    const int fd = CreateUpdateList(path.c_str(), keys, first, second);
    if (fd < 0) return -1;
    TDic added;
    added.key = name;
    entries.push_back(added);
    // An update list the site list does not name guards nothing.
    if (RewriteSiteList(s.listHandle, s.lockPath, entries, folder, true) < 0) {
        qrx::DeleteFileAt(path);
        qrx::FileClose(fd);
        return -1;
    }
    // The owner keeps the list with a read lock: a sweep finds it owned.
    qrx::TryLockFile(fd, qrx::FileLockKind::Read);
    s.updateName = name;
    s.updateHandle = fd;
    s.updateFolder = folder;
    return 0;
}

int CloseUpdateList(int slot) {
    if (BadSlot(slot) || Slots[slot].updateHandle < 0) return -1;
    TLockDT& s = Slots[slot];
    qrx::FileClose(s.updateHandle);
    s.updateHandle = -1;
    // The line leaves the list file under the lock; when another process
    // holds the site now, the next sweep finds the list unowned instead.
    const std::string lockPath = s.updateFolder + "GULIST.SX";
    int fd = -1;
    for (const TLockDT& other : Slots)
        if (other.listHandle >= 0 && qrx::EqualsNoCase(other.lockPath, lockPath)) fd = other.listHandle;
    const bool ownOpen = fd < 0;
    if (ownOpen && qrx::FileExists(lockPath)) fd = OpenSiteLockFile(lockPath);
    if (fd >= 0) {
        TDicAry entries;
        // A list that was not read whole keeps the line; the next sweep
        // finds the update list gone and drops it.
        if (ReadSiteList(fd, entries)) {
            for (TDic& e : entries) {
                if (e.key == s.updateName) {
                    e.number = -1;
                    break;
                }
            }
            const int now = RewriteSiteList(fd, lockPath, entries, s.updateFolder, false);
            if (now >= 0) fd = now;
        }
        if (IsPlainBaseName(s.updateName)) qrx::DeleteFileAt(s.updateFolder + s.updateName + ".UX");
        if (ownOpen) qrx::FileClose(fd);
    }
    s.updateName.clear();
    s.updateFolder.clear();
    return 0;
}
