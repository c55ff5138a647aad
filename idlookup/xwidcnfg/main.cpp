// xwidcnfg: chooses the ID list the ID lookup reads.
#include "idlookup/xwidcnfg/xwidcnfg_dlg.h"
#include "platform/app.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    qrx::SetCommandLine(argc, argv);
    qrx::AppInit(argc, argv);
    CXwidcnfgApp app;
    // Dialog 102 comes from the window layer; until it is linked here there
    // is no runner, and InitInstance says so.
    app.InitInstance(XwidcnfgDialogRunner());
    return 0;
}
