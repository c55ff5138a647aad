#include "host/doc/download_progress.h"

#include <cstdio>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"

namespace {

constexpr int kDialogId = 159;
constexpr int kTextId = 1010;

std::string Amount(int64_t bytes) {
    char buf[32];
    if (bytes < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KB", double(bytes) / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / (1024 * 1024));
    return buf;
}

// Cancel, by its button, Escape or the window's close, marks the download
// cancelled; the window goes when the download ends. A window destroyed
// from outside (the window manager's side) cancels it too.
class DownloadWindow : public qrx::Dialog {
public:
    explicit DownloadWindow(std::shared_ptr<bool> cancelled)
        : qrx::Dialog(qrx::Hwnd(0), kDialogId, "qrxweb"), cancelled_(std::move(cancelled)) {}

protected:
    void CmCancel() override { *cancelled_ = true; }
    void OnDestroy() override {
        *cancelled_ = true;
        qrx::Dialog::OnDestroy();
    }

private:
    std::shared_ptr<bool> cancelled_;
};

}  // namespace

std::string DownloadProgressText(int64_t received, int64_t total) {
    std::string text = qrx::SJ("書類を受信しています… ") + Amount(received < 0 ? 0 : received);
    if (total > 0) text += " / " + Amount(total);
    return text;
}

DownloadProgress::DownloadProgress(int delayMs)
    : start_(std::chrono::steady_clock::now()), delayMs_(delayMs), cancelled_(std::make_shared<bool>(false)) {}

DownloadProgress::~DownloadProgress() {
    if (window_ && window_->IsCreated()) window_->Destroy();
}

bool DownloadProgress::Tick(int64_t received, int64_t total) {
    // An ending signal taken by the loop ends the download as a cancel.
    if (qrx::EndingSignal()) *cancelled_ = true;
    if (*cancelled_) return false;
    if (!window_) {
        if (std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(delayMs_)) return true;
        window_ = std::make_unique<DownloadWindow>(cancelled_);
        // Without its window the download goes on as it did before.
        if (!window_->Create()) return true;
        window_->Show(qrx::SW_SHOW);
    }
    if (!window_->IsCreated()) return !*cancelled_;
    const std::string text = DownloadProgressText(received, total);
    if (text != shownText_) {
        window_->SetItemText(kTextId, text);
        shownText_ = text;
    }
    // The window's clicks and paints; nothing else is open yet.
    qrx::PumpMessages();
    return !*cancelled_;
}
