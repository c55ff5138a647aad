/*
 * Starts other programs as detached processes and splits command lines written by the Windows
 * quoting rules into arguments. A start goes to the replaceable starter when one is set and
 * otherwise to posix_spawn, after the Windows path has been turned into a Linux one. The process
 * IDs of spawned children are kept in a shared list, and each later spawn first clears out those
 * that have ended.
 */
#include "engine/document/program_start.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/common/applog.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

extern char** environ;

namespace {

ProgramStarter g_starter;
std::vector<pid_t> g_children;

// Collects children that have ended, so none lingers as a zombie.
void ReapEndedChildren() {
    // With WNOHANG, waitpid gives 0 only while the child still runs; its ID or -1 means there is
    // nothing left to wait for, so the entry goes.
    std::erase_if(g_children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool Spawn(const std::string& program, const std::vector<std::string>& args) {
    ReapEndedChildren();
    const std::string file = qrx::ToLinuxPath(program);
    struct stat st;
    // The regular-file test matters because a directory can pass the X_OK check as well.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(file.c_str(), X_OK) != 0) {
        WriteDbgLog(("StartProgram: not a program: " + program).c_str());
        return false;
    }
    std::vector<char*> argv;
    // argv holds bare pointers into file and args, so neither may change before posix_spawn
    // returns.
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own session: the program outlives us and ignores our terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        WriteDbgLog(("StartProgram: start failed: " + program).c_str());
        return false;
    }
    g_children.push_back(pid);
    return true;
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    if (g_starter) return g_starter(program, args);
    return Spawn(program, args);
}

void SetProgramStarterForTest(ProgramStarter starter) { g_starter = std::move(starter); }

std::vector<std::string> SplitWindowsCommandLine(std::string_view cmd) {
    std::vector<std::string> out;
    size_t i = 0, n = cmd.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && isBlank(cmd[i])) ++i;
    if (i >= n) return out;

    // The program name: no escapes.
    std::string prog;
    if (cmd[i] == '"') {
        ++i;
        while (i < n && cmd[i] != '"') prog += cmd[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !isBlank(cmd[i])) prog += cmd[i++];
    }
    // Text right after a closing quote starts the first argument: "a b"c gives a b and then c.
    out.push_back(prog);

    for (;;) {
        while (i < n && isBlank(cmd[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(cmd[i]))) {
            if (qrx::IsLeadByte(cmd[i]) && i + 1 < n) {
                // A trail byte may equal '\': never an escape.
                arg += cmd[i];
                arg += cmd[i + 1];
                i += 2;
                continue;
            }
            if (cmd[i] == '\\') {
                size_t slashes = 0;
                while (i < n && cmd[i] == '\\') ++slashes, ++i;
                if (i < n && cmd[i] == '"') {
                    // Backslashes count as escapes only before a quote. Three and a quote give one
                    // backslash and a literal quote; two and a quote give one backslash, and the
                    // quote is left for the toggle below.
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (cmd[i] == '"') {
                // "" inside quotes is a literal quote.
                if (quoted && i + 1 < n && cmd[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += cmd[i++];
        }
        // Pushed even when empty, so a bare "" survives as an empty argument.
        out.push_back(arg);
    }
    return out;
}
