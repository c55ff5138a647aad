// A document fetched by its address that takes long to arrive shows what
// has arrived in a window of its own, whose Cancel (or close, or a destroy
// from the window manager's side) stops the download: no partial file
// stays, the window goes, then the user is told the document was not
// opened, and the open fails as any failed open does. No window shows
// before the download has lasted a moment.
#include "host/doc/download_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>

#include "host/doc/host_window.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"

namespace {

using qrx::SJ;

TEST(DownloadProgressText, SaysWhatHasArrivedOfWhatIsComing) {
    struct Case {
        int64_t received, total;
        const char* text;
    } cases[] = {
        {0, -1, "書類を受信しています… 0.0 KB"},
        {1536, 8192, "書類を受信しています… 1.5 KB / 8.0 KB"},
        {12897485, 209715200, "書類を受信しています… 12.3 MB / 200.0 MB"},
        {3 * 1048576, 0, "書類を受信しています… 3.0 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(qrx::Cp932ToUtf8(DownloadProgressText(c.received, c.total)), c.text);
}

enum class Act { kNone, kCancelButton, kCloseWindow, kDestroyFromOutside };

struct DownloadCase {
    const char* what;
    size_t rate;  // bytes a second the server sends at; 0 at once
    Act act;
};

// Watches for the download window and acts on it as the case says, as a
// person would, once it shows what has arrived of the whole (at its first
// sight it may still show the text it opened with).
struct DownloadWindowHand {
    explicit DownloadWindowHand(Act act) {
        since.start();
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->windowTitle() != QString::fromUtf8("ダウンロード中")) continue;
                if (!seen) seenAfterMs = since.elapsed();
                seen = true;
                if (auto* label = w->findChild<QLabel*>()) text = label->text().toStdString();
                if (acted || text.find(" KB / ") == std::string::npos) return;
                if (act == Act::kCancelButton) {
                    for (QPushButton* b : w->findChildren<QPushButton*>())
                        if (b->text() == QString::fromUtf8("キャンセル")) {
                            acted = true;
                            QTest::mouseClick(b, Qt::LeftButton);
                        }
                } else if (act == Act::kCloseWindow) {
                    acted = true;
                    w->close();
                } else if (act == Act::kDestroyFromOutside) {
                    // What the watch of the window system does for a destroy.
                    acted = true;
                    qrx::NoteWindowLost(qrx::HandleOfWidget(w));
                }
                return;
            }
        });
        timer.start();
    }
    QTimer timer;
    QElapsedTimer since;  // from before the open
    bool seen = false, acted = false;
    qint64 seenAfterMs = -1;
    std::string text;  // UTF-8, as last seen
};

bool DownloadWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8("ダウンロード中")) return true;
    return false;
}

// The boxes said, and whether the download window was still shown under each.
struct SaidBoxes {
    SaidBoxes() {
        qrx::SetMessageBoxResponder([this](const qrx::MessageBoxCall& call) {
            texts.push_back(call.text);
            windowUnder.push_back(DownloadWindowShown());
            return qrx::IDOK;
        });
    }
    ~SaidBoxes() { qrx::SetMessageBoxResponder(nullptr); }
    std::vector<std::string> texts;
    std::vector<bool> windowUnder;
};

class DownloadProgressTest : public HostRoadFixture, public ::testing::WithParamInterface<DownloadCase> {
protected:
    void BeforeLoad() override { ServeFillInSample(); }
    // Work files of the download left in the temporary folder.
    std::vector<std::string> DownloadLeftovers() const {
        std::vector<std::string> left;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(qrx::ToLinuxPath(qrx::TempFolder()), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("qrxget", 0) == 0) left.push_back(name);
        }
        return left;
    }
};

TEST_P(DownloadProgressTest, ASlowDownloadShowsItsWindowAndCanBeCancelled) {
    const DownloadCase& c = GetParam();
    server_->SetSendRate(c.rate);
    SaidBoxes boxes;
    DownloadWindowHand hand(c.act);
    const std::string url = FillInSample(true);
    const bool opened = OpenHostDocument(url, frame_);
    hand.timer.stop();

    // A download shows the window only once it has lasted a moment (a
    // quick one may too on a busy machine), with what has arrived of the
    // whole.
    if (hand.seen) {
        EXPECT_GE(hand.seenAfterMs, kDownloadWindowDelayMs);
    }
    if (c.rate != 0) {
        EXPECT_TRUE(hand.seen);
        EXPECT_EQ(hand.text.rfind("書類を受信しています… ", 0), 0u) << hand.text;
        EXPECT_NE(hand.text.find(" KB / "), std::string::npos) << hand.text;
    }
    EXPECT_TRUE(DownloadLeftovers().empty());
    // The window went with the download.
    EXPECT_FALSE(DownloadWindowShown());
    if (c.act == Act::kNone) {
        EXPECT_TRUE(opened);
        EXPECT_TRUE(boxes.texts.empty());
        return;
    }
    EXPECT_TRUE(hand.acted);
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], SJ("書類の受信を取り消しました。書類は開いていません。\n\nアドレス: ") + url);
    EXPECT_FALSE(boxes.windowUnder[0]) << "the download window stays behind the box";
    // The server saw one request, and no more came after the cancel.
    EXPECT_EQ(server_->Received().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Downloads, DownloadProgressTest,
                         ::testing::Values(DownloadCase{"QuickOpens", 0, Act::kNone},
                                           DownloadCase{"SlowOpensOnceArrived", 4000, Act::kNone},
                                           DownloadCase{"CancelledByItsButton", 3000, Act::kCancelButton},
                                           DownloadCase{"CancelledByClosingTheWindow", 3000, Act::kCloseWindow},
                                           DownloadCase{"CancelledByADestroyFromOutside", 3000,
                                                        Act::kDestroyFromOutside}),
                         [](const ::testing::TestParamInfo<DownloadCase>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
