#include "platform/screen.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/work_files.h"

namespace qrx {

namespace {

using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Waits until the descriptor is ready for the events, the time is up or an
// ending signal came: true when it is ready.
bool WaitReady(int fd, short events, Clock::time_point until) {
    for (;;) {
        if (EndingSignal()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        // The signal's descriptor turns readable while a main loop runs;
        // elsewhere the handler ends the process itself.
        pollfd p[2] = {{fd, events, 0}, {EndingSignalFd(), POLLIN, 0}};
        const int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, int(std::min<long long>(left, 100)));
        if (n > 0 && p[0].revents) return true;
    }
}

// A stream socket connected to the address within the time: its
// descriptor (non-blocking), or -1 with errno.
int ConnectWithin(int family, const sockaddr* addr, socklen_t len, Clock::time_point until) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, addr, len) == 0) return fd;
    if (errno == EINPROGRESS && WaitReady(fd, POLLOUT, until)) {
        int err = 0;
        socklen_t errLen = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0) return fd;
        errno = err;
    } else if (errno == EINPROGRESS) {
        errno = ETIMEDOUT;
    }
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

bool UnixAddress(const std::string& path, bool abstract, sockaddr_un& a, socklen_t& len) {
    a = sockaddr_un{};
    a.sun_family = AF_UNIX;
    const size_t at = abstract ? 1 : 0;
    if (path.size() + at >= sizeof a.sun_path) return false;
    std::copy(path.begin(), path.end(), a.sun_path + at);
    len = socklen_t(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
    return true;
}

bool UnixSocketConnects(const std::string& path, bool abstract, Clock::time_point until) {
    sockaddr_un a;
    socklen_t len;
    if (!UnixAddress(path, abstract, a, len)) return false;
    const int fd = ConnectWithin(AF_UNIX, reinterpret_cast<const sockaddr*>(&a), len, until);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Whether anything takes a connection where the X display name points
// ("[host]:N[.S]", "unix:N"): only to tell a server that refused from no
// server at all, once libxcb failed.
bool XSocketTakes(const std::string& display) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = display.substr(0, colon);
    if (const size_t slash = host.rfind('/'); slash != std::string::npos) host.erase(0, slash + 1);
    std::string number = display.substr(colon + 1);
    if (const size_t dot = number.find('.'); dot != std::string::npos) number.resize(dot);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
        return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return UnixSocketConnects(path, true, until) || UnixSocketConnects(path, false, until);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(6000 + std::stoi(number)).c_str(), &hints, &found) != 0)
        return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        const int fd = ConnectWithin(a->ai_family, a->ai_addr, a->ai_addrlen, until);
        if (fd >= 0) {
            ::close(fd);
            ok = true;
        }
    }
    ::freeaddrinfo(found);
    return ok;
}

// How the copy that meets the X server ends.
enum XMeeting : int {
    kXAnswered = 0,   // connected, and a request answered
    kXNotTaken = 1,   // libxcb has no connection (refused, or nothing there)
    kXNoLibrary = 3,  // libxcb cannot be loaded
};

// In the copy: the connection the toolkit's display plugin will make, then
// a request and its answer. libxcb prints a server's refusal on standard
// error; that goes to the descriptor the process that asked reads.
[[noreturn]] void MeetXServer(const char* display, int saidFd) {
    ::dup2(saidFd, 2);
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) ::_exit(kXNoLibrary);
    using Connect = xcb_connection_t* (*)(const char*, int*);
    using HasError = int (*)(xcb_connection_t*);
    using AskFocus = xcb_get_input_focus_cookie_t (*)(xcb_connection_t*);
    using FocusReply =
        xcb_get_input_focus_reply_t* (*)(xcb_connection_t*, xcb_get_input_focus_cookie_t, xcb_generic_error_t**);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto askFocus = reinterpret_cast<AskFocus>(::dlsym(xcb, "xcb_get_input_focus"));
    const auto focusReply = reinterpret_cast<FocusReply>(::dlsym(xcb, "xcb_get_input_focus_reply"));
    if (!connect || !hasError || !askFocus || !focusReply) ::_exit(kXNoLibrary);
    xcb_connection_t* c = connect(display, nullptr);
    if (!c || hasError(c)) ::_exit(kXNotTaken);
    xcb_generic_error_t* error = nullptr;
    const bool answered = focusReply(c, askFocus(c), &error) != nullptr;
    ::_exit(answered ? kXAnswered : kXNotTaken);
}

