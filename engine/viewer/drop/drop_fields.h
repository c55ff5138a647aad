#pragma once
// Text splitting of the drop panel's option text and the folder test of
// dropped paths.
#include <string>

namespace drop {

// Longest field GetField gives back.
inline constexpr size_t kFieldMax = 255;

// 0 for an empty text, else 1 plus the separators: the byte sep at a
// single-byte character, or dbcsSep (when not empty) starting at the lead
// byte of a double-byte character. A double-byte character is never split.
int CountFields(const char* text, char sep, const char* dbcsSep);
// Field n (from 0) by the same rules, whole characters, at most kFieldMax
// bytes; empty when there are fewer fields.
void GetField(const char* text, std::string& out, int n, char sep, const char* dbcsSep);

}  // namespace drop

// 1 a folder, 0 a file, -1 when the path cannot be examined.
int IsDirectory(const char* path);
