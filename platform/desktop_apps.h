#pragma once
// The desktop's default program for a file type, as xdg-mime names it.
#include <string>
#include <string_view>

namespace qrx {

// Linux path of the program the desktop's default application for the
// MIME type starts (the first word of its Exec line, looked up in PATH when
// bare); empty when there is none or it cannot be found.
std::string DefaultProgramForType(std::string_view mimeType);

}  // namespace qrx
