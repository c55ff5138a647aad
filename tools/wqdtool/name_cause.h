#pragma once
// Why a file or folder the tool writes could not be used, said in the
// tool's own words: what stands at its name or on its way (name_look.h).
#include <string>

namespace wqdtool {

// " (cause)" for what stands at the Linux path, or empty when nothing
// there explains a failure. lastFollows: a link of the user's own at the
// name is followed, as a write there follows it.
std::string NameCause(const std::string& linuxPath, bool lastFollows);

}  // namespace wqdtool
