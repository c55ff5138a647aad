// Everyday roads through the real window: the value list of 天候, the
// update on the address road, the long-text editor of page 2, the undo key
// in the text bar.
#include <QAbstractItemView>
#include <QComboBox>

#include "testing/display/on_screen.h"

namespace {

TEST_F(OnScreen, TheValueListIsABoxUnderTheItemAndAClickPicksAValue) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        ClickItem("天候", true);
        // The box under the item, with its list closed.
        const QRect box = display::OnGui([] {
            for (QComboBox* c : QApplication::focusWidget()
                                    ? QApplication::focusWidget()->window()->findChildren<QComboBox*>()
                                    : QList<QComboBox*>())
                if (c->isVisible()) return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
            return QRect();
        });
        ASSERT_FALSE(box.isEmpty()) << "no box under the item";
        const QPoint item = OnPage(400, 260);
        EXPECT_GE(box.top(), item.y()) << "the box is not under the item";
        X().MoveTo(box.center().x(), box.center().y());
        X().Click();
        // The list opens below the box; its third entry is 雨.
        QRect list;
        display::WaitUntil(
            [&] {
                list = display::OnGui([] {
                    QWidget* popup = QApplication::activePopupWidget();
                    return popup && popup->isVisible() ? QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size())
                                                       : QRect();
                });
                return !list.isEmpty();
            },
            5000);
        ASSERT_FALSE(list.isEmpty()) << "the list did not open";
        // The list takes no release as quick as the press that opened it.
        Rest(DoubleClickInterval() + 100);
        EXPECT_GE(list.top(), box.top());
        const QPoint rain = display::OnGui([] {
            QWidget* popup = QApplication::activePopupWidget();
            auto* view = popup ? popup->findChild<QAbstractItemView*>() : nullptr;
            if (!view) return QPoint(-1, -1);
            return view->viewport()->mapToGlobal(view->visualRect(view->model()->index(2, 0)).center());
        });
        X().MoveTo(rain.x(), rain.y());
        Rest(100);
        X().Click();
        EXPECT_TRUE(display::WaitUntil(
            [&] { return display::OnGui([] { return QApplication::activePopupWidget() == nullptr; }); }, 5000))
            << "the list stays open";
        X().Key("Return");
        EXPECT_TRUE(ValueComes("天候", "雨")) << Values()["天候"];
    });
}

TEST_F(OnScreen, TheUpdateOnTheAddressRoadSendsTheEditsToTheServer) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    std::string sent;
    ASSERT_NO_FATAL_FAILURE(Drive([&] {
        ClickItem("工事名");
        X().Type("road one");
        X().Key("Return");
        ASSERT_TRUE(ValueComes("工事名", "road one")) << Values()["工事名"];
        sent = PressUpdateAndKeepSent();
    }));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(PackageValues(sent)["工事名"], "road one");
    EXPECT_FALSE(opened_.empty()) << "the browser was not sent on to the next page";
}

}  // namespace

namespace {

// The long-text editor of page 2's 作業内容: while it is open the page takes
// no click (the window under it is held), and what it accepts goes to the
// item it was opened for.
TEST_F(OnScreen, TheLongTextEditorHoldsThePageAndWritesTheItemItWasOpenedFor) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        const display::XWin editor = OpenLongTextEditor();
        ASSERT_NE(editor, 0u) << "the editor did not open";
        EXPECT_EQ(X().TransientFor(editor), frame);
        // The editor moved aside, so the page's 工事名 shows beside it.
        display::OnGui([] {
            if (QWidget* w = QApplication::activeWindow()) w->move(700, 450);
        });
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                int x = 0, y = 0, w = 0, h = 0;
                return X().Geometry(editor, x, y, w, h) && x >= 700 && y >= 450;
            },
            5000))
            << "the editor did not move aside";
        ClickItem("工事名");
        Rest(300);
        EXPECT_FALSE(FrameEnabled());
        EXPECT_TRUE(display::WaitUntil([&] { return X().Active() == editor; }, 2000))
            << "the editor did not come forward";
        X().Type("line one");
        X().Key("Return");
        X().Type("line two");
        X().Key("F3");
        ASSERT_TRUE(display::WaitUntil([&] { return FrameEnabled(); }, 3000)) << "the editor stays open";
        std::map<std::string, std::string> values;
        display::WaitUntil(
            [&] {
                values = Values();
                return values["作業内容"].find("line two") != std::string::npos;
            },
            10000);
        EXPECT_NE(values["作業内容"].find("line one"), std::string::npos) << values["作業内容"];
        EXPECT_NE(values["作業内容"].find("line two"), std::string::npos) << values["作業内容"];
        EXPECT_EQ(values["工事名"], "");
    });
}

}  // namespace

namespace {

// Ctrl+Z in the text bar takes back what was typed there, as the editor's
// own undo does: 工事名 holds "99"; a click on it, "7" typed after it and
// Ctrl+Z leave "99" in the editor, so "5" and Enter put "995" into the item.
// On both roads, whose frames both carry the key.
class TextBarUndo : public OnScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(TextBarUndo, CtrlZTakesBackWhatWasTypedInTheTextBar) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    Drive([&] {
        ClickItem("工事名");
        X().Type("99");
        X().Key("Return");
        ASSERT_TRUE(ValueComes("工事名", "99")) << Values()["工事名"];
        // Another item first, so that 工事名 is taken up afresh with its value.
        ClickItem("日付");
        ClickItem("工事名");
        X().Key("End");
        X().Type("7");
        X().Key("z", {"Control_L"});
        X().Type("5");
        X().Key("Return");
        EXPECT_TRUE(ValueComes("工事名", "995")) << Values()["工事名"];
    });
}

INSTANTIATE_TEST_SUITE_P(Roads, TextBarUndo, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Address" : "File"); });

}  // namespace
