/*
 * Checks the dialog that shows a seal's details, by building a list of one seal, opening the
 * dialog through ShowInfo and reading what a scripted driver recorded of it. The driver is set up
 * before ShowInfo, since it has to answer while the dialog is open. Afterwards its records give
 * the caption, texts and visibility of the controls, and no record means that no dialog appeared.
 */
#include <gtest/gtest.h>

#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/ui/messages.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

class SealInfo : public qrx::testing::QrxTest {};

XHan Seal(const char* uid, const char* ptime, int kind) {
    XHan h;
    h.UID = uid;
    h.NAME = SJ("山田太郎");
    h.CMNT1 = SJ("工務部");
    h.CMNT2 = SJ("課長");
    h.PTIME = ptime;
    h.HKIND = kind;
    return h;
}

TEST_F(SealInfo, ShowsTheEntryReadOnlyAndChangesNothing) {
    struct Case { const char* ptime; int kind; const char* kindText; bool timeShown; } cases[] = {
        {"2024/05/01 12:00:00", SEAL_APPROVAL, "承認印", true},
        {"", SEAL_CONFIRMATION, "確認印", false},
    };
    for (const auto& c : cases) {
        XHanAry list;
        list.entries.push_back(Seal("U001", c.ptime, c.kind));
        const std::vector<XHan> before = list.entries;
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        // Typing into the user ID field and pressing OK tries the path on which an edit would be
        // taken over.
        driver.When(2043).Type(101, "CHANGED").Press(qrx::IDOK);
        list.ShowInfo(0, 0);
        ASSERT_EQ(driver.Records().size(), 1u) << c.ptime;
        const auto& r = driver.Records()[0];
        EXPECT_EQ(r.caption, SJ("はんこ情報"));
        EXPECT_EQ(r.texts.at(101), "U001");
        EXPECT_EQ(r.texts.at(102), SJ("山田太郎"));
        EXPECT_EQ(r.texts.at(103), SJ("工務部"));
        EXPECT_EQ(r.texts.at(104), SJ("課長"));
        EXPECT_EQ(r.texts.at(106), SJ(c.kindText));
        // Without a seal time, controls 105 and 901 are hidden together.
        EXPECT_EQ(r.visible.at(105), c.timeShown);
        EXPECT_EQ(r.visible.at(901), c.timeShown);
        if (c.timeShown) {
            EXPECT_EQ(r.texts.at(105), c.ptime);
        }
        // The fields are read-only: typing changed neither the dialog nor the entry.
        EXPECT_EQ(list.entries[0].UID, before[0].UID);
    }
}

TEST_F(SealInfo, AnIndexOutsideTheListShowsNothing) {
    XHanAry list;
    list.entries.push_back(Seal("U001", "", SEAL_APPROVAL));
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    // With one entry, 1 is the first index past the end and -1 lies before the start.
    list.ShowInfo(0, 1);
    list.ShowInfo(0, -1);
    EXPECT_TRUE(driver.Records().empty());
}

}  // namespace
