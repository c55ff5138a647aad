#pragma once
// Code page 932 (Shift-JIS) text: every text inside the system is held as
// CP932 bytes; conversion to UTF-8 happens only at the edges.
#include <string>
#include <string_view>

namespace qrx {

// Lead byte of a double-byte character: 0x81-0x9F, 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool IsLeadByte(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }
// Trail byte range: 0x40-0x7E, 0x80-0xFC.
constexpr bool IsTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
// Half-width katakana and its punctuation: 0xA1-0xDF.
constexpr bool IsHalfKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

// Bytes of the character at s[i]: 2 for a lead byte followed by a byte,
// otherwise 1 (a lead byte at the very end counts as one byte).
size_t CharLenAt(std::string_view s, size_t i);

// True when position i is the trail byte of a double-byte character.
bool IsTrailPosition(std::string_view s, size_t i);

// Largest length <= maxBytes that does not cut a double-byte character.
size_t SafeCutLength(std::string_view s, size_t maxBytes);

// The text for a line of a log: each control byte (below 0x20, and 0x7F)
// shown as "<0A>", so nothing a name, a path or a reply carries breaks the
// line or reaches the file raw. A control byte is never a trail byte, so
// no double-byte character is split; and "<" is none either, so a stray
// lead byte before it never takes the mark into a character.
std::string LogLineText(std::string_view text);

// ASCII case folding that walks characters and never touches a trail byte.
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
// Case-insensitive comparison of CP932 texts (ASCII letters only, trail
// bytes compared as they stand). Returns <0, 0, >0.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// Conversions at the edges. Characters that do not convert become '?'.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Whether the UTF-8 text (a Linux name) comes back unchanged from its
// CP932 form: a name that does not is one the system cannot name as it is.
bool Cp932HoldsUtf8(std::string_view utf8);

// CP932 bytes of a UTF-8 literal from the source, converted once and cached.
// Use: SJ("工事名").
const std::string& SJ(const char* utf8Literal);

// Width conversion of CP932 text. Full to half: ASCII range (U+FF01-FF5E,
// the ideographic space) and katakana to half-width katakana (voiced marks
// split off). Half to full: the reverse; a half-width kana followed by a
// voicing mark becomes one full-width character.
std::string ToHalfWidth(std::string_view cp932);
std::string ToFullWidth(std::string_view cp932);

}  // namespace qrx
