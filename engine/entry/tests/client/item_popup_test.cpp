// The item context menu built from its flag word.
#include "engine/entry/client/item_popup.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

using qrx::SJ;

namespace {

struct Entry {
    int id;
    const char* text;
    bool greyed;
};

// Compares the menu with the wanted entries in order, leaving separators out of the count.
void Expect(int flags, const std::vector<Entry>& want) {
    SCOPED_TRACE(flags);
    auto menu = BuildItemPopupMenu(flags);
    std::vector<Entry> got;
    for (int i = 0; i < menu->ItemCount(); ++i) {
        const int id = menu->ItemId(i);
        if (id == 0) continue;  // separators
        const auto& it = menu->Items()[size_t(i)];
        // The size of got is the position among the real entries. A surplus entry makes at()
        // throw, and a missing one is caught by the size check at the end.
        EXPECT_EQ(it.text, SJ(want.at(got.size()).text)) << id;
        EXPECT_EQ(bool(it.flags & qrx::MF_GRAYED), want.at(got.size()).greyed) << id;
        EXPECT_EQ(id, want.at(got.size()).id);
        got.push_back({id, "", false});
    }
    EXPECT_EQ(got.size(), want.size());
}

TEST(ItemPopupMenu, TextsAndGreyingFollowTheFlags) {
    // Without flags, inserting an individual item is the only entry left enabled.
    Expect(0, {{2460, "項目属性の変更", true},
               {2500, "個別項目の挿入", false},
               {2530, "共通項目の挿入", true},
               {2480, "項目の削除", true},
               {2420, "選択の変更(&S)...", true},
               {2430, "外部ＤＢの変更(&D)...", true},
               {2450, "上移動(&B)", true},
               {2440, "下移動(&A)", true}});
    // The wording changes along with the greying: 要素 replaces 項目, and the moves go left and right
    // instead of up and down. The common entry also has another id here, 2510 instead of 2530.
    Expect(0x4 | 0x100 | 0x1 | 0x80 | 0x40, {{2460, "要素属性の変更", true},
                                             {2500, "要素の挿入", false},
                                             {2510, "共通ｸﾞﾙｰﾌﾟの挿入", false},
                                             {2480, "要素の削除", true},
                                             {2420, "選択の変更(&S)...", true},
                                             {2430, "外部ＤＢの変更(&D)...", true},
                                             {2450, "左移動(&B)", true},
                                             {2440, "右移動(&A)", false}});
    Expect(0x100 | 0x8 | 0x10 | 0x2 | 0x20, {{2460, "項目属性の変更", false},
                                             {2520, "項目の挿入", false},
                                             {2510, "共通ｸﾞﾙｰﾌﾟの挿入", true},
                                             {2480, "項目の削除", false},
                                             {2420, "選択の変更(&S)...", false},
                                             {2430, "外部ＤＢの変更(&D)...", false},
                                             {2450, "上移動(&B)", false},
                                             {2440, "下移動(&A)", true}});
}

// A real window that only logs the command ids it receives.
class Recorder : public qrx::Window {
public:
    std::vector<int> commands;

protected:
    bool OnCommand(int id, unsigned, qrx::Hwnd) override {
        commands.push_back(id);
        return true;
    }
};

TEST(ItemPopupMenu, TheChosenCommandReachesTheWindow) {
    Recorder w;
    ASSERT_TRUE(w.Create());
    // Stays at -1 if the responder is never called.
    int shownCount = -1;
    // Plays the user's part: it sees the finished menu and returns the id of the chosen entry.
    qrx::SetPopupMenuResponder([&](const qrx::Menu& m, qrx::Point, qrx::Hwnd) {
        shownCount = m.ItemCount();
        return 2500;
    });
    ShowItemPopupMenu(w.Handle(), 0, {10, 10});
    // The responder refers to a local of this test, so it is removed before that local goes away.
    qrx::SetPopupMenuResponder(nullptr);
    // Messages are pumped before the check so that a command posted to the window has been
    // delivered.
    qrx::PumpMessages();
    EXPECT_EQ(shownCount, 12);  // eight entries and four separators
    EXPECT_EQ(w.commands, std::vector<int>{2500});
}

}  // namespace
