// A synchronous exchange handles no message while it waits. The windows
// shown (a notice of the exchange) are painted again meanwhile, and an
// ending signal ends the wait at once: the exchange stops as cancelled,
// without waiting for its time-out, and none starts after it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <string>
#include <thread>

#include "platform/app.h"
#include "platform/http.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "testing/qrx_test.h"

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(o, e);
    }
};

class HttpWait : public qrx::testing::QrxTest {
protected:
    // A server on loopback that takes connections and never answers.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listener_, 4), 0);
        socklen_t len = sizeof addr;
        ASSERT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/wait";
    }
    void TearDown() override {
        if (listener_ >= 0) ::close(listener_);
        QrxTest::TearDown();
    }
    // A connection waits to be taken.
    bool Knocked(int ms) const {
        pollfd p{listener_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }

    int listener_ = -1;
    std::string url_;
};

TEST_F(HttpWait, WindowsArePaintedWhileAnExchangeWaits) {
    QLabel notice(QString::fromUtf8("送信中です"));
    notice.show();
    qrx::PumpMessages();
    PaintCounter counter;
    notice.installEventFilter(&counter);

    qrx::HttpRequest request;
    request.url = url_;
    request.get = true;
    request.idleTimeoutMs = 1600;
    const qrx::HttpResponse response = qrx::HttpPerform(request, [](const char*, size_t, long) { return true; });
    EXPECT_NE(response.error, 0);  // it ended by its time-out
    EXPECT_GE(counter.paints, 2) << "the notice was not painted during the wait";
}

// A real signal, taken as the program's loop takes it: the handler hands
// it to the loop, which only runs again once the exchange is over.
TEST_F(HttpWait, AnEndingSignalEndsTheWaitAndNoExchangeStartsAfterIt) {
    qrx::Window window(nullptr, "shown");
    window.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    ASSERT_TRUE(window.Create());
    const qrx::MainLoopRun loop;

    // The signal comes once the request has reached the server, which
    // keeps the connection open and silent.
    int peer = -1;
    std::thread outside([this, &peer] {
        peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        char b[256];
        if (peer >= 0) (void)::recv(peer, b, sizeof b, 0);
        ::kill(::getpid(), SIGTERM);
    });
    qrx::HttpRequest request;
    request.url = url_;
    request.body = "CMD=SENDWQD";
    // Far longer than the signal takes to come: only the signal ends the
    // wait in time.
    request.idleTimeoutMs = 20000;
    bool taken = false;
    const qrx::HttpResponse ended = qrx::HttpPerform(request, [&taken](const char*, size_t, long) {
        taken = true;
        return true;
    });
    outside.join();
    if (peer >= 0) ::close(peer);
    EXPECT_EQ(qrx::EndingSignal(), SIGTERM);
    EXPECT_TRUE(ended.cancelled) << "error " << ended.error;
    EXPECT_FALSE(taken);

    const qrx::HttpResponse after = qrx::HttpPerform(request, [](const char*, size_t, long) { return true; });
    EXPECT_TRUE(after.cancelled);
    EXPECT_FALSE(Knocked(200)) << "an exchange was started after the signal";

    // Back in the loop, the signal ends the program's windows.
    EXPECT_TRUE(qrx::RunLoopUntil([&] { return !window.IsCreated(); }, 10000));
}

}  // namespace
