// GetCsv through a real proxy that asks for basic credentials (squid from
// the distribution, started here on loopback): the library's own dialog
// and prompt, the download, and the credentials kept as the host keeps them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "csvdownload/csvget/csv_get.h"
#include "host/net/proxy_credentials.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/secret/secret_store.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"
#include "testing/squid_proxy.h"

// A global that outlives each test: SetUp points it at a settings file of the test's own and
// TearDown clears it again.
extern std::string UserIniPath;

namespace {

using qrx::testing::DialogDriver;

constexpr const char* kUser = qrx::testing::SquidProxy::kUser;
constexpr const char* kPass = qrx::testing::SquidProxy::kPass;

class CsvGetProxyTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp returns only from that function; this wrapper ends
        // this SetUp too.
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        UserIniPath = "C:\\JOV\\QRXWEB.INI";
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "5000", UserIniPath);
        // Secrets go to memory, so a test can look up the password that a run kept without
        // touching a real store.
        store_ = std::make_shared<qrx::MemorySecretBackend>();
        qrx::SetSecretBackend(store_);
        ASSERT_TRUE(server_.Start());

        ASSERT_NO_FATAL_FAILURE(proxy_.Start());
    }
    void TearDown() override {
        proxy_.Stop();
        server_.Stop();
        qrx::SetSecretBackend(nullptr);
        UserIniPath.clear();
        QrxTest::TearDown();
    }
    // The lookup's result is not checked: pw stays empty when nothing is found, so a missing
    // secret fails the comparison with kPass.
    std::string StoredPassword(const std::string& id) {
        std::string pw;
        qrx::LookupSecret({{"application", "qrxweb"}, {"kind", "proxy"}, {"id", id}}, pw);
        return pw;
    }

    qrx::testing::DocServer server_;
    std::shared_ptr<qrx::MemorySecretBackend> store_;
    qrx::testing::SquidProxy proxy_;
};

TEST_F(CsvGetProxyTest, TheLibrarysDialogAsksAndTheTableComesThrough) {
    qrx::testing::DocServer::CsvTable t;
    t.bytes = "ID,NAME\r\n1,a\r\n";
    // Needs to be a real date and time: 14 characters that name none count as a failed information
    // request, and nothing is downloaded.
    t.caTime = "20240501093000";
    server_.SetCsvTable("w.csv", t);
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(CProxyPassDlg::IDD)
        .Type(CProxyPassDlg::IDC_ID, kUser)
        .Type(CProxyPassDlg::IDC_PASSWORD, kPass)
        .Press(1);
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(GetCsvRun(0, 0, "w.csv", "C:\\JOV\\", server_.ReceiveUrl().c_str(), "S1"), 0);
    EXPECT_EQ(ReadFile("C:\\JOV\\CDATA\\w.csv"), "ID,NAME\r\n1,a\r\n");
    // A run posts twice, for the information and then for the table; one dialog record shows that
    // the second post did not ask again.
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].texts.at(CProxyPassDlg::IDC_PROMPT),
              qrx::SJ("プロキシサーバが、ID・ﾊﾟｽﾜｰﾄﾞを要求しています。"));
    EXPECT_TRUE(boxes.Calls().empty());
    // The two halves are kept apart: the ID in the settings file, the password in the secret store
    // under that ID. The search of the settings file below would catch a password written there as
    // plain text.
    EXPECT_EQ(qrx::GetProfileStr("Proxy", "ID", "", UserIniPath), kUser);
    EXPECT_EQ(StoredPassword(kUser), kPass);
    EXPECT_EQ(ReadFile(UserIniPath).find(kPass), std::string::npos);
    // The table's request went with the kept credentials, unasked.
    EXPECT_GE(proxy_.LogCountOnce(std::string(" ") + kUser + " ", 2), 2);
}

TEST_F(CsvGetProxyTest, CancelledCredentialsLeaveNoTable) {
    qrx::testing::DocServer::CsvTable t;
    t.bytes = "ID\r\n";
    server_.SetCsvTable("w.csv", t);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Button 2 cancels, where the test above presses 1 for OK.
    driver.When(CProxyPassDlg::IDD).Press(2);
    qrx::testing::MessageBoxRecorder boxes;
    // The information request got no answer: no exchange, no table.
    EXPECT_EQ(GetCsvRun(0, 0, "w.csv", "C:\\JOV\\", server_.ReceiveUrl().c_str(), "S1"), 1);
    // The result 1 belongs to a failed information request without a local table; with one present
    // it would be 0.
    EXPECT_FALSE(qrx::FileExists("C:\\JOV\\CDATA\\w.csv"));
    // The document server behind the proxy saw no command, so the request ended at the proxy.
    EXPECT_TRUE(server_.ReceivedCommands("CALCCALL").empty());
}

}  // namespace
