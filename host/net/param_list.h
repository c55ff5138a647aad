#pragma once
// Name=value texts of the document server: the server information kept
// with a package and every reply are LF-separated lines; requests are
// URL-encoded forms. Every text is CP932.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CParamList {
public:
    struct Entry {
        int tag = 0;
        std::string name, value;
    };

    // Replaces the contents with the lines of text (up to its first NUL).
    // A line is cut at no length: a long address stays one value.
    void Parse(std::string_view text);
    // The entries with a name and a value, URL-encoded, joined by "&".
    void ToQuery(std::string& out) const;
    std::string ToQuery() const;
    // The first entry of that name (case matters).
    bool GetValue(std::string_view name, std::string& value) const;
    std::string GetValue(std::string_view name) const;
    bool Remove(std::string_view name);
    // GetValue and Remove in one; empty when there is none.
    std::string Take(std::string_view name);
    // Drops the names private to the client ("*HLPURL" ...).
    void RemoveStarred();

    const std::vector<Entry>& Entries() const { return entries_; }
    void Add(std::string_view name, std::string_view value) {
        entries_.push_back({0, std::string(name), std::string(value)});
    }
    size_t Size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// Byte by byte: space to "+", "*-._" and letters and digits kept, every
// other byte "%XX".
void UrlEncode(std::string& out, std::string_view text);
std::string UrlEncode(std::string_view text);

// Appends "name=value" (both encoded), after "&" when the form is not empty.
void AppendFormField(std::string& form, std::string_view name, std::string_view value);

// The value of the first line that begins with "name=", up to the first
// control character. 0 found, -1 not.
int GetReplyValue(std::string_view reply, std::string_view name, std::string& value);

// The address with a query added: "?" when it has none yet, else "&".
// An empty query leaves the address as it is.
std::string AppendQueryTo(std::string_view url, std::string_view query);

// True for an absolute http or https address with a host; only these are
// opened or fetched when a server, a reply or a document names them.
bool IsWebAddress(std::string_view text);
