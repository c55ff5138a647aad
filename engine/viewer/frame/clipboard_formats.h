#pragma once
// The two private clipboard formats the engine frame registers: the page
// view's copied figures and the photo data of the setup and site dialogs.
// 0 until a frame has been made.
unsigned FigureClipboardFormat();  // "Tamrin_Original"
unsigned PhotoClipboardFormat();   // "GALVO Format"
void RegisterEngineClipboardFormats();
