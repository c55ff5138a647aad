/*
 * Runs a squid of the test's own on a loopback port and points this process's http_proxy at it.
 * Start makes a temporary folder; TryStart writes the password file and configuration there,
 * spawns squid and polls the port until it connects. The log readers work from files in that
 * folder, so they have something to read only between Start and Stop. Stop ends the process first
 * and then removes the folder it writes to.
 */
#include "testing/squid_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace qrx::testing {
namespace {

// kUser:kPass as the proxy's password file keeps it.
constexpr const char* kPasswdLine = "proxyuser:$apr1$qrxsalt1$BqV.k51DHmJXsvLqd1i1D/\n";

// Binding with port 0 lets the kernel pick a free port, which getsockname reads back. The socket
// is closed before returning, so the number is not reserved.
uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool Accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

const char* SquidProgram() {
    for (const char* p : {"/usr/sbin/squid", "/usr/bin/squid"})
        if (::access(p, X_OK) == 0) return p;
    return nullptr;
}

}  // namespace

bool SquidProxy::TryStart() {
    port_ = FreePort();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before squid starts.
    std::ofstream(dir_ + "/passwd") << kPasswdLine;
    const std::string conf = dir_ + "/squid.conf";
    // Unbuffered logs let LogCountOnce see a request soon after it is answered, and the zero
    // shutdown lifetime keeps waitpid short after SIGTERM. The first matching http_access rule
    // wins, so the allow must stand before the deny.
    std::ofstream(conf) << "http_port 127.0.0.1:" << port_ << "\npid_filename " << dir_ << "/squid.pid\ncache_log "
                        << dir_ << "/cache.log\naccess_log stdio:" << dir_ << "/access.log\nbuffered_logs off\n"
                        << "cache deny all\ncoredump_dir " << dir_ << "\npinger_enable off\n"
                        << "shutdown_lifetime 0 seconds\n"
                        << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << dir_ << "/passwd\n"
                        << "auth_param basic realm qrxtest\nacl auth proxy_auth REQUIRED\n"
                        << "http_access allow auth\nhttp_access deny all\n";
    // Squid may read these as another user, so both are made readable to all whatever the umask.
    for (const char* f : {"/passwd", "/squid.conf"})
        std::filesystem::permissions(dir_ + f,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // With -N squid stays in the foreground, so pid_ is the server itself and kill and waitpid
    // reach it.
    const char* argv[] = {"squid", "-N", "-f", conf.c_str(), nullptr};
    const char* exe = SquidProgram();
    if (!exe) return false;
    std::filesystem::remove(dir_ + "/squid.pid");  // left by a try that died
    if (::posix_spawn(&pid_, exe, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid_ = -1;
        return false;
    }
    // 400 tries 50 ms apart give squid about 20 seconds to listen.
    for (int i = 0; i < 400; ++i) {
        if (Accepts(port_)) return true;
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // squid gave up
            // waitpid has reaped the process, so its id must not be signalled later by Stop.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
}

std::string SquidProxy::CacheLog() const {
    std::ifstream log(dir_ + "/cache.log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

void SquidProxy::Start() {
    // The proxy drops to its own user: its folder must be open to it.
    char tmpl[] = "/tmp/qrxproxy-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    ASSERT_NE(SquidProgram(), nullptr) << "squid is needed (scripts/install-deps)";
    // A port taken between the probe and squid's bind, or a start that dies
    // on a loaded machine, gets another try on a new port.
    for (int attempt = 0; attempt < 3 && !TryStart(); ++attempt) {
    }
    ASSERT_TRUE(port_ != 0 && Accepts(port_)) << "squid did not start: " << CacheLog();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
}

void SquidProxy::Stop() {
    ::unsetenv("http_proxy");
    // The guard matters: kill with -1 would signal every process this user may signal. Resetting
    // pid_ and dir_ lets the destructor call Stop again after an explicit one.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    dir_.clear();
}

int SquidProxy::LogCount(const std::string& what) const {
    std::ifstream log(dir_ + "/access.log");
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one. A log that cannot be
    // opened gives 0.
    for (std::string line; std::getline(log, line);) n += line.find(what) != std::string::npos;
    return n;
}

int SquidProxy::LogCountOnce(const std::string& what, int n) const {
    // Waits 100 times 50 ms at most, about 5 seconds; the count returned may then still be below
    // n, or above it.
    for (int i = 0; i < 100 && LogCount(what) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return LogCount(what);
}

}  // namespace qrx::testing
