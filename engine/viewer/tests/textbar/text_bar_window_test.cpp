// The text bar inside the engine frame: its place, the edit it carries for
// the page view and the caption click.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/common/env/engine_state.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/package/library_services.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "engine/document/package/package.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/view/attachment_list.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "testing/qrx_test.h"

namespace {

// Opens a 400 by 300 frame with editing allowed and hands its text bar to each test. The package
// state is global, so it is reset both before the frame opens and after it closes.
class TextBarWindow : public frame_test::FrameFixture {
protected:
    void SetUp() override {
        // A fatal assertion only leaves the function it stands in; the wrapper stops SetUp here
        // too, so nothing runs on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageState();
        Package().EditingAllowed = 1;
        ASSERT_NO_FATAL_FAILURE(OpenFrame(400, 300));
        bar = frame->TextBar;
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        CloseFrame();
        ResetPackageState();
        QrxTest::TearDown();
    }
    // Borrowed from the frame: use it only between OpenFrame and CloseFrame, and never delete it.
    TTxWin* bar = nullptr;
};

TEST_F(TextBarWindow, SitsOnTopAndLendsItsEditorToTheFrame) {
    EXPECT_EQ(frame->TextBarEditor(), bar->Editor);
    const qrx::Rect r = bar->GetClientRect();
    EXPECT_EQ(r.Width(), 400);
    EXPECT_EQ(r.Height(), frame->LineHeight + 1);
    EXPECT_EQ(bar->Label, "SAMPLE");
    // -1 means that no edit is running; BeginEdit sets 0 or 1 and EndEdit puts -1 back.
    EXPECT_EQ(bar->EditKind, -1);
    EXPECT_FALSE(bar->Editor->IsVisible());
    EXPECT_EQ(bar->Sizes.boxWidth, (2 * frame->LineHeight + 2) / 3);
}

TEST_F(TextBarWindow, EditRoundTripKeepsLineBreaksAndOnlyReportsChanges) {
    bar->BeginEdit("one\x1Ftwo", 0, "Item", "Col", 0);
    EXPECT_EQ(bar->EditKind, 1);
    EXPECT_EQ(bar->Label, "Item:Col(1)");
    EXPECT_TRUE(bar->Editor->IsVisible());
    EXPECT_EQ(bar->Editor->GetText(), "one\x84\xADtwo");

    std::string target = "unchanged";
    // CommitEdit answers false and leaves the target alone unless the editor is marked as
    // modified, so the caller can tell a real change from a mere visit.
    EXPECT_FALSE(bar->CommitEdit(target)) << "nothing typed";
    EXPECT_EQ(target, "unchanged");

    bar->Editor->SetText("one\x84\xADthree");
    // Raised by hand to stand for typing, since the commit hangs on this flag.
    bar->Editor->SetModified(true);
    EXPECT_TRUE(bar->CommitEdit(target));
    // The two-byte pair shown in the editor is folded back into the single 0x1F that is stored.
    EXPECT_EQ(target, "one\x1Fthree");
    EXPECT_FALSE(bar->CommitEdit(target)) << "a commit clears the modified flag";
    EXPECT_TRUE(bar->Editing()) << "a commit does not end the edit";

    bar->EndEdit();
    EXPECT_EQ(bar->EditKind, -1);
    EXPECT_EQ(bar->EditFlags, 0u);
    EXPECT_FALSE(bar->Editor->IsVisible());
    // With the flag raised but no edit running, the false below can only come from the check for a
    // running edit.
    bar->Editor->SetModified(true);
    EXPECT_FALSE(bar->CommitEdit(target)) << "no edit, no commit";
}

TEST_F(TextBarWindow, TextFrameLabelReadOnlyAndEditorPlace) {
    bar->BeginEdit("x", kTextBarReadOnly | kTextBarShowChoiceBox, nullptr, "", 0);
    EXPECT_EQ(bar->EditKind, 0);
    EXPECT_EQ(bar->Label, qrx::SJ("テキスト"));
    EXPECT_TRUE(bar->Editor->IsReadOnly());
    // Read-only hides the S box: the editor starts right after the label.
    const qrx::Rect e = bar->Editor->GetWindowRect();
    // The editor's rectangle is in screen coordinates, so its corner is brought into the bar's
    // before comparing.
    const qrx::Point o = bar->ScreenToClient(qrx::Point{e.left, e.top});
    EXPECT_EQ(o.x, 400 - bar->EditorWidth + 1);
    EXPECT_EQ(o.y, 3);

    bar->BeginEdit("x", kTextBarShowChoiceBox | kTextBarShowDatabaseBox, "Item", "", 3);
    EXPECT_EQ(bar->Label, "Item");
    EXPECT_FALSE(bar->Editor->IsReadOnly());
    // The flags passed next are 0, so only the package's own setting can make the editor
    // read-only.
    Package().EditingAllowed = 0;
    bar->BeginEdit("x", 0, "Item", "", 3);
    EXPECT_TRUE(bar->Editor->IsReadOnly()) << "the package forbids editing";
}

TEST_F(TextBarWindow, CaptionClickCyclesOnlyWithSeveralSlots) {
    bar->SetCaptionSlot(qrx::SJ("現場名：A").c_str(), 0);
    bar->SetCaptionSlot("B", 2);
    // A null caption is accepted and the slot still counts: the two clicks further down pass
    // through it to reach slot 2.
    bar->SetCaptionSlot(nullptr, 1);
    EXPECT_EQ(bar->ShownCaption(), " " + qrx::SJ("現場名：A") + " ");
    // Five pixels past the title, so that the click lands on the caption.
    const qrx::LParam at = qrx::MakeLParam(bar->TitleWidth + 5, 3);
    bar->SendMessage(qrx::WM_LBUTTONDOWN, 0, at);
    EXPECT_EQ(bar->CaptionIndex, 0);
    // Filling slots does not raise the count, which is why the first click stayed at 0. With
    // three, the clicks go 0, 1, 2 and back to 0.
    bar->SetCaptionCount(3);
    bar->SendMessage(qrx::WM_LBUTTONDOWN, 0, at);
    bar->SendMessage(qrx::WM_LBUTTONDOWN, 0, at);
    EXPECT_EQ(bar->CaptionIndex, 2);
    EXPECT_EQ(bar->ShownCaption(), " B ");
    bar->SendMessage(qrx::WM_LBUTTONDOWN, 0, at);
    EXPECT_EQ(bar->CaptionIndex, 0);
}

TEST_F(TextBarWindow, TitleIsPaddedAndMeasured) {
    bar->SetTitleText("Mode");
    EXPECT_EQ(bar->Title, " Mode ");
    const int w = bar->TitleWidth;
    EXPECT_GT(w, 2);
    bar->SetTitleText("Longer mode");
    EXPECT_GT(bar->TitleWidth, w);
    bar->SetPageIndicator(3, 12);
    EXPECT_EQ(bar->PageText, "3 |12");
}

}  // namespace

