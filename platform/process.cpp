#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/own_folders.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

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
    if (!StatWalked(ToLinuxPath("C:\\TEMP"), st, LastLink::Keep)) return "C:\\TEMP\\";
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
    // Held for the run: there, whatever has taken its name since.
    if (const int held = HeldFolderAt(ToLinuxPath(t)); held >= 0) {
        ::close(held);
        return t;
    }
    if (!DirectoryStands(t)) {
        MakeTempFolder(t);
        // Another member may have made C:\TEMP a moment before: then the
        // user's own is beside it.
        if (const std::string chosen = TempFolderName(); chosen != t) {
            t = chosen;
            if (!DirectoryStands(t)) MakeTempFolder(t);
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

using Clock = std::chrono::steady_clock;

// The longest a wait that handles no message goes without looking at the
// ending signal: one taken where the signal pipe is not written (no main
// loop runs) is seen this late.
constexpr int kLookMs = 20;

// Children being waited for, ended with the process where it ends at once
// (from the signal handler too): a positive entry leads a session of its
// own, a negative one does not. Only the process that noted them ends
// them, never a copy made by fork.
constexpr int kWaitedSlots = 16;
std::atomic<int> waited[kWaitedSlots];
std::atomic<pid_t> waitedBy{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void NoteWaited(pid_t pid, bool ownSession) {
    waitedBy = ::getpid();
    const int entry = ownSession ? int(pid) : -int(pid);
    for (std::atomic<int>& slot : waited) {
        int free = 0;
        if (slot.compare_exchange_strong(free, entry)) return;
    }
}

void ForgetWaited(pid_t pid) {
    for (std::atomic<int>& slot : waited) {
        int entry = int(pid);
        if (slot.compare_exchange_strong(entry, 0)) return;
        entry = -int(pid);
        if (slot.compare_exchange_strong(entry, 0)) return;
    }
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The environment a started program gets: this one, with a relative data
// root given as this program takes it. A program started in another folder
// would take it from there, and find another root.
std::vector<char*> EnvironmentForChild(std::string& rootEntry) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QRX_ROOT=", 9) == 0 && (*e)[9] && (*e)[9] != '/') {
            rootEntry = "QRX_ROOT=" + QrxRoot();
            env.push_back(rootEntry.data());
            continue;
        }
        env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

// posix_spawn for a program bound to this process: the system kills it
// the moment the thread that started it (the main one, which lives as long
// as the process) is gone, however the process ends, a kill included. A
// child whose parent went before the binding took ends at once. Between
// fork and exec only async-signal-safe calls. Its pid, or -1 (errno) with
// nothing left running.
pid_t SpawnBound(const std::string& program, char* const argv[], char* const envp[], const std::string& workDir) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const char* dir = workDir.empty() ? nullptr : workDir.c_str();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int err = 0;
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            err = errno;
        else if (::getppid() != parent)
            ::_exit(127);
        else if (::setsid() < 0 || (dir && ::chdir(dir) != 0))
            err = errno;
        if (err == 0) {
            // The handlers and the hold of the ending signals are this
            // process's, not the program's.
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            sigemptyset(&plain.sa_mask);
            for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
                struct sigaction was {};
                if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
                    ::sigaction(sig, &plain, nullptr);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(program.c_str(), argv, envp);
            err = errno;
        }
        while (::write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        const int err = errno;
        ::close(report[0]);
        errno = err;
        return -1;
    }
    // Nothing to read once the program runs: the pipe closed at its exec.
    int err = 0;
    ssize_t n;
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == ssize_t(sizeof err)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = err;
        return -1;
    }
    return pid;
}

// Starts the program in a new session, apart from our terminal and process
// group: its pid, or -1 (errno: why). Only a bare name is looked up on
// PATH, and only where `searchPath` allows it. With an `output` or `input`
// descriptor the program writes there (else nowhere) and reads that (else
// nothing); its errors go to `output` with `withErrors`, else nowhere.
// Without either it keeps ours. Nothing
// starts once an ending signal has come. A program to be waited for is
// noted at once, so the process's end takes it along.
pid_t SpawnInOwnSession(const std::string& program, const std::vector<std::string>& args, bool searchPath,
                        const std::string& workDir, bool waitedFor, int output = -1, bool bound = false,
                        int input = -1, bool withErrors = false) {
    // Held so that no signal falls between the start and the note.
    EndingSignalsHeld held;
    if (EndingSignal()) {
        errno = EINTR;
        return -1;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (bound) {
        std::string rootEntry;
        std::vector<char*> env = EnvironmentForChild(rootEntry);
        const pid_t pid = SpawnBound(program, argv.data(), env.data(), workDir);
        if (pid > 0 && waitedFor) NoteWaited(pid, true);
        return pid;
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The signals held here are not the program's to hold.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    if (output >= 0 || input >= 0) {
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (output >= 0)
            posix_spawn_file_actions_adddup2(&actions, output, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (withErrors && output >= 0)
            posix_spawn_file_actions_adddup2(&actions, output, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::string rootEntry;
    std::vector<char*> env = EnvironmentForChild(rootEntry);
    pid_t pid = 0;
    const int rc = searchPath && program.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), env.data())
                       : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    if (waitedFor) NoteWaited(pid, true);
    return pid;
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
        if (r == c.pid && c.ended) told.emplace_back(c.ended, ExitCodeOf(status));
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

// Ends a child, with its session's group where it leads one, and collects
// it. One the system does not let go at once (stuck in a file system) is
// collected later, as a child left running is.
void EndAndCollect(pid_t pid, bool ownSession) {
    if (ownSession) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    const auto until = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r != 0 && !(r < 0 && errno == EINTR)) break;
        if (Clock::now() >= until) {
            ForgetWaited(pid);
            LeaveChild(int(pid));
            return;
        }
        ::usleep(5 * 1000);
    }
    ForgetWaited(pid);
}

// Collects a child seen to have ended (not yet collected, so its id and
// group are still its own), ending first whatever it left running in its
// group where `takeGroup` says so. Its wait status.
int CollectSeenEnd(pid_t pid, bool takeGroup) {
    if (takeGroup) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ForgetWaited(pid);
    return status;
}

// PollChild, with or without the child's group.
int PollEnd(pid_t pid, int* exitCode, bool takeGroup) {
    if (pid <= 0) return -1;
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR) return 0;
        ForgetWaited(pid);
        return -1;
    }
    if (info.si_pid != pid) return 0;
    const int status = CollectSeenEnd(pid, takeGroup);
    if (exitCode) *exitCode = ExitCodeOf(status);
    return 1;
}

