// The browser hand-over: a page that cannot be opened is said, with its
// address; an address that is not a web one is refused.
#include "host/doc/browser.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "testing/qrx_test.h"

namespace {

class BrowserTest : public qrx::testing::QrxTest {
protected:
    void TearDown() override {
        SetBrowserOpener(nullptr);
        QrxTest::TearDown();
    }
};

TEST_F(BrowserTest, APageTheBrowserCannotOpenIsSaidWithItsAddress) {
    std::vector<std::string> opened;
    bool starts = true;
    SetBrowserOpener([&](const std::string& url) {
        opened.push_back(url);
        return starts;
    });
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(NavigateBrowser(0, "http://example.jp/next", ""), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    starts = false;
    EXPECT_EQ(NavigateBrowser(0, "https://example.jp/next?A=1", ""), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text.rfind(qrx::SJ("ブラウザを起動できないため"), 0), 0u);
    EXPECT_NE(boxes.Calls()[0].text.find("https://example.jp/next?A=1"), std::string::npos);
    // Not a web address: refused before any browser is asked.
    EXPECT_EQ(NavigateBrowser(0, "file:///etc/passwd", ""), -1);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

// The next page handed to the desktop: an ending signal while the desktop
// is asked for its browser ends the query at once, and nothing more is
// asked, started or said.
TEST_F(BrowserTest, AnEndingSignalWhileTheBrowserIsAskedForEndsTheHandOverAtOnce) {
    namespace fs = std::filesystem;
    const std::string bin = Root() + "/bin", asked = Root() + "/asked", opened = Root() + "/opened",
                      late = Root() + "/late";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\necho \"$3\" >> '" << asked
                                     << "'\ncase \"$3\" in *https) kill -TERM $PPID;; esac\nsleep 30\ntouch '" << late
                                     << "'\necho firefox.desktop\n";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\ntouch '" << opened << "'\n";
    for (const char* tool : {"/xdg-mime", "/xdg-open"}) fs::permissions(bin + tool, fs::perms::owner_all);
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    qrx::Window window(nullptr, "shown");
    window.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    ASSERT_TRUE(window.Create());
    const qrx::MainLoopRun loop;
    qrx::testing::MessageBoxRecorder boxes;

    EXPECT_EQ(NavigateBrowser(window.Handle(), "https://example.jp/next", ""), -1);
    EXPECT_EQ(qrx::EndingSignal(), SIGTERM);
    EXPECT_FALSE(fs::exists(late)) << "the query was waited for to its end";
    std::vector<std::string> queries;
    std::ifstream in(asked);
    for (std::string l; std::getline(in, l);) queries.push_back(l);
    EXPECT_EQ(queries, std::vector<std::string>{"x-scheme-handler/https"}) << "a query was started after the signal";
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_TRUE(boxes.Calls().empty());

    EXPECT_TRUE(qrx::RunLoopUntil([&] { return !window.IsCreated(); }, 10000));
}

}  // namespace
