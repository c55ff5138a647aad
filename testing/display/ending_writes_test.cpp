// The real program with an edit in the fill-in sample, opened by its file
// and by its address, told to end (a logout's SIGTERM, a closed terminal's
// SIGHUP): it ends with 128 plus the signal and says only that it ends
// without saving, and every file and folder under its data root and in the
// document's folder stands as it stood before the signal, byte for byte
// and by its time (the settings files, the registry store, the desktop's
// entries, the temporary-save store, the logs), its own working files gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/display/served_sample.h"

namespace {

namespace fs = std::filesystem;

struct EndCase {
    const char* id;
    bool address;
    int sig;
};

const EndCase kEnds[] = {
    {"FileTerm", false, SIGTERM},
    {"AddressTerm", true, SIGTERM},
    {"FileHup", false, SIGHUP},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.id; }

constexpr char kEndingText[] = "終了の指示を受けたため、保存せずに終了します。\n";

class EndingWrites : public ServedSample, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndingWrites, NothingIsWrittenAfterTheSignal) {
    const EndCase& c = GetParam();
    ASSERT_TRUE(x_.Ok());
    const std::string doc = c.address ? server_->DocumentUrl("sample3.wqd") : docs_ + "/sample3.wqd";
    ASSERT_TRUE(program_->Start("qrxweb", ProgramRoot(), {doc}));
    const pid_t pid = program_->Pid();
    const display::XWin window = program_->WindowNamed("QRXVIEW");
    ASSERT_NE(window, 0u) << "the window did not show: " << program_->Output();
    ASSERT_TRUE(display::WaitUntil([&] { return x_.Active() == window; }, 10000))
        << "the window did not come forward: " << program_->Shown();

    ASSERT_TRUE(program_->EditSiteName(window));

    const qrx::testing::FolderListing before = SettledListing();
    ASSERT_TRUE(before.count("drive_c/JOV/QRXWEB.INI")) << "no settings file to keep";
    const size_t said = program_->Output().size();
    ::kill(pid, c.sig);
    const int status = program_->Ended(20000);
    const std::string out = program_->Output();
    EXPECT_EQ(status, 128 + c.sig) << out;
    EXPECT_EQ(qrx::testing::ListingChanges(before, Listing()), "");
    EXPECT_EQ(out.substr(std::min(said, out.size())), kEndingText);
    EXPECT_EQ(display::CrashWordIn(out), "") << out;
    EXPECT_EQ(program_->LeftInTemp(), std::vector<std::string>());
    EXPECT_TRUE(server_->LastSavedPackage().empty()) << "the document was sent";
}

INSTANTIATE_TEST_SUITE_P(Each, EndingWrites, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
