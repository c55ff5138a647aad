// Tool modes and the commands on the selected figures of a live page view:
// the drawing tools, the figure clipboard (and the refusal of a figure
// file from elsewhere), delete under the seal lock, the attribute dialogs
// that have nothing to work on, and the page jump.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/common/env/workdir.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/frame/clipboard_formats.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/measure_dc.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "engine/viewer/tools/clip_block.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ole1/ole1_client.h"
#include "platform/process.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

TEST(ClipBlock, RoundTripAndDamagedBlocks) {
    ClipBlock b;
    b.kind = 3;
    b.bounds = {-5, 10, 300, 400};
    b.path = "C:\\TEMP\\WQDS0000\\CLIPFILE";
    const std::string bytes = EncodeClipBlock(b);
    ASSERT_EQ(bytes.size(), kClipBlockSize);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x00\xfb\xff", 4));
    auto back = DecodeClipBlock(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, 3);
    EXPECT_EQ(back->bounds, b.bounds);
    EXPECT_EQ(back->path, b.path);
    // Short, and a path field without its NUL.
    EXPECT_FALSE(DecodeClipBlock(bytes.substr(0, kClipBlockSize - 1)));
    std::string full = bytes;
    for (size_t i = 10; i < kClipBlockSize; ++i) full[i] = 'A';
    EXPECT_FALSE(DecodeClipBlock(full));
    // A path too long for the field is cut before a double-byte character.
    b.path = std::string(254, 'a') + qrx::SJ("あ");
    back = DecodeClipBlock(EncodeClipBlock(b));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, std::string(254, 'a'));
}

class FigureEditing : public frame_test::FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageAndSeals();
        ListFormFlag = 0;
        CreateSessionTempFolder();
        ASSERT_NO_FATAL_FAILURE(OpenFrame(600, 400));
    }
    void TearDown() override {
        CloseFrame();
        RemoveSessionTempFolder();
        ResetPackageAndSeals();
        QrxTest::TearDown();
    }
    void ShowPage(int formPages, int dataPages = 1) { ShowBlankPage(formPages, dataPages); }
    GGG_DATA* AddLine(GFILE_DATA* doc, qrx::Point from, qrx::Point to, bool selected) {
        auto line = std::make_unique<GLIN_DATA>(from);
        line->SetEnds(from, to);
        line->CalcBounds();
        if (selected) line->SetState(FIG_STATE_SELECTED);
        return doc->List1()->Append(std::move(line));
    }

};

TEST_F(FigureEditing, DrawingToolDeselectsOnceAndSetsItsMode) {
    ShowPage(1);
    GGG_DATA* a = AddLine(view->DataDoc, {100, 100}, {500, 100}, true);
    GGG_DATA* f = AddLine(view->FormDoc, {100, 200}, {500, 200}, true);
    view->RunButton(17);
    EXPECT_EQ(view->ToolMode, 2);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(f->IsSelected());
    EXPECT_EQ(view->GetButtonState(17), BCDX_CHECKED);
    EXPECT_EQ(view->GetButtonState(15), BCDX_UNCHECKED);
    // The second press leaves a new selection alone.
    a->SetState(a->State() | FIG_STATE_SELECTED);
    view->RunButton(17);
    EXPECT_TRUE(a->IsSelected());
    struct {
        int code, mode;
    } const cases[] = {{18, 3}, {19, 4}, {25, 7}, {16, 1}, {15, 0}};
    for (const auto& c : cases) {
        view->RunButton(c.code);
        EXPECT_EQ(view->ToolMode, c.mode) << c.code;
    }
    view->ToolMode = 3;
    view->EndToolMode();
    EXPECT_EQ(view->ToolMode, 0);
}

TEST_F(FigureEditing, LayoutModeSwitchesTheEditedDocument) {
    ShowPage(1);
    GGG_DATA* a = AddLine(view->DataDoc, {100, 100}, {500, 100}, true);
    view->RunButton(38);
    EXPECT_EQ(view->LayoutMode, 1);
    EXPECT_EQ(view->ActiveDoc, view->FormDoc);
    EXPECT_FALSE(a->IsSelected());
    view->RunButton(38);
    EXPECT_EQ(view->LayoutMode, 0);
    EXPECT_EQ(view->ActiveDoc, view->DataDoc);
}

