// The entry screen opened from the page: real keys through the frame, the
// item list and the element editor, back to a package that reads again
// with the typed values.
#include <gtest/gtest.h>

#include "engine/entry/tests/screen/entry_fixture.h"

using namespace entry_test;

namespace {

TEST_F(EntryScreen, KeyboardFromThePageToASavedPackage) {
    ASSERT_NE(
        Show({Plain("工事名", "old"), Plain("金額", "", "IN"), Group("見出し"), Elements("寸法"), Plain("備考", "x")},
             "金額"),
        nullptr);
    SelectInput();
    const int lockBefore = LockBlockCount();
    ASSERT_EQ(view->GetButtonState(39), BCDX_ENABLE);
    EXPECT_EQ(view->RunButton(39), 0);
    qrx::PumpMessages();
    ASSERT_NE(Client(), nullptr);
    TZuFrame* frame = OpenEntryFrameWindow();
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_FALSE(qrx::IsWindowEnabled(HostTop()));
    EXPECT_EQ(LockBlockCount(), lockBefore + 1);
    // The jump made the selected item current, and its editor has the keys.
    EXPECT_EQ(List()->CurrentRow, 1);
    EXPECT_EQ(qrx::GetFocus(), List()->Editor->Handle());

    TypeHere("1,234");
    Keys({qrx::VK_RETURN});
    EXPECT_EQ(Item(1).content, "1,234");
    EXPECT_EQ(List()->CurrentRow, 3);  // the group row is passed over
    // A one-row table item opens in the element editor.
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 2);
    TBWinMain* el = Client()->ElementEditor();
    EXPECT_EQ(qrx::GetFocus(), el->Editor->Handle());
    TypeHere("12");
    Keys({qrx::VK_RETURN});
    EXPECT_EQ(el->CurrentElement, 1);
    TypeHere("34");
    Keys({qrx::VK_RETURN});  // the last element: commits and stays
    EXPECT_EQ(el->CurrentElement, 1);
    EXPECT_EQ(Item(3).table.GetCell(0, 0, true), "12");
    EXPECT_EQ(Item(3).table.GetCell(1, 0, true), "34");
    Keys({qrx::VK_ESCAPE});  // back to the list
    EXPECT_EQ(Client()->Mode(), 0);
    Keys({qrx::VK_UP, qrx::VK_UP});  // over the group row to the first item
    EXPECT_EQ(List()->CurrentRow, 0);
    Keys({qrx::VK_END});
    TypeHere("X");
    Keys({qrx::VK_DOWN});
    EXPECT_EQ(Item(0).content, "oldX");

    // The close box: the frame closes, the host comes back, the lock is released.
    qrx::sim::CloseWindow(frame->Handle());
    qrx::PumpMessages();
    EXPECT_EQ(OpenEntryFrameWindow(), nullptr);
    EXPECT_TRUE(qrx::IsWindowEnabled(HostTop()));
    EXPECT_EQ(LockBlockCount(), lockBefore);
    // The page shows the typed value at once.
    bool shown = false;
    for (auto& link : view->FieldLinks) {
        auto* f = dynamic_cast<GCMD_ROOT*>(link->figure);
        if (f && f->CommandName() == SJ("金額")) shown = link->value == "1,234";
    }
    EXPECT_TRUE(shown);

    // The upload check normalises the number; the package reads back.
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    EXPECT_EQ(Item(1).content, "1234");
    // ... and the page shows the number as it goes up.
    for (auto& link : view->FieldLinks) {
        auto* f = dynamic_cast<GCMD_ROOT*>(link->figure);
        if (f && f->CommandName() == SJ("金額")) {
            EXPECT_EQ(link->value, "1234");
        }
    }
    char out[] = "C:\\IN\\out.wqd";
    ASSERT_EQ(EngineMakeFile(out, 0), 0);
    ASSERT_EQ(Open(out), 0) << BoxTexts();
    EXPECT_EQ(Item(0).content, "oldX");
    EXPECT_EQ(Item(1).content, "1234");
    EXPECT_EQ(Item(3).table.GetCell(0, 0, true), "12");
    EXPECT_EQ(Item(3).table.GetCell(1, 0, true), "34");
}

}  // namespace
