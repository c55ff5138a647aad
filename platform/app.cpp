#include "platform/app.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "platform/ui/message_loop.h"

namespace qrx {

namespace {
std::unique_ptr<QApplication>& Instance() {
    static std::unique_ptr<QApplication> app;
    return app;
}
}  // namespace

void AppInit(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Instance() = std::make_unique<QApplication>(argc, argv);
}

int AppRun() { return QCoreApplication::instance() ? QCoreApplication::exec() : 0; }

void AppQuit(int code) { QCoreApplication::exit(code); }

void AppShutdown() {
    ShutdownWindows();
    Instance().reset();
}

}  // namespace qrx
