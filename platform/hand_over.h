#pragma once
// A place to hand files to another program: folders where nobody but the
// user or the system may rename an entry of any folder on the way from "/"
// (OnlyOwnCanChange, trusted_start.h), so nobody else can put a file of
// theirs at a name handed on between the hand-over and the program's read.
//
// The place for a use ("mail", "open") is QRX_ROOT/<use> where that holds,
// else the user's cache folder ($XDG_CACHE_HOME or ~/.cache, "qrx/<use>"),
// else the user's runtime folder ($XDG_RUNTIME_DIR, "qrx/<use>"). Each
// hand-over gets a folder of its own there, marked as this process's
// (owner_mark.h) and made and removed by way of a listed name of this
// process's (work_files.h), so at every moment it is marked or listed. A
// later hand-over removes it, with all it holds, once this process has
// ended and nothing in it has changed for a day, and never a folder there
// without the mark.
#include <sys/types.h>

#include <string>

#include "platform/failure.h"

namespace qrx {

// The folder of one use's hand-overs, reached once and held: its
// descriptor and the path handed on, links spelt out.
struct HandOverPlace {
    int fd = -1;
    std::string path;
    HandOverPlace() = default;
    HandOverPlace(const HandOverPlace&) = delete;
    HandOverPlace& operator=(const HandOverPlace&) = delete;
    ~HandOverPlace();
};

// The first place for the use; false with why the last one tried may not
// be (the cause OthersMayRename where someone else may rename on its way).
bool FindHandOverPlace(const std::string& use, HandOverPlace& place, Failure& why);

// Old hand-over folders of ended processes go (see above).
void RemoveOldHandOvers(const HandOverPlace& place);

// A new folder of one hand-over in the place: its descriptor and name; its
// mark is held while the process runs.
bool MakeHandOverFolder(const HandOverPlace& place, int& folder, std::string& name, Failure& why);

// The folder just made goes again, its mark let go.
void DropHandOverFolder(const HandOverPlace& place, int folder, const std::string& name);

// The bytes of the file at a Windows path, read through the file layer (a
// held file as it is held), into a new file `name` of the folder open at
// `folder`, made exclusively and never through a link, given `mode` once
// written. False (errno EEXIST when the name is taken, `readFailed` when
// the source could not be read) with nothing left at the name.
bool CopyIntoHandOver(const std::string& source, int folder, const std::string& name, mode_t mode, bool& readFailed);

// The path to hand a program that only reads the file at a Windows path:
// the file's own (links of its way spelt out) where nobody but the user or
// the system may rename an entry of a folder on its way and the file is
// the user's or the system's (or not there: the program says so); else a read-only copy of it under its name
// in a hand-over folder of the use "open". False with why when neither may
// be: the file cannot be read, or no place for the copy is found (the
// cause OthersMayRename).
bool PathForReader(const std::string& winPath, std::string& handedLinuxPath, Failure& why);

// Whether the file at a Windows path may be handed as it is to a program
// that writes it back: nobody but the user or the system may rename an
// entry of a folder on its way. False with why (OthersMayRename, at the
// folder where they may, or what the walk met).
bool MayHandForWriting(const std::string& winPath, Failure& why);

}  // namespace qrx
