#pragma once
// Files and folders addressed by Windows (CP932) paths.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

enum FileOpenFlags : unsigned {
    kOpenRead = 1,
    kOpenWrite = 2,
    kOpenReadWrite = kOpenRead | kOpenWrite,
    kOpenCreate = 4,  // create when missing; an existing file is not truncated
    kOpenTruncate = 8,
    kOpenAppend = 16,
    kOpenCreateNew = 32,  // with kOpenCreate: fails when the file exists
    kOpenNoLink = 64,     // fails on a symbolic link at the name (a lock file's)
};

// Share modes as far as the system relies on them: a deny-write or deny-all
// open fails while another such open of the same file is held (in this
// process or another); plain opens never conflict.
enum class FileShare { All, DenyWrite, DenyAll };

// Once an ending signal has come (EndingSignal, app.h) the program puts no
// file in place and changes none: this layer refuses every new file or
// folder, truncation, write, rename, removal and change of a file's times
// or attributes, with errno ECANCELED, and a rewrite lock is not taken
// (file_lock.h); the target stays as it was. Only the process's own work
// (IsOwnWorkAt, work_files.h) may still be written and removed, so what it
// made goes. An open that changes nothing by itself (an existing file
// opened for writing to lock it) still succeeds; its writes are refused.
// A write of a module's own (a system call of its own, a copy the kernel
// makes) asks first.
bool MayChangeFileAt(std::string_view linuxPath);
bool MayWriteTo(int fd);

// A data root, a site or an output folder may be shared by a group, whose
// members can put a link or a file at any name there. A write follows a
// symbolic link at its target's name only when the link is the user's
// own, as the kernel's protected_symlinks rule does in sticky folders: its
// owner is this process's user, or nobody else may add names to its
// folder (no group or other write bit, the folder the user's or the
// system's). Every link on the way is judged so, at the folders' names
// too. The Linux path a write at linuxPath reaches: the path itself when
// no link stands at its name (the system follows the folders' links as it
// opens it), else where the links lead, spelt out. False with errno EACCES
// when another's link stands on the way (ELOOP when links go round):
// nothing may be written there.
bool WriteTargetAt(const std::string& linuxPath, std::string& target);

// Returns a POSIX descriptor, or -1. An open that writes, creates or cuts
// reaches its file as WriteTargetAt says, and the name is opened as it was
// judged: a link put there meanwhile fails it. An append (a log) adds
// only to a regular file of the user's own: one another made at its name
// beforehand is refused (EACCES). A file opened for writing in the
// temporary folder or a working folder (work_files.h, InTempFolderAt), or
// one of the process's listed work files, is never reached through a link
// at its name, the user's own included; StreamOpen's writers likewise.
// A file the open makes is born the user's alone (new_files.h) and given
// the umask's mode at its FileClose, once written; a log (made by an
// append) stays the user's alone.
int FileOpen(std::string_view winPath, unsigned flags, FileShare share = FileShare::All);
// A log appended to a line at a time from the folder it lies in, held
// since the log was judged: `name` in the folder open at `folder` (a
// descriptor a walk gave), opened to append as FileOpen's append takes a
// path (kOpenWrite | kOpenAppend | kOpenNoLink, and kOpenCreate when
// create says so): only a regular file of the user's own with a single
// link, in a folder nobody else may add names to, never through a link at
// its name; a file made is the user's alone. What stands at the path now
// is never looked at. The failure is noted under winPath; -1 with errno.
int OpenLogAt(int folder, const std::string& name, std::string_view winPath, bool create);
// A file FileOpen made, given its final mode now: a lock file others open
// while it is held, written (or empty) already. Nothing for any other.
void GiveNewFileItsMode(int fd);
// Loops over short reads. -1 on an error and on an early end (no more bytes
// while the position is still below the file's size): only a full count or
// a short one at the real end of the file is data. The bytes read before a
// failure stay in buf.
long FileRead(int fd, void* buf, size_t n);
long FileWrite(int fd, const void* buf, size_t n);
int64_t FileSeek(int fd, int64_t offset, int whence);
int64_t FileSize(int fd);
int FileClose(int fd);
bool FileTruncate(int fd, int64_t size);

