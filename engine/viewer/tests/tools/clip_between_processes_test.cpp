// The figure clipboard between two engine processes: figures cut in one
// are pasted in the other through the private block and its figure file,
// and a block naming a file outside the user's temporary folder is refused
// there too. The paste side is this test program started again with only
// ClipBetweenProcesses.PasteSide selected; it reports through a file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/workdir.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/frame/clipboard_formats.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "engine/viewer/tools/clip_block.h"
#include "engine/viewer/view/page_view.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"
#include "testing/test_side.h"

namespace {

// Set in the paste side's environment: the root of the cutting side.
constexpr const char* kPasteRootVar = "QRX_CLIP_PASTE_ROOT";

class ClipBetweenProcesses : public frame_test::FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // The paste side works in the cutting side's root: the same
        // temporary folder, the same clipboard file.
        if (const char* r = std::getenv(kPasteRootVar); r && *r) {
            root = r;
            ::setenv("QRX_ROOT", r, 1);
        } else {
            root = Root();
        }
        ::setenv("QRX_CLIPBOARD_FILE", (root + "/clipboard.bin").c_str(), 1);
        ResetPackageAndSeals();
        ListFormFlag = 0;
        CreateSessionTempFolder();
        ASSERT_NO_FATAL_FAILURE(OpenFrame(600, 400));
        ShowBlankPage(1, 1);
    }
    void TearDown() override {
        CloseFrame();
        RemoveSessionTempFolder();
        ResetPackageState();
        ::unsetenv("QRX_CLIPBOARD_FILE");
        QrxTest::TearDown();
    }
    void AddLine(qrx::Point from, qrx::Point to, bool selected) {
        auto line = std::make_unique<GLIN_DATA>(from);
        line->SetEnds(from, to);
        line->CalcBounds();
        if (selected) line->SetState(FIG_STATE_SELECTED);
        view->DataDoc->List1()->Append(std::move(line));
    }
    // Runs the paste side in a process of its own; its report, or a
    // failure text.
    std::string RunPasteSide() {
        return qrx::testing::RunTestSide("ClipBetweenProcesses.PasteSide", {{kPasteRootVar, root}},
                                         root + "/paste_report.txt");
    }

    std::string root;
};

TEST_F(ClipBetweenProcesses, CutHereIsPastedThere) {
    AddLine({1000, 2000}, {1500, 2000}, true);
    AddLine({1200, 2600}, {1400, 2600}, true);
    AddLine({100, 100}, {200, 100}, false);
    view->RunButton(13);
    ASSERT_EQ(view->DataDoc->List1()->Count(), 1) << "the cut took the two selected lines away";

    // The other process pastes both lines, at the top-left of its window.
    EXPECT_EQ(RunPasteSide(), "pasted 2 at the visible top-left");

    // A block naming a figure file outside the user's temporary folder is
    // refused by the other process too.
    std::string bytes;
    ASSERT_TRUE(qrx::ClipboardGetData(FigureClipboardFormat(), bytes));
    auto block = DecodeClipBlock(bytes);
    ASSERT_TRUE(block);
    qrx::testing::MakeFolders("C:\\ELSE");
    std::filesystem::copy_file(qrx::ToLinuxPath(block->path), qrx::ToLinuxPath("C:\\ELSE") + "/CLIPFILE");
    block->path = "C:\\ELSE\\CLIPFILE";
    ASSERT_TRUE(qrx::ClipboardSetData(FigureClipboardFormat(), EncodeClipBlock(*block)));
    EXPECT_EQ(RunPasteSide(), "pasted 0");
}

// Runs only as the paste side of the test above.
TEST_F(ClipBetweenProcesses, PasteSide) {
    if (!std::getenv(kPasteRootVar)) GTEST_SKIP() << "the paste side of CutHereIsPastedThere";
    ASSERT_TRUE(view->CanPaste());
    view->RunButton(12);
    GGG_LIST* list = view->DataDoc->List1();
    std::string report = "pasted " + std::to_string(list->Count());
    if (list->Count() > 0) {
        ViewMeasureDc dc(view->GetClientRect());
        view->PrepareDC(dc);
        const qrx::Point visible = dc.DPtoLP(qrx::Point{0, 0});
        const qrx::Rect b = list->GetSelectionBounds();
        if (b.left == visible.x && b.top == visible.y) report += " at the visible top-left";
    }
    std::ofstream(root + "/paste_report.txt") << report;
}

}  // namespace
