// Attribute strings, thousands separators and key=value texts.
#include "engine/common/items/attr_strings.h"

#include <algorithm>
#include <cstring>

#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "platform/cp932.h"

namespace {

constexpr char kStoredBlank = 0x1D;
constexpr char kLineBreak = 0x1F;
constexpr size_t kKeyValueMax = 255;

struct EntrySpan {
    size_t begin = 0;    // the tag letter
    size_t content = 0;  // after the letter and, when one was asked for, the qualifier
    size_t end = 0;      // the next blank or the end
};

// First entry starting with either letter that matches the qualifier rule:
// null any, "" unqualified only, a name only "(name)" right after the letter.
bool FindEntry(std::string_view attr, char letter, char letter2, const char* qualifier, EntrySpan& span) {
    std::string pattern;
    const bool named = qualifier && *qualifier;
    if (named) pattern = std::string("(") + qualifier + ")";
    size_t i = 0;
    const size_t n = attr.size();
    while (i < n) {
        while (i < n && attr[i] == ' ') ++i;
        if (i >= n) break;
        size_t e = attr.find(' ', i);
        if (e == std::string_view::npos) e = n;
        char c = attr[i];
        if (c == letter || c == letter2) {
            bool match;
            if (!qualifier)
                match = true;
            else if (named)
                match = attr.substr(i + 1).starts_with(pattern);
            else
                match = i + 1 >= n || attr[i + 1] != '(';
            if (match) {
                span.begin = i;
                span.end = e;
                span.content = std::min(e, i + 1 + (named ? pattern.size() : 0));
                return true;
            }
        }
        i = e;
    }
    return false;
}

// Option letters of the first I entry (its qualifier, if any, left out).
std::string_view InputOptions(std::string_view attr) {
    EntrySpan s;
    if (!FindEntry(attr, 'I', 'I', nullptr, s)) return {};
    size_t p = s.begin + 1;
    if (p < s.end && attr[p] == '(') {
        size_t close = attr.find(')', p);
        p = (close == std::string_view::npos || close >= s.end) ? s.end : close + 1;
    }
    return attr.substr(p, s.end - p);
}

// Bytes of the character at i; a lead byte counts two only with a valid
// trail byte after it, so a separator is never swallowed.
size_t CharBytes(std::string_view s, size_t i) {
    if (qrx::IsLeadByte(s[i]) && i + 1 < s.size() && qrx::IsTrailByte(static_cast<unsigned char>(s[i + 1]))) return 2;
    return 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The formatted text without its padding, and how many blanks the width
// asks for in front of it. False when the text stays as it is.
bool SeparatorLayout(int width, std::string_view t, std::string& body, long& pad) {
    if (t.empty()) return false;
    size_t d = 0;
    while (d < t.size() && !IsDigit(t[d])) ++d;
    if (d == t.size()) {
        if (width <= 0 || t.size() >= size_t(width)) return false;
        body.assign(t);
        pad = long(width) - long(t.size());
        return true;
    }
    size_t start = d, end = d;
    std::string digits;
    if (d > 0 && t[d - 1] == '.') {
        start = end = d - 1;  // empty integer part
    } else {
        while (end < t.size() && (IsDigit(t[end]) || t[end] == ',')) {
            if (t[end] != ',') digits += t[end];
            ++end;
        }
    }
    const long n = long(digits.size());
    body.assign(t.substr(0, start));
    for (long k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0) body += ',';
        body += digits[size_t(k)];
    }
    body.append(t.substr(end));
    pad = long(width) - (long(start) + n + (n - 1) / 3);
    if (pad < 0) pad = 0;
    return true;
}

}  // namespace

int GetAttrEntry(std::string_view attr, std::string& out, char letter, char letter2, const char* qualifier) {
    out.clear();
    EntrySpan s;
    if (!FindEntry(attr, letter, letter2, qualifier, s)) return -1;
    out += attr[s.begin];
    for (size_t i = s.content; i < s.end; ++i) out += attr[i] == kStoredBlank ? ' ' : attr[i];
    return 0;
}

