#include "platform/trusted_start.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/folder_walk.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"

namespace qrx {

namespace {

constexpr int kMaxLinks = 40;

enum class Fault { None, Owner, Link, GroupWrite, OtherWrite };

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool OwnOrSystem(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// The account data the look-ups read: the system's, or a test's files.
struct AccountFiles {
    std::string passwd, group;
};
AccountFiles& Accounts() {
    static AccountFiles files;
    return files;
}

// Hands each account entry to `take` until it answers true; whether one did.
template <typename Take>
bool AnyAccount(Take take) {
    std::vector<char> buf(1 << 16);
    struct passwd pw, *found = nullptr;
    bool hit = false;
    if (!Accounts().passwd.empty()) {
        FILE* f = std::fopen(Accounts().passwd.c_str(), "re");
        if (!f) return false;
        while (!hit && ::fgetpwent_r(f, &pw, buf.data(), buf.size(), &found) == 0 && found) hit = take(pw);
        std::fclose(f);
        return hit;
    }
    // The database's own walk (files, or what the system's switch names).
    ::setpwent();
    for (;;) {
        const int rc = ::getpwent_r(&pw, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 22)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || (hit = take(pw))) break;
    }
    ::endpwent();
    return hit;
}

// The account of a uid: its name and primary group.
bool AccountOf(uid_t uid, std::string& name, gid_t& primary) {
    const auto keep = [&](const struct passwd& pw) {
        name = pw.pw_name;
        primary = pw.pw_gid;
        return true;
    };
    if (!Accounts().passwd.empty())
        return AnyAccount([&](const struct passwd& pw) { return pw.pw_uid == uid && keep(pw); });
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    while (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return found && keep(pw);
}

// A group's name and the members it lists.
bool GroupOf(gid_t gid, std::string& name, std::vector<std::string>& members) {
    std::vector<char> buf(1 << 16);
    struct group gr, *found = nullptr;
    if (!Accounts().group.empty()) {
        FILE* f = std::fopen(Accounts().group.c_str(), "re");
        if (!f) return false;
        while (::fgetgrent_r(f, &gr, buf.data(), buf.size(), &found) == 0 && found && gr.gr_gid != gid) found = nullptr;
        std::fclose(f);
    } else {
        while (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 22))
            buf.resize(buf.size() * 2);
    }
    if (!found) return false;
    name = gr.gr_name;
    members.clear();
    for (char** m = gr.gr_mem; m && *m; ++m) members.emplace_back(*m);
    return true;
}

// The group named as the user, the user's primary group, with no other
// member listed, and no other account's primary group: its write bit lets
// nobody else in. An account made with that group as its own
// (`useradd -g`) is in it without being listed, so every account is
// looked at.
bool UsersPrivateGroup(gid_t gid) {
    const uid_t self = ::geteuid();
    std::string user, group;
    gid_t primary;
    std::vector<std::string> members;
    if (!AccountOf(self, user, primary) || primary != gid) return false;
    if (!GroupOf(gid, group, members) || group != user) return false;
    for (const std::string& m : members)
        if (m != user) return false;
    return !AnyAccount([&](const struct passwd& pw) { return pw.pw_gid == gid && pw.pw_uid != self; });
}

// Whether others may change what st describes; `through` is the entry the
// path goes on through when st is a folder on the way (else null).
Fault Judge(const struct stat& st, const struct stat* through) {
    if (!OwnOrSystem(st.st_uid)) return S_ISLNK(st.st_mode) ? Fault::Link : Fault::Owner;
    const bool others = (st.st_mode & S_IWOTH) != 0;
    const bool group = (st.st_mode & S_IWGRP) != 0 && !UsersPrivateGroup(st.st_gid);
    if (!others && !group) return Fault::None;
    // Others may add names to a sticky folder, but not rename or remove
    // the user's or root's.
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && through && OwnOrSystem(through->st_uid)) return Fault::None;
    return others ? Fault::OtherWrite : Fault::GroupWrite;
}

std::string OwnerName(uid_t uid) {
    std::string name;
    gid_t primary;
    return AccountOf(uid, name, primary) ? Utf8ToCp932(name) : "uid " + std::to_string(uid);
}

std::string Shown(const std::string& linuxPath) { return ToWindowsPath(linuxPath.empty() ? "/" : linuxPath); }

std::string FaultText(Fault f, const std::string& linuxPath, const struct stat& st) {
    const std::string path = Shown(linuxPath);
    switch (f) {
        case Fault::Owner:
            return path + SJ(" が他のユーザ（") + OwnerName(st.st_uid) + SJ("）のものであるため");
        case Fault::Link:
            return path + SJ(" が他のユーザ（") + OwnerName(st.st_uid) + SJ("）の置いたリンクであるため");
        case Fault::GroupWrite:
            return path + SJ(" にグループの他のユーザも書き込めるため");
        case Fault::OtherWrite:
            return path + SJ(" に誰でも書き込めるため");
        case Fault::None:
            break;
    }
    return std::string();
}

std::string ErrorText(int err, const std::string& linuxPath) {
    const std::string path = Shown(linuxPath);
    if (err == ENOENT || err == ENOTDIR) return path + SJ(" が見つからないため");
    if (err == ELOOP) return path + SJ(" のリンクが循環しているため");
    return path + SJ(" を調べられないため");
}

std::string Joined(const std::string& at, const std::string& name) { return at + "/" + name; }

// The path with the links on its way spelt out as every file call walks
// them, as far as its folders are there; the missing rest as it stands (a
// folder to be made). False when the walk fails otherwise, or the missing
// rest steps up, which lands nowhere that can be told.
bool SpeltAsFarAsThere(std::string path, std::string& spelt) {
    std::string rest;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (int tries = 0; tries < 256; ++tries) {
        if (SpellWalked(path, LastLink::Follow, spelt)) {
            while (spelt.size() > 1 && spelt.back() == '/') spelt.pop_back();
            spelt += rest;
            return true;
        }
        if (errno != ENOENT) return false;
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        const std::string step = path.substr(slash + 1);
        if (step == "..") return false;
        if (!step.empty() && step != ".") rest = "/" + step + rest;
        path.erase(slash);
    }
    return false;
}

bool LiesInOrBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

namespace {

// What the walk below tells of each thing it judges: its path, what stands
// there, the entry the path goes on through when it is a folder on the way
// (else null), and whether only its owner counts (an entry, judged before
// the folder holding it). Answers whether to walk on.
using Judged =
    std::function<bool(const std::string& at, const struct stat& st, const struct stat* through, bool ownerOnly)>;

// What the walk tells of: the entry's owner alone, or all Judge looks at.
Fault JudgeStep(const struct stat& st, const struct stat* through, bool ownerOnly) {
    if (!ownerOnly) return Judge(st, through);
    if (OwnOrSystem(st.st_uid)) return Fault::None;
    return S_ISLNK(st.st_mode) ? Fault::Link : Fault::Owner;
}

// Walks the path from "/" one level at a time by descriptor, every link on
// the way read and followed through the descriptor it was judged by, and
// tells `judged` of each entry and folder. False with errno and `why` set
// when the walk fails or `judged` stops it (EACCES; `why` is then the
// caller's to set).
bool WalkJudging(const std::string& linuxPath, const Judged& judged, std::string& why, std::string* reached,
                 struct stat* out) {
    why.clear();
    const auto fail = [&](int err, std::string text) {
        why = std::move(text);
        errno = err;
        return false;
    };
    // What the system answered, taken before anything else may change it.
    const auto failed = [&](const std::string& at) {
        const int err = errno;
        return fail(err, ErrorText(err, at));
    };
    const auto stopped = [&]() {
        errno = EACCES;
        return false;
    };
    if (linuxPath.empty()) return fail(ENOENT, ErrorText(ENOENT, linuxPath));
    const std::string path = linuxPath[0] == '/' ? linuxPath : AbsoluteLinuxPath(linuxPath);
    Fd cur(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat here;
    if (cur.get() < 0 || ::fstat(cur.get(), &here) != 0) return failed("/");
    // The folder reached, links spelt out; "" is the root.
    std::string at;
    std::vector<std::string> todo;
    PushPathSteps(todo, path);
    int links = 0;
    while (!todo.empty()) {
        const std::string step = std::move(todo.back());
        todo.pop_back();
        if (step == ".") continue;
        if (step == "..") {
            // Up to a folder the walk came down through.
            const int up = ::openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return failed(at);
            cur.Reset(up);
            if (::fstat(cur.get(), &here) != 0) return failed(at);
            if (!at.empty()) at.erase(at.rfind('/'));
            continue;
        }
        const std::string name = Joined(at, step);
        // Opened once as it is: what is judged below is what is read and
        // walked on, whatever takes its name meanwhile.
        Fd entryFd(::openat(cur.get(), step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat entry;
        if (entryFd.get() < 0 || ::fstat(entryFd.get(), &entry) != 0) return failed(name);
        // The entry's owner first: another's entry is the fault, whatever
        // the folder holding it lets others do.
        if (!judged(name, entry, nullptr, true)) return stopped();
        if (!judged(at, here, &entry, false)) return stopped();
        if (S_ISLNK(entry.st_mode)) {
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(entryFd.get(), "", buf, sizeof buf - 1);
            if (n == 0) errno = ENOENT;
            if (n <= 0) return failed(name);
            if (++links > kMaxLinks) return fail(ELOOP, ErrorText(ELOOP, name));
            if (buf[0] == '/') {
                cur.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (cur.get() < 0 || ::fstat(cur.get(), &here) != 0) return failed("/");
                at.clear();
            }
            PushPathSteps(todo, std::string(buf, size_t(n)));
            continue;
        }
        if (todo.empty()) {
            if (!judged(name, entry, nullptr, false)) return stopped();
            if (reached) *reached = name;
            if (out) *out = entry;
            return true;
        }
        if (!S_ISDIR(entry.st_mode)) {
            errno = ENOTDIR;
            return failed(name);
        }
        cur.Reset(::fcntl(entryFd.get(), F_DUPFD_CLOEXEC, 0));
        if (cur.get() < 0) return failed(name);
        here = entry;
        at = name;
    }
    // The path names a folder reached by "." or "..", or the root.
    if (!judged(at, here, nullptr, false)) return stopped();
    if (reached) *reached = at.empty() ? "/" : at;
    if (out) *out = here;
    return true;
}

// Who besides the user and the system may change what stands at a path.
struct Changers {
    bool anyone = false;
    std::vector<gid_t> groups;
    std::vector<uid_t> users;
    bool None() const { return !anyone && groups.empty() && users.empty(); }
};

template <typename T>
void AddOnce(std::vector<T>& list, T v) {
    for (const T& x : list)
        if (x == v) return;
    list.push_back(v);
}

// Everyone who may change the file at the path or a folder or link on its
// way; `why` (as OnlyOwnCanChange gives it) names the first. A walk that
// fails leaves who may change it untold: anyone may, for all it says.
void ChangersOf(const std::string& linuxPath, Changers& who, std::string& why) {
    who = Changers();
    std::string first;
    const Judged collect = [&](const std::string& at, const struct stat& st, const struct stat* through,
                               bool ownerOnly) {
        const Fault f = JudgeStep(st, through, ownerOnly);
        if (f == Fault::None) return true;
        if (first.empty()) first = FaultText(f, at, st);
        if (!OwnOrSystem(st.st_uid)) AddOnce(who.users, st.st_uid);
        if (ownerOnly || S_ISLNK(st.st_mode)) return true;
        // Names others add to a sticky folder leave the user's entry as it is.
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && through && OwnOrSystem(through->st_uid);
        if ((st.st_mode & S_IWOTH) && !sticky) who.anyone = true;
        if ((st.st_mode & S_IWGRP) && !sticky && !UsersPrivateGroup(st.st_gid)) AddOnce(who.groups, st.st_gid);
        return true;
    };
    if (!WalkJudging(linuxPath, collect, why, nullptr, nullptr)) who.anyone = true;
    if (!first.empty()) why = first;
}

// Whether the user is a member of the group: its primary group, or listed.
bool MemberOf(uid_t uid, gid_t gid) {
    std::string name, group;
    gid_t primary;
    if (!AccountOf(uid, name, primary)) return false;
    if (primary == gid) return true;
    std::vector<std::string> members;
    if (!GroupOf(gid, group, members)) return false;
    for (const std::string& m : members)
        if (m == name) return true;
    return false;
}

// Whether each of them may do what `want` asks (S_IWOTH, S_IXOTH, as the
// others' bits) to what st describes, by its owner, group and mode bits:
// the owner's bits for its owner, the group's for a member, else the
// others'.
bool TheyMay(const Changers& who, const struct stat& st, mode_t want) {
    const mode_t owner = (st.st_mode >> 6) & 7, group = (st.st_mode >> 3) & 7, other = st.st_mode & 7;
    const auto has = [&](mode_t bits) { return (bits & want) == want; };
    if (who.anyone && !has(other)) return false;
    for (const gid_t g : who.groups)
        if (!has(st.st_gid == g ? group : other)) return false;
    for (const uid_t u : who.users)
        if (!has(st.st_uid == u ? owner : MemberOf(u, st.st_gid) ? group : other)) return false;
    return true;
}

// Whether they could write at the path (links spelt out, no step up)
// themselves: every folder on the way one they may pass through, and what
// stands at its end one they may write (a folder: write into), or, where
// the rest of the path is yet to be made, the last folder there one they
// may write into. False with `at` set to where they could not: "" for the
// place itself.
bool TheyCouldWrite(const Changers& who, const std::string& path, std::string& at) {
    at.clear();
    Fd cur(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (cur.get() < 0 || ::fstat(cur.get(), &st) != 0) return false;
    std::vector<std::string> todo;
    PushPathSteps(todo, path);
    std::string reached;
    const auto here = [&]() { return reached.empty() ? std::string("/") : reached; };
    while (!todo.empty()) {
        const std::string step = std::move(todo.back());
        todo.pop_back();
        if (step == "." || step.empty()) continue;
        // The way: a folder each of them may pass through.
        if (!TheyMay(who, st, S_IXOTH)) {
            at = here();
            return false;
        }
        Fd next(::openat(cur.get(), step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0 && errno == ENOENT && step != "..") {
            // The rest is made here.
            if (TheyMay(who, st, S_IWOTH | S_IXOTH)) return true;
            at = here();
            return false;
        }
        reached += "/" + step;
        // Spelt, it holds no link, nor a step up: one met now was put
        // there since, and says nothing of where they could write.
        if (step == ".." || next.get() < 0 || ::fstat(next.get(), &st) != 0 || S_ISLNK(st.st_mode) ||
            (!todo.empty() && !S_ISDIR(st.st_mode))) {
            at = reached;
            return false;
        }
        cur.Reset(::fcntl(next.get(), F_DUPFD_CLOEXEC, 0));
        if (cur.get() < 0) return false;
    }
    return TheyMay(who, st, S_ISDIR(st.st_mode) ? mode_t(S_IWOTH | S_IXOTH) : mode_t(S_IWOTH));
}

}  // namespace

bool OnlyOwnCanChange(const std::string& linuxPath, std::string& why, std::string* reached, struct stat* out,
                      std::string* faultAt) {
    std::string fault;
    if (faultAt) faultAt->clear();
    const Judged strict = [&](const std::string& at, const struct stat& st, const struct stat* through,
                              bool ownerOnly) {
        const Fault f = JudgeStep(st, through, ownerOnly);
        if (f == Fault::None) return true;
        fault = FaultText(f, at, st);
        if (faultAt) *faultAt = at.empty() ? std::string("/") : at;
        return false;
    };
    if (WalkJudging(linuxPath, strict, why, reached, out)) return true;
    const int err = errno;
    if (!fault.empty()) why = fault;
    errno = err;
    return false;
}

bool MayUseNamed(const std::string& namingFile, const std::string& named, NamedUse kind, std::string& use,
                 std::string& cause, struct stat* st) {
    use.clear();
    cause.clear();
    std::string why;
    bool ok = OnlyOwnCanChange(namingFile, why);
    int err = errno;
    if (ok) {
        ok = OnlyOwnCanChange(named, why, &use, st);
        err = errno;
        // Not there: the road says so in its own words.
        if (!ok && (err == ENOENT || err == ENOTDIR)) {
            errno = err;
            return false;
        }
    }
    if (ok) return true;
    const char* what = kind == NamedUse::Start ? " に指定されたプログラム " : " に指定されたライブラリ ";
    const char* refused = kind == NamedUse::Start ? " は起動しません（" : " は読み込みません（";
    cause = Shown(namingFile) + SJ(what) + Shown(AbsoluteLinuxPath(named)) + SJ(refused) + why + SJ("）。");
    errno = err;
    return false;
}

namespace {

// The place judged for those who may change the naming file.
Failure JudgePlace(const Changers& who, const std::string& place, PlaceUse use) {
    Failure f;
    f.file = place;
    // The place as the file calls reach it: its steps up taken by name
    // (ToLinuxPath), its links as the walk follows them.
    const std::string root = AbsoluteLinuxPath(QrxRoot());
    std::string rootSpelt, placeSpelt;
    if (!SpeltAsFarAsThere(root, rootSpelt)) rootSpelt = root;
    if (!SpeltAsFarAsThere(ToLinuxPath(place), placeSpelt)) {
        const int err = errno;
        if (WalkMetForeignLink()) {
            f.cause = Cause::ForeignLink;
            f.at = LastRefusedLink();
            return f;
        }
        if (err == ELOOP || err == EACCES) {
            Failure met = FailureOf(place, err, use != PlaceUse::Read);
            if (met) return met;
        }
        // Where it lands cannot be told: inside the root it is not.
        f.cause = Cause::OutsideRoot;
        f.at = rootSpelt;
        return f;
    }
    if (!LiesInOrBelow(placeSpelt, rootSpelt)) {
        f.cause = Cause::OutsideRoot;
        f.at = rootSpelt;
        return f;
    }
    if (use != PlaceUse::Read) {
        std::string at;
        if (!TheyCouldWrite(who, placeSpelt, at)) {
            f.cause = Cause::NotTheirsToWrite;
            f.at = at;
        }
    }
    return f;
}

}  // namespace

Failure NamedPlaceFailure(std::string_view namingFile, const std::string& place, PlaceUse use, std::string* why) {
    std::string whose;
    Changers who;
    if (!place.empty()) ChangersOf(ToLinuxPath(ResolveProfilePath(namingFile)), who, whose);
    if (why) *why = whose;
    if (who.None()) {
        Failure none;
        none.file = place;
        return none;
    }
    return JudgePlace(who, place, use);
}

namespace {

// The one message of a place passed over: the entry, why its file is
// judged, and the place with its cause.
std::string PassedOverText(std::string_view namingFile, std::string_view section, std::string_view key,
                           const std::string& why, const Failure& f) {
    const std::string heading = ResolveProfilePath(namingFile) + SJ(" の [") + std::string(section) + "] " +
                                std::string(key) + SJ(" に指定された次の場所は使いません。") + why +
                                SJ("、この設定はないものとして扱います。");
    return FailureText(heading, f);
}

}  // namespace

bool MayNamePlace(std::string_view namingFile, std::string_view section, std::string_view key, const std::string& place,
                  PlaceUse use, std::string& cause) {
    cause.clear();
    std::string why;
    const Failure f = NamedPlaceFailure(namingFile, place, use, &why);
    if (!f) return true;
    cause = PassedOverText(namingFile, section, key, why, f);
    return false;
}

bool MayNamePlace(std::string_view namingFile, std::string_view section, std::string_view key, const std::string& place,
                  PlaceUse use) {
    std::string why;
    const Failure f = NamedPlaceFailure(namingFile, place, use, &why);
    if (!f) return true;
    NotePlacePassedOver(PassedOverText(namingFile, section, key, why, f),
                        f.cause == Cause::ForeignLink && use != PlaceUse::Write);
    return false;
}

bool MayNameHeldPlace(std::string_view namingFile, std::string_view section, std::string_view key,
                      const std::string& place, int folder, const std::string& name, bool* shared) {
    std::string whose;
    Changers who;
    ChangersOf(ToLinuxPath(ResolveProfilePath(namingFile)), who, whose);
    if (shared) *shared = !who.None();
    if (who.None()) return true;
    Failure f;
    f.file = place;
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!TheyMay(who, st, S_IWOTH)) f.cause = Cause::NotTheirsToWrite;
    } else if (errno == ENOENT && ::fstat(folder, &st) == 0) {
        if (!TheyMay(who, st, S_IWOTH | S_IXOTH)) {
            f.cause = Cause::NotTheirsToWrite;
            // Where it would be made: the folder the place names.
            std::string in = ToLinuxPath(place);
            if (const size_t slash = in.rfind('/'); slash != std::string::npos && slash > 0) in.erase(slash);
            f.at = in;
        }
    } else {
        f = FailureOf(place, errno, true);
    }
    if (!f) return true;
    NotePlacePassedOver(PassedOverText(namingFile, section, key, whose, f), false);
    return false;
}

void SetAccountFilesForTest(const std::string& passwdFile, const std::string& groupFile) {
    Accounts() = AccountFiles{passwdFile, groupFile};
}

}  // namespace qrx
