#pragma once
// The parent of the engine's window: creates it, keeps its size and focus,
// and answers the four messages the engine posts to its host.
#include <cstdint>
#include <string>

#include "platform/ui/window.h"

inline constexpr unsigned WM_ENGINE_ATTACHMENTS = 0x2008;
inline constexpr unsigned WM_ENGINE_CLOSE = 0x2009;
inline constexpr unsigned WM_ENGINE_UPLOAD = 0x200A;
inline constexpr unsigned WM_ENGINE_WATCHFILE = 0x200B;

class CZerivoView : public qrx::Window {
public:
    explicit CZerivoView(qrx::Window* parent);
    ~CZerivoView() override;

    // The file watch, as the engine's message starts it (tests call it too).
    void StartFileWatch(const std::string& winPath);
    // One tick of the watch timer.
    void CheckWatchedFile();
    bool Watching() const { return watching_; }

    static constexpr unsigned kWatchTimer = 1;

protected:
    qrx::LResult WindowProc(qrx::Msg& msg) override;
    void SetupWindow() override;
    void CleanupWindow() override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    void OnTimer(unsigned id) override;

private:
    void EndEngineWindow();
    std::string watchedPath_;
    std::uint32_t watchedSize_ = 0;
    bool watching_ = false;
};

// The shut-down lock: up to 15 tries 300 ms apart to hold EndingLockPath
// for writing alone; the hold lasts until the process ends. The tries run
// once in a run: a later call (the teardown after the window's close)
// answers what the first got. Only a lock another instance holds is waited
// for: a name that can never be the lock (no regular file of the user's
// own, a link, a folder on the way that cannot be used) ends the tries at
// once and is said once in the run. An ending signal ends the tries at
// once, the lock not taken.
bool TakeEndingLock();
// Test seam: a run begins anew (nothing tried or said yet); pause, when
// given, is called in place of the pause between two tries.
void StartEndingLockRunForTest(void (*pause)());
