/*
 * Gives tests a display to connect to: a real Xvfb server, with or without a key, a socket that
 * takes X clients but says nothing, and a Wayland socket that stays silent or answers a sync. A
 * constructor that fails at a step returns early, with the X server's name or the socket left
 * unset. The X server reports its own display number through a pipe, and the waits for it and for
 * clients are bounded. Destructors end the server process or the answering thread before its
 * folder is removed.
 */
#include "testing/screens.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qrx::testing {

namespace {

// One entry of an X authority file: a MIT-MAGIC-COOKIE-1 key for any
// address, for display `number` (empty: any).
std::string AuthorityEntry(const std::string& number, const std::string& key) {
    std::string out;
    // A field is a two-byte length, high byte first, then its bytes: the 18 bytes of the key
    // type's name are preceded by 0x00 0x12.
    auto counted = [&out](const std::string& s) {
        out += char((s.size() >> 8) & 0xff);
        out += char(s.size() & 0xff);
        out += s;
    };
    out += char(0xff);  // FamilyWild
    out += char(0xff);
    counted("");
    counted(number);
    counted("MIT-MAGIC-COOKIE-1");
    counted(key);
    return out;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    // Flushed before the result is taken, since a failed write of bytes still in the buffer would
    // otherwise go unnoticed.
    return bool(f.flush());
}

bool UnixAddress(const std::string& path, bool abstract, sockaddr_un& a, socklen_t& len) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, left by the clearing above, so the text moves up
    // by one.
    const size_t at = abstract ? 1 : 0;
    if (path.size() + at >= sizeof a.sun_path) return false;
    std::copy(path.begin(), path.end(), a.sun_path + at);
    // The length is part of an abstract name, so no ending zero is counted there, while a path's
    // is. A 5-byte text gives the offset plus 6 either way: leading zero and text, or text and
    // ending zero.
    len = socklen_t(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
    return true;
}

}  // namespace

