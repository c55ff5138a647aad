// The program's window is not closed under a dialog it opened: a title-bar
// close arriving while any modal dialog of the tool bar or the menus is up
// is refused, the window and its document stay, and the dialog ends as the
// user ends it. Every one of these dialogs opens over the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/callbacks.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/frames/host_frames.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/held_open.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

// Closes the program's window from inside the first modal dialog that
// opens (from the dialog's own loop), notes what happened, then cancels
// that dialog and any that follow it.
class CloseFromInside {
public:
    explicit CloseFromInside(qrx::Hwnd frame) : frame_(frame) {
        qrx::SetDialogObserver([this](qrx::Dialog& d) { Opened(d); });
    }
    ~CloseFromInside() { qrx::SetDialogObserver(nullptr); }

    int firstTemplate = -1;
    bool aliveAfterClose = false;
    QPoint dialogCentre, frameCentre;

private:
    static void Cancel(qrx::Hwnd h) {
        if (auto* d = dynamic_cast<qrx::Dialog*>(qrx::WindowFromHandle(h))) d->EndDialog(qrx::IDCANCEL);
    }
    void Opened(qrx::Dialog& d) {
        if (!d.IsModal()) return;
        const qrx::Hwnd h = d.Handle();
        if (firstTemplate != -1) {
            QTimer::singleShot(0, [h] { Cancel(h); });
            return;
        }
        firstTemplate = d.TemplateId();
        QTimer::singleShot(0, [this, h] {
            if (QWidget* w = qrx::WidgetOf(h)) dialogCentre = w->frameGeometry().center();
            if (QWidget* w = qrx::WidgetOf(frame_)) frameCentre = w->frameGeometry().center();
            qrx::sim::CloseWindow(frame_);
            QTest::qWait(30);
            aliveAfterClose = qrx::IsWindow(frame_);
            Cancel(h);
        });
    }
    qrx::Hwnd frame_;
};

class ModalCloseTest : public HostRoadFixture {
protected:
    HostCallbackSet Callbacks() const override {
        HostCallbackSet cbs;
        cbs.callSprog = CallbackCallSProg;
        cbs.retOnly = CallbackRetOnly;
        cbs.dateDlg = CallbackDateDlg;
        return cbs;
    }
    void BeforeLoad() override {
        qrx::WriteProfileString("Inst", "Ver", "1.0.0.0", UserIniPath);
        // The sample site is the root, so the library dialogs have a site.
        fs::copy(fs::path(QRX_SOURCE_ROOT) / "samples/site", Root(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ServeFillInSample();
        server_->AddSampleSealUsers();
    }
    void Open(bool address) {
        ASSERT_TRUE(OpenHostDocument(FillInSample(address), frame_));
        ASSERT_EQ(frame_->InPlace(), address);
        ASSERT_NO_FATAL_FAILURE(ShowActive());
    }
};

TEST_F(ModalCloseTest, TheWindowIsNotClosedUnderAnyDialogItOpened) {
    struct Case {
        const char* what;
        bool address;
        std::function<void()> before;  // what the road needs first
        int command;                   // 0: `open` opens the dialog
        std::function<void()> open;
    } cases[] = {
        {"印刷", false, nullptr, 1000, nullptr},
        {"ページ指定", false, nullptr, 32816, nullptr},
        // The tool bar's date button asks the engine, which calls back for the dialog.
        {"日付入力", false, nullptr, 0,
         [] {
             char date[4000] = "2024/01/31";
             CallbackDateDlg(qrx::SJ("日付").c_str(), date);
         }},
        {"一時保存からの流込み", false, [this] { frame_->RunCommand(32804); }, 32806, nullptr},
        {"ポルナへの保存", false, nullptr, 1010, nullptr},
        {"ポルナからの流込み", false, nullptr, 1017, nullptr},
        {"詳細設定", true, nullptr, 32829, nullptr},
        {"押印", true, nullptr, 1013, nullptr},
    };
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall&) { return false; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(Open(c.address));
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before());
        }
        const qrx::Hwnd frame = frame_->Handle();
        {
            CloseFromInside hand(frame);
            if (c.command) {
                ASSERT_TRUE(frame_->RunCommand(c.command));
            } else {
                c.open();
            }
            Settle();
            EXPECT_NE(hand.firstTemplate, -1) << "no dialog opened";
            EXPECT_TRUE(hand.aliveAfterClose);
            // Every dialog opens over the window.
            EXPECT_LE((hand.dialogCentre - hand.frameCentre).manhattanLength(), 6)
                << hand.dialogCentre.x() << "," << hand.dialogCentre.y() << " vs " << hand.frameCentre.x() << ","
                << hand.frameCentre.y();
        }
        EXPECT_TRUE(qrx::IsWindow(frame));
        EXPECT_NE(CurrentHostDocument(), nullptr);
        // The next document in a program of its own, as a person opens it.
        CloseHostDocument(frame_);
        Settle();
        UnloadEngine();
        ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    }
    qrx::SetCommonDialogResponder(nullptr);
}

