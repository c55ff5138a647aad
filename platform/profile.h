#pragma once
// Private profile (INI) files with the Windows semantics the settings rely
// on: sections and keys ignore case, values are trimmed and lose one pair of
// enclosing quotes, results are cut to the buffer, a bare file name lies in
// the Windows folder, writing creates the file and the section.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace qrx {

// Copies the value (or the default) into buf, cut to size - 1 bytes without
// splitting a double-byte character; answers the bytes copied. A null key
// lists the section's keys, a null section lists the sections (each
// NUL-terminated, the list ended by a second NUL).
size_t GetProfileString(const char* section, const char* key, const char* def, char* buf, size_t size,
                        std::string_view file);
// Convenience: the value as a string, with a buffer of bufSize bytes.
std::string GetProfileStr(const char* section, const char* key, const char* def, std::string_view file,
                          size_t bufSize = 256);
// Integer value: leading blanks, an optional '-', decimal digits or "0x" hex;
// the default when the key is missing, 0 when it holds no number.
int GetProfileInt(const char* section, const char* key, int def, std::string_view file);
// Writes key=value; a null value deletes the key, a null key the section.
// Fails when the folder does not exist or the file cannot be written.
bool WriteProfileString(const char* section, const char* key, const char* value, std::string_view file);
// Several keys written in one rewrite of the file: all of them or none.
struct ProfileEntry {
    std::string section, key, value;
};
bool WriteProfileStrings(const std::vector<ProfileEntry>& entries, std::string_view file);

// The path a profile file name resolves to.
std::string ResolveProfilePath(std::string_view file);
// What a settings file's bytes say of how it was damaged (its writers end
// every line): None when nothing does; Cut when its last line has no end
// and is no whole entry (a section name without its bracket, a key without
// "="), so what stood after is lost; Damaged when no line of it is a
// section, a key or a comment. `where` (CP932) says what was seen.
Cause SettingsDamage(std::string_view bytes, std::string* where = nullptr);

}  // namespace qrx
