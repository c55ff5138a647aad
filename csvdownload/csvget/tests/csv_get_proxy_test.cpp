// GetCsv through a real proxy that asks for basic credentials (squid from
// the distribution, started here on loopback): the library's own dialog
// and prompt, the download, and the credentials kept as the host keeps them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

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

extern std::string UserIniPath;

extern char** environ;

namespace {

using qrx::testing::DialogDriver;

constexpr const char* kUser = "proxyuser";
constexpr const char* kPass = "proxypass";
// kUser:kPass as the proxy's password file keeps it.
constexpr const char* kPasswdLine = "proxyuser:$apr1$qrxsalt1$BqV.k51DHmJXsvLqd1i1D/\n";

uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool Accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class CsvGetProxyTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        QrxTest::SetUp();
        UserIniPath = "C:\\JOV\\QRXWEB.INI";
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::WriteProfileString("PEKTA", "ReceiveTimeout", "5000", UserIniPath);
        store_ = std::make_shared<qrx::MemorySecretBackend>();
        qrx::SetSecretBackend(store_);
        ASSERT_TRUE(server_.Start());

        // The proxy drops to its own user: its folder must be open to it.
        char tmpl[] = "/tmp/qrxproxy-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        proxyDir_ = tmpl;
        std::filesystem::permissions(proxyDir_, std::filesystem::perms::all);
        proxyPort_ = FreePort();
        std::ofstream(proxyDir_ + "/passwd") << kPasswdLine;
        const std::string conf = proxyDir_ + "/squid.conf";
        std::ofstream(conf) << "http_port 127.0.0.1:" << proxyPort_ << "\npid_filename " << proxyDir_
                            << "/squid.pid\ncache_log " << proxyDir_ << "/cache.log\naccess_log stdio:" << proxyDir_
                            << "/access.log\nbuffered_logs off\n"
                            << "cache deny all\ncoredump_dir " << proxyDir_ << "\npinger_enable off\n"
                            << "shutdown_lifetime 0 seconds\n"
                            << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << proxyDir_ << "/passwd\n"
                            << "auth_param basic realm qrxtest\nacl auth proxy_auth REQUIRED\n"
                            << "http_access allow auth\nhttp_access deny all\n";
        for (const char* f : {"/passwd", "/squid.conf"})
            std::filesystem::permissions(proxyDir_ + f,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        const char* argv[] = {"squid", "-N", "-f", conf.c_str(), nullptr};
        const char* const paths[] = {"/usr/sbin/squid", "/usr/bin/squid"};
        const char* exe = nullptr;
        for (const char* p : paths)
            if (::access(p, X_OK) == 0) exe = p;
        ASSERT_NE(exe, nullptr) << "squid is needed (scripts/install-deps)";
        ASSERT_EQ(::posix_spawn(&proxyPid_, exe, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 200 && !Accepts(proxyPort_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(Accepts(proxyPort_)) << "squid did not start";
        const std::string proxy = "http://127.0.0.1:" + std::to_string(proxyPort_);
        ::setenv("http_proxy", proxy.c_str(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
    }
    void TearDown() override {
        ::unsetenv("http_proxy");
        if (proxyPid_ > 0) {
            ::kill(proxyPid_, SIGTERM);
            ::waitpid(proxyPid_, nullptr, 0);
        }
        if (!proxyDir_.empty()) std::filesystem::remove_all(proxyDir_);
        server_.Stop();
        qrx::SetSecretBackend(nullptr);
        UserIniPath.clear();
        QrxTest::TearDown();
    }
    // Requests the proxy turned away asking for credentials, and those it
    // let through, as its log lists them.
    int ProxyLogCount(const std::string& what) {
        std::ifstream log(proxyDir_ + "/access.log");
        int n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(what) != std::string::npos;
        return n;
    }
    // The proxy logs a request after answering it: waits (a while at most)
    // until it has logged n of them.
    int ProxyLogCountOnce(const std::string& what, int n) {
        for (int i = 0; i < 100 && ProxyLogCount(what) < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ProxyLogCount(what);
    }
    std::string StoredPassword(const std::string& id) {
        std::string pw;
        qrx::LookupSecret({{"application", "qrxweb"}, {"kind", "proxy"}, {"id", id}}, pw);
        return pw;
    }

    qrx::testing::DocServer server_;
    std::shared_ptr<qrx::MemorySecretBackend> store_;
    std::string proxyDir_;
    uint16_t proxyPort_ = 0;
    pid_t proxyPid_ = -1;
};

TEST_F(CsvGetProxyTest, TheLibrarysDialogAsksAndTheTableComesThrough) {
    qrx::testing::DocServer::CsvTable t;
    t.bytes = "ID,NAME\r\n1,a\r\n";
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
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].texts.at(CProxyPassDlg::IDC_PROMPT),
              qrx::SJ("プロキシサーバが、ID・ﾊﾟｽﾜｰﾄﾞを要求しています。"));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(qrx::GetProfileStr("Proxy", "ID", "", UserIniPath), kUser);
    EXPECT_EQ(StoredPassword(kUser), kPass);
    EXPECT_EQ(ReadFile(UserIniPath).find(kPass), std::string::npos);
    // The table's request went with the kept credentials, unasked.
    EXPECT_GE(ProxyLogCountOnce(std::string(" ") + kUser + " ", 2), 2);
}

TEST_F(CsvGetProxyTest, CancelledCredentialsLeaveNoTable) {
    qrx::testing::DocServer::CsvTable t;
    t.bytes = "ID\r\n";
    server_.SetCsvTable("w.csv", t);
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(CProxyPassDlg::IDD).Press(2);
    qrx::testing::MessageBoxRecorder boxes;
    // The information request got no answer: no exchange, no table.
    EXPECT_EQ(GetCsvRun(0, 0, "w.csv", "C:\\JOV\\", server_.ReceiveUrl().c_str(), "S1"), 1);
    EXPECT_FALSE(qrx::FileExists("C:\\JOV\\CDATA\\w.csv"));
    EXPECT_TRUE(server_.ReceivedCommands("CALCCALL").empty());
}

}  // namespace
