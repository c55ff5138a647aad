/*
 * Forks the test program and ends the copy at a chosen point of a file write. Hooks set in the
 * child watch the file layer's writes and renames; when the point is reached, the child sends one
 * line through a pipe and stops or signals itself. The parent reads that line, kills the child
 * where needed, reaps it and returns the line. The globals are set after the fork, so the parent's
 * own stay as they were.
 */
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

bool IsWorkName(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const size_t len = std::strlen(base);
    for (const char* ending : {".~wr", ".~cp", ".NEW", ".part", ".TMP", ".WRK"})
        if (len > std::strlen(ending) && std::strcmp(base + len - std::strlen(ending), ending) == 0) return true;
    return false;
}

// The path a descriptor was opened by, or "" where the system does not say.
std::string FdPath(int fd) {
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return "";
    // readlink writes no closing NUL, so the length comes from n.
    return std::string(path, size_t(n));
}

void StopInAWorkFile(int fd) {
    const std::string path = FdPath(fd);
    // Work files end so; the file rewritten itself is never written to.
    if (path.empty() || !IsWorkName(path.c_str())) return;
    SetWriteHookForTest(nullptr);
    const std::string line = path + "\n";
    if (::write(g_report, line.data(), line.size()) != ssize_t(line.size())) ::_exit(1);
    // pause returns after a handled signal, hence the loop: the writer holds still, its work file
    // half done, until the parent kills it.
    for (;;) ::pause();
}

int g_stepsLeft = 0;
int g_stepSignal = SIGKILL;

void Step(const std::string& what) {
    // Writes and renames share this count. With 3 it runs 2, 1, 0 and the third step acts; later
    // ones go below 0 and pass.
    if (--g_stepsLeft != 0) return;
    SetWriteHookForTest(nullptr);
    SetRenameHookForTest(nullptr);
    const std::string line = what + "\n";
    if (::write(g_report, line.data(), line.size()) != ssize_t(line.size())) ::_exit(1);
    // For SIGKILL the child waits for the parent to deliver it. Other signals it sends itself from
    // inside the step, so the writer's own handling of them decides what follows.
    if (g_stepSignal == SIGKILL) {
        for (;;) ::pause();
    }
    ::kill(::getpid(), g_stepSignal);
}

void StepAtWrite(int fd) {
    const std::string path = FdPath(fd);
    if (!path.empty() && IsWorkName(path.c_str())) Step("write " + path);
}

void StepAtRename(const char* target) { Step(std::string("rename ") + target); }

}  // namespace

std::string EndAWriterAtStep(int step, int sig, const std::function<void()>& write) {
    int report[2];
    if (step <= 0 || ::pipe(report) != 0) return std::string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        g_report = report[1];
        g_stepsLeft = step;
        g_stepSignal = sig;
        SetWriteHookForTest(StepAtWrite);
        SetRenameHookForTest(StepAtRename);
        write();
        ::_exit(0);
    }
    ::close(report[1]);
    // The line ends at its newline, or at end of file when the child ended first; that needs the
    // parent's copy of the write end closed.
    std::string what;
    char c;
    while (child > 0 && ::read(report[0], &c, 1) == 1 && c != '\n') what += c;
    ::close(report[0]);
    if (child > 0) {
        // An empty line means the child ended by itself, so waiting is enough.
        if (!what.empty() && sig == SIGKILL) ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return what;
}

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
