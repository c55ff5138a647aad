#pragma once
// Integer geometry as the engine's figures expect it: scaled products and
// the point walk along a segment.
#include <cstdint>

namespace qrx {

// a * b / c with a 64-bit product, rounded to the nearest integer with
// halves away from zero. A zero divisor, or a result outside the int range,
// gives -1.
int MulDiv(int a, int b, int c);

// Walks the integer points of the segment from (x1, y1) to (x2, y2): the
// start point included, the end point excluded; proc is called for each
// point with data passed through.
using LineDdaProc = void (*)(int x, int y, std::intptr_t data);
void LineDDA(int x1, int y1, int x2, int y2, LineDdaProc proc, std::intptr_t data);

}  // namespace qrx
