#pragma once
// Dashed, dotted and dash-dot outlines of any width. Device pens draw their
// dash styles only one pixel wide, and figures are drawn in page units
// (twips) with pens of any width, so wide patterned outlines are walked
// point by point here and only the drawn runs are stroked, each as a plain
// segment of the pen the caller selected.
//
// Dash types (low byte of a line attribute's style) and their patterns, in
// pattern units alternately drawn and skipped, starting with a drawn run:
//   0 solid (no pattern)   1  5,3      2  1,2
//   3 10,3,2,3             4  16,3,2,3,2,3     any other  2,3
#include <cstdint>

#include "platform/gdi/gdi_types.h"

namespace qrx {
class Dc;
}

// Room for the longest pattern and its ending 0.
inline constexpr int kDashPatternMax = 7;

// The walk state handed through the line walker to DrawDots.
struct DashPatternState {
    qrx::Dc* dc = nullptr;
    int pattern[kDashPatternMax] = {};  // run lengths, then 0
    int element = 0;                    // index of the current run
    int inGap = 0;                      // 1 while the current run is skipped
    int factor = 0;                     // page units per pattern unit
    int step = 0;                       // points counted in the current run
    qrx::Point runStart;                // first point of the current run
};

// Fills the state for a dash type (only its low byte counts).
void InitDashPattern(DashPatternState& state, qrx::Dc& dc, int factor, int dashType);

// The line walker's call-back: one point of the segment, in order, the end
// point excluded. `state` is the address of a DashPatternState.
void DrawDots(int x, int y, std::intptr_t state);

// Walks start..end and strokes the drawn runs; a drawn run cut short by
// the end of the segment is finished up to the end point.
bool DrawPatternLine(qrx::Dc& dc, qrx::Point start, qrx::Point end, int factor, int dashType);

// One segment of a figure outline with the selected pen. Width 0 draws
// nothing and answers false; dash type 0 or width 1 draws it solid (a
// one-unit pen carries the dash style itself); otherwise the pattern with
// max(width, 15) page units per pattern unit.
bool DrawDashedLine(qrx::Dc& dc, qrx::Point start, qrx::Point end, int width, int style);

// A rectangle outline: one closed polyline when solid, else the four sides
// (top, right, bottom, left), each starting its own pattern at its corner.
bool DrawDashedRect(qrx::Dc& dc, const qrx::Rect& r, int width, int style);
