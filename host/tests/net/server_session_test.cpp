#include "host/net/server_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/app/host_state.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/profile.h"
#include "platform/secret/secret_store.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::DocServer;
using qrx::testing::Fault;

class ServerSessionTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // The exchange must reach the loopback server directly.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            ::unsetenv(v);
        UserIniPath = "C:\\JOV\\QRXWEB.INI";
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\work");
        qrx::SetSecretBackend(std::make_shared<qrx::MemorySecretBackend>());
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override {
        server_.Stop();
        qrx::SetSecretBackend(nullptr);
        UserIniPath.clear();
        QrxTest::TearDown();
    }
    int Post(const std::string& form, std::string& reply, const char* upload = nullptr,
             const char* download = nullptr) {
        CServerSession s;
        return s.Request(server_.ReceiveUrl(), form, reply, upload, download);
    }
    int Get(const std::string& url, const char* download) {
        CServerSession s;
        std::string reply = kGetFileRequest;
        return s.Request(url, "x", reply, nullptr, download);
    }
    // A second: for the tests of the time-out alone, so the exchanges of
    // the others are not cut on a slow machine.
    static void ShortReceiveLimit() { qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "1000", UserIniPath); }
    static bool Shown(const qrx::testing::MessageBoxRecorder& r, std::string_view text, std::string_view caption) {
        for (const auto& c : r.Calls())
            if (c.text.find(text) != std::string::npos && c.caption == caption) return true;
        return false;
    }

    DocServer server_;
};

