// The browser hand-over: a page that cannot be opened is said, with its
// address; an address that is not a web one is refused.
#include "host/doc/browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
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

}  // namespace
