#pragma once
// An entry screen opened from a live page view on a package of the given
// items, driven with real keys and clicks.
#include <gtest/gtest.h>

#include "engine/common/items/items.h"
#include "engine/common/ui/ed_win.h"
#include "engine/entry/client/status_pane.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/element/element_editor.h"
#include "engine/entry/entry_commands.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/list/item_list.h"
#include "engine/entry/table/table_grid.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/items/entry_frame_open.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"

namespace entry_test {

using qrx::SJ;
using namespace view_test;

inline Tkdat Plain(const char* name, const char* value, const char* attr = "") {
    Tkdat k = TextItem(SJ(name), SJ(value));
    k.attr = attr;
    return k;
}

inline Tkdat Group(const char* name) {
    Tkdat k = TextItem(SJ(name), "");
    k.flags |= ITEM_NOT_ENTRY;
    return k;
}

// An element item: one row of two elements.
inline Tkdat Elements(const char* name) {
    Tkdat k = TableItem(SJ(name), {SJ("幅"), SJ("高さ")}, {{"", ""}});
    k.table.rowCount = 1;
    return k;
}

class EntryScreen : public ViewTest {
protected:
    // editable: the server information's editing bit; package: where the
    // package is written (processes sharing a root each take their own).
    TGWinMain* Show(std::vector<Tkdat> items, const char* inputName, bool editable = true,
                    const std::string& package = "C:\\IN\\e.wqd") {
        DocSpec d;
        d.items = std::move(items);
        std::string name = SJ(inputName);
        d.form = [name](GGG_LIST& l) { l.Append(Input(name)); };
        PackageBytes p;
        p.Text(0x1001, editable ? 1 : 0, "*LMTTIME=2099/12/31 23:59:59\n");
        p.Doc(0, d.name, d.title, DocBody(d));
        WritePackage(package.c_str(), p);
        view = Create();
        EXPECT_EQ(Open(package.c_str()), 0) << BoxTexts();
        qrx::PumpMessages();
        return view;
    }
    // Selects the page's input item as a click would leave it.
    void SelectInput() {
        GGG_LIST* l = view->FormDoc->List1();
        for (int i = 0; i < l->Count(); ++i)
            if (l->At(i)->Kind() == FIG_COMMAND) view->EditedFigure = l->At(i);
    }
    // Button 39 on the selected input item.
    TZuFrame* OpenScreen() {
        SelectInput();
        view->RunButton(39);
        qrx::PumpMessages();
        return OpenEntryFrameWindow();
    }
    bool Enabled(int id) {
        qrx::CommandEnabler ce(id);
        OpenEntryFrameWindow()->RouteCommandEnable(ce);
        return ce.Handled() && ce.Enabled();
    }
    TSWin* Client() { return OpenEntryFrameWindow() ? OpenEntryFrameWindow()->Client() : nullptr; }
    TSWinMain* List() { return Client()->ItemList(); }
    qrx::Hwnd HostTop() { return qrx::GetTopLevel(host->view->Handle()); }
    const Tkdat& Item(int i) { return DocumentItems()->items[size_t(i)]; }
    // The window with the focus; offscreen no window manager gives a window
    // its focus back after a dialog, so then the row editor of the screen.
    qrx::Hwnd Target() {
        if (qrx::Hwnd h = qrx::GetFocus()) return h;
        if (!Client()) return 0;
        if (Client()->Mode() == 1) return Client()->TableGrid()->Editor->Handle();
        return Client()->Mode() == 2 ? Client()->ElementEditor()->Editor->Handle() : List()->Editor->Handle();
    }
    void Keys(std::initializer_list<unsigned> keys, unsigned mods = 0) {
        for (unsigned k : keys) {
            qrx::sim::Key(Target(), k, mods);
            qrx::PumpMessages();
        }
    }
    void TypeHere(const char* cp932) {
        qrx::sim::TypeText(Target(), cp932);
        qrx::PumpMessages();
    }

    TGWinMain* view = nullptr;
};

}  // namespace entry_test
