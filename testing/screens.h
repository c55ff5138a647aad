#pragma once
// Screens a test names to a program: a real X server of the test's own
// (one that takes only a client with its key, as a display manager's
// does), a display that takes connections and never answers (a stopped
// or dead forwarded server), and Wayland sockets.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qrx::testing {

// An Xvfb of the test's own on a free display number, ended with the
// object. With a key, it takes only a client that shows it: KeyFile() is
// an authority file that holds it (for XAUTHORITY).
class TestXServer {
public:
    explicit TestXServer(bool withKey);
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;
    // The server runs and takes connections; else Why() says what failed.
    bool Ok() const { return !name_.empty(); }
    const std::string& Why() const { return why_; }
    const std::string& Name() const { return name_; }  // ":N"
    const std::string& KeyFile() const { return keyFile_; }

private:
    pid_t pid_ = -1;
    std::string folder_, name_, keyFile_, why_;
};

// A display that takes connections into its queue and never reads them,
// as a stopped X server does: on the local socket (":N") or over TCP
// ("127.0.0.1:N").
class SilentDisplay {
public:
    enum Kind { kLocal, kTcp };
    explicit SilentDisplay(Kind kind);
    ~SilentDisplay();
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    const std::string& Name() const { return name_; }  // empty when no number was free
    // Whether a connection came since the last look (taken off the queue,
    // so the next look sees only a later one).
    bool Met();
    // Waits (bounded only against a hang) for a connection to come.
    bool MetSoon();
    // Waits (bounded only against a hang) until every connection taken has
    // been closed from the other side: whatever met the display is gone.
    bool LeftSoon();

private:
    int fd_ = -1;
    std::string name_;
    std::vector<int> kept_;  // connections taken, kept open so the other side still waits
};

// A Wayland compositor's socket in a folder of the test's: one that
// answers a round trip, or one that takes connections and never answers.
class TestWaylandSocket {
public:
    enum Kind { kAnswers, kSilent };
    explicit TestWaylandSocket(Kind kind);
    ~TestWaylandSocket();
    TestWaylandSocket(const TestWaylandSocket&) = delete;
    TestWaylandSocket& operator=(const TestWaylandSocket&) = delete;
    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY that name it; Path() the socket.
    const std::string& Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    std::string Path() const { return folder_ + "/" + name_; }
    bool Ok() const { return fd_ >= 0; }

private:
    void Answer();
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::string folder_, name_;
    std::thread answering_;
};

}  // namespace qrx::testing
