#pragma once
// The real program started from outside, as the desktop or the browser
// starts it: a process of its own in a data root of its own, its output
// kept in a file, its windows found on the X server by their names, its
// end waited for.
#include <sys/types.h>

#include <string>
#include <vector>

#include "testing/display/x_session.h"

namespace display {

class ProgramProcess {
public:
    explicit ProgramProcess(XSession& x) : x_(x) {}
    // Kills a process that is still running.
    ~ProgramProcess() { Kill(); }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts build/bin/<program> with the arguments, QRX_ROOT and
    // XDG_DATA_HOME in `root` (made if need be), and the extra
    // environment entries ("NAME=value") over the test's own; false when it
    // could not be started.
    bool Start(const std::string& program, const std::string& root, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {});
    pid_t Pid() const { return pid_; }

    // The program's window whose name holds `name` once it shows (of the
    // windows not kept above another, unless ownedToo); 0 when none did
    // within the time.
    XWin WindowNamed(const char* name, int ms = 20000, bool ownedToo = false);
    // The names of the program's windows, for a failure's message.
    std::string Shown();
    // Waits for the program's end; its exit status, or -1 when it did not
    // end within the time, -100 - n when signal n killed it.
    int Ended(int ms);
    // Kills the program and waits for it, when it still runs: a test ends
    // it so before its root goes, which it would write into again.
    void Kill();
    // What the program wrote on standard output and standard error.
    std::string Output() const;
    // Files left in the program's temporary folder.
    std::vector<std::string> LeftInTemp() const;

    // Where the fill-in sample's 工事名 lies in the program's window,
    // counted from the window's client area at the size and zoom it opens
    // with.
    static constexpr int kSiteNameX = 1 + 400, kSiteNameY = 72 + 140;
    // An edit as a person makes it: 工事名 of `window` clicked, "abc" typed
    // and Return; false when the window has no place on the screen.
    bool EditSiteName(XWin window);

private:
    XSession& x_;
    std::string root_;
    pid_t pid_ = 0;
};

// Words of a crash, a leak or undefined behaviour in a program's output;
// empty when none is there.
std::string CrashWordIn(const std::string& output);

}  // namespace display
