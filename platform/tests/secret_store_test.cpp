// The secret store: the in-memory store's matching rules, the switch of
// stores, and the desktop store answering "not available" (never hanging)
// when there is no bus, a dead bus, a silent bus or a bus without a
// secret service.
#include "platform/secret/secret_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/cp932.h"
#include "testing/qrx_test.h"

extern char** environ;

namespace {

using qrx::testing::EnvFor;

using qrx::SecretAttributes;
using qrx::SecretResult;

const SecretAttributes kSlot = {{"section", "RIVEV"}, {"key", "LASTPW"}};

class SecretStoreTest : public qrx::testing::QrxTest {
protected:
    void TearDown() override {
        qrx::SetSecretBackend(nullptr);
        qrx::SetSecretStoreTimeout(20000);
        QrxTest::TearDown();
    }
    // Every call of the desktop store, with the answer each should give.
    static void ExpectDesktopAnswers(SecretResult want) {
        auto desktop = qrx::DesktopSecretBackend();
        std::string secret = "left over";
        EXPECT_EQ(desktop->Store(kSlot, "label", "pw"), want);
        EXPECT_EQ(desktop->Lookup(kSlot, secret), want);
        EXPECT_EQ(desktop->Clear(kSlot), want);
        // The module's calls go to the desktop store when none is set, and
        // hand back no text.
        qrx::SetSecretBackend(nullptr);
        EXPECT_EQ(qrx::LookupSecret(kSlot, secret), want);
        EXPECT_EQ(secret, "");
    }
};

TEST_F(SecretStoreTest, MemoryStoreMatchesLikeTheService) {
    auto mem = std::make_shared<qrx::MemorySecretBackend>();
    qrx::SetSecretBackend(mem);
    std::string s;
    EXPECT_EQ(qrx::LookupSecret(kSlot, s), SecretResult::kNotFound);

    // Attribute order does not matter; storing again replaces.
    EXPECT_EQ(qrx::StoreSecret(kSlot, "one", qrx::SJ("秘密&=%")), SecretResult::kOk);
    EXPECT_EQ(qrx::StoreSecret({{"key", "LASTPW"}, {"section", "RIVEV"}}, "two", "second"), SecretResult::kOk);
    ASSERT_EQ(mem->Entries().size(), 1u);
    EXPECT_EQ(mem->Entries()[0].label, "two");
    EXPECT_EQ(qrx::LookupSecret(kSlot, s), SecretResult::kOk);
    EXPECT_EQ(s, "second");

    // A lookup by fewer attributes finds it; by another value it does not.
    EXPECT_EQ(qrx::LookupSecret({{"key", "LASTPW"}}, s), SecretResult::kOk);
    EXPECT_EQ(qrx::LookupSecret({{"key", "LASTID"}}, s), SecretResult::kNotFound);
    EXPECT_EQ(s, "");

    // Other slots stay when one is cleared; clearing nothing is fine.
    qrx::StoreSecret({{"section", "OTHER"}, {"key", "LASTPW"}}, "x", "other");
    EXPECT_EQ(qrx::ClearSecret(kSlot), SecretResult::kOk);
    EXPECT_EQ(qrx::ClearSecret(kSlot), SecretResult::kOk);
    EXPECT_EQ(qrx::LookupSecret(kSlot, s), SecretResult::kNotFound);
    EXPECT_EQ(qrx::LookupSecret({{"section", "OTHER"}}, s), SecretResult::kOk);
    EXPECT_EQ(s, "other");
}

TEST_F(SecretStoreTest, WithoutASessionBusNothingIsAvailable) {
    EnvFor bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EnvFor run("XDG_RUNTIME_DIR", nullptr);
    ExpectDesktopAnswers(SecretResult::kNotAvailable);
}

TEST_F(SecretStoreTest, ABusThatIsGoneIsNotAvailable) {
    std::string address = "unix:path=" + Root() + "/no-such-bus";
    EnvFor bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    ExpectDesktopAnswers(SecretResult::kNotAvailable);
}

TEST_F(SecretStoreTest, ABusThatNeverAnswersIsGivenUpOn) {
    // A socket that takes connections and never says a word.
    std::string path = Root() + "/silent-bus";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof sa.sun_path);
    path.copy(sa.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    std::string address = "unix:path=" + path;
    {
        EnvFor bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
        qrx::SetSecretStoreTimeout(300);
        ExpectDesktopAnswers(SecretResult::kNotAvailable);
    }
    ::close(fd);
}

// A private bus of the system's own daemon, with no services to start.
class PrivateBus {
public:
    // serviceDir: services the bus may start (none when empty).
    explicit PrivateBus(const std::string& folder, const std::string& serviceDir = {}) {
        std::string conf = folder + "/bus.conf";
        std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type>\n"
                               "<listen>unix:dir="
                            << folder << "</listen><auth>EXTERNAL</auth>\n"
                            << (serviceDir.empty() ? std::string() : "<servicedir>" + serviceDir + "</servicedir>\n")
                            << ""
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow receive_sender=\"*\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                               "</policy></busconfig>\n";
        int pipefd[2];
        if (::pipe(pipefd) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 3);
        posix_spawn_file_actions_addclose(&fa, pipefd[0]);
        std::string confArg = "--config-file=" + conf;
        const char* argv[] = {"dbus-daemon", confArg.c_str(), "--nofork", "--print-address=3", nullptr};
        int rc = posix_spawnp(&pid_, "dbus-daemon", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(pipefd[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(pipefd[0]);
            return;
        }
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) {
            address_.append(buf, size_t(n));
            if (address_.find('\n') != std::string::npos) break;
        }
        ::close(pipefd[0]);
        if (size_t nl = address_.find('\n'); nl != std::string::npos) address_.resize(nl);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

TEST_F(SecretStoreTest, ABusWithoutASecretServiceIsNotAvailable) {
    PrivateBus bus(Root());
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    EnvFor env("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
    ExpectDesktopAnswers(SecretResult::kNotAvailable);
}

TEST_F(SecretStoreTest, AServiceThatNeverComesUpIsGivenUpOn) {
    // The bus offers to start a secret service whose program never answers
    // (and holds none of the test's output open).
    std::string services = Root() + "/services";
    ASSERT_EQ(::mkdir(services.c_str(), 0700), 0);
    std::ofstream(services + "/org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c \"exec /bin/sleep 5 >/dev/null 2>&1\"\n";
    PrivateBus bus(Root(), services);
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    EnvFor env("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
    qrx::SetSecretStoreTimeout(500);
    ExpectDesktopAnswers(SecretResult::kNotAvailable);
}

TEST_F(SecretStoreTest, TextThatCannotBeKeptExactlyIsRefused) {
    EnvFor bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EnvFor run("XDG_RUNTIME_DIR", nullptr);
    auto desktop = qrx::DesktopSecretBackend();
    // A lone lead byte has no UTF-8 form; the store would keep another text.
    EXPECT_EQ(desktop->Store(kSlot, "label", "pw\x82"), SecretResult::kFailed);
    EXPECT_EQ(desktop->Store({{"key", "\x82"}}, "label", "pw"), SecretResult::kFailed);
}

}  // namespace
