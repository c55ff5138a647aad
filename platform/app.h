#pragma once
// The process's application object (the toolkit's, behind our own calls).

namespace qrx {

// Creates the application object once; later calls do nothing. Each
// tries the screen the environment names before the toolkit meets it
// (screen.h): one that refuses this user or never answers is no screen.
// For a program that works without a screen but shows what it says on one
// where it can (the registration): without one it draws offscreen.
void AppInit(int& argc, char** argv);
// For a program that shows windows a person works in: without a screen it
// can use it says so on the terminal, with why, and answers false, the
// application object not made; the program then ends with 2, rather than
// running where nobody sees it.
[[nodiscard]] bool AppInitWithScreen(int& argc, char** argv);
// For a print and the tools: they draw offscreen whatever the environment
// names, and never meet its display.
void AppInitOffscreen(int& argc, char** argv);
// Whether windows can be shown: an X or Wayland display that takes this
// user and answers, or a toolkit platform asked for that needs none
// (QT_QPA_PLATFORM "offscreen" for tests, a frame buffer).
bool ScreenAvailable();
// Runs the event loop until the application quits; answers its exit code.
int AppRun();
void AppQuit(int code);
// Destroys the application object; call at the end of main, while the
// toolkit's own statics still live.
void AppShutdown();

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end
// the program as a close without saving. While the program's main loop
// runs, the dialogs up are cancelled, then the program's windows go; where
// no main loop runs (a tool, printing without a window, the time before a
// document's window opens) the handler itself removes the work files and
// ends the process at once. Either way the exit status is 128 + the
// signal; a second signal always ends the process at once. A signal the
// program was started to ignore (nohup) stays ignored. Whichever thread a
// signal reaches, the main thread takes it, once it no longer holds ending
// signals (EndingSignalsHeld).
int EndingSignal();
// Test seam: the process takes an ending signal as the handler and the
// main loop do (the program's windows are ended later), without a signal;
// 0 forgets it again.
void TakeEndingSignalForTest(int sig);
// Marks the program's main loop as running for as long as it lives.
class MainLoopRun {
public:
    MainLoopRun();
    ~MainLoopRun();
    MainLoopRun(const MainLoopRun&) = delete;
    MainLoopRun& operator=(const MainLoopRun&) = delete;
};
// A wait that handles no message (an exchange with a server) is woken by
// an ending signal through this descriptor: it turns readable when one
// comes while the main loop runs, and stays so until the loop takes the
// signal once the wait is over. -1 before AppInit.
int EndingSignalFd();
// The toolkit notices a lost display only in its loop: a wait that handles
// no message asks here, and the process ends as the loop would end it.
void EndIfDisplayLost();
// The toolkit ends the process when it loses the display, with the
// windows and the document still up: the process's work files go and the
// process ends at once with the status given, never through finalisers
// that would free what is still in use.
[[noreturn]] void EndAtOnce(int status);

}  // namespace qrx
