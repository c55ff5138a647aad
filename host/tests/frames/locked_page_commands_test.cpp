// The page's editing commands on a document that takes no edits: the
// approved sample1 by its address (its seal locks the items) and as a file
// (read-only besides). Figures of the fill-in sample wait on the clipboard.
// Each command that shows disabled there is sent by its shortcut, as the
// menu and the bars send it, and as the host's button code: the page stays
// as it was and the update posts nothing new. A command still enabled
// there goes on working.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/app/qelto_api.h"
#include "host/doc/host_window.h"
#include "host/frames/host_frames.h"
#include "host/tests/program_run.h"
#include "host/tests/road_fixture.h"
#include "platform/profile.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"

namespace {

struct EditCommand {
    const char* what;
    int command;         // the host's command; 0 for none
    int code;            // the engine's button code, sent as the host sends it; 0 for none
    unsigned shortcutVk;  // with Ctrl (Delete without); 0 for none
};

constexpr EditCommand kEditCommands[] = {
    {"paste", 57637, 12, 'V'},
    // The cut's own code copies, as the copy does: its working file is no page change.
    {"cut", 57635, 0, 'X'},
    {"delete", 0, 0, qrx::VK_DELETE},
    {"group", 0, 36, 0},
    {"ungroup", 0, 37, 0},
    {"line tool", 32790, 17, 0},
    {"rectangle tool", 32791, 18, 0},
    {"text tool", 32793, 19, 0},
    {"ellipse tool", 32802, 25, 0},
    {"line setup", 32796, 20, 0},
    {"face setup", 32797, 21, 0},
    {"text setup", 32798, 22, 0},
    {"input item setup", 32799, 23, 0},
    {"picture item setup", 32800, 24, 0},
    {"item entry screen", 32826, 39, 0},
    {"database selection", 32828, 40, 0},
    {"date", 32819, 35, 0},
    // The fills write values: as the entry screen, they grey where no value takes them.
    {"fill from the library", 1017, 32, 0},
    {"fill from a temporary save", 32806, 0, 0},
};

// The figures per page of each layer, as `wqdtool inspect` lists a package.
std::string LayerFigures(const std::string& linuxFile) {
    const hosttest::ProgramRun run = hosttest::RunBuiltProgram("wqdtool", "/nonexistent", "inspect '" + linuxFile + "'");
    std::string layers;
    for (size_t at = run.out.find(" layer: "); at != std::string::npos; at = run.out.find(" layer: ", at + 1))
        layers += run.out.substr(at, run.out.find('\n', at) - at) + "\n";
    return layers.empty() ? "no layers: " + run.out : layers;
}

struct LockedCase {
    const char* what;
    bool address;
};

class LockedPageCommandsTest : public HostRoadFixture, public ::testing::WithParamInterface<LockedCase> {
protected:
    void BeforeLoad() override { ServeFillInSample(); }

