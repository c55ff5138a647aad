#pragma once
// A window drawn into a picture file as it shows on the screen (its
// inside, with its children), for developer tools and checks.
#include <string_view>

#include "platform/types.h"

namespace qrx {

// Writes a PNG file (Linux path); false when the window does not exist or
// the file cannot be written. width and height (when given) get the size.
bool SaveWindowPicture(Hwnd h, std::string_view linuxPngFile, int* width = nullptr, int* height = nullptr);

}  // namespace qrx
