// The tool bar's 日付入力 on the item the keys made current: 工事名 clicked,
// then Tab or the down arrow to 日付, then the button: 日付選択 opens for 日付
// and its OK puts the date into 日付, not into 工事名.
#include <ostream>

#include "testing/display/on_screen.h"

namespace {

struct KeyCase {
    const char* id;
    const char* key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.id; }

class DateButtonAfterKeys : public OnScreen, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DateButtonAfterKeys, OpensTheDateChoiceForTheItemReached) {
    const KeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        const display::XWin frame = FrameWindow();
        ClickItem("工事名");
        X().Key(c.key);
        Rest(300);
        const QPoint button = ButtonTipped("日付入力");
        X().MoveTo(button.x(), button.y());
        X().Click();
        display::XWin dialog = 0;
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                dialog = TopWindow();
                return Held() && dialog && dialog != frame;
            },
            5000))
            << "日付入力 opened nothing";
        EXPECT_EQ(X().Name(dialog), "日付選択（日付）");
        X().Key("Return");
        ASSERT_TRUE(display::WaitUntil([&] { return !Held(); }, 3000)) << "the date choice stays up";
        std::map<std::string, std::string> values;
        EXPECT_TRUE(display::WaitUntil(
            [&] {
                values = Values();
                return !values["日付"].empty();
            },
            10000))
            << "no date went into 日付";
        EXPECT_EQ(values["工事名"], "");
    });
}

const KeyCase kKeys[] = {
    {"Tab", "Tab"},
    {"Down", "Down"},
};

INSTANTIATE_TEST_SUITE_P(Each, DateButtonAfterKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