// Whether what a server said on refusing names its authorisation: the
// X servers' words for a missing or wrong key.
bool SaysAuthorisation(const std::string& said) {
    for (const char* word : {"uthoriz", "protocol specified", "MAGIC-COOKIE", "XDM-AUTH", "SUN-DES"})
        if (said.find(word) != std::string::npos) return true;
    return false;
}

bool IsX(const std::string& platform) { return platform.rfind("xcb", 0) == 0; }
bool IsWayland(const std::string& platform) { return platform.rfind("wayland", 0) == 0; }

// Whether the toolkit has a platform plugin installed whose file name
// begins so, where it looks for them.
bool ToolkitHasPlugin(const std::string& stem) {
    std::vector<std::string> folders;
    if (const std::string direct = Env("QT_QPA_PLATFORM_PLUGIN_PATH"); !direct.empty()) folders.push_back(direct);
    const std::string extra = Env("QT_PLUGIN_PATH");
    for (size_t from = 0; from < extra.size();) {
        size_t end = extra.find(':', from);
        if (end == std::string::npos) end = extra.size();
        if (end > from) folders.push_back(extra.substr(from, end - from) + "/platforms");
        from = end + 1;
    }
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    for (const std::string& folder : folders) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) continue;
        bool found = false;
        while (const dirent* e = ::readdir(d))
            if (std::string_view(e->d_name).rfind(stem, 0) == 0) found = true;
        ::closedir(d);
        if (found) return true;
    }
    return false;
}

}  // namespace

ScreenFailure TryXDisplay(const std::string& display, int limitMs) {
    ScreenFailure f{"DISPLAY", display, ScreenCause::None, 0};
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0) {
        f.cause = ScreenCause::Refused;
        return f;
    }
    pid_t pid;
    {
        // Nothing of this process's handlers runs in the copy: it ends as a
        // plain program does, and with this process however it ends.
        EndingSignalsHeld held;
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(kXNotTaken);
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            sigemptyset(&plain.sa_mask);
            sigset_t ending;
            sigemptyset(&ending);
            for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
                struct sigaction was {};
                if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
                    ::sigaction(sig, &plain, nullptr);
                sigaddset(&ending, sig);
            }
            ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
            ::close(said[0]);
            MeetXServer(display.c_str(), said[1]);
        }
    }
    ::close(said[1]);
    if (pid < 0) {
        ::close(said[0]);
        f.cause = ScreenCause::Refused;
        return f;
    }
    const int met = WaitForChild(int(pid), limitMs);
    std::string words;
    char buf[512];
    ::fcntl(said[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; words.size() < 4096 && (n = ::read(said[0], buf, sizeof buf)) > 0;) words.append(buf, size_t(n));
    ::close(said[0]);
    switch (met) {
        case kXAnswered:
            return f;
        case kXNoLibrary:
            f.cause = ScreenCause::NoToolkitPart;
            return f;
        case -1:
            f.cause = ScreenCause::NoAnswer;
            f.waitedMs = limitMs;
            return f;
        default:
            break;
    }
    if (!words.empty())
        f.cause = SaysAuthorisation(words) ? ScreenCause::NotAllowed : ScreenCause::Refused;
    else
        f.cause = XSocketTakes(display) ? ScreenCause::Refused : ScreenCause::NoServer;
    return f;
}

