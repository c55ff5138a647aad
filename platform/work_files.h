#pragma once
// Working files a process keeps in the temporary folder: the copy of the
// open package, the engine's working-state file, extracted attachments.
// A process that is killed leaves them behind; the next process to start
// its working folder sweeps them away, never those of a process that runs.
//
// Each process lists its files in "QRXOWN\QRXP<pid>.OWN" in the temporary
// folder (a folder of the user's alone), one Linux path a line, and holds
// that list locked while it lives; the lock, not the pid, tells a live
// process from one that has ended. Outside the temporary folder a list
// takes only a work name its own process made: one that carries the
// list's process id (NewWorkFile). A line that is not a plain absolute path (a NUL or another control
// byte in it, a "." or ".." step) names nothing.
// Whether a listed path lies in the temporary folder is judged with links
// resolved: the process that wrote the list may have spelled the data root
// otherwise than the one that sweeps it.
// Work files beside the user's files (a rewritten package, the store's
// index, a rewritten settings file or registry store, a PDF being printed)
// are listed too, so a killed process leaves nothing anywhere.
#include <signal.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

// A new work file of this process, for a file it writes beside a target
// or in a folder that is not its own alone: "<stem>.<pid>.<part><ending>",
// where the part is twelve letters and digits from the system's random
// source, so nobody can plant a file or a link at the name beforehand
// ("C:\JOV\QRXWEB.INI.4242.k3j9x2mq7a1b.~wr"). It is made exclusively and
// never through a link (a name taken gives way to another part), put on
// the list before an ending signal can come, and opened for reading and
// writing: write through the descriptor, never the name again. A stem
// names the target ("C:\DOCS\out.pdf") or a folder and a prefix
// ("C:\DOCS\~WQ"), a relative one in the current folder; outside the
// temporary folder the ending is one of ".~wr", ".~cp", ".NEW", ".part",
// ".TMP" and ".WRK", the names a sweep takes. Answers the descriptor and
// the path in made (Windows, or an absolute Linux path for NewWorkFileAt),
// or -1 with errno and nothing made.
int NewWorkFile(std::string_view stem, std::string_view ending, std::string& made);
int NewWorkFileAt(std::string_view linuxStem, std::string_view ending, std::string& made);
// The same in the stem's folder as the caller holds it (a descriptor of
// that folder, found before): not walked to again, so the file is made
// where the caller found what it writes beside, wherever that folder has
// gone. folder < 0: walked to, as NewWorkFile.
int NewWorkFileIn(int folder, std::string_view stem, std::string_view ending, std::string& made);
// The stem's folder is walked once: the file is made, and later renamed
// into place or removed (ReplaceFileWith, MoveFileTo, DeleteFileAt,
// DeleteWorkFileAt), through that one descriptor, wherever the folder has
// gone since and whatever has taken its name.
// The same with a maker of the caller's (a second name of a file, by
// link(2)): make creates the name in the folder given (a descriptor of the
// walked folder), exclusively and never through a link, and answers a
// descriptor of it, or -1 with errno (EEXIST when the name is taken).
int NewWorkFileMadeBy(std::string_view linuxStem, std::string_view ending, std::string& made,
                      const std::function<int(int folder, const std::string& name)>& make);
// The folder a work file of this process beside a target was made in (a
// duplicate of its descriptor, the caller's to close) and its name there,
// while the file is listed; -1 when the path names no such file. The
// Windows form looks it up as NewWorkFile answered it.
int WorkFileFolderAt(std::string_view linuxPath, std::string& name);
int WorkFileFolder(std::string_view winPath, std::string& name, std::string& linuxPath);
// Removes a work file of this process through the folder it was made in
// (a path walked anew for one made otherwise), and takes it off the list
// once it is gone (or was already); a file that could not be removed stays
// listed, for the next start's sweep. False when it is still there.
bool DeleteWorkFileAt(std::string_view linuxPath);
bool DeleteWorkFile(std::string_view winPath);
// The name NewWorkFile gives with this part (tests plant things there).
std::string WorkNameFor(std::string_view stem, std::string_view ending, std::string_view part);
// Test seam: the parts the names of each new work file take, try by try,
// the last one for every further try; empty: from the random source again.
void SetWorkNamePartsForTest(std::vector<std::string> parts);
// Whether the last work file this thread failed to make failed at the list
// (errno told why): the temporary folder is blocked or full, not the
// folder the file was to be made in.
bool WorkFileListFailed();
// Whether a failed write's errno says there is no room for it: the disk or
// the quota is full, or the file-size limit is reached. One cause, said
// with one message wherever a write fails, the list's included.
inline bool IsNoRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// A new folder of this process's own in the temporary folder, for a
// prefix the sweep knows ("WQDA", "WQDC", "WQDN"): "<prefix><pid>", or when that name is
// taken (by anything, another program's folder of the user's included)
// "<prefix><pid>.<part>" with a random part as NewWorkFile's. Made 0700
// exclusively and listed as a whole, ending signals held. Its descriptor
// (O_DIRECTORY) and Linux path, or -1 with errno and nothing made.
int NewWorkFolder(std::string_view prefix, std::string& linuxPath);

