/*
 * Exports the engine's start and end under their C names.
 */
#include "engine/viewer/engine_start.h"
#include "engine/viewer/exports/qrxwin_exports.h"

QRX_EXPORT int QeltoStart() { return EngineStart(); }
QRX_EXPORT int QeltoEnd() { return EngineEnd(); }
