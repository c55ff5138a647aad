/*
 * Adds or strips trailing backslashes, tests for folders and cuts single fields out of delimited
 * CP932 text. The backslash functions all rely on one forward scan from the first byte, since a
 * last byte looked at alone could be half of a double-byte character.
 */
#include "host/app/host_utils.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/files.h"

namespace {

// True when the last character of s is a single-byte backslash.
bool EndsWithBackslash(std::string_view s) {
    bool last = false;
    for (size_t i = 0; i < s.size();) {
        size_t n = qrx::CharLenAt(s, i);
        last = n == 1 && s[i] == '\\';
        i += n;
    }
    // Stays false for empty text, so the removing functions never touch an empty path.
    return last;
}

}  // namespace

void AddTrailingBackslashBuf(char* path, std::size_t size) {
    size_t len = std::strlen(path);
    // The 2 covers the new backslash and the NUL: with size 10, a path of 8 bytes still fits,
    // while one of 9 is left unchanged.
    if (EndsWithBackslash(std::string_view(path, len)) || len + 2 > size) return;
    path[len] = '\\';
    path[len + 1] = '\0';
}

std::string AddTrailingBackslash(std::string_view path) {
    std::string s(path);
    if (!EndsWithBackslash(s)) s += '\\';
    return s;
}

void RemoveTrailingBackslashBuf(char* path) {
    size_t len = std::strlen(path);
    if (EndsWithBackslash(std::string_view(path, len))) path[len - 1] = '\0';
}

std::string RemoveTrailingBackslash(std::string_view path) {
    std::string s(path);
    if (EndsWithBackslash(s)) s.pop_back();
    return s;
}

bool IsFolder(std::string_view path) {
    std::string p(path);
    if (!p.empty() && p.back() == ':') p += '\\';
    return !p.empty() && qrx::DirectoryExists(p);
}

std::string GetDelimitedField(std::string_view text, int index, char delim, std::string_view mbDelim) {
    int field = 0;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = qrx::CharLenAt(text, i);
        std::string_view ch = text.substr(i, n);
        bool sep = (n == 1 && ch[0] == delim) || (n == 2 && mbDelim.size() == 2 && ch == mbDelim);
        if (sep) {
            if (field == index) break;
            ++field;
        } else if (field == index && out.size() + n <= 255) {
            out += ch;
        }
        i += n;
    }
    // Too few separators give an empty string, just as an empty field does: "A=1" split at '='
    // with index 2 stops at field 1.
    return field == index ? out : std::string();
}
