#include "host/doc/zerivo_view.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/save_to_server.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"

namespace {
std::uint32_t CurrentSize(const std::string& winPath) {
    int fd = qrx::FileOpen(winPath, qrx::kOpenRead);
    if (fd < 0) return 0;
    std::int64_t size = qrx::FileSize(fd);
    qrx::FileClose(fd);
    return size < 0 ? 0 : static_cast<std::uint32_t>(size);
}
}  // namespace

bool TakeEndingLock() {
    if (EndingLockHandle >= 0) return true;
    if (EndingLockPath.empty()) return false;
    for (int attempt = 0; attempt < 15; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int fd = qrx::FileOpen(EndingLockPath, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenNoLink,
                               qrx::FileShare::DenyWrite);
        if (fd >= 0) {
            EndingLockHandle = fd;
            return true;
        }
        // Told to end, the program makes no lock file: nothing is written
        // that another would wait for.
        if (errno == ECANCELED) return false;
    }
    return false;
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
