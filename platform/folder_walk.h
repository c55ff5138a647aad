#pragma once
// The one walk of a path by descriptor, for every file call: what opens,
// reads, lists, makes, renames or removes a name.
//
// A data root, a site or an output folder may be shared by a group, whose
// members can put a link at any name there, at a folder on the way as well
// as at the file's own name. The walk goes from "/" (or the current folder,
// for a relative path) one level at a time, each folder opened from the
// one before: a link met on the way is followed only when it is the
// user's own, or nobody else may add names to the folder that holds it (as
// the kernel's protected_symlinks does in sticky folders). What the walk
// answers is a descriptor of the folder that holds the last name; the
// caller works on that name from the descriptor (openat, mkdirat,
// unlinkat, renameat), so nothing swapped on the way after the walk
// changes where it goes.
//
// The data root, the temporary folder and the working folders are held
// open for the run: a walk to a path below one of them starts from the
// folder held, never from its name again, so a member who renames a
// folder above it and puts another in its place leads the program
// nowhere else. A folder held that has been removed is let go.
#include <sys/stat.h>

#include <string>
#include <vector>

namespace qrx {

// Pushes the steps of a path onto a walk's to-do list, the next one last.
void PushPathSteps(std::vector<std::string>& todo, const std::string& path);

// Whether anyone but this user can add a name to the folder (the system's
// own user may do anything anyway).
bool OthersMayAddNames(const struct stat& folder);

// Where a walk ended: the folder that holds the last name, and the name.
class WalkedName {
public:
    WalkedName() = default;
    ~WalkedName();
    WalkedName(WalkedName&& o) noexcept;
    WalkedName& operator=(WalkedName&& o) noexcept;
    WalkedName(const WalkedName&) = delete;
    WalkedName& operator=(const WalkedName&) = delete;

    // An O_PATH descriptor of the folder, or -1.
    int folder = -1;
    // The last name (no slash); "." when the path names a folder itself.
    std::string name;
    // The Linux path reached, links spelt out ("/" joined).
    std::string spelt;
    // A link at the last name was followed to get here.
    bool lastWasLink = false;
};

// How a walk treats a link at the last name: followed as the folders'
// links are (a file written where the user's own link leads), or taken
// as the name itself (a name made anew, removed or renamed).
enum class LastLink { Follow, Keep };

// Holds the folder (a descriptor of it, duplicated) for the walks of this
// process to paths below linuxPath (absolute, as the walk spells it). A
// folder held under that name before is let go.
void HoldFolderForWalks(const std::string& linuxPath, int fd);
void LetGoFolderForWalks(const std::string& linuxPath);
// The folder held under exactly that name (a duplicate of its descriptor,
// the caller's to close), or -1 when none is: the folder itself, whatever
// has taken its name since.
int HeldFolderAt(const std::string& linuxPath);
// Holds a folder for one operation of this thread (a descriptor of it,
// duplicated, found by the operation's one walk to it) while it lives:
// every walk of this thread to linuxPath (absolute, as ToLinuxPath spells
// it) or a path below it starts from that folder, and ToLinuxPath looks
// the names below it up there, whatever has taken its name since or
// wherever it has gone; one removed meanwhile takes nothing. So what the
// operation reads and writes in the folder stays together in the folder
// it found. Holds nest; the latest and deepest wins.
class FolderHeldForOperation {
public:
    FolderHeldForOperation(const std::string& linuxPath, int fd);
    ~FolderHeldForOperation();
    FolderHeldForOperation(const FolderHeldForOperation&) = delete;
    FolderHeldForOperation& operator=(const FolderHeldForOperation&) = delete;
    bool Held() const { return id_ != 0; }

private:
    long id_ = 0;
};
// The folder this thread's operation holds at the path, its names matched
// without regard to case as Windows names are: a duplicate of its
// descriptor, and the path it is held under in heldPath; -1 when none is.
int OperationFolderAt(const std::string& linuxPath, std::string& heldPath);

// The data root (QrxRoot, walked from "/" and made when missing) held for
// the run: a descriptor of it (the caller's to close), or -1 with errno.
int OpenDataRoot();

// Walks to the path. False with errno: EACCES when another's link stands
// on the way (LastRefusedLink tells which), ELOOP when links go round,
// ENOENT or ENOTDIR when a folder on the way is missing or no folder. A
// missing last name is no failure: it is to be made.
bool WalkTo(const std::string& linuxPath, LastLink last, WalkedName& out);
// Walks the path from the folder open at `from` (a relative path from
// it, an absolute one as WalkTo walks it), as WalkTo does: where a link of
// the user's own in that folder leads, judged by the descriptor it was read
// from.
bool WalkFromFolder(int from, const std::string& linuxPath, LastLink last, WalkedName& out);
// The folder itself, opened O_PATH by the same walk; -1 with errno.
int OpenFolderWalked(const std::string& linuxPath);
// Opens the path's last name from its walked folder with these open(2)
// flags (O_NOFOLLOW is added: the name is opened as walked); -1 with errno.
// With O_CREAT the file is made anew as every new file is (MakeNewFileAt,
// new_files.h: exclusively, the user's alone until given its mode).
int OpenWalked(const std::string& linuxPath, LastLink last, int flags);

// mkdir(2) and unlink(2) of the path's last name, from its walked folder;
// 0, or -1 with errno.
int MakeFolderWalked(const std::string& linuxPath, mode_t mode);
int UnlinkWalked(const std::string& linuxPath);
// Syncs the folder a walk ended in (SyncFile, files.h).
bool SyncFolderOfWalked(const WalkedName& w);
// What stands at the path (lstat(2) when last is Keep, else what a link
// of the user's own at its name leads to); false with errno.
bool StatWalked(const std::string& linuxPath, struct stat& st, LastLink last = LastLink::Follow);
// The folder at the path opened to be read or synced (O_RDONLY |
// O_DIRECTORY), links taken as Follow does; -1 with errno.
int OpenFolderToRead(const std::string& linuxPath);
// The path with the links on its way spelt out (the last name as it is,
// or followed too); false when a walk to it fails.
bool SpellWalked(const std::string& linuxPath, LastLink last, std::string& spelt);

// Whether the path, its links spelt out (the last name's too when last
// says Follow), lies below the folder, its links spelt out; both walked as
// every file call is.
bool LiesBelow(const std::string& linuxPath, LastLink last, const std::string& folderLinuxPath);

// The same walk for a forked child or a signal handler: allocates
// nothing and calls only async-signal-safe functions. Opens the path with
// these flags (O_NOFOLLOW added), its folders walked one level at a time
// from "/" (or from rootFd when the path lies below rootPath, both of the
// caller's, taken from OpenDataRoot before), each link judged as WalkTo
// judges it; the last name's link followed only when followLast says so.
// -1 with errno (EACCES for another's link, ENAMETOOLONG when a link's
// path does not fit).
int OpenWalkedQuick(const char* path, int flags, mode_t mode, bool followLast, int rootFd, const char* rootPath);

// Whether the last walk of this thread failed at another's link.
bool WalkMetForeignLink();
// The Linux path of the last link a walk of this thread refused, kept
// until taken.
const std::string& LastRefusedLink();
// For the message of a write that failed: why, when a walk refused
// another's link since the last take ("（他のユーザが置いたリンクです：
// <link>）", CP932), else empty. Taking it forgets it.
std::string TakeForeignLinkCause();

}  // namespace qrx
