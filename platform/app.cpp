#include "platform/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/cp932.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_p.h"
#include "platform/work_files.h"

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

// The signal handler only writes the signal's number into a pipe; the
// event loop reads it and ends the program from there.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t endingSignal = 0;

void OnEndingSignal(int sig) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (signalPipe[1] >= 0 && ::write(signalPipe[1], &b, 1) < 0) {
        // Nothing to do: the pipe is full of signals already.
    }
    errno = saved;
}

void TakeEndingSignal(int sig) {
    if (endingSignal) EndAtOnce(128 + sig);
    endingSignal = sig;
    std::fprintf(stderr, "%s\n", Cp932ToUtf8(SJ("終了の指示を受けたため、保存せずに終了します。")).c_str());
    if (!EndProgramWindows()) EndAtOnce(128 + sig);
}

void WatchEndingSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char b;
        while (::read(signalPipe[0], &b, 1) == 1) TakeEndingSignal(b);
    });
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

// The toolkit says it has lost the display just before it calls exit(),
// with everything still up: the process ends here instead.
QtMessageHandler previousHandler = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler) previousHandler(type, context, text);
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) && Instance()) {
        std::fprintf(stderr, "%s\n", Cp932ToUtf8(SJ("画面との接続が切れたため、保存せずに終了します。")).c_str());
        EndAtOnce(1);
    }
}
}  // namespace

int EndingSignal() { return endingSignal; }

namespace {
// Plain storage: it is read while the process ends.
void (*quickEndHooks[8])() = {};
}  // namespace

void AddQuickEndHook(void (*hook)()) {
    for (auto& h : quickEndHooks)
        if (h == hook) return;
    for (auto& h : quickEndHooks)
        if (!h) {
            h = hook;
            return;
        }
}

void RemoveQuickEndHook(void (*hook)()) {
    for (auto& h : quickEndHooks)
        if (h == hook) h = nullptr;
}

void EndAtOnce(int status) {
    for (auto& h : quickEndHooks)
        if (auto hook = h) {
            h = nullptr;
            hook();
        }
    DeleteOwnWorkFiles();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void AppInit(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Instance() = std::make_unique<QApplication>(argc, argv);
    LoadToolkitTranslations();
    previousHandler = qInstallMessageHandler(OnToolkitMessage);
    WatchEndingSignals();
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
