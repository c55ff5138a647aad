// The entry screen opened from the page: real keys through the frame, the
// item list and the element editor, back to a package that reads again
// with the typed values.
#include <gtest/gtest.h>

#include "engine/common/items/items.h"
#include "engine/common/ui/ed_win.h"
#include "engine/entry/client/status_pane.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/element/element_editor.h"
#include "engine/entry/entry_commands.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/list/item_list.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/items/entry_frame_open.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"

using qrx::SJ;
using namespace view_test;

namespace {

Tkdat Plain(const char* name, const char* value, const char* attr = "") {
    Tkdat k = TextItem(SJ(name), SJ(value));
    k.attr = attr;
    return k;
}

Tkdat Group(const char* name) {
    Tkdat k = TextItem(SJ(name), "");
    k.flags |= ITEM_NOT_ENTRY;
    return k;
}

// An element item: one row of two elements.
Tkdat Elements(const char* name) {
    Tkdat k = TableItem(SJ(name), {SJ("幅"), SJ("高さ")}, {{"", ""}});
    k.table.rowCount = 1;
    return k;
}

class EntryScreen : public ViewTest {
protected:
    TGWinMain* Show(std::vector<Tkdat> items, const char* inputName) {
        DocSpec d;
        d.items = std::move(items);
        std::string name = SJ(inputName);
        d.form = [name](GGG_LIST& l) { l.Append(Input(name)); };
        PackageBytes p;
        p.Text(0x1001, 1, "*LMTTIME=2099/12/31 23:59:59\n");
        p.Doc(0, d.name, d.title, DocBody(d));
        WritePackage("C:\\IN\\e.wqd", p);
        view = Create();
        EXPECT_EQ(Open("C:\\IN\\e.wqd"), 0) << BoxTexts();
        qrx::PumpMessages();
        return view;
    }
    // Selects the page's input item as a click would leave it.
    void SelectInput() {
        GGG_LIST* l = view->FormDoc->List1();
        for (int i = 0; i < l->Count(); ++i)
            if (l->At(i)->Kind() == FIG_COMMAND) view->EditedFigure = l->At(i);
    }
    TSWin* Client() { return OpenEntryFrameWindow() ? OpenEntryFrameWindow()->Client() : nullptr; }
    TSWinMain* List() { return Client()->ItemList(); }
    qrx::Hwnd HostTop() { return qrx::GetTopLevel(host->view->Handle()); }
    const Tkdat& Item(int i) { return DocumentItems()->items[size_t(i)]; }
    void Keys(std::initializer_list<unsigned> keys, unsigned mods = 0) {
        for (unsigned k : keys) {
            qrx::sim::Key(qrx::GetFocus(), k, mods);
            qrx::PumpMessages();
        }
    }
    void TypeHere(const char* cp932) {
        qrx::sim::TypeText(qrx::GetFocus(), cp932);
        qrx::PumpMessages();
    }

    TGWinMain* view = nullptr;
};

TEST_F(EntryScreen, KeyboardFromThePageToASavedPackage) {
    ASSERT_NE(Show({Plain("工事名", "old"), Plain("金額", "", "IN"), Group("見出し"), Elements("寸法"),
                    Plain("備考", "x")},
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

    // The upload check normalises the number; the package reads back.
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    EXPECT_EQ(Item(1).content, "1234");
    char out[] = "C:\\IN\\out.wqd";
    ASSERT_EQ(EngineMakeFile(out, 0), 0);
    ASSERT_EQ(Open(out), 0) << BoxTexts();
    EXPECT_EQ(Item(0).content, "oldX");
    EXPECT_EQ(Item(1).content, "1234");
    EXPECT_EQ(Item(3).table.GetCell(0, 0, true), "12");
    EXPECT_EQ(Item(3).table.GetCell(1, 0, true), "34");
}

}  // namespace
