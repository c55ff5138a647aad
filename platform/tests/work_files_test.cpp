// The work-file list: a damaged line of it takes nothing, whether a start
// sweeps an ended process's list or the ending-signal handler reads its
// own; and an ending signal at the moment a work file is made waits until
// the file is listed, whichever thread of the process it reaches.
#include "platform/work_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class WorkFileList : public qrx::testing::QrxTest {
protected:
    // Runs body in a child process, which then ends with status 0; the
    // child's wait status, and its id into pid.
    static int InChild(const std::function<void()>& body, pid_t* pid = nullptr) {
        const pid_t child = ::fork();
        if (child == 0) {
            body();
            ::_exit(0);
        }
        if (pid) *pid = child;
        int status = -1;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return status;
    }
    static std::string ListOf(pid_t pid) { return "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(pid) + ".OWN"; }
};

// Lines a torn write (a run of zeros) or a damaged disk may leave, none
// naming, as a whole, a file a list may take: the part before a NUL or the
// folder a step back leads to is never taken instead.
TEST_F(WorkFileList, ALineThatIsNotAPlainPathTakesNothing) {
    qrx::testing::MakeFolders("C:\\DOCS");
    qrx::testing::MakeFolders("C:\\TEMP\\SUB");
    const std::string temp = qrx::ToLinuxPath("C:\\TEMP"), docs = qrx::ToLinuxPath("C:\\DOCS");
    const std::string strange = docs + "/report\t.wqd.~cp", deleted = docs + "/report\x7F.wqd.~cp";
    const std::vector<std::string> kept = {docs + "/report.wqd",
                                           temp + "/another.wqd",
                                           temp + "/SUB/deep.wqd",
                                           docs + "/WQDC1/clip.tmp",
                                           strange,
                                           deleted};
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"a NUL before a copy's ending", docs + "/report.wqd" + '\0' + ".~cp"},
        {"a NUL before a clip folder's name", temp + '\0' + "/WQDC1"},
        {"a NUL after a file of the temporary folder", temp + "/another.wqd" + '\0' + ".x"},
        {"a NUL alone", std::string(1, '\0')},
        {"a tab in a work file's name", strange},
        {"a delete byte in a work file's name", deleted},
        {"a step back out of the temporary folder", temp + "/../DOCS/report.wqd"},
        {"a step back into the temporary folder", docs + "/../TEMP/another.wqd"},
        {"a step that stays", temp + "/./another.wqd"},
        {"an empty step", temp + "//another.wqd"},
        {"a relative path", "another.wqd"},
        {"a file below the temporary folder", temp + "/SUB/deep.wqd"},
        {"a clip folder outside the temporary folder", docs + "/WQDC1"},
        {"a line longer than a path", temp + "/" + std::string(5000, 'a')},
    };
    // One line of the list is whole and takes its file: the list was read.
    const std::string own = temp + "/own.tmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : kept) {
            fs::create_directories(fs::path(f).parent_path());
            std::ofstream(f) << "kept";
        }
        std::ofstream(own) << "listed";
        // An ended process's list, swept at a start.
        WriteFile(ListOf(99999999), c.line + "\n" + own + "\n");
        qrx::SweepDeadWorkFiles();
        for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << "swept: " << f;
        EXPECT_FALSE(fs::exists(own));
        EXPECT_FALSE(qrx::FileExists(ListOf(99999999)));

        // This process's own list, read by the handler of an ending signal.
        std::ofstream(own) << "listed";
        const int status = InChild([&] {
            if (!qrx::ClaimWorkFileAt(own)) ::_exit(2);
            const int fd = ::open(qrx::ToLinuxPath(ListOf(::getpid())).c_str(), O_WRONLY | O_APPEND);
            const std::string more = c.line + "\n";
            if (fd < 0 || ::write(fd, more.data(), more.size()) != ssize_t(more.size())) ::_exit(3);
            qrx::DeleteOwnWorkFiles();
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << "taken at the end: " << f;
        EXPECT_FALSE(fs::exists(own));
    }
}

// Whether the main thread's own pending signals hold sig: another thread
// handed it over.
bool PendingOnTheMainThread(int sig) {
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

bool g_waitForTheHandOver = false;

// The moment between the make and the list: a logout comes.
void SignalAtTheMake(const char*) {
    ::kill(::getpid(), SIGTERM);
    if (!g_waitForTheHandOver) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!PendingOnTheMainThread(SIGTERM) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A signal for the process, sent while a work file is made and not yet
// listed: it waits, and the handler then finds the file listed and takes
// it. With another thread running (the toolkit runs several under a
// display) the signal reaches that thread, which hands it to the main one.
TEST_F(WorkFileList, AnEndingSignalAtTheMakeOfAWorkFileWaitsUntilItIsListed) {
    qrx::testing::MakeFolders("C:\\TEMP");
    const std::string made = qrx::ToLinuxPath("C:\\TEMP\\ZU_DOC0001.WQD");
    for (bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread runs" : "the main thread alone");
        pid_t ended = 0;
        const int status = InChild(
            [&] {
                if (otherThread) {
                    // It waits for ever, taking no signal of its own accord.
                    std::thread([] {
                        for (;;) ::pause();
                    }).detach();
                }
                g_waitForTheHandOver = otherThread;
                qrx::SetWorkFileCreatedHookForTest(SignalAtTheMake);
                qrx::MakeWorkFile("C:\\TEMP\\ZU_DOC0001.WQD");
                ::_exit(1);  // never here: the signal ended it
            },
            &ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        EXPECT_FALSE(fs::exists(made));
        EXPECT_FALSE(qrx::FileExists(ListOf(ended)));
        std::remove(made.c_str());
    }
}

}  // namespace
