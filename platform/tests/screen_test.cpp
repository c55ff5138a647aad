// Whether a program can show windows, from what the environment names: a
// display, or a toolkit platform that needs none.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/app.h"

namespace {

// Sets (or, with no value, removes) a variable for the scope, then puts
// back what was there.
class EnvFor {
public:
    EnvFor(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvFor() {
        if (was_)
            ::setenv(name_, was_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> was_;
};

// An X server's socket that takes connections, in the abstract namespace
// where the X library looks first: ":<number>" names it.
class ListeningDisplay {
public:
    ListeningDisplay() {
        for (int n = 40000 + ::getpid() % 20000; n < 60000 && fd_ < 0; n += 7) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::copy(path.begin(), path.end(), a.sun_path + 1);
            const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 4) == 0) {
                fd_ = fd;
                name_ = ":" + std::to_string(n);
            } else {
                ::close(fd);
            }
        }
    }
    ~ListeningDisplay() {
        if (fd_ >= 0) ::close(fd_);
    }
    const std::string& Name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

TEST(Screen, ADisplayOrAPlatformThatNeedsNoneIsAScreen) {
    const std::optional<std::string> none;
    const ListeningDisplay x;
    ASSERT_FALSE(x.Name().empty());
    // A display nothing answers here, as one an ended session left named.
    const std::string stale = ":99999";
    struct Case {
        const char* what;
        std::optional<std::string> display, wayland, platform;
        bool screen;
    } cases[] = {
        {"nothing named, as over ssh", none, none, none, false},
        {"an X display that answers", x.Name(), none, none, true},
        {"the same display with a screen number", x.Name() + ".0", none, none, true},
        {"a display left by an ended session", stale, none, none, false},
        {"a display nobody answers, X asked for", stale, none, "xcb", false},
        {"a display nobody answers, offscreen drawing", stale, none, "offscreen", true},
        {"a display nobody answers beside a Wayland one", stale, "wayland-0", none, true},
        {"a Wayland display", none, "wayland-0", none, true},
        {"an empty display name", "", "", none, false},
        {"the offscreen platform (tests)", none, none, "offscreen", true},
        {"a frame buffer", none, none, "linuxfb", true},
        {"X asked for with no display", none, none, "xcb", false},
        {"Wayland then X with no display", none, none, "wayland;xcb", false},
        {"a list with one that needs none", none, none, "xcb;offscreen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvFor display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", c.wayland),
            platform("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(qrx::ScreenAvailable(), c.screen);
    }
}

}  // namespace
