/*
 * Starts the engine and builds the windows it lives in, a top-level window with a child view, and
 * makes the engine's frame last because that needs the view's handle.
 */
#include "bench/common/engine_host.h"

#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine_start.h"
#include "platform/ui/window.h"

namespace benchsteps {

std::unique_ptr<qrx::Window> StartEngineInHostWindow(int w, int h, bool visible) {
    if (EngineStart() != 0) return nullptr;
    auto top = std::make_unique<qrx::Window>(static_cast<qrx::Window*>(nullptr), "HOST");
    top->Attr().style = qrx::WS_OVERLAPPEDWINDOW | (visible ? qrx::WS_VISIBLE : 0);
    top->Attr().w = w + 40;
    top->Attr().h = h + 40;
    auto* hostView = new qrx::Window(top.get());
    hostView->Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE;
    hostView->Attr().w = w;
    hostView->Attr().h = h;
    // The || keeps EngineCreate from running when the windows could not be made.
    if (!top->Create() || EngineCreate(hostView->Handle(), 0) == 0) return nullptr;
    return top;
}

}  // namespace benchsteps
