#pragma once
// Working files a process keeps in the temporary folder: the copy of the
// open package, the engine's working-state file, extracted attachments.
// A process that is killed leaves them behind; the next process to start
// its working folder sweeps them away, never those of a process that runs.
//
// Each process lists its files in "QRXOWN\QRXP<pid>.OWN" in the temporary
// folder, one Linux path a line, and holds that list locked while it
// lives; the lock, not the pid, tells a live process from one that has ended.
// Work files beside the user's files (a rewritten package, the store's
// index, a rewritten settings file) are listed too, so a killed process leaves nothing anywhere.
#include <string_view>

namespace qrx {

// Puts the file on this process's list; called right before or right after
// the file is created. A file inside the temporary folder may have any name;
// one elsewhere (beside the file it will replace) only a work file's name:
// "~WQ*.TMP", "CPF*.TMP", "KFW*.TMP", "SSD<8 hex digits>.WRK", "*.~cp",
// "*.~wr", "*.<pid>.NEW" or "*.partXXXXXX". The web clip's folder "WQDC<pid>" in the temporary folder
// is listed as a whole. False for any other file, or when the list cannot
// be written. A rename of this layer takes the file off the list once it
// has the name of the file it replaces.
bool ClaimWorkFile(std::string_view winPath);
bool ClaimWorkFileAt(std::string_view linuxPath);
// Takes the file off the list; DeleteFileAt does it for every file it
// deletes, ReplaceFileWith and MoveFileTo for every file they rename. The
// list itself goes with its last file.
void ReleaseWorkFile(std::string_view winPath);
void ReleaseWorkFileAt(std::string_view linuxPath);
// Deletes the files listed by processes that have ended, and their lists;
// answers how many files went.
int SweepDeadWorkFiles();
// Deletes this process's own listed files, its list and the folders it
// holds (below), for an end that cannot go the normal way (the display
// lost, an ending signal where no event loop runs); answers how many files
// went. Reads the list from its file with async-signal-safe calls only, so
// a signal handler may call it; the process is expected to end after it.
int DeleteOwnWorkFiles();
// A folder of this process's own (the engine's working folder), emptied
// of its plain files and removed by DeleteOwnWorkFiles; let go once the
// process removed it itself. False when the path is not plain or no place
// is left (the next start sweeps such a folder).
bool HoldWorkFolder(std::string_view linuxPath);
void LetGoWorkFolder(std::string_view linuxPath);

}  // namespace qrx
