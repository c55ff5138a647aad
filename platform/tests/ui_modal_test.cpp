// Modal runs as a person meets them: the window under a modal dialog, box
// or file dialog is not closed under it, a window the window system takes
// away ends only once the runs over it are over, Escape answers a box with
// its cancel choice, and a dialog without an owner opens over the window
// it was opened from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/modal_hand.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

class ModalTest : public testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        SetCommonDialogResponder(nullptr);
        SetMessageBoxResponder(nullptr);
        ShowBoxesWithoutScreenForTest(true);
        MakeOwner();
    }
    void TearDown() override {
        ShowBoxesWithoutScreenForTest(false);
        owner.reset();
        QrxTest::TearDown();
    }
    void MakeOwner() {
        owner = std::make_unique<Window>(static_cast<Window*>(nullptr), "owner");
        owner->Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        owner->Attr().x = 300;
        owner->Attr().y = 40;
        owner->Attr().w = 420;
        owner->Attr().h = 300;
        ASSERT_TRUE(owner->Create());
        QWidget* w = WidgetOf(owner->Handle());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        PumpMessages();
    }
    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            PumpMessages();
            QTest::qWait(10);
        }
    }
    std::unique_ptr<Window> owner;
};

// Each kind of modal run the program has; `run` opens it, and `inside`
// is called once it is up (inside its own loop), then it is ended.
struct ModalKind {
    const char* what;
    bool ownLoop;  // the run has a loop of its own that the caller waits in
    std::function<void(Window& owner, std::function<void()> inside)> run;
};

std::vector<ModalKind> ModalKinds() {
    return {
        {"dialog over the window", true,
         [](Window& owner, std::function<void()> inside) {
             testing::DialogDriver driver;
             driver.When(100).Do([inside](Dialog&) { inside(); }).Press(IDCANCEL);
             Dialog dlg(&owner, 100, "ui_example");
             dlg.Execute();
         }},
        {"dialog without an owner", true,
         [](Window&, std::function<void()> inside) {
             testing::DialogDriver driver;
             driver.When(100).Do([inside](Dialog&) { inside(); }).Press(IDCANCEL);
             Dialog dlg(Hwnd{}, 100, "ui_example");
             dlg.Execute();
         }},
        {"message box", true,
         [](Window& owner, std::function<void()> inside) {
             testing::ModalHand hand([inside](QWidget& modal) {
                 inside();
                 static_cast<QDialog&>(modal).reject();
             });
             ShowMessageBox(owner.Handle(), SJ("保存しますか"), "test", MB_YESNOCANCEL);
         }},
        {"file dialog", true,
         [](Window& owner, std::function<void()> inside) {
             testing::ModalHand hand([inside](QWidget& modal) {
                 inside();
                 static_cast<QDialog&>(modal).reject();
             });
             FileDialogRequest req;
             req.owner = owner.Handle();
             RunSaveFileDialog(req);
         }},
        {"window that holds its owner disabled", false,
         [](Window& owner, std::function<void()> inside) {
             Window tool(owner.Handle(), "tool");
             tool.Attr().style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
             tool.Attr().w = 200;
             tool.Attr().h = 100;
             ASSERT_TRUE(tool.Create());
             tool.DisableWhileAlive(owner.Handle());
             inside();
         }},
    };
}

TEST_F(ModalTest, TheWindowUnderAModalRunIsNotClosedUnderIt) {
    for (const ModalKind& kind : ModalKinds()) {
        SCOPED_TRACE(kind.what);
        if (!owner || !owner->IsCreated()) {
            ASSERT_NO_FATAL_FAILURE(MakeOwner());
        }
        const Hwnd h = owner->Handle();
        bool ran = false, aliveAfterClose = false;
        kind.run(*owner, [&] {
            ran = true;
            // The title bar's close arrives from inside the run's loop.
            QTimer::singleShot(0, [h] { sim::CloseWindow(h); });
            QTest::qWait(30);
            aliveAfterClose = IsWindow(h);
        });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(aliveAfterClose);
        EXPECT_TRUE(IsWindow(h));
        // Once the run is over the window closes as it always does.
        Settle();
        sim::CloseWindow(h);
        Settle();
        EXPECT_FALSE(IsWindow(h));
    }
}

TEST_F(ModalTest, AWindowTakenAwayEndsOnceTheRunsOverItAreOver) {
    {
        SCOPED_TRACE("no run");
        const Hwnd h = owner->Handle();
        NoteWindowLost(h);
        Settle();
        EXPECT_FALSE(IsWindow(h));
    }
    for (const ModalKind& kind : ModalKinds()) {
        // Without a loop to return to, nothing waits for the window.
        if (!kind.ownLoop) continue;
        SCOPED_TRACE(kind.what);
        ASSERT_NO_FATAL_FAILURE(MakeOwner());
        const Hwnd h = owner->Handle();
        bool aliveInside = false;
        QElapsedTimer took;
        took.start();
        kind.run(*owner, [&] {
            NoteWindowLost(h);
            QTest::qWait(30);
            aliveInside = IsWindow(h);
        });
        // The run was cancelled for it, not left to its time limit.
        EXPECT_LT(took.elapsed(), 3000);
        EXPECT_TRUE(aliveInside);
        Settle();
        EXPECT_FALSE(IsWindow(h));
    }
}

