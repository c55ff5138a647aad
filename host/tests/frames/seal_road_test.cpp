// A seal placed from the page of the fill-in sample, as a person does it
// on the address road with the real engine: the seal button pressed, the
// login dialog answered by typing and OK, a click on the page, then the
// update; the package the server received bears the seal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "platform/window_query.h"

namespace {

using qrx::SJ;

struct LoginCase {
    const char* what;
    const char* id;        // typed over the offered ID; null: the dialog's offer is taken
    const char* password;  // typed over the offered password
    const char* sealUser;
    const char* sealName;  // UTF-8
};

// Acts on the seal login dialog once it shows (its owner is disabled, it is
// not a Qt modal window); a dialog still open after the wait is cancelled,
// so the test never hangs.
struct LoginDialogHand {
    explicit LoginDialogHand(std::function<void(qrx::Hwnd)> act) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                const qrx::Hwnd h = qrx::HandleOfWidget(w);
                if (!w->isVisible() || !h || !qrx::GetDlgItem(h, 103) || !qrx::GetDlgItem(h, 101)) continue;
                if (!acted) {
                    acted = true;
                    act(h);
                } else if (--ticksLeft <= 0) {
                    timedOut = true;
                    if (auto* b = qobject_cast<QAbstractButton*>(qrx::WidgetOf(qrx::GetDlgItem(h, qrx::IDCANCEL))))
                        b->click();
                }
                return;
            }
            if (acted || --ticksLeft <= 0) timer.stop();
        });
        timer.start();
    }
    QTimer timer;
    int ticksLeft = 500;
    bool acted = false, timedOut = false;
};