TEST_F(ServerSessionTest, PostReplySplitsAtTheFirstNul) {
    struct Case {
        const char* what;
        std::string text, file;
        bool fileMade;
    } cases[] = {
        {"no NUL: all text, no file", "STATUS=0\nA=1\n", "", false},
        {"leading NUL: all file", "", std::string("\0\1\2", 3), true},
        {"text, NUL, file", "STATUS=0\n", std::string(5000, 'z'), true},
    };
    qrx::testing::MessageBoxRecorder boxes;
    for (const Case& c : cases) {
        qrx::DeleteFileAt("C:\\work\\out.bin");
        // The server's reply body is the text, then NUL and the file when one is set.
        if (c.fileMade && c.text.empty()) {
            server_.SetCallReply("", c.file);
        } else {
            server_.SetCallReply(c.text, c.file);
        }
        std::string reply;
        EXPECT_EQ(Post("CMD=CALCCALL&DATA=x", reply, nullptr, "C:\\work\\out.bin"), 0) << c.what;
        EXPECT_EQ(reply, c.text) << c.what;
        EXPECT_EQ(qrx::FileExists("C:\\work\\out.bin"), c.fileMade) << c.what;
        if (c.fileMade) {
            EXPECT_EQ(ReadFile("C:\\work\\out.bin"), c.file) << c.what;
        }
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(ServerSessionTest, PostSendsTheFormAndTheFileAsTheServerReadsThem) {
    const std::string file("PK\0\x01\x02 with NULs\0", 17);
    WriteFile("C:\\work\\up.bin", file);
    std::string reply;
    EXPECT_EQ(Post("CMD=SENDWQD&SID=S1", reply, "C:\\work\\up.bin"), 0);
    EXPECT_EQ(reply.substr(0, 5), "SAVED");
    const auto got = server_.ReceivedCommands("SENDWQD");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, std::string("CMD=SENDWQD&SID=S1") + '\0' + file);
    EXPECT_EQ(got[0].headers.count("content-type"), 0u);
    EXPECT_EQ(got[0].headers.count("expect"), 0u);
    EXPECT_EQ(got[0].headers.at("user-agent"), "NORVEL System");
    EXPECT_EQ(got[0].headers.at("accept"), "*/*");

    // Without a file the form goes alone, with no NUL after it.
    reply.clear();
    EXPECT_EQ(Post("CMD=CANWQD", reply), 0);
    EXPECT_EQ(server_.ReceivedCommands("CANWQD").at(0).body, "CMD=CANWQD");
    EXPECT_EQ(PostForm(server_.ReceiveUrl(), "CMD=CANWQD", reply, nullptr), 0);
    EXPECT_EQ(reply, "CANCEL\nWQD_REDIRECT=" + server_.NextPageUrl() +
                         "\nCANCEL\nWQD_REDIRECT=" + server_.NextPageUrl() + "\n");  // appended to what it held
}

TEST_F(ServerSessionTest, GetWritesOnlySuccessfulAnswers) {
    server_.AddFile("prog.bin", std::string("\x7f"
                                            "ELF body",
                                            9));
    server_.AddFile("empty.txt", "");
    struct Case {
        const char* what;
        std::string path;
        Fault fault;
        int status;
        int result;
        std::string want;  // the target afterwards
    } cases[] = {
        {"200", "/files/prog.bin", Fault::kNone, 0, 0,
         std::string("\x7f"
                     "ELF body",
                     9)},
        {"200 empty", "/files/empty.txt", Fault::kNone, 0, 0, ""},
        {"404 keeps the target", "/files/none.bin", Fault::kNone, 0, 404, "old"},
        {"500 error page keeps the target", "/files/prog.bin", Fault::kStatus, 500, 500, "old"},
        {"403", "/files/prog.bin", Fault::kStatus, 403, 403, "old"},
    };
    qrx::testing::MessageBoxRecorder boxes;
    for (const Case& c : cases) {
        WriteFile("C:\\work\\target.bin", "old");
        if (c.fault != Fault::kNone) server_.SetFault(c.fault, 1, c.status);
        EXPECT_EQ(Get(server_.BaseUrl() + c.path, "C:\\work\\target.bin"), c.result) << c.what;
        EXPECT_EQ(ReadFile("C:\\work\\target.bin"), c.want) << c.what;
    }
    EXPECT_TRUE(boxes.Calls().empty());
    // No temporary file is left beside the target.
    EXPECT_EQ(qrx::FindFiles("C:\\work\\*part*").size(), 0u);
}

TEST_F(ServerSessionTest, ProtocolErrorsAreShownAndAnsweredOne) {
    struct Case {
        const char* what;
        int status;
        const char* text;
    } cases[] = {
        {"401", 401, "アクセス非許可"},
        {"301", 301, "リダイレクトエラー"},
        {"302", 302, "リダイレクトエラー"},
        {"303", 303, "リダイレクトエラー"},
    };
    for (const Case& c : cases) {
        qrx::testing::MessageBoxRecorder boxes;
        server_.SetFault(Fault::kStatus, 1, c.status);
        std::string reply;
        EXPECT_EQ(Post("CMD=CANWQD", reply), 1) << c.what;
        EXPECT_TRUE(Shown(boxes, qrx::SJ(c.text), "Error")) << c.what;
        EXPECT_TRUE(Shown(boxes, "ERROR No = 1", "PEKTA_Err")) << c.what;
    }
    // Other statuses are replies the callers judge.
    qrx::testing::MessageBoxRecorder boxes;
    server_.SetFault(Fault::kStatus, 1, 500);
    std::string reply;
    EXPECT_EQ(Post("CMD=CANWQD", reply), 0);
    EXPECT_NE(reply.find("error 500"), std::string::npos);
}

TEST_F(ServerSessionTest, RefusedAddressesAndMissingFilesSendNothing) {
    struct Case {
        const char* what;
        std::string url;
        const char* upload;
        int result;
        const char* text;
        const char* caption;
    } cases[] = {
        {"file address", "file:///etc/passwd", nullptr, 1, "正しくないＵＲＬです", "Error"},
        {"no scheme", "127.0.0.1/wqd_rcv", nullptr, 1, "正しくないＵＲＬです", "Error"},
        {"missing upload", "", "C:\\work\\missing.wqd", 2, "C:\\work\\missing.wqd（ファイルがありません）",
         "CInternetException"},
    };
    for (const Case& c : cases) {
        qrx::testing::MessageBoxRecorder boxes;
        CServerSession s;
        std::string reply;
        const std::string url = c.url.empty() ? server_.ReceiveUrl() : c.url;
        EXPECT_EQ(s.Request(url, "CMD=SENDWQD", reply, c.upload, nullptr), c.result) << c.what;
        EXPECT_TRUE(Shown(boxes, qrx::SJ(c.text), c.caption)) << c.what;
    }
    EXPECT_TRUE(server_.Received().empty());
}

TEST_F(ServerSessionTest, TheOfflineSettingStopsEveryExchange) {
    qrx::WriteProfileString("DB_LOAD", "ONLINE", "0", UserIniPath);
    {
        qrx::testing::MessageBoxRecorder boxes;
        std::string reply;
        EXPECT_EQ(Post("CMD=SENDWQD", reply), 2);
        EXPECT_TRUE(Shown(boxes, qrx::SJ("オフラインに設定されているため、交信出来ません。"), "QRXWEB"));
    }
    EXPECT_TRUE(server_.Received().empty());
    qrx::WriteProfileString("DB_LOAD", "ONLINE", "1", UserIniPath);
    std::string reply;
    EXPECT_EQ(Post("CMD=SENDWQD", reply), 0);
    EXPECT_EQ(server_.Received().size(), 1u);
}

TEST_F(ServerSessionTest, BrokenTransfersLeaveTargetsAlone) {
    server_.AddFile("big.bin", std::string(4000, 'b'));
    {
        // A GET cut short.
        qrx::testing::MessageBoxRecorder boxes;
        WriteFile("C:\\work\\t.bin", "old");
        server_.SetFault(Fault::kTruncated);
        EXPECT_EQ(Get(server_.BaseUrl() + "/files/big.bin", "C:\\work\\t.bin"), 2);
        EXPECT_EQ(ReadFile("C:\\work\\t.bin"), "old");
        EXPECT_TRUE(Shown(boxes, "Error Code", "CInternetException"));
    }
    {
        // A POST whose program bytes are cut short.
        qrx::testing::MessageBoxRecorder boxes;
        server_.AddProgram("CALC.DLL", std::string(3000, 'p'), "20240102030405");
        WriteFile("C:\\work\\CALC.DLL", "old");
        server_.SetFault(Fault::kTruncated);
        std::string reply;
        EXPECT_EQ(Post("CMD=GETCPROG&DATA=CALC.DLL", reply, nullptr, "C:\\work\\CALC.DLL"), 2);
        EXPECT_EQ(ReadFile("C:\\work\\CALC.DLL"), "old");
        // The whole of it replaces the old one.
        reply.clear();
        EXPECT_EQ(Post("CMD=GETCPROG&DATA=CALC.DLL", reply, nullptr, "C:\\work\\CALC.DLL"), 0);
        EXPECT_EQ(reply, "STATUS=0\nFTIME=20240102030405\n");
        EXPECT_EQ(ReadFile("C:\\work\\CALC.DLL"), std::string(3000, 'p'));
    }
    {
        // A target that cannot be made is an error, not a quiet success.
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(Get(server_.BaseUrl() + "/files/big.bin", "C:\\nofolder\\t.bin"), 1);
        std::string reply;
        EXPECT_EQ(Post("CMD=GETCPROG&DATA=CALC.DLL", reply, nullptr, "C:\\nofolder\\CALC.DLL"), 1);
        EXPECT_TRUE(Shown(boxes, "ERROR No = 1", "PEKTA_Err"));
        EXPECT_FALSE(qrx::FileExists("C:\\nofolder"));
    }
}

// The progress call-back hears of the body while it arrives; its "stop"
// ends the exchange without a box of the routine and leaves the target and
// no part of the download behind.
TEST_F(ServerSessionTest, AProgressCallBackFollowsAndCancelsADownload) {
    server_.AddFile("big.bin", std::string(6000, 'b'));
    server_.SetSendRate(6000);
    struct Case {
        const char* what;
        int64_t stopAt;  // cancel once so many bytes arrived; -1 never
        int result;
        std::string want;
    } cases[] = {
        {"followed to the end", -1, 0, std::string(6000, 'b')},
        {"cancelled half way", 3000, kRequestCancelled, "old"},
    };
    for (const Case& c : cases) {
        qrx::testing::MessageBoxRecorder boxes;
        WriteFile("C:\\work\\t.bin", "old");
        int64_t lastReceived = -1, lastTotal = 0;
        int calls = 0;
        CServerSession s;
        s.SetProgress([&](int64_t received, int64_t total) {
            ++calls;
            EXPECT_GE(received, lastReceived) << c.what;
            lastReceived = received;
            lastTotal = total;
            return c.stopAt < 0 || received < c.stopAt;
        });
        std::string reply = kGetFileRequest;
        EXPECT_EQ(s.Request(server_.BaseUrl() + "/files/big.bin", "x", reply, nullptr, "C:\\work\\t.bin"), c.result)
            << c.what;
        EXPECT_EQ(ReadFile("C:\\work\\t.bin"), c.want) << c.what;
        EXPECT_GT(calls, 5) << c.what;
        EXPECT_EQ(lastTotal, 6000) << c.what;
        if (c.stopAt >= 0) {
            EXPECT_LT(lastReceived, 6000) << c.what;
        }
        EXPECT_TRUE(boxes.Calls().empty()) << c.what;
        EXPECT_EQ(qrx::FindFiles("C:\\work\\*part*").size(), 0u) << c.what;
    }
}

TEST_F(ServerSessionTest, ASilentServerTimesOut) {
    ShortReceiveLimit();
    qrx::testing::MessageBoxRecorder boxes;
    server_.SetFault(Fault::kNeverAnswer);
    CServerSession s;
    EXPECT_EQ(s.TimeoutMs(), 1000);
    std::string reply;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Request(server_.ReceiveUrl(), "CMD=SENDWQD", reply, nullptr, nullptr), 2);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(20));  // bounded, not forever
    EXPECT_TRUE(Shown(boxes, "Error Code", "CInternetException"));
    EXPECT_EQ(reply, "");
}

