// hostroad, the host's road without a person, run as a program against the
// test document server: it ends on its own, also when the road opens a
// dialog nobody can answer offscreen.
#include <gtest/gtest.h>

#include <string>

#include "host/tests/program_run.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

class HostRoadProgram : public qrx::testing::QrxTest {};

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
        // Ended by the time limit after two minutes at the latest.
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("hostroad", Root(), "'" + server.DocumentUrl("sample3.wqd") + "'");
        ASSERT_NE(run.rc, hosttest::kTimedOut) << "hostroad hung:\n" << run.out;
        EXPECT_EQ(run.rc, c.rc) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        if (!c.proxyAsks) {
            EXPECT_EQ(run.out.find("nobody can answer"), std::string::npos) << run.out;
        }
        server.Stop();
    }
}

}  // namespace
