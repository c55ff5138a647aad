#include "testing/display/gui_driver.h"

#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/ui/message_loop.h"

namespace display {

void Drive(const std::function<void()>& steps, const std::function<void()>& cleanup) {
    std::atomic<bool> done{false};
    std::thread driver([&] {
        steps();
        if (cleanup) cleanup();
        done = true;
    });
    // The program's own loop, idle processing included.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done) qrx::PostQuitMessage(0);
    });
    poll.start();
    qrx::RunMessageLoop();
    driver.join();
}

}  // namespace display