void SetAttrEntry(std::string& attr, std::string_view entry, char letter, char letter2, const char* qualifier) {
    std::string rest;
    EntrySpan s;
    if (FindEntry(attr, letter, letter2, qualifier, s)) {
        size_t after = s.end;
        while (after < attr.size() && attr[after] == ' ') ++after;
        rest = attr.substr(0, s.begin) + attr.substr(after);
    } else {
        rest = attr;
    }
    if (!entry.empty()) {
        if (!rest.empty() && rest.back() != ' ') rest += ' ';
        rest += entry[0];
        if (qualifier && *qualifier) {
            rest += '(';
            rest += qualifier;
            rest += ')';
        }
        for (size_t i = 1; i < entry.size(); ++i) rest += entry[i] == ' ' ? kStoredBlank : entry[i];
    }
    attr = std::move(rest);
}

bool AttrHasInputOption(std::string_view attr, char option) {
    std::string_view opts = InputOptions(attr);
    for (size_t i = 0; i < opts.size(); i += CharBytes(opts, i))
        if (opts[i] == option) return true;
    return false;
}

int GetWidthOption(std::string_view attr) {
    std::string_view opts = InputOptions(attr);
    for (size_t i = 0; i < opts.size(); i += CharBytes(opts, i)) {
        if (opts[i] == 'H') return 1;
        if (opts[i] == 'Z') return 2;
    }
    return 0;
}

void InsertThousandsSeparators(int width, std::string& text) {
    std::string body;
    long pad = 0;
    if (!SeparatorLayout(width, text, body, pad)) return;
    // The result must still fit a text field.
    long room = long(kRecordTextMax) - long(body.size());
    pad = std::clamp(pad, 0L, std::max(room, 0L));
    text.assign(size_t(pad), ' ');
    text += body;
}

bool InsertThousandsSeparators(int width, char* text, size_t bufSize) {
    if (!text || bufSize == 0) return false;
    std::string_view t(text, strnlen(text, bufSize));
    if (t.size() == bufSize) return false;  // not terminated inside the buffer
    std::string body;
    long pad = 0;
    if (!SeparatorLayout(width, t, body, pad)) return true;
    if (body.size() > bufSize - 1 || pad > long(bufSize - 1 - body.size())) return false;
    std::memset(text, ' ', size_t(pad));
    std::memcpy(text + pad, body.data(), body.size());
    text[size_t(pad) + body.size()] = '\0';
    return true;
}

// ---- key=value texts -------------------------------------------------------------

void ParseKeyValueText(TDicAry& list, std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    // Reads up to a stop byte, keeping at most 255 bytes; the tail of a
    // longer field is skipped so it never starts another entry.
    auto field = [&](bool stopAtEquals) {
        std::string out;
        bool full = false;
        while (i < n) {
            char c = text[i];
            if (c == '\n' || c == kLineBreak || (stopAtEquals && c == '=')) break;
            size_t len = CharBytes(text, i);
            if (static_cast<unsigned char>(c) < 0x20) {
                ++i;
                continue;
            }
            if (!full && out.size() + len <= kKeyValueMax)
                out.append(text.substr(i, len));
            else
                full = true;
            i += len;
        }
        return out;
    };
    while (i < n) {
        TDic d;
        d.key = field(true);
        if (i < n && text[i] == '=') {
            ++i;
            d.value = field(false);
        }
        if (i < n) ++i;  // the line separator
        if (!d.key.empty()) list.push_back(std::move(d));
    }
}

void TDicAry::ToText(std::string& out) const {
    out.clear();
    for (const TDic& d : *this) {
        out += d.key;
        if (!d.value.empty()) {
            out += '=';
            out += d.value;
        }
        out += '\n';
    }
}

bool TDicAry::Find(std::string_view key, std::string& out) const {
    for (const TDic& d : *this) {
        if (d.key == key) {
            out = d.value;
            return true;
        }
    }
    out.clear();
    return false;
}

bool GetKeyValueText(std::string_view text, std::string_view key, std::string& out) {
    TDicAry list;
    ParseKeyValueText(list, text);
    return list.Find(key, out);
}

void SetKeyValueText(std::string& text, std::string_view key, std::string_view value) {
    TDicAry list;
    ParseKeyValueText(list, text);
    auto it = std::find_if(list.begin(), list.end(), [&](const TDic& d) { return d.key == key; });
    if (it != list.end()) {
        it->value.assign(value);
    } else {
        TDic d;
        d.key.assign(key);
        d.value.assign(value);
        list.push_back(std::move(d));
    }
    list.ToText(text);
}

std::string& AssignCStr(std::string& s, const char* text) {
    if (text)
        s.assign(text);
    else
        s.clear();
    return s;
}
