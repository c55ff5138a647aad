// Values of the formula evaluator: conversions and the value stack.
#include "engine/common/formula/formula_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/common/formula/formula.h"
#include "engine/common/formula/formula_p.h"

namespace {

// One character of a number text: full-width digits, signs, full stop and
// comma read as their single-byte forms; other double-byte characters as 0.
char NumberCharAt(std::string_view s, size_t& i) {
    if (FormulaPairAt(s, i)) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        const unsigned char trail = static_cast<unsigned char>(s[i + 1]);
        i += 2;
        if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) return static_cast<char>('0' + (trail - 0x4F));
        if (lead == 0x81) {
            switch (trail) {
                case 0x7B:
                    return '+';
                case 0x7C:
                    return '-';
                case 0x44:
                    return '.';
                case 0x43:
                    return ',';
                default:
                    break;
            }
        }
        return 0;
    }
    return s[i++];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters of s that make its number: before the first taken one
// everything but a sign, a digit (and, with fractions, a full stop) is
// skipped; after it commas are skipped and any other character ends it.
std::string TakeNumberChars(std::string_view s, bool fraction) {
    std::string taken;
    size_t i = 0;
    while (i < s.size() && s[i] != '\0') {
        const char c = NumberCharAt(s, i);
        if (taken.empty()) {
            if (c == '.' && !fraction) break;
            if (c == '+' || c == '-' || IsDigit(c) || (fraction && c == '.')) taken.push_back(c);
            continue;
        }
        if (c == ',') continue;
        if (IsDigit(c) || (fraction && c == '.'))
            taken.push_back(c);
        else
            break;
    }
    return taken;
}

// Reads a leading-signed decimal text without the locale (a Qt program may
// set one whose decimal mark is not the full stop).
double ReadDouble(std::string_view taken) {
    bool negative = false;
    if (!taken.empty() && (taken[0] == '+' || taken[0] == '-')) {
        negative = taken[0] == '-';
        taken.remove_prefix(1);
    }
    double v = 0;
    auto r = std::from_chars(taken.data(), taken.data() + taken.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large when a non-zero digit stands before the full stop,
        // else too small.
        size_t dot = taken.find('.');
        std::string_view whole = taken.substr(0, dot);
        v = whole.find_first_not_of('0') != std::string_view::npos ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        v = 0;
    }
    return negative ? -v : v;
}

int32_t ClampToInt32(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

Val Val::Num(double n) {
    Val v;
    v.kind = ValKind::Number;
    v.number = n;
    return v;
}

Val Val::Txt(std::string t) {
    Val v;
    v.kind = ValKind::Text;
    v.text = std::move(t);
    return v;
}

void Val::ToText() {
    if (kind != ValKind::Number) return;
    // Six decimals as "%lf" prints them; the area holds the longest double.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, 6);
    std::string t(buf, r.ptr);
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    // A negative value that rounds to nothing shows as 0, not -0.
    if (t == "-0") t = "0";
    text = std::move(t);
}

bool Val::ToNumber() {
    if (IsNumeric()) {
        kind = ValKind::Number;
        return true;
    }
    kind = ValKind::Number;
    const std::string taken = TakeNumberChars(text, true);
    if (taken.empty()) {
        text = "0";
        number = 0;
        return false;
    }
    number = ReadDouble(taken);
    return true;
}

bool Val::ToInteger() {
    if (IsNumeric()) {
        kind = ValKind::Number;
        number = ClampToInt32(number);
        return true;
    }
    kind = ValKind::Number;
    const std::string taken = TakeNumberChars(text, false);
    if (taken.empty()) {
        text = "0";
        number = 0;
        return false;
    }
    number = ClampToInt32(ReadDouble(taken));
    return true;
}

int Stk::Push(Val value) {
    if (values_.size() >= kCapacity) {
        SetFormulaError(kFormulaPushOver);
        return 0;
    }
    values_.push_back(std::move(value));
    return 1;
}

int Stk::Pop(Val& value) {
    if (values_.empty()) {
        SetFormulaError(kFormulaPopOver);
        return 0;
    }
    value = std::move(values_.back());
    values_.pop_back();
    return 1;
}
