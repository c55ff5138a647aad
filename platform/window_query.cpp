#include "platform/window_query.h"

// Placeholder answers until the window table exists: no window is known.
namespace qrx {

Hwnd ParentWindowOf(Hwnd) { return 0; }
std::string WindowClassNameOf(Hwnd) { return std::string(); }
bool EnableWindowOf(Hwnd, bool) { return false; }

}  // namespace qrx
