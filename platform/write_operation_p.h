#pragma once
// What the rewrite lock asks of the operation that runs on its thread, and
// of what the run remembers.
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qrx::write_operation_detail {

// How long a lock on the file (a Linux path) may be waited for; `now` is
// what the path stands for now (the file, or the folder of a missing one).
// 0 while the file the run waited for in vain is still the one there; full
// otherwise, but a short grace inside an operation that waited in vain for
// another file already.
int WaitMsFor(const std::string& linuxPath, const FileIdentity& now, int full);
// The wait for the file ran out on what `what` stands for.
void WaitedInVain(const std::string& linuxPath, const FileIdentity& what);
// The lock of the file was had: nobody keeps it for good any more.
void LockHad(const std::string& linuxPath);
// The file (a Windows path) was written: a later failure is said again.
void FileWritten(std::string_view winPath);

// While one lives on this thread, a read refused for another's link is a
// settings file's (ReadRefusalWatch tells them apart).
class SettingsRead {
public:
    SettingsRead();
    ~SettingsRead();
    SettingsRead(const SettingsRead&) = delete;
    SettingsRead& operator=(const SettingsRead&) = delete;
};

}  // namespace qrx::write_operation_detail
