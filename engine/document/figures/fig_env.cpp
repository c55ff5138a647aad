/*
 * Keeps the shared drawing state, reads the view colours afresh from the settings and passes
 * repaint requests to the installed handler.
 */
#include "engine/document/figures/fig_env.h"

#include <utility>

#include "engine/common/env/sysenv.h"

unsigned char PrintingFlag = 0;
int FigureStreamVersion = kFigureStreamVersionCurrent;
char FigureTextBuffer[kFigureTextBufferSize];

namespace {
// Built on first use, so a handler can be installed even during static initialisation.
WindowInvalidator& Invalidator() {
    static WindowInvalidator invalidator;
    return invalidator;
}
}  // namespace

bool ColoredDisplayOn() { return (GetSysSettings()->coloredDisplay & 1) != 0; }
qrx::ColorRef EntryTextColor() { return GetSysSettings()->viewColors[0]; }
qrx::ColorRef EntryAreaColor() { return GetSysSettings()->viewColors[1]; }
qrx::ColorRef SelectedTextColor() { return GetSysSettings()->viewColors[2]; }
qrx::ColorRef SelectedFaceColor() { return GetSysSettings()->viewColors[3]; }

void SetWindowInvalidator(WindowInvalidator invalidator) { Invalidator() = std::move(invalidator); }

void InvalidateWindowRect(qrx::Hwnd window, const qrx::Rect& deviceRect, bool erase) {
    // Calling an empty std::function would throw.
    if (window && Invalidator()) Invalidator()(window, deviceRect, erase);
}
