// The exchange through a real proxy that asks for basic credentials
// (squid from the distribution, started here on loopback).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/app/host_state.h"
#include "host/net/proxy_credentials.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/secret/secret_store.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"
#include "testing/squid_proxy.h"

namespace {

using qrx::testing::DialogDriver;

// Taken from the proxy helper, so what the tests type or save is what the proxy accepts.
constexpr const char* kUser = qrx::testing::SquidProxy::kUser;
constexpr const char* kPass = qrx::testing::SquidProxy::kPass;

// Puts a real proxy between CServerSession and a document server run by the test. Whether a
// request got through is seen at the server's end, what the proxy was asked is seen in its log,
// and what was remembered is seen in the settings file and the memory store.
class ProxyExchangeTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        UserIniPath = "C:\\JOV\\QRXWEB.INI";
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "5000", UserIniPath);
        store_ = std::make_shared<qrx::MemorySecretBackend>();
        qrx::SetSecretBackend(store_);
        ASSERT_TRUE(server_.Start());

        // Start reports its failures as fatal test failures; without the wrapper SetUp would carry
        // on after one.
        ASSERT_NO_FATAL_FAILURE(proxy_.Start());
    }
    // GoogleTest calls this even when SetUp failed, so either Stop may meet something that never
    // started.
    void TearDown() override {
        proxy_.Stop();
        server_.Stop();
        qrx::SetSecretBackend(nullptr);
        UserIniPath.clear();
        QrxTest::TearDown();
    }
    // Opens a new session for each call, so anything remembered between two calls must come from
    // the settings and the store. The result is 0 even when the proxy refused; only a reply that
    // starts with "CANCEL" shows that the document server answered.
    int Cancel(std::string& reply) {
        CServerSession s;
        return s.Request(server_.ReceiveUrl(), "CMD=CANWQD&SID=S1", reply, nullptr, nullptr);
    }
    // Asks the store directly instead of LoadProxyCredentials, so the check does not lean on the
    // code under test. An unknown ID gives "".
    std::string StoredPassword(const std::string& id) {
        std::string pw;
        qrx::LookupSecret({{"application", "qrxweb"}, {"kind", "proxy"}, {"id", id}}, pw);
        return pw;
    }

    qrx::testing::DocServer server_;
    std::shared_ptr<qrx::MemorySecretBackend> store_;
    qrx::testing::SquidProxy proxy_;
};

TEST_F(ProxyExchangeTest, WrongThenRightCredentialsGetThroughAndAreKept) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(CProxyPassDlg::IDD)
        .Type(CProxyPassDlg::IDC_ID, kUser)
        .Type(CProxyPassDlg::IDC_PASSWORD, "wrong")
        .Press(1);
    // Types no ID: the second dialog must bring it along from the first, as the records below
    // confirm.
    driver.When(CProxyPassDlg::IDD).Type(CProxyPassDlg::IDC_PASSWORD, kPass).Press(1);
    qrx::testing::MessageBoxRecorder boxes;
    std::string reply;
    EXPECT_EQ(Cancel(reply), 0);
    EXPECT_EQ(reply.substr(0, 6), "CANCEL");
    ASSERT_EQ(driver.Records().size(), 2u);
    EXPECT_EQ(driver.Records()[0].texts.at(CProxyPassDlg::IDC_PROMPT),
              qrx::SJ("イントラ接続時のID・ﾊﾟｽﾜｰﾄﾞを入力してください。"));
    // The second dialog shows what the first one took.
    EXPECT_EQ(driver.Records()[1].texts.at(CProxyPassDlg::IDC_ID), kUser);
    // One command, though several requests were made: those the proxy refused never reached the
    // document server.
    EXPECT_EQ(server_.ReceivedCommands("CANWQD").size(), 1u);
    EXPECT_TRUE(boxes.Calls().empty());
    // Kept: the ID in the settings, the password in the store only.
    EXPECT_EQ(qrx::GetProfileStr("Proxy", "ID", "", UserIniPath), kUser);
    EXPECT_EQ(StoredPassword(kUser), kPass);
    EXPECT_EQ(ReadFile(UserIniPath).find(kPass), std::string::npos);

    // The next exchange uses them without asking.
    DialogDriver quiet(DialogDriver::Mode::Strict);
    // The reply still starts with "CANCEL" from the first exchange and would let the check below
    // pass by itself.
    reply.clear();
    EXPECT_EQ(Cancel(reply), 0);
    EXPECT_EQ(reply.substr(0, 6), "CANCEL");
    EXPECT_TRUE(quiet.Records().empty());
}

