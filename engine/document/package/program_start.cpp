/*
 * Turns a Windows program path into a Linux one, checks that it is an executable regular file and
 * starts it detached with an argument vector. A plain start checks the file alone, while a start
 * named by a settings file must also pass a check against that file. Both share one final step
 * that logs a failed start, and both go to the replacement starter instead while one is set.
 * Splitting a command text touches none of this state.
 */
#include "engine/document/package/program_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/common/env/applog.h"
#include "platform/cp932.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"

namespace {

ProgramStarter g_starter;

bool StartChecked(const std::string& file, const std::string& program, const std::vector<std::string>& args) {
    if (qrx::StartDetached(file, args)) return true;
    WriteDbgLog(("StartProgram: start failed: " + program).c_str());
    return false;
}

bool Spawn(const std::string& program, const std::vector<std::string>& args) {
    const std::string file = qrx::ToLinuxPath(program);
    // Looked at from its folder as every file is (folder_walk.h).
    qrx::WalkedName w;
    struct stat st;
    // The order matters: the folder handle and name that the walk fills in are what the two later
    // calls look at. A directory can carry execute bits too, hence the regular file test.
    if (!qrx::WalkTo(file, qrx::LastLink::Follow, w) || ::fstatat(w.folder, w.name.c_str(), &st, 0) != 0 ||
        !S_ISREG(st.st_mode) || ::faccessat(w.folder, w.name.c_str(), X_OK, 0) != 0) {
        WriteDbgLog(("StartProgram: not a program: " + program).c_str());
        return false;
    }
    return StartChecked(file, program, args);
}

// The program checked and started by the path the check reached.
bool SpawnNamed(const std::string& settingsFile, const std::string& program, const std::vector<std::string>& args,
                std::string& refused) {
    std::string file;
    struct stat st;
    // Fills file, refused and st together; the mode test below and the start use these results,
    // not the program path again.
    if (!qrx::MayUseNamed(SettingsFileOnDisk(settingsFile), qrx::ToLinuxPath(program), qrx::NamedUse::Start, file,
                          refused, &st)) {
        WriteDbgLog(
            ((refused.empty() ? "StartProgram: not a program: " : "StartProgram: refused: ") + program).c_str());
        return false;
    }
    // Only a regular file with an execute bit is a program.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
        WriteDbgLog(("StartProgram: not a program: " + program).c_str());
        return false;
    }
    return StartChecked(file, program, args);
}

}  // namespace

std::string SettingsFileOnDisk(const std::string& settingsFile) {
    return qrx::ToLinuxPath(qrx::ResolveProfilePath(settingsFile));
}

bool StartProgramNamedIn(const std::string& settingsFile, const std::string& program,
                         const std::vector<std::string>& args, std::string& refused) {
    refused.clear();
    // The replacement gets the Windows path as given and skips every check, so refused stays empty
    // even when it answers false.
    if (g_starter) return g_starter(program, args);
    return SpawnNamed(settingsFile, program, args, refused);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    if (g_starter) return g_starter(program, args);
    return Spawn(program, args);
}

void SetProgramStarterForTest(ProgramStarter starter) { g_starter = std::move(starter); }

// Blank text gives an empty list; otherwise the first element is the program name, and a missing
// closing quote takes the rest of the text.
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
                    // Backslashes count in pairs only before a quote: two give one backslash and
                    // leave the quote to open or close quoting on the next turn; three give one
                    // backslash and a literal quote.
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
        // Pushed even when empty, so a bare "" still reaches the program as an argument; trailing
        // blanks add none, as the loop ends before this.
        out.push_back(arg);
    }
    return out;
}
