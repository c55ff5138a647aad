// hostroad, the host's road without a person, run as a program against the
// test document server: it ends on its own, also when the road opens a
// dialog nobody can answer offscreen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

// What a hang gives: the harness's timeout ends the program.
constexpr int kTimedOut = 124;

class HostRoadProgram : public qrx::testing::QrxTest {
protected:
    // The program on an address, ended by the harness after two minutes at
    // the latest; its output and status.
    std::string Run(const std::string& address, int& rc) {
        const std::string cmd = "timeout -k 5 120 env QT_QPA_PLATFORM=offscreen QRX_ROOT='" + Root() +
                                "' XDG_DATA_HOME='" + Root() + "/xdg' '" + std::string(QRX_BUILD_DIR) +
                                "/bin/hostroad' '" + address + "' 2>&1 </dev/null";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return out;
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        const int status = ::pclose(p);
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }
};

TEST_F(HostRoadProgram, ADialogNobodyAnswersEndsTheRunNamingIt) {
    struct Case {
        const char* what;
        bool proxyAsks;  // every request answered 407: the proxy's password dialog
        int rc;
        const char* said;
    } cases[] = {
        {"a proxy asking for its password", true, 3,
         "dialog nobody can answer offscreen: [ID・パスワードの入力] (dialog 146); cancelled"},
        {"a server that answers", false, 0, "update: done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::DocServer server(std::string(QRX_SOURCE_ROOT) + "/samples");
        ASSERT_TRUE(server.Start());
        server.SetNextPage(server.NextPageUrl());
        if (c.proxyAsks) server.SetFault(qrx::testing::Fault::kStatus, 1000, 407);
        int rc = -1;
        const std::string out = Run(server.DocumentUrl("sample3.wqd"), rc);
        ASSERT_NE(rc, kTimedOut) << "hostroad hung:\n" << out;
        EXPECT_EQ(rc, c.rc) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        if (!c.proxyAsks) {
            EXPECT_EQ(out.find("nobody can answer"), std::string::npos) << out;
        }
        server.Stop();
    }
}

}  // namespace