TEST_F(ServerSessionTest, TheReceiveTimeOutFiresSoonAfterTheSettingAndSaysSoInJapanese) {
    ShortReceiveLimit();
    // Silent after the request: a form alone, and a form with a large file.
    WriteFile("C:\\work\\big.wqd", std::string(4 << 20, 'b'));
    for (const char* upload : {static_cast<const char*>(nullptr), "C:\\work\\big.wqd"}) {
        SCOPED_TRACE(upload ? upload : "no upload");
        qrx::testing::MessageBoxRecorder boxes;
        server_.SetFault(Fault::kNeverAnswer);
        std::string reply;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(Post("CMD=SENDWQD", reply, upload), 2);
        const auto waited = std::chrono::steady_clock::now() - t0;
        // The setting is one second: not before it, and well short of the
        // default half minute even on a loaded machine.
        EXPECT_LT(waited, std::chrono::seconds(10));
        EXPECT_GE(waited, std::chrono::milliseconds(900));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("サーバーからの応答がタイムアウトしました\nアドレス: ") +
                                             server_.ReceiveUrl() + qrx::SJ("\n\n（Error Code : 28）"));
    }
}

// The box keeps its caption and code; its text says what failed, the
// address (never a password it holds) and why: here nobody takes the
// connection.
TEST_F(ServerSessionTest, NetworkFailuresAreShownInJapaneseWithTheAddressAndWhy) {
    // Nothing listens on the stopped server's port.
    const std::string url = server_.ReceiveUrl();
    const std::string port = std::to_string(server_.Port());
    server_.Stop();
    struct Case {
        std::string url, shown;
        const char* text;
        int code;
    } cases[] = {
        {url, url, "サーバーに接続できません（接続を拒否されました）", 7},
        {"http://user:secret@127.0.0.1:" + port + "/wqd_rcv", "http://127.0.0.1:" + port + "/wqd_rcv",
         "サーバーに接続できません（接続を拒否されました）", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        qrx::testing::MessageBoxRecorder boxes;
        CServerSession s;
        std::string reply;
        EXPECT_EQ(s.Request(c.url, "CMD=SENDWQD", reply, nullptr, nullptr), 2);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), std::string(c.text) + "\nアドレス: " + c.shown +
                                                               "\n\n（Error Code : " + std::to_string(c.code) + "）");
        EXPECT_EQ(boxes.Calls()[0].caption, "CInternetException");
    }
    // Every code has a Japanese text of its own or the general one.
    for (int code = 1; code < 100; ++code) {
        const std::string text = qrx::HttpErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(static_cast<unsigned char>(text[0]) >= 0x80) << code;
    }
}

