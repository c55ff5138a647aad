#include "platform/app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <memory>

#include "platform/ui/message_loop.h"

namespace qrx {

namespace {
std::unique_ptr<QApplication>& Instance() {
    static std::unique_ptr<QApplication> app;
    return app;
}

std::unique_ptr<QTranslator>& Translator() {
    static std::unique_ptr<QTranslator> t;
    return t;
}

// The toolkit's own texts (file dialog, colour dialog, buttons) in
// Japanese, as every text of the programs is.
void LoadToolkitTranslations() {
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
    QCoreApplication::installTranslator(t.get());
    Translator() = std::move(t);
}
}  // namespace

void AppInit(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Instance() = std::make_unique<QApplication>(argc, argv);
    LoadToolkitTranslations();
}

int AppRun() { return QCoreApplication::instance() ? QCoreApplication::exec() : 0; }

void AppQuit(int code) { QCoreApplication::exit(code); }

void AppShutdown() {
    ShutdownWindows();
    if (Translator()) QCoreApplication::removeTranslator(Translator().get());
    Translator().reset();
    Instance().reset();
}

}  // namespace qrx
