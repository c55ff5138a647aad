/*
 * Walks CP932 bytes character by character and converts them to and from UTF-8 through iconv. The
 * walks start at the first byte of a text, because a byte seen alone does not tell whether it is a
 * letter, a lead byte or the second half of a character. Width conversion goes from CP932 to UTF-8
 * to code points, maps those, and returns the same way. The cache of converted literals is the
 * only state kept between calls, and a mutex guards it.
 */
#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/cp932_check.h"

namespace qrx {

size_t CharLenAt(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    // Whether the second byte lies in the trail range is not checked here; IsValidCp932 does that.
    if (IsLeadByte(s[i]) && i + 1 < s.size()) return 2;
    return 1;
}

bool IsTrailPosition(std::string_view s, size_t i) {
    // With bytes 83 5C and i = 1 the walk steps from 0 to 2, past i, so i is a trail byte. At i =
    // 0 or 2 it lands exactly on i and the answer is false.
    size_t p = 0;
    while (p < s.size() && p < i) p += CharLenAt(s, p);
    return p > i;
}

size_t SafeCutLength(std::string_view s, size_t maxBytes) {
    if (maxBytes >= s.size()) return s.size();
    size_t p = 0;
    // For 41 83 5C and maxBytes 2, the first character brings p to 1. The next would reach 3, so
    // the result is 1.
    while (p < maxBytes) {
        size_t n = CharLenAt(s, p);
        if (p + n > maxBytes) break;
        p += n;
    }
    return p;
}

std::string LogLineText(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Plain char may be signed, and bytes from 0x80 up would then compare as below 0x20 and be
        // written as control bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out.push_back(ch);
            continue;
        }
        out += '<';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        out += '>';
    }
    return out;
}

namespace {
template <typename F>
std::string MapAscii(std::string_view s, F f) {
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        size_t n = CharLenAt(out, i);
        // In 83 61 the second byte looks like 'a' but belongs to a double-byte character, so it
        // stays. The mapping is byte for byte and the length never changes.
        if (n == 1) out[i] = f(out[i]);
        i += n;
    }
    return out;
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string LowerAscii(std::string_view s) { return MapAscii(s, Lower); }
std::string UpperAscii(std::string_view s) { return MapAscii(s, Upper); }

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    for (; i < a.size() && i < b.size();) {
        size_t na = CharLenAt(a, i);
        size_t nb = CharLenAt(b, i);
        for (size_t k = 0; k < na && k < nb; ++k) {
            unsigned char ca = static_cast<unsigned char>(na == 1 ? Upper(a[i + k]) : a[i + k]);
            unsigned char cb = static_cast<unsigned char>(nb == 1 ? Upper(b[i + k]) : b[i + k]);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        // Equal bytes but different lengths means one text ends in a lone lead byte where the
        // other has the whole character; the shorter one sorts first. Past this point na equals
        // nb, so one index serves both texts.
        if (na != nb) return na < nb ? -1 : 1;
        i += na;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {
// clean, when given, turns false at the first byte that did not convert.
std::string Convert(const char* to, const char* from, std::string_view in, bool* clean = nullptr) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter the input is returned as it stands, and only this flag tells the
        // caller so.
        if (clean) *clean = false;
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[512];
    const bool fromUtf8 = std::string_view(from) == "UTF-8";
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // iconv may write good output before it stops at an error, so the buffer is taken over
        // before the result is looked at.
        out.append(buf, size_t(outp - buf));
        if (r == size_t(-1)) {
            // The buffer is merely full. iconv has already moved inp and inLeft past what it
            // converted, so the next round goes on from there.
            if (errno == E2BIG) continue;
            // Invalid or incomplete sequence, or a character the target
            // cannot hold: one '?' for it (a UTF-8 character's trailing
            // bytes go with it).
            if (clean) *clean = false;
            out.push_back('?');
            ++inp;
            --inLeft;
            // Without this skip each remaining byte of a failed UTF-8 character would give a '?'
            // of its own. From CP932 only one byte is dropped, and the byte after it is read as
            // the start of a character.
            if (fromUtf8)
                while (inLeft > 0 && (static_cast<unsigned char>(*inp) & 0xC0) == 0x80) {
                    ++inp;
                    --inLeft;
                }
        }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return out;
}
}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932); }
std::string Utf8ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }

bool Cp932HoldsUtf8(std::string_view utf8) {
    // The first non-ASCII byte sends the whole text through the round trip, where a character
    // CP932 lacks comes back as '?' and compares unequal. Plain ASCII needs no conversion.
    for (unsigned char c : utf8)
        if (c >= 0x80) return Cp932ToUtf8(Utf8ToCp932(utf8)) == utf8;
    return true;  // ASCII is held as it is
}

bool IsValidCp932(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsLeadByte(s[i])) continue;
        if (i + 1 >= s.size() || !IsTrailByte(static_cast<unsigned char>(s[i + 1]))) return false;
        // Steps over the trail byte, which may itself be in the lead range: in 83 83 the second
        // byte must not be asked for a trail of its own.
        ++i;
    }
    // A lead and trail pair the code page leaves unassigned converts to nothing.
    bool clean = true;
    Convert("UTF-8", "CP932", s, &clean);
    return clean;
}

