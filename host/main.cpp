// qrxweb: loads the engine from its own folder and hands it the document.
#include <cstdio>
#include <string>

#include "host/app/engine_binding.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    qrx::SetCommandLine(argc, argv);
    qrx::AppInit(argc, argv);

    EngineBinding engine;
    std::string error;
    if (!engine.Load(&error)) {
        qrx::ShowMessageBox(0, error, "QRXWEB", qrx::MB_OK | qrx::MB_ICONHAND);
        qrx::AppShutdown();
        return 1;
    }
    int rc = engine.Start();
    std::printf("qrxweb: engine loaded and started (%d)\n", rc);
    engine.End();
    qrx::AppShutdown();
    return rc == 0 ? 0 : 1;
}
