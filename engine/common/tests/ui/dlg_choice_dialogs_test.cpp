// The choice dialogs run by the dialog driver: text choices joined with a
// separator, figure choices with "(なし)", and the value written back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/common/ui/choice_dialogs.h"
#include "engine/common/ui/choice_list.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "platform/cp932.h"
#include "platform/ui/user_input.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogRecord;

// RunSelectDialog opens one of these two dialogs depending on the title: a title that starts with
// 図＝ leads to kFigure, the other titles used here to kSelect.
constexpr int kSelect = 2014, kFigure = 2600;
// The list has the same id in both dialogs, so a script can pick from it without knowing which one
// is open. The other controls are used here with kSelect.
constexpr int kList = 401, kAdd = 201, kAddStart = 202, kClear = 203, kResult = 301, kSeparator = 701;

// The caller's value buffer.
struct Value {
    // Copies the terminating zero as well, so s must be shorter than the buffer; nothing checks
    // this.
    explicit Value(const std::string& s) { std::memcpy(buf, s.c_str(), s.size() + 1); }
    std::string Str() const { return buf; }
    // Passed to RunSelectDialog without a length, so it needs the full agreed size: the longest
    // results below fill 2048 bytes plus the terminator.
    char buf[kChoiceValueBufferSize];
};

// Sends the OK command straight to the dialog instead of pressing the button, which is disabled
// while there is neither a result nor a selected choice. This reaches the handler for that state.
void SendOk(qrx::Dialog& d) { qrx::SendCommand(d.Handle(), qrx::IDOK, qrx::BN_CLICKED, d.ItemHandle(qrx::IDOK)); }

class ChoiceDialogTest : public DlgTest {};

