#include "testing/qrx_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace qrx::testing {

namespace {

// Whether the text names the root or a path in it.
bool NamesRoot(const std::string& text, const std::string& root) {
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at + 1)) {
        const size_t end = at + root.size();
        // Its name ends in letters and digits: a longer name is another's.
        if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

// What a file of /proc holds, as far as it can be read: the process may
// end while it is read, which is then as if it named nothing more.
std::string ProcFileText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fd);
    return text;
}

// Processes other than this one whose command line or environment names
// the root: its data root, its desktop folders, a file handed to them.
std::vector<pid_t> ProgramsIn(const std::string& root) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
        for (const char* what : {"/cmdline", "/environ"}) {
            if (NamesRoot(ProcFileText(std::string("/proc/") + e->d_name + what), root)) {
                found.push_back(pid_t(pid));
                break;
            }
        }
    }
    ::closedir(proc);
    return found;
}

// A program a test ran may leave one running when it ends (a registration
// leaves the rebuild of the MIME cache running), and a failed assertion
// may leave the program itself: each would write into the root again
// after it went. They are waited for, and ended after a while.
void EndProgramsIn(const std::string& root) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<pid_t> left;
    while (!(left = ProgramsIn(root)).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
    for (int i = 0; i < 250 && !left.empty() && !(left = ProgramsIn(root)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Removes a test's root, its read-only files made writable first.
void RemoveRoot(const std::string& root) {
    EndProgramsIn(root);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(root, ec);
}

// The roots outlive no test program, however it ends: a process of their
// own (the reaper) is told of each root made ("+path") and removed
// ("-path") through a pipe, and removes those still there once every
// writer of the pipe has gone: the test program after an abort, a crash
// or a kill (a test's side), and a child it forked, which shares the
// pipe. A program started by a test does not hold it (close on exec).
int ReaperPipe() {
    static int writeEnd = -1;
    if (writeEnd >= 0) return writeEnd;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t reaper = ::fork();
    if (reaper < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (reaper == 0) {
        // Nothing of the test program's is held here (no lock, no socket,
        // no output a caller waits to end): only the pipe's read end.
        const int in = ::fcntl(fds[0], F_DUPFD, 3);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        if (in > 3) ::close_range(3, unsigned(in) - 1, 0);
        ::close_range(unsigned(in) + 1, ~0u, 0);
        // It ends once the test program has: an ending signal to the
        // program, or to its process group, is not for it.
        ::setpgid(0, 0);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        std::set<std::string> roots;
        std::string pending;
        char buf[4096];
        for (ssize_t n; (n = ::read(in, buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            pending.append(buf, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string path = pending.substr(1, end - 1);
                if (pending[0] == '+')
                    roots.insert(path);
                else
                    roots.erase(path);
            }
        }
        for (const std::string& root : roots) RemoveRoot(root);
        ::_exit(0);
    }
    ::close(fds[0]);
    writeEnd = fds[1];
    return writeEnd;
}

// The environment as the test found it: what a test pointed into its root
// (desktop folders, a home) is put back as it was once the test is over,
// so nothing after it writes there again.
std::vector<std::pair<std::string, std::string>>& EnvironmentBefore() {
    static std::vector<std::pair<std::string, std::string>> before;
    return before;
}

void NoteEnvironment() {
    EnvironmentBefore().clear();
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) EnvironmentBefore().emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
}

void RestoreEnvironmentIn(const std::string& root) {
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        // QRX_ROOT stays: another root's settings are no place for what
        // runs after the test.
        if (eq != std::string::npos && entry.compare(0, eq, "QRX_ROOT") != 0 && NamesRoot(entry.substr(eq + 1), root))
            names.push_back(entry.substr(0, eq));
    }
    for (const std::string& name : names) {
        const auto& before = EnvironmentBefore();
        const auto was = std::find_if(before.begin(), before.end(), [&](const auto& v) { return v.first == name; });
        if (was == before.end())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), was->second.c_str(), 1);
    }
}

// The root of this process's last test, removed as the test ended. What
// runs after the test (a fixture's destructor, the program's end) may make
// it again through a path in it: it is removed once more as the next test
// starts, or by the reaper as the program ends.
std::string& PreviousRoot() {
    static std::string previous;
    return previous;
}

void TellReaper(char what, const std::string& root) {
    const std::string line = what + root + "\n";
    const int fd = ReaperPipe();
    if (fd >= 0 && ::write(fd, line.data(), line.size()) != ssize_t(line.size())) ADD_FAILURE() << "reaper: " << root;
}

}  // namespace

void QrxTest::SetUp() {
    ASSERT_GE(ReaperPipe(), 0) << "no process to remove the test's root";
    if (!PreviousRoot().empty()) {
        RemoveRoot(PreviousRoot());
        std::error_code ec;
        if (!std::filesystem::exists(PreviousRoot(), ec)) TellReaper('-', PreviousRoot());
        PreviousRoot().clear();
    }
    NoteEnvironment();
    // The system's temporary folder, as TMPDIR names it.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/qrxtest-XXXXXX";
    // Made and told of with ending signals held, so no root is left untold.
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &old);
    char* d = ::mkdtemp(tmpl.data());
    if (d) TellReaper('+', d);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_NE(d, nullptr);
    root_ = d;
    ::setenv("QRX_ROOT", root_.c_str(), 1);
    // The toolkit's own settings (a file dialog's folders and view) are
    // written into the root as well, never into the user's.
    const QString config = QString::fromStdString(root_ + "/config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    SetTempFolder("");
    FailReadAfterForTest(0);
    FailRenameAfterForTest(0);
    FailSyncAfterForTest(0);
    FailBackupAfterForTest(0);
    SetRewriteLockWaitForTest(0);
    StartRunForTest();
    SetWorkNamePartsForTest({});
    SetWorkFileListFullForTest(0);
    SetProcessIdForTest(0);
    SetFixedTimeForTest(0);
    SetCommandLine(std::vector<std::string>{"C:\\JOV\\qrxweb.exe"});
}

void QrxTest::TearDown() {
    SetMessageBoxResponder(nullptr);
    FailReadAfterForTest(0);
    FailRenameAfterForTest(0);
    FailSyncAfterForTest(0);
    FailBackupAfterForTest(0);
    SetRewriteLockWaitForTest(0);
    SetWorkNamePartsForTest({});
    SetWorkFileListFullForTest(0);
    SetFixedTimeForTest(0);
    SetProcessIdForTest(0);
    TakeEndingSignalForTest(0);
    ReleaseKeptDialogsForTest();
    if (!root_.empty()) {
        RestoreEnvironmentIn(root_);
        RemoveRoot(root_);
        PreviousRoot() = root_;
    }
    if (!outside_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(outside_, ec);
        outside_.clear();
    }
}

const std::string& QrxTest::OutsideRoot() {
    outside_ = root_ + "-outside";
    return outside_;
}

std::vector<std::string> WorkFilesBeside(std::string_view winTarget) {
    const size_t slash = winTarget.rfind('\\');
    const std::string folder(slash == std::string_view::npos ? std::string_view() : winTarget.substr(0, slash + 1));
    std::vector<std::string> out;
    for (const FindEntry& e : FindFiles(std::string(winTarget) + "." + std::to_string(::getpid()) + ".*"))
        if (!e.isDirectory) out.push_back(folder + e.name);
    return out;
}

std::string ReadLinuxFile(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteLinuxFile(const std::string& linuxPath, std::string_view bytes) {
    std::ofstream(linuxPath, std::ios::binary) << bytes;
}

void MakeFolders(std::string_view winFolder) {
    std::string linux = ToLinuxPath(winFolder);
    std::error_code ec;
    std::filesystem::create_directories(linux, ec);
}

void QrxTest::WriteFile(std::string_view winPath, std::string_view bytes) {
    SplitPathResult sp = SplitPath(winPath);
    MakeFolders(sp.drive + sp.dir);
    int fd = FileOpen(winPath, kOpenWrite | kOpenCreate | kOpenTruncate);
    ASSERT_GE(fd, 0) << winPath;
    ASSERT_EQ(FileWrite(fd, bytes.data(), bytes.size()), long(bytes.size()));
    FileClose(fd);
}

std::string QrxTest::ReadFile(std::string_view winPath) {
    int fd = FileOpen(winPath, kOpenRead);
    if (fd < 0) return std::string();
    std::string out;
    char buf[4096];
    long n;
    while ((n = FileRead(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    FileClose(fd);
    return out;
}

MessageBoxRecorder::MessageBoxRecorder() {
    SetMessageBoxResponder([this](const MessageBoxCall& c) {
        calls_.push_back(c);
        if (!answers_.empty()) {
            int a = answers_.front();
            answers_.erase(answers_.begin());
            return a;
        }
        return DefaultButtonOf(c.style);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxResponder(nullptr); }

}  // namespace qrx::testing
