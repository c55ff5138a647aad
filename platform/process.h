#pragma once
// Facts about the running process and the machine.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qrx {

// Windows form of the program's own file (for example "Z:\opt\qrx\qrxweb").
std::string ProgramFilePath();
// Linux folder of the program's own file, without a trailing '/'.
std::string ProgramFolderLinux();

// The host's command line, kept by the program at start (CP932, argv[0] first).
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& CommandLineArgs();

// Computer name, at most 15 characters, as NetBIOS keeps it. Empty on failure.
std::string ComputerName();

int ProcessId();
void SetProcessIdForTest(int pid);  // 0 restores the real one

// Temporary folder with a trailing backslash; "C:\TEMP\" unless set otherwise,
// or "C:\TEMP.<uid>\" where C:\TEMP is another user's (a data root a team
// shares), chosen once for the process's data root. The folder is made when
// missing, its last level the user's alone (0700; own_folders.h checks an
// existing one).
std::string TempFolder();
// Its name, the folder not made.
std::string TempFolderName();
void SetTempFolder(const std::string& winFolder);  // empty restores the default, chosen anew
std::string WindowsFolder();                       // "C:\WINDOWS"
std::string SystemFolder();                        // "C:\WINDOWS\SYSTEM32"

// Once an ending signal has come (app.h) no program is started: each call
// below that would start one fails.

// Starts a program with an argument vector (never through a shell) in a
// session of its own, without waiting for it; programs that have ended are
// collected as they end while the message loop runs, else on later calls.
// `program` is a Linux path, or a bare name looked up in PATH. False when
// it cannot be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);
// The same with a descriptor we hold as its standard input (a file opened
// where others may rename names: it reads what was opened), its output
// and errors the null device.
bool StartDetachedOnInput(const std::string& program, const std::vector<std::string>& args, int input);
// The same, and `ended` gets the program's exit status (128 + the signal
// that ended it) once it has ended, from the message loop.
bool StartWatched(const std::string& program, const std::vector<std::string>& args, std::function<void(int)> ended);

// Runs a program (a Linux path, or a bare name looked up in PATH) with an
// argument vector and waits for it to end, handling window messages
// meanwhile, at most `limitMs`. Its exit status (128 + the signal that
// ended it), or -1 when it cannot be started, outlives the limit, or the
// wait was ended by an ending signal or because the program's windows are
// going (the program waited for is ended with its session then).
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, int limitMs);

// A helper program asked a question (xdg-mime): run as above but without
// handling messages, its standard output read, its standard input and
// errors the null device. Answers what it printed (at most 64 KiB) once it
// has ended with status 0; empty when it fails, cannot be started or
// outlives `limitMs`. An ending signal ends the wait at once. A helper not
// waited for to its end is ended with its session and collected; whatever
// it started into its session and left behind goes too.
std::string RunHelperAndRead(const std::string& program, const std::vector<std::string>& args, int limitMs);

// A helper handed what it works on as its standard input, a descriptor we
// hold (the print system's client and a spool file): no name of it is
// looked up again on the way. Run as above; what it printed and its errors
// are read together, so a refusal can be told in its own words.
struct HelperEnd {
    int status = -1;    // its exit status (128 + the signal that ended it); -1 when it did not end by itself
    int err = 0;        // with -1: it could not be started (why), ETIMEDOUT or EINTR (an ending signal)
    std::string said;   // its output and errors, at most 64 KiB
};
HelperEnd RunHelperOnInput(const std::string& program, const std::vector<std::string>& args, int input,
                           int limitMs);

// Waits at most `limitMs` for a child of ours that leads no session of its
// own (a copy made by fork) to end, without handling messages: its exit
// status (128 + the signal that ended it), or -1 when the limit or an
// ending signal came first (it is ended and collected then, or collected
// later when the system cannot end it at once).
int WaitForChild(int pid, int limitMs);

// Ends every child being waited for at once, with its session: for the
// process's own end where no wait returns (a second signal, a lost
// display). Async-signal-safe.
void EndWaitedChildren();

// --- child programs that are waited for (calculation programs) ---
// Starts a program (Linux path) with an argument vector in a session of its
// own and a working folder (Linux path; empty keeps ours). Answers its
// process id, or -1 when it cannot be started. Its only reader is this
// process: it ends when this process ends, however this one ends (a kill
// included), also after LeaveChild. What it starts in turn is its own.
int StartChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir);
// 0 while the child runs; 1 once it has ended: whatever it left running in
// its session's group is ended and it is collected (exitCode gets its exit
// status, or 128 + the signal that ended it); -1 for an unknown id.
int PollChild(int pid, int* exitCode);
// Ends the child and its session, and collects it.
void KillChild(int pid);
// Leaves the child running on its own; it is collected once it has ended,
// on later calls, like a program started detached.
void LeaveChild(int pid);

}  // namespace qrx
