#pragma once
// Sample packages written through the engine's own record writers: the
// recipe of samples/sample1.wqd, sample2.wqd and sample3.wqd (the one
// meant for filling in: no seal, every kind of entry, three pages).
//
// The samples are in the form the rewriter gives (seal records first,
// attached files and stored files last), so reading one and rewriting it
// unchanged gives the same bytes. Writing is deterministic: the clock is
// fixed while a sample is written and every figure starts from the
// built-in attributes.
#include <string>

namespace wqdtool {

inline constexpr int kSampleCount = 3;
inline constexpr int kFillInSample = 3;

// Writes sample n (1 to kSampleCount) at a Windows path. Uses the temporary folder
// and makes (and afterwards removes) the working folder. False with a
// reason on failure.
bool WriteSamplePackage(int n, const std::string& winPath, std::string& error);

// The calculation program the roads variant's macros name.
inline constexpr const char* kRoadsCalcProgram = "ROADCALC";
// The first sample, sealed as it is, with the roads into its values that
// it does not offer itself: a macro button each for a calculation (CALC),
// a database selection (DBSEL) and a choice (TXSEL), the items they aim at
// (資材 with a database link, 天気 with choices in a dialog), an update
// macro (EVT_ONUP, the calculation again) and a picture frame whose middle
// takes a picture pasted or dropped there. The
// tests serve it to show that a seal keeps every one of them out; not
// approved, its approval seal is a confirmation seal, which locks nothing,
// and the same roads change it.
bool WriteRoadsSample(const std::string& winPath, bool approved, std::string& error);

}  // namespace wqdtool
