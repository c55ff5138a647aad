/*
 * Reads and builds the name=value texts exchanged with the document server. Parse turns lines into
 * entries in their order, the lookups and removals work on that list, and ToQuery writes what is
 * left as a URL-encoded form. Names that must not be sent therefore have to be removed before
 * ToQuery runs. GetReplyValue searches a reply directly, without building a list, and the last two
 * functions extend and check addresses.
 */
#include "host/net/param_list.h"

#include "platform/cp932.h"
#include "platform/http.h"

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

}  // namespace

// Only the first "=" of a line splits it, and control characters are dropped on both sides, which
// also removes the CR of a CRLF. "A=1\r\nB=x=y" gives A with "1" and B with "x=y". A line without
// "=" becomes a name with an empty value; a line without a name is dropped.
void CParamList::Parse(std::string_view text) {
    entries_.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] != '\0') {
        Entry e;
        while (i < n && text[i] != '\0' && text[i] != '=' && text[i] != '\n') {
            if (!IsControl(text[i])) e.name += text[i];
            ++i;
        }
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && text[i] != '\0' && text[i] != '\n') {
                if (!IsControl(text[i])) e.value += text[i];
                ++i;
            }
        }
        if (!e.name.empty()) entries_.push_back(std::move(e));
        if (i >= n || text[i] == '\0') break;
        ++i;  // the LF
    }
}

void CParamList::ToQuery(std::string& out) const {
    out.clear();
    for (const Entry& e : entries_) {
        if (e.name.empty() || e.value.empty()) continue;
        if (!out.empty()) out += '&';
        out += UrlEncode(e.name);
        out += '=';
        out += UrlEncode(e.value);
    }
}

std::string CParamList::ToQuery() const {
    std::string out;
    ToQuery(out);
    return out;
}

bool CParamList::GetValue(std::string_view name, std::string& value) const {
    for (const Entry& e : entries_) {
        if (e.name == name) {
            value = e.value;
            return true;
        }
    }
    value.clear();
    return false;
}

std::string CParamList::GetValue(std::string_view name) const {
    std::string v;
    GetValue(name, v);
    return v;
}

// Takes out the first match only, so a later entry of the same name becomes the one GetValue
// finds.
bool CParamList::Remove(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

std::string CParamList::Take(std::string_view name) {
    std::string v;
    // The result, not the text, decides: an entry whose value is empty is removed too.
    if (GetValue(name, v)) Remove(name);
    return v;
}

void CParamList::RemoveStarred() {
    std::erase_if(entries_, [](const Entry& e) { return !e.name.empty() && e.name[0] == '*'; });
}

void UrlEncode(std::string& out, std::string_view text) { out = qrx::UrlEncode(text); }

std::string UrlEncode(std::string_view text) { return qrx::UrlEncode(text); }

void AppendFormField(std::string& form, std::string_view name, std::string_view value) {
    if (!form.empty()) form += '&';
    form += UrlEncode(name);
    form += '=';
    form += UrlEncode(value);
}

int GetReplyValue(std::string_view reply, std::string_view name, std::string& value) {
    value.clear();
    if (const size_t nul = reply.find('\0'); nul != std::string_view::npos) reply = reply.substr(0, nul);
    size_t i = 0;
    // The second test keeps the index of the "=" inside the reply and ends the search once the
    // rest is too short for "name=".
    while (i < reply.size() && reply.size() - i >= name.size() + 1) {
        if (reply.compare(i, name.size(), name) == 0 && reply[i + name.size()] == '=') {
            size_t j = i + name.size() + 1;
            while (j < reply.size() && !IsControl(reply[j])) value += reply[j++];
            return 0;
        }
        // Names match at a line start only. In "CODE=0\r\nMSG=ok" a search for MSG fails at 0,
        // finds the LF at 7 and matches at 8.
        const size_t lf = reply.find('\n', i);
        if (lf == std::string_view::npos) break;
        i = lf + 1;
        while (i < reply.size() && (reply[i] == '\r' || reply[i] == '\n')) ++i;
    }
    return -1;
}

std::string AppendQueryTo(std::string_view url, std::string_view query) {
    std::string out(url);
    if (query.empty()) return out;
    // An address ending in "?" or "&" takes the query directly; "a?x=1" gets a "&" first.
    if (out.find('?') == std::string::npos) {
        out += '?';
    } else if (out.back() != '?' && out.back() != '&') {
        out += '&';
    }
    out += query;
    return out;
}

bool IsWebAddress(std::string_view text) {
    size_t skip = 0;
    // Longer than the scheme, not equal to it, so that text[skip] below exists.
    if (text.size() > 7 && qrx::EqualsNoCase(text.substr(0, 7), "http://")) {
        skip = 7;
    } else if (text.size() > 8 && qrx::EqualsNoCase(text.substr(0, 8), "https://")) {
        skip = 8;
    } else {
        return false;
    }
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '\\') return false;
    }
    // A host must follow the scheme.
    const char first = text[skip];
    return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}
