#pragma once
// Small text files the setup dialogs keep (site files, layout files).
#include <string>
#include <string_view>

// Writes text as the whole file at target: under the file's lock (another
// program may write it too) through a work file of this process, which then
// replaces the target. A failure leaves the old file as it was and no work
// file behind. False on failure.
bool WriteThroughWorkFile(const std::string& target, std::string_view text);
