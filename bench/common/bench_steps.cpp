/*
 * Runs benchmark steps in forked children and outside programs through the bench_exec helper, so
 * that each one's time and peak memory come from a process of its own. InChild is the base: the
 * child sends its seconds and memory at rest back through a pipe, wait4 supplies the peak, and
 * BestOf and InTurns fold the rounds together. RunProgram does the same for a program started by
 * name, with BestRun on top. The one shared variable, g_restMb, is set in a step's child and
 * reaches the parent only through that pipe. PrepareRoot comes before the steps, since it sets
 * QRX_ROOT and makes the folder they work in.
 */
#include "bench/common/bench_steps.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

extern char** environ;

namespace benchsteps {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

namespace {

// Memory at rest in MB, -1 while none is noted. The child writes its own copy after the fork, so
// the parent's never changes with it.
double g_restMb = -1;

// A line of /proc/self/status ("VmRSS:", ...) in MB; -1 without it.
double StatusMb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double mb = -1;
    const size_t n = std::strlen(key);
    // The kernel gives these lines in kB; atof skips the blanks and stops at the unit, so "VmRSS:
    // 20480 kB" gives 20.0.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) mb = std::atof(line + n) / 1024.0;
    std::fclose(f);
    return mb;
}

}  // namespace

// A later call in the same step replaces the earlier figure; an unreadable status file leaves -1,
// the same as no note.
void NoteMemoryAtRest() { g_restMb = StatusMb("VmRSS:"); }

bool CountPeakFromHere() {
    // "5" sets the peak resident size back to the size now.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The text is buffered, so the kernel may see it, and refuse it, only at fclose. Both results
    // count, and fclose stands first so that the file is closed even after a failed fputs.
    return std::fclose(f) == 0 && ok;
}

Step InChild(const char* program, const char* name, const std::function<bool(double&)>& f) {
    ::sync();
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double report[2] = {-1, -1};
        // Clears what the fork may have copied from the parent, so that a step that notes nothing
        // reports -1.
        g_restMb = -1;
        const bool ok = f(report[0]);
        report[1] = g_restMb;
        // The two doubles fit in the pipe's buffer, so the child can write and leave without
        // waiting for the parent to read.
        if (write(fds[1], report, sizeof report) != sizeof report) _exit(1);
        // _exit rather than exit: the child holds a copy of the parent's unflushed output, which
        // exit would print a second time.
        _exit(ok ? 0 : 1);
    }
    // With its own write end still open, the parent would wait forever in read for a child that
    // died before reporting.
    close(fds[1]);
    Step s{name};
    double report[2] = {-1, -1};
    if (read(fds[0], report, sizeof report) != sizeof report) report[0] = report[1] = -1;
    s.seconds = report[0];
    s.restMb = report[1];
    close(fds[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    // Catches a step that returned false, one that could not report, and one ended by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s failed\n", program, name);
        std::exit(1);
    }
    s.peakMb = double(u.ru_maxrss) / 1024.0;
    return s;
}

// Time and memory are folded separately and may come from different rounds: 2.0 s with 50 MB and
// 1.5 s with 60 MB give 1.5 s and 60 MB. The starting -1 makes the first round count whatever its
// time.
Step BestOf(int rounds, const char* program, const char* name, const std::function<bool(double&)>& f) {
    Step best{name, -1, 0};
    for (int i = 0; i < rounds; ++i) {
        const Step s = InChild(program, name, f);
        if (best.seconds < 0 || s.seconds < best.seconds) best.seconds = s.seconds;
        best.peakMb = std::max(best.peakMb, s.peakMb);
        best.restMb = std::max(best.restMb, s.restMb);
    }
    return best;
}

namespace {

// The helper that starts a measured program, beside this benchmark.
std::string ExecHelper() {
    // Follows the link to the running binary, so the helper is found whatever the working folder
    // or argv[0].
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "bench_exec").string();
}

}  // namespace

