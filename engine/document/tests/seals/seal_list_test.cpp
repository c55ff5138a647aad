// Placing, finding, deleting and merging seals; the document's seal options.
#include <gtest/gtest.h>

#include <climits>

#include "engine/common/env/applog.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::MessageBoxRecorder;

// Each test starts from the same clean state and drives one XHanAry, list_, whose user fields
// describe "Yamada Taro". Seal options, the free date text, the record's key values and the
// package state are shared by the whole process, so SetUp and TearDown both reset them. Most tests
// fill list_.entries directly with the helper Seal, and PlaceSeal is used where the user fields
// and the clock matter. In an entry, state 0 marks a seal placed now and state 1 one that came
// with the document.
class SealList : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageState();
        CurrentSealOptions() = SealOptions{};
        FreeDateText.clear();
        RecordKeyValues().clear();
        // The months of struct tm count from 0 and its years from 1900, so this is 7 May 2013,
        // 09:05:03 local time. With tm_isdst at -1, mktime works out daylight saving itself, which
        // keeps the hour at 9 in whatever zone the test runs.
        struct tm t = {};
        t.tm_year = 2013 - 1900;
        t.tm_mon = 4;
        t.tm_mday = 7;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 3;
        t.tm_isdst = -1;
        qrx::SetFixedTimeForTest(mktime(&t));
        list_.userId = "yamada";
        list_.userPix = "YA";
        list_.userName = "Yamada Taro";
        list_.userCmnt1 = "Sales";
        list_.userCmnt2 = "Chief";
        list_.userType = SEAL_WITH_DATE;
        list_.userKind = SEAL_CONFIRMATION;
    }
    void TearDown() override {
        CurrentSealOptions() = SealOptions{};
        FreeDateText.clear();
        RecordKeyValues().clear();
        ResetPackageState();
        SetEditingAllowedQuery(nullptr);
        QrxTest::TearDown();
    }
    // gtest builds a new fixture object for each test, so entries added in one test do not reach
    // the next.
    XHanAry list_;
};

// Builds an entry without going through PlaceSeal, so a test can choose its owner, page and state
// freely. HKIND keeps its default, which does not count as kind 1.
XHan Seal(const char* uid, int page, int x, int y, int type, uint8_t state) {
    XHan e;
    e.UID = uid;
    e.PIX = "P";
    e.PAGE = page;
    e.CPOSX = x;
    e.CPOSY = y;
    e.TYPE = type;
    e.state = state;
    // The outline is derived from the centre and the type, so it has to be computed after both are
    // set. A test that changes either one later must call this again if it needs the rectangle.
    e.ComputeRect();
    return e;
}

