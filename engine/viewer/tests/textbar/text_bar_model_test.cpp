/*
 * Checks the text bar's plain functions by value alone, with no window: each test feeds in numbers
 * or strings and compares what comes back. Results are returned, except that NormalizeDateValue
 * rewrites the string it is given. Lengths are counted in bytes, and a line break takes two of
 * them in the editor, which is why the cutting of long text needs its own cases. The tests share
 * no state and may run in any order.
 */
#include "engine/viewer/textbar/text_bar_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"

namespace {

TEST(TextBarPageIndicator, BlanksFollowTheWidthsOfBothNumbers) {
    struct Case {
        int n, m;
        const char* text;
    };
    // A total of 0 or 1 gives "--1--" whatever the page, even for 5 of 0. Otherwise a one-digit
    // number gets a blank beside the bar, so 3 of 12 is "3 |12" and the text stays five bytes
    // wide.
    const Case cases[] = {
        {1, 1, "--1--"},  {0, 1, "--1--"},  {5, 0, "--1--"},   {0, 2, "0 | 2"},   {9, 9, "9 | 9"},
        {3, 12, "3 |12"}, {9, 10, "9 |10"}, {12, 12, "12|12"}, {10, 10, "10|10"}, {12, 5, "12| 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPageIndicator(c.n, c.m), c.text) << c.n << "," << c.m;
}

TEST(TextBarLabel, ItemElementAndRow) {
    EXPECT_EQ(TextBarLabel("Item", "", 4), "Item");
    EXPECT_EQ(TextBarLabel("Item", nullptr, 4), "Item");
    // Rows count from 0 but show from 1, so 11 reads as 12; with no element name the row is left
    // out too.
    EXPECT_EQ(TextBarLabel("Item", "Col", 0), "Item:Col(1)");
    EXPECT_EQ(TextBarLabel("Item", "Col", 11), "Item:Col(12)");
    EXPECT_EQ(TextBarLabel(nullptr, "Col", 3), qrx::SJ("テキスト"));
}

TEST(TextBarEditorText, LineBreaksShowAsThePairAndLongValuesAreCutWhole) {
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(TextBarEditorText("a\x1F"
                                "b"),
              "a\x84\xAD"
              "b");
    // Every break doubles: 3000 bytes of breaks would be 6000 in the editor.
    const std::string many(3000, '\x1F');
    const std::string shown = TextBarEditorText(many);
    EXPECT_LE(shown.size(), size_t(kTextBarEditorLimit - 1));
    EXPECT_EQ(shown.size() % 2, 0u) << "a pair was split";
    EXPECT_EQ(shown.substr(shown.size() - 2), "\x84\xAD");
    // One single byte first moves every pair: the last one must not be half kept.
    const std::string odd = TextBarEditorText("x" + many);
    // Whatever the parity of the limit, either this odd run or the even one above would end in
    // half a pair if the cut counted bytes alone.
    EXPECT_LE(odd.size(), size_t(kTextBarEditorLimit - 1));
    EXPECT_EQ(odd.size() % 2, 1u);
    EXPECT_EQ(odd.substr(odd.size() - 2), "\x84\xAD");
    const std::string plain(5000, 'a');
    EXPECT_EQ(TextBarEditorText(plain).size(), size_t(kTextBarEditorLimit - 1));
}

TEST(TextBarDateValue, DateFormatsAreWrittenInFullOthersKeptAsTyped) {
    struct Case {
        const char* format;
        const char* typed;
        const char* stored;
    };
    // Only the formats that begin with 3 rewrite the value here, padding month and day to two
    // digits; text that is no date stays as typed.
    const Case cases[] = {
        {"3", "2020/3/4", "2020/03/04"}, {"3YMD", "2020.3.4", "2020/03/04"}, {"3", "not a date", "not a date"},
        {"1", "2020/3/4", "2020/3/4"},   {"", "2020/3/4", "2020/3/4"},
    };
    for (const Case& c : cases) {
        std::string target = c.typed;
        NormalizeDateValue(target, c.format);
        EXPECT_EQ(target, c.stored) << c.format << " " << c.typed;
    }
}

TEST(TextBarLayout, SizesAndEditorPlaceFollowBoxesAndSealLock) {
    const TextBarSizes s = ComputeTextBarSizes(20);
    EXPECT_EQ(s.boxWidth, 14);   // (40 + 2) / 3
    EXPECT_EQ(s.pageWidth, 70);  // 7 * 20 / 2
    EXPECT_EQ(ComputeTextBarSizes(21).pageWidth, 73);
    struct Case {
        unsigned flags;
        int seal;
        int editorX;
    };
    // The editor starts at 30 + 70 + 5 = 105, and each box shown moves it 14 to the right.
    // Read-only or a seal lock other than 0, negative included, drops both boxes, so the editor
    // falls back to 105.
    const Case cases[] = {
        {0, 0, 30 + 70 + 5},
        {kTextBarShowChoiceBox, 0, 105 + 14},
        {kTextBarShowChoiceBox | kTextBarShowDatabaseBox, 0, 105 + 28},
        {kTextBarShowDatabaseBox, 0, 105 + 14},
        {kTextBarShowChoiceBox | kTextBarShowDatabaseBox | kTextBarReadOnly, 0, 105},
        {kTextBarShowChoiceBox | kTextBarShowDatabaseBox, 1, 105},
        {kTextBarShowChoiceBox | kTextBarShowDatabaseBox, -1, 105},
    };
    for (const Case& c : cases) {
        const TextBarEditLayout l = ComputeTextBarEditLayout(s, 30, c.flags, c.seal, 500);
        EXPECT_EQ(l.labelWidth, 32);
        EXPECT_EQ(l.editorX, c.editorX) << c.flags << " " << c.seal;
        EXPECT_EQ(l.editorWidth, 500 - c.editorX);
    }
}

std::vector<int> Ids(const std::vector<AttachMenuItem>& items) {
    std::vector<int> ids;
    for (const AttachMenuItem& i : items) ids.push_back(i.id);
    return ids;
}

TEST(TextBarAttachMenu, ItemsByEditingSealLockAndEntries) {
    const std::vector<std::string> three{"Doc", "Plan", "Photo"};
    EXPECT_TRUE(BuildAttachMenuItems({}, true, 0, 0).empty());

    auto editing = BuildAttachMenuItems(three, true, 0, 1);
    // An entry's id is 7010 plus its index. The 7000 at the end needs more than one entry, as the
    // lone "Doc" below shows, and a seal lock of 1 removes both 7001 and 7000.
    EXPECT_EQ(Ids(editing), (std::vector<int>{7001, 7010, 0, 7011, 7012, 0, 7000}));
    EXPECT_EQ(editing[1].text, qrx::SJ("書類名 : ") + "Doc");
    EXPECT_TRUE(editing[1].greyed);
    EXPECT_EQ(editing[3].text, qrx::SJ("添付 1 : ") + "Plan");
    EXPECT_FALSE(editing[3].greyed);
    for (const AttachMenuItem& i : editing) EXPECT_FALSE(i.checked);

    EXPECT_EQ(Ids(BuildAttachMenuItems(three, true, 1, 0)), (std::vector<int>{7010, 0, 7011, 7012}));
    EXPECT_EQ(Ids(BuildAttachMenuItems({"Doc"}, true, 0, 0)), (std::vector<int>{7001, 7010}));

    // Without editing the titles stand bare and the last argument, 2, picks the checked entry;
    // while editing nothing is checked.
    auto viewing = BuildAttachMenuItems(three, false, 0, 2);
    EXPECT_EQ(Ids(viewing), (std::vector<int>{7010, 7011, 7012}));
    EXPECT_EQ(viewing[0].text, "Doc");
    EXPECT_FALSE(viewing[0].checked);
    EXPECT_TRUE(viewing[2].checked);
    EXPECT_FALSE(viewing[0].greyed);
}

TEST(TextBarAttachMenu, MoreThanThirtyEntriesAreAllListed) {
    std::vector<std::string> titles(35, "t");
    const auto items = BuildAttachMenuItems(titles, false, 0, 0);
    ASSERT_EQ(items.size(), 35u);
    EXPECT_EQ(items.back().id, CM_TEXTBAR_SELECT_FIRST + 34);
}

TEST(TextBarAttachTab, TextByEntryCount) {
    EXPECT_EQ(AttachTabText(0), qrx::SJ("添付 0"));
    // The document itself is not counted, so 13 entries read as 12, and 0 does not fall to -1.
    EXPECT_EQ(AttachTabText(1), qrx::SJ("添付 0"));
    EXPECT_EQ(AttachTabText(3), qrx::SJ("添付 2"));
    EXPECT_EQ(AttachTabText(13), qrx::SJ("添付12"));
}

}  // namespace
