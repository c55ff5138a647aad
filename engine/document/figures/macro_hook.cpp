/*
 * Keeps one process-wide macro runner in a function-local static, so it is constructed on first
 * use, whichever of the two entry points comes first.
 */
#include "engine/document/figures/macro_hook.h"

#include <utility>

#include "engine/common/env/applog.h"

namespace {
MacroRunner& Runner() {
    static MacroRunner runner;
    return runner;
}
}  // namespace

MacroRunner SetMacroRunner(MacroRunner runner) {
    MacroRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

int RunMacro(qrx::Hwnd viewer, const char* macroText) {
    if (!Runner()) {
        WriteDbgLog("RunMacro: no macro interpreter");
        return -1;
    }
    return Runner()(viewer, macroText ? macroText : "");
}
