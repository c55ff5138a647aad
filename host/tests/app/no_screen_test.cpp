// The programs started where there is no screen they can use: none named
// (as over ssh), one an ended session left named, a server that refuses
// the user (after su or sudo), one that takes the connection and never
// answers (stopped, or a dead forwarded one), a Wayland name with no
// compositor. One that shows windows says so on the terminal, with why,
// and ends with 2 within seconds, rather than running where nobody sees it,
// waiting for good or ending in the toolkit's English; a print and the
// tools draw offscreen and never meet the display named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "platform/screen.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"
#include "testing/screens.h"

namespace {

namespace fs = std::filesystem;
using qrx::ScreenCause;
using qrx::testing::SilentDisplay;
using qrx::testing::TestXServer;

enum class Where { kNoneNamed, kEndedSession, kRefusingServer, kStoppedServer, kStoppedOverTcp, kNoCompositor };

struct WhereCase {
    const char* id;
    Where where;
};

void PrintTo(const WhereCase& c, std::ostream* os) { *os << c.id; }

const WhereCase kWheres[] = {
    {"NoneNamed", Where::kNoneNamed},           {"EndedSession", Where::kEndedSession},
    {"RefusingServer", Where::kRefusingServer}, {"StoppedServer", Where::kStoppedServer},
    {"StoppedOverTcp", Where::kStoppedOverTcp}, {"NoCompositor", Where::kNoCompositor},
};

// A screen that cannot be used, laid out for runs: the servers it names
// live as long as it does.
class UnusableScreen {
public:
    UnusableScreen(Where where, const std::string& root) : where_(where) {
        // What the user's session may name is not the run's.
        env_ = "-u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u XDG_SESSION_TYPE";
        std::string display;
        switch (where) {
            case Where::kNoneNamed:
                return;
            case Where::kEndedSession:
                display = ":59999";
                Fails("DISPLAY", display, ScreenCause::NoServer);
                break;
            case Where::kRefusingServer:
                // The key is the server's: the run has none of it.
                x_ = std::make_unique<TestXServer>(true);
                if (!x_->Ok()) why_ = x_->Why();
                display = x_->Name();
                Fails("DISPLAY", display, ScreenCause::NotAllowed);
                break;
            case Where::kStoppedServer:
            case Where::kStoppedOverTcp:
                silent_ = std::make_unique<SilentDisplay>(where == Where::kStoppedServer ? SilentDisplay::kLocal
                                                                                         : SilentDisplay::kTcp);
                if (silent_->Name().empty()) why_ = "no display number free";
                display = silent_->Name();
                Fails("DISPLAY", display, ScreenCause::NoAnswer).waitedMs = qrx::kScreenAnswerMs;
                break;
            case Where::kNoCompositor: {
                const std::string run = root + "/run";
                fs::create_directories(run);
                ::chmod(run.c_str(), 0700);
                env_ += " XDG_RUNTIME_DIR='" + run + "' WAYLAND_DISPLAY=wayland-gone";
                Fails("WAYLAND_DISPLAY", "wayland-gone", ScreenCause::NoServer);
                return;
            }
        }
        env_ += " DISPLAY='" + display + "'";
    }
    // Its servers run; else why not.
    const std::string& Why() const { return why_; }
    const std::string& Env() const { return env_; }
    const qrx::ScreenChoice& Expected() const { return expected_; }
    // Whether a program met the display since the last look: a stopped
    // server tells; elsewhere nothing is there to meet.
    bool Met() { return silent_ && silent_->Met(); }

private:
    qrx::ScreenFailure& Fails(const char* variable, const std::string& name, ScreenCause cause) {
        expected_.failures.push_back(qrx::ScreenFailure{variable, name, cause, 0});
        return expected_.failures.back();
    }
    Where where_;
    std::string env_, why_;
    qrx::ScreenChoice expected_;
    std::unique_ptr<TestXServer> x_;
    std::unique_ptr<SilentDisplay> silent_;
};

class NoScreenBase : public qrx::testing::QrxTest {
protected:
    std::string Sample(const char* name) const { return "'" + std::string(QRX_SOURCE_ROOT) + "/samples/" + name + "'"; }
    // The host's settings file, which every start of qrxweb writes.
    std::string SettingsFile() const { return Root() + "/drive_c/JOV/QRXWEB.INI"; }
};

class NoScreen : public NoScreenBase, public ::testing::WithParamInterface<WhereCase> {};

TEST_P(NoScreen, AProgramShowingWindowsSaysThereIsNoScreenAndEnds) {
    UnusableScreen screen(GetParam().where, Root());
    ASSERT_EQ(screen.Why(), "");
    struct Case {
        const char* what;
        const char* program;
        std::string args;
        std::string more;  // what the program adds after the common line
    } cases[] = {
        {"a document file", "qrxweb", Sample("sample3.wqd"), ""},
        {"a document's address", "qrxweb", "http://127.0.0.1:9/doc/sample3.wqd", ""},
        {"a document handed over embedded", "qrxweb", "/Embedding " + Sample("sample3.wqd"), ""},
        {"the ID list's choice", "xwidcnfg", "", ""},
        {"the developer's host", "qrxview", Sample("sample3.wqd"),
         "qrxview: --screenshot FILE.png で、書類を画面なしに PNG ファイルへ描けます。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A program that waits for good is ended by the limit (status 124),
        // one the toolkit ends says so in English (134).
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgramWithScreenEnv(c.program, Root(), c.args, 60, screen.Env());
        EXPECT_EQ(run.rc, 2) << run.out;
        // Only these words: nothing of the toolkit's or a library's.
        EXPECT_EQ(run.out, qrx::NoScreenText(c.program, screen.Expected()) + "\n" + c.more);
        // Nothing of a start was done: not even the settings written.
        EXPECT_FALSE(fs::exists(SettingsFile()));
    }
}

TEST_P(NoScreen, WhatNeedsNoScreenWorksWithoutOne) {
    UnusableScreen screen(GetParam().where, Root());
    ASSERT_EQ(screen.Why(), "");
    qrx::testing::DocServer server(std::string(QRX_SOURCE_ROOT) + "/samples");
    ASSERT_TRUE(server.Start());
    server.SetNextPage(server.NextPageUrl());
    const std::string pdf = Root() + "/out.pdf", png = Root() + "/page.png";
    struct Case {
        const char* what;
        const char* program;
        std::string args;
        std::string said;  // the run's words (all of them where exact)
        bool exact;
        std::string written;  // the file it makes
        bool meetsDisplay;    // it shows what it says on a screen it can use
    } cases[] = {
        {"a print to a PDF file", "qrxweb", "/pt " + Sample("sample3.wqd") + " '" + pdf + "'", "", true, pdf, false},
        {"the registration", "qrxweb", "/reg", "", false, SettingsFile(), true},
        {"the registration by its other switch", "qrxweb", "/RegServer", "", false, SettingsFile(), true},
        {"the start without a document", "qrxweb", "", "プログラムの登録が完了しました。", false, SettingsFile(), true},
        {"a page drawn into a picture", "wqdtool", "render " + Sample("sample3.wqd") + " '" + png + "' 1", png + "\n",
         true, png, false},
        {"the host drawn into a picture", "qrxview", "--screenshot '" + png + "' " + Sample("sample3.wqd"), "", false,
         png, false},
        {"the road without a person", "hostroad", "'" + server.DocumentUrl("sample3.wqd") + "'", "update: done", false,
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.written.empty()) fs::remove(c.written);
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgramWithScreenEnv(c.program, Root(), c.args, 120, screen.Env());
        EXPECT_EQ(run.rc, 0) << run.out;
        if (c.exact) {
            EXPECT_EQ(run.out, c.said);
        } else {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.out.find(qrx::NoScreenText(c.program, screen.Expected())), std::string::npos) << run.out;
        if (!c.written.empty()) {
            EXPECT_TRUE(fs::exists(c.written)) << run.out;
        }
        // A print and the tools draw offscreen: the display named is not
        // even asked.
        if (!c.meetsDisplay) {
            EXPECT_FALSE(screen.Met());
        }
        screen.Met();
    }
    server.Stop();
}

INSTANTIATE_TEST_SUITE_P(Each, NoScreen, ::testing::ValuesIn(kWheres),
                         [](const auto& info) { return std::string(info.param.id); });

class NoScreenTest : public NoScreenBase {};

// Over ssh as root or from a service there is no session's runtime folder:
// the toolkit makes one of its own and says so in English. A print says
// nothing on success, so nothing but its own words reaches the terminal.
TEST_F(NoScreenTest, WithoutASessionsRuntimeFolderTheToolkitKeepsQuiet) {
    const std::string pdf = Root() + "/out.pdf";
    struct Case {
        const char* what;
        std::string command;
        bool saysNothing;  // on success
    } cases[] = {
        {"a print", "qrxweb' /pt " + Sample("sample3.wqd") + " '" + pdf + "'", true},
        {"a page drawn", "wqdtool' render " + Sample("sample3.wqd") + " '" + Root() + "/page.png' 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const hosttest::ProgramRun run = hosttest::RunCommandLine(
            "env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QRX_ROOT='" + Root() +
            "' XDG_DATA_HOME='" + Root() + "/xdg' '" + std::string(QRX_BUILD_DIR) + "/bin/" + c.command +
            " 2>&1 </dev/null");
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(run.out.find("XDG_RUNTIME_DIR"), std::string::npos) << run.out;
        if (c.saysNothing) {
            EXPECT_EQ(run.out, "");
        }
    }
}

// An ending signal while a program waits for a stopped server's answer
// ends it at once, as anywhere else before its window: with the signal's
// status and words, the wait's copy of the program with it; the wait does
// not run on to its end and say there is no screen.
TEST_F(NoScreenTest, AnEndingSignalEndsTheWaitForAScreen) {
    struct Case {
        const char* what;
        int sig;
    } cases[] = {{"a logout", SIGTERM}, {"a closed terminal", SIGHUP}, {"Ctrl+C", SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SilentDisplay stopped(SilentDisplay::kLocal);
        ASSERT_FALSE(stopped.Name().empty());
        const std::string out = Root() + "/out.txt";
        const std::string command = "exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY='" + stopped.Name() +
                                    "' QRX_ROOT='" + Root() + "' XDG_DATA_HOME='" + Root() + "/xdg' '" +
                                    std::string(QRX_BUILD_DIR) + "/bin/qrxweb' " + Sample("sample3.wqd") + " >'" + out +
                                    "' 2>&1 </dev/null";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The program waits on the server once its connection came.
        const bool waits = stopped.MetSoon();
        if (waits) ::kill(pid, c.sig);
        int status = 0;
        // Bounded only against a hang: a wait that ran on to its time limit
        // ends with the no-screen status and words instead.
        for (int i = 0; i < 600 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            pollfd none{};
            ::poll(&none, 0, 100);
        }
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
        }
        ASSERT_TRUE(waits) << "the program did not ask the server";
        const std::string said = qrx::testing::ReadLinuxFile(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.sig) << status << ": " << said;
        EXPECT_EQ(said, "終了の指示を受けたため、保存せずに終了します。\n");
        // The copy that waited on the server went with the program.
        EXPECT_TRUE(stopped.LeftSoon()) << "the copy that asked the server is still connected";
        EXPECT_FALSE(fs::exists(SettingsFile()));
    }
}

}  // namespace
