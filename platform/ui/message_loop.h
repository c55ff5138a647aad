#pragma once
// The message loop as the program sees it. The toolkit runs the loop; the
// layer offers each input and posted message to the program's
// pre-translation hooks first, and runs the idle hooks whenever the queue
// has run empty.
#include <functional>

#include "platform/ui/window.h"

namespace qrx {

// True consumes the message (it is not delivered).
using PreTranslateHook = std::function<bool(Msg& msg)>;
// Called with a count that starts at 0 each time the queue runs empty and
// grows while a hook asks for more; answer true to be called again.
using IdleHook = std::function<bool(long count)>;

int AddPreTranslateHook(PreTranslateHook hook);  // answers an id for removal
void RemovePreTranslateHook(int id);
int AddIdleHook(IdleHook hook);
void RemoveIdleHook(int id);

// Delivers what is waiting, without waiting for more.
void PumpMessages();
// Runs a nested loop until done() answers true or the time is up (ms,
// negative: no limit); answers done()'s last answer.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs);
// A modal run of the program (a dialog's own loop, a box, a file dialog, a
// print job under its progress dialog): while one lasts, the windows under
// it take no close from the window system, and a window the window system
// takes away (or an ending signal ends) is ended only once the runs over it
// are over, so nothing a run's caller still uses is freed under it.
// self: the modal window (0 for a toolkit dialog or a run without a window
// of its own, which holds every window); cancel ends the run as its Cancel
// would.
class ModalRun {
public:
    ModalRun(Hwnd self, std::function<void()> cancel);
    ~ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
};

// Runs the program's main loop until PostQuitMessage.
int RunMessageLoop();
void PostQuitMessage(int code);

// Destroys every window left and what the toolkit keeps for input, before
// the program returns from main: the toolkit's own tables go at exit
// before a static application object does, so these must go earlier.
void ShutdownWindows();
// Tests: deletes the toolkit dialogs kept since an ending signal came.
void ReleaseKeptDialogsForTest();

}  // namespace qrx
