#pragma once
// The engine's 31 entry points as a host binds them by name from
// "QRXWIN.DLL", and the host call-backs it registers. Window handles are
// the window layer's, a device context is the layer's Dc and a message
// its Msg; the instance handle is an opaque number.
#include <cstdint>

#include "engine/common/env/host_callbacks.h"
#include "platform/types.h"

namespace qrx {
class Dc;
struct Msg;
}  // namespace qrx

extern "C" {
typedef int (*QeltoStartFn)();
typedef int (*QeltoEndFn)();
typedef int (*QeltoOpenDocFn)(std::uintptr_t hInst, const char* file, char* dbuf, int docmode);
typedef int (*QeltoGetDocListFn)(char* buf, int check);
typedef qrx::Hwnd (*QeltoCreateFn)(qrx::Hwnd parent, std::uintptr_t hInst);
typedef void (*QeltoDeleteFn)();
typedef void (*QeltoReSizeFn)(int width, int height);
typedef int (*QeltoChgDocFn)(int index);
typedef int (*QeltoChkBtnFn)(int code);
typedef int (*QeltoRunBtnFn)(int code);
typedef void (*QeltoDrawPageFn)(qrx::Dc* dc, int wx, int wy, int vx, int vy);
typedef void (*QeltoGetPGSizeFn)(int* width, int* height);
typedef int (*QeltoMakeFileFn)(char* file, int mode);
typedef int (*QeltoGetSvrInfoFn)(char* out);  // out: 2048 bytes
typedef int (*QeltoIdleActionFn)(int count);
typedef int (*QeltoPPMsgFn)(qrx::Msg* msg);
typedef void (*QeltoPrintDirectFn)(const char* printer, const char* driver, const char* port, const char* options);
typedef int (*QeltoGetGDInfoFn)(char* out1, char* out2);  // 256 bytes each
typedef int (*QeltoSaveMemFn)(char* out);                 // 256 bytes
// 0 read back; -1 not; kQeltoLoadMemRefused: the document takes no edits
// and the engine has said so.
typedef int (*QeltoLoadMemFn)(const char* file);
inline constexpr int kQeltoLoadMemRefused = -2;
typedef void (*QeltoSetAdrCPROGFn)(HostCprogFn fn);
typedef void (*QeltoSetAdrCallSPROGFn)(HostCallSprogFn fn);
typedef void (*QeltoSetAdrDateDlgFn)(HostDateDlgFn fn);
typedef void (*QeltoSetAdrGetFileFn)(HostGetFileFn fn);
typedef void (*QeltoSetAdrPRTRUNFn)(HostPrtrunFn fn);
typedef void (*QeltoSetAdrMultiUpFn)(HostMultiUpFn fn);
typedef void (*QeltoSetAdrCallInetFn)(HostCallInetFn fn);
typedef void (*QeltoSetAdrRetOnlyFn)(HostRetOnlyFn fn);
typedef int (*QeltoSaveFileFn)(char* file);
typedef int (*QeltoOpeLockFn)(int unlock);
typedef int (*QeltoCommandCallFn)(const char* command);
// Ours, beside the 31 (a host binds it when the engine has it): the digest
// of the working state QeltoSaveMem would write, taken without writing it.
// out: 32 bytes. 0; -1 no working state (as QeltoSaveMem); -2 the state
// could not be read whole.
typedef int (*QeltoDigestMemFn)(unsigned char* out);
}

// The names, in the order of the table above.
inline constexpr const char* kQeltoExportNames[] = {
    "QeltoStart",           "QeltoEnd",           "QeltoOpenDoc",
    "QeltoGetDocList",      "QeltoCreate",        "QeltoDelete",
    "QeltoReSize",          "QeltoChgDoc",        "QeltoChkBtn",
    "QeltoRunBtn",          "QeltoDrawPage",      "QeltoGetPGSize",
    "QeltoMakeFile",        "QeltoGetSvrInfo",    "QeltoIdleAction",
    "QeltoPPMsg",           "QeltoPrintDirect",   "QeltoGetGDInfo",
    "QeltoSaveMem",         "QeltoLoadMem",       "QeltoSetAdrCPROG",
    "QeltoSetAdrCallSPROG", "QeltoSetAdrDateDlg", "QeltoSetAdrGetFile",
    "QeltoSetAdrPRTRUN",    "QeltoSetAdrMultiUp", "QeltoSetAdrCallInet",
    "QeltoSetAdrRetOnly",   "QeltoSaveFile",      "QeltoOpeLock",
    "QeltoCommandCall",
};
inline constexpr const char* kQeltoDigestMemName = "QeltoDigestMem";
