#pragma once
// Advisory locks. A window that has a table open holds a read lock on it;
// "in use" means a write lock could not be had. A file several programs
// rewrite (settings, the registry store, the CSV copies) is rewritten under
// a lock of its own. Linux has no share
// modes, so only our own processes (and programs that take the same locks)
// are seen.
#include <string>
#include <string_view>

#include "platform/write_operation.h"

namespace qrx {

class FileReadLock {
public:
    FileReadLock() = default;
    ~FileReadLock() { Release(); }
    FileReadLock(const FileReadLock&) = delete;
    FileReadLock& operator=(const FileReadLock&) = delete;
    // Takes the lock on the file (released first when one is held); false
    // when the file cannot be opened or another process writes to it.
    bool Take(std::string_view winPath);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Held over the read-change-write of a file that several programs rewrite
// by renaming a new copy over it (settings files, the registry store, the
// CSV copies and their bookkeeping file): another process, or another
// thread of this one, waits for it, so no write that answered true is
// lost. The lock is on the file itself (flock), not on a lock file beside
// it that users would meet as junk; a rename gives the name a new file, so
// a lock won on a file replaced meanwhile is dropped and taken on the new
// one, and a rewrite of the holder's own (PutInPlace, Rewrite) takes the
// lock along to the file it puts in place, so a read-test-write that goes
// on after a write stays held. The lock is on the name the write will use:
// the path found without regard to case, as Windows names are, so writers
// that spell one file differently share its lock; PutInPlace renames onto
// that very name. A missing file has its folder locked until it is put in
// place (its name looked for again once the folder is had, another spelling
// of it made meanwhile being that file), so no file appears before a whole
// one does, and a write that fails or changes nothing leaves none. A
// symbolic link of the user's own is written through: the file it names is
// locked and replaced, the link stays. Another user's link in a folder
// others can write (WriteTargetAt, files.h) fails the take: nothing is
// written or made, and the file is noted with that cause. Readers take no
// lock: they only ever meet a whole file, the old or the new.
//
// Holds nest on one thread: a Take of a file this thread holds already
// answers at once and shares the hold, so a caller holds a file across
// several calls that each take it (WriteProfileString, RegSetValue). A
// lock kept elsewhere is waited for once in the run: later takes of that
// file try once, without a wait, while it is the same file there. A
// failure is noted with the WriteOperation that runs, so it says which
// file was not written.
class FileRewriteLock {
public:
    FileRewriteLock() = default;
    ~FileRewriteLock() { Release(); }
    FileRewriteLock(const FileRewriteLock&) = delete;
    FileRewriteLock& operator=(const FileRewriteLock&) = delete;
    // Waits a few seconds for another holder that keeps the file (longer,
    // up to a bound, while holders go on putting new copies in place; not
    // at all for a file the run waited for in vain already); false when
    // the wait ran out or the file can be neither opened nor made (its
    // folder missing). Once an ending signal has come it fails at once,
    // and a wait under way ends (files.h). What the file is to the user
    // names it in the message of an operation it fails (write_operation.h).
    bool Take(std::string_view winPath, FileKind kind = FileKind::Settings);
    void Release();
    bool Held() const { return held_ != nullptr; }
    // The file held (Windows path): the path taken, or the file a link of
    // the user's own there names. Empty when none is held.
    std::string Target() const;
    // The file is missing (nothing was put in place under this hold yet).
    bool FileMissing() const;
    // The held file's bytes, read through the descriptor held (empty for
    // a missing file): what the rewrite replaces, whatever its name
    // stands for now. False (errno) when it could not be read.
    bool ReadHeld(std::string& out) const;
    // A work file of this process's own beside the held file, made
    // exclusively under a name nobody can foresee and put on its list
    // (NewWorkFile of work_files.h): the rewrite's new copy is written
    // through the descriptor answered, then PutInPlace. -1 (errno) when it
    // cannot be made. One left when the hold ends goes with it.
    int NewWorkFile(std::string& work);
    // The same, closed again at once: its name, empty on a failure. The
    // file exists and is empty; NewWorkFile keeps the writes on the file
    // made.
    std::string WorkFile();
    // Renames the work file, written whole, over the held file; the lock
    // goes along to it. The work file goes on a failure (errno says why).
    bool PutInPlace(std::string_view work);
    // The held file's whole new content, through WorkFile and PutInPlace.
    bool Rewrite(std::string_view bytes);

    struct Hold;  // the lock layer's own record of a hold

private:
    Hold* held_ = nullptr;
};

// A whole new content for a file other programs may write too: under its
// lock, through a work file of this process.
bool RewriteSharedFile(std::string_view winPath, std::string_view bytes);

// Test seam: how long Take waits for another holder, in milliseconds; 0
// restores the default.
void SetRewriteLockWaitForTest(int ms);
// Waits for a lock another holder kept that ran out in this process so far
// (tests count them).
int RewriteLockWaitsRunOut();

// True when some other holder keeps a lock on the file (a write lock taken
// now would fail). False for a missing file.
bool IsFileLockedByOther(std::string_view winPath);

}  // namespace qrx
