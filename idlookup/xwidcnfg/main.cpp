// xwidcnfg: chooses the ID list the ID lookup reads.
#include "idlookup/xwidcnfg/xwidcnfg_dlg.h"
#include "idlookup/xwidcnfg/xwidcnfg_window.h"
#include "platform/app.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"

int main(int argc, char** argv) {
    qrx::SetCommandLine(argc, argv);
    if (!qrx::AppInitWithScreen(argc, argv)) return 2;
    {
        // The inner block destroys the app object before windows and platform are shut down.
        // InitInstance's result is ignored, as it is false on every path.
        CXwidcnfgApp app;
        app.InitInstance(XwidcnfgWindowRunner());
    }
    qrx::ShutdownWindows();
    qrx::AppShutdown();
    return 0;
}
