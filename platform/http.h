#pragma once
// HTTP and HTTPS exchanges with a server, and the form encoding they use.
#include <string>
#include <string_view>

namespace qrx {

// The form encoding of the exchange: a blank becomes "+"; "*", "-", ".",
// "_", digits and ASCII letters stay; every other byte (each byte of a
// double-byte character too) becomes "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// The user's text (CP932) for a failure of the transfer layer, by its code:
// never the library's own English text.
std::string HttpErrorText(int code);
// The code of a receive time-out (no byte moved for the set time).
int HttpTimeoutCode();

}  // namespace qrx
