// The real program ended from outside while it holds edits, with or
// without a question up: a window destroyed by another program (xdotool
// windowclose), a lost connection to the display (xkill), a logout
// (SIGTERM) and a closed terminal (SIGHUP). Each ends as a close without
// saving: no crash, nothing sent, the process's work files gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/display/x_session.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

enum class End { WindowClose, LostDisplay, Term, Hup };

struct EndCase {
    const char* id;
    bool address;
    bool question;  // the close question is up when the end comes
    End end;
    int status;  // the exit status the caller sees
};

const EndCase kEnds[] = {
    {"FileWindowClose", false, false, End::WindowClose, 0},
    {"FileWindowCloseUnderQuestion", false, true, End::WindowClose, 0},
    {"FileLostDisplay", false, false, End::LostDisplay, 1},
    {"FileLostDisplayUnderQuestion", false, true, End::LostDisplay, 1},
    {"FileTerm", false, false, End::Term, 128 + SIGTERM},
    {"FileTermUnderQuestion", false, true, End::Term, 128 + SIGTERM},
    {"FileHupUnderQuestion", false, true, End::Hup, 128 + SIGHUP},
    {"AddressWindowClose", true, false, End::WindowClose, 0},
    {"AddressLostDisplay", true, false, End::LostDisplay, 1},
    {"AddressLostDisplayUnderQuestion", true, true, End::LostDisplay, 1},
    {"AddressTermUnderQuestion", true, true, End::Term, 128 + SIGTERM},
    {"AddressHup", true, false, End::Hup, 128 + SIGHUP},
};

// Where the fill-in sample's 工事名 lies in the program's window, counted
// from the window's client area, at the size and zoom it opens with.
constexpr int kSiteNameX = 1 + 400, kSiteNameY = 72 + 140;

class ProgramEnds : public qrx::testing::QrxTest, public ::testing::WithParamInterface<EndCase> {
protected:
    void SetUp() override {
        QrxTest::SetUp();
        fs::create_directories(Root() + "/samples");
        fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", Root() + "/samples/sample3.wqd");
        server_ = std::make_unique<qrx::testing::DocServer>(Root() + "/samples");
        ASSERT_TRUE(server_->Start());
        server_->SetNextPage(server_->NextPageUrl());
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        server_.reset();
        QrxTest::TearDown();
    }

    // Starts the program as the desktop or the browser does, in a root of
    // its own beside the test's.
    void Start(bool address) {
        root_ = Root() + "/program";
        fs::create_directories(root_);
        const std::string doc = address ? server_->DocumentUrl("sample3.wqd") : Root() + "/samples/sample3.wqd";
        const std::string program = std::string(QRX_BUILD_DIR) + "/bin/qrxweb";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("QRX_ROOT=", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0) env.push_back(v);
        }
        env.push_back("QRX_ROOT=" + root_);
        env.push_back("XDG_DATA_HOME=" + root_ + "/xdg");
        std::vector<char*> envp, argv;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string a0 = program, a1 = doc;
        argv = {a0.data(), a1.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string log = root_ + "/output.txt";
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }

    // The program's main window once it shows.
    display::XWin MainWindow() {
        display::XWin main = 0;
        display::WaitUntil(
            [&] {
                for (display::XWin w : x_.ClientsOf(pid_))
                    if (!x_.TransientFor(w) && x_.Name(w).find("QRXVIEW") != std::string::npos) main = w;
                return main != 0;
            },
            20000);
        return main;
    }

    // Waits for the program's end; its exit status, or -1 when it did not
    // end by itself (killed by a signal it did not handle, or still running).
    int Ended(int ms) {
        int status = 0;
        const bool done = display::WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
        if (!done) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
    }

    std::string Output() {
        std::ifstream in(root_ + "/output.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Files left in the program's temporary folder.
    std::vector<std::string> LeftInTemp() {
        std::vector<std::string> left;
        std::error_code ec;
        const fs::path temp = fs::path(root_) / "drive_c" / "TEMP";
        for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_directory()) left.push_back(it->path().string());
        return left;
    }

    display::XSession x_;
    std::unique_ptr<qrx::testing::DocServer> server_;
    std::string root_;
    pid_t pid_ = 0;
};

TEST_P(ProgramEnds, AsACloseWithoutSaving) {
    const EndCase& c = GetParam();
    ASSERT_TRUE(x_.Ok());
    ASSERT_NO_FATAL_FAILURE(Start(c.address));
    const display::XWin main = MainWindow();
    ASSERT_NE(main, 0u) << "the window did not show: " << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // An edit: 工事名 clicked and typed into.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(x_.Geometry(main, wx, wy, ww, wh));
    x_.MoveTo(wx + kSiteNameX, wy + kSiteNameY);
    x_.Click();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Type("abc");
    x_.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    if (c.question) {
        x_.AskClose(main);
        ASSERT_TRUE(display::WaitUntil([&] { return x_.ClientsOf(pid_).size() > 1; }, 5000))
            << "no close question came (was the edit made?)";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    switch (c.end) {
        case End::WindowClose:
            x_.Destroy(main);
            break;
        case End::LostDisplay:
            x_.KillClient(main);
            break;
        case End::Term:
            ::kill(pid_, SIGTERM);
            break;
        case End::Hup:
            ::kill(pid_, SIGHUP);
            break;
    }
    const int status = Ended(15000);
    const std::string out = Output();
    EXPECT_EQ(status, c.status) << out;
    for (const char* crash : {"AddressSanitizer", "runtime error", "corrupted", "double free", "Segmentation"})
        EXPECT_EQ(out.find(crash), std::string::npos) << out;
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>());
    EXPECT_TRUE(server_->LastSavedPackage().empty()) << "the document was sent";
}

INSTANTIATE_TEST_SUITE_P(Each, ProgramEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
