// A test's root goes with the test however the test ends: one that aborts,
// one killed outright (as a test's side is), one whose program outlives it
// and makes its data root again a moment later, one whose fixture writes a
// file once the test is over, and one that pointed a desktop folder into
// its root, which a later test of the same program writes into. Each is
// this test program started again, running only SideRoots.Side (and
// SideRoots.SideAfter).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "testing/qrx_test.h"
#include "testing/test_side.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportVar = "QRX_ROOTS_REPORT";  // where the side says its root
constexpr const char* kEndVar = "QRX_ROOTS_END";        // how the side ends

// Waits until the condition holds, a minute at most.
template <typename Condition>
bool Within(Condition holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool EndsSo(const char* end) {
    const char* told = std::getenv(kEndVar);
    return told && std::string(told) == end;
}

class TestRoots : public qrx::testing::QrxTest {};

TEST_F(TestRoots, GoWithTheTestHoweverItEnds) {
    for (const char* end : {"abort", "killed", "outlived", "written after", "pointed at"}) {
        SCOPED_TRACE(end);
        const std::string report = Root() + "/" + std::to_string(::getpid()) + ".report";
        // A later test only where the case needs one: each test starts anew.
        const std::string tests =
            std::string(end) == "pointed at" ? "SideRoots.Side:SideRoots.SideAfter" : "SideRoots.Side";
        const pid_t side = qrx::testing::StartTestSide(tests, {{kReportVar, report}, {kEndVar, end}});
        ASSERT_GT(side, 0);
        int status = 0;
        bool ended = false;
        ASSERT_TRUE(Within([&] { return fs::exists(report) || (ended = ::waitpid(side, &status, WNOHANG) == side); }))
            << "the side said nothing";
        ASSERT_TRUE(fs::exists(report)) << "the side ended before it said its root";
        std::string root;
        pid_t program = 0;
        {
            std::ifstream in(report);
            std::getline(in, root);
            in >> program;
        }
        fs::remove(report);
        ASSERT_EQ(root.rfind(fs::path(Root()).parent_path().string() + "/qrxtest-", 0), 0u) << root;
        if (std::string(end) == "killed") ::kill(side, SIGKILL);
        if (!ended) {
            ASSERT_EQ(::waitpid(side, &status, 0), side);
        }
        // What the side left running has done what it does.
        if (program > 0) {
            EXPECT_TRUE(Within([&] { return ::kill(program, 0) != 0; }));
        }
        EXPECT_TRUE(Within([&] { return !fs::exists(root); })) << root;
    }
}

// Runs only as a side of the test above: makes something in its root, says
// the root (and what it left running), and ends as it is told.
class SideRoots : public qrx::testing::QrxTest {
protected:
    // Writes a file of the data root as the fixture goes, after the test.
    struct WriterAtTheEnd {
        ~WriterAtTheEnd() {
            if (!EndsSo("written after")) return;
            const int fd = qrx::FileOpen("C:\\JOV\\LATE.INI", qrx::kOpenWrite | qrx::kOpenCreate);
            if (fd >= 0) qrx::FileClose(fd);
        }
    } writer_;
};

TEST_F(SideRoots, Side) {
    const char* report = std::getenv(kReportVar);
    if (!report || !std::getenv(kEndVar)) GTEST_SKIP() << "a side of TestRoots.GoWithTheTestHoweverItEnds";
    fs::create_directories(Root() + "/drive_c/JOV");
    pid_t program = 0;
    if (EndsSo("outlived")) {
        // A program that makes the data root again a moment after the test.
        std::string a0 = "/bin/sh", a1 = "-c", a2 = "sleep 1; mkdir -p \"$0/drive_c/TEMP\"", a3 = Root();
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&program, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    }
    // The desktop's settings in the root, as a test of the desktop's
    // programs points them.
    if (EndsSo("pointed at")) ::setenv("XDG_CONFIG_HOME", (Root() + "/xdg/config").c_str(), 1);
    std::ofstream(std::string(report) + ".part") << Root() << "\n" << program << "\n";
    fs::rename(std::string(report) + ".part", report);
    if (EndsSo("abort")) {
        const struct rlimit noCore {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    if (EndsSo("killed"))
        for (;;) ::pause();
}

// The test after the side's: what the toolkit does with the desktop's
// settings, made where they are said to be.
TEST_F(SideRoots, SideAfter) {
    if (!EndsSo("pointed at")) GTEST_SKIP() << "a side of TestRoots.GoWithTheTestHoweverItEnds";
    // Only into a test's root: the user's own settings are no place for it.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!config || std::string(config).rfind(fs::path(Root()).parent_path().string() + "/qrxtest-", 0) != 0) return;
    fs::create_directories(config);
    std::ofstream(std::string(config) + "/QtProject.conf") << "[FileDialog]\n";
}

}  // namespace
