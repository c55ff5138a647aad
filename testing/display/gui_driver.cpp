#include "testing/display/gui_driver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui/message_loop.h"

namespace display {

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_loopRuns = false;  // Drive's loop is there to run calls

// One call handed to the program's thread. A call its caller gave up on
// (the loop ended first) stays queued and must not run: the function it
// points at is gone with the caller's frame.
struct Call {
    bool done = false;
    bool abandoned = false;
};

}  // namespace

bool detail::RunOnGui(const std::function<void()>& f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (QThread::currentThread() == app->thread()) {
        f();
        return true;
    }
    auto call = std::make_shared<Call>();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_loopRuns) return false;
    }
    QMetaObject::invokeMethod(
        app,
        [call, &f] {
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                if (call->abandoned) return;
            }
            // The loop cannot end while this runs on its thread, so the
            // caller is still waiting.
            f();
            std::lock_guard<std::mutex> lock(g_mutex);
            call->done = true;
            g_changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait(lock, [&] { return call->done || !g_loopRuns; });
    if (call->done) return true;
    call->abandoned = true;
    return false;
}

void Drive(const std::function<void()>& steps, const std::function<void()>& cleanup) {
    std::atomic<bool> done{false};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_loopRuns = true;
    }
    std::thread driver([&] {
        try {
            steps();
            if (cleanup) cleanup();
        } catch (const ProgramEnded&) {
            ADD_FAILURE() << "the program's loop ended before the steps did";
        }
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
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_loopRuns = false;
    }
    g_changed.notify_all();
    driver.join();
}

}  // namespace display
