// What the rest of the viewer tells the text bar: the page indicator and the
// site name at the open, the working mode's title at the layout toggle (a
// running edit abandoned), command 8010 handed on to the page view's commit,
// and the bar's own picture beside the attachment tab.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/common/env/engine_state.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "engine/viewer/tests/engine/host_window.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"

namespace {

constexpr const char* kSample1 = "C:\\IN\\sample1.wqd";

class TextBarWiring : public engine_test::EngineTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        WriteFile(kSample1, engine_test::SampleBytes("sample1.wqd"));
        // The unit program that lets the re-editable sample be edited again.
        WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
        WriteFile("C:\\TALVEX\\RENDAK.EXE", engine_test::UnitProgram());
        EngineStart();
    }
    void TearDown() override {
        EngineDelete();
        EngineEnd();
        EngineTest::TearDown();
    }
    TTxWin* Bar() { return EngineFrame() ? EngineFrame()->TextBar : nullptr; }
    char dbuf[10000] = {};
};

TEST_F(TextBarWiring, OpenFillsThePageIndicatorAndTheSiteName) {
    engine_test::HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->PageText.empty()) << "nothing is shown before the open";
    ASSERT_GE(EngineOpenDoc(0, kSample1, dbuf, 0), 0);
    TGWinMain* view = EnginePageView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->FormDoc, nullptr);
    ASSERT_NE(view->DataDoc, nullptr);
    const int total = ListFormFlag ? view->ListPageCount : view->FormDoc->GetPageCount();
    EXPECT_EQ(Bar()->PageText, FormatPageIndicator(view->DataDoc->GetCurrentPage() + 1, total));
    EXPECT_FALSE(Bar()->PageText.empty());
    ASSERT_FALSE(Package().SiteName.empty()) << "the sample names its site";
    EXPECT_EQ(Bar()->Captions[0], " " + qrx::SJ("現場名：") + Package().SiteName + " ");
    EXPECT_EQ(Bar()->ShownCaption(), Bar()->Captions[0]);
}

TEST_F(TextBarWiring, LayoutToggleNamesTheModeAndAbandonsTheEdit) {
    engine_test::HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_GE(EngineOpenDoc(0, kSample1, dbuf, 0), 0);
    TGWinMain* view = EnginePageView();
    TTxWin* bar = Bar();
    ASSERT_TRUE(view && bar);
    EXPECT_EQ(bar->Title, "") << "no title before the first toggle";

    bar->BeginEdit("typed", 0, nullptr, nullptr, 0);
    ASSERT_TRUE(bar->Editing());
    view->CmToggleLayoutMode();
    EXPECT_EQ(view->LayoutMode, 1);
    EXPECT_FALSE(bar->Editing()) << "the edit is abandoned";
    EXPECT_EQ(bar->Title, " " + qrx::SJ("書類ﾚｲｱｳﾄ") + " ");
    EXPECT_EQ(bar->TitleBkColor, qrx::ColorRef(0x008080));  // (128, 128, 0)
    const int layoutWidth = bar->TitleWidth;
    EXPECT_GT(layoutWidth, 2);

    view->CmToggleLayoutMode();
    EXPECT_EQ(view->LayoutMode, 0);
    EXPECT_EQ(bar->Title, " " + qrx::SJ("書類作成") + " ");
    EXPECT_EQ(bar->TitleBkColor, qrx::ColorRef(0x800000));  // (0, 0, 128)

    // The approved sample takes no drawing: the tool is not taken and the
    // edit goes on.
    bar->BeginEdit("typed", 0, nullptr, nullptr, 0);
    view->CmLineMode();
    EXPECT_EQ(view->ToolMode, 0);
    EXPECT_TRUE(bar->Editing());
    // Where the page takes edits, a drawing tool abandons the edit the same way.
    Package().EditingAllowed = 1;
    SealLockMode = 0;
    view->CmLineMode();
    EXPECT_EQ(view->ToolMode, 2);
    EXPECT_FALSE(bar->Editing());
}

TEST_F(TextBarWiring, TheBarPassesAConfirmedEditToTheFrame) {
    engine_test::HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    TGWin* frame = EngineFrame();
    TTxWin* bar = Bar();
    ASSERT_TRUE(frame && bar);
    // What the bar posts to the frame (the frame hands it to the page view).
    int commits = 0;
    const int hook = qrx::AddPreTranslateHook([&](qrx::Msg& m) {
        if (m.hwnd == frame->Handle() && m.message == qrx::WM_COMMAND && m.wParam == CM_TEXTBAR_COMMIT) ++commits;
        return false;
    });

    // The bar passes the editor's 8010 on only for a modified edit.
    bar->BeginEdit("value", 0, "Item", "", 0);
    bar->SendMessage(qrx::WM_COMMAND, CM_TEXTBAR_COMMIT, 0);
    qrx::PumpMessages();
    EXPECT_EQ(commits, 0) << "nothing typed";
    bar->Editor->SetText("typed");
    bar->Editor->SetModified(true);
    bar->SendMessage(qrx::WM_COMMAND, CM_TEXTBAR_COMMIT, 0);
    qrx::PumpMessages();
    EXPECT_EQ(commits, 1);
    bar->EndEdit();
    bar->SendMessage(qrx::WM_COMMAND, CM_TEXTBAR_COMMIT, 0);
    qrx::PumpMessages();
    EXPECT_EQ(commits, 1) << "no edit, no commit";
    qrx::RemovePreTranslateHook(hook);
}

TEST_F(TextBarWiring, ClipPictureIsTheEnginesBitmapSix) {
    engine_test::HostWindows host;
    ASSERT_NE(EngineCreate(host.view->Handle(), 0), 0u);
    ASSERT_NE(Bar(), nullptr);
    ASSERT_TRUE(Bar()->ClipBitmap.has_value());
    EXPECT_EQ(Bar()->ClipBitmap->width, 19);
    EXPECT_EQ(Bar()->ClipBitmap->height, 19);
    EXPECT_EQ(Bar()->ClipBitmap->bitCount, 8);
}

}  // namespace
