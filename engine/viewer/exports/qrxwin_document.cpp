// Entry points of the open document: open, list, switch, write, print.
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/exports/qrxwin_exports.h"

// Arguments and results pass through unchanged, so the engine functions behind these entry points
// settle every result code.
QRX_EXPORT int QeltoOpenDoc(std::uintptr_t hInst, const char* file, char* dbuf, int docmode) {
    return EngineOpenDoc(hInst, file, dbuf, docmode);
}
QRX_EXPORT int QeltoGetDocList(char* buf, int check) { return EngineGetDocList(buf, check); }
QRX_EXPORT int QeltoChgDoc(int index) { return EngineChgDoc(index); }
QRX_EXPORT int QeltoMakeFile(char* file, int mode) { return EngineMakeFile(file, mode); }
// No size comes with the buffer, so the caller must bring the 2048 bytes noted at
// QeltoGetSvrInfoFn.
QRX_EXPORT int QeltoGetSvrInfo(char* out) { return EngineGetSvrInfo(out); }
QRX_EXPORT void QeltoPrintDirect(const char* printer, const char* driver, const char* port, const char* options) {
    EnginePrintDirect(printer, driver, port, options);
}
QRX_EXPORT int QeltoGetGDInfo(char* out1, char* out2) { return EngineGetGDInfo(out1, out2); }
QRX_EXPORT int QeltoSaveMem(char* out) { return EngineSaveMem(out); }
// This name is not in kQeltoExportNames; a host looks it up through kQeltoDigestMemName and has to
// manage with an engine that lacks it.
QRX_EXPORT int QeltoDigestMem(unsigned char* out) { return EngineDigestMem(out); }
QRX_EXPORT int QeltoLoadMem(const char* file) { return EngineLoadMem(file); }
QRX_EXPORT int QeltoSaveFile(char* file) { return EngineSaveFile(file); }
QRX_EXPORT int QeltoCommandCall(const char* command) { return EngineCommandCall(command); }
