// The command dialog between the figure list's gather and set: what the
// selected command figures share is shown, and OK changes exactly the
// selected figures and only the groups the user changed.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/document/tests/figures/select_fixture.h"
#include "engine/setup/cmd/cmd_setup.h"
#include "platform/ui/window.h"
#include "testing/dialog_driver.h"

namespace {

using namespace seltest;
using qrx::testing::DialogDriver;

// Carries attributes through a full round: gather from the selected figures, edit in the dialog,
// set back on the figures. The gather step yields a record, a count and a mask of the groups that
// agree; the dialog turns the mask into the groups that were changed; the set step writes by that
// mask. The order matters, because the same record and mask variables are handed from step to
// step. An unselected third figure shows that the set step stays within the selection.
class CmdApplyTest : public SelectTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SelectTest::SetUp());
        owner = std::make_unique<qrx::Window>(static_cast<qrx::Window*>(nullptr), "owner");
        owner->Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        ASSERT_TRUE(owner->Create());
        // Picture frames find their placement in the test's map. A figure without an entry yields
        // null, so the tests create entries before gathering.
        SetPlacementRecordAccess([this](GGG_DATA& f) -> GGCMD_ATR* {
            auto it = placements.find(&f);
            return it == placements.end() ? nullptr : &it->second;
        });
    }
    void TearDown() override {
        // The window goes first, while what the base fixture set up still exists.
        owner.reset();
        SelectTest::TearDown();
    }
    std::unique_ptr<qrx::Window> owner;
    std::map<GGG_DATA*, GGCMD_ATR> placements;
};

TEST_F(CmdApplyTest, OkChangesTheSelectedFiguresInTheChangedGroupsOnly) {
    GCMD_DATA* a = AddFrame<GCMD_DATA>(list, {0, 0, 100, 100});
    GCMD_DATA* b = AddFrame<GCMD_DATA>(list, {200, 0, 300, 100});
    GCMD_DATA* other = AddFrame<GCMD_DATA>(list, {400, 0, 500, 100});
    a->CommandAttr().formatCode = "1";
    b->CommandAttr().formatCode = "31";
    for (GCMD_DATA* f : {a, b, other}) f->CommandAttr().prefix = "P";
    Select(a);
    Select(b);

    GCMD_ATR rec(AttrInit::BuiltIn);
    int mask = 0;
    const int count = list.GatherCommandAttr(rec, &mask);
    ASSERT_EQ(count, 2);
    // Formats 1 and 31 differ, so the gather step must leave the format bit out.
    EXPECT_EQ(mask & CMDSET_FORMAT, 0);

    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(2510).Press(603).Type(303, "S").Press(qrx::IDOK);
    ASSERT_TRUE(RunCmdSetup(owner->Handle(), rec, mask, count));
    EXPECT_EQ(driver.Records().at(0).texts.at(301), "");  // formats differ
    EXPECT_EQ(driver.Records().at(0).texts.at(302), "P");
    // The mask now names changed groups instead of common ones. Without the format bit, the single
    // code in rec does not overwrite the two different codes.
    list.SetCommandAttr(count, rec, mask, kWindow, dc, false);

    for (GCMD_DATA* f : {a, b}) {
        EXPECT_EQ(f->CommandAttr().option & CMD_ARRAY_CONVERT, 2);
        EXPECT_EQ(f->CommandAttr().suffix, "S");
        EXPECT_EQ(f->CommandAttr().prefix, "P");
    }
    EXPECT_EQ(a->CommandAttr().formatCode, "1");
    EXPECT_EQ(b->CommandAttr().formatCode, "31");
    EXPECT_EQ(other->CommandAttr().option & CMD_ARRAY_CONVERT, 0);
    EXPECT_EQ(other->CommandAttr().suffix, "");
}

TEST_F(CmdApplyTest, PictureFramesTakeTheChangedMarginAndPlacementOnly) {
    StoredPictureFrame* a = AddPictureFrame(list, {0, 0, 100, 100});
    StoredPictureFrame* b = AddPictureFrame(list, {200, 0, 300, 100});
    StoredPictureFrame* other = AddPictureFrame(list, {400, 0, 500, 100});
    placements[a].leftMargin = 10;
    placements[b].leftMargin = 20;
    placements[a].flags = placements[b].flags = 0x1 | 0x10;
    Select(a);
    Select(b);

    GGCMD_ATR rec(AttrInit::BuiltIn);
    int mask = 0;
    const int count = list.GatherPictureFrameAttr(rec, &mask);
    ASSERT_EQ(count, 2);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Both frames are stretched at first, which disables the placement radios, so 602 has to be
    // pressed before 609.
    driver.When(2513).Press(602).Press(609).Type(304, "1cm").Press(qrx::IDOK);
    ASSERT_TRUE(RunGCmdSetup(owner->Handle(), rec, mask, count));
    EXPECT_EQ(driver.Records().at(0).texts.at(303), "");  // left margins differ
    list.SetPictureFrameAttr(count, rec, mask, kWindow, dc, false);

    EXPECT_EQ(placements[a].leftMargin, 10);
    EXPECT_EQ(placements[b].leftMargin, 20);
    for (StoredPictureFrame* f : {a, b}) {
        // 1cm is 566.9 twips and the fraction is dropped.
        EXPECT_EQ(placements[f].rightMargin, 566);
        EXPECT_EQ(placements[f].flags, 0x0 | 0x8 | 0x10);  // aspect kept, right, top as it was
    }
    EXPECT_EQ(placements[other].rightMargin, 0);
    EXPECT_EQ(placements[other].flags, 0);
}

}  // namespace
