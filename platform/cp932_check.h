#pragma once
// Whether bytes from outside (a package, a server reply, a table, a
// library file) are text of the code page at all, before they name a file.
#include <string_view>

namespace qrx {

// True when every byte belongs to a character of code page 932: no lead
// byte without its trail byte, no pair the code page leaves unassigned.
bool IsValidCp932(std::string_view s);

}  // namespace qrx