// The cache is keyed by the pointer, not the text, so the argument must be a literal or other
// storage that keeps its address and content. Entries are never removed and map nodes do not move,
// so the returned reference stays good after the lock is released.
const std::string& SJ(const char* utf8Literal) {
    static std::mutex m;
    static std::map<const char*, std::string> cache;
    std::lock_guard<std::mutex> lock(m);
    auto it = cache.find(utf8Literal);
    if (it == cache.end()) it = cache.emplace(utf8Literal, Utf8ToCp932(utf8Literal)).first;
    return it->second;
}

// ---- width conversion over code points ----
namespace {

// Half-width katakana U+FF61..U+FF9F and their full-width counterparts.
const char32_t kHalfToFull[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
    0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8,
    0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB,
    0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1,
    0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF,
    0x30F3, 0x309B, 0x309C};

// Expects well-formed UTF-8 and only guards against reading past the end. The first byte gives the
// length and the top bits, and each later byte adds six: E3 82 AB becomes 3, then 0xC2, then
// 0x30AB.
std::u32string Decode(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The reverse of Decode, with the byte count chosen by range: 0x30AB lies below 0x10000 and gives
// E3 82 AB.
std::string Encode(const std::u32string& cps) {
    std::string out;
    for (char32_t cp : cps) {
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Voiced (dakuten) and semi-voiced forms: full-width = base + 1 / + 2.
bool CanVoice(char32_t full) {
    return (full >= 0x30AB && full <= 0x30C8 && full != 0x30C3) || (full >= 0x30CF && full <= 0x30DB) ||
           full == 0x30A6;
}
// The range also covers kana that are already voiced, so this holds only for base kana. Both
// callers pass entries of kHalfToFull, which has no voiced ones.
bool CanSemiVoice(char32_t full) { return full >= 0x30CF && full <= 0x30DB; }

}  // namespace

std::string ToFullWidth(std::string_view cp932) {
    std::u32string in = Decode(Cp932ToUtf8(cp932));
    std::u32string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c == 0x20) { out.push_back(0x3000); continue; }
        if (c > 0x20 && c < 0x7F) {
            // The yen sign and overline of CP932's single-byte range stay ASCII-like.
            out.push_back(c == '\\' ? char32_t(0xFFE5) : c == '~' ? char32_t(0xFFE3) : c + 0xFEE0);
            continue;
        }
        if (c >= 0xFF61 && c <= 0xFF9F) {
            char32_t full = kHalfToFull[c - 0xFF61];
            // The mark is looked at ahead and consumed with its kana: FF76 FF9E gives 0x30AB, then
            // 0x30AC as one character. A mark the kana cannot take is left for the next round and
            // becomes 0x309B or 0x309C by the table.
            if (i + 1 < in.size() && in[i + 1] == 0xFF9E && CanVoice(full)) {
                // The voiced form of 0x30A6 does not follow it directly, as 0x30A7 is a different
                // kana.
                full = (full == 0x30A6) ? char32_t(0x30F4) : full + 1;
                ++i;
            } else if (i + 1 < in.size() && in[i + 1] == 0xFF9F && CanSemiVoice(full)) {
                full += 2;
                ++i;
            }
            out.push_back(full);
            continue;
        }
        out.push_back(c);
    }
    return Utf8ToCp932(Encode(out));
}

std::string ToHalfWidth(std::string_view cp932) {
    std::u32string in = Decode(Cp932ToUtf8(cp932));
    std::u32string out;
    for (char32_t c : in) {
        if (c == 0x3000) { out.push_back(0x20); continue; }
        if (c >= 0xFF01 && c <= 0xFF5E) { out.push_back(c - 0xFEE0); continue; }
        // U+FF3C has already become a backslash through the range above, so ToFullWidth turns both
        // back into U+FFE5.
        if (c == 0xFFE5) { out.push_back('\\'); continue; }
        if (c == 0xFFE3) { out.push_back('~'); continue; }
        bool done = false;
        // Searches the table backwards, from full to half. 0x30D1 is 0x30CF + 2, found at k = 41,
        // and gives the two code points FF8A and FF9F.
        for (size_t k = 0; k < sizeof kHalfToFull / sizeof kHalfToFull[0] && !done; ++k) {
            char32_t full = kHalfToFull[k];
            if (c == full) {
                out.push_back(char32_t(0xFF61 + k));
                done = true;
            } else if (CanVoice(full) && c == (full == 0x30A6 ? char32_t(0x30F4) : full + 1)) {
                out.push_back(char32_t(0xFF61 + k));
                out.push_back(0xFF9E);
                done = true;
            } else if (CanSemiVoice(full) && c == full + 2) {
                out.push_back(char32_t(0xFF61 + k));
                out.push_back(0xFF9F);
                done = true;
            }
        }
        if (!done) out.push_back(c);
    }
    return Utf8ToCp932(Encode(out));
}

}  // namespace qrx