// Advisory locks between processes on an open descriptor (open-file-
// description locks): a write lock excludes every other lock of the file,
// also one held through another descriptor of this process; a read lock
// excludes write locks only. Never waits; closing the descriptor releases
// it. A write lock needs a descriptor open for writing, a read lock one
// open for reading. Only programs that take these locks are kept apart.
// "The whole file" ends at kWholeFileLockEnd, far past the end of any real
// file: the bytes above carry the marks of programs waiting to rewrite it.
constexpr int64_t kWholeFileLockEnd = int64_t(1) << 62;
enum class FileLockKind { Read, Write };
bool TryLockFile(int fd, FileLockKind kind);
bool UnlockFile(int fd);
// True when the open descriptor and the path name the same file.
bool IsSameFile(int fd, std::string_view winPath);
// Which file a path names now (0, 0 when none): a reader that keeps a file
// open tells from it whether the name was given to a new file meanwhile.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity FileIdentityAt(std::string_view winPath);

// Streams. Text mode (no 'b' in the mode) behaves as on Windows: "\n" is
// written as CR LF, CR LF reads as "\n" and a Ctrl-Z ends the file. An 'x'
// with 'w' ("wx", "wbx") makes the file anew: it fails when the name is
// taken, by a file or a link.
// A stream opened for reading tells a failed read by its error flag
// (ferror), an early end included; once failed, its later reads fail too.
// A stream for writing reaches its file as FileOpen's writes do, and one
// that made its file gives it its mode at its close as FileClose does.
FILE* StreamOpen(std::string_view winPath, const char* mode);
// A stream for writing ("w", "a", with or without 'b') over a file this
// process made and holds open (a new work file): no name is opened again.
// The stream owns the descriptor from then on, also when it fails (null);
// a file FileOpen made gets its mode at the stream's close.
FILE* StreamOnFile(int fd, const char* mode);

// Test seam: file reads fail on demand, one place for every reader of the tree.
enum class ReadFault { Error, EarlyEnd, ErrorOnwards };
// The Nth following read call through the platform file layer (1 = the next) fails:
// Error makes it answer -1 (errno EIO; a stdio stream gets its error flag);
// EarlyEnd makes it and every later read of that same open file answer 0 bytes (end of
// file) although the file holds more; ErrorOnwards fails it as Error does, and every
// later read of any file too, until the seam is switched off. 0 switches the seam off.
void FailReadAfterForTest(int n, ReadFault kind = ReadFault::Error);
// Test seam: the Nth following rename of this layer (MoveFileTo,
// ReplaceFileWith; 1 = the next) and every later one fail, leaving both
// names as they were. 0 switches it off.
void FailRenameAfterForTest(int n);
// Test seams of the same kind for SyncFile (and so the sync before each
// ReplaceFileWith) and for KeepBackupAs (its second name and its copy).
void FailSyncAfterForTest(int n);
void FailBackupAfterForTest(int n);
// Test seam: called with the descriptor before every FileWrite, so a test
// can hold a process in the middle of writing a file (and kill it there).
// Null switches it off.
void SetWriteHookForTest(void (*hook)(int fd));
// Test seam: called with the target's Linux path right before each rename
// of a file over another (ReplaceFileWith, MoveFileTo) is tried, ending
// signals held, so a test can stop or end a process between two renames,
// or have one of them fail (FailRenameAfterForTest). Null switches it off.
void SetRenameHookForTest(void (*hook)(const char* linuxTarget));
// A write that does not pass FileWrite (a copy the kernel makes between two
// files) calls this first, so the write seam holds it too.
void BeforeWrite(int fd);

// Durability of a rewrite: the work file's bytes reach the disk before it
// takes the target's name (ReplaceFileWith does both), and the folder's
// entry after.
bool SyncFile(int fd);
bool SyncFolderOf(std::string_view winPath);  // the folder that holds the path
bool SyncFolderAt(std::string linuxPath);

