#include "testing/killed_writer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace qrx::testing {

namespace {

int g_report = -1;  // where the stopped writer says which file it stopped in

void StopInAWorkFile(int fd) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    // Work files end so; the file rewritten itself is never written to.
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const size_t len = std::strlen(base);
    bool work = false;
    for (const char* ending : {".~wr", ".~cp", ".NEW", ".part", ".TMP", ".WRK"})
        work = work || (len > std::strlen(ending) && std::strcmp(base + len - std::strlen(ending), ending) == 0);
    if (!work) return;
    SetWriteHookForTest(nullptr);
    const std::string line = std::string(path) + "\n";
    if (::write(g_report, line.data(), line.size()) != ssize_t(line.size())) ::_exit(1);
    for (;;) ::pause();
}

}  // namespace

std::string KillAWriterInItsWorkFile(const std::function<void()>& write) {
    int report[2];
    if (::pipe(report) != 0) return std::string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        g_report = report[1];
        SetWriteHookForTest(StopInAWorkFile);
        write();
        ::_exit(0);  // it never wrote into a work file
    }
    ::close(report[1]);
    std::string path;
    char c;
    while (child > 0 && ::read(report[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(report[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return path;
}

}  // namespace qrx::testing
