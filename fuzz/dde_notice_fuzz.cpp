// The unit program's answers to our notice: a service on the socket sends
// the input as its answer stream and closes. The notice counts as handed
// over only when the answers began "OK" and "ACK", each on a line of its own.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz/fuzz_env.h"
#include "platform/dde_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string run = [] {
        const std::string r = qrxfuzz::Root() + "/run";
        ::mkdir(r.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", r.c_str(), 1);
        return r;
    }();
    const std::string path = qrx::DdeServiceSocketPath("Rendak_Server");
    if (path.empty()) std::abort();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)
        std::abort();
    const std::string answers(reinterpret_cast<const char*>(data), size);
    std::thread service([fd, &answers] {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) return;
        ::send(c, answers.data(), answers.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        char buf[256];
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
    });
    const qrx::DdeNoticeResult r =
        qrx::DdePokeNotice("Rendak_Server", "Rendak", "ZUDATA", std::string_view("ZK", 3), 50, 50);
    ::shutdown(fd, SHUT_RDWR);
    service.join();
    ::close(fd);
    if (r == qrx::DdeNoticeResult::Poked && answers.rfind("OK\nACK\n", 0) != 0) std::abort();
    if (r == qrx::DdeNoticeResult::NoService) std::abort();
    return 0;
}
