#include "platform/name_look.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp932.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

std::string Unslashed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Whether the walk follows the link (lstat) that stands in the folder: the
// user's own, or one in a folder nobody else may add names to.
bool WalkFollows(int folder, const struct stat& link) {
    if (IsOwnLink(link)) return true;
    struct stat f;
    return ::fstat(folder, &f) == 0 && !OthersMayAddNames(f);
}

// Where the link at the name leads, looked through, nothing opened.
enum class LinkEnd { Somewhere, Nowhere, Round };
LinkEnd EndOfLink(int folder, const std::string& name) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, 0) == 0) return LinkEnd::Somewhere;
    if (errno == ELOOP) return LinkEnd::Round;
    return errno == ENOENT || errno == ENOTDIR ? LinkEnd::Nowhere : LinkEnd::Somewhere;
}

bool LeadsNowhere(int folder, const std::string& name) { return EndOfLink(folder, name) == LinkEnd::Nowhere; }

NameLook Found(NameLook::Kind kind, const std::string& at, bool atName) {
    NameLook look;
    look.kind = kind;
    look.at = at;
    look.atName = atName;
    return look;
}

// Another's link the walk refused, at the path or on its way.
NameLook ForeignLinkAt(const std::string& link, const std::string& path) {
    NameLook look = Found(NameLook::ForeignLink, link, link == path);
    WalkedName w;
    look.leadsNowhere = WalkTo(link, LastLink::Keep, w) && LeadsNowhere(w.folder, w.name);
    return look;
}

// The first folder on the path's way that the walk could not pass: a
// missing one, a link that leads nowhere, or no folder at all.
NameLook WayFault(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        WalkedName w;
        if (!WalkTo(level, LastLink::Keep, w)) break;
        struct stat st;
        if (::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Found(NameLook::MissingFolder, level, false) : NameLook();
        if (S_ISLNK(st.st_mode)) {
            if (!WalkFollows(w.folder, st)) return ForeignLinkAt(level, path);
            if (LeadsNowhere(w.folder, w.name)) return Found(NameLook::DanglingLink, level, false);
            struct stat to;
            if (::fstatat(w.folder, w.name.c_str(), &to, 0) == 0 && !S_ISDIR(to.st_mode))
                return Found(NameLook::FileOnWay, level, false);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return Found(NameLook::FileOnWay, level, false);
    }
    return NameLook();
}

// The first link on the path's way (or at its name, when the walk takes
// that one too) from which the walk goes round: the walk to each level in
// turn fails there first.
NameLook LoopAt(const std::string& path, LastLink last) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const bool atName = slash == std::string::npos;
        const std::string level = atName ? path : path.substr(0, slash);
        WalkedName w;
        if (!WalkTo(level, atName ? last : LastLink::Follow, w))
            return errno == ELOOP && !WalkMetForeignLink() ? Found(NameLook::LinkLoop, level, atName) : NameLook();
        if (atName) return NameLook();
    }
}

NameLook Look(const std::string& path, LastLink last) {
    WalkedName w;
    if (!WalkTo(path, last, w)) {
        if (WalkMetForeignLink()) return ForeignLinkAt(LastRefusedLink(), path);
        if (errno == ENOENT || errno == ENOTDIR) return WayFault(path);
        if (errno == ELOOP) return LoopAt(path, last);
        return NameLook();
    }
    struct stat st;
    if (::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return NameLook();
        // Followed from the name to where nothing stands.
        return w.lastWasLink ? Found(NameLook::DanglingLink, path, true) : Found(NameLook::Nothing, path, true);
    }
    if (S_ISLNK(st.st_mode)) {
        if (!WalkFollows(w.folder, st)) {
            NameLook look = Found(NameLook::ForeignLink, path, true);
            look.leadsNowhere = LeadsNowhere(w.folder, w.name);
            return look;
        }
        switch (EndOfLink(w.folder, w.name)) {
            case LinkEnd::Nowhere:
                return Found(NameLook::DanglingLink, path, true);
            case LinkEnd::Round:
                return Found(NameLook::LinkLoop, path, true);
            case LinkEnd::Somewhere:
                break;
        }
        return Found(NameLook::Link, path, true);
    }
    if (S_ISDIR(st.st_mode)) return Found(NameLook::Folder, path, true);
    if (!S_ISREG(st.st_mode)) return Found(NameLook::NotAFile, path, true);
    NameLook look = Found(st.st_uid == ::geteuid() ? NameLook::OwnFile : NameLook::OthersFile, path, true);
    look.readOnly = !(st.st_mode & S_IWUSR);
    return look;
}

// "（<what>）", or "（<what>：<where>）" when it stands on the way.
std::string Said(const char* what, const NameLook& look) {
    std::string text = SJ("（") + SJ(what);
    if (!look.atName) text += SJ("：") + Utf8ToCp932(look.at);
    return text + SJ("）");
}

}  // namespace

NameLook LookAtName(const std::string& linuxPath, LastLink last) {
    // A refusal met while looking is nobody's failure: a link kept for the
    // next message stays as it was when there was none.
    const bool linkKept = !LastRefusedLink().empty();
    NameLook look = Look(Unslashed(linuxPath), last);
    if (!linkKept) (void)TakeForeignLinkCause();
    return look;
}

std::string NameLookCause(const NameLook& look) {
    switch (look.kind) {
        case NameLook::Folder:
            return Said("フォルダです", look);
        case NameLook::NotAFile:
            return Said("通常のファイルではありません", look);
        case NameLook::Link:
            return Said("リンクです", look);
        case NameLook::ForeignLink:
            return Said(
                look.leadsNowhere ? "他のユーザが置いた、リンク先のないリンクです" : "他のユーザが置いたリンクです",
                look);
        case NameLook::DanglingLink:
            return Said("リンク先のないリンクです", look);
        case NameLook::LinkLoop:
            return Said("循環するリンクです", look);
        case NameLook::MissingFolder:
            return Said("フォルダがありません", look);
        case NameLook::FileOnWay:
            return Said("フォルダではありません", look);
        case NameLook::Nothing:
        case NameLook::OwnFile:
        case NameLook::OthersFile:
        case NameLook::Unknown:
            break;
    }
    return std::string();
}

std::string NamedWithCause(const std::string& winPath) {
    return winPath + NameLookCause(LookAtName(ToLinuxPath(winPath), LastLink::Follow));
}

}  // namespace qrx
