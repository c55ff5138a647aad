#pragma once
// Icons of top-level windows (the title bar and task switcher picture) and
// of icon statics, taken from a module's icon resources or from a file.
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/types.h"
#include "platform/ui/resources.h"

namespace qrx {

// Sets the icon of a top-level window (a frame or a dialog); false for a
// child window, a missing resource or an unreadable picture.
bool SetWindowIcon(Hwnd h, std::string_view module, const ResId& icon);
bool SetWindowIconFile(Hwnd h, const std::string& linuxPath);
// Size of the window's icon picture; empty when it has none.
Size WindowIconSize(Hwnd h);

// The Linux path of a module's icon picture; empty when there is none.
// A name of the form "#128" is the number 128.
std::string IconFileOf(std::string_view module, std::string_view idText);

}  // namespace qrx
