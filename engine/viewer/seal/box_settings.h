#pragma once
// The box settings file "Rvbox.csv": one record per form after a header
// record, read with the engine's CSV reader.
#include <string>
#include <vector>

#include "platform/types.h"

// The record whose first field is the form name (exact): true with its
// fields; false when the file cannot be opened or holds no such record.
bool ReadBoxSettings(qrx::Hwnd window, const std::string& form, std::vector<std::string>& fields);
// The same over a file given by its path.
bool ReadBoxSettingsFrom(const std::string& path, const std::string& form, std::vector<std::string>& fields);
