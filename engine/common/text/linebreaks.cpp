/*
 * Converts multi-line text between its stored, edit, display and list forms, and splits and writes
 * item definition texts. Pack leads to the stored form and Unpack away from it; conversions
 * between two other forms go through the stored one. The loops step by whole CP932 characters,
 * because 0x84 can also be a trail byte and, followed by a single-byte 0xAD, would otherwise look
 * like the break mark.
 */
#include "engine/common/text/linebreaks.h"

#include <cstring>

#include "platform/cp932.h"

namespace {
constexpr unsigned char kDisplayLead = 0x84, kDisplayTrail = 0xAD;  // ┓

std::string Pack(std::string_view t, int mode) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        // A lead byte at the very end has no partner and is copied as a single byte below.
        if (qrx::IsLeadByte(c) && i + 1 < t.size()) {
            if (mode == 0 && c == kDisplayLead && static_cast<unsigned char>(t[i + 1]) == kDisplayTrail)
                out.push_back(kStoredBreak);
            else
                out.append(t.substr(i, 2));
            i += 2;
            continue;
        }
        if (mode != 0 && (c == '\r' || c == '\n')) {
            out.push_back(kStoredBreak);
            // CR LF and LF CR are one break.
            if (i + 1 < t.size() && (t[i + 1] == '\r' || t[i + 1] == '\n') && t[i + 1] != t[i]) ++i;
            // Two equal bytes remain two breaks: LF LF gives two, and so does CR LF CR LF.
            ++i;
            continue;
        }
        out.push_back(mode != 0 && c == '\t' ? ' ' : char(c));
        ++i;
    }
    return out;
}

std::string Unpack(std::string_view t, int mode) {
    std::string out;
    out.reserve(t.size() * 2);
    for (size_t i = 0; i < t.size();) {
        size_t n = qrx::CharLenAt(t, i);
        if (n == 1 && t[i] == kStoredBreak) {
            if (mode != 0) out += "\r\n";
            else {
                out.push_back(char(kDisplayLead));
                out.push_back(char(kDisplayTrail));
            }
        } else {
            out.append(t.substr(i, n));
        }
        i += n;
    }
    return out;
}
}  // namespace

std::string PackLineBreaksStr(std::string_view text, int mode) { return Pack(text, mode); }
std::string UnpackLineBreaksStr(std::string_view text, int mode) { return Unpack(text, mode); }

void PackLineBreaks(char* out, const char* text, int mode) {
    // The result is complete in r before out is written, so out may be the same buffer as text.
    // Null reads as empty text.
    std::string r = Pack(text ? text : "", mode);
    std::memcpy(out, r.c_str(), r.size() + 1);
}

char* UnpackLineBreaks(const char* text, char* out, int mode) {
    std::string r = Unpack(text ? text : "", mode);
    std::memcpy(out, r.c_str(), r.size() + 1);
    // Lets a caller write strings one behind the other: "ab" takes three bytes and answers out +
    // 3.
    return out + r.size() + 1;
}

void StoredToEditText(std::string& out, std::string_view in, int direction) {
    // The two modes are opposite on purpose: CR LF is packed with 1 and unpacked with 0 into ┓,
    // and the other way round.
    out = direction == 0 ? Unpack(Pack(in, 1), 0) : Unpack(Pack(in, 0), 1);
}

void StoredToLineText(std::string& out, std::string_view in, int direction) {
    if (direction != 0) {
        std::string stored = Pack(in, 0);
        out.clear();
        for (size_t i = 0; i < stored.size();) {
            size_t n = qrx::CharLenAt(stored, i);
            if (n == 1 && stored[i] == kStoredBreak) out += "%n";
            else out.append(stored, i, n);
            i += n;
        }
        return;
    }
    std::string stored;
    for (size_t i = 0; i < in.size();) {
        size_t n = qrx::CharLenAt(in, i);
        if (n == 1 && in[i] == '%' && i + 1 < in.size() && in[i + 1] == 'n') {
            stored.push_back(kStoredBreak);
            i += 2;
            continue;
        }
        stored.append(in.substr(i, n));
        i += n;
    }
    out = Unpack(stored, 0);
}

size_t StoredTextLength(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        size_t w = qrx::CharLenAt(text, i);
        // Two for the CR LF that the break becomes: "ab", a break and "c" count 5.
        n += (w == 1 && text[i] == kStoredBreak) ? 2 : w;
        i += w;
    }
    return n;
}

void ParseItemDefText(std::string_view def, ItemDefText& out) {
    // Clears what an earlier call left, so def must not view a string of out.
    out = ItemDefText();
    out.name = std::string(def.substr(0, std::min<size_t>(16, def.size())));
    // Byte 16 is the separator and the text starts at 17, so up to 17 bytes hold a name at most.
    if (def.size() <= 17) return;
    std::string_view rest = def.substr(17);
    if (rest.size() >= 2 && rest.substr(0, 2) == "[F") {
        out.flag = 1;
        size_t close = rest.find(']', 2);
        // Without a closing bracket the marker is ordinary text. With one, "[Fabc]xyz" gives link
        // "abc" and text "xyz", and "[F]" an empty link.
        if (close == std::string_view::npos) {
            out.flag = 0;
            out.text = std::string(rest);
            return;
        }
        out.link = std::string(rest.substr(2, close - 2));
        out.text = std::string(rest.substr(close + 1));
        return;
    }
    out.text = std::string(rest);
}

void FormatItemDefMarker(const ItemDefText& item, bool secondKindLink, std::string& out) {
    const char* marker = !item.flag ? "   " : secondKindLink ? "[S]" : "[F]";
    out = std::string(marker) + " " + item.name + " " + item.text;
}
