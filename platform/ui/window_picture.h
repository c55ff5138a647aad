#pragma once
// A window drawn into a picture file as it shows on the screen (its
// inside, with its children), for developer tools and checks.
#include <string_view>

#include "platform/failure.h"
#include "platform/types.h"

namespace qrx {

// Writes a PNG file (Linux path); false when the window does not exist or
// the file cannot be written. width and height (when given) get the size.
// The file appears only whole: one that cannot be written whole (a full
// disk) leaves what was at its name as it was. A name the code page cannot
// hold is refused: its Windows form would name another file. why (when
// given) gets the file (its Windows form) and the cause; None for a window
// that does not exist.
bool SaveWindowPicture(Hwnd h, std::string_view linuxPngFile, int* width = nullptr, int* height = nullptr,
                       Failure* why = nullptr);

}  // namespace qrx
