#pragma once
// The registry the programs see: a file-backed store under $QRX_ROOT, one
// file per root. Key and value names ignore case, as on Windows; data are
// kept as bytes with their type. A backslash parts a key's path; any other
// character, '/' too, belongs to a key's name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"

namespace qrx {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };
enum class RegType { String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::String;
    std::string data;  // a string value holds its text without the NUL
};

// The store's file (Linux path): what names a library there is judged by it.
std::string RegStoreFile(RegRoot root);

bool RegKeyExists(RegRoot root, std::string_view key);
// Creates the key and its parents.
bool RegCreateKey(RegRoot root, std::string_view key);
// The value (name "" is the default value); nullopt when key or value is missing.
std::optional<RegValue> RegGetValue(RegRoot root, std::string_view key, std::string_view name);
// Creates the key when missing.
bool RegSetValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value);
// Deletes the key with its values and every sub-key; false when it is missing.
bool RegDeleteTree(RegRoot root, std::string_view key);
std::vector<std::string> RegSubKeys(RegRoot root, std::string_view key);

// Holds a root's store locked across several calls: a value read, tested
// and written under one hold is not changed by another program in between.
// Each change still answers for itself (false when the hold was not had).
class RegStoreHold {
public:
    explicit RegStoreHold(RegRoot root);
    bool Held() const { return lock_.Held(); }

private:
    FileRewriteLock lock_;
};

}  // namespace qrx
