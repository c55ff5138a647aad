#pragma once
// The window the host gives the engine: a top-level window with a child view
// of `w` x `h` and the engine's frame made inside it, as qrxweb makes them.
#include <memory>

namespace qrx {
class Window;
}

namespace benchsteps {

// Starts the engine and makes its frame; null when either fails. The
// returned window owns the view.
std::unique_ptr<qrx::Window> StartEngineInHostWindow(int w, int h, bool visible = true);

}  // namespace benchsteps