// The outline is centred on the seal's position and depends on size and shape. A medium oval
// reaches 180 to each side and 225 up and down, so a centre of (5000, 8000) gives (4820, 7775) -
// (5180, 8225). A square has its own measures for each size: the small one reaches 200 each way
// where the small oval reaches 130 and 150.
TEST_F(SealList, RectanglesBySizeAndShape) {
    struct Case {
        int type;
        qrx::Rect rect;
    };
    const Case cases[] = {
        {0, {4820, 7775, 5180, 8225}},  // medium oval
        {SEAL_SIZE_SMALL | SEAL_SQUARE, {4800, 7800, 5200, 8200}},
        {SEAL_SIZE_SMALL, {4870, 7850, 5130, 8150}},
        {SEAL_SIZE_LARGE, {4700, 7700, 5300, 8300}},
        {SEAL_SIZE_LARGE | SEAL_SQUARE, {4600, 7600, 5400, 8400}},
        {SEAL_SQUARE, {4700, 7700, 5300, 8300}},
        {3, {4820, 7775, 5180, 8225}},  // other sizes draw as medium
        {15 | SEAL_WITH_DATE, {4820, 7775, 5180, 8225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Seal("u", 0, 5000, 8000, c.type, 1).rect, c.rect);
    }
    // Halves round toward zero.
    EXPECT_EQ(Seal("u", 0, -1, -1, 0, 1).rect, (qrx::Rect{-181, -226, 179, 224}));
    // A default entry counts as one from the document, and its rectangle stays empty until
    // ComputeRect is called.
    XHan fresh;
    EXPECT_EQ(fresh.state, 1);
    EXPECT_EQ(fresh.rect, qrx::Rect{});
}

TEST_F(SealList, PlaceSealTakesTheUsersFieldsAndTheTime) {
    // The result is the index of the new entry, so the first seal answers 0 and the next ones 1
    // and 2.
    EXPECT_EQ(list_.PlaceSeal(3, 5000, 8000), 0);
    const XHan& e = list_.entries[0];
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.UID, "yamada");
    EXPECT_EQ(e.PIX, "YA");
    EXPECT_EQ(e.NAME, "Yamada Taro");
    EXPECT_EQ(e.CMNT1, "Sales");
    EXPECT_EQ(e.CMNT2, "Chief");
    EXPECT_EQ(e.TYPE, SEAL_WITH_DATE);
    EXPECT_EQ(e.HKIND, SEAL_CONFIRMATION);
    EXPECT_EQ(e.PAGE, 3);
    EXPECT_EQ(e.PTIME, "2013/05/07 09:05:03");
    EXPECT_EQ(e.rect, (qrx::Rect{4820, 7775, 5180, 8225}));

    // A free date text takes the place of the clock time. These 207 characters are compared with
    // their first kSealFreeDateMax, since the entry holds no more than that.
    FreeDateText = "H25.5.7" + std::string(200, ' ');
    EXPECT_EQ(list_.PlaceSeal(0, 0, 0), 1);
    EXPECT_EQ(list_.entries[1].PTIME, FreeDateText.substr(0, kSealFreeDateMax));
    // The free text is still set here, so the empty PTIME shows that userNoTime wins over it.
    list_.userNoTime = 1;
    EXPECT_EQ(list_.PlaceSeal(0, 0, 0), 2);
    EXPECT_EQ(list_.entries[2].PTIME, "");
}

// Later entries lie on top of earlier ones. Seal b covers (920, 875) - (1280, 1325), so (1050,
// 1050) is inside both a and b and answers 1, while (830, 800) is inside a alone and answers 0.
// The page must match as well, and -1 means that no seal was hit.
TEST_F(SealList, SealAtPointTakesTheTopmostAndLeavesEdgesOut) {
    list_.entries = {Seal("a", 0, 1000, 1000, 0, 1), Seal("b", 0, 1100, 1100, 0, 1), Seal("c", 1, 1000, 1000, 0, 1)};
    EXPECT_EQ(list_.SealAtPoint(0, 1050, 1050), 1);
    EXPECT_EQ(list_.SealAtPoint(0, 830, 800), 0);
    EXPECT_EQ(list_.SealAtPoint(1, 1000, 1000), 2);
    EXPECT_EQ(list_.SealAtPoint(2, 1000, 1000), -1);
    // a: (820, 775) - (1180, 1225)
    EXPECT_EQ(list_.SealAtPoint(0, 820, 775), 0);
    EXPECT_EQ(list_.SealAtPoint(0, 819, 900), -1);
    // Seal b also covers (1180, 900) and would answer for it, so a has to be alone before its
    // right edge can be tested.
    list_.entries.resize(1);
    EXPECT_EQ(list_.SealAtPoint(0, 1180, 900), -1);
    EXPECT_EQ(list_.SealAtPoint(0, 900, 1225), -1);
}

// The repaint area is larger than the outline. It adds 20 above and 120 below, and sideways it
// takes the wider of 320 from the centre and 20 beyond the outline. The medium oval therefore
// spans 4680 to 5320, while the large square, already 400 to each side, spans 4580 to 5420.
TEST_F(SealList, RepaintAreaCoversTheDateBox) {
    list_.entries = {Seal("oval", 0, 5000, 8000, 0, 1), Seal("sq", 0, 5000, 8000, SEAL_SIZE_SMALL | SEAL_SQUARE, 1),
                     Seal("big", 0, 5000, 8000, SEAL_SIZE_LARGE | SEAL_SQUARE, 1)};
    qrx::Rect r;
    ASSERT_TRUE(list_.GetSealRect(0, r));
    EXPECT_EQ(r, (qrx::Rect{4680, 7755, 5320, 8345}));
    ASSERT_TRUE(list_.GetSealRect(1, r));
    EXPECT_EQ(r, (qrx::Rect{4680, 7780, 5320, 8320}));
    ASSERT_TRUE(list_.GetSealRect(2, r));
    EXPECT_EQ(r, (qrx::Rect{4580, 7580, 5420, 8520}));
    // Index 3 is one past the last entry, and the call answers false for it.
    EXPECT_FALSE(list_.GetSealRect(3, r));
}