TEST_F(FigureEditing, CopyWritesTheFileAndBlockAndPastePutsTheFiguresTopLeft) {
    ShowPage(1);
    AddLine(view->DataDoc, {1000, 2000}, {1500, 2000}, true);
    AddLine(view->DataDoc, {100, 100}, {200, 100}, false);
    EXPECT_TRUE(view->CanCopy());
    view->RunButton(14);
    std::string bytes;
    ASSERT_TRUE(qrx::ClipboardGetData(FigureClipboardFormat(), bytes));
    const auto block = DecodeClipBlock(bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->kind, 3);
    EXPECT_EQ(block->bounds, view->DataDoc->List1()->GetSelectionBounds());
    EXPECT_TRUE(qrx::SamePath(block->path, std::string(GetSessionTempFolder()) + "\\CLIPFILE"));
    EXPECT_TRUE(qrx::FileExists(block->path));

    EXPECT_EQ(view->GetButtonState(12), BCDX_ENABLE);
    view->RunButton(12);
    GGG_LIST* list = view->DataDoc->List1();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_TRUE(list->At(2)->IsSelected());
    EXPECT_FALSE(list->At(0)->IsSelected());
    // The pasted figure's bounds start at the top-left of the visible area.
    ViewMeasureDc dc(view->GetClientRect());
    view->PrepareDC(dc);
    const qrx::Point visible = dc.DPtoLP(qrx::Point{0, 0});
    EXPECT_EQ(list->At(2)->Bounds().left, visible.x);
    EXPECT_EQ(list->At(2)->Bounds().top, visible.y);
}

TEST_F(FigureEditing, PasteRefusesAFigureFileOutsideTheTemporaryFolder) {
    ShowPage(1);
    AddLine(view->DataDoc, {1000, 2000}, {1500, 2000}, true);
    view->RunButton(14);
    std::string bytes;
    ASSERT_TRUE(qrx::ClipboardGetData(FigureClipboardFormat(), bytes));
    auto block = DecodeClipBlock(bytes);
    ASSERT_TRUE(block);
    // The same figures in a file elsewhere, and a path climbing out.
    qrx::testing::MakeFolders("C:\\ELSE");
    std::filesystem::copy_file(qrx::ToLinuxPath(block->path), qrx::ToLinuxPath("C:\\ELSE") + "/CLIPFILE");
    for (const std::string& path :
         {std::string("C:\\ELSE\\CLIPFILE"), std::string(GetSessionTempFolder()) + "\\..\\..\\ELSE\\CLIPFILE",
          std::string(GetSessionTempFolder()) + "\\MISSING"}) {
        block->path = path;
        ASSERT_TRUE(qrx::ClipboardSetData(FigureClipboardFormat(), EncodeClipBlock(*block)));
        view->RunButton(12);
        EXPECT_EQ(view->DataDoc->List1()->Count(), 1) << path;
    }
    // Another kind is not pasted either.
    block->path = std::string(GetSessionTempFolder()) + "\\CLIPFILE";
    block->kind = 2;
    ASSERT_TRUE(qrx::ClipboardSetData(FigureClipboardFormat(), EncodeClipBlock(*block)));
    view->RunButton(12);
    EXPECT_EQ(view->DataDoc->List1()->Count(), 1);
}

TEST_F(FigureEditing, CutUnderTheSealLockCopiesButKeepsTheFigures) {
    ShowPage(1);
    AddLine(view->DataDoc, {1000, 2000}, {1500, 2000}, true);
    XHan e;
    e.HKIND = SEAL_APPROVAL;
    e.UID = "u1";
    GetDocumentSealList().entries.push_back(e);
    SealLockMode = -1;
    qrx::EmptyClipboard();
    view->CmCut();
    EXPECT_EQ(view->DataDoc->List1()->Count(), 1);
    EXPECT_TRUE(qrx::IsClipboardFormatAvailable(FigureClipboardFormat()));
    // Unlocked, the cut deletes.
    GetDocumentSealList().Clear();
    view->CmCut();
    EXPECT_EQ(view->DataDoc->List1()->Count(), 0);
    EXPECT_FALSE(view->CanCut());
}

