// The host's small dialogs, driven as a person would.
#include "host/app/host_dialogs.h"

#include <gtest/gtest.h>

#include "host/app/zerivo_app.h"
#include "platform/cp932.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;

class HostDialogsTest : public qrx::testing::QrxTest {};

TEST_F(HostDialogsTest, DateDialogAnswersTheTypedDate) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(1002).Snapshot().Type(1005, "2024/2/29").Press(1);
    std::string text = "2005/03/04";
    ASSERT_TRUE(RunDateDialog(SJ("着工日"), text));
    EXPECT_EQ(text, "2024/02/29");
    ASSERT_FALSE(driver.Records().empty());
    EXPECT_EQ(driver.Records()[0].caption, SJ("日付選択（着工日）"));
    EXPECT_EQ(driver.Records()[0].texts.at(1005), "2005/03/04");
}

TEST_F(HostDialogsTest, DateDialogCancelOrNoDateKeepsTheText) {
    DialogDriver driver;
    qrx::testing::MessageBoxRecorder boxes;
    // A typed text that is no real date does not close the dialog; Cancel then does.
    driver.When(1002).Type(1005, "2005/02/30").Press(1).Snapshot().Press(2);
    std::string text = "2005/03/04";
    EXPECT_FALSE(RunDateDialog("t", text));
    EXPECT_EQ(text, "2005/03/04");
    EXPECT_FALSE(driver.Records().back().leftOpen);
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

TEST_F(HostDialogsTest, DateDialogSaysWhyATypedDateIsRefusedAndStaysOpen) {
    struct Case {
        const char* title;
        const char* typed;
        std::string said;
    } cases[] = {
        {"着工日", "2024/13/45", SJ("[日付記入項目]に日付以外の記入があります\n項目名称：　　着工日")},
        {"着工日", "2005/02/30", SJ("[日付記入項目]に日付以外の記入があります\n項目名称：　　着工日")},
        {"着工日", "abc", SJ("[日付記入項目]に日付以外の記入があります\n項目名称：　　着工日")},
        // The call-back may give no title: no name line then.
        {"", "", SJ("[日付記入項目]に日付以外の記入があります")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        qrx::testing::MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        // OK, then a look at the dialog (still open, the text as typed), then a
        // real date and OK.
        driver.When(1002).Type(1005, c.typed).Press(1).Snapshot().Type(1005, "2024/2/29").Press(1);
        std::string text = "2005/03/04";
        EXPECT_TRUE(RunDateDialog(SJ(c.title), text));
        EXPECT_EQ(text, "2024/02/29");
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, c.said);
        EXPECT_NE(boxes.Calls()[0].owner, qrx::Hwnd{});
        ASSERT_EQ(driver.Records().size(), 2u);
        EXPECT_EQ(driver.Records()[1].texts.at(1005), c.typed);
        EXPECT_FALSE(driver.Records()[1].leftOpen);
    }
}

TEST_F(HostDialogsTest, BusyNoticeClosesItselfAndAboutShowsTheVersion) {
    ShowBusyNotice(0);  // no driver: it must close itself
    DialogDriver driver;
    driver.When(100).Snapshot().Press(1);
    OnAppAbout(std::string());  // no help address: the version box
    ASSERT_FALSE(driver.Records().empty());
    const auto& about = driver.Records().back();
    EXPECT_EQ(about.templateId, 100);
    EXPECT_EQ(about.texts.at(1010), "Version " + GetFileVersionText());
}

}  // namespace

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "platform/ui/window.h"
#include "platform/ui/window_p.h"

namespace {

// The upload notice is on the screen, with its text, before the exchange
// starts: the exchange handles no message, so nothing would paint it later.
TEST_F(HostDialogsTest, UploadNoticeIsPaintedBeforeTheExchange) {
    qrx::Window owner(nullptr, "owner");
    owner.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    owner.Attr().w = 500;
    owner.Attr().h = 400;
    ASSERT_TRUE(owner.Create());
    BeginUploadingNotice(owner.Handle());
    // No event loop runs from here on, as during the exchange: what the
    // screen shows of the notice is what was painted already.
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() != QString("owner") && w != qrx::WidgetOf(owner.Handle())) top = w;
    ASSERT_NE(top, nullptr);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(top->winId()).toImage();
    EndUploadingNotice();
    ASSERT_FALSE(shot.isNull());
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20) << "the notice shows no text (" << shot.width() << "x" << shot.height() << ")";
}

}  // namespace
