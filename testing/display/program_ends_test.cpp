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
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/display/on_screen.h"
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
        ASSERT_TRUE(
            display::WaitUntil([&] { return Output().find("書類の受信を取り消しました") != std::string::npos; }, 10000))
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
    display::XWin main = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(main));
    const pid_t pid = program_->Pid();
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
    ExpectEndsLeavingNothing();
}

INSTANTIATE_TEST_SUITE_P(Each, ShutDownLockOnScreen, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "PipeAtTheName" : "NothingThere"); });

// The shut-down lock kept by another instance (this test) for as long as
// this lives.
class LockKeptByAnother {
public:
    explicit LockKeptByAnother(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        kept_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~LockKeptByAnother() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockKeptByAnother(const LockKeptByAnother&) = delete;
    LockKeptByAnother& operator=(const LockKeptByAnother&) = delete;
    bool Kept() const { return kept_; }

private:
    int fd_ = -1;
    bool kept_ = false;
};

// The opens of a file as the system tells them: each try of the shut-down
// lock opens it once (and closes it again, so no two events in a row are
// alike and none is merged with the one before).
class OpensOf {
public:
    explicit OpensOf(const std::string& path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
    }
    ~OpensOf() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpensOf(const OpensOf&) = delete;
    OpensOf& operator=(const OpensOf&) = delete;
    bool Ok() const { return ok_; }
    // The opens told so far.
    int Count() {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN) ++opens_;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return opens_;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    int opens_ = 0;
};

struct LockWaitCase {
    const char* id;
    int sig;  // the ending signal that comes in the wait; 0 for none
};

void PrintTo(const LockWaitCase& c, std::ostream* os) { *os << c.id; }

const LockWaitCase kLockWaits[] = {
    {"NoSignal", 0},
    {"Term", SIGTERM},
    {"Hup", SIGHUP},
    {"Int", SIGINT},
};

// The title bar's close while another instance keeps the shut-down lock:
// the close waits one round of tries (15), the teardown after it none
// more, and the program ends on its own. An ending signal in that wait
// ends the program at once, as a close without saving.
class CloseWhileTheLockIsKept : public ServedSample, public ::testing::WithParamInterface<LockWaitCase> {};

TEST_P(CloseWhileTheLockIsKept, WaitsOneRoundAndEndsAtOnceAtASignal) {
    const LockWaitCase& c = GetParam();
    ASSERT_TRUE(x_.Ok());
    const std::string jov = ProgramRoot() + "/drive_c/JOV", lock = jov + "/Ending.SCH";
    fs::create_directories(jov);
    LockKeptByAnother kept(lock);
    ASSERT_TRUE(kept.Kept());
    OpensOf opens(lock);
    ASSERT_TRUE(opens.Ok());
    display::XWin main = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(main));
    const pid_t pid = program_->Pid();
    ASSERT_EQ(opens.Count(), 0) << "the lock was tried before the close";
    x_.AskClose(main);
    int status = -1;
    if (c.sig == 0) {
        display::WaitUntil(
            [&] {
                opens.Count();
                return (status = program_->Ended(0)) != -1;
            },
            60000);
        EXPECT_EQ(status, 0) << program_->Output();
        EXPECT_EQ(opens.Count(), 15);
    } else {
        // In the wait: tried, and tried again after a pause.
        ASSERT_TRUE(display::WaitUntil([&] { return opens.Count() >= 2; }, 20000))
            << "the close did not try the lock: " << program_->Output();
        ::kill(pid, c.sig);
        // Counted once the signal is sent: a pause of the test here makes
        // the count larger, never the check stricter.
        const int sent = opens.Count();
        // Bounded only against a hang.
        display::WaitUntil([&] { return (status = program_->Ended(0)) != -1; }, 60000);
        EXPECT_EQ(status, 128 + c.sig) << program_->Output();
        // Ended at the signal, not once the round of tries was over: a try
        // under way when it came is the last (the time the end took says
        // nothing on a busy machine; what the program did says it).
        const int after = opens.Count();
        EXPECT_LT(after, 15) << "the program went on trying after the signal";
        EXPECT_LE(after, sent + 1) << sent << " tries when the signal was sent, " << after << " in all";
    }
    EXPECT_EQ(display::CrashWordIn(program_->Output()), "") << program_->Output();
    EXPECT_EQ(program_->LeftInTemp(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Each, CloseWhileTheLockIsKept, ::testing::ValuesIn(kLockWaits),
                         [](const auto& info) { return std::string(info.param.id); });

// The box that says the shut-down lock cannot be used, after the close
// question was answered: it opens over the program's window, wherever the
// window stands, as every dialog does, not at the screen's middle.
class LockBoxAfterTheQuestion : public ServedSample {};

TEST_F(LockBoxAfterTheQuestion, OpensOverTheWindow) {
    ASSERT_TRUE(x_.Ok());
    const std::string jov = ProgramRoot() + "/drive_c/JOV";
    fs::create_directories(jov);
    ASSERT_EQ(::mkfifo((jov + "/Ending.SCH").c_str(), 0644), 0);
    display::XWin main = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(main));
    const pid_t pid = program_->Pid();
    // Away from the screen's middle, wholly on the screen.
    int sw = 0, sh = 0;
    x_.ScreenSize(sw, sh);
    display::XSession::Framed f;
    ASSERT_TRUE(x_.FrameOf(main, f));
    const int toX = 0, toY = 0;
    x_.MoveFrame(main, toX, toY);
    ASSERT_TRUE(display::WaitUntil([&] { return x_.FrameOf(main, f) && f.x == toX && f.y == toY; }, 5000))
        << "the window did not move: " << f;
    ASSERT_TRUE(f.x + f.w / 2 < sw / 2 - 100 || f.y + f.h / 2 < sh / 2 - 100)
        << "the window " << f << " has its middle near the screen's";
    ASSERT_TRUE(program_->EditSiteName(main));

    x_.AskClose(main);
    display::XWin question = 0;
    ASSERT_TRUE(display::WaitUntil(
        [&] {
            const display::XWin active = x_.Active();
            if (active && active != main && x_.Pid(active) == pid) question = active;
            return question != 0;
        },
        10000))
        << "no close question came: " << program_->Shown();
    ExpectOpenedOver(x_, question, main);
    // 「いいえ」: closed without saving.
    x_.Key("n");
    display::XWin box = 0;
    ASSERT_TRUE(display::WaitUntil(
        [&] {
            for (display::XWin w : x_.ClientsOf(pid))
                if (w != main && w != question) box = w;
            return box != 0;
        },
        10000))
        << "no box came: " << program_->Shown() << program_->Output();
    ExpectOpenedOver(x_, box, main);
    EXPECT_EQ(x_.TransientFor(box), main) << "the window manager does not keep the box above the window";
    ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == box; }, 10000))
        << "the box did not come forward: " << program_->Shown();
    x_.Key("Escape");
    ExpectEndsLeavingNothing();
}

}  // namespace
