#pragma once
// Working files a process keeps in the temporary folder: the copy of the
// open package, the engine's working-state file, extracted attachments.
// A process that is killed leaves them behind; the next process to start
// its working folder sweeps them away, never those of a process that runs.
//
// Each process lists its files in "QRXOWN\QRXP<pid>.OWN" in the temporary
// folder, one Linux path a line, and holds that list locked while it
// lives; the lock, not the pid, tells a live process from one that has ended.
#include <string_view>

namespace qrx {

// Puts the file (a Windows path inside the temporary folder) on this
// process's list; called right after the file is created. False when the
// file lies elsewhere or the list cannot be written.
bool ClaimWorkFile(std::string_view winPath);
// Takes the file off the list; DeleteFileAt does it for every file it deletes.
void ReleaseWorkFile(std::string_view winPath);
void ReleaseWorkFileAt(std::string_view linuxPath);
// Deletes the files listed by processes that have ended, and their lists;
// answers how many files went.
int SweepDeadWorkFiles();

}  // namespace qrx