TEST_F(ProxyExchangeTest, KnownCredentialsGoWithTheFirstRequestAndNoEmptyPasswordIsTried) {
    // Stored: one request, no probe without credentials first.
    SaveProxyCredentials(kUser, kPass);
    DialogDriver quiet(DialogDriver::Mode::Strict);
    std::string reply;
    EXPECT_EQ(Cancel(reply), 0);
    EXPECT_EQ(reply.substr(0, 6), "CANCEL");
    EXPECT_TRUE(quiet.Records().empty());
    // Requests are logged in order: the ones before the last are there.
    EXPECT_EQ(proxy_.LogCountOnce(std::string(" ") + kUser + " ", 1), 1);
    // Squid logs result and status as one field, such as TCP_DENIED/407; no such line means the
    // credentials went along the first time.
    EXPECT_EQ(proxy_.LogCount("/407 "), 0);

    // An ID without its password: the proxy is asked once without any, then
    // the dialog's password is sent at once.
    qrx::ClearSecret({{"application", "qrxweb"}, {"kind", "proxy"}, {"id", kUser}});
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(CProxyPassDlg::IDD).Type(CProxyPassDlg::IDC_PASSWORD, kPass).Press(1);
    reply.clear();
    EXPECT_EQ(Cancel(reply), 0);
    EXPECT_EQ(reply.substr(0, 6), "CANCEL");
    EXPECT_EQ(driver.Records().size(), 1u);
    // The count runs over the whole log: one request from the first exchange and one from this
    // one.
    EXPECT_EQ(proxy_.LogCountOnce(std::string(" ") + kUser + " ", 2), 2);
    // The single 407 answers the request without credentials. Trying the ID with an empty password
    // would have added a second.
    EXPECT_EQ(proxy_.LogCount("/407 "), 1);
    EXPECT_EQ(server_.ReceivedCommands("CANWQD").size(), 2u);
}

// "bad1" and "bad2" use up both dialogs; after the second refusal the exchange ends without asking
// again.
TEST_F(ProxyExchangeTest, AtMostTwoDialogsAndNothingKeptWhenRefused) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(CProxyPassDlg::IDD)
        .Type(CProxyPassDlg::IDC_ID, kUser)
        .Type(CProxyPassDlg::IDC_PASSWORD, "bad1")
        .Press(1);
    driver.When(CProxyPassDlg::IDD).Type(CProxyPassDlg::IDC_PASSWORD, "bad2").Press(1);
    std::string reply;
    EXPECT_EQ(Cancel(reply), 0);  // the last 407's page is the reply; the caller judges it
    EXPECT_NE(reply.substr(0, 6), "CANCEL");
    EXPECT_EQ(driver.Records().size(), 2u);
    // Nothing at all arrived at the document server, so every try ended at the proxy.
    EXPECT_TRUE(server_.Received().empty());
    // The ID is not kept either: typed credentials are saved only once they have got through.
    EXPECT_EQ(qrx::GetProfileStr("Proxy", "ID", "", UserIniPath), "");
    EXPECT_TRUE(store_->Entries().empty());
}

TEST_F(ProxyExchangeTest, CancelledDialogEndsTheTries) {
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Button 2 gives up, where button 1 in the other tests sends what was typed.
    driver.When(CProxyPassDlg::IDD).Press(2);
    std::string reply;
    EXPECT_EQ(Cancel(reply), 0);
    EXPECT_NE(reply.substr(0, 6), "CANCEL");
    // One record shows that giving up also skips the second dialog that a wrong password would
    // have been allowed.
    EXPECT_EQ(driver.Records().size(), 1u);
    EXPECT_TRUE(server_.Received().empty());
    EXPECT_TRUE(store_->Entries().empty());
}

TEST_F(ProxyExchangeTest, DownloadsThroughTheProxyWithStoredCredentials) {
    SaveProxyCredentials(kUser, kPass);
    server_.AddFile("f.bin", "through the proxy");
    qrx::testing::MakeFolders("C:\\work");
    DialogDriver driver(DialogDriver::Mode::Strict);
    CServerSession s;
    // The reply string is input too: kGetFileRequest in it asks for a download, which goes to the
    // path given as the last argument.
    std::string reply = kGetFileRequest;
    EXPECT_EQ(s.Request(server_.BaseUrl() + "/files/f.bin", "x", reply, nullptr, "C:\\work\\f.bin"), 0);
    // Compares the content, because a refusal page from the proxy could also end up as a file.
    EXPECT_EQ(ReadFile("C:\\work\\f.bin"), "through the proxy");
    EXPECT_TRUE(driver.Records().empty());
}

}  // namespace
