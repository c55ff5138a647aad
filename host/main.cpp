// qrxweb: the host program the browser hands a .wqd document to.
#include "host/app/zerivo_app.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/upload/multi_upload.h"

int main(int argc, char** argv) {
    HostCallbackSet callbacks;
    callbacks.cprog = CallbackCProg;
    callbacks.callSprog = CallbackCallSProg;
    callbacks.dateDlg = CallbackDateDlg;
    callbacks.getFile = CallbackGetFile;
    callbacks.prtrun = CallbackPrtRun;
    callbacks.retOnly = CallbackRetOnly;
    callbacks.callInet = CallbackCallInet;
    callbacks.multiUp = CallbackMultiUp;
    CZerivoApp::DocumentRunner runner = [](const HostCommandLine& cmd) { return RunHostDocument(cmd); };
    return CZerivoApp::Main(argc, argv, callbacks, runner);
}
