#pragma once
// The work behind the engine's exported entry points, one function each
// (the exports only forward). Every function is safe to call without an
// engine window and then answers the entry point's failure value.
#include <cstddef>
#include <cstdint>

#include "engine/common/env/host_callbacks.h"
#include "platform/types.h"

namespace qrx {
class Dc;
struct Msg;
}  // namespace qrx
class TGWin;
class TGWinMain;

// Sizes of the host's buffers; what the engine copies in is cut to them.
inline constexpr std::size_t kDocListBufferSize = 10000;
inline constexpr std::size_t kServerInfoBufferSize = 2048;
inline constexpr std::size_t kDocInfoBufferSize = 256;

// The engine frame and its page view; null while there is no window.
TGWin* EngineFrame();
TGWinMain* EnginePageView();

int EngineOpenDoc(std::uintptr_t hInst, const char* file, char* dbuf, int docmode);
int EngineGetDocList(char* buf, int check);
qrx::Hwnd EngineCreate(qrx::Hwnd parent, std::uintptr_t hInst);
void EngineDelete();
void EngineReSize(int width, int height);
int EngineChgDoc(int index);
int EngineChkBtn(int code);
int EngineRunBtn(int code);
void EngineDrawPage(qrx::Dc* dc, int wx, int wy, int vx, int vy);
void EngineGetPGSize(int* width, int* height);
int EngineMakeFile(char* file, int mode);
int EngineGetSvrInfo(char* out);
int EngineIdleAction(int count);
bool EnginePPMsg(qrx::Msg* msg);
void EnginePrintDirect(const char* printer, const char* driver, const char* port, const char* options);
int EngineGetGDInfo(char* out1, char* out2);
int EngineSaveMem(char* out);
int EngineDigestMem(unsigned char* out);
int EngineLoadMem(const char* file);
int EngineSaveFile(char* file);
int EngineOpeLock(int unlock);
int EngineCommandCall(const char* command);

// Registration of the host's call-backs (a later call replaces, null unregisters).
void EngineSetAdrCPROG(HostCprogFn fn);
void EngineSetAdrCallSPROG(HostCallSprogFn fn);
void EngineSetAdrPRTRUN(HostPrtrunFn fn);
void EngineSetAdrMultiUp(HostMultiUpFn fn);
void EngineSetAdrCallInet(HostCallInetFn fn);
void EngineSetAdrRetOnly(HostRetOnlyFn fn);
void EngineSetAdrDateDlg(HostDateDlgFn fn);
void EngineSetAdrGetFile(HostGetFileFn fn);
