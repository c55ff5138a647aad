// A tool that runs no event loop, given a logout, a closed terminal or
// Ctrl+C while it draws a page, ends at once: no picture, no work file
// left, and the exit status of a program ended by that signal. A signal
// the tool was started to ignore (nohup) stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"
#include "tools/wqdtool/sample_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class RenderSignals : public qrx::testing::QrxTest {
protected:
    // Starts the renderer on the fill-in sample (written to C:\IN) at a
    // resolution that keeps it busy for a while; its id, 0 when it did not
    // start.
    pid_t StartRender(bool underNohup) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<std::string> args;
        if (underNohup) args.push_back("/usr/bin/nohup");
        args.insert(args.end(), {qrx::ProgramFolderLinux() + "/wqdtool", "render",
                                 qrx::ToLinuxPath("C:\\IN\\sample3.wqd"), Picture(), "1", "600"});
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
        return pid;
    }
    std::string Picture() const { return Root() + "/page.png"; }
    // Waits until the tool has read the package (its working folder is
    // there); false when it did not within 20 seconds.
    bool Reading() const {
        for (int i = 0; i < 2000; ++i) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(qrx::ToLinuxPath("C:\\TEMP"), ec))
                if (e.path().filename().string().rfind("WQDS", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::string> LeftInTemp() const {
        std::vector<std::string> left;
        std::error_code ec;
        const fs::path temp = qrx::ToLinuxPath("C:\\TEMP");
        for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            left.push_back(it->path().string());
        return left;
    }
};

TEST_F(RenderSignals, EndAtOnceWithTheirStatus) {
    const struct Case {
        const char* what;
        int sig;
        bool underNohup;
        int status;
        bool picture;
    } cases[] = {
        {"a logout", SIGTERM, false, 128 + SIGTERM, false},
        {"a closed terminal", SIGHUP, false, 128 + SIGHUP, false},
        {"Ctrl+C", SIGINT, false, 128 + SIGINT, false},
        {"a closed terminal under nohup", SIGHUP, true, 0, true},
    };
    qrx::testing::MakeFolders("C:\\IN");
    std::string error;
    ASSERT_TRUE(wqdtool::WriteSamplePackage(3, "C:\\IN\\sample3.wqd", error)) << error;
    // What the test's own writing left before the tool ran.
    const std::vector<std::string> before = LeftInTemp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(Picture(), ec);
        const pid_t pid = StartRender(c.underNohup);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(Reading()) << "the tool did not start";
        ::kill(pid, c.sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(fs::exists(Picture()), c.picture);
        // The folder of the work-file lists may stay, empty; nothing of the
        // tool's does.
        for (const std::string& left : LeftInTemp()) {
            if (std::find(before.begin(), before.end(), left) == before.end()) {
                EXPECT_EQ(fs::path(left).filename(), "QRXOWN") << left;
            }
        }
    }
}

}  // namespace
