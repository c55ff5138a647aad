/*
 * Scales and interpolates integers in 64 bits, rounding magnitudes and putting the sign back
 * afterwards, so halves go away from zero on both sides.
 */
#include "platform/gdi/muldiv.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qrx {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t p = std::int64_t(a) * b;
    bool negative = (p < 0) != (c < 0);
    std::uint64_t num = p < 0 ? std::uint64_t(-(p + 1)) + 1 : std::uint64_t(p);
    std::uint64_t den = c < 0 ? std::uint64_t(-(std::int64_t(c))) : std::uint64_t(c);
    // 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
    std::uint64_t q = (num + den / 2) / den;
    if (negative) {
        // The negative side reaches one further: a magnitude of 2^31 still fits, as INT_MIN.
        if (q > std::uint64_t(INT_MAX) + 1) return -1;
        return int(-std::int64_t(q));
    }
    if (q > std::uint64_t(INT_MAX)) return -1;
    return int(q);
}

void LineDDA(int x1, int y1, int x2, int y2, LineDdaProc proc, std::intptr_t data) {
    if (!proc) return;
    // Steps along the major axis; the minor coordinate is the exact one
    // rounded half away from zero relative to the start.
    std::int64_t dx = std::int64_t(x2) - x1;
    std::int64_t dy = std::int64_t(y2) - y1;
    std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // Equal end points give n = 0, so proc is not called.
    for (std::int64_t i = 0; i < n; ++i) {
        auto along = [&](std::int64_t d) {
            std::int64_t num = d * i;
            // With dx = 4, dy = 2 and i = 1, y moves by (2 * 2 + 4) / 8 = 1.
            std::int64_t q = (std::llabs(num) * 2 + n) / (2 * n);
            return num < 0 ? -q : q;
        };
        proc(int(x1 + along(dx)), int(y1 + along(dy)), data);
    }
}

}  // namespace qrx
