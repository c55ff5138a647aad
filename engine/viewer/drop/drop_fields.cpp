/*
 * Splits option text at separators without cutting a double-byte character, and tells folders from
 * files. Counting and fetching share one walk, so an index below the count names an existing
 * field.
 */
#include "engine/viewer/drop/drop_fields.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/files.h"

namespace drop {
namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Calls fn(start, end) for each field; stops when fn answers false.
template <typename Fn>
void WalkFields(const char* text, char sep, const char* dbcsSep, Fn fn) {
    const size_t len = std::strlen(text);
    const size_t sepLen = dbcsSep ? std::strlen(dbcsSep) : 0;
    size_t start = 0, i = 0;
    while (i < len) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte takes its follower with it, because the second byte can have the value of an
        // ASCII separator. A lone lead byte at the end counts as a single byte.
        if (IsLead(c) && i + 1 < len) {
            if (sepLen && len - i >= sepLen && std::memcmp(text + i, dbcsSep, sepLen) == 0) {
                if (!fn(start, i)) return;
                i += sepLen;
                start = i;
                continue;
            }
            i += 2;
            continue;
        }
        if (text[i] == sep) {
            if (!fn(start, i)) return;
            start = ++i;
            continue;
        }
        ++i;
    }
    // The rest after the last separator is a field too, even when empty: "a," has two.
    fn(start, len);
}

}  // namespace

int CountFields(const char* text, char sep, const char* dbcsSep) {
    if (!text || !*text) return 0;
    int n = 0;
    WalkFields(text, sep, dbcsSep, [&](size_t, size_t) {
        ++n;
        return true;
    });
    return n;
}

void GetField(const char* text, std::string& out, int n, char sep, const char* dbcsSep) {
    // The output is cleared before the text is read, so text must not point into it.
    out.clear();
    if (!text || n < 0) return;
    int field = 0;
    WalkFields(text, sep, dbcsSep, [&](size_t start, size_t end) {
        if (field++ != n) return true;
        size_t cut = start;
        while (cut < end) {
            const size_t w = IsLead(static_cast<unsigned char>(text[cut])) && cut + 1 < end ? 2 : 1;
            // With 254 bytes taken, a double-byte character would make 256, so the field ends at
            // 254.
            if (cut + w - start > kFieldMax) break;
            cut += w;
        }
        out.assign(text + start, cut - start);
        return false;
    });
}

}  // namespace drop

int IsDirectory(const char* path) {
    if (!path || !*path || !qrx::FileExists(path)) return -1;
    return qrx::DirectoryExists(path) ? 1 : 0;
}
