#pragma once
// What the package benchmarks share around their steps: a working root,
// steps run in child processes of their own (so each step's peak memory is
// its own), and the plain copy every step is set against.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace benchsteps {

double Seconds(std::chrono::steady_clock::time_point t0);

struct Step {
    const char* name;
    double seconds = 0;
    double peakMb = 0;
};

// Runs `f` in a child process: the child reports the seconds its measured
// part took, wait4 its peak. A failed step ends the program, naming
// `program` and the step.
Step InChild(const char* program, const char* name, const std::function<bool(double&)>& f);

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

// The working root: argv[1], or a new folder under /tmp named after
// `program`. QRX_ROOT is set to it, message boxes answer OK and C:\BENCH
// exists. Empty when no folder could be made.
std::string PrepareRoot(int argc, char** argv, const char* program);

bool PlainCopy(const char* from, const char* to);
int64_t FileBytes(const char* path);  // -1 when it cannot be opened

}  // namespace benchsteps