enum class WaitEnd { Ended, Limit, Signal };

// Waits until the child has ended (seen, not yet collected: its id and
// group stay its own), until `until`, or until an ending signal comes.
// Meanwhile what it writes into `fd` (when >= 0) is added to `out`, at
// most `most` bytes of it; the rest is read and dropped so it never
// blocks on a full pipe.
WaitEnd WaitWatching(pid_t pid, Clock::time_point until, int fd, std::string* out, size_t most) {
    bool open = fd >= 0;
    char buf[4096];
    for (;;) {
        EndIfDisplayLost();
        if (EndingSignal()) return WaitEnd::Signal;
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return WaitEnd::Ended;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return WaitEnd::Limit;
        pollfd p[2];
        nfds_t n = 0;
        if (open) p[n++] = {fd, POLLIN, 0};
        if (EndingSignalFd() >= 0) p[n++] = {EndingSignalFd(), POLLIN, 0};
        ::poll(p, n, int(std::min<long long>(left, kLookMs)));
        if (open && p[0].revents) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0 && out && out->size() < most) out->append(buf, std::min(size_t(got), most - out->size()));
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) open = false;
        }
    }
}

// What is left in the pipe of a child that has ended, without waiting for
// its end: something the child started may hold it open.
void ReadWhatIsThere(int fd, std::string& out, size_t most) {
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) return;
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        if (out.size() < most) out.append(buf, std::min(size_t(got), most - out.size()));
    }
}

}  // namespace

void LeaveChild(int pid) {
    CollectEnded();
    if (pid > 0) {
        ForgetWaited(pid_t(pid));
        UnwaitedChildren().push_back({pid_t(pid), {}});
    }
    ArmCollector();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
    return StartWatched(program, args, {});
}

bool StartDetachedOnInput(const std::string& program, const std::vector<std::string>& args, int input) {
    CollectEnded();
    if (program.empty() || input < 0) return false;
    const pid_t pid = SpawnInOwnSession(program, args, true, {}, false, -1, false, input);
    if (pid < 0) return false;
    UnwaitedChildren().push_back({pid, {}});
    ArmCollector();
    return true;
}

