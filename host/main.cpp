// qrxweb: the host program the browser hands a .wqd document to.
#include "host/app/zerivo_app.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"

int main(int argc, char** argv) {
    const HostCallbackSet callbacks = ProgramCallbacks();
    CZerivoApp::DocumentRunner runner = [](const HostCommandLine& cmd) { return RunHostDocument(cmd); };
    return CZerivoApp::Main(argc, argv, callbacks, runner);
}
