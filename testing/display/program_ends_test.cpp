// The real program ended from outside while it holds edits, with or
// without a question or the long-text editor up, or while its document
// still downloads: a window destroyed by another program (xdotool
// windowclose), a lost connection to the display (xkill), a logout
// (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT). Each ends as
// a close without saving: no crash or leak, nothing sent, nothing opened
// after the end came, the process's work files gone.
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

enum class End { WindowClose, LostDisplay, Term, Hup, Int };
// What is up when the end comes: the document with an edit, the close
// question over it, the long-text editor over it, or only the window of a
// download that is still under way.
enum class Up { Edit, Question, LongText, Download };

struct EndCase {
    const char* id;
    bool address;
    Up up;
    End end;
    int status;  // the exit status the caller sees
};

const EndCase kEnds[] = {
    {"FileWindowClose", false, Up::Edit, End::WindowClose, 0},
    {"FileWindowCloseUnderQuestion", false, Up::Question, End::WindowClose, 0},
    {"FileLostDisplay", false, Up::Edit, End::LostDisplay, 1},
    {"FileLostDisplayUnderQuestion", false, Up::Question, End::LostDisplay, 1},
    {"FileTerm", false, Up::Edit, End::Term, 128 + SIGTERM},
    {"FileTermUnderQuestion", false, Up::Question, End::Term, 128 + SIGTERM},
    {"FileHupUnderQuestion", false, Up::Question, End::Hup, 128 + SIGHUP},
    {"FileInt", false, Up::Edit, End::Int, 128 + SIGINT},
    {"FileWindowCloseInLongText", false, Up::LongText, End::WindowClose, 0},
    {"FileTermInLongText", false, Up::LongText, End::Term, 128 + SIGTERM},
    {"FileHupInLongText", false, Up::LongText, End::Hup, 128 + SIGHUP},
    {"AddressWindowClose", true, Up::Edit, End::WindowClose, 0},
    {"AddressLostDisplay", true, Up::Edit, End::LostDisplay, 1},
    {"AddressLostDisplayUnderQuestion", true, Up::Question, End::LostDisplay, 1},
    {"AddressTermUnderQuestion", true, Up::Question, End::Term, 128 + SIGTERM},
    {"AddressHup", true, Up::Edit, End::Hup, 128 + SIGHUP},
    {"AddressIntUnderQuestion", true, Up::Question, End::Int, 128 + SIGINT},
    // The download window closed says the document was not opened; its OK
    // ends the program as a failed open does.
    {"DownloadWindowClose", true, Up::Download, End::WindowClose, 1},
    {"DownloadTerm", true, Up::Download, End::Term, 128 + SIGTERM},
    {"DownloadHup", true, Up::Download, End::Hup, 128 + SIGHUP},
    {"DownloadInt", true, Up::Download, End::Int, 128 + SIGINT},
};

// The download's pace: the sample takes some twenty seconds to arrive.
constexpr size_t kSlowBytesPerSecond = 400;

// Where the fill-in sample's 工事名 lies in the program's window, counted
// from the window's client area, at the size and zoom it opens with; page
// 2's 作業内容, whose double click opens the long-text editor, below it.
constexpr int kSiteNameX = 1 + 400, kSiteNameY = 72 + 140;
constexpr int kWorkX = 1 + 400, kWorkY = 72 + 400;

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

    // The program's window whose name holds `name` once it shows (of the
    // windows not kept above another, unless ownedToo); 0 when none did
    // within the time.
    display::XWin WindowNamed(const char* name, int ms = 20000, bool ownedToo = false) {
        display::XWin found = 0;
        display::WaitUntil(
            [&] {
                for (display::XWin w : x_.ClientsOf(pid_))
                    if ((ownedToo || !x_.TransientFor(w)) && x_.Name(w).find(name) != std::string::npos) found = w;
                return found != 0;
            },
            ms);
        return found;
    }
    display::XWin MainWindow() { return WindowNamed("QRXVIEW"); }
    // The names of the program's windows, for a failure's message.
    std::string Shown() {
        std::string names;
        for (display::XWin w : x_.ClientsOf(pid_)) names += "[" + x_.Name(w) + "] ";
        return names;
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
    if (c.up == Up::Download) server_->SetSendRate(kSlowBytesPerSecond);
    ASSERT_NO_FATAL_FAILURE(Start(c.address));
    display::XWin target = 0;
    if (c.up == Up::Download) {
        target = WindowNamed("ダウンロード中", 20000, true);
        ASSERT_NE(target, 0u) << "the download window did not show: " << Shown() << Output();
    } else {
        target = MainWindow();
        ASSERT_NE(target, 0u) << "the window did not show: " << Output();
        // Clicked and typed into once it has the keyboard.
        ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == target; }, 10000))
            << "the window did not come forward: " << Shown();

        // An edit: 工事名 clicked and typed into.
        int wx = 0, wy = 0, ww = 0, wh = 0;
        ASSERT_TRUE(x_.Geometry(target, wx, wy, ww, wh));
        x_.MoveTo(wx + kSiteNameX, wy + kSiteNameY);
        x_.Click();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x_.Type("abc");
        x_.Key("Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        if (c.up == Up::Question) {
            x_.AskClose(target);
            ASSERT_TRUE(display::WaitUntil([&] { return x_.ClientsOf(pid_).size() > 1; }, 5000))
                << "no close question came (was the edit made?)";
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else if (c.up == Up::LongText) {
            x_.Key("Next");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            x_.MoveTo(wx + kWorkX, wy + kWorkY);
            x_.DoubleClick();
            ASSERT_TRUE(display::WaitUntil([&] { return x_.ClientsOf(pid_).size() > 1; }, 5000))
                << "the long-text editor did not open";
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            x_.Type("more");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    switch (c.end) {
        case End::WindowClose:
            x_.Destroy(target);
            break;
        case End::LostDisplay:
            x_.KillClient(target);
            break;
        case End::Term:
            ::kill(pid_, SIGTERM);
            break;
        case End::Hup:
            ::kill(pid_, SIGHUP);
            break;
        case End::Int:
            ::kill(pid_, SIGINT);
            break;
    }
    if (c.up == Up::Download && c.end == End::WindowClose) {
        // The download stops and the program says so in a box.
        ASSERT_TRUE(display::WaitUntil(
            [&] { return Output().find("書類の受信を取り消しました") != std::string::npos; }, 10000))
            << "nothing was said of the closed download window: " << Output();
        // Answered once it has the keyboard.
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                const display::XWin active = x_.Active();
                return active && x_.Pid(active) == pid_;
            },
            10000))
            << "no box came forward: " << Shown();
        x_.Key("Return");
    }
    int status = -1;
    bool opened = false;
    // Nothing opens once the end came.
    display::WaitUntil(
        [&] {
            if (c.up == Up::Download && !opened) opened = WindowNamed("QRXVIEW", 0) != 0;
            status = Ended(0);
            return status != -1;
        },
        15000);
    const std::string out = Output();
    EXPECT_EQ(status, c.status) << out;
    EXPECT_FALSE(opened) << "the document opened after the download was ended";
    for (const char* crash : {"AddressSanitizer", "LeakSanitizer", "runtime error", "corrupted", "double free",
                              "Segmentation"})
        EXPECT_EQ(out.find(crash), std::string::npos) << out;
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>());
    EXPECT_TRUE(server_->LastSavedPackage().empty()) << "the document was sent";
}

INSTANTIATE_TEST_SUITE_P(Each, ProgramEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
