// Button code 41, asked before every upload: the entry check runs after the
// update macro, and a cancelled finding refuses the upload.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <map>

#include "engine/common/items/items.h"
#include "engine/common/ui/dialog_base.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "platform/cp932.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"

using qrx::SJ;

namespace {

class UploadCheck : public frame_test::FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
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

// Where each top-level window stood when it was shown.
class ShownAt : public QObject {
public:
    ShownAt() { qApp->installEventFilter(this); }
    ~ShownAt() override { qApp->removeEventFilter(this); }
    std::map<QWidget*, QPoint> at;

    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Show && w && w->isWindow() && !at.count(w)) at[w] = w->frameGeometry().topLeft();
        return false;
    }
};

// The finding's dialog opens over its window, wherever the window lies.
TEST_F(UploadCheck, FindingOpensOverTheWindowFromTheStart) {
    AddItem("工事名", "IX", "");
    // Off the middle, so that the middle of the window is not that of the screen.
    host->Move(20, 30, 640, 480, true);
    qrx::PumpMessages();
    ShownAt shown;
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    QWidget* dialog = nullptr;
    qrx::Rect open;
    driver.When(3038)
        .Do([&](qrx::Dialog& d) {
            dialog = qrx::WidgetOf(d.Handle());
            open = d.GetWindowRect();
        })
        .Press(1);
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(shown.at.count(dialog), 1u);
    const qrx::Rect window = host->GetWindowRect();
    EXPECT_NEAR((open.left + open.right) / 2, (window.left + window.right) / 2, 1);
    EXPECT_NEAR((open.top + open.bottom) / 2, (window.top + window.bottom) / 2, 1);
    // Shown there at once: a window manager places a dialog when it first
    // shows it, and may not follow a later move.
    EXPECT_EQ(shown.at[dialog], QPoint(open.left, open.top));
}

TEST_F(UploadCheck, NothingToFindAsksNothing) {
    AddItem("工事名", "IX", "橋");
    AddItem("備考", "", "");
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    EXPECT_TRUE(driver.Records().empty());
}

}  // namespace
