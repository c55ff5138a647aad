// The mouse resting on the window's buttons, as a person finds out what a
// button does: every button shows its tip, and the program runs on with
// the edits made before.
#include "testing/display/on_screen.h"

namespace {

class RestingMouse : public OnScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(RestingMouse, EveryButtonShowsItsTipAndTheWindowKeepsItsEdits) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    Drive([&] {
        ClickItem("工事名");
        X().Type("abc");
        X().Key("Return");
        Rest(200);
        const std::vector<Button> buttons = Buttons();
        ASSERT_GT(buttons.size(), 10u);
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.tip);
            EXPECT_FALSE(b.tip.empty()) << "a button without a tip at " << b.centre.x() << "," << b.centre.y();
            X().MoveTo(b.centre.x(), b.centre.y());
            const bool shown = display::WaitUntil([&] { return !b.tip.empty() && ShownTip() == b.tip; }, 2500);
            EXPECT_TRUE(shown) << "the tip shown: \"" << ShownTip() << "\"";
            ASSERT_TRUE(FrameAlive()) << "the window went";
        }
        X().MoveTo(OnPage(20, 20).x(), OnPage(20, 20).y());
        Rest(300);
        EXPECT_TRUE(FrameAlive());
        EXPECT_EQ(Values()["工事名"], "abc");
    });
}

INSTANTIATE_TEST_SUITE_P(Roads, RestingMouse, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Address" : "File"; });

}  // namespace
