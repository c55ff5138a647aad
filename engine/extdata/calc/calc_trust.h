#pragma once
// Calculation programs come from the server: each one (by name and by the
// bytes of its file) runs only after the user has agreed to it once.
#include <string>

#include "platform/types.h"

// True when the program may start: agreed to before in this version, or
// agreed to now (the answer is remembered in the viewer's settings, and
// taken from there only while nobody but the user or the system can
// change that file).
bool ConfirmCalcProgram(qrx::Hwnd window, const std::string& programPath);
// The version key of a program file: size and a digest of its bytes.
std::string CalcProgramVersion(const std::string& programPath);
