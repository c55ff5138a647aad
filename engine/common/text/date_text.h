#pragma once
// Dates typed in the many Japanese forms (era names or letters, full- or
// half-width digits, 年月日 markers or separators, two-digit years, "＊" for
// today) and dates written by a pattern of letters.
#include <cstdint>
#include <string>
#include <string_view>

// The run-time library's date record: year, day, month.
struct DateRecord {
    int32_t year = -1;         // -1: invalid
    unsigned char day = 255;   // 255: unset; 0: an era form gave only the year
    unsigned char month = 255;
};

// The host program's form of the same parse: 16-bit fields, -1 for unset.
struct HostDate {
    int16_t year = -1;
    int16_t month = -1;
    int16_t day = -1;
};

// True when the text reads as a date. Today's date comes from qrx::GetLocalTime.
bool ParseDateText(std::string_view text, DateRecord& date);
// The host program's build: the same reading, but a year field of 0 is kept
// as year 0 (instead of the era base or 2000) and unset parts are -1.
bool ParseDateTextHost(std::string_view text, HostDate& date);

// Writes the date by the pattern letters Y y G g E e M m D d n t (numbers in
// full-width digits; "0" before a letter selects zero fill). Reads the
// pattern up to its end or a single-byte blank. False, with out emptied,
// when a letter cannot be formatted.
bool FormatDateByPattern(std::string& out, const DateRecord& date, std::string_view pattern);
// ParseDateText then FormatDateByPattern.
bool FormatDateText(std::string_view pattern, std::string_view value, std::string& out);
// The blank template a date format code shows for an empty value.
void GetDateFormatTemplate(std::string& out, std::string_view code);

// Era state kept between a parse and the next format ("G" and "g" of year 0).
void ResetDateStateForTest();
