#pragma once
// Process-wide values the figures and their attribute records use while
// they are read, written and drawn. Everything here lives on the engine's
// one window thread.
#include <cstddef>
#include <functional>

#include "platform/gdi/gdi_types.h"
#include "platform/types.h"

// 1 while a page is drawn for the printer; the viewer sets it around
// printing. Figures and attribute records then draw for paper.
extern unsigned char PrintingFlag;

// Version of the figure document whose records are being read. The figure
// records carry none; only the text attribute record's form depends on it.
// The page readers set it; it is the current version otherwise.
inline constexpr int kFigureStreamVersionCurrent = 3;
extern int FigureStreamVersion;

// Where text frames, macro buttons and command figures compose the text they
// draw. Composed texts are cut to fit, never written past the end.
inline constexpr size_t kFigureTextBufferSize = 4104;
extern char FigureTextBuffer[kFigureTextBufferSize];

// The coloured-display switch and the four view colours of the settings
// record, read at every use (the viewer changes them at run time).
bool ColoredDisplayOn();
qrx::ColorRef EntryTextColor();
qrx::ColorRef EntryAreaColor();
qrx::ColorRef SelectedTextColor();
qrx::ColorRef SelectedFaceColor();

// Marking an area of a window for repainting (device pixels). The window
// layer installs how; without an installed one nothing happens. Window 0
// is no window.
using WindowInvalidator = std::function<void(qrx::Hwnd window, const qrx::Rect& deviceRect, bool erase)>;
void SetWindowInvalidator(WindowInvalidator invalidator);
void InvalidateWindowRect(qrx::Hwnd window, const qrx::Rect& deviceRect, bool erase);
