/*
 * Spawns a program with an environment and data root of its own, finds its windows through the X
 * session and collects its exit status. pid_ links the steps: Start sets it, the window searches
 * pick clients by it, and Ended or Kill reaps the process and puts it back to 0. Output and
 * LeftInTemp read only below root_, so they still work after the process is gone.
 */
#include "testing/display/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace display {

namespace fs = std::filesystem;

bool ProgramProcess::EditSiteName(XWin window) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    if (!x_.Geometry(window, wx, wy, ww, wh)) return false;
    x_.MoveTo(wx + kSiteNameX, wy + kSiteNameY);
    x_.Click();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Type("abc");
    x_.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}

// The check keeps kill from getting pid 0, which would signal the test's own process group.
// SIGKILL cannot be caught, so the wait needs no time limit.
void ProgramProcess::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
}

bool ProgramProcess::Start(const std::string& program, const std::string& root, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv) {
    root_ = root;
    std::error_code ec;
    fs::create_directories(root_, ec);
    const std::string path = std::string(QRX_BUILD_DIR) + "/bin/" + program;
    std::vector<std::string> env;
    // Inherited entries about to be replaced are dropped first, since a lookup could find the
    // older duplicate. The compared prefix includes the '=', so "HOME=/x" replaces HOME but not
    // HOMEPAGE; extra entries must therefore contain one.
    auto overridden = [&](const std::string& v) {
        if (v.rfind("QRX_ROOT=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0) return true;
        for (const std::string& e : extraEnv)
            if (v.rfind(e.substr(0, e.find('=') + 1), 0) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.push_back(*e);
    env.push_back("QRX_ROOT=" + root_);
    env.push_back("XDG_DATA_HOME=" + root_ + "/xdg");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    // These pointers lead into the strings of env, which must not change until the spawn is done.
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = root_ + "/output.txt";
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open: standard error then shares the log's file offset, and neither stream
    // overwrites the other.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int rc = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = 0;
    return rc == 0;
}

XWin ProgramProcess::WindowNamed(const char* name, int ms, bool ownedToo) {
    XWin found = 0;
    WaitUntil(
        [&] {
            for (XWin w : x_.ClientsOf(pid_))
                if ((ownedToo || !x_.TransientFor(w)) && x_.Name(w).find(name) != std::string::npos) found = w;
            return found != 0;
        },
        ms);
    return found;
}

std::string ProgramProcess::Shown() {
    std::string names;
    for (XWin w : x_.ClientsOf(pid_)) names += "[" + x_.Name(w) + "] ";
    return names;
}

// The status can be fetched once, as a successful waitpid reaps the process. A program that exits
// with 143 after handling SIGTERM gives 143; one killed by SIGTERM itself gives -100 - 15 = -115.
int ProgramProcess::Ended(int ms) {
    int status = 0;
    const bool done = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (!done) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
}

std::string ProgramProcess::Output() const {
    std::ifstream in(root_ + "/output.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ProgramProcess::LeftInTemp() const {
    std::vector<std::string> left;
    std::error_code ec;
    const fs::path temp = fs::path(root_) / "drive_c" / "TEMP";
    // A missing folder sets ec and gives an empty list. Empty subfolders are not reported.
    for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory()) left.push_back(it->path().string());
    return left;
}

std::string CrashWordIn(const std::string& output) {
    // The first word in this list's order is returned, not the earliest in the output.
    for (const char* crash :
         {"AddressSanitizer", "LeakSanitizer", "runtime error", "corrupted", "double free", "Segmentation"})
        if (output.find(crash) != std::string::npos) return crash;
    return std::string();
}

}  // namespace display
