/*
 * Reads numbers out of free text and writes them in full-width digits by a template.
 * FormatNumberText walks the template, copies literal text, collects options from "(...)" and
 * inserts the number at "?". Options that shape the number must therefore stand before the "?",
 * while the ZZ replacement is looked at only after the whole template. The value is scaled so that
 * its last wanted digit is the units digit, rounded as a whole number, and the decimal point or
 * trailing zeros are put back when the digits are written.
 */
#include "engine/common/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/common/text/char_width.h"
#include "platform/cp932.h"

namespace {

constexpr int kMaxDigits = 17;
// Decimals and rounding places beyond any real use are cut here, so the
// written number stays bounded.
constexpr int kMaxPlaces = 30;

// Z0 replaces the text for zero or no number, Z1 also for a shown 1, and ZZ when no number was
// inserted.
enum class Replace { None, Z0, ZZ, Z1 };

struct NumberOptions {
    int width = 0;     // digit count: read, not used
    int decimals = 0;  // "D.d"
    int place = 0;     // "D/p": rounding to 10^p
    std::string minusMark;
    std::string plusMark;
    Replace replace = Replace::None;
    // Applied to the magnitude, so down means towards zero and up means away from it, also for
    // negative values.
    int rounding = 0;  // 0 half up, -1 down, +1 up
    bool thousands = false;
    int scale = 0;     // power of ten, -9 to 9
    // A text starting with Z stands for the raw value itself.
    std::string replacement;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int ReadSmallNumber(CharWalker& w) {
    int v = 0;
    while (!w.AtEnd() && !w.IsDouble() && IsDigit(char(w.Byte()))) {
        // Further digits are still passed over but no longer counted, so v stays at 9999 or less
        // and cannot overflow.
        if (v < 1000) v = v * 10 + (w.Byte() - '0');
        w.Next();
    }
    return v;
}

// Reads one option list after "("; the walker ends past ")".
bool ReadOptions(CharWalker& w, NumberOptions& o) {
    for (;;) {
        if (w.AtEnd() || (!w.IsDouble() && w.Byte() == ' ')) return false;
        if (w.IsDouble()) return false;
        char c = char(w.Byte());
        w.Next();
        switch (c) {
            case '*':
            case '/':
                if (w.AtEnd() || w.IsDouble() || !IsDigit(char(w.Byte()))) return false;
                o.scale = (c == '*' ? 1 : -1) * (w.Byte() - '0');
                w.Next();
                break;
            case '+':
            case '-':
                // A sign mark has to be one double-byte character.
                if (w.AtEnd() || !w.IsDouble()) return false;
                (c == '+' ? o.plusMark : o.minusMark) = std::string(w.Current());
                w.Next();
                break;
            case 'D':
                o.width = ReadSmallNumber(w);
                // "D5.2" asks for two decimals and "D5/3" for rounding to thousands; each form
                // resets the other, so decimals and place are never both set.
                if (!w.AtEnd() && !w.IsDouble() && (w.Byte() == '.' || w.Byte() == '/')) {
                    bool decimals = w.Byte() == '.';
                    w.Next();
                    int v = std::min(ReadSmallNumber(w), kMaxPlaces);
                    o.decimals = decimals ? v : 0;
                    o.place = decimals ? 0 : v;
                }
                if (!w.AtEnd() && !w.IsDouble() && (w.Byte() == '+' || w.Byte() == '-')) {
                    o.rounding = w.Byte() == '+' ? 1 : -1;
                    w.Next();
                }
                break;
            case 'K':
                o.thousands = true;
                break;
            case 'Z': {
                if (w.AtEnd() || w.IsDouble()) return false;
                char m = char(w.Byte());
                if (m == '0') o.replace = Replace::Z0;
                else if (m == 'Z') o.replace = Replace::ZZ;
                else if (m == '1') o.replace = Replace::Z1;
                else return false;
                w.Next();
                o.replacement.clear();
                // Double-byte characters are taken whole before the end marks are tested. A blank
                // ends the text too, but then fails as a separator below, so a replacement cannot
                // hold one.
                while (!w.AtEnd() && (w.IsDouble() || (w.Byte() != ',' && w.Byte() != ')' && w.Byte() != ' '))) {
                    o.replacement += w.Current();
                    w.Next();
                }
                break;
            }
            default:
                return false;
        }
        // Each option must be followed by a comma or the closing bracket. The empty list "()"
        // fails as well, since ")" is no option.
        if (w.AtEnd() || w.IsDouble()) return false;
        char sep = char(w.Byte());
        w.Next();
        if (sep == ')') return true;
        if (sep != ',') return false;
    }
}

double Pow10(int n) { return std::pow(10.0, n); }

void AppendWideDigit(std::string& out, char d) {
    out += char(0x82);
    out += char(0x4F + (d - '0'));
}

// Decimal digits of a whole number >= 1, to the 17 significant digits a
// double holds; places below them are zeros rather than binary noise.
std::string IntegerDigits(double v) {
    char buf[64];
    // 16 places after the point make 17 digits. For 1234 the exponent is 3, so the first four
    // digits are taken; for 1e20 four zeros are added to the 17.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
    std::string sci(buf, res.ec == std::errc() ? res.ptr : buf);
    size_t e = sci.find('e');
    if (e == std::string::npos) return "0";
    std::string mantissa = sci.substr(0, 1) + sci.substr(2, e - 2);
    int exponent = std::atoi(sci.c_str() + e + 1);
    if (exponent < 0) return "0";
    if (exponent + 1 <= int(mantissa.size())) return mantissa.substr(0, size_t(exponent) + 1);
    return mantissa + std::string(size_t(exponent) + 1 - mantissa.size(), '0');
}

// Writes the number of the value; answers -1 no number, 0 zero, 1 exactly
// "１", 2 anything else.
int InsertNumber(std::string& out, std::string_view value, const NumberOptions& o) {
    int status = 0;
    double v = ParseNumberText(value, status);
    if (status < 0) return -1;
    bool negative = v < 0;
    v = std::fabs(v) * Pow10(o.scale);
    // Makes the last wanted digit the units digit: 12345 with place 3 becomes 12.345, rounds to 12
    // and is written as 12 and three zeros.
    if (o.decimals) v *= Pow10(o.decimals);
    else if (o.place) v /= Pow10(o.place);
    if (o.rounding < 0) v = std::floor(v);
    else if (o.rounding > 0) v = std::ceil(v);
    else v = std::floor(v + 0.500000000001);
    // The sign follows the rounded value: what rounds to zero is plain zero.
    if (v == 0) {
        // Zero is written as a single digit, without sign mark or decimals.
        out += qrx::SJ("０");
        return 0;
    }
    if (negative) out += o.minusMark.empty() ? qrx::SJ("－") : o.minusMark;
    else out += o.plusMark;

    std::string digits = IntegerDigits(v);
    // Guarantees a digit before the point: 0.05 with two decimals has the digits "5", which become
    // "005" and are shown as 0.05.
    if (digits.size() < size_t(o.decimals) + 1) digits.insert(0, size_t(o.decimals) + 1 - digits.size(), '0');

    int intDigits = int(digits.size()) - o.decimals;
    auto groupAfter = [&](int placeValue) {
        if (o.thousands && placeValue > 0 && placeValue % 3 == 0) out += qrx::SJ("，");
    };
    for (int i = 0; i < int(digits.size()); ++i) {
        if (i == intDigits) out += qrx::SJ("．");
        AppendWideDigit(out, digits[size_t(i)]);
        // o.place counts the zeros still to come, so commas fall right: 12 with place 3 gets its
        // comma after the 2, giving 12,000.
        if (i < intDigits) groupAfter(intDigits - 1 - i + o.place);
    }
    for (int j = 0; j < o.place; ++j) {
        AppendWideDigit(out, '0');
        groupAfter(o.place - 1 - j);
    }
    return (digits == "1" && o.place == 0) ? 1 : 2;
}

std::string ReplacementText(const NumberOptions& o, std::string_view value) {
    if (!o.replacement.empty() && o.replacement[0] == 'Z') return std::string(value);
    return o.replacement;
}

}  // namespace

// Skips to the first digit, minus or point and reads until something that cannot continue the
// number, so "約1,234円" gives 1234. status is 0 only when a number was found; otherwise it is -1
// and the result 0.
double ParseNumberText(std::string_view text, int& status) {
    status = -1;
    CharWalker w(text);
    // A double-byte character without a half-width form keeps its lead byte,
    // which is no digit or sign.
    auto narrow = [&w]() -> char {
        std::string_view n = NarrowedCurrent(w);
        return n.empty() ? '\0' : n[0];
    };
    while (!w.AtEnd()) {
        char c = narrow();
        if (c == '-' || c == '.' || IsDigit(c)) break;
        w.Next();
    }
    std::string number;
    if (!w.AtEnd() && narrow() == '-') {
        number += '-';
        w.Next();
    }
    int digits = 0;
    bool fraction = false;
    for (; !w.AtEnd(); w.Next()) {
        char c = narrow();
        if (IsDigit(c)) {
            number += c;
            ++digits;
        } else if (c == ',') {
            // Left out of the collected text, because std::from_chars would stop at a comma and
            // read 1,234 as 1.
            continue;
        } else if (c == '.' && !fraction) {
            fraction = true;
            number += '.';
        } else {
            break;
        }
    }
    // Leading zeros and decimals count towards the limit; a lone minus or point has no digits and
    // is no number.
    if (digits == 0 || digits > kMaxDigits) return 0;
    double v = 0;
    const char* first = number.data();
    if (number[0] == '-') ++first;
    std::from_chars(first, number.data() + number.size(), v, std::chars_format::fixed);
    status = 0;
    return number[0] == '-' ? -v : v;
}

bool FormatNumberText(std::string_view tmpl, std::string_view value, std::string& out) {
    out.clear();
    NumberOptions o;
    bool inserted = false;
    int result = -1;
    for (CharWalker w(tmpl); !w.AtEnd();) {
        if (w.IsDouble()) {
            out += w.Current();
            w.Next();
            continue;
        }
        char c = char(w.Byte());
        if (c == ' ') break;
        w.Next();
        if (c == '(') {
            // out may already hold part of the text here; FormatFieldValue overwrites it when the
            // answer is false. A value without a number is no failure: it inserts nothing and the
            // answer stays true.
            if (!ReadOptions(w, o)) return false;
        } else if (c == '?') {
            inserted = true;
            result = InsertNumber(out, value, o);
            bool zeroOrNone = result == 0 || result == -1;
            if ((zeroOrNone && (o.replace == Replace::Z0 || o.replace == Replace::Z1)) ||
                (result == 1 && o.replace == Replace::Z1)) {
                // Replaces the literal text already written as well, and the rest of the template
                // is not read.
                out = ReplacementText(o, value);
                return true;
            }
        } else if (c == '!') {
            // Tells FormatFieldValue to copy the next character unchanged.
            out += '\x04';
        } else {
            out += c;
        }
    }
    // With several "?" the last one decides; a template without any is replaced whole.
    if ((!inserted || result == -1) && o.replace == Replace::ZZ) out = ReplacementText(o, value);
    return true;
}
