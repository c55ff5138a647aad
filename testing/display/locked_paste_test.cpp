// Two programs with the same settings: in the real qrxweb an ellipse of
// the fill-in sample is drawn, selected and copied with Ctrl+C; in this
// program the approved sample1, opened by its address, takes Ctrl+V on a
// blank part of its page. Its paste is grey there, so nothing lands on the
// page and the update posts the figures sample1 came with.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "host/app/qelto_api.h"
#include "platform/ui/clipboard.h"
#include "testing/display/on_screen.h"

extern char** environ;

namespace {

// The figures per page of every layer record of a written package (the
// document's two layers, and a picture layer a paste would add).
std::string LayerFigures(const std::string& linuxFile) {
    static const std::regex layer(R"re(\S+ layer: .*figures per page: .*)re");
    const std::string listing = PackageListing(linuxFile);
    std::string layers;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), layer); it != std::sregex_iterator(); ++it)
        layers += it->str() + "\n";
    return layers.empty() ? "no layers: " + listing : layers;
}

class LockedPaste : public OnScreen {
protected:
    void TearDown() override {
        if (other_ > 0) {
            ::kill(other_, SIGKILL);
            ::waitpid(other_, nullptr, 0);
        }
        OnScreen::TearDown();
    }
    // The real program on the fill-in sample's file, with this test's root.
    void StartOther() {
        const std::string program = std::string(QRX_BUILD_DIR) + "/bin/qrxweb";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QRX_ROOT=", 0) != 0 && std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("QRX_ROOT=" + Root());
        env.push_back("XDG_DATA_HOME=" + Root() + "/xdg");
        std::vector<char*> envp, argv;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string a0 = program, a1 = FillInSampleFile();
        argv = {a0.data(), a1.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string log = Root() + "/other.txt";
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&other_, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    display::XWin OtherWindow() {
        display::XWin main = 0;
        display::WaitUntil(
            [&] {
                for (display::XWin w : X().ClientsOf(other_))
                    if (!X().TransientFor(w) && X().Name(w).find("QRXVIEW") != std::string::npos) main = w;
                return main != 0;
            },
            20000);
        return main;
    }
    // A point of the screen as an offset from this program's window.
    QPoint FromWindow(QPoint screen) {
        int x = 0, y = 0, w = 0, h = 0;
        EXPECT_TRUE(X().Geometry(FrameWindow(), x, y, w, h));
        return screen - QPoint(x, y);
    }
    void ClickAt(display::XWin window, QPoint offset) {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(X().Geometry(window, x, y, w, h));
        X().MoveTo(x + offset.x(), y + offset.y());
        Rest(100);
        X().Click();
        Rest(300);
    }
    pid_t other_ = 0;
};

TEST_F(LockedPaste, AFigureCopiedInAnotherProgramDoesNotLandOnTheSealedPage) {
    // The same window on the same sample shows where the other program's
    // buttons and page lie.
    ASSERT_NO_FATAL_FAILURE(Open(false));
    Drive([&] {
        // The bars settle after the window shows.
        display::WaitUntil(
            [&] {
                for (const Button& b : Buttons())
                    if (b.tip == "円") return true;
                return false;
            },
            3000);
        const QPoint circle = FromWindow(ButtonTipped("円"));
        const QPoint select = FromWindow(ButtonTipped("選択"));
        const QPoint from = FromWindow(OnPage(150, 430)), to = FromWindow(OnPage(330, 520));
        display::OnGui([&] {
            CloseHostDocument(frame_);
            ASSERT_TRUE(OpenHostDocument(server_->DocumentUrl("sample1.wqd"), frame_));
            frame_->Show(qrx::SW_SHOW);
            qrx::WidgetOf(frame_->Handle())->move(0, 0);
        });
        Rest(1000);
        const std::string served = LayerFigures(Root() + "/samples/sample1.wqd");

        ASSERT_NO_FATAL_FAILURE(StartOther());
        const display::XWin other = OtherWindow();
        ASSERT_NE(other, 0u) << "the other program did not show";
        Rest(1500);
        ASSERT_NO_FATAL_FAILURE(ClickAt(other, circle));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(X().Geometry(other, x, y, w, h));
        X().MoveTo(x + from.x(), y + from.y());
        X().Press();
        for (int i = 1; i <= 6; ++i) {
            X().MoveTo(x + from.x() + (to.x() - from.x()) * i / 6, y + from.y() + (to.y() - from.y()) * i / 6);
            Rest(50);
        }
        X().Release();
        Rest(300);
        ASSERT_NO_FATAL_FAILURE(ClickAt(other, select));
        X().Key("c", {"Control_L"});
        const unsigned figures = display::OnGui([] { return qrx::RegisterClipboardFormat("Tamrin_Original"); });
        ASSERT_TRUE(display::WaitUntil(
            [&] { return display::OnGui([&] { return qrx::IsClipboardFormatAvailable(figures); }); }, 5000))
            << "the ellipse was not copied";

        // Ctrl+V on a blank part of the sealed page, its window brought forward.
        display::OnGui([&] {
            QWidget* window = qrx::WidgetOf(frame_->Handle());
            window->raise();
            window->activateWindow();
        });
        ASSERT_TRUE(display::WaitUntil([&] { return X().Active() == FrameWindow(); }, 3000));
        const QPoint blank = OnPage(40, 40);
        X().MoveTo(blank.x(), blank.y());
        X().Click();
        ASSERT_TRUE(display::WaitUntil([&] { return X().Active() == FrameWindow(); }, 3000));
        Rest(300);
        X().Key("v", {"Control_L"});
        Rest(500);

        const std::string sent = PressUpdateAndKeepSent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(LayerFigures(sent), served) << "the paste reached the sealed page";
    });
}

}  // namespace