// Choices arrive as one string divided by the byte 02. The literals are split after \x02 because a
// hex escape takes in all hex digits that follow: "\x02b" would be the single byte 2B.
TEST_F(ChoiceDialogTest, TextChoicesAreJoinedWithTheSeparator) {
    DialogDriver driver;
    // Starts as true, so the check for a disabled owner also fails if the step that reads the
    // state never ran.
    bool ownerEnabled = true;
    driver.When(kSelect)
        .Do([&](qrx::Dialog&) { ownerEnabled = qrx::IsWindowEnabled(Owner()); })
        .Pick(kList, 0)
        .Press(kAdd)
        .Pick(kList, 2)
        .Press(kAdd)
        .Snapshot()
        .Press(qrx::IDOK);
    Value v("b");
    EXPECT_TRUE(RunSelectDialog(Owner(), SJ("品名").c_str(),
                                "a\x02"
                                "b\x02"
                                "c",
                                v.buf, 0, SJ("，").c_str()));
    // Adding entry 0 gives "a" and adding entry 2 gives "a，c". The earlier value "b" was only
    // preselected and is replaced, not extended.
    EXPECT_EQ(v.Str(), SJ("a，c"));
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(qrx::IsWindowEnabled(Owner()));

    // One record comes from the opening and one from Snapshot; pressing OK adds none.
    ASSERT_EQ(driver.Records().size(), 2u);
    const DialogRecord& open = driver.Records()[0];
    EXPECT_EQ(open.caption, "QrxView : " + SJ("選択記入 (品名)"));
    EXPECT_EQ(open.items.at(kList), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(open.selections.at(kList), 1);  // the current value
    // Ten entries means the fixed separators alone. The caller's "，" is one of them, at index 2,
    // so no entry for an own separator is added.
    ASSERT_EQ(open.items.at(kSeparator).size(), 10u);
    EXPECT_EQ(open.items.at(kSeparator)[0], SJ("(区切り文字なし)"));
    EXPECT_EQ(open.items.at(kSeparator)[9], SJ("ﾏｲﾅｽ(－)"));
    EXPECT_EQ(open.selections.at(kSeparator), 2);
    EXPECT_EQ(open.texts.at(kResult), "");
    EXPECT_TRUE(open.enabled.at(kAdd));
    EXPECT_TRUE(open.enabled.at(kAddStart));
    // Clear depends on the result, which is still empty. OK is already on because "b" is selected
    // and could be taken as it is.
    EXPECT_FALSE(open.enabled.at(kClear));
    EXPECT_TRUE(open.enabled.at(qrx::IDOK));
    EXPECT_FALSE(open.visible.at(qrx::IDHELP));

    const DialogRecord& joined = driver.Records()[1];
    EXPECT_EQ(joined.texts.at(kResult), SJ("a，c"));
    EXPECT_TRUE(joined.enabled.at(kClear));
}

// A caller's separator that equals a fixed one selects that entry; any other is added as an
// eleventh entry at index 10 and selected. A line break used as separator, whether CR LF or LF CR,
// ends up as the single byte 1F in the stored value.
TEST_F(ChoiceDialogTest, SeparatorsOfTheCallerAndOfTheCombo) {
    const struct {
        const char* name;
        std::string separator;
        int pickSeparator;  // -1: keep the caller's
        // Entry selected on opening, which reflects the caller's separator and not the later pick.
        int shownIndex;
        size_t comboCount;
        std::string stored;
    } cases[] = {
        {"line break of the caller", "\r\n", -1, 7, 10,
         "a\x1F"
         "b"},
        {"LF CR becomes the item's own", "\n\r", -1, 10, 11,
         "a\x1F"
         "b"},
        {"own separator of letters", "--", -1, 10, 11, "a--b"},
        {"empty separator", "", -1, 0, 10, "ab"},
        {"line break chosen in the combo", SJ("，"), 7, 2, 10,
         "a\x1F"
         "b"},
        {"slash chosen in the combo", "\n\r", 4, 10, 11, SJ("a／b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver driver;
        auto& s = driver.When(kSelect);
        // The separator has to be chosen before the second choice is added, since that is when it
        // goes into the result.
        if (c.pickSeparator >= 0) s.Pick(kSeparator, c.pickSeparator);
        s.Pick(kList, 0).Press(kAdd).Pick(kList, 1).Press(kAdd).Press(qrx::IDOK);
        Value v("");
        EXPECT_TRUE(RunSelectDialog(Owner(), "x",
                                    "a\x02"
                                    "b",
                                    v.buf, 0, c.separator.c_str()));
        EXPECT_EQ(v.Str(), c.stored);
        ASSERT_FALSE(driver.Records().empty());
        // For "line break chosen in the combo" this is 2, the caller's "，", although the script
        // then picks 7 and the stored value has a line break.
        EXPECT_EQ(driver.Records()[0].selections.at(kSeparator), c.shownIndex);
        EXPECT_EQ(driver.Records()[0].items.at(kSeparator).size(), c.comboCount);
        // Index 10 exists only when the separator was added as an own one, so its label is looked
        // up in those cases alone.
        if (c.comboCount == 11) {
            EXPECT_EQ(driver.Records()[0].items.at(kSeparator)[10], SJ("専用区切り文字"));
        }
        EXPECT_TRUE(driver.Errors().empty());
    }
}

TEST_F(ChoiceDialogTest, StartValueClearAndTheButtonRules) {
    DialogDriver driver;
    // The order shows each button rule in turn: the start value fills the result, Clear empties it
    // and drops the selection, and after that the result is built again from the start value and a
    // choice.
    driver.When(kSelect)
        .Press(kAddStart)
        .Snapshot()  // 1: the start value in the result
        .Press(kClear)
        .Snapshot()  // 2: cleared, no choice selected
        .Press(kAddStart)
        .Pick(kList, 1)
        .Press(kAdd)
        .Press(qrx::IDOK);
    Value v("p\x1Fq");  // a two-line value that is not among the choices
    EXPECT_TRUE(RunSelectDialog(Owner(), "",
                                "a\x02"
                                "b",
                                v.buf, 0, "\r\n"));
    // In the dialog the result is p, CR LF, q, CR LF, b. Storing packs both the break inside the
    // start value and the separator to 1F, which leaves five bytes.
    EXPECT_EQ(v.Str(),
              "p\x1Fq\x1F"
              "b");
    EXPECT_TRUE(driver.Errors().empty()) << driver.Errors().front();
    ASSERT_EQ(driver.Records().size(), 3u);
    const DialogRecord& open = driver.Records()[0];
    EXPECT_EQ(open.caption, "QrxView : " + SJ("選択記入"));
    // The value matches no choice, so nothing is selected. With no selection and an empty result,
    // Add, OK and Clear are off; the start value can still be added.
    EXPECT_EQ(open.selections.at(kList), -1);
    EXPECT_FALSE(open.enabled.at(kAdd));
    EXPECT_FALSE(open.enabled.at(qrx::IDOK));
    EXPECT_FALSE(open.enabled.at(kClear));
    EXPECT_TRUE(open.enabled.at(kAddStart));
    // The edit field shows the stored 1F as CR LF.
    EXPECT_EQ(driver.Records()[1].texts.at(kResult), "p\r\nq");
    EXPECT_TRUE(driver.Records()[1].enabled.at(qrx::IDOK));
    EXPECT_TRUE(driver.Records()[1].enabled.at(kClear));
    EXPECT_EQ(driver.Records()[2].texts.at(kResult), "");
    // Clear must also drop the list selection, or OK would stay on here and take the selected
    // choice.
    EXPECT_FALSE(driver.Records()[2].enabled.at(qrx::IDOK));
    EXPECT_FALSE(driver.Records()[2].enabled.at(kClear));

    // Without a start value its button is off.
    DialogDriver again;
    again.When(kSelect).Press(qrx::IDCANCEL);
    Value empty("");
    // Cancel makes the call return false.
    EXPECT_FALSE(RunSelectDialog(Owner(), "", "a", empty.buf, 0, ""));
    EXPECT_FALSE(again.Records()[0].enabled.at(kAddStart));
}

// With an empty result OK falls back to the selected choice, and with no selection to an empty
// value. That last case still returns true and overwrites "zz", unlike a cancel.
TEST_F(ChoiceDialogTest, OkWithoutResultTakesTheSelectedChoiceOrNothing) {
    const struct {
        const char* name;
        std::string before;
        // A function instead of fixed steps, because the double click closes the dialog by itself
        // and the last case needs the direct OK command.
        std::function<void(qrx::testing::DialogScript&)> script;
        std::string after;
    } cases[] = {
        {"selected choice with a line", "", [](auto& s) { s.Pick(kList, 1).Press(qrx::IDOK); }, "x\x1Fy"},
        {"double click", "",
         [](auto& s) { s.Do([](qrx::Dialog& d) { qrx::sim::DoubleClickItem(d.ItemHandle(kList), 0); }); }, "a"},
        {"no choice, empty result", "zz", [](auto& s) { s.Do(SendOk); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver driver;
        c.script(driver.When(kSelect));
        Value v(c.before);
        // The second choice has its line break written as %n, which is stored as 1F: "x%ny"
        // becomes x, 1F, y.
        EXPECT_TRUE(RunSelectDialog(Owner(), "t", "a\x02x%ny", v.buf, 0, ""));
        EXPECT_EQ(v.Str(), c.after);
        EXPECT_TRUE(driver.Errors().empty());
    }
}

// A choice other than the current value is selected before leaving. If cancel stored it, "b" would
// turn into "a" in the text dialog and into an empty value in the figure dialog, whose entry 0 is
// "(なし)".
TEST_F(ChoiceDialogTest, CancelLeavesTheValueInBothDialogs) {
    for (const char* title : {"t", "\x90\x7d\x81\x81t"}) {  // 図＝t
        for (bool escape : {false, true}) {
            DialogDriver driver;
            // The first byte of the title tells which dialog will open: "t" for the text choices,
            // the lead byte of 図 for the figures.
            auto& s = driver.When(title[0] == 't' ? kSelect : kFigure).Pick(kList, 0);
            if (escape)
                s.Key(qrx::VK_ESCAPE);
            else
                s.Press(qrx::IDCANCEL);
            Value v("b");
            // Closing by Esc and by the cancel button have to give the same false result.
            EXPECT_FALSE(RunSelectDialog(Owner(), title,
                                         "a\x02"
                                         "b",
                                         v.buf, 0, ""));
            EXPECT_EQ(v.Str(), "b");
            EXPECT_TRUE(qrx::IsWindowEnabled(Owner()));
            EXPECT_EQ(driver.Records().size(), 1u);
        }
    }
}

TEST_F(ChoiceDialogTest, LongResultsAreCutAtACharacterBoundary) {
    // 1500 characters of two bytes each. Looking at a single byte cannot tell whether it starts or
    // ends a character, so a correct cut has to count from the start of the text.
    std::string kana;
    for (int i = 0; i < 1500; ++i) kana += "\x82\x9F";  // ぁ: trail byte in the lead range
    // The limit is 2048 bytes. The kana text has a character end exactly there, after 1024
    // characters. With the "x" in front the characters start at odd offsets, one of them at 2047;
    // its second byte would be the 2049th, so the whole character is dropped and 2047 bytes
    // remain.
    const struct {
        const char* name;
        std::string choice;
        size_t stored;
    } cases[] = {
        {"3000 single bytes", std::string(3000, 'a'), 2048},
        {"double-byte characters ending at 2048", kana, 2048},
        {"a double-byte character across 2048", "x" + kana, 2047},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* title : {"t", "\x90\x7d\x81\x81"}) {
            DialogDriver driver;
            // The figure list has "(なし)" at index 0, so its first real choice is at index 1.
            driver.When(title[0] == 't' ? kSelect : kFigure).Pick(kList, title[0] == 't' ? 0 : 1).Press(qrx::IDOK);
            Value v("");
            EXPECT_TRUE(RunSelectDialog(Owner(), title, c.choice.c_str(), v.buf, 0, ""));
            EXPECT_EQ(v.Str().size(), c.stored);
            // The stored value must be an unchanged beginning of the choice, not merely have the
            // right length.
            EXPECT_EQ(v.Str(), c.choice.substr(0, c.stored));
        }
    }
}

TEST_F(ChoiceDialogTest, FigureChoicesOfferNone) {
    const std::string title = SJ("図＝部品");
    DialogDriver driver;
    driver.When(kFigure).Pick(kList, 0).Press(qrx::IDOK);
    Value v("b");
    EXPECT_TRUE(RunSelectDialog(Owner(), title.c_str(),
                                "a\x02"
                                "b",
                                v.buf, 0, ""));
    // "(なし)" is stored as an empty value, not as its label, and replaces the "b".
    EXPECT_EQ(v.Str(), "");
    ASSERT_EQ(driver.Records().size(), 1u);
    const DialogRecord& open = driver.Records()[0];
    EXPECT_EQ(open.caption, "QrxView : " + SJ("図形選択 (図＝部品)"));
    EXPECT_EQ(open.items.at(kList), (std::vector<std::string>{SJ("(なし)"), "a", "b"}));
    // Positions are one higher than in the caller's list because of "(なし)": "b" is its second
    // choice and sits at index 2.
    EXPECT_EQ(open.selections.at(kList), 2);
    EXPECT_FALSE(open.visible.at(qrx::IDHELP));

    // The figure dialog has a selection in all these cases: a value that is not found, or an empty
    // one, falls back to entry 0. OK then stores an empty value, so "zz" is lost even though
    // nothing was picked.
    const struct {
        const char* name;
        std::string before;
        // Index on opening, counted with "(なし)" as 0.
        int selected;
        std::function<void(qrx::testing::DialogScript&)> script;
        std::string after;
    } cases[] = {
        {"unknown value shows none", "zz", 0, [](auto& s) { s.Press(qrx::IDOK); }, ""},
        {"double click takes a choice", "", 0,
         [](auto& s) { s.Do([](qrx::Dialog& d) { qrx::sim::DoubleClickItem(d.ItemHandle(kList), 1); }); }, "a"},
        {"a line break of the choice is stored", "", 0, [](auto& s) { s.Pick(kList, 3).Press(qrx::IDOK); },
         "c\x1F"
         "d"},
        {"the value with CR LF is found", "c\r\nd", 3, [](auto& s) { s.Press(qrx::IDOK); },
         "c\x1F"
         "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDriver d2;
        c.script(d2.When(kFigure));
        Value val(c.before);
        // The third choice contains a real CR LF. It is stored with 1F, and a value that still has
        // CR LF finds it too, at index 3.
        EXPECT_TRUE(RunSelectDialog(Owner(), SJ("図＝").c_str(),
                                    "a\x02"
                                    "b\x02"
                                    "c\r\nd",
                                    val.buf, 0, ""));
        EXPECT_EQ(val.Str(), c.after);
        EXPECT_EQ(d2.Records()[0].caption, "QrxView : " + SJ("図形選択 (図＝)"));
        EXPECT_EQ(d2.Records()[0].selections.at(kList), c.selected);
    }
}

TEST_F(ChoiceDialogTest, FigureValueInStoredFormIsPreselected) {
    DialogDriver driver;
    // Nothing is picked, so the value written back can come only from the preselection. If that
    // failed, OK would store an empty value.
    driver.When(kFigure).Press(qrx::IDOK);
    Value v(
        "c\x1F"
        "d");
    EXPECT_TRUE(RunSelectDialog(Owner(), SJ("図＝").c_str(),
                                "a\x02"
                                "c\r\nd",
                                v.buf, 0, ""));
    // The stored form has 1F where the choice has CR LF, so both must be brought to one form
    // before comparing. The choice is second in the caller's list and follows "(なし)", hence index
    // 2.
    EXPECT_EQ(driver.Records()[0].selections.at(kList), 2);
    EXPECT_EQ(v.Str(),
              "c\x1F"
              "d");
}

}  // namespace
