#pragma once
// The site access lock: a process that changes a site's files holds the
// site's list file "GULIST.SX" locked; another process (or another slot of
// this one) that wants the same site waits in a small dialog until it is
// free or the user cancels. The list file also registers update lists
// ("UAI" + four digits + ".UX"), which their owners hold open while they
// work on the site; releasing the lock sweeps the lists nobody holds.
//
// The lock is an advisory lock of the file (see TryLockFile): it keeps the
// engine's own processes apart, not other programs working in a shared
// network folder, and not clients of another machine that do not share
// the file server's lock manager.
#include <string>

#include "platform/ui/dialog.h"

class TDicAry;

// One lock slot. A free slot has empty texts and -1 handles.
struct TLockDT {
    std::string lockPath;    // full path of the locked list file
    int ownHandle = -1;      // closed on release
    int listHandle = -1;     // reads and rewrites the list file
    std::string updateName;  // base name of the update list this slot registered
    int updateHandle = -1;   // keeps that update list open (and owned)
    std::string updateFolder;  // site folder of that update list, with a backslash
};

constexpr int kSiteLockSlots = 5;

// 0 when the slot holds the lock of the site's list file, -1 when the user
// cancelled the wait or the slot number is not 0 to 4. A slot in use is
// released first. folder null or empty: the current site's folder.
int AcquireSiteLock(qrx::Hwnd owner, int slot, const char* folder);
// 0 released (also for a free slot), -1 for a bad slot number or a handle
// that cannot be closed. Sweeps the update lists; the list file goes when
// none is pending.
int ReleaseSiteLock(int slot);
// The slot that holds the folder's list file, or -1.
int FindSiteLock(const char* folder);
// Update lists still pending after the sweep, or -1 (bad slot, no lock, or
// the list file could not be read or written whole: it stays as it was).
int PruneUpdateLists(int slot);
// 0 when the slot registered a new update list (and keeps it open), -1
// when another list's owner works on the same object or the slot holds no
// lock. keys may be null; entries the others already list get number -1.
// A list file or a held update list that cannot be read refuses too.
int RegisterUpdateList(const char* first, const char* second, TDicAry* keys, int slot);
// Ends the slot's registration: the list leaves the list file and goes.
int CloseUpdateList(int slot);
// The list file's lines (number 0, key = first field, value = second);
// false, with no entries, when the file could not be read whole.
bool ReadSiteList(int listHandle, TDicAry& entries);
// -1 the list is gone (missing, or nobody holds it: then it is deleted), 0
// its owner still holds it (entries gets its lines), 1 its owner holds it
// but it could not be read.
int ReadUpdateList(const char* path, TDicAry& entries);
// Writes a new update list; false when the name is taken or a write fails
// (nothing is left behind then).
bool WriteUpdateList(const char* path, const TDicAry* keys, const char* first, const char* second);
// A base name "UAI%04d" free in the folder (with its backslash), or empty.
void MakeUpdateListName(std::string& name, const char* folder, const char* ext);
// The list file of a folder ("GULIST.SX" in it).
std::string SiteLockPath(const char* folder);
// Opens and locks the list file; the descriptor, or -1 while another holds it.
int OpenSiteLockFile(const std::string& path);

// The computer name of the update list that refused the last registration.
const std::string& LockConflictUser();

// The slot as it stands (tests).
const TLockDT& SiteLockSlot(int slot);

// Dialog 5001: waits for the list file, trying again once a second. The
// result gets the locked descriptor, or -1 after "ｷｬﾝｾﾙ".
class TOpenWaidDlg : public qrx::Dialog {
public:
    TOpenWaidDlg(qrx::Hwnd parent, const std::string& lockPath, int* result, const std::string& caption);

protected:
    void SetupWindow() override;
    void OnTimer(unsigned id) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CleanupWindow() override;

private:
    void StopTimer();
    std::string path_;
    int* result_;
    unsigned timer_ = 0;
    std::string caption_;
};
