/*
 * Keeps the numbers of two named clipboard formats in file-level variables, which read 0 until
 * registration and are set anew by each further one.
 */
#include "engine/viewer/frame/clipboard_formats.h"

#include "platform/ui/clipboard.h"

namespace {
unsigned figureFormat = 0;
unsigned photoFormat = 0;
}  // namespace

unsigned FigureClipboardFormat() { return figureFormat; }
unsigned PhotoClipboardFormat() { return photoFormat; }

void RegisterEngineClipboardFormats() {
    figureFormat = qrx::RegisterClipboardFormat("Tamrin_Original");
    photoFormat = qrx::RegisterClipboardFormat("GALVO Format");
}
