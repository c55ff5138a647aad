#pragma once
// The window of a document download that takes long, where a browser would
// show its own: what has arrived and a Cancel button. It shows only once
// the download has lasted a moment; closing it is Cancel too. The
// exchange is synchronous, so the window lives on the exchange's progress
// calls, which deliver its input.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qrx {
class Dialog;
}

// How long a download runs before its window shows.
inline constexpr int kDownloadWindowDelayMs = 1000;

// "書類を受信しています… 12.3 MB / 200.0 MB" (CP932); without a known
// total only what has arrived.
std::string DownloadProgressText(int64_t received, int64_t total);

class DownloadProgress {
public:
    explicit DownloadProgress(int delayMs = kDownloadWindowDelayMs);
    ~DownloadProgress();
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;

    // The exchange's progress: shows or updates the window and lets it take
    // its input; false once the user cancelled.
    bool Tick(int64_t received, int64_t total);
    bool Cancelled() const { return *cancelled_; }

private:
    std::chrono::steady_clock::time_point start_;
    int delayMs_;
    std::shared_ptr<bool> cancelled_;
    std::unique_ptr<qrx::Dialog> window_;
    std::string shownText_;
};
