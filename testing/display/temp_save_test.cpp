// A temporary save keeps the user's attached files: attached through the
// 添付 tab and the file dialog, kept with 使用中のパソコンに一時保存, and
// brought back into a fresh copy by 一時保存からの流込み, all by real input.
#include <QAbstractButton>
#include <QFileDialog>
#include <fstream>

#include "host/app/qelto_api.h"
#include "testing/display/on_screen.h"

namespace {

constexpr int kTempSave = 32804, kTempLoad = 32806;

class TempSaveOnScreen : public OnScreen {
protected:
    // Waits for the dialog to be up and to have the keyboard, then presses a key.
    void AnswerWith(const char* key) {
        display::XWin dialog = 0;
        EXPECT_TRUE(display::WaitUntil(
            [&] {
                dialog = TopWindow();
                return Held() && dialog && dialog != FrameWindow() && X().Active() == dialog;
            },
            5000))
            << "no dialog in front";
        Rest(200);
        X().Key(key);
        // The box goes (another may follow it).
        EXPECT_TRUE(display::WaitUntil([&] { return TopWindow() != dialog; }, 5000)) << key << " left the dialog up";
    }
};

TEST_F(TempSaveOnScreen, AttachedFilesComeBackWithTheValues) {
    const std::string photo = Root() + "/photo.jpg";
    std::ofstream(photo, std::ios::binary) << std::string(3000, '\x5a');
    ASSERT_NO_FATAL_FAILURE(Open(false));
    ASSERT_NO_FATAL_FAILURE(Drive([&] {
        // The 添付 tab at the text bar's right end (shown while no item is
        // being edited), its menu, the file dialog.
        const QPoint tab = display::OnGui([&] {
            const qrx::Hwnd bar = FindClass(EngineWindow, "TTxWin");
            QWidget* w = bar ? qrx::ClientWidgetOf(bar) : nullptr;
            return w ? w->mapToGlobal(QPoint(w->width() - 8, w->height() / 2)) : QPoint(-1, -1);
        });
        X().MoveTo(tab.x(), tab.y());
        X().Click();
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("新規添付ファイルの追加"));
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                return display::OnGui(
                    [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
            },
            5000))
            << "no file dialog";
        // Typed only once it has the keyboard.
        ASSERT_TRUE(display::WaitUntil(
            [&] {
                const display::XWin dialog = TopWindow();
                return dialog && dialog != FrameWindow() && X().Active() == dialog;
            },
            5000))
            << "the file dialog did not come forward";
        X().Type(photo);
        X().Key("Return");
        ASSERT_TRUE(display::WaitUntil([&] { return !Held(); }, 5000));
        const std::vector<std::string> attached{"memo.txt", "photo.jpg"};
        display::WaitUntil([&] { return AttachedNow() == attached; }, 10000);
        ASSERT_EQ(AttachedNow(), attached);
        ClickItem("工事名");
        X().Type("kept");
        X().Key("Return");
        ASSERT_TRUE(ValueComes("工事名", "kept"));

        // Kept: the question and the box that says it is done, each
        // answered with Enter.
        Post(kTempSave);
        AnswerWith("Return");
        AnswerWith("Return");
    }));

    // A fresh copy of the document in a program started again.
    CloseHostDocument(frame_);
    UnloadEngine();
    ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        ASSERT_EQ(AttachedNow(), std::vector<std::string>{"memo.txt"});
        // OK takes the newest copy, chosen at first.
        Post(kTempLoad);
        AnswerWith("Return");
        EXPECT_TRUE(ValueComes("工事名", "kept")) << Values()["工事名"];
        EXPECT_EQ(AttachedNow(), (std::vector<std::string>{"memo.txt", "photo.jpg"}));
    });
}

}  // namespace