// The item entry screen holds the window disabled while it is open, without
// a loop of its own: the window still takes no close meanwhile.
TEST_F(ModalCloseTest, TheWindowIsNotClosedUnderTheEntryScreen) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    qrx::testing::MessageBoxRecorder boxes;
    const qrx::Hwnd frame = frame_->Handle();
    const std::vector<qrx::Hwnd> before = qrx::TopLevelWindows();
    ASSERT_TRUE(frame_->RunCommand(32826));
    Settle();
    qrx::Hwnd entry = 0;
    for (qrx::Hwnd h : qrx::TopLevelWindows())
        if (std::find(before.begin(), before.end(), h) == before.end() && qrx::IsWindowVisible(h)) entry = h;
    ASSERT_NE(entry, 0u) << "the entry screen did not open";
    EXPECT_FALSE(qrx::IsWindowEnabled(frame));
    qrx::sim::CloseWindow(frame);
    Settle();
    EXPECT_TRUE(qrx::IsWindow(frame));
    EXPECT_TRUE(qrx::IsWindow(entry));
    // The entry screen closes as the user closes it; the window is free again.
    qrx::sim::CloseWindow(entry);
    Settle();
    EXPECT_FALSE(qrx::IsWindow(entry));
    EXPECT_TRUE(qrx::IsWindowEnabled(frame));
}

// A window the window system takes away (destroyed from outside) ends the
// program as a close without saving: no question, nothing sent, and the
// package's copy, held while the document is open and reached by no name,
// goes with the document; a dialog open over it is cancelled first, so
// nothing under the dialog's loop is freed.
TEST_F(ModalCloseTest, AWindowTakenAwayEndsAsACloseWithoutSaving) {
    const fs::path temp = qrx::ToLinuxPath(qrx::TempFolder());
    auto workingCopies = [&] {
        int n = 0;
        if (fs::is_directory(temp))
            for (const auto& e : fs::directory_iterator(temp))
                if (e.path().filename().string().rfind("tmp", 0) == 0 && e.path().extension() == ".wqd") ++n;
        return n;
    };
    for (bool underDialog : {false, true}) {
        SCOPED_TRACE(underDialog ? "under the print dialog" : "no dialog");
        ASSERT_NO_FATAL_FAILURE(Open(true));
        ASSERT_NO_FATAL_FAILURE(DrawALine());
        const std::string copy = DocTempPath;
        EXPECT_TRUE(qrx::IsHeldFile(copy));
        EXPECT_EQ(workingCopies(), 0);
        qrx::testing::MessageBoxRecorder boxes;
        const qrx::Hwnd frame = frame_->Handle();
        bool aliveUnderDialog = false;
        if (underDialog) {
            qrx::SetDialogObserver([&](qrx::Dialog& d) {
                if (!d.IsModal()) return;
                QTimer::singleShot(0, [&] {
                    qrx::NoteWindowLost(frame);
                    QTest::qWait(30);
                    aliveUnderDialog = qrx::IsWindow(frame);
                });
            });
            ASSERT_TRUE(frame_->RunCommand(1000));
            qrx::SetDialogObserver(nullptr);
            EXPECT_TRUE(aliveUnderDialog);
        } else {
            qrx::NoteWindowLost(frame);
        }
        Settle();
        EXPECT_FALSE(qrx::IsWindow(frame));
        EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls().empty() ? "" : boxes.Calls()[0].text);
        EXPECT_TRUE(server_->ReceivedCommands("SENDWQD").empty());
        // What the program does once its loop has ended.
        CloseHostDocument(frame_);
        Settle();
        EXPECT_FALSE(qrx::IsHeldFile(copy));
        EXPECT_EQ(workingCopies(), 0);
        UnloadEngine();
        ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    }
}

}  // namespace
