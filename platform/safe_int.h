#pragma once
// Saturating arithmetic on 32-bit values read from files and records. A
// stored width of INT_MIN, or a frame whose corners lie at the ends of the
// int range, must not wrap: the result is held at the end of the range
// instead, where the later checks (limits, empty frames) deal with it.
#include <climits>
#include <cstdint>

namespace qrx {

constexpr int ClampToInt(std::int64_t v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v); }

// |v|; INT_MIN gives INT_MAX.
constexpr int AbsInt(int v) { return v >= 0 ? v : v == INT_MIN ? INT_MAX : -v; }
// -v; INT_MIN gives INT_MAX.
constexpr int NegInt(int v) { return v == INT_MIN ? INT_MAX : -v; }

constexpr int AddInt(int a, int b) { return ClampToInt(std::int64_t(a) + b); }
constexpr int SubInt(int a, int b) { return ClampToInt(std::int64_t(a) - b); }
constexpr int MulInt(int a, int b) { return ClampToInt(std::int64_t(a) * b); }

}  // namespace qrx
