#pragma once
// Running the macro of a macro button. The macro interpreter registers
// itself here when it is built into the engine; until then (and in tests)
// a runner may be set in its place.
#include <functional>

#include "platform/types.h"

// Runs a macro script (CP932, one command per line) for the viewer window;
// answers the interpreter's result.
using MacroRunner = std::function<int(qrx::Hwnd viewer, const char* macroText)>;

// Installs the process-wide runner (an empty one removes it) and answers
// the one it replaces.
MacroRunner SetMacroRunner(MacroRunner runner);

// Hands the macro text to the installed runner. Without one nothing runs:
// -1 (and a debug-log line), so a click never does something unannounced.
int RunMacro(qrx::Hwnd viewer, const char* macroText);
