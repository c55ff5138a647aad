// The real program's update of the fill-in sample opened by its address,
// sent to a server that takes the package and never answers. Told to end
// while it waits for the answer (a logout's SIGTERM, a closed terminal's
// SIGHUP, Ctrl+C's SIGINT) or losing its display, the program ends at
// once, not when the exchange's own time limit runs out (set here far
// beyond what the test waits), says only why, and leaves every file and
// folder under its data root and in the document's folder as it stood.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/display/served_sample.h"

namespace {

namespace fs = std::filesystem;

// How the update is asked for, as a person asks for it.
enum class Road {
    Button,         // the 更新 button
    CloseQuestion,  // the title bar's close, then はい (update, then close)
};

struct WaitCase {
    const char* id;
    Road road;
    int sig;  // 0: the display is lost instead
};

const WaitCase kCases[] = {
    {"ButtonTerm", Road::Button, SIGTERM},
    {"ButtonHup", Road::Button, SIGHUP},
    {"ButtonInt", Road::Button, SIGINT},
    {"ButtonLostDisplay", Road::Button, 0},
    {"CloseQuestionTerm", Road::CloseQuestion, SIGTERM},
    {"CloseQuestionLostDisplay", Road::CloseQuestion, 0},
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.id; }

// Where the 更新 button lies in the program's window, counted from the
// window's client area: at the bar's left end on the address road.
constexpr int kUpdateButtonX = 43, kUpdateButtonY = 33;

// The exchange's own time limit, in the machine's settings: ten minutes,
// so within the test's wait only the end from outside can end it.
constexpr char kMachineSettings[] = "[PEKTA]\r\nReceiveTimeout=600000\r\n";

constexpr char kEndingText[] = "終了の指示を受けたため、保存せずに終了します。\n";
constexpr char kLostDisplayText[] = "画面との接続が切れたため、保存せずに終了します。\n";

class UpdateWaitEnds : public ServedSample, public ::testing::WithParamInterface<WaitCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ServedSample::SetUp());
        fs::create_directories(ProgramRoot() + "/drive_c/WINDOWS");
        std::ofstream(ProgramRoot() + "/drive_c/WINDOWS/xxxQRXWEB.INI", std::ios::binary) << kMachineSettings;
    }
};

TEST_P(UpdateWaitEnds, AtOnceWithNothingWritten) {
    const WaitCase& c = GetParam();
    ASSERT_TRUE(x_.Ok());
    ASSERT_TRUE(program_->Start("qrxweb", ProgramRoot(), {server_->DocumentUrl("sample3.wqd")}));
    const pid_t pid = program_->Pid();
    const display::XWin window = program_->WindowNamed("QRXVIEW");
    ASSERT_NE(window, 0u) << "the window did not show: " << program_->Output();
    ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == window; }, 10000))
        << "the window did not come forward: " << program_->Shown();

    ASSERT_TRUE(program_->EditSiteName(window));
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(x_.Geometry(window, wx, wy, ww, wh));

    // The server takes the update's request and never answers it.
    server_->SetFault(qrx::testing::Fault::kNeverAnswer);
    const size_t requestsBefore = server_->Received().size();
    if (c.road == Road::Button) {
        x_.MoveTo(wx + kUpdateButtonX, wy + kUpdateButtonY);
        x_.Click();
    } else {
        x_.AskClose(window);
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                const display::XWin active = x_.Active();
                return active && active != window && x_.Pid(active) == pid;
            },
            10000))
            << "no close question came (was the edit made?): " << program_->Shown();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x_.Key("y", {"Alt_L"});
    }
    ASSERT_TRUE(display::WaitUntil([&] { return !server_->ReceivedCommands("SENDWQD").empty(); }, 20000))
        << "the update did not reach the server: " << program_->Shown() << "\n"
        << program_->Output();

    // The program waits for the answer now and writes nothing meanwhile.
    const qrx::testing::FolderListing before = Listing();
    const size_t said = program_->Output().size();
    if (c.sig)
        ::kill(pid, c.sig);
    else
        x_.KillClient(window);
    // Far less than the exchange's own limit: only the end can have ended it.
    const int status = program_->Ended(30000);
    const std::string out = program_->Output();
    const std::string saidAfter = out.substr(std::min(said, out.size()));
    EXPECT_EQ(status, c.sig ? 128 + c.sig : 1) << "still up: " << program_->Shown() << "\n" << out;
    EXPECT_EQ(saidAfter, c.sig ? kEndingText : kLostDisplayText);
    EXPECT_EQ(qrx::testing::ListingChanges(before, Listing()), "");
    EXPECT_EQ(display::CrashWordIn(out), "") << out;
    EXPECT_EQ(program_->LeftInTemp(), std::vector<std::string>());
    // Nothing more was sent once the end came.
    EXPECT_EQ(server_->Received().size(), requestsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Each, UpdateWaitEnds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
