#pragma once
// Whether a process a test started (or one a program it ran started) is
// still there.
#include <sys/types.h>

namespace qrx::testing {

// The process is there and more than a zombie nobody has collected yet.
bool Running(pid_t pid);

// A process ended from the program is gone once the system has taken it
// down; the bound is only for a test that would otherwise hang.
bool GoneSoon(pid_t pid);

}  // namespace qrx::testing