TEST_F(SealList, CentresFarOffThePageStayInRange) {
    // A document may carry any 32-bit centre; the outline and the repaint
    // area are held in range instead of overflowing.
    constexpr int kEdge = INT_MAX / 2;
    list_.entries = {Seal("hi", 0, INT_MAX - 100, INT_MAX, 0, 1), Seal("lo", 0, INT_MIN, INT_MIN + 50, 0, 1)};
    // Both the centre and its edges lie beyond the limit, so the outline shrinks to a single point
    // there.
    EXPECT_EQ(list_.entries[0].rect, (qrx::Rect{kEdge, kEdge, kEdge, kEdge}));
    EXPECT_EQ(list_.entries[1].rect, (qrx::Rect{-kEdge, -kEdge, -kEdge, -kEdge}));
    qrx::Rect r;
    ASSERT_TRUE(list_.GetSealRect(0, r));
    // The usual margins are added around the held centre. As the limit is half of INT_MAX, adding
    // 320 or 120 to it still fits in an int.
    EXPECT_EQ(r, (qrx::Rect{kEdge - 320, kEdge - 20, kEdge + 320, kEdge + 120}));
    ASSERT_TRUE(list_.GetSealRect(1, r));
    EXPECT_EQ(r, (qrx::Rect{-kEdge - 320, -kEdge - 20, -kEdge + 320, -kEdge + 120}));
}

// Two separate rules decide. Normally a seal placed now can be deleted whoever owns it, and one
// from the document cannot. With ownSealsOnly the state no longer matters and the ID must be the
// user's own, compared with case.
TEST_F(SealList, DeletionRules) {
    struct Case {
        const char* what;
        bool ownOnly;
        const char* uid;
        uint8_t state;
        bool removed;
        const char* message;
    };
    const Case cases[] = {
        {"placed now", false, "yamada", 0, true, nullptr},
        {"placed now by another", false, "suzuki", 0, true, nullptr},
        {"came with the document", false, "yamada", 1, false, "現在編集中のはんこ以外は削除できません"},
        {"own only, own placed now", true, "yamada", 0, true, nullptr},
        {"own only, own from the document", true, "yamada", 1, true, nullptr},
        {"own only, another's", true, "suzuki", 0, false, "はんこのＩＤが違うものは削除できません"},
        {"own only, ID differs in case", true, "YAMADA", 0, false, "はんこのＩＤが違うものは削除できません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case keeps the boxes of the previous case out of the count
        // below.
        MessageBoxRecorder boxes;
        CurrentSealOptions().ownSealsOnly = c.ownOnly;
        // The seal to delete sits between two others, so removing the wrong index would show in
        // the UID checked at index 1.
        list_.entries = {Seal("first", 0, 0, 0, 0, 0), Seal(c.uid, 0, 0, 0, 0, c.state), Seal("last", 0, 0, 0, 0, 0)};
        EXPECT_EQ(list_.DeleteSeal(42, 1), c.removed);
        if (c.removed) {
            EXPECT_EQ(list_.Count(), 2);
            EXPECT_EQ(list_.entries[1].UID, "last");
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            EXPECT_EQ(list_.Count(), 3);
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ(c.message));
            EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("はんこの削除"));
            EXPECT_EQ(boxes.Calls()[0].owner, 42u);
        }
    }
    // The last case leaves three entries, so index 9 is out of range and nothing is deleted.
    EXPECT_FALSE(list_.DeleteSeal(0, 9));
}