TEST_F(FigureEditing, GroupAndUngroupTheSelection) {
    ShowPage(1);
    AddLine(view->DataDoc, {100, 100}, {200, 100}, true);
    AddLine(view->DataDoc, {100, 300}, {200, 300}, true);
    view->RunButton(36);
    GGG_LIST* list = view->DataDoc->List1();
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->At(0)->Kind(), FIG_GROUP_START);
    EXPECT_EQ(list->At(3)->Kind(), FIG_GROUP_END);
    list->SetAllSelected(0, ViewMeasureDc(view->GetClientRect()), true);
    view->RunButton(37);
    EXPECT_EQ(list->Count(), 2);
    // Without editing allowed nothing is grouped.
    Package().EditingAllowed = 0;
    view->RunButton(36);
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(FigureEditing, FormDialogsWithoutTheirFiguresOpenNothing) {
    ShowPage(1);
    AddLine(view->FormDoc, {100, 100}, {200, 100}, true);
    qrx::testing::DialogDriver driver;
    const int before = LockBlockCount();
    view->RunButton(23);
    view->RunButton(24);
    EXPECT_TRUE(driver.Records().empty());
    // The line dialog does open for the line, and a cancel changes nothing.
    view->RunButton(20);
    EXPECT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(LockBlockCount(), before);
}

TEST_F(FigureEditing, PageJump) {
    // One page: no dialog.
    {
        ShowPage(1);
        qrx::testing::DialogDriver driver;
        view->RunButton(34);
        EXPECT_TRUE(driver.Records().empty());
        view->ReleaseDocuments();
    }
    // Beyond the data document's last page: pages are appended up to it.
    ShowPage(5, 1);
    qrx::testing::DialogDriver driver;
    driver.When(2504).Type(301, "4").Press(qrx::IDOK);
    view->RunButton(34);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 3);
    EXPECT_EQ(view->DataDoc->GetPageCount(), 4);
    EXPECT_EQ(view->DataDoc->GetCurrentPage(), 3);
    // Cancelled: nothing moves.
    driver.When(2504).Press(qrx::IDCANCEL);
    view->RunButton(34);
    EXPECT_EQ(view->FormDoc->GetCurrentPage(), 3);
}

}  // namespace

namespace {

// A lone picture goes out as a picture too, and the figure block stays
// beside it.
TEST_F(FigureEditing, CopyOfALonePictureKeepsPictureAndBlock) {
    const size_t liveBefore = qrx::ole1::LiveObjectsForTest();
    EngineStart();
    // The documents go before the engine ends, as the host deletes the
    // engine window first: once the OLE library is freed a picture can no
    // longer delete its object.
    auto end = [this] {
        CloseFrame();
        EngineEnd();
    };
    struct AtExit {
        decltype(end)& run;
        ~AtExit() { run(); }
    };
    {
        AtExit atExit{end};
        ShowPage(1);
        // A picture pasted from the clipboard is an object with its own formats.
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(image);
        view->RunButton(12);
        GGG_LIST* list = view->DataDoc->List1();
        ASSERT_EQ(list->Count(), 1);
        GGG_DATA* picture = list->At(0);
        ViewMeasureDc dc(view->GetClientRect());
        list->SetAllSelected(0, dc, false);
        picture->SetState(FIG_STATE_SELECTED);
        QGuiApplication::clipboard()->clear();
        view->RunButton(14);
        const QMimeData* md = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(md, nullptr);
        EXPECT_TRUE(md->hasImage()) << "the picture in its own form";
        std::string bytes;
        ASSERT_TRUE(qrx::ClipboardGetData(FigureClipboardFormat(), bytes)) << "and the block beside it";
        const auto block = DecodeClipBlock(bytes);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->bounds, picture->Bounds());
    }
    EXPECT_EQ(qrx::ole1::LiveObjectsForTest(), liveBefore) << "the pasted picture's object is deleted";
}

}  // namespace
