// A synchronous exchange handles no message while it waits; the windows
// shown (a notice of the exchange) are painted again meanwhile.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/http.h"
#include "platform/ui/message_loop.h"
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

using HttpPaintTest = qrx::testing::QrxTest;

TEST_F(HttpPaintTest, WindowsArePaintedWhileAnExchangeWaits) {
    // A server that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    QLabel notice(QString::fromUtf8("送信中です"));
    notice.show();
    qrx::PumpMessages();
    PaintCounter counter;
    notice.installEventFilter(&counter);

    qrx::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/wait";
    request.get = true;
    request.idleTimeoutMs = 1600;
    const qrx::HttpResponse response = qrx::HttpPerform(request, [](const char*, size_t, long) { return true; });
    ::close(listener);
    EXPECT_NE(response.error, 0);  // it ended by its time-out
    EXPECT_GE(counter.paints, 2) << "the notice was not painted during the wait";
}

}  // namespace
