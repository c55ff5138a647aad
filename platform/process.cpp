#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <climits>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/own_folders.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"

extern char** environ;

namespace qrx {

namespace {
std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
}
int& PidOverride() {
    static int pid = 0;
    return pid;
}
std::string& TempOverride() {
    static std::string t;
    return t;
}

// The temporary folder chosen for a data root, kept for the rest of the
// process: its files, lists and working folders stay where they began.
struct TempChoice {
    std::mutex m;
    std::string root;
    std::string name;
};
TempChoice& Chosen() {
    static TempChoice* c = new TempChoice;
    return *c;
}

// "C:\TEMP\", unless another user's is there (a data root a team shares):
// then one of the user's own beside it, as each user has on Windows. Not
// chosen while nothing is at C:\TEMP: whoever makes it first owns it.
std::string DefaultTempFolderName() {
    const std::string root = QrxRoot();
    TempChoice& c = Chosen();
    std::lock_guard<std::mutex> lock(c.m);
    if (!c.name.empty() && c.root == root) return c.name;
    // By its owner, never by access(): root may write anywhere.
    struct stat st;
    if (::lstat(ToLinuxPath("C:\\TEMP").c_str(), &st) != 0) return "C:\\TEMP\\";
    c.root = root;
    c.name = st.st_uid == ::geteuid() ? std::string("C:\\TEMP\\") : "C:\\TEMP." + std::to_string(::geteuid()) + "\\";
    return c.name;
}

// Makes each missing level of the folder; the last is the user's alone.
void MakeTempFolder(const std::string& t) {
    const size_t last = t.size() - 1;
    for (size_t i = 3; i < last; ++i)
        if (t[i] == '\\') CreateFolder(t.substr(0, i));
    CreatePrivateFolderAt(ToLinuxPath(t.substr(0, last)));
}
}  // namespace

std::string ProgramFolderLinux() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : p.substr(0, slash);
}

std::string ProgramFilePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return ToWindowsPath(std::string(buf, size_t(n)));
}

void SetCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> a;
    for (int i = 0; i < argc; ++i) a.push_back(Utf8ToCp932(argv[i]));
    Args() = std::move(a);
}
void SetCommandLine(std::vector<std::string> args) { Args() = std::move(args); }
const std::vector<std::string>& CommandLineArgs() { return Args(); }

std::string ComputerName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
    std::string n = buf;
    size_t dot = n.find('.');
    if (dot != std::string::npos) n.erase(dot);
    n = UpperAscii(n);
    if (n.size() > 15) n.resize(15);
    return n;
}

int ProcessId() { return PidOverride() ? PidOverride() : int(::getpid()); }
void SetProcessIdForTest(int pid) { PidOverride() = pid; }

std::string TempFolderName() {
    std::string t = TempOverride().empty() ? DefaultTempFolderName() : TempOverride();
    if (t.back() != '\\') t += '\\';
    return t;
}

std::string TempFolder() {
    std::string t = TempFolderName();
    if (!DirectoryExists(t)) {
        MakeTempFolder(t);
        // Another member may have made C:\TEMP a moment before: then the
        // user's own is beside it.
        if (const std::string chosen = TempFolderName(); chosen != t) {
            t = chosen;
            if (!DirectoryExists(t)) MakeTempFolder(t);
        }
    }
    return t;
}
void SetTempFolder(const std::string& winFolder) {
    TempOverride() = winFolder;
    // The default is chosen anew.
    TempChoice& c = Chosen();
    std::lock_guard<std::mutex> lock(c.m);
    c.root.clear();
    c.name.clear();
}

std::string WindowsFolder() { return "C:\\WINDOWS"; }
std::string SystemFolder() { return "C:\\WINDOWS\\SYSTEM32"; }

namespace {

// Starts the program in a new session, apart from our terminal and process
// group: its pid, or -1. Only a bare name is looked up on PATH,
// and only where `searchPath` allows it.
pid_t SpawnInOwnSession(const std::string& program, const std::vector<std::string>& args, bool searchPath,
                        const std::string& workDir) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = 0;
    const int rc = searchPath && program.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                       : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

}  // namespace

namespace {

// Children nobody waits for; collected once they have ended, and told to
// whoever watches them.
struct Unwaited {
    pid_t pid;
    std::function<void(int)> ended;
};
std::vector<Unwaited>& UnwaitedChildren() {
    static std::vector<Unwaited> started;
    return started;
}

void CollectEnded() {
    // So none lingers as a zombie.
    std::vector<std::pair<std::function<void(int)>, int>> told;
    std::erase_if(UnwaitedChildren(), [&](const Unwaited& c) {
        int status = 0;
        const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r == 0) return false;
        if (r == c.pid && c.ended)
            told.emplace_back(
                c.ended, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
        return true;
    });
    // Told only now: a watcher may show a box, and the loop under it collects again.
    for (auto& [ended, code] : told) ended(code);
}

// While the message loop runs, ended children are collected as they end
// rather than at the next start.
void ArmCollector() {
    static QPointer<QTimer> timer;
    if (UnwaitedChildren().empty() || !QCoreApplication::instance()) return;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(200);
        QObject::connect(timer, &QTimer::timeout, [] {
            CollectEnded();
            if (UnwaitedChildren().empty() && timer) timer->stop();
        });
    }
    if (!timer->isActive()) timer->start();
}

}  // namespace

void LeaveChild(int pid) {
    CollectEnded();
    if (pid > 0) UnwaitedChildren().push_back({pid_t(pid), {}});
    ArmCollector();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
    return StartWatched(program, args, {});
}

bool StartWatched(const std::string& program, const std::vector<std::string>& args, std::function<void(int)> ended) {
    CollectEnded();
    if (program.empty()) return false;
    const pid_t pid = SpawnInOwnSession(program, args, true, {});
    if (pid < 0) return false;
    UnwaitedChildren().push_back({pid, std::move(ended)});
    ArmCollector();
    return true;
}

// --- child programs that are waited for ---

int StartChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
    if (program.empty() || program.find('/') == std::string::npos) return -1;
    return int(SpawnInOwnSession(program, args, false, workDir));
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty()) return -1;
    const pid_t pid = SpawnInOwnSession(program, args, true, {});
    if (pid < 0) return -1;
    int exitCode = -1;
    // The wait holds the program's windows as a modal dialog does: one
    // taken away meanwhile (from outside, or by an ending signal) ends the
    // wait and the program waited for, and goes once the wait is over.
    bool ended = false;
    std::optional<ModalRun> held(std::in_place, 0, [&ended] { ended = true; });
    while (!ended && PollChild(int(pid), &exitCode) == 0) {
        PumpMessages();
        ::usleep(20 * 1000);
    }
    held.reset();
    if (ended) {
        KillChild(int(pid));
        return -1;
    }
    return exitCode;
}

int PollChild(int pid, int* exitCode) {
    if (pid <= 0) return -1;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
    if (r == 0) return 0;
    if (r < 0) return -1;
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return 1;
}

void KillChild(int pid) {
    if (pid <= 0) return;
    // The child leads its own session: its group goes with it.
    ::kill(-pid_t(pid), SIGKILL);
    ::kill(pid_t(pid), SIGKILL);
    ::waitpid(pid_t(pid), nullptr, 0);
}

}  // namespace qrx
