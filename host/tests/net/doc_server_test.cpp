// The test document server hands out packages that the engine's reader
// takes, with server information that leads back to it.
#include "testing/docserver/doc_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/document/package/package.h"
#include "host/app/host_state.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "platform/http.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::DocServer;

class DocServerTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        for (const char* v : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
        qrx::testing::MakeFolders("C:\\work");
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override {
        server_.Stop();
        ResetPackageState();
        QrxTest::TearDown();
    }
    DocServer server_{std::string(QRX_SOURCE_ROOT) + "/samples"};
};

TEST_F(DocServerTest, SampleByAddressOpensWithServerInformation) {
    server_.SetSessionId("S-42");
    CServerSession s;
    std::string reply = kGetFileRequest;
    ASSERT_EQ(s.Request(server_.DocumentUrl("sample1.wqd"), "x", reply, nullptr, "C:\\work\\doc.wqd"), 0);
    // Handed out for a first edit: the sample's re-edit option is dropped,
    // so the reader neither complains nor refuses edits.
    qrx::testing::MessageBoxRecorder boxes;
    const int h = FioOpenRead("C:\\work\\doc.wqd");
    ASSERT_GE(h, 0);
    ASSERT_GT(ReadDocumentPackage(0, h), 0);
    FioClose(h);
    CParamList info;
    info.Parse(Package().ServerInfoText);
    EXPECT_EQ(info.GetValue("WQD_RCV"), server_.ReceiveUrl());
    EXPECT_EQ(info.GetValue("RURL"), server_.NextPageUrl());
    EXPECT_EQ(info.GetValue("SID"), "S-42");
    EXPECT_EQ(info.GetValue("WQDUTYPE"), "KOUJI");  // the sample's own keys stay
    EXPECT_EQ(info.GetValue("WQDOPTION"), "/SR /SZ1");
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(Package().EditingAllowed);
    EXPECT_EQ(GetHelpUrl(Package().ServerInfoText), server_.BaseUrl() + "/help");
}

TEST_F(DocServerTest, PageLinksSamplesAndRefusesOtherNames) {
    CServerSession s;
    std::string reply = kGetFileRequest;
    ASSERT_EQ(s.Request(server_.BaseUrl() + "/", "x", reply, nullptr, "C:\\work\\index.html"), 0);
    EXPECT_NE(ReadFile("C:\\work\\index.html").find("/doc/sample2.wqd"), std::string::npos);
    for (const char* bad : {"/doc/..%2FCMakeLists.txt", "/doc/missing.wqd", "/doc/"}) {
        reply = kGetFileRequest;
        EXPECT_EQ(s.Request(server_.BaseUrl() + bad, "x", reply, nullptr, "C:\\work\\bad.bin"), 404) << bad;
    }
    // Not a package: nothing to hand out.
    EXPECT_EQ(DocServer::WithServerInfo("plain text", "WQD_RCV=x\n"), "");
}

// A sample that is there but cannot be handed out is answered by what is
// wrong with it, not as missing; the server's terminal hears the cause.
TEST_F(DocServerTest, ASampleItCannotHandOutIsAnsweredByItsCause) {
    namespace fs = std::filesystem;
    const std::string srv = Root() + "/srv";
    fs::create_directories(srv + "/folder.wqd");
    std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(whole.size(), 64u);
    const auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(srv + "/" + name, std::ios::binary) << bytes;
    };
    put("whole.wqd", whole);
    put("cut.wqd", whole.substr(0, whole.size() / 2));
    put("rand.wqd", std::string("\x17\x9c\x03\xfeQ\x88\x01\x00\x7f\xe2", 10));
    put("empty.wqd", "");
    DocServer server(srv);
    std::vector<std::string> said;
    std::mutex saidMu;
    server.SetRefusalLog([&](const std::string& line) {
        std::lock_guard g(saidMu);
        said.push_back(line);
    });
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* name;
        int status;
        const char* why;  // in the server's line; "" for none
    } cases[] = {
        {"whole.wqd", 0, ""},
        {"missing.wqd", 404, "no such file"},
        {"folder.wqd", 404, "a folder"},
        {"cut.wqd", 500, "runs past its end"},
        {"rand.wqd", 500, "not a package"},
        {"empty.wqd", 500, "an empty file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard g(saidMu);
            said.clear();
        }
        CServerSession s;
        std::string reply = kGetFileRequest;
        EXPECT_EQ(s.Request(server.DocumentUrl(c.name), "x", reply, nullptr, "C:\\work\\got.wqd"), c.status);
        std::lock_guard g(saidMu);
        if (*c.why) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].rfind(std::string(c.name) + ": ", 0), 0u) << said[0];
            EXPECT_NE(said[0].find(c.why), std::string::npos) << said[0];
        } else {
            EXPECT_TRUE(said.empty());
        }
    }
    server.Stop();

    // A sample the server's user may not read (tests run as root, whom no
    // mode refuses: the answer is asked as another user).
    if (::geteuid() != 0) GTEST_SKIP() << "only root can ask as another user";
    put("closed.wqd", whole);
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(srv.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((srv + "/closed.wqd").c_str(), 0000), 0);
    std::string answer;
    ASSERT_TRUE(qrx::testing::RunAsUser(
        qrx::testing::kNobody, qrx::testing::kNobody,
        [&] {
            const DocServer::SampleAnswer a = server.AnswerSample("closed.wqd");
            return std::to_string(a.status) + " " + a.why;
        },
        answer))
        << answer;
    EXPECT_EQ(answer.rfind("403 closed.wqd: not readable by the server", 0), 0u) << answer;
}

