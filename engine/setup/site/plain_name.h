#pragma once
// Names read from files or typed by a person that become file names in a
// known folder: one plain name, nothing that leaves the folder.
#include <string_view>

#include "platform/cp932.h"

// True for a name of the folder itself: not empty, not "." or "..", no
// drive, separator, wildcard or control byte (a trail byte may be 0x5C).
inline bool IsPlainBaseName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (qrx::IsLeadByte(c)) {
            if (i + 1 >= name.size() || !qrx::IsTrailByte(static_cast<unsigned char>(name[i + 1]))) return false;
            i += 2;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default: break;
        }
        ++i;
    }
    // A name of dots alone is a folder reference on the system.
    return name.find_first_not_of('.') != std::string_view::npos;
}
