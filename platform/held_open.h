#pragma once
// Files a process holds open from the moment it makes them until it lets
// them go, reachable by no name: the served package of an open document,
// the copy of the attached and stored files taken when a seal locks it.
// Any program of the user's may delete, replace, rewrite or change the
// mode of a file in the temporary folder; what is held stays as it was
// written, and what the process sends or saves from it with it.
//
// A held file keeps the Windows path it was made under as the name this
// process knows it by. The file layer serves that path from the held
// descriptor, never from the folder, where the name then leads nowhere or
// to another program's file: an open for reading (FileOpen, StreamOpen)
// gives a descriptor of its own, with its own position, over the held
// file; an open that would write, create or cut it is refused (EACCES);
// the file exists and is read-only; deleting it lets it go.
#include <string_view>

namespace qrx {

// Holds the open regular file fd under winPath from now on, in place of
// anything held there before. The layer keeps a descriptor of its own
// (the caller closes fd when done writing through it) and makes the file
// read-only. When the name winPath still leads to that very file (this
// process made it there), the name is removed; either way it is taken off
// the work-file list: the file lives only as long as it is held, and a
// killed process leaves nothing. False (errno) when fd is no regular file or the name
// could not be removed; nothing is held then.
bool HoldFile(std::string_view winPath, int fd);
// Whether a file is held under the name (compared as Windows paths:
// either separator, ASCII letters in any case).
bool IsHeldFile(std::string_view winPath);
// A new descriptor reading the held file from its start, close-on-exec;
// -1 with errno ENOENT when nothing is held under the name, EACCES when
// flags (files.h) ask to write, create, cut or append.
int OpenHeldFile(std::string_view winPath, unsigned flags);
// Lets go of the held file: its descriptor is closed and the file goes
// once no descriptor of it is open any more. The name in the folder, and
// whatever another program put there, is left alone. False when nothing
// is held under it.
bool LetGoHeldFile(std::string_view winPath);

}  // namespace qrx
