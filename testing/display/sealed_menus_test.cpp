// The approved sample1 opened by its address, as a person sees it: the
// ポルナ button's menu shows 一時保存からの流込み grey and a click on it does
// nothing (no list of saves, no box, the values as they came); a right click
// on a locked item shows its 切り取り and 文字設定 grey; the grey buttons of
// the bars, 項目記入 among them, are drawn alike on the screen.
#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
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

// A picture button of the main window's bars as the screen shows it.
struct DrawnButton {
    std::string tip;
    bool enabled = false;
    int darkest = 255;  // the darkest grey level of its pixels on the screen
};

TEST_F(SealedMenus, GreyButtonsAreDrawnAlike) {
    ASSERT_NO_FATAL_FAILURE(OpenDocument(server_->DocumentUrl("sample1.wqd"), true));
    Drive([&] {
        // The bars follow their commands' states when the program goes idle.
        auto drawn = [&] {
            return display::OnGui([&] {
                std::vector<DrawnButton> out;
                QWidget* window = frame_ ? qrx::WidgetOf(frame_->Handle()) : nullptr;
                if (!window) return out;
                for (QToolButton* b : window->findChildren<QToolButton*>()) {
                    QAction* a = b->defaultAction();
                    if (!b->isVisible() || !a || a->icon().isNull() || b->toolTip().isEmpty()) continue;
                    const QPoint at = b->mapToGlobal(QPoint(0, 0));
                    const QImage shot = QGuiApplication::primaryScreen()
                                            ->grabWindow(0, at.x(), at.y(), b->width(), b->height())
                                            .toImage();
                    DrawnButton d{b->toolTip().toStdString(), a->isEnabled()};
                    for (int y = 0; y < shot.height(); ++y)
                        for (int x = 0; x < shot.width(); ++x) d.darkest = std::min(d.darkest, qGray(shot.pixel(x, y)));
                    out.push_back(d);
                }
                return out;
            });
        };
        std::vector<DrawnButton> buttons;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                buttons = drawn();
                for (const DrawnButton& b : buttons)
                    if (b.tip == "項目記入") return !b.enabled;
                return false;
            },
            5000))
            << "項目記入 is not grey";
        int greyTone = -1, greyCount = 0;
        std::string greyFirst;
        for (const DrawnButton& b : buttons) {
            if (b.enabled) continue;
            ++greyCount;
            if (greyTone < 0) {
                greyTone = b.darkest;
                greyFirst = b.tip;
            }
            EXPECT_EQ(b.darkest, greyTone) << b.tip << " is drawn otherwise than the grey " << greyFirst;
        }
        EXPECT_GE(greyCount, 3) << "too few grey buttons to compare";
    });
}

}  // namespace
