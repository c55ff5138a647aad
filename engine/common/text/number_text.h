#pragma once
// Numbers in display templates ("=(D.2,K)?円") and numbers read from typed
// values (full-width digits, thousands separators).
#include <string>
#include <string_view>

// Formats value by the template (the part of a format code after "="):
// "(...)" holds options, "?" inserts the number, "!" writes the byte 4 that
// keeps the next character from being narrowed later. Reads the template up
// to its end or a blank. False only for a malformed option list.
bool FormatNumberText(std::string_view tmpl, std::string_view value, std::string& out);

// Reads the first number in the text. status: 0 a number was read; -1 none,
// or more than 17 digits.
double ParseNumberText(std::string_view text, int& status);
