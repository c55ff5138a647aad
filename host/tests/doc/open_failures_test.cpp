// A document that cannot be opened is said on screen, in Japanese, naming
// the file or the address and what went wrong; the program then ends
// instead of showing an empty page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/doc/host_window.h"
#include "host/doc/open_failures.h"
#include "host/doc/save_to_server.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

namespace {

using qrx::SJ;

class OpenFailuresTest : public HostRoadFixture {
protected:
    HostCallbackSet Callbacks() const override {
        HostCallbackSet cbs;
        cbs.retOnly = CallbackRetOnly;
        return cbs;
    }
    // The box of ours among those shown.
    static const qrx::MessageBoxCall* Ours(const qrx::testing::MessageBoxRecorder& boxes, const std::string& start) {
        for (const auto& c : boxes.Calls())
            if (c.text.rfind(start, 0) == 0) return &c;
        return nullptr;
    }
};

TEST_F(OpenFailuresTest, AnAddressThatDoesNotHandTheDocumentOverIsNamedWithWhatItAnswered) {
    struct Case {
        const char* what;
        std::string address;
        int status;  // a fault of the server's, 0 none
        const char* says;
    } cases[] = {
        {"no such document", server_->DocumentUrl("none.wqd"), 0, "404"},
        {"server error", server_->DocumentUrl("sample1.wqd"), 500, "500"},
        {"no server there", "http://127.0.0.1:1/doc/x.wqd", 0, "サーバーに接続できないか"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status) server_->SetFault(qrx::testing::Fault::kStatus, 1, c.status);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(c.address, frame_));
        CloseHostDocument(frame_);
        const qrx::MessageBoxCall* box = Ours(boxes, SJ("書類を受け取れませんでした。"));
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->text.find(c.address), std::string::npos) << box->text;
        EXPECT_NE(box->text.find(SJ(c.says)), std::string::npos) << qrx::Cp932ToUtf8(box->text);
        EXPECT_EQ(box->caption, AppTitle());
    }
}

TEST_F(OpenFailuresTest, AFileThatCannotBeReadOrIsRefusedIsSaidAndNoEmptyPageOpens) {
    // A folder where a file is expected: it opens, but cannot be read.
    std::filesystem::create_directories(Root() + "/folder.wqd");
    {
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(Root() + "/folder.wqd", frame_));
        CloseHostDocument(frame_);
        ASSERT_NE(Ours(boxes, SJ("書類ファイルを開けません。")), nullptr);
    }
    // A file the package reader refuses: the engine says so, and the open fails.
    std::ofstream(Root() + "/bad.wqd") << "not a package at all";
    {
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(OpenHostDocument(Root() + "/bad.wqd", frame_));
        CloseHostDocument(frame_);
        ASSERT_FALSE(boxes.Calls().empty());
        EXPECT_EQ(boxes.Calls()[0].text, SJ("指定ファイルは形式が異常です"));
    }
}

}  // namespace