TestXServer::TestXServer(bool withKey) {
    char folder[] = "/tmp/qrxx.XXXXXX";
    if (!::mkdtemp(folder)) {
        why_ = "no folder for the server";
        return;
    }
    folder_ = folder;
    std::string key;
    if (withKey) {
        std::ifstream random("/dev/urandom", std::ios::binary);
        key.resize(16);
        random.read(key.data(), std::streamsize(key.size()));
        // Written before the fork, so the server finds its key at startup. Its display number
        // isn't known yet, hence the empty one, which matches any.
        if (!random || !WriteFile(folder_ + "/server.auth", AuthorityEntry("", key))) {
            why_ = "no key for the server";
            return;
        }
    }
    int number[2];
    // Not close on exec: the server must inherit the write end, whose number it gets through
    // -displayfd.
    if (::pipe(number) != 0) {
        why_ = "no pipe";
        return;
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, no death signal would come; the changed
        // parent id shows it.
        if (::getppid() != parent) ::_exit(127);
        ::close(number[0]);
        // The server's output is kept so that a failed start can be explained in why_.
        const int log = ::open((folder_ + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        // These strings must live until execvp, because argv holds pointers into them.
        const std::string fd = std::to_string(number[1]), auth = folder_ + "/server.auth";
        std::vector<const char*> argv = {"Xvfb",     "-displayfd", fd.c_str(), "-nolisten", "tcp",
                                         "-noreset", "-screen",    "0",        "640x480x24"};
        if (withKey) {
            argv.push_back("-auth");
            argv.push_back(auth.c_str());
        }
        argv.push_back(nullptr);
        ::execvp("Xvfb", const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(number[1]);
    if (pid_ < 0) {
        ::close(number[0]);
        why_ = "no process for the server";
        return;
    }
    // The server writes its number once it takes connections; the bound is
    // only against a hang.
    std::string got;
    pollfd p{number[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on to the newline. With the parent's write
    // end closed, a server that dies gives an end of file here rather than a full wait.
    while (got.find('\n') == std::string::npos && ::poll(&p, 1, 60000) == 1) {
        char buf[16];
        const ssize_t n = ::read(number[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    ::close(number[0]);
    if (got.find('\n') == std::string::npos) {
        std::ifstream log(folder_ + "/xvfb.log");
        why_ = "Xvfb did not start (scripts/install-deps installs it): " +
               std::string(std::istreambuf_iterator<char>(log), {});
        return;
    }
    got.resize(got.find('\n'));
    if (withKey) {
        keyFile_ = folder_ + "/key";
        // The clients' copy of the key names the display now that its number is known.
        if (!WriteFile(keyFile_, AuthorityEntry(got, key))) {
            why_ = "no key file";
            return;
        }
    }
    // Set last, so a name means that every step before it succeeded.
    name_ = ":" + got;
}

TestXServer::~TestXServer() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process it is allowed to.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

SilentDisplay::SilentDisplay(Kind kind) {
    // Starting from the process id keeps parallel tests apart: process 1234 tries 21234, or 21235
    // for TCP, then every seventh number. The bound keeps the port, 6000 + n, below 65000.
    for (int n = 20000 + ::getpid() % 20000 + (kind == kTcp ? 1 : 0); n < 59000 && fd_ < 0; n += 7) {
        // Non-blocking, so that the accept loop in Met() ends once no client is waiting.
        const int fd = ::socket(kind == kTcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        bool bound = false;
        if (kind == kTcp) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        } else {
            // The abstract name, where the X library looks first.
            sockaddr_un a;
            socklen_t len;
            bound = UnixAddress("/tmp/.X11-unix/X" + std::to_string(n), true, a, len) &&
                    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
        }
        // Listening is enough for a client's connect to succeed, even before Met() accepts it.
        if (bound && ::listen(fd, 16) == 0) {
            fd_ = fd;
            name_ = (kind == kTcp ? "127.0.0.1:" : ":") + std::to_string(n);
        } else {
            ::close(fd);
        }
    }
}

SilentDisplay::~SilentDisplay() {
    if (fd_ < 0) return;
    for (int c : kept_) ::close(c);
    ::close(fd_);
}

bool SilentDisplay::Met() {
    bool met = false;
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        // Kept open and unanswered, so the client goes on waiting instead of seeing the connection
        // close.
        kept_.push_back(c);
        met = true;
    }
    return met;
}

bool SilentDisplay::MetSoon() {
    // Only a connection not yet accepted wakes this; one already taken by Met() doesn't count
    // again.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 60000) == 1 && Met();
}

bool SilentDisplay::LeftSoon() {
    Met();
    // One deadline covers all the connections together. With none taken, the result is true at
    // once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int c : kept_) {
        // What the other side sent is read over; then its end shows.
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            pollfd p{c, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) != 1) return false;
            char buf[256];
            const ssize_t n = ::recv(c, buf, sizeof buf, MSG_DONTWAIT);
            // A reset counts as leaving just as an orderly end does; only a read with nothing to
            // give yet is tried again.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        }
    }
    return true;
}

TestWaylandSocket::TestWaylandSocket(Kind kind) {
    char folder[] = "/tmp/qrxw.XXXXXX";
    if (!::mkdtemp(folder)) return;
    folder_ = folder;
    name_ = "wayland-test";
    sockaddr_un a;
    socklen_t len;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!UnixAddress(Path(), false, a, len) || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(fd, 16) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        ::close(fd);
        return;
    }
    // Set once the socket listens and the stop pipe exists, both of which the thread started next
    // relies on.
    fd_ = fd;
    if (kind == kAnswers) answering_ = std::thread([this] { Answer(); });
}

// Each client's sync is answered as a compositor does: the callback's
// done, then the display's note that the callback's id is free again.
void TestWaylandSocket::Answer() {
    std::vector<int> clients;
    for (;;) {
        // Rebuilt each round: the stop pipe at 0, the listening socket at 1, clients from 2. A
        // client accepted below is polled from the next round, and erasing from clients doesn't
        // shift the entries being walked.
        std::vector<pollfd> p = {{stop_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
        for (int c : clients) p.push_back({c, POLLIN, 0});
        if (::poll(p.data(), nfds_t(p.size()), -1) < 0 && errno != EINTR) break;
        if (p[0].revents) break;
        if (p[1].revents) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) clients.push_back(c);
        }
        for (size_t i = 2; i < p.size(); ++i) {
            if (!p[i].revents) continue;
            // Three words: the object's id, the size in bytes above a 16-bit opcode, and the new
            // callback's id.
            uint32_t request[3];
            if (::recv(p[i].fd, request, sizeof request, MSG_WAITALL) != ssize_t(sizeof request)) {
                // Gone, or said something else: no more of it.
                ::close(p[i].fd);
                std::erase(clients, p[i].fd);
                continue;
            }
            // Object 1 is the display and its opcode 0 is sync; another 12-byte request is read
            // and left unanswered.
            if (request[0] != 1 || request[1] != ((12u << 16) | 0u)) continue;
            // For callback 2 this sends 2, 0xC0000, 1 (done, with serial 1), then 1, 0xC0001, 2
            // (the display's delete_id for 2).
            const uint32_t events[6] = {request[2], (12u << 16) | 0u, 1, 1, (12u << 16) | 1u, request[2]};
            (void)::send(p[i].fd, events, sizeof events, MSG_NOSIGNAL);
        }
    }
    for (int c : clients) ::close(c);
}

TestWaylandSocket::~TestWaylandSocket() {
    if (answering_.joinable()) {
        (void)::write(stop_[1], "x", 1);
        // The byte wakes the thread's endless poll. It must be joined before the descriptors it
        // uses are closed.
        answering_.join();
    }
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

}  // namespace qrx::testing