// A window taken away while a file dialog asks a question inside its own
// handling (its own questions, or any box the toolkit puts over it): the
// question and the dialog end at once, nothing is chosen, and the window
// goes once they are over.
TEST_F(ModalTest, AWindowTakenAwayUnderAFileDialogsQuestionEndsTheQuestionToo) {
    const std::string folder = Root() + "/docs";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/old.wqd") << "x";
    enum class Kind { Save, Open, Folder };
    struct Case {
        const char* what;
        Kind kind;
        const char* typed;  // null: a box of the toolkit's own comes up instead
    };
    const Case cases[] = {
        {"an existing name to replace", Kind::Save, "old.wqd"},
        {"a missing file", Kind::Open, "gone.wqd"},
        {"a missing folder", Kind::Folder, "gone"},
        {"the toolkit's own box", Kind::Save, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeOwner());
        const Hwnd h = owner->Handle();
        bool aliveInside = false;
        testing::ModalHand question(
            [&](QWidget&) {
                NoteWindowLost(h);
                QTest::qWait(30);
                aliveInside = IsWindow(h);
            },
            5000, "QMessageBox");
        testing::ModalHand dialog(
            [&](QWidget& modal) {
                if (!c.typed) {
                    QMessageBox::question(&modal, QStringLiteral("?"), QStringLiteral("?"));
                    return;
                }
                ASSERT_TRUE(testing::TypeFileName(modal, QString::fromUtf8(c.typed)));
                QTest::keyClick(modal.findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
            },
            5000, "QFileDialog");
        bool chosen = false;
        if (c.kind == Kind::Folder) {
            std::string chosenFolder = ToWindowsPath(folder);
            chosen = ChooseFolder(h, "test", chosenFolder);
        } else {
            FileDialogRequest req;
            req.owner = h;
            req.initialDir = ToWindowsPath(folder);
            req.flags = c.kind == Kind::Save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
            chosen = c.kind == Kind::Save ? RunSaveFileDialog(req) : RunOpenFileDialog(req);
        }
        EXPECT_TRUE(dialog.Acted());
        EXPECT_TRUE(question.Acted());
        // Ended for the window, not left up until the hand gave up on it.
        EXPECT_FALSE(question.TimedOut());
        EXPECT_FALSE(dialog.TimedOut());
        EXPECT_FALSE(chosen);
        EXPECT_TRUE(aliveInside);
        Settle();
        EXPECT_FALSE(IsWindow(h));
    }
}

TEST_F(ModalTest, EscapeAnswersABoxWithItsCancelChoice) {
    struct Case {
        unsigned style;
        int want;
    } cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
        {MB_OKCANCEL, IDCANCEL},
        {MB_OK, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        testing::ModalHand hand([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
        const int answer = ShowMessageBox(owner->Handle(), SJ("閉じますか"), "test", c.style);
        EXPECT_TRUE(hand.Acted());
        EXPECT_FALSE(hand.TimedOut()) << "Escape left the box open";
        EXPECT_EQ(answer, c.want);
    }
}

// A box's text breaks only where its own line breaks are: each line,
// Japanese ones between whose characters the toolkit would break anywhere
// included, lies on one line of the box.
TEST_F(ModalTest, EachLineOfABoxsTextLiesOnOneLine) {
    const std::string cases[] = {
        SJ("設定ファイルに書き込めませんでした。次回の起動時には元の設定に戻ります。\n") + "C:\\JOV\\QRXWEB.INI",
        SJ("書類を保存できませんでした。一時フォルダのディスクの空きが足りないか、書き込む権限がありません。\n\n") +
            SJ("一時フォルダが他のユーザのフォルダのため使えません。\n") + "/tmp/qrx/drive_c/TEMP",
        SJ("閉じますか"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(Cp932ToUtf8(text));
        const QStringList lines = QString::fromStdString(Cp932ToUtf8(text)).split('\n');
        int checked = 0;
        testing::ModalHand hand([&](QWidget& modal) {
            auto* label = modal.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            const QFontMetrics fm(label->font());
            const int room = label->contentsRect().width() - std::max(0, label->indent());
            for (const QString& line : lines) {
                EXPECT_LE(fm.horizontalAdvance(line), room) << line.toStdString();
                ++checked;
            }
            // As many lines as the text has, none wrapped.
            if (label->wordWrap()) {
                const int shown = label->heightForWidth(label->width());
                EXPECT_LT(shown, (lines.size() + 1) * fm.lineSpacing()) << shown;
            }
            static_cast<QDialog&>(modal).reject();
        });
        ShowMessageBox(owner->Handle(), text, SJ("環境設定"), MB_OK | MB_ICONEXCLAMATION);
        EXPECT_TRUE(hand.Acted());
        EXPECT_EQ(checked, lines.size());
    }
}

TEST_F(ModalTest, ADialogWithoutAnOwnerOpensOverTheWindowItWasOpenedFrom) {
    QPoint dialogCentre;
    testing::DialogDriver driver;
    driver.When(100)
        .Do([&](Dialog& d) { dialogCentre = WidgetOf(d.Handle())->frameGeometry().center(); })
        .Press(IDCANCEL);
    Dialog dlg(Hwnd{}, 100, "ui_example");
    dlg.Execute();
    const QPoint ownerCentre = WidgetOf(owner->Handle())->frameGeometry().center();
    EXPECT_LE((dialogCentre - ownerCentre).manhattanLength(), 6)
        << dialogCentre.x() << "," << dialogCentre.y() << " vs " << ownerCentre.x() << "," << ownerCentre.y();
}

// Where a dialog opens: in the middle of its owner, then back inside the
// screen where that would leave it. With the screen as the owner the middle
// of the screen, what is left halved (a window as large as the screen or
// larger at its corner).
TEST(CentredOverTest, TheMiddleOfTheOwnerKeptOnTheScreen) {
    const Rect screen = RectFromXYWH(0, 0, 1024, 768);
    // A second screen to the right of the first.
    const Rect beside = RectFromXYWH(1024, 0, 1280, 1024);
    struct Case {
        const char* what;
        Rect owner;
        Size size;
        Rect screen;
        Point expected;
    } cases[] = {
        {"the middle of the owner", RectFromXYWH(100, 50, 600, 400), {200, 100}, screen, {300, 200}},
        {"odd remainders round to the corner", RectFromXYWH(100, 50, 601, 401), {200, 100}, screen, {300, 200}},
        {"larger than its owner", RectFromXYWH(300, 300, 100, 100), {300, 200}, screen, {200, 250}},
        {"past the left and top edges", RectFromXYWH(-500, -400, 600, 500), {300, 200}, screen, {0, 0}},
        {"past the right and bottom edges", RectFromXYWH(800, 600, 600, 500), {300, 200}, screen, {724, 568}},
        {"an owner wholly off the screen", RectFromXYWH(2000, 1500, 300, 200), {300, 200}, screen, {724, 568}},
        {"the screen itself", screen, {400, 300}, screen, {312, 234}},
        {"as wide as the screen", screen, {1024, 300}, screen, {0, 234}},
        {"one pixel narrower than the screen", screen, {1023, 300}, screen, {0, 234}},
        {"two pixels narrower", screen, {1022, 300}, screen, {1, 234}},
        {"taller than the screen", screen, {400, 900}, screen, {312, 0}},
        {"larger than the screen both ways", screen, {2000, 2000}, screen, {0, 0}},
        {"no size", screen, {0, 0}, screen, {512, 384}},
        {"past a second screen's left edge", RectFromXYWH(1100, 100, 400, 300), {600, 400}, beside, {1024, 50}},
    };
    for (const Case& c : cases) EXPECT_EQ(CentredOver(c.owner, c.size, c.screen), c.expected) << c.what;
}

// A dialog opens over its owner wherever the owner stands; an owner partly
// off the screen still has the whole dialog on it.
TEST_F(ModalTest, ADialogOpensOverItsOwnerAndStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QPoint ownerAt;
        bool whollyOnScreen;
    } cases[] = {
        {"in the middle", QPoint(300, 40), true},
        {"past the bottom right", QPoint(screen.right() - 150, screen.bottom() - 100), false},
        {"past the top left", QPoint(screen.left() - 350, screen.top() - 250), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* o = WidgetOf(owner->Handle());
        o->move(c.ownerAt);
        Settle();
        QRect seen;
        testing::DialogDriver driver;
        driver.When(100).Do([&](Dialog& d) { seen = WidgetOf(d.Handle())->frameGeometry(); }).Press(IDCANCEL);
        Dialog dlg(owner.get(), 100, "ui_example");
        dlg.Execute();
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_TRUE(screen.contains(seen))
            << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
        if (c.whollyOnScreen) {
            EXPECT_LE((seen.center() - o->frameGeometry().center()).manhattanLength(), 6);
        } else {
            // As near the owner's middle as the screen lets it be.
            EXPECT_TRUE(seen.right() == screen.right() || seen.left() == screen.left());
            EXPECT_TRUE(seen.bottom() == screen.bottom() || seen.top() == screen.top());
        }
    }
}

}  // namespace
}  // namespace qrx
