#pragma once
// The page view's mouse rules that need no window.
#include "platform/ui/geometry.h"

// A press becomes a drag once the pointer is this many pixels away in x or y.
inline constexpr int kDragThreshold = 3;
bool DragStarted(qrx::Point down, qrx::Point now);

// The zoom that makes a w x h rectangle (page units) fill a W x H client
// area: -min(W*100/w, H*100/h), or -100 when either quotient is 0 (a
// rectangle of no width or height included).
int ZoomToFitPercent(int clientW, int clientH, int w, int h);

// The figure kind a creation tool draws; 0 for the other modes.
int ToolModeFigureKind(int toolMode);

// Non-client hit-test answers.
enum : int { kHitNowhere = 0, kHitClient = 1, kHitHScroll = 6, kHitVScroll = 7 };
// Right of the client rectangle the vertical bar, below it the horizontal
// bar, right of and below it nowhere, else the client area.
int ViewHitArea(qrx::Point clientPoint, const qrx::Rect& client);
