#pragma once
// A service of our local-socket stand-in for DDE, for tests: it listens on
// its socket and answers one conversation as told, keeping what it got.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace qrx::testing {

class DdeService {
public:
    enum class Mode { Answer, RefuseTopic, RefuseAdvise, Slow };
    DdeService(const std::string& path, Mode mode) : mode_(mode) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::unlink(path.c_str());
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0;
        if (ok_) thread_ = std::thread([this] { Run(); });
    }
    ~DdeService() {
        stop_ = true;
        // Wakes an accept that no client came to.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return ok_; }
    // Stops listening (a conversation under way ends first) and answers
    // what was received, nothing when no client came.
    std::string Stop() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // Everything the client sent, once the conversation is over.
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    void Run() {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string line;
        char ch;
        while (::recv(c, &ch, 1, 0) == 1) {
            received_ += ch;
            if (ch != '\n') {
                line += ch;
                continue;
            }
            std::string answer;
            if (line.rfind("CONNECT ", 0) == 0)
                answer = mode_ == Mode::RefuseTopic ? "NO\n" : "OK\n";
            else if (line.rfind("ADVSTART ", 0) == 0) {
                if (mode_ == Mode::Slow) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(600));
                    answer = "ACK\n";
                } else {
                    answer = mode_ == Mode::RefuseAdvise ? "NACK\n" : "ACK\n";
                }
            } else if (line.rfind("POKE ", 0) == 0) {
                const size_t n = std::stoul(line.substr(line.rfind(' ') + 1));
                for (size_t i = 0; i < n && ::recv(c, &ch, 1, 0) == 1; ++i) received_ += ch;
                answer = "ACK\n";
            } else if (line == "BYE") {
                break;
            }
            line.clear();
            if (!answer.empty()) ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        ::close(c);
    }
    int fd_ = -1;
    bool ok_ = false;
    Mode mode_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string received_;
};

}  // namespace qrx::testing
