#pragma once
// A writer killed in the middle of rewriting a file: a forked copy of the
// test program starts the write, stops as it first writes into its work
// file (one of NewWorkFile's names) and is killed there, outright, as a
// logout that kills everything would. Its work file and its list of work
// files stay behind for the next start's sweep.
#include <functional>
#include <string>

namespace qrx::testing {

// Runs write in the killed copy; the Linux path of the work file it left,
// empty when it never wrote into one.
std::string KillAWriterInItsWorkFile(const std::function<void()>& write);

// Runs write in a forked copy of the test program that is stopped at its
// step-th step (from 1): a write into one of its work files, or a rename of
// the file layer. There it is killed outright (sig SIGKILL), or sent sig,
// an ending signal it takes as the program does (at once, or once a step
// that holds such signals is over); and waited for. What the step was
// ("write <path>" or "rename <target>"), empty when the writer ended
// before it.
std::string EndAWriterAtStep(int step, int sig, const std::function<void()>& write);

}  // namespace qrx::testing