namespace {

TEST_F(TextBarWindow, PageIndicatorFromTheViewWithoutDocuments) {
    frame->PageView->UpdatePageIndicator();
    EXPECT_EQ(bar->PageText, "--1--");
    frame->PageView->ListPageCount = 12;
    // The flag makes the total come from ListPageCount instead of the document. It is global, so
    // it is put back before the check and cannot reach later tests.
    ListFormFlag = 1;
    frame->PageView->UpdatePageIndicator();
    ListFormFlag = 0;
    EXPECT_EQ(bar->PageText, "0 |12") << "no data document: page 0 of the list rows";
}

}  // namespace

namespace {

TEST_F(TextBarWindow, MenuFollowsTheOpenSetAndReorderNeedsEditing) {
    PackageState& p = Package();
    for (const char* t : {"Doc", "Plan", "Photo"}) {
        KDoc d;
        d.name = t;
        d.title = t;
        p.KDocAry.push_back(d);
    }
    // The menu follows this order and not that of KDocAry: position 1 holds index 2, so the first
    // attachment is "Photo". It is items[3], after 7001, the document and a separating entry.
    p.AttachmentOrder = {0, 2, 1};
    const std::vector<AttachMenuItem> items = bar->AttachMenuModel();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[3].text, qrx::SJ("添付 1 : ") + "Photo");

