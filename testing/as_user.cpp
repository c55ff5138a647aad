/*
 * Runs a step under another uid and gid in a forked child, and lays out and judges the folders
 * that decide whether a file is handed on by its own path or as a copy. CheckReaderHandOver goes
 * through the cases: LayOutSharing sets owners and modes, the caller's road runs, and
 * HandedCopyFault judges the copy with the help of WhereOthersMayRename. Changing ids and giving
 * folders to a foreign group need root's rights.
 */
#include "testing/as_user.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "testing/qrx_test.h"

namespace qrx::testing {

bool RunAsUser(uid_t uid, gid_t gid, const std::function<std::string()>& step, std::string& answer) {
    answer.clear();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        answer = "no pipe";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        answer = "no fork";
        return false;
    }
    if (pid == 0) {
        ::close(out[0]);
        const gid_t groups[1] = {gid};
        // The groups go first: after setuid the child has no right left to change them. Exit code
        // 126 tells the parent that the step never ran.
        if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        const std::string said = step();
        // A pipe may take only a part of a long answer, so the rest is written in further rounds.
        for (size_t done = 0; done < said.size();) {
            const ssize_t n = ::write(out[1], said.data() + done, said.size() - done);
            if (n <= 0) ::_exit(125);
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    char buf[4096];
    // Read to the end before waitpid: a child whose answer is larger than the pipe holds would
    // block in write and never end.
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            answer.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What the child wrote before it failed is replaced by the reason, so a partial answer never
    // passes for a whole one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        answer = WIFEXITED(status) && WEXITSTATUS(status) == 126 ? "could not become the user" : "the step failed";
        return false;
    }
    return true;
}

std::string WhereOthersMayRename(const std::string& path) {
    namespace fs = std::filesystem;
    // `folder` is the stat of `at`, the folder that holds the entry looked at next; both move down
    // one step per round.
    fs::path at = "/";
    struct stat folder;
    if (::lstat("/", &folder) != 0) return "/";
    for (const fs::path& step : fs::path(path).relative_path()) {
        const fs::path next = at / step;
        struct stat entry;
        if (::lstat(next.c_str(), &entry) != 0) return next.string();
        const bool ours = entry.st_uid == ::geteuid() || entry.st_uid == 0;
        // A sticky folder keeps others from renaming only entries that are not theirs. In a 01777
        // folder an entry of ours or root's passes; in a 02775 one the group may rename it whoever
        // owns it.
        const bool open = (folder.st_mode & 022) != 0 && !((folder.st_mode & S_ISVTX) && ours);
        // A folder's owner can change its mode at will, so a foreign owner counts whatever the
        // mode says now.
        if (open || (folder.st_uid != ::geteuid() && folder.st_uid != 0)) return at.string();
        if (S_ISLNK(entry.st_mode) || !ours) return next.string();
        folder = entry;
        at = next;
    }
    return std::string();
}

bool ShareWithGroup(const std::string& folder, bool shared) {
    return ::chown(folder.c_str(), ::geteuid(), shared ? kSharingGroup : ::getegid()) == 0 &&
           ::chmod(folder.c_str(), shared ? 02775 : 0700) == 0;
}

bool LayOutSharing(const std::string& root, bool rootShared, const std::string& outside, const std::string& cache,
                   bool cacheShared) {
    std::error_code ec;
    std::filesystem::remove_all(outside, ec);
    // create_directories answers false for a folder that is already there, so a cache left over by
    // a failed removal fails the layout.
    return std::filesystem::create_directories(cache, ec) && ::chmod(outside.c_str(), 0711) == 0 &&
           ShareWithGroup(root, rootShared) && ShareWithGroup(cache, cacheShared);
}

std::string HandedCopyFault(const std::string& handed, const std::string& place, const std::string& name,
                            const std::string& bytes) {
    const std::filesystem::path path = handed;
    // Exactly one folder lies between the place and the copy: for place /c/open, /c/open/a/x
    // passes and /c/open/x does not.
    if (path.parent_path().parent_path() != std::filesystem::path(place)) return handed + " is not in " + place;
    if (path.filename() != name) return handed + " is not named " + name;
    if (ReadLinuxFile(handed) != bytes) return handed + " holds other bytes";
    const std::string at = WhereOthersMayRename(handed);
    return at.empty() ? std::string() : "others may rename at " + at;
}

void CheckReaderHandOver(const std::string& root, const std::string& outside, const std::string& own,
                         const std::string& bytes, const std::function<std::vector<std::string>()>& hand) {
    const std::string cache = outside + "/cache";
    const EnvFor cacheHome("XDG_CACHE_HOME", cache.c_str());
    const EnvFor runtime("XDG_RUNTIME_DIR", nullptr);
    const struct {
        const char* what;
        bool rootShared, cacheShared;
        bool handed;
        std::string in;  // the folder whose sub-folder holds the copy; empty: the file itself
    } cases[] = {
        {"a root of the user's alone", false, false, true, ""},
        {"a root the group shares", true, false, true, cache + "/qrx/open"},
        {"a root and a cache folder the group shares", true, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LayOutSharing(root, c.rootShared, outside, cache, c.cacheShared));
        const std::vector<std::string> handed = hand();
        if (!c.handed) {
            EXPECT_EQ(handed, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(handed.size(), 1u);
        if (c.in.empty())
            EXPECT_EQ(handed[0], own);
        else
            EXPECT_EQ(HandedCopyFault(handed[0], c.in, std::filesystem::path(own).filename().string(), bytes), "");
    }
    // The last case left the root shared with the group.
    ASSERT_TRUE(ShareWithGroup(root, false));
}

}  // namespace qrx::testing
