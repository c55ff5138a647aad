// An ending signal taken while the fill-in sample is open with an edit,
// with the real engine, on the address road and on the file road: while
// the windows end and the program closes, nothing under the data root or
// in the document's folder is written (settings, the registry store, the
// temporary-save store, logs), the auto-save timer coming round before the
// windows are gone included, and nothing is said beyond the ending; a save
// of a copy that was writing when the signal came leaves the file it was
// to replace as it was, with no work file beside it. A window taken away
// without a signal still closes the way it always did, settings written.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/host_window.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/file_listing.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

// The auto-save timer's id on the main frame (its first free one).
constexpr unsigned kAutoSaveTimer = 10;

class EndingWritesRoad : public HostRoadFixture {
protected:
    void BeforeLoad() override { ServeFillInSample(); }
    void TearDown() override {
        qrx::TakeEndingSignalForTest(0);
        qrx::SetWriteHookForTest(nullptr);
        qrx::SetCommonDialogResponder(nullptr);
        HostRoadFixture::TearDown();
    }
    // The sample open by either road with a value typed, as a person leaves
    // a document she works on.
    void OpenWithAnEdit(bool address) {
        ASSERT_TRUE(OpenHostDocument(FillInSample(address), frame_, address));
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        ASSERT_NO_FATAL_FAILURE(TypeIntoTheFirstItem("abc"));
    }
    // Everything under the root (the document's folder and the server's
    // samples included) but the temporary folder, whose working files go.
    qrx::testing::FolderListing Listing() const {
        return qrx::testing::ListFolder(Root(), {fs::relative(qrx::ToLinuxPath("C:\\TEMP"), Root()).string()});
    }
    // The program's close as the program makes it once its loop is over.
    void CloseAsTheProgramDoes() {
        {
            qrx::WriteOperation op(0, AppTitle());
            CloseHostDocument(frame_);
        }
        UnloadEngine();
    }
};

struct EndCase {
    const char* what;
    bool address;
    bool signal;  // else the window is taken away from outside
    bool tick;    // the auto-save timer comes round before the windows are gone
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class WindowsEnd : public EndingWritesRoad, public ::testing::WithParamInterface<EndCase> {};

const EndCase kEnds[] = {
    {"FileRoad", false, true, false},
    {"AddressRoad", true, true, false},
    {"FileRoadAutoSaveDue", false, true, true},
    {"AddressRoadAutoSaveDue", true, true, true},
    {"FileRoadWindowTakenAwayWithoutSignal", false, false, false},
};

TEST_P(WindowsEnd, AfterTheSignalNothingIsWritten) {
    const EndCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenWithAnEdit(c.address));
    ASSERT_NE(TheMainFrame(), nullptr);
    const qrx::Hwnd window = frame_->Handle();
    const qrx::testing::FolderListing before = Listing();
    qrx::testing::MessageBoxRecorder boxes;
    ::testing::internal::CaptureStderr();
    if (c.signal)
        qrx::TakeEndingSignalForTest(SIGTERM);
    else
        qrx::NoteWindowLost(window);
    if (c.tick) qrx::SendMessage(TheMainFrame()->Handle(), qrx::WM_TIMER, kAutoSaveTimer, 0);
    const bool ended = qrx::RunLoopUntil([&] { return !qrx::IsWindow(window); }, 20000);
    CloseAsTheProgramDoes();
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string changes = qrx::testing::ListingChanges(before, Listing());
    qrx::TakeEndingSignalForTest(0);
    ASSERT_TRUE(ended) << "the window stayed";
    if (!c.signal) {
        // The settings a close writes still go in.
        EXPECT_NE(changes.find("QRXWEB.INI"), std::string::npos) << changes;
        return;
    }
    EXPECT_EQ(changes, "");
    EXPECT_EQ(said, "");
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls().front().text;
    EXPECT_TRUE(qrx::FindFiles("C:\\WqdBox\\KBX*").empty()) << "an automatic copy was made";
}

INSTANTIATE_TEST_SUITE_P(Each, WindowsEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.what); });

// The save of a copy is writing its work file in the folder of the copy it
// replaces when the signal comes.
std::string g_copyFolder;
void SignalInTheCopysWrite(int fd) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    if (n <= 0 || std::string(buf, size_t(n)).rfind(g_copyFolder + "/", 0) != 0) return;
    qrx::SetWriteHookForTest(nullptr);
    qrx::TakeEndingSignalForTest(SIGTERM);
}

class CopyEnd : public EndingWritesRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyEnd, TheCopyItReplacesStaysAsItWas) {
    ASSERT_NO_FATAL_FAILURE(OpenWithAnEdit(GetParam()));
    WriteFile("C:\\OUT\\copy.wqd", "the copy kept before");
    g_copyFolder = qrx::ToLinuxPath("C:\\OUT");
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall& call) {
        if (call.kind != qrx::CommonDialogCall::kSave) return false;
        call.file->fileName = "C:\\OUT\\copy.wqd";
        return true;
    });
    const qrx::testing::FolderListing before = Listing();
    qrx::testing::MessageBoxRecorder boxes;
    ::testing::internal::CaptureStderr();
    qrx::SetWriteHookForTest(SignalInTheCopysWrite);
    frame_->OnSaveCopyAs();
    const bool signalled = qrx::EndingSignal() != 0;
    const qrx::Hwnd window = frame_->Handle();
    qrx::RunLoopUntil([&] { return !qrx::IsWindow(window); }, 20000);
    CloseAsTheProgramDoes();
    const std::string said = ::testing::internal::GetCapturedStderr();
    qrx::TakeEndingSignalForTest(0);
    ASSERT_TRUE(signalled) << "the copy was never written";
    EXPECT_TRUE(ReadFile("C:\\OUT\\copy.wqd") == "the copy kept before") << "the copy was replaced";
    // Its work file gone, the folder it lay in is the one entry whose time
    // moved.
    qrx::testing::FolderListing after = Listing();
    const std::string out = fs::relative(g_copyFolder, Root()).string();
    ASSERT_TRUE(after.count(out));
    after[out].modifiedNs = before.at(out).modifiedNs;
    EXPECT_EQ(qrx::testing::ListingChanges(before, after), "");
    EXPECT_EQ(said, "");
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls().front().text;
}

INSTANTIATE_TEST_SUITE_P(Each, CopyEnd, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "AddressRoad" : "FileRoad"); });

}  // namespace
