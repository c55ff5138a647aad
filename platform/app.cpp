#include "platform/app.h"

#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_p.h"
#include "platform/work_files.h"

namespace qrx {

namespace {
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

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

// An ending signal: while the main loop runs, the handler writes the
// signal's number into a pipe and the loop ends the windows; elsewhere
// nothing would read the pipe, so the handler ends the process itself,
// with async-signal-safe calls only.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t mainLoops = 0;
pid_t mainLoopPid = 0;  // a child forked inside the loop shares its pipe, not its loop

// UTF-8 for the terminal, written as it stands: no conversion in a handler.
constexpr char kEndingText[] = "終了の指示を受けたため、保存せずに終了します。\n";

void WriteToStderr(const char* text, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(2, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

[[noreturn]] void EndFromHandler(int status) {
    // A helper waited for would outlive the process.
    EndWaitedChildren();
    DeleteOwnWorkFiles();
    ::_exit(status);
}

void OnEndingSignal(int sig) {
    const int saved = errno;
    // A signal for the process may reach any thread that does not hold it
    // (the toolkit's, a library's), also while the main thread holds it to
    // finish a step on the work files. It is the main thread's to take:
    // handed over, it waits there until the hold ends. Only where the main
    // thread is gone is it taken here.
    const pid_t self = ::getpid();
    if (::gettid() != self && ::tgkill(self, self, sig) == 0) {
        errno = saved;
        return;
    }
    if (endingSignal) EndFromHandler(128 + sig);
    endingSignal = sig;
    WriteToStderr(kEndingText, sizeof kEndingText - 1);
    const unsigned char b = static_cast<unsigned char>(sig);
    if (mainLoops <= 0 || mainLoopPid != self || signalPipe[1] < 0 || ::write(signalPipe[1], &b, 1) != 1)
        EndFromHandler(128 + sig);
    errno = saved;
}

void TakeEndingSignal(int sig) {
    if (!EndProgramWindows()) EndAtOnce(128 + sig);
}

// Before the toolkit starts, so that a signal while a screen is tried ends
// the process as anywhere else without a main loop.
void HandleEndingSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    // One handler at a time: a second signal finds the first one noted.
    for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndingSignals) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

void WatchEndingSignals() {
    static bool watched = false;
    if (watched || signalPipe[0] < 0) return;
    watched = true;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char b;
        while (::read(signalPipe[0], &b, 1) == 1) TakeEndingSignal(b);
    });
}

[[noreturn]] void EndForLostDisplay() {
    std::fprintf(stderr, "%s\n", Cp932ToUtf8(SJ("画面との接続が切れたため、保存せずに終了します。")).c_str());
    EndAtOnce(1);
}

// The toolkit says it has lost the display just before it calls exit(),
// with everything still up: the process ends here instead.
QtMessageHandler previousHandler = nullptr;

// Whether a toolkit message is only its note that it made a folder of its
// own: nothing failed, and the user's terminal is no place for its English.
bool ToolkitsOwnChoice(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (ToolkitsOwnChoice(type, text)) return;
    if (previousHandler) previousHandler(type, context, text);
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) && Instance())
        EndForLostDisplay();
}

// The state libxcb keeps of the connection, which the toolkit's reader
// marks broken as soon as the server is gone. libxcb came with the
// toolkit's display plugin; it is looked up, never loaded here.
bool XConnectionBroken() {
#if QT_CONFIG(xcb)
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    using HasError = int (*)(xcb_connection_t*);
    static const HasError hasError = [] {
        void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return xcb ? reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error")) : nullptr;
    }();
    return hasError && hasError(connection) != 0;
#else
    return false;
#endif
}
}  // namespace

int EndingSignal() { return endingSignal; }

int EndingSignalFd() { return signalPipe[0]; }

void EndIfDisplayLost() {
    if (Instance() && XConnectionBroken()) EndForLostDisplay();
}

void TakeEndingSignalForTest(int sig) {
    endingSignal = sig;
    if (sig) EndProgramWindows();
}

MainLoopRun::MainLoopRun() {
    mainLoopPid = ::getpid();
    mainLoops = mainLoops + 1;
}
MainLoopRun::~MainLoopRun() { mainLoops = mainLoops - 1; }

void EndAtOnce(int status) {
    EndWaitedChildren();
    DeleteOwnWorkFiles();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

namespace {
std::string ProgramName(char** argv) {
    const std::string path = argv && argv[0] ? argv[0] : "";
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Starts the toolkit on the platform chosen, and nothing else: a platform
// the environment names besides is not tried.
void StartToolkit(int& argc, char** argv, const std::string& platform) {
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (platform == "offscreen") {
        // Offscreen, the toolkit would still open the named X display for
        // its OpenGL, and a platform theme of the desktop's would open it
        // too: neither is used here.
        ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
        ::unsetenv("QT_QPA_PLATFORMTHEME");
    }
    // Before the toolkit starts: it speaks while it does.
    previousHandler = qInstallMessageHandler(OnToolkitMessage);
    Instance() = std::make_unique<QApplication>(argc, argv);
    LoadToolkitTranslations();
    WatchEndingSignals();
}
}  // namespace

bool ScreenAvailable() { return !ChooseScreen().platform.empty(); }

bool AppInitWithScreen(int& argc, char** argv) {
    if (QCoreApplication::instance()) return true;
    HandleEndingSignals();
    const ScreenChoice screen = ChooseScreen();
    if (screen.platform.empty()) {
        std::fprintf(stderr, "%s\n", NoScreenText(ProgramName(argv), screen).c_str());
        return false;
    }
    StartToolkit(argc, argv, screen.platform);
    return true;
}

void AppInit(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    HandleEndingSignals();
    // No screen that can be used: what needs none draws offscreen.
    const std::string platform = ChooseScreen().platform;
    StartToolkit(argc, argv, platform.empty() ? "offscreen" : platform);
}

void AppInitOffscreen(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    HandleEndingSignals();
    StartToolkit(argc, argv, "offscreen");
}

int AppRun() {
    if (!QCoreApplication::instance()) return 0;
    MainLoopRun run;
    return QCoreApplication::exec();
}

void AppQuit(int code) { QCoreApplication::exit(code); }

void AppShutdown() {
    ShutdownWindows();
    if (Translator()) QCoreApplication::removeTranslator(Translator().get());
    Translator().reset();
    Instance().reset();
}

}  // namespace qrx
