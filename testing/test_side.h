#pragma once
// A side of a test in a process of its own: this very test program again,
// running one test, with variables that tell it which side it plays.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace qrx::testing {

// Starts this test program running the tests the filter names, its
// environment that of this process with each variable given set to its
// value (one of the same name is dropped). The process id, or -1.
pid_t StartTestSide(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& vars);

// The same, waited for: the side's report file read whole once it has
// ended with status 0, else "not started" or "side failed".
std::string RunTestSide(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& vars,
                        const std::string& report);

}  // namespace qrx::testing