// A new folder of this process's own outside the temporary folder (a
// mail's attachments), made 0700 exclusively under a listed work name in
// the stem's folder ("<stem>.<pid>.<part>.WRK"; folder: that folder as the
// caller holds it, or -1 to walk to it), as NewWorkFileIn makes a file:
// listed before it is made, so a kill at any moment leaves it unmade or
// listed, and a sweep of the list takes it with all it holds. The caller
// marks it and moves it to the name it keeps, then takes it off the list
// (ReleaseWorkFileAt). Its descriptor (O_DIRECTORY) and Linux path, or -1
// with errno and nothing made.
int NewWorkFolderIn(int folder, std::string_view linuxStem, std::string& made);
// Removes the folder `name` of the folder open at `in` (its Linux path
// inPath; a folder nobody else may add names to) with all it holds, as
// RemoveWorkFolder removes one of the temporary folder: first moved to a
// listed work name of this process's beside it
// ("<inPath>/<name>.<pid>.<part>.WRK"), so at every moment it stands under
// its own name (marked: the caller holds its mark) or listed under the new
// one, and an end of any kind (a kill included) leaves nothing a start
// keeps; then emptied through `folder` (the caller's descriptor of it,
// O_RDONLY), removed, and taken off the list once gone. Moved only while
// its name is that folder's; one that cannot be moved stays as it is.
// Whether it is gone.
bool RemoveFolderByWayOut(int in, std::string_view inPath, const std::string& name, int folder);

// Whether the file (Linux path) is on this process's list: one of its own
// work files, which the file layer opens for writing never through a link.
bool IsListedWorkFileAt(std::string_view linuxPath);

// Whether the path (Linux) is this process's own work, which it may still
// write and remove once an ending signal has come: a file on its list, what
// lies in a folder on it (the web clip's), and a working folder it holds
// (HoldWorkFolder) with what lies in it. A path spelt through a link is
// judged by what it names.
bool IsOwnWorkAt(std::string_view linuxPath);
// The same for an open file; a file no name leads to any more is its own.
bool IsOwnWorkFile(int fd);
// Whether the path (Linux) lies in the temporary folder or below it (as
// spelt or with links resolved), or is this process's own work: a file
// there is written never through a link at its name (files.h).
bool InTempFolderAt(std::string_view linuxPath);

// Puts the file on this process's list; called right after the file is
// created. A file inside the temporary folder may have any name; one
// elsewhere only a work name of this process's (NewWorkFile's). The web
// clip's folder "WQDC<pid>", the folder of attached files handed out
// "WQDA<pid>" and a working folder being made "WQDN<pid>" (or
// "<prefix><pid>.<part>", NewWorkFolder) in the temporary folder are
// listed as a whole.
// False (errno) for any other file, or when the list cannot be written. A
// rename of this layer takes the file off the list once it has the name of
// the file it replaces.
bool ClaimWorkFile(std::string_view winPath);
bool ClaimWorkFileAt(std::string_view linuxPath);
// A work file of this exact name for this process, on its list: made anew
// (exclusively) and listed, or kept as it is while it is this process's
// own still (listed, not yet deleted or renamed away). So one name may
// serve again and again, deleted in between, and is listed whenever its
// file exists. False when another file has the name (errno EEXIST), or
// the file cannot be made or listed (then it is not left either).
bool MakeWorkFile(std::string_view winPath);
// Makes a work file and lists it, ending signals held throughout: the
// name goes on the list before create runs, so an end at any moment, a
// kill included, leaves the file either unmade or listed. create makes the
// file at linuxPath and answers its descriptor, or -1 with errno; a name
// that is taken (EEXIST) or a file that cannot be made is taken off the
// list again. A name that cannot be listed makes nothing: -1, errno never
// EEXIST then, so a caller trying names goes on only past a name that is
// taken.
int CreateListedWorkFile(std::string& linuxPath, const std::function<int(std::string& linuxPath)>& create);
// Test seam: called with the path once a file of CreateListedWorkFile is
// made and listed, before its maker answers. Null switches it off.
void SetWorkFileCreatedHookForTest(void (*hook)(const char* linuxPath));
// Test seam: the list cannot grow, as on a disk or quota that is full: a
// write that would make it longer fails with this errno (ENOSPC, EDQUOT,
// EFBIG).
// 0 switches it off.
void SetWorkFileListFullForTest(int error);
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
// Ending signals wait while one lives: a list rewritten, a file made and
// not yet listed, or a folder made and not yet held, is never seen half
// done by the handler. It holds them on the calling thread, the main one,
// where this process makes its work files; the handler hands a signal that
// reached another thread to the main thread.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// A folder of this process's own (the engine's working folder), emptied
// of its plain files and removed by DeleteOwnWorkFiles; let go once the
// process removed it itself. False when the path is not plain or no place
// is left (the next start sweeps such a folder).
// A folder held in the temporary folder has a way out: a listed name of
// this process's ("WQDN<pid>.<part>", nothing at it yet), which the folder
// takes before anything of it is removed.
bool HoldWorkFolder(std::string_view linuxPath);
void LetGoWorkFolder(std::string_view linuxPath);
// Removes a working folder of the temporary folder (this process's, or one
// whose ended process's mark the caller holds), its mark last of all in
// effect: it is first moved to a listed name of this process's (its way
// out when held, else a new one), so at every moment it is marked under its
// own name or listed under the new one, and an end of any kind (a kill
// included) leaves nothing a start keeps. Then emptied and removed as
// EmptyAndRemoveOwnFolder does; the hold is let go. One that cannot be
// moved is left as it is, marked, for the next start. A folder elsewhere is
// removed in place. Whether it is gone.
bool RemoveWorkFolder(std::string_view linuxPath);

}  // namespace qrx
