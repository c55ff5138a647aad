#pragma once
// Programs and libraries named in a file the group may share.
//
// A data root may be shared by a group: its settings files, the unit and
// tray files and the registry store are then the group's, and a program or
// library they name would run as whoever opens a document. As ssh does for
// its files and git for a repository another user owns, such a program or
// library is started or loaded only when nobody but this user or the
// system can change the file that named it, the program or library itself,
// or any folder on the way to either.
//
// "Nobody but the user or the system": owned by this user or root, and no
// write bit for others, nor for the group unless the group is the user's
// own private one (named as the user, the user's primary group, no other
// member listed). A sticky folder (as /tmp) that the user or root owns is
// no fault where the entry the path goes through is the user's or root's:
// others may add names there but not rename or remove that one.
//
// The walk goes from "/" one level at a time by descriptor, as the folder
// walk does; a link on the way is followed only when it is the user's or
// root's and the folder holding it passes, and where it leads is walked and
// judged the same way. A path that passes cannot be swapped by anyone else,
// so the program or library is then started or loaded by the path reached.
#include <sys/stat.h>

#include <string>

namespace qrx {

// Whether only this user or the system can change the file or folder at a
// Linux path (a relative one is taken in the current folder), each folder
// and link on the way included. True with `reached` (optional) set to the
// path with its links spelt out and `st` (optional) to what it names. False
// with errno: ENOENT or ENOTDIR when it or a folder on the way is missing,
// ELOOP when links go round, EACCES when someone else may change one of
// them, or what the system answered; `why` (CP932) then names the path at
// fault and why, as a phrase that ends in "ため" ("C:\JOV
// にグループの他のユーザも書き込めるため").
bool OnlyOwnCanChange(const std::string& linuxPath, std::string& why, std::string* reached = nullptr,
                      struct stat* st = nullptr);

enum class NamedUse { Start, Load };

// The check for a program (Start) or library (Load) that a settings, unit,
// tray or registry file names (both Linux paths): the naming file first,
// then the named one. True with `use` set to the path to start or load
// and `st` (optional) to what it names.
// False with `cause` (CP932, a sentence for the road's message: which file
// named what, and which path may be changed by whom); an empty cause and
// errno ENOENT or ENOTDIR when only the named file is not there, which the
// road tells in its own way.
bool MayUseNamed(const std::string& namingFile, const std::string& named, NamedUse kind, std::string& use,
                 std::string& cause, struct stat* st = nullptr);

}  // namespace qrx
