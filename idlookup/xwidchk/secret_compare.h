#pragma once
// Password comparison whose time does not depend on where the texts differ.
#include <string_view>

// True when both texts are the same bytes. Every byte of the longer text is
// looked at whatever the outcome.
bool SecretEquals(std::string_view stored, std::string_view typed);

// The same, without regard to the case of ASCII letters (trail bytes of
// double-byte characters compare as they stand), as IDs are compared.
bool SecretEqualsNoCase(std::string_view stored, std::string_view typed);