    // A figure of the fill-in sample drawn, left selected and copied with
    // Ctrl+C; the fill-in sample then closed.
    void CopyAFigure() {
        ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        ASSERT_NO_FATAL_FAILURE(DrawALine());
        // The selection tool, and a click on the line's middle.
        ASSERT_TRUE(frame_->RunCommand(32789));
        qrx::sim::Click(Page(), {200, 170});
        Settle();
        qrx::sim::KeyDown(Page(), 'C', qrx::sim::kCtrl);
        Settle();
        ASSERT_TRUE(qrx::IsClipboardFormatAvailable(qrx::RegisterClipboardFormat("Tamrin_Original")))
            << "the figure was not copied";
        CloseHostDocument(frame_);
    }
    // Approved sample1 as the case opens it.
    void OpenLocked(bool address) {
        std::string doc;
        if (address) {
            doc = server_->DocumentUrl("sample1.wqd");
        } else {
            const std::string file = Root() + "/samples/locked.wqd";
            std::filesystem::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", file);
            doc = qrx::ToWindowsPath(file);
        }
        ASSERT_TRUE(OpenHostDocument(doc, frame_));
        ASSERT_EQ(frame_->InPlace(), address);
        ASSERT_NO_FATAL_FAILURE(ShowActive());
    }
    bool ShowsEnabled(const EditCommand& c) {
        if (!c.command) return (Qelto().ChkBtn(c.code) & 1) == 0;
        qrx::CommandEnabler ce(c.command);
        frame_->RouteCommandEnable(ce);
        return !ce.Handled() || ce.Enabled();
    }
    // A click on a blank part of the page, then a stroke across it, as a
    // person tries a tool.
    void ClickAndDrag() {
        const qrx::Hwnd page = Page();
        qrx::sim::Click(page, {60, 60});
        qrx::sim::MouseDown(page, {120, 140});
        qrx::sim::MouseMove(page, {200, 170}, 1);
        qrx::sim::MouseMove(page, {280, 200}, 1);
        qrx::sim::MouseUp(page, {280, 200});
        Settle();
    }
};

TEST_P(LockedPageCommandsTest, DisabledEditingCommandsChangeNothingHoweverTheyAreSent) {
    const LockedCase& c = GetParam();
    qrx::testing::MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(CopyAFigure());
    ASSERT_NO_FATAL_FAILURE(OpenLocked(c.address));
    qrx::testing::DialogDriver dialogs;
    const std::string before = PageNow();
    ASSERT_FALSE(before.empty());
    const size_t windowsBefore = qrx::TopLevelWindows().size();

    for (const EditCommand& e : kEditCommands) {
        SCOPED_TRACE(e.what);
        EXPECT_FALSE(ShowsEnabled(e)) << "shows enabled";
        const qrx::Hwnd page = Page();
        ASSERT_NE(page, 0u);
        qrx::sim::Click(page, {60, 60});
        if (e.shortcutVk) qrx::sim::KeyDown(page, e.shortcutVk, e.shortcutVk == qrx::VK_DELETE ? 0u : unsigned(qrx::sim::kCtrl));
        if (e.command) qrx::SendCommand(frame_->Handle(), e.command);
        if (e.code) Qelto().RunBtn(e.code);
        Settle();
        ClickAndDrag();
        EXPECT_TRUE(PageNow() == before) << "the page changed";
        EXPECT_TRUE(dialogs.Records().empty()) << "dialog " << dialogs.Records().front().templateId << " opened";
        EXPECT_TRUE(qrx::IsWindowEnabled(frame_->Handle())) << "a window holds the frame";
        EXPECT_EQ(qrx::TopLevelWindows().size(), windowsBefore) << "a window opened";
    }

    // Still enabled there: the emphasis of the entry fields switches.
    const int emphasis = Qelto().ChkBtn(8) & 2;
    ASSERT_TRUE(ShowsEnabled({"emphasis", kCmdColOn, 8, 0}));
    qrx::SendCommand(frame_->Handle(), kCmdColOn);
    Settle();
    EXPECT_NE(Qelto().ChkBtn(8) & 2, emphasis);

    if (!c.address) return;
    // The update posts the figures sample1 came with.
    frame_->OnInetup();
    Settle();
    ASSERT_FALSE(server_->LastSavedPackage().empty());
    std::ofstream(Root() + "/sent.wqd", std::ios::binary) << server_->LastSavedPackage();
    EXPECT_EQ(LayerFigures(Root() + "/sent.wqd"), LayerFigures(Root() + "/samples/sample1.wqd"));
}

// The pop-up menu of a locked item (a right click on the item being shown
// in the text bar): 切り取り and, where the menu has it, 文字設定 show grey,
// and sent all the same they change nothing and open nothing; コピー stays.
TEST_P(LockedPageCommandsTest, TheMenuOfALockedItemShowsItsEditsGrey) {
    qrx::testing::MessageBoxRecorder boxes;
    qrx::WriteProfileString("Option", "RClickPopupMenu", "1", "C:\\JOV\\QRXWEB.INI");
    ASSERT_NO_FATAL_FAILURE(OpenLocked(GetParam().address));
    const std::string before = PageNow();
    const qrx::Point siteName{400, 143};
    qrx::sim::Click(Page(), siteName);
    Settle();
    qrx::testing::DialogDriver dialogs;
    dialogs.ChooseFromMenu(0);
    qrx::sim::Click(Page(), siteName, 2);
    Settle();
    ASSERT_EQ(dialogs.MenuCalls().size(), 1u) << "no menu";
    const auto& menu = dialogs.MenuCalls()[0];
    std::map<int, bool> grey;
    for (size_t i = 0; i < menu.ids.size(); ++i) grey[menu.ids[i]] = (menu.states[i] & qrx::MF_GRAYED) != 0;
    ASSERT_TRUE(grey.count(24322) && grey.count(24323)) << "not the item's menu";
    EXPECT_TRUE(grey[24322]) << "切り取り";
    EXPECT_FALSE(grey[24323]) << "コピー";
    // By its address the package allows editing: the menu has the setup.
    ASSERT_EQ(grey.count(32798), GetParam().address ? 1u : 0u);
    if (GetParam().address) {
        EXPECT_TRUE(grey[32798]) << "文字設定";
    }
    for (int command : {24322, 32798}) qrx::SendCommand(Page(), command);
    Settle();
    EXPECT_TRUE(PageNow() == before) << "the page changed";
    EXPECT_TRUE(dialogs.Records().empty()) << "dialog " << dialogs.Records().front().templateId;
}

INSTANTIATE_TEST_SUITE_P(Sample1, LockedPageCommandsTest,
                         ::testing::Values(LockedCase{"ApprovedByAddress", true}, LockedCase{"ReadOnlyFile", false}),
                         [](const ::testing::TestParamInfo<LockedCase>& info) { return std::string(info.param.what); });

}  // namespace
