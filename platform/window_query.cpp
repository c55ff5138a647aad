#include "platform/window_query.h"

#include "platform/ui/window.h"

// Answers from the window table of the window layer.
namespace qrx {

Hwnd ParentWindowOf(Hwnd w) { return GetParent(w); }

std::string WindowClassNameOf(Hwnd w) {
    Window* win = WindowFromHandle(w);
    return win ? win->ClassName() : std::string();
}

bool EnableWindowOf(Hwnd w, bool enable) { return EnableWindow(w, enable); }

}  // namespace qrx