ScreenFailure TryWaylandDisplay(const std::string& name, int limitMs) {
    ScreenFailure f{"WAYLAND_DISPLAY", name, ScreenCause::None, 0};
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            f.cause = ScreenCause::NoRuntimeFolder;
            return f;
        }
        path = runtime + "/" + name;
    }
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
    sockaddr_un a;
    socklen_t len;
    const int fd = UnixAddress(path, false, a, len)
                       ? ConnectWithin(AF_UNIX, reinterpret_cast<const sockaddr*>(&a), len, until)
                       : -1;
    if (fd < 0) {
        // A full queue of connections not taken in is a compositor that
        // does not answer.
        f.cause = errno == EAGAIN ? ScreenCause::NoAnswer : ScreenCause::NoServer;
        f.waitedMs = f.cause == ScreenCause::NoAnswer ? limitMs : 0;
        return f;
    }
    // The display's sync (object 1, request 0) with a new callback, object
    // 2: the compositor answers with the callback's done (event 0).
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync)) {
        ::close(fd);
        f.cause = ScreenCause::Refused;
        return f;
    }
    std::string in;
    for (;;) {
        if (!WaitReady(fd, POLLIN, until)) {
            f.cause = ScreenCause::NoAnswer;
            f.waitedMs = limitMs;
            break;
        }
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            f.cause = ScreenCause::Refused;
            break;
        }
        in.append(buf, size_t(n));
        // Whole events: object, size and number, then their arguments.
        bool done = false, wrong = false;
        while (in.size() >= 8 && !done && !wrong) {
            uint32_t head[2];
            std::memcpy(head, in.data(), sizeof head);
            const size_t size = head[1] >> 16;
            if (size < 8 || size % 4 != 0) {
                wrong = true;
                break;
            }
            if (in.size() < size) break;
            // The display's error event ends the connection.
            if (head[0] == 1 && (head[1] & 0xffff) == 0) wrong = true;
            if (head[0] == 2 && (head[1] & 0xffff) == 0) done = true;
            in.erase(0, size);
        }
        if (done) break;
        if (wrong) {
            f.cause = ScreenCause::Refused;
            break;
        }
    }
    ::close(fd);
    return f;
}

ScreenChoice ChooseScreen() {
    ScreenChoice choice;
    const std::string asked = Env("QT_QPA_PLATFORM");
    std::vector<std::string> platforms;
    for (size_t from = 0; from < asked.size();) {
        size_t end = asked.find(';', from);
        if (end == std::string::npos) end = asked.size();
        if (end > from) platforms.push_back(asked.substr(from, end - from));
        from = end + 1;
    }
    // Unasked, the toolkit draws on X, on Wayland in a Wayland session;
    // the other one is tried where its variable is set.
    const bool unasked = platforms.empty();
    if (unasked)
        platforms = Env("XDG_SESSION_TYPE") == "wayland" ? std::vector<std::string>{"wayland", "xcb"}
                                                         : std::vector<std::string>{"xcb", "wayland"};
    for (const std::string& platform : platforms) {
        ScreenFailure f;
        if (IsX(platform)) {
            const std::string display = Env("DISPLAY");
            if (display.empty() && unasked) continue;
            f = display.empty() ? ScreenFailure{"DISPLAY", "", ScreenCause::NotNamed, 0}
                                : TryXDisplay(display, kScreenAnswerMs);
        } else if (IsWayland(platform)) {
            std::string name = Env("WAYLAND_DISPLAY");
            if (name.empty() && unasked) continue;
            // The toolkit's Wayland client looks there when none is named.
            if (name.empty()) name = "wayland-0";
            f = TryWaylandDisplay(name, kScreenAnswerMs);
            if (!f && !ToolkitHasPlugin("libqwayland")) f.cause = ScreenCause::NoToolkitPart;
        }
        // Any other platform draws without a display.
        if (!f) {
            choice.platform = platform;
            return choice;
        }
        choice.failures.push_back(std::move(f));
    }
    return choice;
}

std::string NoScreenText(const std::string& program, const ScreenChoice& choice) {
    // Nothing tried: neither variable is set, and no platform that needs one asked for.
    if (choice.failures.empty())
        return program + ": " +
               Cp932ToUtf8(
                   SJ("ウィンドウを表示する画面がありません (DISPLAY も WAYLAND_DISPLAY も設定されていません)。"));
    std::string why;
    for (const ScreenFailure& f : choice.failures) why += ScreenCauseText(f);
    return program + ": " + Cp932ToUtf8(SJ("ウィンドウを表示する画面に接続できません") + why + SJ("。"));
}

}  // namespace qrx
