#pragma once
// The viewer's side of the macro interpreter and the calculation exchange.
#include "platform/types.h"

// Makes the interpreter the macro runner and tells it how to reach the
// page view (called at engine start).
void InstallMacroSupport();

// A click on a macro button: its frame (screen pixels) goes to the
// interpreter, then its macro text runs on the view.
void RunMacroButton(qrx::Hwnd view, const char* macroText, int left, int top, int right, int bottom);
// Before an upload (button code 41) and before printing: false refuses.
bool RunUpdateMacro(qrx::Hwnd view);
bool RunPrintMacro(qrx::Hwnd view);
