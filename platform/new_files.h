#pragma once
// Where every file the programs make is born, and where it gets the mode it
// keeps.
//
// A file is born the user's alone (0600, whatever the umask), exclusively
// and never through a link, and is given its final mode by its descriptor
// only once it is written: nobody else can open it while it is being
// written, so nobody holds a descriptor of a copy that was to stay the
// user's, and no moment of a rewrite is more open than the file it
// replaces. Work files, new copies, outputs, logs, marks, lock files and
// the work-file lists all come from MakeNewFileAt; the file layer gives the
// final mode where the file is finished (files.h: a rename into place, the
// close of a file made in place).
#include <sys/stat.h>
#include <sys/types.h>

namespace qrx {

// Makes the name in the folder (a descriptor, or AT_FDCWD) with these
// open(2) flags; O_CREAT, O_EXCL, O_NOFOLLOW, O_CLOEXEC and O_NOCTTY are
// added. Mode 0600. The descriptor, or -1 with errno (EEXIST when anything
// has the name, a link too). Async-signal-safe.
int MakeNewFileAt(int folder, const char* name, int flags);
// Opens the file at the name (flags without O_CREAT, O_NOFOLLOW added) or,
// when nothing has it, makes it as MakeNewFileAt does; made says which.
int OpenOrMakeFileAt(int folder, const char* name, int flags, bool& made);

// The mode the umask leaves a new file (0666 less the umask).
mode_t NewFileMode();
// The mode a file made here keeps once written, where it takes the place
// of `replaced` (as lstat gave it; null when nothing had the name):
// - a regular file of the user's own: its mode and its group;
// - another's regular file: the narrower of its mode and NewFileMode(),
//   and its group;
// - nothing, or anything else (a link, a folder): NewFileMode(), in the
//   group the file was born with (a set-group-id folder's).
// Never a set-id or sticky bit. A group that cannot be given takes its
// bits with it: the same bits for the user's own group would open the file
// to others. A second name of a file (more than one link) is left as it
// is: its mode is that file's. False when the mode could not be given; the
// file then stays as narrow as it was.
bool GiveFinalMode(int fd, const struct stat* replaced);
// The mode GiveFinalMode gives, before any ceiling.
mode_t FinalModeFor(const struct stat* replaced);
// A copy of a file is never given more than the file it copies allows:
// the final mode of the file open at fd keeps no bit the ceiling lacks
// (the copied file's mode), whatever it replaces.
void CapFinalMode(int fd, mode_t ceiling);
// A file just made: a ceiling left by a removed copy whose file number it
// got is not its own.
void ClearCapOf(int fd);

// Files made in place by an open that leaves them there (FileOpen,
// StreamOpen): noted when made, and given their final mode at their close.
void NoteMadeInPlace(int fd);
// Whether the descriptor is such a file still waiting for its mode;
// forgets it either way.
bool TakeMadeInPlace(int fd);
// A file made in place, written: given the umask's mode, unless its maker
// gave it one of its own meanwhile (it is no longer as it was born).
void GiveMadeInPlaceItsMode(int fd);

}  // namespace qrx
