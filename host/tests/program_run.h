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

// The same with no toolkit platform asked for and the environment changed
// as the words of `env` say ("-u NAME ... NAME='value' ..."): the screen
// the run names, or none.
inline ProgramRun RunBuiltProgramWithScreenEnv(const std::string& program, const std::string& root,
                                               const std::string& args, int seconds, const std::string& env) {
    return RunCommandLine("timeout -k 5 " + std::to_string(seconds) + " env -u QT_QPA_PLATFORM " + env + " QRX_ROOT='" +
                          root + "' XDG_DATA_HOME='" + root + "/xdg' '" + std::string(QRX_BUILD_DIR) + "/bin/" +
                          program + "' " + args + " 2>&1 </dev/null");
}

// The same where there is no screen at all, as over ssh: no display named
// (or, given, one that nothing answers) and no toolkit platform asked for.
inline ProgramRun RunBuiltProgramWithoutScreen(const std::string& program, const std::string& root,
                                               const std::string& args, int seconds = 120,
                                               const std::string& deadDisplay = std::string()) {
    return RunBuiltProgramWithScreenEnv(
        program, root, args, seconds,
        "-u WAYLAND_DISPLAY " + (deadDisplay.empty() ? std::string("-u DISPLAY") : "DISPLAY='" + deadDisplay + "'"));
}

// The same program run by another user (tests run as root, where a file's
// mode keeps nothing from being read): the root is the user's home as well,
// so it and the folders on its way must be the user's to reach.
inline ProgramRun RunBuiltProgramAs(unsigned uid, unsigned gid, const std::string& program, const std::string& root,
                                    const std::string& args, int seconds = 120) {
    const std::string cmd = "timeout -k 5 " + std::to_string(seconds) + " setpriv --reuid=" + std::to_string(uid) +
                            " --regid=" + std::to_string(gid) +
                            " --clear-groups env QT_QPA_PLATFORM=offscreen QRX_ROOT='" + root + "' HOME='" + root +
                            "' XDG_DATA_HOME='" + root + "/xdg' XDG_CONFIG_HOME='" + root +
                            "/config' XDG_CACHE_HOME='" + root + "/cache' '" + std::string(QRX_BUILD_DIR) + "/bin/" +
                            program + "' " + args + " 2>&1 </dev/null";
    return RunCommandLine(cmd);
}

}  // namespace hosttest
