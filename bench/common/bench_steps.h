#pragma once
// What the package benchmarks share around their steps: a working root,
// steps run in child processes of their own (so each step's peak memory is
// its own), and the plain copy every step is set against.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchsteps {

double Seconds(std::chrono::steady_clock::time_point t0);

struct Step {
    const char* name;
    double seconds = 0;
    double peakMb = 0;
    double restMb = -1;  // -1: the step noted none
};

// In a step's child: the memory it holds now is its memory at rest (the
// highest noted over rounds).
void NoteMemoryAtRest();
// In a step's child: its peak is counted from here on, what it reached
// before left out. False when the system cannot start the count afresh.
bool CountPeakFromHere();

// Runs `f` in a child process: the child reports the seconds its measured
// part took, wait4 its peak. What earlier steps wrote is put on the disk
// first, so that its writing does not fall into this step. A failed step
// ends the program, naming `program` and the step.
Step InChild(const char* program, const char* name, const std::function<bool(double&)>& f);

// The step run `rounds` times, each in a child of its own: the best time
// (the machine may be busy with other work) and the highest peak.
Step BestOf(int rounds, const char* program, const char* name, const std::function<bool(double&)>& f);

struct NamedStep {
    const char* name;
    std::function<bool(double&)> f;
};
// Rounds of every step once, in turn, each in a child of its own: the best
// time of each step and its highest peak. Taking turns, no step always
// runs after the same one or on a busier machine.
std::vector<Step> InTurns(int rounds, const char* program, const std::vector<NamedStep>& steps);

// A program run to its end, as a user starts it.
struct Run {
    double seconds = -1;
    double peakMb = 0;
    std::string out;  // what it printed
};
// Starts the program (found on PATH unless the name has a folder) with its
// errors thrown away, and waits for it; a failed start or exit ends the
// benchmark, naming `program`. It is started through bench_exec beside the
// benchmark, so that its peak memory is its own and not the benchmark's.
Run RunProgram(const char* program, const std::vector<std::string>& args);
// The best time of a few runs and their highest peak; the output of the last.
Run BestRun(int rounds, const char* program, const std::vector<std::string>& args);

// A step measured as a whole.
template <class F>
std::function<bool(double&)> Timed(F f) {
    return [f](double& t) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = f();
        t = Seconds(t0);
        return ok;
    };
}

// What a package benchmark is told: `--size N` makes the package N times
// as large (default 1); a working folder (default: a new folder under /tmp,
// removed again at the end).
struct Args {
    int size = 1;
    std::string folder;
};
// False (after a usage line naming `program`) on anything else.
bool ParseArgs(int argc, char** argv, const char* program, Args& args);

// Takes `--size N` out of the arguments (for a benchmark whose other
// arguments are the benchmark library's): N, or 1 when it is not there.
inline int TakeSizeArg(int& argc, char** argv) {
    int size = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "--size") continue;
        size = std::max(1, std::atoi(argv[i + 1]));
        for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
        argc -= 2;
        break;
    }
    return size;
}

// The working root: the folder given, or a new folder under /tmp named
// after `program`. QRX_ROOT is set to it, message boxes answer OK and
// C:\BENCH exists. Empty when no folder could be made.
std::string PrepareRoot(const Args& args, const char* program);
// Removes the root when it was made here; a folder given stays.
void RemoveRoot(const Args& args, const std::string& root);

// A copy through a 1 MB buffer; `sync` puts the copy on the disk before it
// is closed, as the temporary-save store does with what it keeps.
bool PlainCopy(const char* from, const char* to, bool sync = false);
int64_t FileBytes(const char* path);  // -1 when it cannot be opened

}  // namespace benchsteps
