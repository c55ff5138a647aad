#pragma once
// Advisory locks that tell a table in use. A window that has a table open
// holds a read lock on it; "in use" means a write lock could not be had.
// Linux has no share modes, so only our own processes (and programs that
// take the same open-file-description locks) are seen.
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

// True when some other holder keeps a lock on the file (a write lock taken
// now would fail). False for a missing file.
bool IsFileLockedByOther(std::string_view winPath);

}  // namespace qrx
