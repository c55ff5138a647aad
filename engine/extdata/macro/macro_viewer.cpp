/*
 * Keeps the viewer's callbacks and the macro-button rectangle as single shared objects, each made
 * on first use.
 */
#include "engine/extdata/macro/macro_viewer.h"

MacroViewerOps& GetMacroViewerOps() {
    static MacroViewerOps ops;
    return ops;
}

MacroButtonRect& GetMacroButtonRect() {
    static MacroButtonRect rect;
    return rect;
}
