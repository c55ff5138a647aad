/*
 * Makes the display text of a stored value in two passes. The first splits the bracketed fallback
 * off the code and lets the code's first character choose the number, date or plain path; the
 * second walks that result once to narrow double-byte characters, filter digits and exchange
 * breaks and blanks. The formatters write full-width digits, so it is the second pass that makes
 * them half-width.
 */
#include "engine/common/text/field_format.h"

#include "engine/common/text/char_width.h"
#include "engine/common/text/date_text.h"
#include "engine/common/text/number_text.h"
#include "platform/cp932.h"

namespace {

// Brackets toggle between the code and its fallback text.
void SplitFallback(std::string_view full, std::string& code, std::string& fallback) {
    bool inside = false;
    for (CharWalker w(full); !w.AtEnd(); w.Next()) {
        if (!w.IsDouble() && (w.Byte() == '[' || w.Byte() == ']')) {
            // Either bracket toggles and neither is copied: "=?[none]" gives code "=?" and
            // fallback "none".
            inside = !inside;
            continue;
        }
        (inside ? fallback : code) += w.Current();
    }
}

std::string DoubleByteOnly(std::string_view value) {
    std::string out;
    for (CharWalker w(value); !w.AtEnd(); w.Next())
        if (w.IsDouble()) out += w.Current();
    return out;
}

std::string DatePatternOf(std::string_view code) {
    if (code == "31" || code == "31Z") return qrx::SJ("Ge年m月d日");
    if (code == "32" || code == "32Z") return qrx::SJ("Y年m月d日");
    if (code.substr(0, 2) == "3Z") return std::string(code.substr(2));
    return std::string(code.substr(1));
}

}  // namespace

void FormatFieldValue(std::string_view value, std::string& out, std::string_view fullCode, unsigned flags) {
    std::string code, fallback;
    SplitFallback(fullCode, code, fallback);

    std::string result;
    bool ok = true;
    switch (code.empty() ? '\0' : code[0]) {
        case '=':
            ok = FormatNumberText(std::string_view(code).substr(1), value, result);
            break;
        case '-':
            result = code.rfind("-(CLRHAN)", 0) == 0 ? DoubleByteOnly(value) : std::string(value);
            break;
        case '3':
            ok = FormatDateText(DatePatternOf(code), value, result);
            break;
        default:
            result = value;
            break;
    }
    // The fallback or raw value still goes through the second pass, so it is narrowed like a
    // formatted one.
    if (!ok) result = fallback.empty() ? std::string(value) : fallback;

    const bool keepWide = (flags & FFV_KEEP_WIDE) && code.empty();
    const char kind = code.empty() ? '\0' : code[0];
    const bool filtered = kind == '1' || kind == '2';
    const bool stopAtM = code == "21";
    // Emptied only now that result is complete and the code is copied, so value may view out.
    out.clear();
    for (CharWalker w(result); !w.AtEnd(); w.Next()) {
        // Byte 4, which FormatNumberText writes for "!", is dropped and the character after it is
        // copied as it stands, neither narrowed nor exchanged.
        if (!w.IsDouble() && w.Byte() == 4) {
            w.Next();
            if (w.AtEnd()) break;
            out += w.Current();
            continue;
        }
        std::string_view ch = w.Current();
        if (w.IsDouble()) {
            std::string_view narrow = keepWide ? std::string_view() : NarrowCharForm(w.Byte(0), w.Byte(1));
            if (narrow.empty()) {
                if (!filtered) out += ch;  // digit filters drop what cannot be narrowed
                continue;
            }
            ch = narrow;
        }
        for (char c : ch) {
            if (filtered) {
                // Code 21 ends the whole text at the first M: "12M34" gives "12".
                if (stopAtM && (c == 'M' || c == 'm')) return;
                bool digit = c >= '0' && c <= '9';
                if (!(digit || (kind == '2' && (c == ',' || c == '-' || c == '.')))) continue;
            }
            // The else matters when both flags are set: without it a break turned into a blank
            // would turn straight back.
            if (c == '\x1F' && (flags & FFV_BREAKS_TO_BLANKS)) c = ' ';
            else if (c == ' ' && (flags & FFV_BLANKS_TO_BREAKS)) c = '\x1F';
            out += c;
        }
    }
}
