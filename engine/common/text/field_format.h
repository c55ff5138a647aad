#pragma once
// Display text of a stored item value by its format code: numbers ("="),
// dates ("3..."), digit filters ("1", "2", "21") and "-(CLRHAN)".
#include <string>
#include <string_view>

// Flags of FormatFieldValue.
enum : unsigned {
    FFV_BREAKS_TO_BLANKS = 1,  // each stored line break (0x1F) becomes a blank
    FFV_BLANKS_TO_BREAKS = 2,  // each blank becomes a stored line break
    FFV_KEEP_WIDE = 4,         // with an empty code, double-byte characters stay as they are
};

// Writes the display text of value. Text in "[...]" of the code is shown when
// the value does not fit the code; without it the raw value is shown.
void FormatFieldValue(std::string_view value, std::string& out, std::string_view code, unsigned flags);
