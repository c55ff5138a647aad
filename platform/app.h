#pragma once
// The process's application object (the toolkit's, behind our own calls).

namespace qrx {

// Creates the application object once; later calls do nothing. Without a
// display the offscreen platform is used.
void AppInit(int& argc, char** argv);
// Runs the event loop until the application quits; answers its exit code.
int AppRun();
void AppQuit(int code);
// Destroys the application object; call at the end of main, while the
// toolkit's own statics still live.
void AppShutdown();

// SIGTERM and SIGHUP (a logout, a closed terminal) end the program as a
// close without saving: the dialogs up are cancelled, then the program's
// windows go. The signal that did it, 0 for none; a program answers
// 128 + it as its exit status. A second signal ends the process at once.
int EndingSignal();
// The toolkit ends the process when it loses the display, with the
// windows and the document still up: the process's work files go and the
// process ends at once with the status given, never through finalisers
// that would free what is still in use.
[[noreturn]] void EndAtOnce(int status);
// Work such an end does first: a library removes its working folders. A
// library that may be unloaded takes its hook back before.
void AddQuickEndHook(void (*hook)());
void RemoveQuickEndHook(void (*hook)());

}  // namespace qrx
