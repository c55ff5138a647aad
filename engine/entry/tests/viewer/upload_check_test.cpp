// Button code 41, asked before every upload: the entry check runs after the
// update macro, and a cancelled finding refuses the upload.
#include <gtest/gtest.h>

#include "engine/common/items/items.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "platform/cp932.h"
#include "testing/dialog_driver.h"

using qrx::SJ;

namespace {

class UploadCheck : public frame_test::FrameFixture {
protected:
    void SetUp() override {
        QrxTest::SetUp();
        ResetPackageAndSeals();
        ASSERT_NO_FATAL_FAILURE(OpenFrame(600, 400));
        ShowBlankPage(1, 1);
        DocumentItems()->items.clear();
    }
    void TearDown() override {
        DocumentItems()->items.clear();
        CloseFrame();
        ResetPackageAndSeals();
        QrxTest::TearDown();
    }
    void AddItem(const char* name, const char* attr, const char* content) {
        Tkdat k;
        k.name = SJ(name);
        k.attr = attr;
        k.content = SJ(content);
        DocumentItems()->items.push_back(k);
    }
};

TEST_F(UploadCheck, CancelRefusesIgnoreLetsGoNumbersGoUpNormalised) {
    AddItem("金額", "IN", "１，２００円");
    AddItem("工事名", "IX", "");
    struct Case {
        int press;
        int state;
    } cases[] = {{202, BCDX_DISABLE}, {1, BCDX_ENABLE}, {201, BCDX_ENABLE}};
    for (const Case& c : cases) {
        qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
        driver.When(3038).Press(c.press);
        EXPECT_EQ(view->GetButtonState(41), c.state) << c.press;
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_NE(driver.Records()[0].texts.at(901).find(SJ("工事名")), std::string::npos);
    }
    EXPECT_EQ(DocumentItems()->items[0].content, "1200");
}

TEST_F(UploadCheck, NothingToFindAsksNothing) {
    AddItem("工事名", "IX", "橋");
    AddItem("備考", "", "");
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    EXPECT_TRUE(driver.Records().empty());
}

}  // namespace
