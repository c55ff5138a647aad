#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "testing/qrx_test.h"

namespace {

class Process : public qrx::testing::QrxTest {};

TEST_F(Process, StartsProgramsWithAnArgumentVector) {
    // An argument with blanks and shell characters arrives as one word.
    const std::string target = Root() + "/made by; touch $(x)";
    ASSERT_TRUE(qrx::StartDetached("touch", {target}));
    for (int i = 0; i < 200 && ::access(target.c_str(), F_OK) != 0; ++i) ::usleep(10000);
    EXPECT_EQ(::access(target.c_str(), F_OK), 0);
    EXPECT_NE(::access((Root() + "/made").c_str(), F_OK), 0);  // a shell would have split it
    EXPECT_FALSE(qrx::StartDetached("/no/such/program", {}));
    EXPECT_FALSE(qrx::StartDetached("", {}));
}

TEST_F(Process, ChildrenAreWatchedAndEnded) {
    // Exit status, the working folder and one argument with blanks.
    const int pid = qrx::StartChild("/bin/sh", {"-c", "pwd > out; printf '%s' \"$0\" > arg; exit 7", "a b;c"}, Root());
    ASSERT_GT(pid, 0);
    int code = -1, state = 0;
    for (int i = 0; i < 500 && (state = qrx::PollChild(pid, &code)) == 0; ++i) ::usleep(10000);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(qrx::PollChild(pid, &code), -1);  // collected
    char real[4096];
    ASSERT_NE(::realpath(Root().c_str(), real), nullptr);
    FILE* f = std::fopen((Root() + "/out").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[4096] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_EQ(std::string(line), std::string(real) + "\n");

    // A program that would run for long is ended with its children.
    const int sleeper = qrx::StartChild("/bin/sh", {"-c", "sleep 30; sleep 30"}, "");
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(qrx::PollChild(sleeper, &code), 0);
    qrx::KillChild(sleeper);
    EXPECT_NE(::kill(sleeper, 0), 0);

    // Only a path starts a child; a bare name is no program here.
    EXPECT_EQ(qrx::StartChild("sh", {}, ""), -1);
    EXPECT_EQ(qrx::StartChild("/no/such/program", {}, ""), -1);
}

TEST_F(Process, ProgramsRunToTheirEndWithTheirExitStatus) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int result;
    } cases[] = {
        {"true", {}, 0},
        {"sh", {"-c", "exit 3"}, 3},
        {"/bin/sh", {"-c", "sleep 0.2; kill -9 $$"}, 128 + SIGKILL},
        {"/no/such/program", {}, -1},
        {"", {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(qrx::RunProgramAndWait(c.program, c.args, 60000), c.result) << c.program;
    // An argument with a blank arrives whole.
    const std::string target = Root() + "/a b";
    EXPECT_EQ(qrx::RunProgramAndWait("touch", {target}, 60000), 0);
    EXPECT_EQ(::access(target.c_str(), F_OK), 0);
}

// A window taken away (from outside, or by an ending signal) while a
// program is waited for: the wait ends and the program with it, and the
// window goes once the wait is over, not under it.
TEST_F(Process, AWindowTakenAwayDuringAWaitEndsItAndTheProgram) {
    qrx::Window w(static_cast<qrx::Window*>(nullptr), "w");
    w.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    ASSERT_TRUE(w.Create());
    const qrx::Hwnd h = w.Handle();
    const std::string pidFile = Root() + "/pid", late = Root() + "/late";
    // Taken away once the program runs (it has written its id).
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (::access(pidFile.c_str(), F_OK) != 0) return;
        watch.stop();
        qrx::NoteWindowLost(h);
    });
    watch.start(10);
    const std::string script =
        "echo $$ > '" + pidFile + ".part'; mv '" + pidFile + ".part' '" + pidFile + "'; sleep 20; touch '" + late + "'";
    EXPECT_EQ(qrx::RunProgramAndWait("/bin/sh", {"-c", script}, 60000), -1);
    EXPECT_TRUE(qrx::IsWindow(h));
    FILE* f = std::fopen(pidFile.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int pid = 0;
    EXPECT_EQ(std::fscanf(f, "%d", &pid), 1);
    std::fclose(f);
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_NE(::access(late.c_str(), F_OK), 0);
    // Then it goes.
    EXPECT_TRUE(qrx::RunLoopUntil([h] { return !qrx::IsWindow(h); }, 10000));
}

TEST_F(Process, ComputerNameAndPid) {
    EXPECT_LE(qrx::ComputerName().size(), 15u);
    qrx::SetProcessIdForTest(42);
    EXPECT_EQ(qrx::ProcessId(), 42);
    qrx::SetProcessIdForTest(0);
    EXPECT_EQ(qrx::ProcessId(), int(::getpid()));
    EXPECT_EQ(qrx::TempFolder(), "C:\\TEMP\\");
    qrx::SetTempFolder("D:\\T");
    EXPECT_EQ(qrx::TempFolder(), "D:\\T\\");
    qrx::SetTempFolder("");
}

}  // namespace
