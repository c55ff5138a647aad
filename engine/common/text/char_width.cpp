#include "engine/common/text/char_width.h"

#include <array>

#include "platform/cp932.h"

namespace {

// Double-byte characters with a half-width form have lead bytes 0x81-0x84
// (symbols, full-width letters and digits, katakana) or 0xFA (the
// extension's full-width apostrophe and quote).
constexpr unsigned char kLeads[] = {0x81, 0x82, 0x83, 0x84, 0xFA};
constexpr unsigned kLeadCount = sizeof kLeads;

int LeadSlot(unsigned char lead) {
    for (unsigned k = 0; k < kLeadCount; ++k)
        if (kLeads[k] == lead) return int(k);
    return -1;
}

struct WidthTables {
    std::array<std::string, kLeadCount * 256> narrow;
    std::array<std::string, 256> wide;
};

const WidthTables& Tables() {
    static const WidthTables tables = [] {
        WidthTables t;
        for (unsigned slot = 0; slot < kLeadCount; ++slot) {
            unsigned lead = kLeads[slot];
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                char dbcs[2] = {char(lead), char(trail)};
                std::string half = qrx::ToHalfWidth(std::string_view(dbcs, 2));
                bool single = !half.empty() && half.size() <= 2;
                for (char c : half) single = single && !qrx::IsLeadByte(c);
                // '?' also stands for a code that does not convert.
                if (half == "?" && !(lead == 0x81 && trail == 0x48)) single = false;
                if (single) t.narrow[slot * 256 + trail] = half;
            }
        }
        for (unsigned c = 0x20; c <= 0xDF; ++c) {
            if (c >= 0x7F && c < 0xA1) continue;
            char one = char(c);
            std::string full = qrx::ToFullWidth(std::string_view(&one, 1));
            if (full.size() == 2 && qrx::IsLeadByte(full[0])) t.wide[c] = full;
        }
        // The system's own widening and narrowing pair the ASCII quotes with
        // the typographic ones of the JIS set (’ ”), not with the extension
        // characters ＇ ＂.
        t.wide['\''] = "\x81\x66";
        t.wide['"'] = "\x81\x68";
        t.narrow[0x66] = "'";  // slot 0 is lead 0x81
        t.narrow[0x68] = "\"";
        return t;
    }();
    return tables;
}

}  // namespace

std::string_view NarrowCharForm(unsigned char lead, unsigned char trail) {
    int slot = LeadSlot(lead);
    if (slot < 0) return {};
    return Tables().narrow[size_t(slot) * 256 + trail];
}

std::string_view WideCharForm(unsigned char c) { return Tables().wide[c]; }

std::string_view CharWalker::Current() const {
    if (AtEnd()) return {};
    return s_.substr(pos_, qrx::CharLenAt(s_, pos_));
}

std::string_view NarrowedCurrent(const CharWalker& w) {
    if (!w.IsDouble()) return w.Current();
    std::string_view n = NarrowCharForm(w.Byte(0), w.Byte(1));
    return n.empty() ? w.Current() : n;
}
