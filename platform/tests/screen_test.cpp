// Whether a program can show windows, from what the environment names: a
// display, or a toolkit platform that needs none.
#include <gtest/gtest.h>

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

TEST(Screen, ADisplayOrAPlatformThatNeedsNoneIsAScreen) {
    const std::optional<std::string> none;
    struct Case {
        const char* what;
        std::optional<std::string> display, wayland, platform;
        bool screen;
    } cases[] = {
        {"nothing named, as over ssh", none, none, none, false},
        {"an X display", ":0", none, none, true},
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
