// The approved sample1 opened by its address, as a person sees it: the
// ポルナ button's menu shows 一時保存からの流込み grey and a click on it does
// nothing (no list of saves, no box, the values as they came); a right click
// on a locked item shows its 切り取り and 文字設定 grey.
#include <map>

#include "platform/profile.h"
#include "testing/display/on_screen.h"

namespace {

class SealedMenus : public OnScreen {
protected:
    void BeforeLoad() override {
        OnScreen::BeforeLoad();
        // The edited item's menu opens on a right click.
        qrx::WriteProfileString("Option", "RClickPopupMenu", "1", "C:\\JOV\\QRXWEB.INI");
    }
    // The menu shown now: each entry's text and whether it is enabled.
    std::map<std::string, bool> Entries() {
        std::map<std::string, bool> out;
        for (const MenuEntry& e : MenuShown()) out[e.text] = e.enabled;
        return out;
    }
};

TEST_F(SealedMenus, TheFillAndTheLockedItemsEditsShowGrey) {
    ASSERT_NO_FATAL_FAILURE(OpenDocument(server_->DocumentUrl("sample1.wqd"), true));
    Drive([&] {
        const std::map<std::string, std::string> values = Values();
        ASSERT_FALSE(values.empty());
        const std::vector<std::string> attached = AttachedNow();

        const QPoint product = ButtonTipped("ポルナ");
        X().MoveTo(product.x(), product.y());
        X().Click();
        const std::vector<MenuEntry> menu = MenuShown();
        ASSERT_FALSE(menu.empty()) << "the ポルナ menu did not show";
        QPoint load(-1, -1);
        for (const MenuEntry& e : menu) {
            if (e.text == "一時保存からの流込み") {
                EXPECT_FALSE(e.enabled) << e.text;
                load = e.centre;
            }
            // The temporary save itself stays offered.
            if (e.text == "使用中のパソコンに一時保存") {
                EXPECT_TRUE(e.enabled) << e.text;
            }
        }
        ASSERT_GE(load.x(), 0) << "no 一時保存からの流込み";
        X().MoveTo(load.x(), load.y());
        Rest(200);
        X().Click();
        Rest(500);
        EXPECT_FALSE(Held()) << "a dialog holds the window";
        X().Key("Escape");
        Rest(300);
        EXPECT_EQ(TopWindow(), FrameWindow()) << "a window stayed in front";
        EXPECT_EQ(Values(), values);
        EXPECT_EQ(AttachedNow(), attached);

        // The locked 工事名, clicked and then clicked with the right button.
        ClickItem("工事名");
        const QPoint item = OnPage(400, 140);
        X().MoveTo(item.x(), item.y());
        X().Click(3);
        std::map<std::string, bool> entries = Entries();
        ASSERT_TRUE(entries.count("切り取り") && entries.count("文字設定")) << "not the item's menu";
        EXPECT_FALSE(entries["切り取り"]);
        EXPECT_FALSE(entries["文字設定"]);
        EXPECT_TRUE(entries["コピー"]);
        X().Key("Escape");
        Rest(300);
        EXPECT_EQ(Values(), values);
    });
}

}  // namespace
