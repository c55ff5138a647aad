/*
 * Holds the input rules that need no window: functions over code page 932 byte strings, and one
 * small state machine for typed bytes. A format string is parsed into a width mode, a byte limit
 * and a choice-only flag; the width mode is what the typed-byte filter and the paste conversion
 * work from. The filter remembers between calls whether a trail byte is due, so one instance must
 * see one control's bytes in order.
 */
#include "engine/common/ui/edit_input.h"

#include <cstdint>

#include "engine/common/items/attr_strings.h"
#include "engine/common/text/linebreaks.h"
#include "platform/cp932.h"

const char kDisplayBreak[3] = "\x84\xAD";

InputFormat ParseInputFormat(std::string_view format) {
    InputFormat f;
    bool h = false, z = false;
    size_t m = std::string_view::npos;
    // Steps by whole characters, since a trail byte can equal a capital letter: in 0x83 0x48 the
    // second byte is 'H' and must not set the half-width mode.
    for (size_t i = 0; i < format.size(); i += qrx::CharLenAt(format, i)) {
        if (qrx::CharLenAt(format, i) != 1) continue;
        switch (format[i]) {
            case 'H':
                h = true;
                break;
            case 'Z':
                z = true;
                break;
            case 'S':
                f.choiceOnly = true;
                break;
            case 'M':
                if (m == std::string_view::npos) m = i;
                break;
            default:
                break;
        }
    }
    f.widthMode = h ? 1 : z ? 2 : 0;
    if (m != std::string_view::npos) {
        long long v = 0;
        // Eight digits keep v at 99999999 or less, so the cast to int loses nothing. "M12S" gives
        // 12, the scan ending at the S.
        for (size_t i = m + 1, n = 0; i < format.size() && n < 8 && format[i] >= '0' && format[i] <= '9'; ++i, ++n)
            v = v * 10 + (format[i] - '0');
        f.maxLength = (v < 0 || v > 2147483646) ? 0 : int(v);
    }
    return f;
}

TypedByteFilter::Verdict TypedByteFilter::Filter(unsigned char ch, unsigned keyFlags, int widthMode) {
    // A pending trail is settled before the byte is examined, because a trail may itself lie in
    // the lead-byte range. Taken for a lead, it would shift the pairing of the bytes after it.
    if (skipNext_) {
        skipNext_ = false;
        return kDrop;
    }
    if (trailDue_) {
        trailDue_ = false;
        return kPass;
    }
    const bool lead = qrx::IsLeadByte(ch);
    bool pass;
    // Tested ahead of the width, as full-width mode would refuse the posted lead for its flags not
    // being 0.
    if (keyFlags == kPostedBreakKeyFlags)
        pass = true;
    else if (widthMode == 1)
        pass = !(lead && keyFlags == 0);
    else if (widthMode == 2)
        pass = lead && keyFlags == 0;
    else
        pass = true;
    if (!pass) {
        // The trail of a refused character must not be read as a character.
        if (lead) skipNext_ = true;
        return kDrop;
    }
    if (lead) {
        trailDue_ = true;
        return kLead;
    }
    return kPass;
}

std::string EditToDisplayBreaks(std::string_view text) { return UnpackLineBreaksStr(PackLineBreaksStr(text, 1), 0); }

std::string DisplayToEditBreaks(std::string_view text) { return UnpackLineBreaksStr(PackLineBreaksStr(text, 0), 1); }

std::string ConvertPastedText(std::string_view text, int widthMode) {
    if (widthMode != 1 && widthMode != 2) return std::string(text);
    std::string out, run;
    // Converts run by run, so ConvertWidth never receives a break. "ab\r\ncd" is converted as "ab"
    // and "cd", with both break bytes copied between them.
    auto flush = [&] {
        ConvertWidth(run, widthMode);
        out += run;
        run.clear();
    };
    for (size_t i = 0; i < text.size();) {
        size_t n = qrx::CharLenAt(text, i);
        std::string_view c = text.substr(i, n);
        if (c == "\r" || c == "\n" || c == kDisplayBreak) {
            flush();
            out += c;
        } else {
            run += c;
        }
        i += n;
    }
    flush();
    return out;
}

int EffectiveLimit(int ownerLimit, int formatLimit) {
    if (ownerLimit <= 0) return formatLimit > 0 ? formatLimit : 0;
    if (formatLimit <= 0) return ownerLimit;
    return formatLimit < ownerLimit ? formatLimit : ownerLimit;
}

namespace {

// Box-drawing characters 0x86A2-0x86ED follow the order of the box-drawing
// block (light and heavy lines, dashes, corners, tees, crosses); each maps
// to the code page 932 character with the same arms, the nearest in
// weight, the light one on a tie.
constexpr std::uint16_t kBoxMap[76] = {
    0x849F, 0x84AA, 0x84A0, 0x84AB, 0x849F, 0x84AA, 0x84A0, 0x84AB, 0x849F, 0x84AA, 0x84A0, 0x84AB,  // A2-AD
    0x84A1, 0x84A1, 0x84A1, 0x84AC, 0x84A2, 0x84A2, 0x84A2, 0x84AD, 0x84A4, 0x84A4, 0x84A4, 0x84AF,  // AE-B9
    0x84A3, 0x84A3, 0x84A3, 0x84AE, 0x84A5, 0x84BA, 0x84A5, 0x84A5, 0x84B5, 0x84B0, 0x84B0, 0x84B0,  // BA-C5
    0x84A7, 0x84BC, 0x84A7, 0x84A7, 0x84B7, 0x84B2, 0x84B2, 0x84B2, 0x84A6, 0x84A6, 0x84A6, 0x84B6,  // C6-D1
    0x84BB, 0x84B1, 0x84B1, 0x84B1, 0x84A8, 0x84A8, 0x84A8, 0x84B8, 0x84BD, 0x84B3, 0x84B3, 0x84B3,  // D2-DD
    0x84A9, 0x84A9, 0x84A9, 0x84B9, 0x84A9, 0x84A9, 0x84BE, 0x84A9, 0x84A9, 0x84A9, 0x84A9, 0x84B4,  // DE-E9
    0x84B4, 0x84B4, 0x84B4, 0x84B4,                                                                  // EA-ED
};

}  // namespace

void MapExtendedBoxChar(char ch[2]) {
    if (!ch) return;
    unsigned char a = static_cast<unsigned char>(ch[0]), b = static_cast<unsigned char>(ch[1]);
    // The range check also keeps the index inside the 76 entries: 0xA2 gives 0 and 0xED gives 75.
    // For 0x86 0xA4, entry 2 turns the pair into 0x84 0xA0.
    if (a != 0x86 || b < 0xA2 || b > 0xED) return;
    std::uint16_t to = kBoxMap[b - 0xA2];
    ch[0] = char(to >> 8);
    ch[1] = char(to & 0xFF);
}
