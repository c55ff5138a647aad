// Registration of the host's call-backs.
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/exports/qrxwin_exports.h"

// Each setter hands the host's function pointer straight to its engine counterpart and keeps
// nothing here. QRX_EXPORT gives the names C linkage, so they stay unmangled for a host that binds
// them by name.
QRX_EXPORT void QeltoSetAdrCPROG(HostCprogFn fn) { EngineSetAdrCPROG(fn); }
QRX_EXPORT void QeltoSetAdrCallSPROG(HostCallSprogFn fn) { EngineSetAdrCallSPROG(fn); }
QRX_EXPORT void QeltoSetAdrDateDlg(HostDateDlgFn fn) { EngineSetAdrDateDlg(fn); }
QRX_EXPORT void QeltoSetAdrGetFile(HostGetFileFn fn) { EngineSetAdrGetFile(fn); }
QRX_EXPORT void QeltoSetAdrPRTRUN(HostPrtrunFn fn) { EngineSetAdrPRTRUN(fn); }
QRX_EXPORT void QeltoSetAdrMultiUp(HostMultiUpFn fn) { EngineSetAdrMultiUp(fn); }
QRX_EXPORT void QeltoSetAdrCallInet(HostCallInetFn fn) { EngineSetAdrCallInet(fn); }
QRX_EXPORT void QeltoSetAdrRetOnly(HostRetOnlyFn fn) { EngineSetAdrRetOnly(fn); }
