// qrxweb: the host program the browser hands a .wqd document to.
#include "host/app/zerivo_app.h"

#if __has_include("host/doc/callbacks.h")
#include "host/doc/callbacks.h"
#include "host/doc/save_to_server.h"
#define QRX_HOST_HAS_CALLBACKS 1
#endif
#if __has_include("host/upload/multi_upload.h")
#include "host/upload/multi_upload.h"
#define QRX_HOST_HAS_MULTI_UPLOAD 1
#endif
#if __has_include("host/doc/host_window.h")
#include "host/doc/host_window.h"
#define QRX_HOST_HAS_DOCUMENT 1
#endif

int main(int argc, char** argv) {
    HostCallbackSet callbacks;
#ifdef QRX_HOST_HAS_CALLBACKS
    callbacks.cprog = CallbackCProg;
    callbacks.callSprog = CallbackCallSProg;
    callbacks.dateDlg = CallbackDateDlg;
    callbacks.getFile = CallbackGetFile;
    callbacks.prtrun = CallbackPrtRun;
    callbacks.retOnly = CallbackRetOnly;
    callbacks.callInet = CallbackCallInet;
#endif
#ifdef QRX_HOST_HAS_MULTI_UPLOAD
    callbacks.multiUp = CallbackMultiUp;
#endif
    CZerivoApp::DocumentRunner runner;
#ifdef QRX_HOST_HAS_DOCUMENT
    runner = [](const HostCommandLine& cmd) { return RunHostDocument(cmd); };
#endif
    return CZerivoApp::Main(argc, argv, callbacks, runner);
}
