/*
 * Converts between typed lengths and twips. Typed text is folded to half width, lower-cased and
 * cut at its first unit suffix; the part before the suffix is read as a number and scaled through
 * kUnits. ParseLength adds the default unit and the range limits to that, while ParsePlainNumber
 * folds the text and reads its number without looking for a unit. The functions keep no state, and
 * text without a leading number reads as 0 instead of failing.
 */
#include "engine/common/text/units.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "engine/common/text/char_width.h"
#include "platform/cp932.h"

namespace {

// perInch is how many of the unit make an inch. The two offsets are added after scaling, one for
// each direction; intoTwips is 0 in every row.
struct Unit {
    const char* suffix;
    float perInch;   // single precision, as the stored table has it
    float intoTwips;
    float outOfTwips;
};
// The row number is the unit index that callers store, so rows must keep their places. "inchi" has
// to stay ahead of "in", because FindUnit takes the first row that matches.
const Unit kUnits[] = {
    {"", 1.0f, 0, 0},     {"mm", 25.4f, 0, 0.05f}, {"cm", 2.54f, 0, 0.05f},
    {"inchi", 1.0f, 0, 0}, {"pt", 72.0f, 0, 0},    {"in", 1.0f, 0, 0},
};
constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];

// Position (bytes) and index of the first unit suffix in a lower-cased text.
bool FindUnit(std::string_view lower, size_t& pos, int& index) {
    // Steps by whole characters, so the second byte of a double-byte character is never taken for
    // the start of a suffix. The earliest position wins: "3cm 5mm" gives "cm". With no match pos
    // and index stay untouched, so callers set them beforehand.
    for (CharWalker w(lower); !w.AtEnd(); w.Next()) {
        std::string_view rest = w.Rest();
        for (int i = 1; i < kUnitCount; ++i) {
            std::string_view suffix = kUnits[i].suffix;
            if (rest.substr(0, suffix.size()) == suffix) {
                pos = w.Pos();
                // "in" is only another spelling, so index 5 never leaves this function.
                index = i == 5 ? 3 : i;
                return true;
            }
        }
    }
    return false;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading blanks, a sign, digits with a fraction and an exponent; 0 when the
// text does not begin with a number. Independent of the process locale.
double ReadLeadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading "+"; a minus is applied
    // again at the end.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t start = i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // Covers empty text, a lone sign and a lone point.
    if (digits == 0) return 0;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent counts only when a digit follows: "5e" and "5e+" both read as 5, with i
        // left before the "e".
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) negativeExponent = s[e++] == '-';
        if (e < s.size() && IsDigit(s[e])) {
            while (e < s.size() && IsDigit(s[e])) ++e;
            i = e;
        } else {
            negativeExponent = false;
        }
    }
    double v = 0;
    auto r = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::general);
    // from_chars leaves v unchanged when the result does not fit, so the value is set here: 1e-999
    // becomes 0 and 1e999 becomes infinity, which the callers' range checks then catch.
    if (r.ec == std::errc::result_out_of_range) v = negativeExponent ? 0.0 : HUGE_VAL;
    return negative ? -v : v;
}

// The folded, lower-cased text cut at its unit suffix, and the unit.
double NumberAndUnit(std::string_view text, int& index) {
    std::string folded;
    FoldFullWidth(text, folded);
    std::string lower = qrx::LowerAscii(folded);
    // Starts at the end of the text, so that without a suffix the whole text is read. "12.5MM" is
    // cut to "12.5" with index 1.
    size_t pos = lower.size();
    index = 0;
    FindUnit(lower, pos, index);
    return ReadLeadingNumber(std::string_view(lower).substr(0, pos));
}

}  // namespace

const char* GetUnitName(int index) { return (index >= 0 && index < kUnitCount) ? kUnits[index].suffix : ""; }

int UnitIndexOfText(std::string_view text) {
    // No folding here, unlike NumberAndUnit: a suffix typed in full-width letters is not found.
    std::string lower = qrx::LowerAscii(text);
    size_t pos = 0;
    int index = 0;
    return FindUnit(lower, pos, index) ? index : 0;
}

double TwipsToUnit(int index, int twips) {
    // Returned before the offset is added, otherwise a zero length would show as 0.05.
    if (twips == 0) return 0;
    if (index < 1 || index >= kUnitCount) return twips;
    const Unit& u = kUnits[index];
    // 1440 twips in mm give about 25.45, which cut to one decimal shows 25.4.
    return double(twips) * double(u.perInch) / 1440.0 + double(u.outOfTwips);
}

double ParseLengthValue(std::string_view text, int& unit) { return NumberAndUnit(text, unit); }

int ParseLength(std::string_view text, int& unitAndFlags, int defaultUnit) {
    int index = 0;
    double number = NumberAndUnit(text, index);
    int flags = 0;
    if (index == 0) {
        flags |= UNIT_DEFAULTED;
        // The default passes through the same "in" to "inchi" mapping that FindUnit applies to
        // typed suffixes.
        index = defaultUnit;
        if (index == 5) index = 3;
        if (index < 0 || index >= kUnitCount) index = 0;  // an unknown default reads twips
    }
    double twips = number;
    if (index != 0) {
        const Unit& u = kUnits[index];
        // "10mm" gives about 566.93 and ends as 566 twips.
        twips = number * 1440.0 / double(u.perInch) + double(u.intoTwips);
    }
    int result;
    // The limits are tested while the value is still a double, since converting one that does not
    // fit to int is undefined. 30 inches would be 43200 twips and comes back as 32766.
    if (twips > kMaxLengthTwips) {
        result = kMaxLengthTwips;
        flags |= UNIT_ABOVE_MAX;
    } else if (twips < -kMaxLengthTwips) {
        result = 0;
        flags |= UNIT_BELOW_MIN;
    } else {
        result = int(twips);  // toward zero
    }
    // "1" with default unit 2 returns 566 and the word 0x82: index 2 plus UNIT_DEFAULTED.
    unitAndFlags = (index & UNIT_INDEX_MASK) | flags;
    return result;
}

int ParsePlainNumber(std::string_view text) {
    std::string folded;
    FoldFullWidth(text, folded);
    // Whatever follows the number is ignored, so "12abc" gives 12.
    double v = ReadLeadingNumber(folded);
    if (v > kMaxLengthTwips) return kMaxLengthTwips;
    if (v < double(INT_MIN)) return INT_MIN;  // no lower limit, but never past int
    return int(v);
}

int FoldFullWidth(std::string_view text, std::string& out) {
    // out is emptied before text is read, so text must not be a view into out.
    out.clear();
    int missing = 0;
    for (CharWalker w(text); !w.AtEnd(); w.Next()) {
        if (w.IsDouble()) {
            std::string_view n = NarrowCharForm(w.Byte(0), w.Byte(1));
            if (n.empty()) {
                missing = 1;
                // A character without a narrow form is kept as it is; only the return value tells
                // that there was one.
                out += w.Current();
            } else {
                out += n;
            }
        } else {
            out += w.Current();
        }
    }
    return missing;
}
