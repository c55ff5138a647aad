#pragma once
// Path and text helpers of the host. They walk CP932 texts character by
// character, so a trail byte 0x5C ("表") is never taken for a backslash.
#include <cstddef>
#include <string>
#include <string_view>

// Appends a backslash unless the text already ends with a single-byte one;
// the buffer form keeps within size bytes (NUL included).
void AddTrailingBackslashBuf(char* path, std::size_t size);
std::string AddTrailingBackslash(std::string_view path);
void RemoveTrailingBackslashBuf(char* path);
std::string RemoveTrailingBackslash(std::string_view path);
// A path ending in ":" gets a backslash first; true for an existing folder.
bool IsFolder(std::string_view path);
// Field number index (from 0) of text split at delim; a double-byte
// character equal to mbDelim (when given) also separates. At most 255 bytes.
std::string GetDelimitedField(std::string_view text, int index, char delim, std::string_view mbDelim = {});
