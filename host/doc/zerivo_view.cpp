#include "host/doc/zerivo_view.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/save_to_server.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/name_look.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/winpath.h"

namespace {
std::uint32_t CurrentSize(const std::string& winPath) {
    int fd = qrx::FileOpen(winPath, qrx::kOpenRead);
    if (fd < 0) return 0;
    std::int64_t size = qrx::FileSize(fd);
    qrx::FileClose(fd);
    return size < 0 ? 0 : static_cast<std::uint32_t>(size);
}
}  // namespace

namespace {

void (*g_endingLockPause)() = nullptr;
bool g_endingLockSaid = false;
// The tries ran once in this run: the teardown that follows a close uses
// what the close got, and waits no more.
bool g_endingLockTried = false;

// The pause between two tries, cut short by an ending signal (which then
// ends the tries) or a lost display (which ends the program).
void PauseBeforeTheNextTry() {
    if (g_endingLockPause) {
        g_endingLockPause();
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        qrx::EndIfDisplayLost();
        if (qrx::EndingSignal()) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        // The descriptor turns readable at an ending signal while the main
        // loop runs; elsewhere the signal ends the process itself.
        pollfd p{qrx::EndingSignalFd(), POLLIN, 0};
        ::poll(&p, p.fd >= 0 ? 1 : 0, int(std::min<long long>(left, 100)));
    }
}

// Why what stands at the lock's name can never be the lock, or empty when
// it may be: nothing yet, or a regular file of the user's own. A link is
// never taken as the lock, the user's own neither.
std::string WhyNoEndingLock(const qrx::NameLook& look) {
    switch (look.kind) {
        case qrx::NameLook::Nothing:
            return std::string();
        case qrx::NameLook::OwnFile:
            return look.readOnly ? qrx::SJ("（読み取り専用です）") : std::string();
        case qrx::NameLook::OthersFile:
            return qrx::SJ("（他のユーザのファイルです）");
        default:
            return qrx::NameLookCause(look);
    }
}

// Said once in the run: the program ends without the lock, as after the
// tries, but at once.
void SayNoEndingLock(const std::string& cause) {
    if (g_endingLockSaid) return;
    g_endingLockSaid = true;
    qrx::ShowMessageBox(
        0, qrx::SJ("次のファイルは終了処理のロックに使えないため、待たずに終了します。\n") + EndingLockPath + cause,
        AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

}  // namespace

bool TakeEndingLock() {
    if (EndingLockHandle >= 0) return true;
    if (EndingLockPath.empty() || g_endingLockTried) return false;
    g_endingLockTried = true;
    const std::string name = qrx::ToLinuxPath(EndingLockPath);
    for (int attempt = 0; attempt < 15; ++attempt) {
        if (attempt) PauseBeforeTheNextTry();
        // Told to end, the program waits no more: it ends at once, and
        // writes nothing another instance would wait for.
        if (qrx::EndingSignal()) return false;
        // Only a name that may be the lock is opened: what another instance
        // holds is a regular file of the user's own. Anything else is no
        // lock to wait for.
        if (const std::string why = WhyNoEndingLock(qrx::LookAtName(name, qrx::LastLink::Keep)); !why.empty()) {
            SayNoEndingLock(why);
            return false;
        }
        int fd = qrx::FileOpen(EndingLockPath, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenNoLink,
                               qrx::FileShare::DenyWrite);
        if (fd >= 0) {
            // Another's file put at the name since the look is no lock of
            // the user's either.
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_uid != ::geteuid()) {
                qrx::FileClose(fd);
                SayNoEndingLock(qrx::SJ("（他のユーザのファイルです）"));
                return false;
            }
            EndingLockHandle = fd;
            return true;
        }
        // Told to end, the program makes no lock file: nothing is written
        // that another would wait for.
        if (errno == ECANCELED) return false;
        // Only a lock another instance holds is waited for.
        if (errno != EBUSY) {
            const int err = errno;
            std::string why = WhyNoEndingLock(qrx::LookAtName(name, qrx::LastLink::Keep));
            // Else what the open met: a folder on the way the user may not
            // enter, a folder that takes no new name, no space.
            if (why.empty()) why = qrx::CauseText(qrx::FailureOf(EndingLockPath, err, true));
            if (why.empty()) why = qrx::CauseText(qrx::Failure{EndingLockPath, qrx::Cause::Other, err, {}, {}});
            SayNoEndingLock(why);
            return false;
        }
    }
    return false;
}

void StartEndingLockRunForTest(void (*pause)()) {
    g_endingLockPause = pause;
    g_endingLockSaid = false;
    g_endingLockTried = false;
}

CZerivoView::CZerivoView(qrx::Window* parent) : qrx::Window(parent) {
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_CLIPCHILDREN;
}

CZerivoView::~CZerivoView() { EndEngineWindow(); }

void CZerivoView::SetupWindow() {
    qrx::Window::SetupWindow();
    SetNoBackground();
    EngineWindow = Qelto().Create ? Qelto().Create(Handle(), ProgramInstance) : 0;
    if (EngineWindow) {
        qrx::Rect r = GetClientRect();
        Qelto().ReSize(r.right - r.left, r.bottom - r.top);
    }
}

void CZerivoView::CleanupWindow() {
    EndEngineWindow();
    qrx::Window::CleanupWindow();
}

// Host processes ending together pass here one after the other.
void CZerivoView::EndEngineWindow() {
    if (!EngineWindow) return;
    TakeEndingLock();
    if (Qelto().Delete) Qelto().Delete();
    EngineWindow = 0;
}

void CZerivoView::OnSize(unsigned, qrx::Size size) {
    if (EngineWindow) Qelto().ReSize(size.cx, size.cy);
}

void CZerivoView::OnSetFocus(qrx::Hwnd) {
    if (EngineWindow) qrx::SetFocus(EngineWindow);
}

qrx::LResult CZerivoView::WindowProc(qrx::Msg& msg) {
    switch (msg.message) {
        case WM_ENGINE_ATTACHMENTS:
            return 0;
        case WM_ENGINE_CLOSE:
            if (!RunningEmbedded) qrx::PostQuitMessage(0);
            return 0;
        case WM_ENGINE_UPLOAD:
            SaveToServer(Handle(), 0);
            return 0;
        case WM_ENGINE_WATCHFILE:
            StartFileWatch(msg.lParam ? reinterpret_cast<const char*>(msg.lParam) : "");
            return 0;
        case qrx::WM_SETTEXT: {
            // The engine names the document on this window; a person sees
            // the title of the frame around it.
            const qrx::LResult r = qrx::Window::WindowProc(msg);
            if (Parent() && Parent()->IsCreated() && msg.lParam) {
                std::string title = reinterpret_cast<const char*>(msg.lParam);
                if (ReeditableDocument) title += qrx::SJ(" [再編集可能ファイル]");
                Parent()->SetText(title);
            }
            return r;
        }
        default:
            return qrx::Window::WindowProc(msg);
    }
}

void CZerivoView::StartFileWatch(const std::string& winPath) {
    watchedPath_ = winPath;
    watchedSize_ = CurrentSize(winPath);
    watching_ = true;
    SetTimer(kWatchTimer, 1000);
}

void CZerivoView::CheckWatchedFile() {
    if (!watching_ || CurrentSize(watchedPath_) <= watchedSize_) return;
    // Only the first growth counts.
    watching_ = false;
    KillTimer(kWatchTimer);
    int answer = qrx::ShowMessageBox(Handle(), qrx::SJ("更新ファイルをサーバにアップします"), AppTitle(),
                                     qrx::MB_OKCANCEL | qrx::MB_ICONQUESTION);
    if (answer == qrx::IDOK)
        PostMessage(WM_ENGINE_UPLOAD);
    else
        CallbackRetOnly();
}

void CZerivoView::OnTimer(unsigned id) {
    if (id == kWatchTimer) CheckWatchedFile();
}
