#pragma once
// Advisory locks. A window that has a table open holds a read lock on it;
// "in use" means a write lock could not be had. A settings file or the
// registry store is rewritten under a lock of its own. Linux has no share
// modes, so only our own processes (and programs that take the same locks)
// are seen.
#include <string>
#include <string_view>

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
// by renaming a new copy over it (settings files, the registry store):
// another process, or another holder in this one, waits for it, so no
// write that answered true is lost. The lock is on the file itself (flock),
// not on a lock file beside it that users would meet as junk; a rename
// gives the name a new file, so a lock won on a file replaced meanwhile is
// dropped and taken on the new one. A missing file is made empty to be
// locked and goes again at release when nothing took its place, so a write
// that fails or changes nothing leaves no file behind. Readers take no
// lock: they only ever meet a whole file, the old or the new.
class FileRewriteLock {
public:
    FileRewriteLock() = default;
    ~FileRewriteLock() { Release(); }
    FileRewriteLock(const FileRewriteLock&) = delete;
    FileRewriteLock& operator=(const FileRewriteLock&) = delete;
    // Waits a few seconds at most for another holder; false when the wait
    // ran out or the file can be neither opened nor made (its folder missing).
    bool Take(std::string_view winPath);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool made_ = false;  // the file was made empty to be locked
    std::string path_;   // Linux path
};
// Test seam: how long Take waits for another holder, in milliseconds; 0
// restores the default.
void SetRewriteLockWaitForTest(int ms);

// True when some other holder keeps a lock on the file (a write lock taken
// now would fail). False for a missing file.
bool IsFileLockedByOther(std::string_view winPath);

}  // namespace qrx
