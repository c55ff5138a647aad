#pragma once
// A folder a process makes for its own work, marked as its own: a file
// ".qrxowner" in it, held open and locked for as long as the process
// lives. The lock, not a name or a process id, tells a folder in use from
// one left over: a clean-up takes only a marked folder whose mark nobody
// holds, so a folder without the mark (the user's own, whatever its name
// and however old) is never taken.
#include <string>

namespace qrx {

// The mark's name in the folder.
inline constexpr const char* kOwnerMarkName = ".qrxowner";

// Makes the mark in the folder (a Windows path), exclusively and never
// through a link, and holds it: its descriptor, the caller's to keep for as
// long as the folder is in use (FileClose lets it go); -1 with errno.
int MakeOwnerMark(const std::string& winFolder);
// The same in the folder open at folderFd, made from that descriptor: for
// a folder reached once and held. The mark's descriptor is closed with
// close(2).
int MakeOwnerMarkAt(int folderFd);
// Whether the mark held at fd is the one in the folder now.
bool HoldsOwnerMark(int fd, const std::string& winFolder);
// The mark of a folder no process holds, taken and held so that no process
// takes the folder up while it is removed; -1 when a process holds it or
// the folder has no mark.
int TakeAbandonedMark(const std::string& winFolder);
// The same for the folder open at fd, its mark opened from it: for a folder
// others may rename, judged and emptied through one descriptor. The mark's
// descriptor is closed with close(2).
int TakeAbandonedMarkAt(int folderFd);

}  // namespace qrx