TEST_F(SealList, BlankEntriesForElectronicSeals) {
    // The number becomes the UID as eight upper-case hexadecimal digits, so 0xAB12 is stored as
    // "0000AB12". A TYPE of -1 is what tells a blank entry from a seal.
    list_.AddBlank(0xAB12, "record text");
    const XHan& b = list_.entries[0];
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.UID, "0000AB12");
    EXPECT_EQ(b.PIX, "SH4");
    EXPECT_EQ(b.CMNT1, "record text");
    EXPECT_EQ(b.TYPE, -1);
    EXPECT_EQ(b.PAGE, -1);
    EXPECT_EQ(b.HKIND, 0);
    EXPECT_EQ(b.rect, qrx::Rect{});
    // The page asked for equals the entry's own -1, yet a blank entry is not hit.
    EXPECT_EQ(list_.SealAtPoint(-1, 0, 0), -1);
    EXPECT_TRUE(list_.AnyEntryNotKind1());
    EXPECT_TRUE(list_.HasUnfixedEntries());

    // Removal needs the same ID, a TYPE of -1 and state 0. The next checks break the ID first and
    // then the state.
    EXPECT_FALSE(list_.RemoveBlankById(0xAB13));
    list_.entries[0].state = 1;
    EXPECT_FALSE(list_.RemoveBlankById(0xAB12));
    list_.entries[0].state = 0;
    // A seal whose ID looks like the picture's is not a blank entry.
    list_.entries.insert(list_.entries.begin(), Seal("0000AB12", 0, 0, 0, 0, 0));
    // The look-alike seal comes first in the list, so the search has to pass over it and go on to
    // the blank entry behind it.
    EXPECT_TRUE(list_.RemoveBlankById(0xAB12));
    ASSERT_EQ(list_.Count(), 1);
    EXPECT_EQ(list_.entries[0].TYPE, 0);
}

TEST_F(SealList, KindsAndFixing) {
    // An empty list answers false to both questions.
    EXPECT_FALSE(list_.AnyEntryNotKind1());
    EXPECT_FALSE(list_.HasUnfixedEntries());
    XHan c = Seal("a", 0, 0, 0, 0, 0);
    // Kind 1 and state 0 are independent: this entry raises no kind question but still counts as
    // unfixed until FixAll.
    c.HKIND = 1;
    list_.entries = {c};
    EXPECT_FALSE(list_.AnyEntryNotKind1());
    EXPECT_TRUE(list_.HasUnfixedEntries());
    list_.FixAll();
    EXPECT_FALSE(list_.HasUnfixedEntries());
    list_.entries.push_back(Seal("b", 0, 0, 0, 0, 1));
    EXPECT_TRUE(list_.AnyEntryNotKind1());
}

// Full-width and upper-case spellings of an ID count as the same user here, unlike in DeleteSeal,
// where "YAMADA" is not "yamada".
TEST_F(SealList, DeleteUserEntriesFoldsWidthAndCase) {
    list_.entries = {Seal("yamada", 0, 0, 0, 0, 1), Seal(qrx::SJ("ＹＡＭＡＤＡ").c_str(), 0, 0, 0, 0, 1),
                     Seal("suzuki", 0, 0, 0, 0, 1)};
    list_.AddBlank(1, "");
    // The blank entry gets a matching UID on purpose, so that its type alone can be what saves it.
    list_.entries.back().UID = "yamada";
    list_.DeleteUserEntries("Yamada");
    ASSERT_EQ(list_.Count(), 2);
    EXPECT_EQ(list_.entries[0].UID, "suzuki");
    EXPECT_EQ(list_.entries[1].TYPE, -1);  // blank entries stay

    // Without an ID, the server user of the header text.
    Package().ServerInfoText = "WQDUTYPE=1\r\nUID=suzuki\r\n";
    // The UID line of the server text gives "suzuki", whose seal goes and leaves the blank entry.
    list_.DeleteUserEntries(nullptr);
    EXPECT_EQ(list_.Count(), 1);
}

// An entry is refused when an equal one is already in the list. Moving the centre by one unit or
// changing the page is enough to make it a different seal. Blank entries are refused even when
// their UID is new.
TEST_F(SealList, AddIfAbsentMerges) {
    XHan a = Seal("a", 0, 10, 20, 0, 0);
    EXPECT_TRUE(list_.AddIfAbsent(a));
    EXPECT_FALSE(list_.AddIfAbsent(a));
    XHan moved = a;
    moved.CPOSX = 11;
    EXPECT_TRUE(list_.AddIfAbsent(moved));
    XHan other = a;
    other.PAGE = 1;
    EXPECT_TRUE(list_.AddIfAbsent(other));
    XHan blank;
    blank.TYPE = -1;
    blank.UID = "b";
    EXPECT_FALSE(list_.AddIfAbsent(blank));
    ASSERT_EQ(list_.Count(), 3);
    EXPECT_EQ(list_.entries[0].state, 0);  // copied as it was
}

