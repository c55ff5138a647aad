#pragma once
// HTTP and HTTPS exchanges with a server, and the form encoding they use.
#include <string>
#include <string_view>

namespace qrx {

// The form encoding of the exchange: a blank becomes "+"; "*", "-", ".",
// "_", digits and ASCII letters stay; every other byte (each byte of a
// double-byte character too) becomes "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

}  // namespace qrx
