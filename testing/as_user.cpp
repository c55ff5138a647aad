#include "testing/as_user.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
        if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        const std::string said = step();
        for (size_t done = 0; done < said.size();) {
            const ssize_t n = ::write(out[1], said.data() + done, said.size() - done);
            if (n <= 0) ::_exit(125);
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    char buf[4096];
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        answer = WIFEXITED(status) && WEXITSTATUS(status) == 126 ? "could not become the user" : "the step failed";
        return false;
    }
    return true;
}

std::string WhereOthersMayRename(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path at = "/";
    struct stat folder;
    if (::lstat("/", &folder) != 0) return "/";
    for (const fs::path& step : fs::path(path).relative_path()) {
        const fs::path next = at / step;
        struct stat entry;
        if (::lstat(next.c_str(), &entry) != 0) return next.string();
        const bool ours = entry.st_uid == ::geteuid() || entry.st_uid == 0;
        const bool open = (folder.st_mode & 022) != 0 && !((folder.st_mode & S_ISVTX) && ours);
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

}  // namespace qrx::testing
