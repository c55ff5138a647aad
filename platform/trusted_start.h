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
// member listed, and no other account's primary group). A sticky folder
// (as /tmp) that the user or root owns is no fault where the entry the
// path goes through is the user's or root's: others may add names there
// but not rename or remove that one.
//
// The walk goes from "/" one level at a time by descriptor, as the folder
// walk does; a link on the way is followed only when it is the user's or
// root's and the folder holding it passes, and where it leads is walked and
// judged the same way. A path that passes cannot be swapped by anyone else,
// so the program or library is then started or loaded by the path reached.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace qrx {

// Whether only this user or the system can change the file or folder at a
// Linux path (a relative one is taken in the current folder), each folder
// and link on the way included. True with `reached` (optional) set to the
// path with its links spelt out and `st` (optional) to what it names. False
// with errno: ENOENT or ENOTDIR when it or a folder on the way is missing,
// ELOOP when links go round, EACCES when someone else may change one of
// them, or what the system answered; `why` (CP932) then names the path at
// fault and why, as a phrase that ends in "ため" ("C:\JOV
// にグループの他のユーザも書き込めるため"), and `faultAt` (optional) that path
// (Linux) where someone else may change it.
bool OnlyOwnCanChange(const std::string& linuxPath, std::string& why, std::string* reached = nullptr,
                      struct stat* st = nullptr, std::string* faultAt = nullptr);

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

// What the program does at a place (a file, folder or share) that an
// entry of a settings, unit, tray or ID-list file names.
enum class PlaceUse {
    Read,       // reads it into a document, or offers it in a dialog
    Write,      // writes it, appends to it, or makes files or folders there (a log)
    ReadWrite,  // reads what documents are drawn from there, and writes there (forms, sites)
};

// Whether such a place may be used. A member who may change the naming
// file could name any file of the user's (a log appended to the user's
// authorized_keys, pictures taken from the user's home), so then the place
// is used only when it lies inside the data root itself (QrxRoot, the
// links on the way to either spelt out as every file call walks them; a
// missing rest of the path taken as it stands), and one to be written only
// where each of those who may change the naming file could write it
// themselves, judged by owner, group and mode bits (ACLs are not read):
// every folder on its way one they may pass through, and the file or
// folder one they may write, or, where the rest of its path is yet to be
// made, the folder it would be made in. A place of the user's alone is so
// passed over, inside the root or out of it. Settings nobody but the user
// or the system can change (OnlyOwnCanChange) name any place as before.
// `namingFile` as the profile functions take it ("C:\JOV\QRXWEB.INI", or
// a bare name in the Windows folder), `place` a Windows path as the road
// uses it; an empty place passes. The answer is a failure of the place as
// named, None when it may be used: OutsideRoot (at: the data root),
// NotTheirsToWrite (at: the folder they may not pass or write into, empty
// for the place itself), ForeignLink (at: another's link on its way), or
// what else the walk to it met. `why` (optional, CP932) says then who else
// may change the naming file, as a phrase that ends in "ため".
Failure NamedPlaceFailure(std::string_view namingFile, const std::string& place, PlaceUse use,
                          std::string* why = nullptr);
// The same, false with `cause` (CP932, the one message: which entry of
// which file named the place, why that file is judged, and the place with
// its cause); the road then goes on as if the entry were not set.
bool MayNamePlace(std::string_view namingFile, std::string_view section, std::string_view key, const std::string& place,
                  PlaceUse use, std::string& cause);
// The same, the message noted (NotePlacePassedOver, write_operation.h):
// said by a road that would say something untrue in its place (a form not
// in its library, a list or a table missing), else once at the end of the
// next operation. A place read from that another's link kept from use is
// a read refused for that link (no print is made without it); any other
// place passed over leaves the road its default, as a setting not made.
bool MayNamePlace(std::string_view namingFile, std::string_view section, std::string_view key, const std::string& place,
                  PlaceUse use);

// The same for a place reached once and held, to be written (a log
// appended to a line at a time): the entry `name` of the folder open at
// `folder` (missing: to be made there), judged by what those descriptors
// find now, never by the path again, so a folder exchanged at its name
// after the look at the path is judged as it is. With others who may
// change the naming file, the entry must be one each of them could write
// (a file to be made: the folder one they could write into), or the place
// is passed over and said as MayNamePlace says it. `shared` (optional)
// tells whether anyone else may change the naming file.
bool MayNameHeldPlace(std::string_view namingFile, std::string_view section, std::string_view key,
                      const std::string& place, int folder, const std::string& name, bool* shared = nullptr);

// Test seam: the account look-ups (the user's own entry, a group's, and
// the scan for other accounts of a primary group) read these files, in
// the passwd(5) and group(5) formats, in place of the system's database;
// empty names go back to the system's.
void SetAccountFilesForTest(const std::string& passwdFile, const std::string& groupFile);

}  // namespace qrx