// The seal login's lookup as the viewer asks it: the document's user comes
// in with the server code, anyone else with the password.
TEST_F(DocServerTest, SealUsersAnswerTheSealLookup) {
    server_.AddSampleSealUsers();
    struct Case {
        const char* what;
        std::string uid, psw;
        const char* ecode;
        const char* idData;  // the start of IDDATA; null: none
    } cases[] = {
        {"the document's user with the server code", "genba01", "%FFsvrseal", "0", "UID=genba01,PIX="},
        {"the document's user with a typed password", "genba01", "hanko02", "2", nullptr},
        {"another user with the password", "kakunin02", "hanko02", "0", "UID=kakunin02,PIX="},
        {"another user with the server code", "kakunin02", "%FFsvrseal", "2", nullptr},
        {"another user with a wrong password", "kakunin02", "hanko", "2", nullptr},
        {"an unknown user", "nobody", "hanko02", "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CServerSession s;
        std::string reply;
        ASSERT_EQ(s.Request(server_.ReceiveUrl(), "CMD=CALCCALL&DATA=BROVEK.DLL&UID=" + c.uid + "&PSW=" + c.psw, reply,
                            nullptr, nullptr),
                  0);
        CParamList got;
        got.Parse(reply);
        EXPECT_EQ(reply.rfind("STATUS=0\n", 0), 0u) << reply;
        EXPECT_EQ(got.GetValue("ECODE"), c.ecode);
        if (c.idData)
            EXPECT_EQ(got.GetValue("IDDATA").rfind(c.idData, 0), 0u) << reply;
        else
            EXPECT_EQ(reply.find("IDDATA"), std::string::npos) << reply;
    }
    // The fill-in sample comes naming its user, as a request for seals.
    CServerSession s;
    std::string reply = kGetFileRequest;
    ASSERT_EQ(s.Request(server_.DocumentUrl("sample3.wqd"), "x", reply, nullptr, "C:\\work\\doc.wqd"), 0);
    const int h = FioOpenRead("C:\\work\\doc.wqd");
    ASSERT_GE(h, 0);
    ASSERT_GT(ReadDocumentPackage(0, h), 0);
    FioClose(h);
    CParamList info;
    info.Parse(Package().ServerInfoText);
    EXPECT_EQ(info.GetValue("UID"), "genba01");
    EXPECT_TRUE(Package().EditingAllowed);
    EXPECT_TRUE(Package().ConfirmationWanted);
}

// Each package kept in the --save folder is a file made anew: a link or
// another's file at the next name is left as it is and the package goes
// under the next free number, which the answer names.
TEST_F(DocServerTest, AKeptPackageIsMadeAnewUnderTheNextFreeName) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(Root()) / "kept";
    const fs::path users = fs::path(Root()) / "users.wqd";
    fs::create_directories(folder);
    std::ofstream(users) << "the user's own";
    fs::create_symlink(users, folder / "WQD1.wqd");
    std::ofstream(folder / "WQD2.wqd") << "another's";
    fs::permissions(folder / "WQD2.wqd", fs::perms(06777));
    const fs::perms anothers = fs::status(folder / "WQD2.wqd").permissions();
    server_.SetSaveFolder(folder.string());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const struct {
        std::string package, name;
    } posts[] = {{"first package", "WQD3.wqd"}, {"second package", "WQD4.wqd"}};
    for (const auto& post : posts) {
        SCOPED_TRACE(post.name);
        qrx::HttpRequest rq;
        rq.url = server_.ReceiveUrl();
        rq.body = std::string("CMD=SENDWQD") + '\0' + post.package;
        std::string reply;
        const qrx::HttpResponse r = qrx::HttpPerform(rq, [&reply](const char* data, size_t n, long) {
            reply.append(data, n);
            return true;
        });
        ASSERT_EQ(r.error, 0);
        ASSERT_EQ(r.status, 200);
        CParamList got;
        got.Parse(reply);
        EXPECT_EQ(got.GetValue("WQDFNAME"), post.name) << reply;
        EXPECT_EQ(slurp(folder / post.name), post.package);
        struct stat st;
        ASSERT_EQ(::lstat((folder / post.name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07022, 0u) << std::oct << st.st_mode;
    }
    EXPECT_EQ(slurp(users), "the user's own");
    EXPECT_TRUE(fs::is_symlink(folder / "WQD1.wqd"));
    EXPECT_EQ(slurp(folder / "WQD2.wqd"), "another's");
    EXPECT_EQ(fs::status(folder / "WQD2.wqd").permissions(), anothers);
}

}  // namespace
