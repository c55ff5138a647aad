#include "idlookup/xwidchk/secret_compare.h"

#include <cstddef>
#include <string>

#include "platform/cp932.h"

bool SecretEquals(std::string_view stored, std::string_view typed) {
    const size_t n = stored.size() > typed.size() ? stored.size() : typed.size();
    // Volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char diff = stored.size() == typed.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        unsigned char b = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        diff = diff | static_cast<unsigned char>(a ^ b);
    }
    return diff == 0;
}

bool SecretEqualsNoCase(std::string_view stored, std::string_view typed) {
    // Folding first keeps the comparison itself the constant-time one above.
    const std::string a = qrx::UpperAscii(stored);
    const std::string b = qrx::UpperAscii(typed);
    return SecretEquals(a, b);
}
