// The unit program's notice over our local socket: a real service on the
// socket answering, refusing, or too slow; no service at all; a folder
// that others may enter is never used.
#include "platform/dde_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "testing/dde_service.h"
#include "testing/qrx_test.h"

namespace {

using qrx::DdeNoticeResult;

using Service = qrx::testing::DdeService;

// The socket's path is built from XDG_RUNTIME_DIR, so each test points it at a folder of its own
// under the test root and stays away from the user's real one.
class DdeClientTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_ = old ? old : "";
        hadRuntime_ = old != nullptr;
        runtime_ = Root() + "/run";
        ::mkdir(runtime_.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    // An unset variable and an empty one are different states, so hadRuntime_ decides whether to
    // restore the value or remove it.
    void TearDown() override {
        if (hadRuntime_)
            ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        QrxTest::TearDown();
    }
    static DdeNoticeResult Notice(int adviseMs = 2000) {
        // The length 3 takes in the literal's closing null byte. That is why the service is
        // expected to see "POKE ZUDATA 3" and a null byte after ZK.
        return qrx::DdePokeNotice("Rendak_Server", "Rendak", "ZUDATA", std::string_view("ZK", 3), adviseMs, 2000);
    }
    std::string runtime_;
    std::string saved_;
    bool hadRuntime_ = false;
};

TEST_F(DdeClientTest, TheServiceIsToldByAdviseAndPoke) {
    // SetUp makes only the runtime folder; asking for the path is what creates qrx-dde in it,
    // closed to everybody but the user.
    const std::string path = qrx::DdeServiceSocketPath("Rendak_Server");
    ASSERT_EQ(path, runtime_ + "/qrx-dde/Rendak_Server");
    struct stat st {};
    ASSERT_EQ(::stat((runtime_ + "/qrx-dde").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const struct {
        const char* what;
        Service::Mode mode;
        DdeNoticeResult result;
        // The whole conversation as the service saw it. A refused topic ends it without a BYE,
        // while a refused advise is still followed by BYE but never by a POKE.
        std::string received;
    } cases[] = {
        {"answering", Service::Mode::Answer, DdeNoticeResult::Poked,
         std::string("CONNECT Rendak\nADVSTART ZUDATA\nPOKE ZUDATA 3\nZK") + '\0' + "BYE\n"},
        {"topic refused", Service::Mode::RefuseTopic, DdeNoticeResult::Refused, "CONNECT Rendak\n"},
        {"advise refused", Service::Mode::RefuseAdvise, DdeNoticeResult::Refused,
         "CONNECT Rendak\nADVSTART ZUDATA\nBYE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a service of its own on the same path, gone at the end of the turn before
        // the next one starts.
        Service service(path, c.mode);
        ASSERT_TRUE(service.Ok());
        EXPECT_EQ(Notice(), c.result);
        EXPECT_EQ(service.Received(), c.received);
    }
}

TEST_F(DdeClientTest, ASlowServiceIsLeftAfterTheTimeOut) {
    Service service(qrx::DdeServiceSocketPath("Rendak_Server"), Service::Mode::Slow);
    ASSERT_TRUE(service.Ok());
    // Its answer comes after the client gave up: nothing is poked.
    EXPECT_EQ(Notice(200), DdeNoticeResult::Refused);
    EXPECT_EQ(service.Received().find("POKE"), std::string::npos);
}

TEST_F(DdeClientTest, NoServiceIsSilentlyNone) {
    // No socket; then a socket file nobody listens on.
    EXPECT_EQ(Notice(), DdeNoticeResult::NoService);
    {
        // The inner scope ends the service before the next notice is sent.
        Service gone(qrx::DdeServiceSocketPath("Rendak_Server"), Service::Mode::Answer);
        ASSERT_TRUE(gone.Ok());
    }
    EXPECT_EQ(Notice(), DdeNoticeResult::NoService);
    // A folder others may enter is not ours to trust.
    ASSERT_EQ(::chmod((runtime_ + "/qrx-dde").c_str(), 0755), 0);
    // Mode 0755 lets others enter and read but not write, and that is already enough: the path
    // comes back empty and the notice reports NoService, though the folder belongs to the user.
    EXPECT_EQ(qrx::DdeServiceSocketPath("Rendak_Server"), "");
    EXPECT_EQ(Notice(), DdeNoticeResult::NoService);
    EXPECT_EQ(qrx::DdeServiceSocketPath("../x"), "");
}

}  // namespace
