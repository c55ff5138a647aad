#pragma once
// What the desktop opens things with: whether it names a program for a
// kind of address or file (xdg-mime), so that a hand-over that would go
// nowhere is said instead of failing unseen after a detached start.
#include <string>

namespace qrx {

// True when the desktop names a program for the MIME type (such as
// "x-scheme-handler/https").
bool DesktopHandlerKnown(const std::string& mimeType);
// The desktop opens web addresses: xdg-open is on the path and a program
// is named for https or http addresses.
bool DesktopOpensWebAddresses();

}  // namespace qrx
