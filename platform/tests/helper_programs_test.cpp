// Helper programs the program starts and waits for (the desktop's
// xdg-mime, a spooler): each wait has a limit, an ending signal ends it at
// once with the helper and all it started, and nothing starts after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/desktop_apps.h"
#include "platform/desktop_handlers.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "testing/processes.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;
using qrx::testing::GoneSoon;
using qrx::testing::Running;

class HelperPrograms : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        QrxTest::SetUp();
        bin_ = Root() + "/bin";
        fs::create_directories(bin_);
        fs::create_directories(Root() + "/data/applications");
        ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
        // The desktop's files are the test's own.
        ::setenv("XDG_DATA_HOME", (Root() + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (Root() + "/none").c_str(), 1);
        Tool("xdg-open", "exit 0");
        Tool("mark", "touch '" + At("started") + "'");
        std::ofstream(Root() + "/data/applications/qrxtest.desktop")
            << "[Desktop Entry]\nType=Application\nExec=" << bin_ << "/mark %f\n";
    }
    std::string At(const std::string& name) const { return Root() + "/" + name; }
    // A stand-in program first on the path.
    void Tool(const std::string& name, const std::string& body) {
        const std::string f = bin_ + "/" + name;
        std::ofstream(f) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(f, fs::perms::owner_all);
    }
    // A stand-in xdg-mime that notes each query it is asked and its own
    // id, starts a long sleep into its session (noting its id), does
    // `then`, and names the test's desktop entry.
    void Query(const std::string& then) {
        Tool("xdg-mime", "echo \"$3\" >> '" + At("asked") + "'\necho $$ > '" + At("pid") +
                             "'\nsleep 30 &\necho $! > '" + At("child") + "'\n" + then + "\necho qrxtest.desktop");
    }
    pid_t PidIn(const std::string& name) const {
        int pid = 0;
        std::ifstream(At(name)) >> pid;
        return pid_t(pid);
    }
    std::vector<std::string> Asked() const {
        std::vector<std::string> lines;
        std::ifstream in(At("asked"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::string bin_;
};

// A helper slower than its limit is ended with what it started and its
// query answers nothing; one that ends while something it started still
// holds its output answers at its end, and what it left goes.
TEST_F(HelperPrograms, AQueryEndsWithinItsLimitAndTakesItsHelperAlong) {
    const std::function<bool()> web = [] { return qrx::DesktopHandlerKnown("x-scheme-handler/https"); };
    const std::function<bool()> csv = [] { return !qrx::DefaultProgramForType("text/csv").empty(); };
    struct Case {
        const char* what;
        std::string then;
        const std::function<bool()>& named;
        bool answer;
    } cases[] = {
        {"a slow web query", "wait; touch '" + At("late") + "'", web, false},
        {"a slow CSV query", "wait; touch '" + At("late") + "'", csv, false},
        {"a web query leaving a program behind", "", web, true},
        {"a CSV query leaving a program behind", "", csv, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"pid", "child", "late"}) fs::remove(At(f));
        Query(c.then);
        EXPECT_EQ(c.named(), c.answer);
        const pid_t helper = PidIn("pid"), child = PidIn("child");
        ASSERT_GT(helper, 0);
        ASSERT_GT(child, 0);
        EXPECT_FALSE(Running(helper));
        EXPECT_TRUE(GoneSoon(child)) << "what the helper started is still running";
        EXPECT_FALSE(fs::exists(At("late"))) << "the helper was waited for to its end";
    }
}

// A real signal while the program's loop runs: the handler hands it to the
// loop, which runs again only once the queries are over.
TEST_F(HelperPrograms, AnEndingSignalDuringAQueryEndsItAndNoQueryStartsAfterIt) {
    qrx::Window window(nullptr, "shown");
    window.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    ASSERT_TRUE(window.Create());
    const qrx::MainLoopRun loop;

    // The helper asked for https signals the program, then keeps busy.
    Query("case \"$3\" in *https) kill -TERM $PPID;; esac\nwait\ntouch '" + At("late") + "'");
    // Asked for https first, then http were https not named.
    EXPECT_FALSE(qrx::DesktopOpensWebAddresses());
    EXPECT_EQ(qrx::EndingSignal(), SIGTERM);
    const pid_t helper = PidIn("pid"), child = PidIn("child");
    ASSERT_GT(helper, 0);
    ASSERT_GT(child, 0);
    EXPECT_FALSE(Running(helper));
    EXPECT_TRUE(GoneSoon(child)) << "what the helper started is still running";
    EXPECT_FALSE(fs::exists(At("late")));
    EXPECT_EQ(Asked(), std::vector<std::string>{"x-scheme-handler/https"}) << "a query was started after the signal";

    EXPECT_EQ(qrx::DefaultProgramForType("text/csv"), "");
    EXPECT_EQ(Asked().size(), 1u) << "a query was started after the signal";

    // Back in the loop, the signal ends the program's windows.
    EXPECT_TRUE(qrx::RunLoopUntil([&] { return !window.IsCreated(); }, 10000));
}

TEST_F(HelperPrograms, NothingIsStartedAfterAnEndingSignal) {
    Tool("xdg-mime", "touch '" + At("started") + "'\necho qrxtest.desktop");
    qrx::TakeEndingSignalForTest(SIGTERM);
    struct Case {
        const char* what;
        std::function<bool()> refused;
    } cases[] = {
        {"detached", [] { return !qrx::StartDetached("mark", {}); }},
        {"watched", [] { return !qrx::StartWatched("mark", {}, [](int) {}); }},
        {"a child", [this] { return qrx::StartChild(bin_ + "/mark", {}, "") == -1; }},
        {"waited for", [] { return qrx::RunProgramAndWait("mark", {}, 60000) == -1; }},
        {"asked", [] { return qrx::RunHelperAndRead("mark", {}, 60000).empty(); }},
        {"the web query", [] { return !qrx::DesktopHandlerKnown("x-scheme-handler/https"); }},
        {"the CSV query", [] { return qrx::DefaultProgramForType("text/csv").empty(); }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_FALSE(fs::exists(At("started"))) << c.what;
        fs::remove(At("started"));
    }
}

// A program waited for with messages handled (a print's spooler) is ended
// at its limit, or at an ending signal even with no window to go.
TEST_F(HelperPrograms, AProgramWaitedForEndsAtItsLimitOrAtAnEndingSignal) {
    struct Case {
        const char* what;
        int limitMs;
        bool signal;
    } cases[] = {
        {"its limit", 1000, false},
        {"an ending signal", 120000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"pid", "child", "late"}) fs::remove(At(f));
        QTimer signal;
        QObject::connect(&signal, &QTimer::timeout, [&] {
            if (!fs::exists(At("pid"))) return;
            signal.stop();
            qrx::TakeEndingSignalForTest(SIGTERM);
        });
        if (c.signal) signal.start(10);
        const std::string script = "sleep 30 & echo $! > '" + At("child") + "'; echo $$ > '" + At("pid.part") +
                                   "'; mv '" + At("pid.part") + "' '" + At("pid") + "'; wait; touch '" + At("late") +
                                   "'";
        EXPECT_EQ(qrx::RunProgramAndWait("/bin/sh", {"-c", script}, c.limitMs), -1);
        signal.stop();
        qrx::TakeEndingSignalForTest(0);
        const pid_t helper = PidIn("pid"), child = PidIn("child");
        ASSERT_GT(helper, 0);
        ASSERT_GT(child, 0);
        EXPECT_FALSE(Running(helper));
        EXPECT_TRUE(GoneSoon(child)) << "what the program started is still running";
        EXPECT_FALSE(fs::exists(At("late")));
    }
}

// A process that ends at once (no loop runs, or a second signal) ends the
// helper it waits for as it goes, rather than leaving it running.
TEST_F(HelperPrograms, AProcessEndingAtOnceTakesItsHelperAlong) {
    Query("kill -TERM $PPID\nwait\ntouch '" + At("late") + "'");
    const pid_t process = ::fork();
    ASSERT_GE(process, 0);
    if (process == 0) {
        qrx::DefaultProgramForType("text/csv");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(process, &status, 0), process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    const pid_t helper = PidIn("pid"), child = PidIn("child");
    ASSERT_GT(helper, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(GoneSoon(helper)) << "the helper outlived the process";
    EXPECT_TRUE(GoneSoon(child)) << "what the helper started outlived the process";
    EXPECT_FALSE(fs::exists(At("late")));
}

}  // namespace
