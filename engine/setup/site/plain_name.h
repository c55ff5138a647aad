#pragma once
// Names read from files or typed by a person that become file names in a
// known folder: one plain name, nothing that leaves the folder. One
// definition serves the whole engine (the library's record files keep it).
#include <string_view>

// True for a name of the folder itself: not empty, not "." or "..", no
// drive, separator, wildcard or control byte, every double-byte character
// whole (a trail byte may be 0x5C), at most 255 bytes.
bool IsPlainBaseName(std::string_view name);
