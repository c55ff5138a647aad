#pragma once
// Sample packages written through the engine's own record writers: the
// recipe of samples/sample1.wqd, samples/sample2.wqd and the fill-in sample
// of the item entry screen, samples/sample3.wqd.
//
// The samples are in the form the rewriter gives (seal records first,
// attached files and stored files last), so reading one and rewriting it
// unchanged gives the same bytes. Writing is deterministic: the clock is
// fixed while a sample is written and every figure starts from the
// built-in attributes.
#include <string>

namespace wqdtool {

inline constexpr int kSampleCount = 3;

// Writes sample n (1 to 3) at a Windows path. Uses the temporary folder
// and makes (and afterwards removes) the working folder. False with a
// reason on failure.
bool WriteSamplePackage(int n, const std::string& winPath, std::string& error);

}  // namespace wqdtool
