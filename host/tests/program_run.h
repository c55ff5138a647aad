#pragma once
// A program of this build run as a terminal starts it, without a screen and
// with a root of the test's: its output (standard error included) and its
// exit status. A program that waits for ever is ended by the time limit, so
// the test fails instead of hanging.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace hosttest {

// What the time limit gives when it ends the program.
constexpr int kTimedOut = 124;

struct ProgramRun {
    std::string out;
    int rc = -1;  // -1: not started, or not ended by itself
};

// A shell command line's output and exit status.
inline ProgramRun RunCommandLine(const std::string& cmd) {
    ProgramRun run;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
    const int status = ::pclose(p);
    run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The program of the build's bin/ with the arguments as the shell takes
// them, started in the folder `from` (empty: where the test runs).
inline ProgramRun RunBuiltProgram(const std::string& program, const std::string& root, const std::string& args,
                                  int seconds = 120, const std::string& from = std::string()) {
    std::string cmd = from.empty() ? std::string() : "cd '" + from + "' && ";
    cmd += "timeout -k 5 " + std::to_string(seconds) + " env QT_QPA_PLATFORM=offscreen QRX_ROOT='" + root +
           "' XDG_DATA_HOME='" + root + "/xdg' '" + std::string(QRX_BUILD_DIR) + "/bin/" + program + "' " + args +
           " 2>&1 </dev/null";
    return RunCommandLine(cmd);
}

// The same where there is no screen at all, as over ssh: no display named
// (or, given, one that nothing answers) and no toolkit platform asked for.
inline ProgramRun RunBuiltProgramWithoutScreen(const std::string& program, const std::string& root,
                                               const std::string& args, int seconds = 120,
                                               const std::string& deadDisplay = std::string()) {
    return RunCommandLine("timeout -k 5 " + std::to_string(seconds) + " env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                          (deadDisplay.empty() ? "-u DISPLAY" : "DISPLAY='" + deadDisplay + "'") + " QRX_ROOT='" +
                          root + "' XDG_DATA_HOME='" + root + "/xdg' '" + std::string(QRX_BUILD_DIR) + "/bin/" +
                          program + "' " + args + " 2>&1 </dev/null");
}

}  // namespace hosttest