class SealRoadTest : public HostRoadFixture, public ::testing::WithParamInterface<LoginCase> {
protected:
    HostCallbackSet Callbacks() const override {
        HostCallbackSet cbs;
        cbs.callSprog = CallbackCallSProg;
        cbs.retOnly = CallbackRetOnly;
        return cbs;
    }
    void BeforeLoad() override {
        ServeFillInSample();
        server_->AddSampleSealUsers();
    }
    QToolButton* ToolButton(QMainWindow* window, int cmd) {
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (a->data().toInt() == cmd)
                    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) return b;
        ADD_FAILURE() << "no tool button " << cmd;
        return nullptr;
    }
    // 押印 pressed and its login dialog answered as the case says; the ID the
    // dialog offered is kept.
    void PressSealAndLogIn(QToolButton* sealButton, const LoginCase& c, std::string& offeredId) {
        LoginDialogHand hand([&](qrx::Hwnd dialog) {
            auto* id = qobject_cast<QLineEdit*>(qrx::WidgetOf(qrx::GetDlgItem(dialog, 103)));
            auto* password = qobject_cast<QLineEdit*>(qrx::WidgetOf(qrx::GetDlgItem(dialog, 101)));
            auto* ok = qobject_cast<QAbstractButton*>(qrx::WidgetOf(qrx::GetDlgItem(dialog, qrx::IDOK)));
            ASSERT_NE(id, nullptr);
            ASSERT_NE(password, nullptr);
            ASSERT_NE(ok, nullptr);
            offeredId = id->text().toStdString();
            // The password is shown hidden.
            EXPECT_NE(password->echoMode(), QLineEdit::Normal);
            if (c.id) {
                id->setFocus();
                QTest::keyClick(id, Qt::Key_Home);
                QTest::keyClick(id, Qt::Key_End, Qt::ShiftModifier);
                QTest::keyClicks(id, QString::fromUtf8(c.id));
                password->setFocus();
                QTest::keyClick(password, Qt::Key_Home);
                QTest::keyClick(password, Qt::Key_End, Qt::ShiftModifier);
                QTest::keyClicks(password, QString::fromUtf8(c.password));
                EXPECT_EQ(id->text().toStdString(), c.id);
                EXPECT_EQ(password->text().toStdString(), c.password);
            }
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QTest::mouseClick(sealButton, Qt::LeftButton);
        Settle();
        EXPECT_TRUE(hand.acted);
        EXPECT_FALSE(hand.timedOut);
    }
    // The seal lists of a package as the engine's reader takes them.
    std::vector<XHan> SealsOf(const std::string& bytes) {
        WriteFile("C:\\JOV\\read.wqd", bytes);
        ResetPackageState();
        std::vector<XHan> out;
        const int h = FioOpenRead("C:\\JOV\\read.wqd");
        EXPECT_GE(h, 0);
        if (h < 0) return out;
        EXPECT_GT(ReadDocumentPackage(0, h), 0);
        FioClose(h);
        out = GetDocumentSealList().entries;
        for (const XHanAry& received : Package().ReceivedSealLists)
            out.insert(out.end(), received.entries.begin(), received.entries.end());
        ResetPackageState();
        return out;
    }
};

TEST_P(SealRoadTest, ASealPlacedFromThePageIsUpdatedWithTheDocument) {
    const LoginCase& c = GetParam();
    qrx::testing::MessageBoxRecorder boxes;
    ASSERT_TRUE(OpenHostDocument(FillInSample(true), frame_));
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    auto* window = qobject_cast<QMainWindow*>(qrx::WidgetOf(frame_->Handle()));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SealsOf(server_->PackageFor("sample3.wqd")).empty());

    // 押印: offered on the fill-in sample; its login dialog is filled in.
    QToolButton* sealButton = ToolButton(window, 1013);
    ASSERT_NE(sealButton, nullptr);
    ASSERT_TRUE(sealButton->isEnabled());
    // Not greyed by the engine either: the document accepts seals.
    ASSERT_EQ(Qelto().ChkBtn(27) & 1, 0);
    std::string offeredId;
    ASSERT_NO_FATAL_FAILURE(PressSealAndLogIn(sealButton, c, offeredId));
    // The document's user is offered: the one the server information names.
    EXPECT_EQ(offeredId, "genba01");
    ASSERT_TRUE(boxes.Calls().empty()) << boxes.Calls()[0].text;
    // The login asked the server, which got no typed password for its own user.
    const auto lookups = server_->ReceivedCommands("CALCCALL");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].FormValue("DATA"), "BROVEK.DLL");
    EXPECT_EQ(lookups[0].FormValue("UID"), c.sealUser);
    EXPECT_EQ(lookups[0].FormValue("PSW"), c.id ? c.password : qrx::testing::kDefaultServerCode);
    // Sealing mode: the engine answers the button as checked.
    EXPECT_EQ(Qelto().ChkBtn(27) & 2, 2);

    // A click on the page places the seal there.
    const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
    ASSERT_NE(page, 0u);
    QWidget* pageWidget = qrx::ClientWidgetOf(page);
    ASSERT_NE(pageWidget, nullptr);
    QTest::mouseClick(pageWidget, Qt::LeftButton, {}, QPoint(pageWidget->width() / 2, pageWidget->height() / 3));
    Settle();
    EXPECT_TRUE(boxes.Calls().empty());

    // 更新 sends the document with its seal.
    auto* inPlace = static_cast<CInPlaceFrame*>(frame_.get());
    ASSERT_NE(inPlace->UpdateButton(), nullptr);
    auto* update = qobject_cast<QAbstractButton*>(qrx::WidgetOf(inPlace->UpdateButton()->Handle()));
    ASSERT_NE(update, nullptr);
    QTest::mouseClick(update, Qt::LeftButton);
    Settle();
    ASSERT_EQ(server_->ReceivedCommands("SENDWQD").size(), 1u);
    const std::vector<XHan> seals = SealsOf(server_->LastSavedPackage());
    ASSERT_FALSE(seals.empty());
    bool found = false;
    for (const XHan& s : seals)
        if (s.UID == c.sealUser && s.NAME == SJ(c.sealName)) found = true;
    EXPECT_TRUE(found) << "the seal of " << c.sealUser << " is not in the package";
}

// The login is remembered while the engine is loaded: after the document is
// closed and the engine freed, the next document offers its own user again,
// whoever logged in on the last one.
TEST_P(SealRoadTest, TheNextDocumentInTheProcessOffersItsOwnUserAgain) {
    for (int round : {1, 2}) {
        SCOPED_TRACE(round);
        qrx::testing::MessageBoxRecorder boxes;
        ASSERT_TRUE(OpenHostDocument(FillInSample(true), frame_));
        ASSERT_NO_FATAL_FAILURE(ShowActive());
        auto* window = qobject_cast<QMainWindow*>(qrx::WidgetOf(frame_->Handle()));
        ASSERT_NE(window, nullptr);
        QToolButton* sealButton = ToolButton(window, 1013);
        ASSERT_NE(sealButton, nullptr);
        std::string offeredId;
        ASSERT_NO_FATAL_FAILURE(PressSealAndLogIn(sealButton, GetParam(), offeredId));
        EXPECT_EQ(offeredId, "genba01");
        EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().front().text);
        CloseHostDocument(frame_);
        UnloadEngine();
        ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logins, SealRoadTest,
    ::testing::Values(LoginCase{"TheDocumentsUserAsOffered", nullptr, nullptr, "genba01", "現場 一郎"},
                      LoginCase{"AnotherUserTyped", "kakunin02", "hanko02", "kakunin02", "確認 花子"}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.what); });

}  // namespace