bool StartWatched(const std::string& program, const std::vector<std::string>& args, std::function<void(int)> ended) {
    CollectEnded();
    if (program.empty()) return false;
    const pid_t pid = SpawnInOwnSession(program, args, true, {}, false);
    if (pid < 0) return false;
    UnwaitedChildren().push_back({pid, std::move(ended)});
    ArmCollector();
    return true;
}

// --- child programs that are waited for ---

int StartChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
    if (program.empty() || program.find('/') == std::string::npos) return -1;
    // Its only reader is this process: it ends when this process ends.
    return int(SpawnInOwnSession(program, args, false, workDir, true, -1, true));
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, int limitMs) {
    if (program.empty()) return -1;
    const pid_t pid = SpawnInOwnSession(program, args, true, {}, true);
    if (pid < 0) return -1;
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    int exitCode = -1;
    // The wait holds the program's windows as a modal dialog does: one
    // taken away meanwhile (from outside, or by an ending signal) ends the
    // wait and the program waited for, and goes once the wait is over.
    bool ended = false;
    std::optional<ModalRun> held(std::in_place, 0, [&ended] { ended = true; });
    for (;;) {
        if (ended || EndingSignal() || Clock::now() >= until) {
            ended = true;
            break;
        }
        // What a spooler leaves running is its own.
        if (PollEnd(pid, &exitCode, false) != 0) break;
        PumpMessages();
        ::usleep(kLookMs * 1000);
    }
    held.reset();
    if (ended) {
        KillChild(int(pid));
        return -1;
    }
    return exitCode;
}

std::string RunHelperAndRead(const std::string& program, const std::vector<std::string>& args, int limitMs) {
    constexpr size_t kMost = 64 * 1024;
    if (program.empty()) return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = SpawnInOwnSession(program, args, true, {}, true, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    std::string out;
    const WaitEnd end = WaitWatching(pid, Clock::now() + std::chrono::milliseconds(limitMs), fds[0], &out, kMost);
    if (end == WaitEnd::Ended) {
        ReadWhatIsThere(fds[0], out, kMost);
        // What it left running goes with it.
        const int status = CollectSeenEnd(pid, true);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    } else {
        EndAndCollect(pid, true);
        out.clear();
    }
    ::close(fds[0]);
    return out;
}

HelperEnd RunHelperOnInput(const std::string& program, const std::vector<std::string>& args, int input,
                           int limitMs) {
    constexpr size_t kMost = 64 * 1024;
    HelperEnd end;
    int fds[2];
    if (program.empty() || ::pipe2(fds, O_CLOEXEC) != 0) {
        end.err = program.empty() ? ENOENT : errno;
        return end;
    }
    const pid_t pid = SpawnInOwnSession(program, args, true, {}, true, fds[1], false, input, true);
    const int spawnErr = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        end.err = spawnErr;
        return end;
    }
    const WaitEnd how = WaitWatching(pid, Clock::now() + std::chrono::milliseconds(limitMs), fds[0], &end.said, kMost);
    if (how == WaitEnd::Ended) {
        ReadWhatIsThere(fds[0], end.said, kMost);
        // What it left running goes with it.
        end.status = ExitCodeOf(CollectSeenEnd(pid, true));
    } else {
        EndAndCollect(pid, true);
        end.err = how == WaitEnd::Signal ? EINTR : ETIMEDOUT;
    }
    ::close(fds[0]);
    return end;
}

int WaitForChild(int pid, int limitMs) {
    if (pid <= 0) return -1;
    NoteWaited(pid_t(pid), false);
    if (WaitWatching(pid_t(pid), Clock::now() + std::chrono::milliseconds(limitMs), -1, nullptr, 0) != WaitEnd::Ended) {
        EndAndCollect(pid_t(pid), false);
        return -1;
    }
    return ExitCodeOf(CollectSeenEnd(pid_t(pid), false));
}

int PollChild(int pid, int* exitCode) {
    // The child leads its own session: what it left running in its group
    // would outlive everything that could end it.
    return PollEnd(pid_t(pid), exitCode, true);
}

void KillChild(int pid) {
    // The child leads its own session: its group goes with it.
    if (pid > 0) EndAndCollect(pid_t(pid), true);
}

void EndWaitedChildren() {
    if (waitedBy != ::getpid()) return;
    for (std::atomic<int>& slot : waited) {
        const int entry = slot.exchange(0);
        if (entry > 0) ::kill(-pid_t(entry), SIGKILL);
        if (entry != 0) ::kill(pid_t(entry > 0 ? entry : -entry), SIGKILL);
    }
}

}  // namespace qrx
