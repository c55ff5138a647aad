// The real program ended from outside while it holds edits, with or
// without a question or the long-text editor up, or while its document
// still downloads: a window destroyed by another program (xdotool
// windowclose), a lost connection to the display (xkill), a logout
// (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT). Each ends as
// a close without saving: no crash or leak, nothing sent, nothing opened
// after the end came, the process's work files gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/display/served_sample.h"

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

// Where page 2's 作業内容, whose double click opens the long-text editor,
// lies in the program's window, below the fill-in sample's 工事名.
constexpr int kWorkX = 1 + 400, kWorkY = 72 + 400;

class ProgramEnds : public ServedSample, public ::testing::WithParamInterface<EndCase> {
protected:
    // Starts the program as the desktop or the browser does, in a root of
    // its own beside the test's.
    void Start(bool address) {
        const std::string doc = address ? server_->DocumentUrl("sample3.wqd") : docs_ + "/sample3.wqd";
        ASSERT_TRUE(program_->Start("qrxweb", ProgramRoot(), {doc}));
        pid_ = program_->Pid();
    }
    display::XWin WindowNamed(const char* name, int ms = 20000, bool ownedToo = false) {
        return program_->WindowNamed(name, ms, ownedToo);
    }
    display::XWin MainWindow() { return WindowNamed("QRXVIEW"); }
    std::string Shown() { return program_->Shown(); }
    int Ended(int ms) { return program_->Ended(ms); }
    std::string Output() { return program_->Output(); }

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

        ASSERT_TRUE(program_->EditSiteName(target));
        int wx = 0, wy = 0, ww = 0, wh = 0;
        ASSERT_TRUE(x_.Geometry(target, wx, wy, ww, wh));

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
    EXPECT_EQ(display::CrashWordIn(out), "") << out;
    EXPECT_EQ(program_->LeftInTemp(), std::vector<std::string>());
    EXPECT_TRUE(server_->LastSavedPackage().empty()) << "the document was sent";
}

INSTANTIATE_TEST_SUITE_P(Each, ProgramEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.id); });

// The title bar's close where something that can never be the shut-down
// lock stands at its name (a pipe): the program says so in a box over its
// window while the window still stands, waits for nothing, and ends once
// the box is answered with Escape. With nothing at the name it ends with
// no box.
class ShutDownLockOnScreen : public ServedSample, public ::testing::WithParamInterface<bool> {};

TEST_P(ShutDownLockOnScreen, ANameThatCanNeverBeTheLockIsSaidBeforeTheWindowGoes) {
    const bool pipe = GetParam();
    ASSERT_TRUE(x_.Ok());
    const std::string jov = ProgramRoot() + "/drive_c/JOV";
    fs::create_directories(jov);
    if (pipe) {
        ASSERT_EQ(::mkfifo((jov + "/Ending.SCH").c_str(), 0644), 0);
    }
    ASSERT_TRUE(program_->Start("qrxweb", ProgramRoot(), {docs_ + "/sample3.wqd"}));
    const pid_t pid = program_->Pid();
    const display::XWin main = program_->WindowNamed("QRXVIEW", 20000, false);
    ASSERT_NE(main, 0u) << "the window did not show: " << program_->Output();
    ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == main; }, 10000)) << program_->Shown();
    x_.AskClose(main);
    if (pipe) {
        ASSERT_TRUE(display::WaitUntil([&] { return x_.ClientsOf(pid).size() > 1; }, 10000))
            << "no box came: " << program_->Shown() << program_->Output();
        EXPECT_EQ(program_->Ended(0), -1) << "the program ended under its box";
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                const display::XWin active = x_.Active();
                return active && active != main && x_.Pid(active) == pid;
            },
            10000))
            << "the box did not come forward: " << program_->Shown();
        x_.Key("Escape");
    }
    int status = -1;
    display::WaitUntil([&] { return (status = program_->Ended(0)) != -1; }, 10000);
    EXPECT_EQ(status, 0) << program_->Output();
    EXPECT_EQ(program_->LeftInTemp(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Each, ShutDownLockOnScreen, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "PipeAtTheName" : "NothingThere"); });

}  // namespace
