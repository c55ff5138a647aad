/*
 * Looks at what stands at a path and words it as a bracketed phrase, with a leading space, to
 * append to an error message. An empty result means the look found no obstacle to name, and the
 * caller must give a cause of its own.
 */
#include "tools/wqdtool/name_cause.h"

#include "platform/name_look.h"

namespace wqdtool {

std::string NameCause(const std::string& linuxPath, bool lastFollows) {
    const qrx::NameLook look = qrx::LookAtName(linuxPath, lastFollows ? qrx::LastLink::Follow : qrx::LastLink::Keep);
    // The place is added only when the obstacle is not the name itself; the link and
    // missing-folder cases below name it regardless.
    const std::string at = look.atName ? std::string() : " at " + look.at;
    switch (look.kind) {
        case qrx::NameLook::Folder:
            return " (a folder" + at + ")";
        case qrx::NameLook::NotAFile:
            return " (not a regular file" + at + ")";
        case qrx::NameLook::ForeignLink:
            return " (another user's link at " + look.at + (look.leadsNowhere ? ", which leads nowhere)" : ")");
        case qrx::NameLook::DanglingLink:
            return " (a link that leads nowhere at " + look.at + ")";
        case qrx::NameLook::LinkLoop:
            return " (a link that leads round at " + look.at + ")";
        case qrx::NameLook::MissingFolder:
            return " (no folder " + look.at + ")";
        case qrx::NameLook::FileOnWay:
            return " (" + look.at + " is no folder)";
        // Listed one by one rather than under a default, so a compiler can warn when a new kind is
        // not handled.
        case qrx::NameLook::Link:  // replaced or followed as the user's own
        case qrx::NameLook::Nothing:
        case qrx::NameLook::OwnFile:
        case qrx::NameLook::OthersFile:
        case qrx::NameLook::Unknown:
            break;
    }
    return std::string();
}

}  // namespace wqdtool