Run RunProgram(const char* program, const std::vector<std::string>& args) {
    // The helper reports on descriptor 3: "STATUS PEAK_KB SECONDS".
    const std::string helper = ExecHelper();
    // {"cp", a, b} becomes "bench_exec 3 cp a b". The pointers lead into `helper` and `args`,
    // which outlive the spawn; `args` must hold at least the program's name.
    std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>("3")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2], report[2];
    if (pipe(out) != 0 || pipe(report) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read ends are closed first: one of them may be descriptor 3 itself.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Done after standard output is set: out[1] may itself be descriptor 3, and this would
    // overwrite it.
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends go before the reads, which otherwise would never see the end of the
    // data. After a failed spawn no writer is left and both reads end at once.
    close(out[1]);
    close(report[1]);
    Run run;
    char buf[4096];
    // The output is drained first because a program that prints more than the pipe holds would
    // block. The report is one short line that fits in its pipe, so it can wait.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, size_t(n));
    close(out[0]);
    std::string line;
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) line.append(buf, size_t(n));
    close(report[0]);
    int status = 0, childStatus = -1;
    long peakKb = 0;
    double seconds = -1;
    // Two statuses are checked: the helper's own exit, then the wait status it reported for the
    // program. A program that could not be started shows as 32512, which is exit code 127 shifted
    // left by 8 bits.
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(line.c_str(), "%d %ld %lf", &childStatus, &peakKb, &seconds) != 3 || !WIFEXITED(childStatus) ||
        WEXITSTATUS(childStatus) != 0) {
        std::fprintf(stderr, "%s: %s failed\n", program, args[0].c_str());
        std::exit(1);
    }
    run.seconds = seconds;
    run.peakMb = double(peakKb) / 1024.0;
    return run;
}

Run BestRun(int rounds, const char* program, const std::vector<std::string>& args) {
    Run best;
    for (int i = 0; i < rounds; ++i) {
        Run r = RunProgram(program, args);
        const double peak = std::max(best.peakMb, r.peakMb);
        if (best.seconds < 0 || r.seconds < best.seconds) best.seconds = r.seconds;
        best.peakMb = peak;
        best.out = std::move(r.out);
    }
    return best;
}

// Two steps A and B over two rounds run as A B A B. The results keep the order of `steps`, so a
// caller can pick one by its position.
std::vector<Step> InTurns(int rounds, const char* program, const std::vector<NamedStep>& steps) {
    std::vector<Step> best;
    for (const NamedStep& s : steps) best.push_back(Step{s.name, -1, 0});
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step s = InChild(program, steps[i].name, steps[i].f);
            if (best[i].seconds < 0 || s.seconds < best[i].seconds) best[i].seconds = s.seconds;
            best[i].peakMb = std::max(best[i].peakMb, s.peakMb);
            best[i].restMb = std::max(best[i].restMb, s.restMb);
        }
    }
    return best;
}

// Size 0 marks a bad command line: a --size without a number after it, a number below 1, text that
// atoi reads as 0, an unknown option or a second folder all end there.
bool ParseArgs(int argc, char** argv, const char* program, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            args.size = std::atoi(argv[++i]);
            if (args.size < 1) break;
        } else if (!a.empty() && a[0] != '-' && args.folder.empty()) {
            args.folder = a;
        } else {
            args.size = 0;
            break;
        }
    }
    if (args.size >= 1) return true;
    std::fprintf(stderr, "usage: %s [--size N] [working folder]\n", program);
    return false;
}

std::string PrepareRoot(const Args& args, const char* program) {
    std::string root = args.folder;
    if (root.empty()) {
        // mkdtemp writes the final name over the X's, so it needs a buffer of its own that it may
        // change.
        std::string tmpl = std::string("/tmp/") + program + ".XXXXXX";
        if (!mkdtemp(tmpl.data())) return {};
        root = tmpl;
    }
    setenv("QRX_ROOT", root.c_str(), 1);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    qrx::CreateFolder("C:\\BENCH");
    return root;
}

// Goes by args.folder, so it needs the same `args` that PrepareRoot was given.
void RemoveRoot(const Args& args, const std::string& root) {
    if (args.folder.empty() && !root.empty()) std::filesystem::remove_all(root);
}

bool PlainCopy(const char* from, const char* to, bool sync) {
    const int in = ::open(qrx::ToLinuxPath(from).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(qrx::ToLinuxPath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buf(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n <= 0) {
            // 0 is the end of the file and a success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        // A short write counts as a failure and is not continued.
        ok = ::write(out, buf.data(), size_t(n)) == n;
    }
    if (ok && sync) ok = ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    // Some write errors show only at close, so its result counts too.
    if (out >= 0 && ::close(out) != 0) ok = false;
    return ok;
}

int64_t FileBytes(const char* path) {
    int h = qrx::FileOpen(path, qrx::kOpenRead);
    if (h < 0) return -1;
    int64_t n = qrx::FileSize(h);
    qrx::FileClose(h);
    return n;
}

}  // namespace benchsteps
