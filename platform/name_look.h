#pragma once
// What stands at a name, for the message of a file call that failed there:
// looked at the way every file call walks (folder_walk.h), never opened.
// A message that names a file says with it why it could not be used: a
// pipe at its name, another member's link on the way, a link that leads
// nowhere, rather than only that it failed.
#include <string>

#include "platform/folder_walk.h"

namespace qrx {

struct NameLook {
    enum Kind {
        Nothing,        // no name there yet; the folder that would hold it is there
        OwnFile,        // a regular file of the user's own
        OthersFile,     // a regular file of another user's
        Folder,         // a folder
        NotAFile,       // a pipe, a socket or a device
        Link,           // a link of the user's own at the name, looked at as a link
        ForeignLink,    // another's link in a folder others may write: never followed
        DanglingLink,   // a link the walk would follow, which leads nowhere
        LinkLoop,       // a link whose way leads round (more links than a walk follows count as such)
        MissingFolder,  // a folder on the way is not there
        FileOnWay,      // something else than a folder stands on the way
        Unknown,        // it could not be looked at
    };
    Kind kind = Unknown;
    // The Linux path of the link (the link kinds) or of the folder on the
    // way (MissingFolder, FileOnWay, LinkLoop); the name itself when the
    // kind stands there.
    std::string at;
    // The kind stands at the name itself, not on the way to it.
    bool atName = false;
    // ForeignLink: it leads nowhere besides.
    bool leadsNowhere = false;
    // A regular file that its owner may not write.
    bool readOnly = false;
};

// What stands at the Linux path. last says how a link at the name is
// taken: Keep looks at the link itself, Follow looks where the user's own
// link leads (another's is not followed: ForeignLink).
NameLook LookAtName(const std::string& linuxPath, LastLink last);

// Why the name could not be used, as messages say it after the name (CP932,
// "（通常のファイルではありません）", "（他のユーザが置いたリンクです：<link>）"),
// for the kinds that keep a file call from it: a folder, no file, a link
// where none is taken, another's link, a link that leads nowhere or round,
// a folder missing on the way. Empty for the others: another user's file or
// a file of the user's own is no cause by itself.
std::string NameLookCause(const NameLook& look);

// A file a write could not write, as a message lists it: its Windows path
// and, when what stands at it or on its way is why, that cause (a link of
// the user's own at its name taken as the write takes it: followed).
std::string NamedWithCause(const std::string& winPath);

}  // namespace qrx
