#pragma once
// Questions about windows by handle, answered by the window layer.
#include <string>

#include "platform/types.h"

namespace qrx {

Hwnd ParentWindowOf(Hwnd w);            // 0 when none
std::string WindowClassNameOf(Hwnd w);  // CP932; empty when unknown
// Answers true when the window was disabled before the call (false also
// for an unknown handle).
bool EnableWindowOf(Hwnd w, bool enable);

}  // namespace qrx