    int asked = 0;
    // Stands in for the dialog: it counts the calls and answers false, as a cancel does.
    SetAppendFileDialog([&](qrx::Hwnd, TDicAry&, bool) {
        ++asked;
        return false;
    });
    p.EditingAllowed = 0;
    // The command is sent straight to the bar without the menu, so the bar itself has to refuse it
    // when editing is off.
    bar->SendMessage(qrx::WM_COMMAND, CM_TEXTBAR_REORDER, 0);
    EXPECT_EQ(asked, 0) << "no change of attachments without editing";
    p.EditingAllowed = 1;
    bar->SendMessage(qrx::WM_COMMAND, CM_TEXTBAR_REORDER, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p.AttachmentOrder, (std::vector<uint16_t>{0, 2, 1})) << "a cancel keeps the order";
    // The callback holds a reference to the local counter, so it must be taken out before the test
    // returns.
    SetAppendFileDialog(nullptr);
}

}  // namespace

namespace {

TEST_F(TextBarWindow, AttachmentTabHiddenByAReadOnlyNoteAndColouredByCount) {
    PackageState& p = Package();
    p.KDocAry.resize(3);
    p.AttachmentOrder = {0};
    // Each call paints into a new recording, so a fill found in it cannot be left over from an
    // earlier paint.
    auto painted = [&] {
        qrx::RecordingDc dc(400, 40);
        bar->Paint(dc);
        return dc.Text();
    };
    // Red is the lowest byte: 192 is 0xC0 and 128 is 0x80, which gives 0x8080C0.
    const std::string tabFill = "solid,0x8080C0";  // (192, 128, 128)
    // The note an open starts with shows the tab.
    ResetOpenLibrary();
    p.AttachmentOrder = {0, 1, 2};
    EXPECT_TRUE(bar->AttachAreaShown());
    EXPECT_NE(painted().find(tabFill), std::string::npos);
    CurrentLibraryNote().state = 0x8;
    EXPECT_FALSE(bar->AttachAreaShown());
    EXPECT_EQ(painted().find(tabFill), std::string::npos) << "a read-only note has no tab";
    // 0x6000 has other bits set but not 0x8, so the state is tested by bit and not for being
    // non-zero.
    CurrentLibraryNote().state = 0x6000;
    EXPECT_TRUE(bar->AttachAreaShown()) << "only 0x8 hides the tab";
    p.AttachmentOrder = {0};
    EXPECT_EQ(painted().find(tabFill), std::string::npos) << "a lone document has the grey tab";
    ResetOpenLibrary();

    // While editing the label's fill tells the kind of item.
    bar->BeginEdit("v", 0, nullptr, nullptr, 0);
    // Grey marks an edit without an item name; the named item next is green, 0x008000.
    EXPECT_NE(painted().find("solid,0x808080"), std::string::npos);
    bar->BeginEdit("v", 0, "Item", "", 0);
    EXPECT_NE(painted().find("solid,0x008000"), std::string::npos);
    bar->BeginEdit("v", kTextBarLabelColour, "Item", "", 0);
    EXPECT_NE(painted().find("solid,0x008080"), std::string::npos) << "(128, 128, 0): the note is not stored yet";
    // A record index of 4 makes the note count as stored, which swaps the label's fill from (128,
    // 128, 0) to (0, 128, 128) under the same flag.
    CurrentLibraryNote().recordIndex = 4;
    bar->BeginEdit("v", kTextBarLabelColour, "Item", "", 0);
    EXPECT_NE(painted().find("solid,0x808000"), std::string::npos) << "(0, 128, 128): a stored note";
    // TearDown resets the package but does not call this, so the test clears the changed note
    // itself.
    ResetOpenLibrary();
}

}  // namespace
