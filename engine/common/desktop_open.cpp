/*
 * Opens a path by starting xdg-open, or through a replacement function once one is set; with
 * xdg-open, true means only that the child started.
 */
#include "engine/common/desktop_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace {

DesktopOpener& Opener() {
    static DesktopOpener opener;
    return opener;
}

// Children already started; collected without waiting so none is left behind.
std::vector<pid_t>& Started() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapFinished() {
    std::vector<pid_t>& pids = Started();
    for (size_t i = 0; i < pids.size();) {
        // Nonzero means exited or an error, so the pid goes; zero means still running. After an
        // erase the next pid sits at i, so i stays.
        if (::waitpid(pids[i], nullptr, WNOHANG) != 0) pids.erase(pids.begin() + long(i));
        else ++i;
    }
}

bool SpawnXdgOpen(const std::string& linuxPath) {
    ReapFinished();
    std::string program = "xdg-open";
    std::string arg = linuxPath;
    // No shell splits this, so a path with spaces stays one argument.
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    Started().push_back(pid);
    return true;
}

}  // namespace

bool OpenWithDesktop(const std::string& linuxPath) {
    if (linuxPath.empty()) return false;
    return Opener() ? Opener()(linuxPath) : SpawnXdgOpen(linuxPath);
}

void SetDesktopOpenerForTest(DesktopOpener opener) { Opener() = std::move(opener); }
