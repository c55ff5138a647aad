// hostroad, the host's road without a person, run as a program against the
// test document server: it ends on its own, also when the road opens a
// dialog nobody can answer offscreen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/tests/program_run.h"
#include "testing/as_user.h"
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

// The test document server as the run script starts it, in a folder of
// the test's with relative paths: its process and the first line it said
// (its address, or why it did not start).
class ServerProgram {
public:
    ServerProgram(const std::string& from, const std::string& args) {
        // Bounded, so a server that should have refused to start does not
        // hold the test for ever.
        const std::string cmd = "cd '" + from + "' && echo $$ && exec timeout -k 5 120 '" + std::string(QRX_BUILD_DIR) +
                                "/bin/docserver' --port 0 " + args + " 2>&1";
        pipe_ = ::popen(cmd.c_str(), "r");
        if (!pipe_) return;
        pid_ = std::stoi(Line());
        said_ = Line();
    }
    ~ServerProgram() { Stop(); }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;
    const std::string& Said() const { return said_; }
    // Ends it; its exit status (-1: ended by a signal).
    int Stop() {
        if (pipe_ && pid_ > 0) ::kill(pid_, SIGTERM);
        return Ended();
    }
    // Waits until it has ended by itself; its exit status.
    int Ended() {
        if (!pipe_) return status_;
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    std::string Line() {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, pipe_)) return "0";
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    FILE* pipe_ = nullptr;
    pid_t pid_ = 0;
    std::string said_;
    int status_ = -1;
};

// A post the server answers as saved lies in its --save folder, which is
// made when missing; one it cannot keep is answered with an error, so the
// update fails and says so.
TEST_F(HostRoadProgram, TheServerKeepsEveryPostItAnswersAsSaved) {
    namespace fs = std::filesystem;
    const fs::path here = fs::path(Root()) / "work";
    fs::create_directories(here);
    fs::copy(std::string(QRX_SOURCE_ROOT) + "/samples", here / "samples", fs::copy_options::recursive);
    {
        ServerProgram server(here.string(), "--samples samples --save received/new");
        ASSERT_EQ(server.Said().rfind("http://", 0), 0u) << server.Said();
        const std::string doc = "'" + server.Said() + "doc/sample3.wqd'";
        hosttest::ProgramRun run = hosttest::RunBuiltProgram("hostroad", Root(), doc);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_NE(run.out.find("update: done"), std::string::npos) << run.out;
        EXPECT_TRUE(fs::is_regular_file(here / "received" / "new" / "WQD1.wqd"));
        // Its folder gone under it: no post is answered as kept.
        fs::remove_all(here / "received");
        run = hosttest::RunBuiltProgram("hostroad", Root(), doc);
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_NE(run.out.find("WQDファイルの転送に失敗しました"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("update: failed"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(here / "received"));
    }
    // A folder that cannot be made: said before anything is served.
    ServerProgram server(here.string(), "--samples samples --save samples/sample3.wqd/received");
    EXPECT_EQ(server.Ended(), 1);
    EXPECT_NE(server.Said().find("cannot make the folder samples/sample3.wqd/received"), std::string::npos)
        << server.Said();
}

// A data root whose name, or a folder's above it, holds a character the
// code page cannot hold (ü): the temporary-save store in it has no
// Windows name, so it is not used, and that is said with the folder whose
// name it is, never as a folder missing elsewhere. Run by another user, as
// the store lies in the data root only where the program's own folder is
// not the user's to write.
TEST_F(HostRoadProgram, AStoreInARootNamedOutsideTheCodePageIsSaidSo) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    const std::string document = Root() + "/doc/sample3.wqd";
    fs::create_directories(Root() + "/doc");
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", document);
    struct Case {
        const char* what;
        std::string root;
        std::string folder;  // whose name CP932 cannot hold, as the message shows it
        std::string shownRoot;
    } cases[] = {
        {"the root's own name", Root() + "/root\xC3\xBC", Root() + "/root?", Root() + "/root?"},
        {"a folder above the root", Root() + "/\xC3\xBC/root", Root() + "/?", Root() + "/?/root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.root);
        for (fs::path p = c.root; p != fs::path(Root()); p = p.parent_path())
            ASSERT_EQ(::chown(p.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgramAs(qrx::testing::kNobody, qrx::testing::kNobody,
                                                                     "hostroad", c.root, "--end '" + document + "'");
        ASSERT_NE(run.rc, hosttest::kTimedOut) << "hostroad hung:\n" << run.out;
        EXPECT_NE(run.out.find("一時保存のﾌｫﾙﾀﾞを使えません。\n" + c.shownRoot +
                               "/WqdBox（名前にシフトJISで表せない文字があります：" + c.folder + "）\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("フォルダがありません"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("opened "), std::string::npos) << run.out;
    }
}

}  // namespace
