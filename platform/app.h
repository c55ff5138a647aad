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

}  // namespace qrx
