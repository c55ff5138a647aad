#pragma once
// The two fonts of the engine's own windows (grid captions, lists): a
// normal and a bold gothic, and the line height they give.
#include "platform/gdi/gdi_types.h"
#include "platform/types.h"

// Makes both fonts anew from the gothic face at height 16 and sets the UI
// line height (ui_settings.h) to the normal font's text height + 6.
void CreateUiFonts();

// The fonts as made by the last CreateUiFonts (default values before).
const qrx::LogFont& GetUiFont();
const qrx::LogFont& GetUiBoldFont();
// The description both were made from.
const qrx::LogFont& GetUiFontDescription();

// Gives a window the normal UI font; before the fonts are made the window
// keeps its usual font.
void ApplyUiFont(qrx::Hwnd h);