TEST_F(ServerSessionTest, TimeOutSettingFallsBackToTheMachineFileThenTheDefault) {
    qrx::WriteProfileString("PEKTA", "ReceiveTimeout", nullptr, UserIniPath);
    EXPECT_EQ(CServerSession().TimeoutMs(), kDefaultReceiveTimeoutMs);
    qrx::testing::MakeFolders("C:\\Windows");
    qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "7000", "xxxQRXWEB.INI");
    EXPECT_EQ(CServerSession().TimeoutMs(), 7000);
    qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "2500", UserIniPath);
    EXPECT_EQ(CServerSession().TimeoutMs(), 2500);
}

TEST_F(ServerSessionTest, DebugSettingShowsAndForcesHalfAnHour) {
    ShortReceiveLimit();
    qrx::WriteProfileString("PEKTA", "InetDebug", "1", UserIniPath);
    qrx::testing::MessageBoxRecorder boxes;
    CServerSession s;
    EXPECT_EQ(s.TimeoutMs(), 1800000);
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_NE(boxes.Calls()[0].text.find(qrx::SJ("タイムアウト 設定前")), std::string::npos);
    EXPECT_NE(boxes.Calls()[1].text.find(qrx::SJ("INI ファイルの設定値：1000")), std::string::npos);
    EXPECT_NE(boxes.Calls()[2].text.find("1800000"), std::string::npos);
}

TEST_F(ServerSessionTest, HttpsInAnyCaseSpeaksTls) {
    // The loopback server speaks plain HTTP, so a TLS hand-shake fails there.
    qrx::testing::MessageBoxRecorder boxes;
    CServerSession s;
    std::string reply;
    const std::string url = "HTTPS://127.0.0.1:" + std::to_string(server_.Port()) + "/wqd_rcv";
    EXPECT_EQ(s.Request(url, "CMD=CANWQD", reply, nullptr, nullptr), 2);
    EXPECT_TRUE(Shown(boxes, "Error Code", "CInternetException"));
    EXPECT_TRUE(Shown(boxes, qrx::SJ("アドレス: ") + url, "CInternetException"));
    EXPECT_EQ(reply, "");
}

TEST(HelpUrlTest, ComesFromTheServerInformation) {
    EXPECT_EQ(GetHelpUrl("WQD_RCV=http://h/r\n*HLPURL=http://h/help?a=1\n"), "http://h/help?a=1");
    EXPECT_EQ(GetHelpUrl("WQD_RCV=http://h/r\n"), "");
}

}  // namespace