TEST_F(SealList, StampKeyOfTheLibraryRecord) {
    list_.PlaceSeal(0, 100, 200);
    list_.entries.push_back(Seal("z", 1, 0, 0, 0, 0));
    list_.SaveToStampKey(true);
    std::string text;
    ASSERT_TRUE(RecordKeyValues().Find("stamp", text));
    // Passing true leaves the entry of "z" out of the saved text.
    EXPECT_EQ(text.find("UID=z"), std::string::npos);
    list_.SaveToStampKey(false);
    // The second save writes over the same key instead of adding another.
    EXPECT_EQ(RecordKeyValues().size(), 1u);

    XHanAry loaded;
    loaded.entries.push_back(Seal("old", 0, 0, 0, 0, 0));
    // Loading replaces what the list held, so "old" is gone. The entries come back with state 1
    // although they were saved with state 0.
    loaded.LoadFromStampKey(false);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.entries[0].UID, "yamada");
    EXPECT_EQ(loaded.entries[0].state, 1);
    loaded.LoadFromStampKey(true);
    EXPECT_EQ(loaded.Count(), 1);

    RecordKeyValues().clear();
    // Without the key the list is emptied, not left as it was.
    loaded.LoadFromStampKey(false);
    EXPECT_EQ(loaded.Count(), 0);
}

// Each row gives a header text and the options it must produce. "/SB" without a number means kind
// 1, and "/SB1 /SB3" ends as 3. For the lock, "/S1" gives 1, "/S2" gives 0 and no switch gives -1.
// "/SR" glued behind another character is not taken.
TEST_F(SealList, OptionsOfTheDocument) {
    struct Case {
        const char* text;
        SealOptions o;
    };
    auto opts = [](bool own, bool sq, int kind, bool direct, int size, int lock) {
        SealOptions o;
        o.ownSealsOnly = own;
        o.squareSeals = sq;
        o.kindPreset = kind;
        o.directSealing = direct;
        o.sizePreset = size;
        o.lockMode = lock;
        return o;
    };
    const Case cases[] = {
        {"", opts(false, false, 0, false, 0, -1)},
        {"WQDOPTION=\n", opts(false, false, 0, false, 0, -1)},
        {"WQDOPTION=/T/X\n", opts(true, false, 0, false, 0, -1)},
        {"WQDOPTION=/SR /SB2 /SD /SZ1 /S1\r\n", opts(false, true, 2, true, 1, 1)},
        {"WQDOPTION=/SB\n", opts(false, false, 1, false, 0, -1)},
        {"WQDOPTION=/SB1 /SB3\n", opts(false, false, 3, false, 0, -1)},
        {"WQDOPTION=/S2 /SZ2\n", opts(false, false, 0, false, 2, 0)},
        {"WQDOPTION=x/SR\n", opts(false, false, 0, false, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from options that are all switched on shows that loading puts back the default
        // for each switch the text lacks.
        CurrentSealOptions() = opts(true, true, 3, true, 2, 1);  // an earlier document's
        LoadSealOptions(c.text);
        const SealOptions& o = CurrentSealOptions();
        EXPECT_EQ(o.ownSealsOnly, c.o.ownSealsOnly);
        EXPECT_EQ(o.squareSeals, c.o.squareSeals);
        EXPECT_EQ(o.kindPreset, c.o.kindPreset);
        EXPECT_EQ(o.directSealing, c.o.directSealing);
        EXPECT_EQ(o.sizePreset, c.o.sizePreset);
        EXPECT_EQ(o.lockMode, c.o.lockMode);
    }
}

TEST_F(SealList, TheEnginesTwoLists) {
    EXPECT_EQ(&GetDocumentSealList(), &GetDocumentSealList());
    EXPECT_NE(&GetDocumentSealList(), &GetEditingSealList());
    GetDocumentSealList().entries.push_back(Seal("a", 0, 0, 0, 0, 1));
    GetEditingSealList().userId = "me";
    // The reset empties the document's list but leaves the editing list and its user alone.
    ResetPackageState();
    EXPECT_EQ(GetDocumentSealList().Count(), 0);
    EXPECT_EQ(GetEditingSealList().userId, "me");
    // As the reset does not clear this list, the test must do it, or "me" would still be there for
    // later tests in the process.
    GetEditingSealList() = XHanAry();
}

}  // namespace
