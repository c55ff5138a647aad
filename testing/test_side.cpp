/*
 * Starts this same executable again with a test filter and a changed environment, and can wait for
 * it and hand back the report file it wrote.
 */
#include "testing/test_side.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace qrx::testing {

pid_t StartTestSide(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& vars) {
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + filter};
    std::vector<char*> argv;
    // The pointers refer into the strings of args, so args must not grow after this; the same
    // holds for env below.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" is part of the match: replacing A drops "A=1" but keeps "AB=1".
        for (const auto& [name, value] : vars) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

std::string RunTestSide(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& vars,
                        const std::string& report) {
    // Removed first, so a report from an earlier run cannot pass for this one's.
    std::filesystem::remove(report);
    const pid_t pid = StartTestSide(filter, vars);
    if (pid <= 0) return "not started";
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "side failed";
    std::ifstream in(report);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qrx::testing
