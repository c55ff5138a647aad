// The mouse resting on the window's buttons, as a person finds out what a
// button does: every button shows its tip, and the program runs on with
// the edits made before.
#include "testing/display/on_screen.h"

namespace {

// The tip each button of the main window's bars shows, by its command: the
// short name its hint gives.
constexpr struct {
    int command;
    const char* tip;
} kTips[] = {
    {32811, "名前を付けて保存"},
    {1000, "印刷"},
    {32794, "メール送信"},
    {1003, "前ページ"},
    {32816, "ページ指定"},
    {1004, "次ページ"},
    {1005, "等倍表示"},
    {1006, "全体表示"},
    {1007, "拡大"},
    {32777, "縮小"},
    {1009, "記入欄強調"},
    {32819, "日付入力"},
    {1018, "ポルナ"},
    {32778, "更新"},
    {57664, "バージョン情報"},
    {1013, "押印"},
    {1016, "認"},
    {1014, "Fenra 登録"},
    {1015, "Fenra 呼出"},
    {32826, "項目記入"},
    {32828, "DB選択"},
    {32829, "環境設定"},
    {57635, "切り取り"},
    {57634, "コピー"},
    {57637, "貼り付け"},
    {32789, "選択"},
    {32792, "拡大縮小"},
    {32790, "線"},
    {32791, "矩形"},
    {32802, "円"},
    {32793, "テキスト"},
    {32796, "線設定"},
    {32797, "面設定"},
    {32798, "文字設定"},
    {32799, "入力項目設定"},
    {32800, "図形入力項目設定"},
    {32814, "押印設定"},
    // The bar's spare buttons, which do nothing, have no name to show.
    {32832, ""},
};

const char* ExpectedTip(int command) {
    for (const auto& t : kTips)
        if (t.command == command) return t.tip;
    return nullptr;
}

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
            SCOPED_TRACE("command " + std::to_string(b.command) + ", tip \"" + b.tip + "\"");
            const char* expected = ExpectedTip(b.command);
            if (!expected) {
                ADD_FAILURE() << "a button nobody expects at " << b.centre.x() << "," << b.centre.y();
                continue;
            }
            EXPECT_EQ(b.tip, expected);
            X().MoveTo(b.centre.x(), b.centre.y());
            const bool shown = display::WaitUntil([&] { return ShownTip() == expected; }, 2500);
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
