/*
 * Reads a process's state letter from /proc and polls it every 10 ms for about 20 seconds.
 */
#include "testing/processes.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace qrx::testing {

bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line)) return false;
    // The name may itself hold ')': in "7 (a) b) S 1" only the last one precedes the state.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool GoneSoon(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Running(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        ::usleep(10 * 1000);
    }
    return true;
}

}  // namespace qrx::testing
