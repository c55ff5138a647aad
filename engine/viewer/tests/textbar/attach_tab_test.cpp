// The 添付 tab as a person uses it: its pop-up opens under the tab, inside
// the window, and an attached file the desktop has no program for is said
// (the desktop's opener is collected, not left behind as a zombie).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"

namespace {

using namespace view_test;

constexpr const char* kPath = "C:\\IN\\set.wqd";

// What the pop-up showed when it opened.
struct SeenMenu {
    bool opened = false;
    QRect geometry;  // global
};

// Looks at the pop-up once it opens, then picks the item whose text holds
// `pick`, or closes it when `pick` is empty.
void WhenMenuOpens(SeenMenu& seen, const QString& pick) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, &seen, pick] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (--*ticks <= 0) timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        seen.opened = true;
        seen.geometry = menu->geometry();
        for (QAction* a : menu->actions())
            if (!pick.isEmpty() && a->text().contains(pick)) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    timer->start(10);
}

// Children of this process that have ended and were never collected.
int ZombieChildren() {
    int zombies = 0;
    const std::string me = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid ...
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        const char state = line[close + 2];
        const std::string rest = line.substr(close + 4);
        if (state == 'Z' && rest.substr(0, rest.find(' ')) == me) ++zombies;
    }
    ::closedir(proc);
    return zombies;
}

class AttachTab : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        // The desktop's opener of this test: it finds no program for any file.
        const std::string bin = Root() + "/bin";
        ::mkdir(bin.c_str(), 0755);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 3\n";
        ::chmod((bin + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ViewTest::TearDown();
    }
    // A set of a document and an attached text file, shown in a window.
    TTxWin* ShowSet() {
        DocSpec d;
        d.name = "d0";
        d.title = "T0";
        d.items = {TextItem("A", "a")};
        PackageBytes p = MakePackage({d});
        p.Doc(1, "memo.txt", "Memo", "memo body");
        WritePackage(kPath, p);
        TGWinMain* view = Create();
        if (!view) return nullptr;
        EngineReSize(600, 440);
        if (Open(kPath) != 0) return nullptr;
        for (int i = 0; i < 5; ++i) qrx::PumpMessages();
        TGWin* frame = EngineFrame();
        return frame ? frame->TextBar : nullptr;
    }
    // A click on the tab at the bar's right end.
    static void ClickTab(TTxWin* bar) {
        const qrx::Rect c = bar->GetClientRect();
        qrx::sim::Click(bar->Handle(), {c.Width() - 8, c.Height() / 2});
    }
    std::string oldPath_;
};

TEST_F(AttachTab, ThePopUpOpensUnderTheTabInsideTheWindow) {
    TTxWin* bar = ShowSet();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->AttachAreaShown());
    SeenMenu seen;
    WhenMenuOpens(seen, QString());
    ClickTab(bar);
    ASSERT_TRUE(qrx::RunLoopUntil([&] { return seen.opened; }, 3000)) << "no pop-up";
    const qrx::Rect c = bar->GetClientRect();
    const qrx::Point barTopLeft = bar->ClientToScreen({0, 0});
    const qrx::Point tabBottomRight = bar->ClientToScreen({c.Width(), c.Height()});
    // Its right edge is the tab's, its top the tab's bottom.
    EXPECT_NEAR(seen.geometry.right() + 1, tabBottomRight.x, 2);
    EXPECT_NEAR(seen.geometry.top(), tabBottomRight.y, 2);
    EXPECT_GE(seen.geometry.left(), barTopLeft.x);
}

TEST_F(AttachTab, AFileTheDesktopHasNoProgramForIsSaidAndItsOpenerCollected) {
    TTxWin* bar = ShowSet();
    ASSERT_NE(bar, nullptr);
    SeenMenu seen;
    WhenMenuOpens(seen, QStringLiteral("Memo"));
    ClickTab(bar);
    ASSERT_TRUE(qrx::RunLoopUntil([&] { return seen.opened; }, 3000)) << "no pop-up";
    const std::string says = qrx::SJ("この種類のファイルを開くプログラムが見つかりません");
    auto said = [&] {
        for (const auto& c : boxes->Calls())
            if (c.text.find(says) != std::string::npos) return &c;
        return static_cast<const qrx::MessageBoxCall*>(nullptr);
    };
    ASSERT_TRUE(qrx::RunLoopUntil([&] { return said() != nullptr; }, 5000)) << BoxTexts();
    EXPECT_NE(said()->text.find("memo.txt"), std::string::npos) << BoxTexts();
    EXPECT_EQ(ZombieChildren(), 0);
    // The view stays on its document.
    EXPECT_EQ(EnginePageView()->CurrentDocument, 0);
}

}  // namespace
