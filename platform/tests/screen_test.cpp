// Which screen a program draws on, from what the environment names, each
// screen tried as the toolkit would meet it: a display, or a toolkit
// platform that needs none; one that refuses this user, never answers or
// is not there is no screen, and says why.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "testing/qrx_test.h"
#include "testing/screens.h"

namespace {

using qrx::testing::EnvFor;

using qrx::ScreenCause;
using qrx::testing::SilentDisplay;
using qrx::testing::TestWaylandSocket;
using qrx::testing::TestXServer;

// The fixture adds nothing of its own. The tests take Root() from its base as a folder to build
// in, and use it for the plugin folder, the runtime folder and HOME.
class Screen : public qrx::testing::QrxTest {};

// A failure as the case expects it: which variable and why.
struct Why {
    const char* variable;
    // The name that was tried, which need not have come from the environment: with QT_QPA_PLATFORM
    // "wayland;xcb" and no WAYLAND_DISPLAY, the failure is expected to name "wayland-0". It is
    // empty when the cause is NotNamed.
    std::string name;
    ScreenCause cause;
};

// Each row sets the whole screen environment, runs the real choice against the servers started
// here, and compares the platform chosen and the failures met on the way. With QT_QPA_PLATFORM
// unset, DISPLAY is expected to be tried before WAYLAND_DISPLAY, unless XDG_SESSION_TYPE is
// "wayland". When it is set, its entries are tried in their order, so "xcb;offscreen" with a dead
// display gives "offscreen" and one failure.
TEST_F(Screen, TheFirstScreenThatCanBeUsedIsChosenAndEachOneBeforeItSaysWhy) {
    // Stands for a variable the case does not give, as distinct from one given as "". The row with
    // two empty names expects the same result as naming nothing: no platform and no failure.
    const std::optional<std::string> none;
    // These servers and sockets are locals of the whole test because the rows below hold their
    // names, and each must still be there when the loop reaches its row.
    const TestXServer x(false), keyed(true);
    ASSERT_TRUE(x.Ok()) << x.Why();
    ASSERT_TRUE(keyed.Ok()) << keyed.Why();
    SilentDisplay silent(SilentDisplay::kLocal), silentTcp(SilentDisplay::kTcp);
    // An empty name here would turn the row into the empty display case, which expects no failure
    // at all, so the test stops before the table is built.
    ASSERT_FALSE(silent.Name().empty());
    ASSERT_FALSE(silentTcp.Name().empty());
    // The stopped socket exists but gives no answer, which must come out as NoAnswer. A name with
    // no socket behind it must come out as NoServer.
    const TestWaylandSocket wayland(TestWaylandSocket::kAnswers), stopped(TestWaylandSocket::kSilent);
    ASSERT_TRUE(wayland.Ok());
    ASSERT_TRUE(stopped.Ok());
    // Where the toolkit's Wayland part lies, as far as the choice looks for
    // it (the file's name; nothing of it is loaded).
    const std::string plugins = Root() + "/plugins";
    // QT_PLUGIN_PATH points at this folder for every row, so the Wayland rows do not depend on the
    // Qt Wayland plugin being installed on the machine. An empty file is enough, since only its
    // name is looked for.
    std::filesystem::create_directories(plugins + "/platforms");
    std::ofstream(plugins + "/platforms/libqwayland-generic.so") << "";
    // A runtime folder that exists but holds no socket. It separates NoServer (folder given,
    // nothing at the name) from NoRuntimeFolder (a bare Wayland name and no folder to look in).
    const std::string emptyRuntime = Root() + "/run";
    std::filesystem::create_directories(emptyRuntime);
    // A display nothing answers here, as one an ended session left named.
    const std::string stale = ":59999";
    // The rows are filled by position, so a new field or a changed order here shifts every row
    // below.
    struct Case {
        const char* what;
        // In the order of the rows: DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, QT_QPA_PLATFORM,
        // XDG_SESSION_TYPE, XAUTHORITY.
        std::optional<std::string> display, wayland, runtime, platform, session, authority;
        // The expected platform name, or "" when no screen can be used.
        std::string chosen;
        // The failures in the order the screens were tried. They may stand beside a chosen
        // platform: a dead display next to a live compositor gives "wayland" and one NoServer for
        // DISPLAY. A screen that was not tried leaves none, as with a dead display when
        // "offscreen" is asked for.
        std::vector<Why> why;
    } cases[] = {
        {"nothing named, as over ssh", none, none, none, none, none, none, "", {}},
        {"an X display that answers", x.Name(), none, none, none, none, none, "xcb", {}},
        {"the same display with a screen number", x.Name() + ".0", none, none, none, none, none, "xcb", {}},
        {"a display that takes its key, which the user has",
         keyed.Name(),
         none,
         none,
         none,
         none,
         keyed.KeyFile(),
         "xcb",
         {}},
        {"a display that refuses a user without its key, as after su",
         keyed.Name(),
         none,
         none,
         none,
         none,
         none,
         "",
         {{"DISPLAY", keyed.Name(), ScreenCause::NotAllowed}}},
        {"a display left by an ended session",
         stale,
         none,
         none,
         none,
         none,
         none,
         "",
         {{"DISPLAY", stale, ScreenCause::NoServer}}},
        {"a stopped server",
         silent.Name(),
         none,
         none,
         none,
         none,
         none,
         "",
         {{"DISPLAY", silent.Name(), ScreenCause::NoAnswer}}},
        {"a stopped server over TCP",
         silentTcp.Name(),
         none,
         none,
         none,
         none,
         none,
         "",
         {{"DISPLAY", silentTcp.Name(), ScreenCause::NoAnswer}}},
        {"a display nobody answers, X asked for",
         stale,
         none,
         none,
         "xcb",
         none,
         none,
         "",
         {{"DISPLAY", stale, ScreenCause::NoServer}}},
        {"a display nobody answers, offscreen drawing", stale, none, none, "offscreen", none, none, "offscreen", {}},
        {"a Wayland compositor that answers", none, wayland.Name(), wayland.Folder(), none, none, none, "wayland", {}},
        {"a Wayland compositor by its path", none, wayland.Path(), none, none, none, none, "wayland", {}},
        {"a Wayland name with nothing there",
         none,
         "wayland-gone",
         emptyRuntime,
         none,
         none,
         none,
         "",
         {{"WAYLAND_DISPLAY", "wayland-gone", ScreenCause::NoServer}}},
        {"a Wayland name and no runtime folder",
         none,
         "wayland-0",
         none,
         none,
         none,
         none,
         "",
         {{"WAYLAND_DISPLAY", "wayland-0", ScreenCause::NoRuntimeFolder}}},
        {"a stopped compositor",
         none,
         stopped.Name(),
         stopped.Folder(),
         none,
         none,
         none,
         "",
         {{"WAYLAND_DISPLAY", stopped.Name(), ScreenCause::NoAnswer}}},
        {"a display nobody answers beside a Wayland compositor",
         stale,
         wayland.Name(),
         wayland.Folder(),
         none,
         none,
         none,
         "wayland",
         {{"DISPLAY", stale, ScreenCause::NoServer}}},
        {"X and Wayland outside a Wayland session",
         x.Name(),
         wayland.Name(),
         wayland.Folder(),
         none,
         none,
         none,
         "xcb",
         {}},
        {"X and Wayland in a Wayland session",
         x.Name(),
         wayland.Name(),
         wayland.Folder(),
         none,
         "wayland",
         none,
         "wayland",
         {}},
        {"neither one that can be used",
         stale,
         "wayland-gone",
         emptyRuntime,
         none,
         none,
         none,
         "",
         {{"DISPLAY", stale, ScreenCause::NoServer}, {"WAYLAND_DISPLAY", "wayland-gone", ScreenCause::NoServer}}},
        {"an empty display name", "", "", none, none, none, none, "", {}},
        {"the offscreen platform (tests)", none, none, none, "offscreen", none, none, "offscreen", {}},
        {"a frame buffer", none, none, none, "linuxfb", none, none, "linuxfb", {}},
        {"X asked for with no display",
         none,
         none,
         none,
         "xcb",
         none,
         none,
         "",
         {{"DISPLAY", "", ScreenCause::NotNamed}}},
        {"Wayland then X with neither there",
         none,
         none,
         emptyRuntime,
         "wayland;xcb",
         none,
         none,
         "",
         {{"WAYLAND_DISPLAY", "wayland-0", ScreenCause::NoServer}, {"DISPLAY", "", ScreenCause::NotNamed}}},
        {"a list with one that needs none",
         stale,
         none,
         none,
         "xcb;offscreen",
         none,
         none,
         "offscreen",
         {{"DISPLAY", stale, ScreenCause::NoServer}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All of these are set anew in each pass, so a row does not inherit a value from the one
        // before or from the shell that runs the test. HOME matters for the row without a key: X
        // clients fall back to .Xauthority in the home folder when XAUTHORITY is unset, and a key
        // found there could change the refusal the row expects.
        EnvFor display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", c.wayland),
            runtime("XDG_RUNTIME_DIR", c.runtime), platform("QT_QPA_PLATFORM", c.platform),
            session("XDG_SESSION_TYPE", c.session), authority("XAUTHORITY", c.authority),
            pluginPath("QT_PLUGIN_PATH", plugins), home("HOME", Root());
        // The choice takes no arguments and reads the environment, so it has to come after the
        // variables above are set and while those objects still live.
        const qrx::ScreenChoice choice = qrx::ChooseScreen();
        EXPECT_EQ(choice.platform, c.chosen);
        // The loop below indexes both lists by the same i, so a difference in length must end the
        // test here.
        ASSERT_EQ(choice.failures.size(), c.why.size());
        for (size_t i = 0; i < c.why.size(); ++i) {
            EXPECT_EQ(choice.failures[i].variable, c.why[i].variable);
            EXPECT_EQ(choice.failures[i].name, c.why[i].name);
            // Compared as ints, so a mismatch prints as two plain numbers.
            EXPECT_EQ(int(choice.failures[i].cause), int(c.why[i].cause));
            if (c.why[i].cause == ScreenCause::NoAnswer) {
                // Giving up on a silent server must report the full time limit as the time waited.
                // For the other causes the wait is left unchecked.
                EXPECT_EQ(choice.failures[i].waitedMs, qrx::kScreenAnswerMs);
            }
        }
    }
}

// What a program that needs a screen says when it has none: in Japanese,
// the variable, its value and why, nothing of a library's English.
TEST_F(Screen, NoScreenIsSaidWithWhichOneAndWhy) {
    using F = qrx::ScreenFailure;
    // Failures go in and the exact text comes out. With none, the text says that neither variable
    // is set; otherwise each failure gets its own full-width brackets, in list order. An empty
    // name drops the "=value" part, and NoServer and NoAnswer speak of a server for DISPLAY but of
    // a compositor for WAYLAND_DISPLAY.
    struct Case {
        const char* what;
        // The last number of each is the wait in milliseconds, which the text gives in seconds:
        // 5000 is said as 5. It appears only with NoAnswer, and the other rows pass 0.
        std::vector<F> failures;
        const char* said;
    } cases[] = {
        {"nothing named",
         {},
         "qrxweb: ウィンドウを表示する画面がありません (DISPLAY も WAYLAND_DISPLAY も設定されていません)。"},
        {"nothing at the name",
         {F{"DISPLAY", ":7", ScreenCause::NoServer, 0}},
         "qrxweb: ウィンドウを表示する画面に接続できません（DISPLAY=:7：接続を受け付けるサーバーがありません）。"},
        {"a server that refuses the user",
         {F{"DISPLAY", ":7", ScreenCause::NotAllowed, 0}},
         "qrxweb: ウィンドウを表示する画面に接続できません（DISPLAY=:7："
         "サーバーがこのユーザーの接続を許可しません。XAUTHORITY が示す認証情報を確かめてください）。"},
        {"a server that refuses for another reason",
         {F{"DISPLAY", "host:7", ScreenCause::Refused, 0}},
         "qrxweb: ウィンドウを表示する画面に接続できません（DISPLAY=host:7：サーバーが接続を断りました）。"},
        {"a server that never answers",
         {F{"DISPLAY", "127.0.0.1:7", ScreenCause::NoAnswer, 5000}},
         "qrxweb: ウィンドウを表示する画面に接続できません（DISPLAY=127.0.0.1:7：サーバーが応答しません。5 "
         "秒待ちました）。"},
        {"X asked for with nothing named",
         {F{"DISPLAY", "", ScreenCause::NotNamed, 0}},
         "qrxweb: ウィンドウを表示する画面に接続できません（DISPLAY が設定されていません）。"},
        {"no compositor, and a display that never answers",
         {F{"WAYLAND_DISPLAY", "wayland-1", ScreenCause::NoServer, 0}, F{"DISPLAY", ":7", ScreenCause::NoAnswer, 5000}},
         "qrxweb: ウィンドウを表示する画面に接続できません（WAYLAND_DISPLAY=wayland-1："
         "接続を受け付けるコンポジタがありません）（DISPLAY=:7：サーバーが応答しません。5 秒待ちました）。"},
        {"a compositor that never answers",
         {F{"WAYLAND_DISPLAY", "wayland-1", ScreenCause::NoAnswer, 5000}},
         "qrxweb: ウィンドウを表示する画面に接続できません（WAYLAND_DISPLAY=wayland-1：コンポジタが応答しません。5 "
         "秒待ちました）。"},
        {"no runtime folder",
         {F{"WAYLAND_DISPLAY", "wayland-1", ScreenCause::NoRuntimeFolder, 0}},
         "qrxweb: ウィンドウを表示する画面に接続できません（WAYLAND_DISPLAY=wayland-1："
         "XDG_RUNTIME_DIR が設定されていないため、コンポジタを探せません）。"},
        {"no part of the toolkit for Wayland",
         {F{"WAYLAND_DISPLAY", "wayland-1", ScreenCause::NoToolkitPart, 0}},
         "qrxweb: ウィンドウを表示する画面に接続できません（WAYLAND_DISPLAY=wayland-1："
         "この画面に描く Qt の部品（wayland プラグイン）がインストールされていません）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the failures are filled in by hand, so this test needs no server and no
        // environment, and can cover causes the table above does not produce, such as Refused and
        // NoToolkitPart.
        qrx::ScreenChoice choice;
        choice.failures = c.failures;
        EXPECT_EQ(qrx::NoScreenText("qrxweb", choice), c.said);
    }
}

}  // namespace
