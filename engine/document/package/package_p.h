#pragma once
// Reading helpers shared by the package reader's files.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/document/package/package.h"

namespace package_detail {

// The text of a fixed field: up to its first NUL, at most the field.
inline std::string FieldText(const std::string& bytes, size_t offset, size_t size) {
    if (offset >= bytes.size()) return std::string();
    if (size > bytes.size() - offset) size = bytes.size() - offset;
    const char* p = bytes.data() + offset;
    const void* nul = std::memchr(p, 0, size);
    return std::string(p, nul ? size_t(static_cast<const char*>(nul) - p) : size);
}

// Exactly n bytes from the handle; false on a short read (what `out` then
// holds means nothing). A buffer used again is not cleared first: the read
// overwrites it, and clearing the blocks of large attached files cost as
// much as reading them.
inline bool ReadExact(int handle, std::string& out, size_t n) {
    out.resize(n);
    return n == 0 || FioRead(handle, out.data(), n) == long(n);
}

// A text payload of n bytes (at most kPackageTextMax), taken up to its first NUL.
inline bool ReadTextBytes(int handle, uint32_t n, std::string& text) {
    if (n > kPackageTextMax) return false;
    std::string raw;
    if (!ReadExact(handle, raw, n)) return false;
    text = FieldText(raw, 0, raw.size());
    return true;
}

// ExtractAdSdirFile that also gives the name of a stored file it could not
// write into the working folder (a name that is no plain file name, or a
// file that could not be made): empty when it was written. Such a file is
// missing from every later save, so the reader tells the user.
bool ExtractStoredFile(int handle, uint32_t length, std::string& notExtracted);

// Most names a box lists: more would push its button off the screen.
inline constexpr size_t kNamesInABox = 20;
// The names a box lists, each on a line of its own behind a line break:
// at most kNamesInABox, then a line saying how many more there are.
std::string NameLines(const std::vector<std::string>& names);

}  // namespace package_detail
