/*
 * Decides drag start, zoom to fit, tool figure kind and hit area from plain numbers.
 */
#include "engine/viewer/input/input_rules.h"

#include <algorithm>
#include <cstdlib>

#include "engine/document/figures/figure.h"

bool DragStarted(qrx::Point down, qrx::Point now) {
    return std::abs(now.x - down.x) >= kDragThreshold || std::abs(now.y - down.y) >= kDragThreshold;
}

int ZoomToFitPercent(int clientW, int clientH, int w, int h) {
    w = std::abs(w);
    h = std::abs(h);
    if (w == 0 || h == 0) return -100;
    // The products are long long so that a large client size can't overflow int. An 800 x 600
    // client and a 200 x 100 rectangle give 400 and 600, so the result is -400; the percentage is
    // capped at 100000.
    const long long qx = (long long)clientW * 100 / w, qy = (long long)clientH * 100 / h;
    if (qx == 0 || qy == 0) return -100;
    return -int(std::min<long long>(std::min(qx, qy), 100000));
}

int ToolModeFigureKind(int toolMode) {
    switch (toolMode) {
        case 2: return FIG_LINE;
        case 3: return FIG_RECT;
        case 4: return FIG_TEXT;
        case 5: return FIG_COMMAND;
        case 6: return FIG_PICTURE_FRAME;
        case 7: return FIG_ELLIPSE;
        default: return 0;
    }
}

int ViewHitArea(qrx::Point p, const qrx::Rect& client) {
    const bool right = p.x >= client.right, below = p.y >= client.bottom;
    if (right && below) return kHitNowhere;
    if (right) return kHitVScroll;
    if (below) return kHitHScroll;
    return kHitClient;
}
