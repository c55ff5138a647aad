// Entry points of the engine window: creation, size, drawing, messages.
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/exports/qrxwin_exports.h"
#include "platform/ui/window.h"

// The window handles, the Dc and the Msg used here belong to the platform window layer, so host
// and engine have to share that layer's types.
QRX_EXPORT qrx::Hwnd QeltoCreate(qrx::Hwnd parent, std::uintptr_t hInst) { return EngineCreate(parent, hInst); }
QRX_EXPORT void QeltoDelete() { EngineDelete(); }
QRX_EXPORT void QeltoReSize(int width, int height) { EngineReSize(width, height); }
QRX_EXPORT void QeltoDrawPage(qrx::Dc* dc, int wx, int wy, int vx, int vy) { EngineDrawPage(dc, wx, wy, vx, vy); }
QRX_EXPORT void QeltoGetPGSize(int* width, int* height) { EngineGetPGSize(width, height); }
QRX_EXPORT int QeltoIdleAction(int count) { return EngineIdleAction(count); }
// The engine's answer is tested as a condition and leaves as exactly 1 or 0, since the C interface
// declares an int.
QRX_EXPORT int QeltoPPMsg(qrx::Msg* msg) { return EnginePPMsg(msg) ? 1 : 0; }
QRX_EXPORT int QeltoOpeLock(int unlock) { return EngineOpeLock(unlock); }
QRX_EXPORT int QeltoChkBtn(int code) { return EngineChkBtn(code); }
QRX_EXPORT int QeltoRunBtn(int code) { return EngineRunBtn(code); }
