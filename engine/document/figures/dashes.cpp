/*
 * Strokes solid and patterned outlines, stepping along a patterned segment point by point.
 * DrawDashedRect splits a rectangle into sides for DrawDashedLine, which strokes solid or passes
 * on to DrawPatternLine. That one keeps a DashPatternState on its stack, has the line walker call
 * DrawDots with its address, and strokes what the walk left open.
 */
#include "engine/document/figures/dashes.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/muldiv.h"

namespace {

// Each pattern ends with 0; the last row serves every unknown type.
constexpr int kPatterns[6][kDashPatternMax] = {
    {0},                     // 0: solid, never walked
    {5, 3, 0},               // 1
    {1, 2, 0},               // 2
    {10, 3, 2, 3, 0},        // 3
    {16, 3, 2, 3, 2, 3, 0},  // 4
    {2, 3, 0},               // others
};

void Stroke(qrx::Dc& dc, qrx::Point from, int x, int y) {
    dc.MoveTo(from.x, from.y);
    dc.LineTo(x, y);
}

}  // namespace

void InitDashPattern(DashPatternState& state, qrx::Dc& dc, int factor, int dashType) {
    int type = dashType & 0xFF;
    const int* pattern = kPatterns[type <= 4 ? type : 5];
    std::copy(pattern, pattern + kDashPatternMax, state.pattern);
    state.dc = &dc;
    state.element = 0;
    state.inGap = 0;
    state.factor = factor;
    state.step = 0;
    state.runStart = qrx::Point{};
}

// With pattern 1 and factor 15, points 0 to 74 are counted; point 75 strokes from point 0 and
// opens the gap, which takes points 76 to 121.
void DrawDots(int x, int y, std::intptr_t data) {
    auto* s = reinterpret_cast<DashPatternState*>(data);
    if (!s || !s->dc) return;
    if (s->step == 0) s->runStart = qrx::Point{x, y};
    // 64-bit: a huge width must not wrap the run length.
    if (std::int64_t(s->pattern[s->element]) * s->factor > s->step) {
        ++s->step;
        return;
    }
    if (s->inGap == 0) {
        Stroke(*s->dc, s->runStart, x, y);
        s->inGap = 1;
    } else {
        s->inGap = 0;
    }
    ++s->element;
    // The walked patterns have an even number of runs, so going back to the first one always meets
    // inGap 0.
    if (s->element >= kDashPatternMax || s->pattern[s->element] == 0) s->element = 0;
    s->step = 0;
}

bool DrawPatternLine(qrx::Dc& dc, qrx::Point start, qrx::Point end, int factor, int dashType) {
    DashPatternState state;
    InitDashPattern(state, dc, factor, dashType);
    qrx::LineDDA(start.x, start.y, end.x, end.y, DrawDots, reinterpret_cast<std::intptr_t>(&state));
    // A step of 0 means the last point closed a run, so nothing is left over.
    if (state.inGap == 0 && state.step > 0) Stroke(dc, state.runStart, end.x, end.y);
    return true;
}

bool DrawDashedLine(qrx::Dc& dc, qrx::Point start, qrx::Point end, int width, int style) {
    if (width == 0) return false;
    if ((style & 0xFF) == 0 || width == 1) {
        Stroke(dc, start, end.x, end.y);
        return true;
    }
    return DrawPatternLine(dc, start, end, std::max(width, 15), style);
}

bool DrawDashedRect(qrx::Dc& dc, const qrx::Rect& r, int width, int style) {
    if (width == 0) return false;
    const qrx::Point corners[5] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    if ((style & 0xFF) == 0 || width == 1) {
        dc.Polyline(corners, 5);
        return true;
    }
    bool ok = true;
    // The call stands before `&& ok`, so a side that fails does not keep the later ones from being
    // drawn.
    for (int i = 0; i < 4; ++i) ok = DrawDashedLine(dc, corners[i], corners[i + 1], width, style) && ok;
    return ok;
}
