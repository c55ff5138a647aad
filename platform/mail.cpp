#include "platform/mail.h"

#include <QStandardPaths>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <system_error>

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace qrx {

namespace fs = std::filesystem;

namespace {

MailProgramCheck& Check() {
    static MailProgramCheck check;
    return check;
}

MailLauncher& Launcher() {
    static MailLauncher launcher;
    return launcher;
}

bool AddressChar(char c, bool local) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == '.' || c == '-' || c == '_' || c == '+') return true;
    return local && c == '\'';
}

// Copies older than a day are no longer read by any mail program.
void RemoveOldCopies(const fs::path& base) {
    std::error_code ec;
    if (!fs::is_directory(base, ec)) return;
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
        std::error_code ec2;
        if (e.is_directory(ec2) && e.last_write_time(ec2) < limit) fs::remove_all(e.path(), ec2);
    }
}

// A folder of its own for one mail's attachments.
bool MakeMailFolder(fs::path& out) {
    const fs::path base = fs::path(QrxRoot()) / "mail";
    std::error_code ec;
    fs::create_directories(base, ec);
    RemoveOldCopies(base);
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    for (int n = 0; n < 1000; ++n) {
        fs::path p = base / (std::to_string(ProcessId()) + "-" + std::to_string(stamp) + "-" + std::to_string(n));
        if (fs::create_directory(p, ec)) {
            out = p;
            return true;
        }
    }
    return false;
}

// The base name a file may carry: no folders, nothing hidden.
std::string SafeBaseName(const std::string& name) {
    std::string base = fs::path(name).filename().string();
    if (base.empty() || base == "." || base == ".." || base[0] == '.') return {};
    return base;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return false;
    if (address.find('@', at + 1) != std::string::npos) return false;
    for (size_t i = 0; i < address.size(); ++i)
        if (i != at && !AddressChar(address[i], i < at)) return false;
    // An option of the mail program begins with a hyphen.
    return address[0] != '-';
}

std::vector<std::string> MailProgramArguments(const std::string& recipientUtf8, const std::string& subjectUtf8,
                                              const std::string& textUtf8,
                                              const std::vector<std::string>& attachmentLinuxPaths) {
    std::vector<std::string> argv{"xdg-email", "--utf8", "--subject", subjectUtf8, "--body", textUtf8};
    for (const std::string& p : attachmentLinuxPaths) {
        argv.push_back("--attach");
        argv.push_back(p);
    }
    if (IsPlainMailAddress(recipientUtf8)) argv.push_back(recipientUtf8);
    return argv;
}

namespace {

// What a program prints, waited for at most a few seconds; empty when it
// cannot be run, fails or takes too long.
std::string OutputOf(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char buf[512];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        int status = 0;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) ::usleep(10000);
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            out.clear();
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            out.clear();
        }
    }
    ::close(fds[0]);
    return out;
}

}  // namespace

bool MailProgramInstalled() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) return false;
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty()) return false;
    const std::string handler = OutputOf(mime.toStdString(), {"query", "default", "x-scheme-handler/mailto"});
    return handler.find_first_not_of(" \t\r\n") != std::string::npos;
}

int ComposeMail(const MailDraft& draft) {
    if (draft.attachments.empty()) return -1;
    const bool installed = Check() ? Check()() : (Launcher() ? true : MailProgramInstalled());
    if (!installed) return -4;
    fs::path folder;
    if (!MakeMailFolder(folder)) return -2;
    std::vector<std::string> paths;
    for (const MailAttachment& a : draft.attachments) {
        const fs::path source = ToLinuxPath(a.path);
        std::string name = SafeBaseName(a.displayName.empty() ? source.filename().string() : Cp932ToUtf8(a.displayName));
        if (name.empty()) name = "attachment";
        fs::path target = folder / name;
        // Two attachments of one name each keep their own copy.
        for (int n = 2; fs::exists(target); ++n) target = folder / (std::to_string(n) + "-" + name);
        std::error_code ec;
        if (!fs::copy_file(source, target, ec)) {
            fs::remove_all(folder, ec);
            return -2;
        }
        paths.push_back(target.string());
    }
    const std::vector<std::string> argv =
        MailProgramArguments(Cp932ToUtf8(draft.recipient), Cp932ToUtf8(draft.subject), Cp932ToUtf8(draft.text), paths);
    const bool started = Launcher() ? Launcher()(argv)
                                    : StartDetached(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (started) return 0;
    std::error_code ec;
    fs::remove_all(folder, ec);
    return -3;
}

void SetMailLauncherForTest(MailLauncher launcher) { Launcher() = std::move(launcher); }
void SetMailProgramCheckForTest(MailProgramCheck check) { Check() = std::move(check); }

}  // namespace qrx