// A file or a folder. Another's link on the way (folder_walk.h) says
// nothing of whether anything is there: the look answers false and is
// noted as a read refused (NoteReadRefused), said at the end of the
// operation, so no reader takes the file as missing without a word.
bool FileExists(std::string_view winPath);
bool DirectoryExists(std::string_view winPath);
// The same look for a caller that makes the folder when it is missing and
// says what stands in its way in its own words: nothing is noted.
bool DirectoryStands(std::string_view winPath);
bool IsFileReadOnly(std::string_view winPath);  // false when missing
// Through a link only as WriteTargetAt allows, as the times below.
bool SetFileReadOnly(std::string_view winPath, bool readOnly);
bool DeleteFileAt(std::string_view winPath);                  // fails on a read-only file, as on Windows
bool MoveFileTo(std::string_view from, std::string_view to);  // fails when the target exists
// Atomic rename over the target; the file is synced first and the folder
// after. Fails (the target as it was) when the sync or the rename fails.
// What stands at the target's name is replaced, a link too (never
// followed). Before it takes the name, the new file is given its final
// mode (GiveFinalMode, new_files.h): a regular file of the user's own
// passes on its mode and group, another's no more than the umask allows,
// and never a set-id or sticky bit; a link or nothing at the name gives the
// umask's mode. MoveFileTo gives a work file of this process's the umask's.
bool ReplaceFileWith(std::string_view from, std::string_view to);
// The same for Linux paths (a file the user named on the command line).
bool ReplaceFileWithAt(std::string from, const std::string& to);
// A file's whole content; a missing file reads as empty. False when the
// file exists but cannot be opened or read whole: nothing may be written
// back from what was read then.
bool ReadFileWhole(std::string_view winPath, std::string& out);
// A whole new content for the target: written to a new work file beside
// it (NewWorkFile), then renamed over the target as ReplaceFileWith does;
// the work file is removed on any failure and the target stays as it was.
// A failure leaves errno as the call that failed set it, noted for the
// target (FailureFor(target, true) says why).
bool WriteFileReplacing(std::string_view target, std::string_view bytes);
// The backup gets the file's bytes, the file stays: a second name for it
// where the file system allows, else a copy. Fails when the backup exists.
bool KeepBackupAs(std::string_view file, std::string_view backup);
// The same under a new work name beside backup (NewWorkFile's, ".~wr"),
// which made gets (Windows form): a backup's next copy, renamed over the
// backup once the file itself is new.
bool KeepBackupBeside(std::string_view file, std::string_view backup, std::string& made);
bool CreateFolder(std::string_view winPath);  // one level
// One level, where another program may make the same folder at the same
// moment: true when the folder stands afterwards, made by either.
bool MakeFolderIfMissing(std::string_view winPath);
bool RemoveFolder(std::string_view winPath);  // must be empty

// File times in Windows FILETIME units (100 ns since 1601-01-01 UTC).
struct FileTimes {
    int64_t creation = 0, access = 0, write = 0;
};
bool GetFileTimesAt(std::string_view winPath, FileTimes& out);
// The same of an open file.
bool GetFileTimesOf(int fd, FileTimes& out);
// Sets access and write time; the creation time a caller gives moves the
// file's recorded creation back when it is earlier (it is reported as the
// earlier of birth and modification time).
bool SetFileTimesAt(std::string_view winPath, const FileTimes& times);

struct FindEntry {
    std::string name;  // CP932
    bool isDirectory = false;
    bool readOnly = false;
    uint64_t size = 0;
    FileTimes times;
};
// FindFirstFile/FindNextFile: entries of a folder matching the wildcard
// pattern of the last component ('*', '?', case-insensitive, "*.*" matches
// all), in the order the file system gives them; "." and ".." included when
// they match.
std::vector<FindEntry> FindFiles(std::string_view winPattern);

// Wildcard match of a file name as FindFiles does it.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace qrx
