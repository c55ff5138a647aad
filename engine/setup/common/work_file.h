#pragma once
// Small text files the setup dialogs keep (site files, layout files).
#include <string>
#include <string_view>

// Writes text as the whole file at target through the work file, which then
// replaces the target: a failure leaves the old file as it was and no work
// file behind. False on failure.
bool WriteThroughWorkFile(const std::string& work, const std::string& target, std::string_view text);
