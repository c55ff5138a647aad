#pragma once
// Folders of the user's alone, and clean-ups that never follow a link.
//
// The temporary folder, the working folders in it and the work-file lists'
// folder are the user's alone: whoever else could write into one could put
// a link at a name this process writes, or a folder of links where it
// deletes. Such a folder is made 0700 (whatever the umask); an existing one
// is taken only when it is a folder of the user's own that nobody else may
// write into, a link at its name only when the link is the user's own. It
// is judged by ownership and mode bits, never by access(): a process of
// root's may do anything, which says nothing of who else may.
//
// A clean-up never follows a link it meets: an entry of a folder it empties
// goes as a link, and a link where it looks for a folder to empty is left;
// a folder it removes goes with all it holds, folders in it included.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace qrx {

// Why a folder is not one of the user's alone.
enum class FolderFault {
    None,
    Missing,           // not there (and not to be made)
    CannotMake,        // not there, and cannot be made (or opened)
    NotFolder,         // a file or another thing at the name
    ForeignLink,       // a link at the name that is not the user's own
    ForeignLinkOnWay,  // another's link at a folder on the way to it
    Link,              // a link at the name, where none is taken
    Foreign,           // another user's folder
    OpenToOthers,      // others may write into it
};

// Whether a link (as lstat gives it) is the user's own, and so may be
// followed where the user's own links are.
bool IsOwnLink(const struct stat& link);

// How OpenPrivateFolderAt takes a folder: made when missing; the user's own
// link at its name followed (the temporary folder the user put elsewhere),
// where a folder the program alone makes is never a link.
enum PrivateFolderHow : unsigned { kMakeMissing = 1, kTakeOwnLink = 2 };
// Opens the folder `name` (a path, relative to the folder at) as one of the
// user's alone: made 0700 when missing and `how` says so; read and search
// bits others hold on one of the user's own are taken away. Its descriptor
// (O_DIRECTORY), or -1 with fault set (errno EACCES for a refusal).
int OpenPrivateFolderAt(int at, const char* name, unsigned how, FolderFault& fault);
// One level made 0700 whatever the umask, the user's alone; false when the
// name is taken or the folder cannot be made.
bool CreatePrivateFolderAt(const std::string& linuxPath);

// The temporary folder (TempFolder, process.h) opened as one of the user's
// alone, made when missing, and the work-file lists' folder in it checked
// likewise when it is there: its descriptor, or -1 with the fault and the
// Linux path of the folder at fault.
int OpenTempFolder(FolderFault& fault, std::string& faulty);
// The same for the process's own work, which goes on once the program is
// ending: its last level made then too. Its folders above are there
// (TempFolder made them), and the work-file list is not asked: its lock
// may be held.
int OpenTempFolderForOwnWork(FolderFault& fault, std::string& faulty);
// Whether it is so: only then is what lies in it this user's to remove,
// and a place for working folders and work files.
bool TempFolderIsUsersAlone();
// What a message says when the temporary folder may not be used (CP932:
// why, and the folder at fault); empty when it may.
std::string TempFolderFaultText();
// The text of a failed write, followed by TempFolderFaultText after a blank
// line when the temporary folder may not be used: every write goes through
// a work file listed there, so that is why.
std::string WithTempFolderFault(std::string text);
// The same for a fault of any folder: `what` names the folder ("一時フォルダ").
std::string FolderFaultText(FolderFault fault, std::string_view what, const std::string& linuxPath);

// The folder a log of the user's goes into (Windows paths): the one
// named, made when missing, when it is the user's alone (as the temporary
// folder is taken); else one of the user's own beside it,
// "<folder>.<uid>", taken so. A folder others may add names to, or
// another's, or a link of another's on the way, is never used: the lines
// hold session data, and a name there could be made a second name of any
// file of the user's. Empty, with `cause` (CP932: which folder and why),
// when neither may be used. The folder taken is held for the run
// (HoldFolderForWalks, folder_walk.h): every file written below its name
// goes into it, wherever it has gone since and whatever another puts at its
// name; a later call takes it again while it stays the user's alone.
std::string LogFolderFor(const std::string& winFolder, std::string& cause);
// The operation log's folder as LogFolderFor takes it; when none may be
// used, empty, and why is said at the end of the next operation
// (write_operation.h).
std::string OperationLogFolder(const std::string& winFolder);
// The operation log's folder that a settings file names (`[OPTION]`
// `OpeLog_Path`; "C:\JOV\OPELOG" on the system drive without one, or
// when the file may not name it: MayNamePlace, trusted_start.h, as a place
// written), taken as OperationLogFolder takes it: the host's log and the
// engine's alike.
std::string OperationLogFolderNamedIn(std::string_view settingsFile);

// Empties the folder open at fd (O_RDONLY), when it is the user's own, of
// all it holds: files, links (a link goes as a link), and folders in it
// with all they hold, the user's own on the same file system, to a depth
// far past an unpacked archive's. Reads and deletes through that
// descriptor and the ones opened from it only; never follows a link nor
// enters a mount (what stands there stays, and so does its folder).
// Answers how many entries went. Allocates nothing and calls only
// async-signal-safe functions.
int EmptyOwnFolder(int fd);
// Empties the folder `name` (relative to at) as EmptyOwnFolder does and
// removes it. A link at its name, a mount, or a folder not of the user's
// own is left as it is. Answers how many entries went. Allocates nothing
// and calls only async-signal-safe functions: an ending signal's handler
// runs it.
int EmptyAndRemoveOwnFolderAt(int at, const char* name);
// Test seam: called with the name before each removal of a clean-up (every
// entry, the folder itself, a working folder's rename away), so a test can
// end the process at any of them. Called from a signal handler too; null
// switches it off.
void SetRemovalHookForTest(void (*hook)(const char* name));
void BeforeRemoval(const char* name);
// The same for a Linux path, once the program may still change files
// (files.h); whether the folder is gone.
bool EmptyAndRemoveOwnFolder(const std::string& linuxPath);

// Whether the path names a folder of the user's own, not a link at its
// name: a clean-up that finds such a folder may empty it.
bool IsOwnFolderNoLinkAt(const std::string& linuxPath);

// A folder that a clean-up sweeps or deletes entries of, opened: a link at
// its name is followed only when it is the user's own (the folder the user
// put elsewhere). -1 with errno (ELOOP for another's link).
int OpenFolderForCleanup(const std::string& linuxPath);
// Deletes the entry (a UTF-8 name, no folder part) of a folder opened so:
// a file, or a link as a link; never a folder, nor a read-only file (as
// DeleteFileAt). False when nothing went.
bool DeleteEntryAt(int folder, const std::string& folderLinuxPath, const std::string& name);

// DeleteFileAt for a clean-up: the folder the file lies in is taken as
// OpenFolderForCleanup takes it, and the file's own name is never followed
// (a link there goes as a link).
bool DeleteFileForCleanup(std::string_view winPath);

}  // namespace qrx
