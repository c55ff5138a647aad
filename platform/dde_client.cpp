/*
 * Hands a piece of data to a service over a Unix socket, in a short conversation of text lines.
 * DdePokeNotice checks the names, finds the socket in the private folder, connects, and goes
 * through topic, advise and poke in that order, stopping when the topic or the advise is not
 * accepted. Once open, the socket does not block: Send and Answer try first and wait in poll only
 * when they must, up to a deadline set when they start. The Conversation object owns the socket
 * and closes it on every way out.
 */
#include "platform/dde_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qrx {

namespace {

// A folder that is ours alone: owned by us, no access for group or others.
bool PrivateFolder(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link placed under this name fails the folder
    // test below.
    if (::lstat(path.c_str(), &st) != 0) {
        // EEXIST is accepted because another process may have made the folder since the first
        // look; the second lstat then judges what is there.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(path.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A service name becomes a file name, so a slash could lead out of the folder. Topic and item go
// into request lines, where a line feed would end the line early.
bool PlainName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 64) return false;
    for (char c : name)
        if (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

class Conversation {
public:
    ~Conversation() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Open(const std::string& path) {
        // Leaves room for the closing zero, which the copy below includes.
        if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return false;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        // The service runs as this user, or it is not ours to tell.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) return false;
        // Set after connect, so that connect finishes or fails in its one call and the time-outs
        // govern the sends and receives.
        const int flags = ::fcntl(fd_, F_GETFL);
        return flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    bool Send(std::string_view bytes, int timeoutMs) {
        const auto end = Deadline(timeoutMs);
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end
            // the program by default. A send may take only part of the bytes, hence the loop.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(size_t(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (!Wait(POLLOUT, end)) return false;
        }
        return true;
    }
    // One answer line (without its line end); false on time-out or close.
    bool Answer(std::string& line, int timeoutMs) {
        const auto end = Deadline(timeoutMs);
        line.clear();
        for (;;) {
            char c;
            // Reads single bytes so that nothing beyond the line end is taken away from the next
            // answer.
            const ssize_t n = ::recv(fd_, &c, 1, 0);
            if (n == 1) {
                if (c == '\n') return true;
                // Bounds the line when the peer never sends a line end.
                if (line.size() >= 64) return false;
                line += c;
                continue;
            }
            if (n == 0) return false;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (!Wait(POLLIN, end)) return false;
        }
    }
    // Sending and answering each get the full time, so one request can last up to twice timeoutMs.
    bool Ask(const std::string& request, const char* yes, int timeoutMs) {
        std::string line;
        return Send(request, timeoutMs) && Answer(line, timeoutMs) && line == yes;
    }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Deadline(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }
    bool Wait(short events, Clock::time_point end) {
        for (;;) {
            // Worked out anew each round, so interrupted polls do not lengthen the wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd_, events, 0};
            const int r = ::poll(&p, 1, int(left));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
    }
    int fd_ = -1;
};

}  // namespace

std::string DdeServiceFolder() {
    std::string base;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && run[0] == '/') {
        base = run;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/qrx-runtime-" + std::to_string(::getuid());
        // The temporary folder is shared with other users, so the base is checked as well as the
        // folder inside it.
        if (!PrivateFolder(base)) return {};
    }
    const std::string folder = base + "/qrx-dde";
    return PrivateFolder(folder) ? folder : std::string();
}

std::string DdeServiceSocketPath(std::string_view service) {
    if (!PlainName(service)) return {};
    const std::string folder = DdeServiceFolder();
    return folder.empty() ? std::string() : folder + "/" + std::string(service);
}

DdeNoticeResult DdePokeNotice(std::string_view service, std::string_view topic, std::string_view item,
                              std::string_view data, int adviseTimeoutMs, int pokeTimeoutMs) {
    if (!PlainName(topic) || !PlainName(item)) return DdeNoticeResult::Refused;
    const std::string path = DdeServiceSocketPath(service);
    if (path.empty()) return DdeNoticeResult::NoService;
    Conversation c;
    if (!c.Open(path)) return DdeNoticeResult::NoService;
    if (!c.Ask("CONNECT " + std::string(topic) + "\n", "OK", adviseTimeoutMs)) return DdeNoticeResult::Refused;
    if (!c.Ask("ADVSTART " + std::string(item) + "\n", "ACK", adviseTimeoutMs)) {
        c.Send("BYE\n", 100);
        return DdeNoticeResult::Refused;
    }
    // The byte count lets the data hold line feeds: "abc" goes out as "POKE item 3", a line end,
    // then the three bytes.
    const std::string poke = "POKE " + std::string(item) + " " + std::to_string(data.size()) + "\n" + std::string(data);
    std::string answer;
    if (c.Send(poke, pokeTimeoutMs)) c.Answer(answer, pokeTimeoutMs);  // its answer changes nothing
    c.Send("BYE\n", 100);
    return DdeNoticeResult::Poked;
}

}  // namespace qrx
